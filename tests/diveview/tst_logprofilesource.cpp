/*
 * Builds a 30-minute format-2 dive in memory from LogSample and solenoid records and checks what
 * LogProfileSource reads from it. It then plots the same dive through ProfileChart, once with the
 * PPO2 group and once with the Error Flags group. Each test makes its own LogDive. The session
 * holds raw pointers into the records that LogDive owns, so the dive must outlive the source and
 * the chart built on it. The source answers in absolute seconds that include the 100 s start,
 * while chart keys and alarm queries count seconds from that start.
 */
#include "core/displayoptions.h"
#include "diveview/logprofilesource.h"
#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/traceitems.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QtTest>

#include <memory>
#include <vector>

// The profile chart on the log model's own samples: a format-2 dive built from LogSample
// records, plotted with the PPO2 and Error Flags groups.

namespace {

constexpr int diveSeconds = 1800;
constexpr double surfaceMbar = 1000;
constexpr int ppo2Record = 6;
constexpr int timeStampRecord = 11;
constexpr int firmware = 2 * 1000000 + 5 * 1000;

// A 30-minute square profile to 30 m with one sample per second, every 30th a time stamp.
// Controller 1 raises "PPO2 Warning" (error bit 3) from minute 10 to minute 11.
struct LogDive
{
    LogDive()
    {
        for (int s = 0; s <= diveSeconds; ++s) {
            // Every 30th record (s = 29, 59, 89 and so on) is a time stamp rather than a PPO2
            // record; the checks at 29, 598 and 658 below depend on that spacing.
            const bool regular = s % 30 != 29;
            auto sample
                = std::make_unique<LogSample>(2, firmware, regular ? ppo2Record : timeStampRecord);
            sample->m_time = 100 + s;
            sample->m_hasPpo2Record = true;
            sample->m_surfacePressure = surfaceMbar;
            // Descent and ascent run at 0.25 m/s: 120 × 0.25 = 30 m on reaching the floor, and at
            // s = 1740 the depth is (1800 − 1740) × 0.25 = 15 m.
            const double depth = s < 120 ? s * 0.25 : s > 1680 ? (1800 - s) * 0.25 : 30.0;
            // 100 mbar per metre, so the 30 m floor gives 1000 + 3000 = 4000 mbar.
            sample->m_ambientPressure = surfaceMbar + depth * 100;
            sample->m_setpoint = 1.3;
            // Controller 1 cells start at 1.25 and controller 2 cells at 1.28, rising 0.02 per
            // cell; these ends set the trace axis range checked in plotsPpo2Group.
            for (int c = 0; c < LogSample::Cells; ++c) {
                sample->m_cellPpo2C1[c] = 1.25 + 0.02 * c;
                sample->m_cellPpo2C2[c] = 1.28 + 0.02 * c;
            }
            sample->m_measuredPpo2C1 = 1.27;
            sample->m_measuredPpo2C2 = 1.30;
            // Only seconds 600 to 659, and only on controller 1, which is why flagByTraceId
            // answers true, false at 600.
            if (s >= 600 && s < 660)
                sample->m_errorsC1 = 0x08;
            // The session list only borrows the record; the pointer is taken before the move hands
            // ownership to owned.
            session.samples.append(sample.get());
            owned.push_back(std::move(sample));
        }
        // A firing every 15 s from second 10, controller c firing c seconds later: the first
        // controller-1 firing lands at 100 + 10 + 1 = 111.
        for (int s = 10; s < diveSeconds; s += 15) {
            for (int c = 1; c <= 2; ++c) {
                auto solenoid = std::make_unique<VyLogSolenoidSample>();
                solenoid->set(true, 100 + s + c);
                (c == 1 ? session.solenoidC1 : session.solenoidC2).append(solenoid.get());
                ownedSolenoids.push_back(std::move(solenoid));
            }
        }
        // Session times use the same absolute seconds as the records; diveStartTime becomes the
        // chart's time offset.
        session.startOfDive = true;
        session.diveStartTime = 100;
        session.diveEndTime = 100 + diveSeconds;
        session.lastSampleTime = 100 + diveSeconds;
    }

    std::vector<std::unique_ptr<LogSample>> owned;
    std::vector<std::unique_ptr<VyLogSolenoidSample>> ownedSolenoids;
    LogProfileSource::Session session;
};

} // namespace

class tst_LogProfileSource : public QObject
{
    Q_OBJECT

private slots:
    void init() { DisplayOptions::instance().setUnitsSI(true); }
    void sourceReadsTheSamples();
    void plotsPpo2Group();
    void plotsErrorFlags();
};

void tst_LogProfileSource::sourceReadsTheSamples()
{
    LogDive dive;
    const LogProfileSource source(true, 2, {}, dive.session);
    QCOMPARE(source.sampleCount(), diveSeconds + 1);
    QVERIFY(source.isPpo2Sample(0));
    // Record 29 is the first time stamp.
    QVERIFY(!source.isPpo2Sample(29));
    QCOMPARE(source.sampleTime(5), 105.0);
    bool valid = false;
    QCOMPARE(source.valueByTraceId(600, 1, true, &valid), 30.0);
    QVERIFY(valid);
    QCOMPARE(source.valueByTraceId(600, 1, false, &valid), 30.0 * 3.2568);
    bool first = false;
    bool second = true;
    // Trace 904, the PPO2 Warning flag, answers per controller: at 600 only controller 1 carries
    // bit 0x08.
    source.flagByTraceId(600, 904, &first, &second);
    QVERIFY(first);
    QVERIFY(!second);
    QCOMPARE(source.errorFlags(600), quint64(0x08));
    QCOMPARE(source.solenoidCount(1), dive.session.solenoidC1.size());
    QCOMPARE(source.solenoidTime(1, 0), 111.0);
    QVERIFY(source.solenoidFired(2, 0));
    // Out of range reads are answered, not trusted.
    QVERIFY(!source.hasSample(-1));
    QVERIFY(!source.hasSample(diveSeconds + 1));
    QCOMPARE(source.solenoidCount(3), 0);
    QVERIFY(!source.solenoidFired(1, 100000));
}

void tst_LogProfileSource::plotsPpo2Group()
{
    LogDive dive;
    const LogProfileSource source(true, 2, {}, dive.session);
    TraceItems store;
    QList<TraceItem *> catalogue = TraceItems::createItems();
    QCustomPlotExt plot;
    plot.resize(1200, 700);
    ProfileChart chart;
    chart.setupCustomPlot(&plot);
    plot.toPixmap(1200, 700); // lays the chart out, as showing the window does
    chart.setTraceData(&store, &catalogue);
    ProfileOptions options;
    options.secondaryGroup = 0;
    chart.setOptions(options);
    chart.setSource(&source);
    chart.loadCustomPlot(false, false);

    QVERIFY(chart.plotShown());
    // The 100 s dive start is taken off, so the time axis spans 0 to 1800 and the depth axis
    // reaches 33, 3 m below the 30 m floor.
    QCOMPARE(chart.timeOffset(), 100.0);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, diveSeconds));
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 33));
    QCOMPARE(chart.finalEntries().size(), 10);
    QCPGraph *depth = chart.entryGraph(0);
    QCOMPARE(depth->dataCount(), diveSeconds + 1);
    QCOMPARE(depth->data()->at(600)->value, 30.0);
    QCPGraph *setpoint = chart.entryGraph(1);
    QCOMPARE(setpoint->data()->at(10)->value, 1.3);
    // The PPO2 axis runs from the lowest reading, 1.25, less 10% to the highest, 1.32, plus 10%.
    QCOMPARE(chart.traceAxis(0)->range().lower, 1.25 * 0.9);
    QCOMPARE(chart.traceAxis(0)->range().upper, 1.32 * 1.1);

    quint64 active = 0;
    quint64 suppressed = 0;
    // Seconds from the dive start: 630 lies inside the 600–659 warning and 700 after it, and the
    // whole warning counts as one onset.
    QVERIFY(chart.alarmMasksAtTime(630, &active, &suppressed));
    QCOMPARE(active, quint64(0x08));
    QVERIFY(chart.alarmMasksAtTime(700, &active, &suppressed));
    QCOMPARE(active, quint64(0));
    QCOMPARE(chart.alarmLayer().onsetTimes().size(), 1);

    plot.toPixmap(1200, 700).save(QStringLiteral(VY_TEST_OUTPUT_DIR "/logsamples-ppo2.png"));
    TraceItems::deleteItems(catalogue);
}

void tst_LogProfileSource::plotsErrorFlags()
{
    LogDive dive;
    const LogProfileSource source(true, 2, {}, dive.session);
    TraceItems store;
    QCustomPlotExt plot;
    plot.resize(1200, 700);
    ProfileChart chart;
    chart.setupCustomPlot(&plot);
    plot.toPixmap(1200, 700); // lays the chart out, as showing the window does
    chart.setTraceData(&store, nullptr);
    ProfileOptions options;
    // Group 5 is the Error Flags group; no trace catalogue is handed over this time.
    options.secondaryGroup = 5;
    chart.setOptions(options);
    chart.setSource(&source);
    chart.loadCustomPlot(false, false);

    // Only the PPO2 Warning flag has data: one row, both controller copies.
    QCOMPARE(chart.flagRowCount(), 1);
    int graphs = 0;
    QCPGraph *warning = nullptr;
    // Entry 0 stays out of the count, and entries without a graph are skipped, leaving the two
    // controller copies of the flag trace.
    for (int k = 1; k < chart.finalEntries().size(); ++k) {
        if (!chart.entryGraph(k))
            continue;
        ++graphs;
        if (chart.finalEntries().at(k).traceId == 904 && chart.finalEntries().at(k).controller == 1)
            warning = chart.entryGraph(k);
    }
    QCOMPARE(graphs, 2);
    QVERIFY(warning);
    // Held flag on row 1 + 0.15 from just after the PPO2 sample before minute 10 (598: 599 is a
    // time stamp) to the last regular sample that carries it.
    double firstSet = qQNaN();
    double lastSet = qQNaN();
    // Stretches where the flag is clear hold NaN, so only keys where it is drawn are looked at.
    for (auto it = warning->data()->constBegin(); it != warning->data()->constEnd(); ++it) {
        if (qIsNaN(it->value))
            continue;
        QCOMPARE(it->value, 1.15);
        if (qIsNaN(firstSet))
            firstSet = it->key;
        lastSet = it->key;
    }
    QVERIFY(qAbs(firstSet - 598) < 1e-6);
    // 659 is a time stamp, so the last regular sample carrying the flag is 658.
    QCOMPARE(lastSet, 658.0);
}

QTEST_MAIN(tst_LogProfileSource)
#include "tst_logprofilesource.moc"
