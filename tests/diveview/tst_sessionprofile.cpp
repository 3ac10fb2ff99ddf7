/*
 * Turns generated format-2 record lines into a drawn profile by feeding them to a VyLogSession,
 * wrapping the finished session in a LogProfileSource and loading that into a ProfileChart on a
 * QCustomPlotExt. The chart is set up on the plot first, then given trace data, options and
 * source, and only then drawn by loadCustomPlot. The first test checks the x range, depth graph, y
 * range, PPO2 group and alarm state, and saves a pixmap; the second gives no session and expects
 * no plot.
 */
#include "core/displayoptions.h"
#include "diveview/logprofilesource.h"
#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/traceitems.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"
#include "tests/logmodel/tst_vylogsession_lines.h"

#include <QtTest>

// The profile chart on a session decoded from generated format-2 record lines: the whole road
// from log lines to graphs.

using namespace SessionLines;

namespace {

constexpr int chartWidth = 1200;
constexpr int chartHeight = 700;
constexpr double diveStart = 60;
constexpr double diveEnd = 1300;

// Power On, Start of Dive at 60 s, a PPO2 record every 10 s down to 30 m and back, End of Dive at
// 1300 s, Power Off at 1400 s.
QStringList diveLines()
{
    QStringList lines = {f23Stamp(2, 0x00, 0, 0), f23StartOfDive(diveStart, 7, 1, 60, 1000),
                         f23Configuration(diveStart, InDive)};
    for (int t = 70; t <= 1290; t += 10) {
        // Depth rises 1 m per 6 s from 60 s until it reaches 30 m at 240 s, holds there, then
        // falls from 1100 s. For example, t = 130 gives 70 / 6 ≈ 11.7 m, and t = 1200 gives 100 /
        // 6.6 ≈ 15.2 m; the record carries 1000 + depth × 100, so 30 m becomes 4000.
        const double depth = t < 250 ? (t - 60) / 6.0 : t > 1100 ? (1300 - t) / 6.6 : 30.0;
        lines.append(f23Ppo2(t, int(1000 + depth * 100), t < 600 ? 120 : 130));
    }
    lines.append(f23Configuration(1295, 0));
    lines.append(f23EndOfDive(diveEnd, 7, 1, 1300, 1240, 3000));
    lines.append(f23Stamp(2, 0x7F, 1400, 1400));
    return lines;
}

} // namespace

class tst_SessionProfile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so both tests start from SI units.
    void init() { DisplayOptions::instance().setUnitsSI(true); }
    void plotsADecodedDive();
    void noSession();
};

void tst_SessionProfile::plotsADecodedDive()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session, diveLines());
    session.finish();
    QVERIFY(session.sampleCount() > 100);
    QVERIFY(session.hadStartOfDive());

    const LogProfileSource source = LogProfileSource::fromSession(&session, true, {});
    QCOMPARE(source.sampleCount(), session.sampleCount());
    QCOMPARE(source.loggingFormat(), 2);

    TraceItems store;
    QList<TraceItem *> catalogue = TraceItems::createItems();
    QCustomPlotExt plot;
    plot.resize(chartWidth, chartHeight);
    ProfileChart chart;
    chart.setupCustomPlot(&plot);
    plot.toPixmap(chartWidth, chartHeight);
    chart.setTraceData(&store, &catalogue);
    ProfileOptions options;
    options.secondaryGroup = 0;
    chart.setOptions(options);
    chart.setSource(&source);
    chart.loadCustomPlot(false, false);

    QVERIFY(chart.plotShown());
    // Chart time is measured from the start of dive, so the x axis runs from 0 to 1300 − 60 = 1240
    // s.
    QCOMPARE(chart.timeOffset(), session.startOfDiveTime());
    QCOMPARE(plot.xAxis->range().lower, 0.0);
    QCOMPARE(plot.xAxis->range().upper, session.endOfDiveTime() - session.startOfDiveTime());

    // The depth graph holds every sample with a PPO2 record, at its chart time and depth.
    QCPGraph *depth = chart.entryGraph(0);
    int expected = 0;
    double deepest = 0;
    // Every sample valid for trace 1 counts toward the point total, but only samples inside the
    // dive window set the deepest value the y axis is scaled from.
    for (const LogSample *sample : session.samples()) {
        bool valid = false;
        const double value = sample->valueByTraceId(1, true, valid);
        if (!valid)
            continue;
        ++expected;
        if (sample->m_time >= session.startOfDiveTime()
            && sample->m_time <= session.endOfDiveTime())
            deepest = std::max(deepest, value);
    }
    QCOMPARE(depth->dataCount(), expected);
    QVERIFY(deepest > 29.0);
    // The y axis tops out 10% above the deepest in-dive value, so 30 m gives 33.
    QCOMPARE(plot.yAxis->range().upper, deepest * 1.1);

    // The setpoint graph and the PPO2 axis.
    QCOMPARE(chart.finalEntries().size(), 10);
    QVERIFY(chart.traceAxis(0)->visible());
    QCOMPARE(chart.traceAxis(0)->label(), QStringLiteral("Partial Pressure (bar)"));
    QCOMPARE(chart.tracers().size(), 10);
    // Starting from a nonzero mask proves the call wrote zero, meaning no alarm is active at 300
    // s.
    quint64 active = 1;
    QVERIFY(chart.alarmMasksAtTime(300, &active, nullptr));
    QCOMPARE(active, quint64(0));

    plot.toPixmap(chartWidth, chartHeight)
        .save(QStringLiteral(VY_TEST_OUTPUT_DIR "/session-ppo2.png"));
    TraceItems::deleteItems(catalogue);
}

void tst_SessionProfile::noSession()
{
    const LogProfileSource source = LogProfileSource::fromSession(nullptr, true, {});
    QVERIFY(!source.loaded());
    QCOMPARE(source.sampleCount(), 0);
    QCustomPlotExt plot;
    ProfileChart chart;
    chart.setupCustomPlot(&plot);
    chart.setSource(&source);
    // Makes the test fail unless loading logs a debug line ending in "Invalid displayed".
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Invalid displayed$")));
    chart.loadCustomPlot(false, false);
    QVERIFY(!chart.plotShown());
}

QTEST_MAIN(tst_SessionProfile)
#include "tst_sessionprofile.moc"
