#include "chartwindow.h"
#include "core/displayoptions.h"
#include "diveview/profilepreparer.h"
#include "diveview/profileseries.h"
#include "syntheticdive.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

// The profile chart's data worked out apart from the chart: series prepared on another thread
// (as the window prepares a log on its way to the screen) draw exactly what the chart draws
// when it walks the samples itself; series prepared for another plan are not taken; and the
// preparer hands its results and what it kept alive back on the thread that made it.

namespace {

constexpr int ppo2Group = 0;
constexpr int decoGroup = 4;
constexpr int errorFlagsGroup = 5;

SyntheticDive dive()
{
    return SyntheticDive::generate(2400, 3);
}

// Everything a graph draws from: name, pen, axis and every point (NaN equal to NaN).
QString describe(QCustomPlot &plot)
{
    QString text;
    QTextStream out(&text);
    for (int g = 0; g < plot.graphCount(); ++g) {
        QCPGraph *graph = plot.graph(g);
        out << graph->name() << '|' << graph->pen().color().name() << '|' << graph->pen().width()
            << '|' << graph->valueAxis()->range().lower << '|' << graph->valueAxis()->range().upper
            << '|' << graph->layer()->name() << '|' << graph->dataCount() << '\n';
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            out << QString::number(it->key, 'g', 17) << ' '
                << (std::isnan(it->value) ? QStringLiteral("nan")
                                          : QString::number(it->value, 'g', 17))
                << '\n';
    }
    out << "items " << plot.itemCount() << " x " << plot.xAxis->range().lower << ' '
        << plot.xAxis->range().upper << " y " << plot.yAxis->range().lower << ' '
        << plot.yAxis->range().upper << '\n';
    return text;
}

std::shared_ptr<const ProfileSeries> computeOnAThread(const ProfileSource &source,
                                                      const ProfileSeries::Plan &plan)
{
    std::shared_ptr<const ProfileSeries> series;
    std::thread worker([&] {
        series = std::make_shared<const ProfileSeries>(ProfileSeries::compute(source, plan));
    });
    worker.join();
    return series;
}

} // namespace

class tst_ProfileSeries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void preparedDrawsTheSame_data();
    void preparedDrawsTheSame();
    void seriesOfAnotherPlanAreNotTaken();
    void preparerHandsBackOnItsThread();
};

void tst_ProfileSeries::init()
{
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_ProfileSeries::preparedDrawsTheSame_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("hideErrorFlags");
    QTest::addColumn<bool>("metric");
    QTest::newRow("depth only") << -1 << true << true;
    QTest::newRow("PPO2") << ppo2Group << true << true;
    QTest::newRow("PPO2, imperial") << ppo2Group << true << false;
    QTest::newRow("decompression") << decoGroup << true << true;
    QTest::newRow("error flags") << errorFlagsGroup << true << true;
    QTest::newRow("error flags, empty rows shown") << errorFlagsGroup << false << true;
}

void tst_ProfileSeries::preparedDrawsTheSame()
{
    QFETCH(int, group);
    QFETCH(bool, hideErrorFlags);
    QFETCH(bool, metric);
    DisplayOptions::instance().setUnitsSI(metric);
    const SyntheticDive source = dive();

    Window walked;
    walked.plot(&source, group, hideErrorFlags);

    Window prepared;
    ProfileOptions options = prepared.chart.options();
    options.secondaryGroup = group;
    options.hideErrorFlags = hideErrorFlags;
    prepared.chart.setOptions(options);
    prepared.chart.setSource(&source);
    const std::shared_ptr<const ProfileSeries> series
        = computeOnAThread(source, prepared.chart.plotPlan(source));
    prepared.chart.loadCustomPlot(false, false, series);

    QCOMPARE(describe(prepared.profile), describe(walked.profile));
    QCOMPARE(prepared.chart.alarmLayer().onsetTimes(), walked.chart.alarmLayer().onsetTimes());
    QCOMPARE(prepared.chart.alarmLayer().eventTimes(), walked.chart.alarmLayer().eventTimes());
    QCOMPARE(prepared.render(), walked.render());
}

void tst_ProfileSeries::seriesOfAnotherPlanAreNotTaken()
{
    const SyntheticDive source = dive();
    Window walked;
    walked.plot(&source, errorFlagsGroup);

    // Prepared for the PPO2 group; the group changes before the chart is drawn.
    Window late;
    ProfileOptions options = late.chart.options();
    options.secondaryGroup = ppo2Group;
    late.chart.setOptions(options);
    const std::shared_ptr<const ProfileSeries> stale
        = computeOnAThread(source, late.chart.plotPlan(source));
    options.secondaryGroup = errorFlagsGroup;
    late.chart.setOptions(options);
    late.chart.setSource(&source);
    late.chart.loadCustomPlot(false, false, stale);

    QCOMPARE(describe(late.profile), describe(walked.profile));
}

void tst_ProfileSeries::preparerHandsBackOnItsThread()
{
    const SyntheticDive source = dive();
    Window window;
    ProfileOptions options = window.chart.options();
    options.secondaryGroup = ppo2Group;
    window.chart.setOptions(options);
    const ProfileSeries::Plan plan = window.chart.plotPlan(source);
    const ProfileSeries expected = ProfileSeries::compute(source, plan);

    // Where what a request kept alive is let go.
    std::atomic<int> releasedElsewhere {0};
    std::atomic<int> released {0};
    const auto keeper = [&] {
        const std::thread::id owner = std::this_thread::get_id();
        return std::shared_ptr<const void>(new int(0), [&, owner](const int *kept) {
            delete kept;
            ++released;
            if (std::this_thread::get_id() != owner)
                ++releasedElsewhere;
        });
    };

    QList<quint64> tickets;
    QList<std::shared_ptr<const ProfileSeries>> results;
    {
        ProfilePreparer preparer;
        connect(&preparer, &ProfilePreparer::prepared, this,
                [&](quint64 ticket, const std::shared_ptr<const ProfileSeries> &series) {
                    QCOMPARE(QThread::currentThread(), thread());
                    tickets << ticket;
                    results << series;
                });
        const auto shared = std::shared_ptr<const ProfileSource>(&source, [](const auto *) {});
        quint64 last = 0;
        for (int i = 0; i < 3; ++i)
            last = preparer.prepare(shared, keeper(), plan);
        QTRY_VERIFY_WITH_TIMEOUT(tickets.contains(last), 20000);
        // Requests that waited behind a newer one were dropped: the newest was worked, the rest
        // at most began before it came.
        QVERIFY(tickets.size() <= 3);
        QCOMPARE(tickets.last(), last);
        QVERIFY(std::is_sorted(tickets.cbegin(), tickets.cend()));
        // The preparer goes with one request still waiting: its keep-alive goes here too.
        preparer.prepare(shared, keeper(), plan);
    }
    QCOMPARE(released.load(), 4);
    QCOMPARE(releasedElsewhere.load(), 0);
    const ProfileSeries &series = *results.last();
    QVERIFY(series.finalEntries == expected.finalEntries);
    QCOMPARE(series.series.size(), expected.series.size());
    for (int k = 0; k < series.series.size(); ++k) {
        QCOMPARE(series.series.at(k).size(), expected.series.at(k).size());
        for (int i = 0; i < series.series.at(k).size(); ++i) {
            const QCPGraphData &a = series.series.at(k).at(i);
            const QCPGraphData &b = expected.series.at(k).at(i);
            QCOMPARE(a.key, b.key);
            QVERIFY(a.value == b.value || (std::isnan(a.value) && std::isnan(b.value)));
        }
    }
}

QTEST_MAIN(tst_ProfileSeries)
#include "tst_profileseries.moc"
