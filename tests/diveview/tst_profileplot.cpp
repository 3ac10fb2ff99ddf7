/*
 * Checks ProfileChart against generated dives: each test builds a Window and a SyntheticDive,
 * plots it with window.plot or with setOptions, setSource and loadCustomPlot, then reads back the
 * QCustomPlot's graphs, axes, legend and items and queries the chart's alarm layer. Data-driven
 * tests pair an X_data slot, which adds rows, with X, which reads them through QFETCH and QTEST.
 * The unit setting lives in the DisplayOptions singleton that every test shares, so init puts it
 * back to SI before each test. The helpers count graphs and items and read a graph's value at an
 * exact key.
 */
#include "chartwindow.h"
#include "core/displayoptions.h"
#include "diveview/profilechart.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/qcustomplotext.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "syntheticdive.h"

#include <QtTest>

// Profile plotting and its alarm and event layer, on generated dives: graphs, axes, ranges,
// legend rows, tracers, flag and solenoid bars, the alarm masks and markers, and pictures of
// every built-in group.

namespace {

// Group indices for window.plot: pictures_data tags group 0 as "ppo2" and group 5 as
// "error-flags", and -1 plots depth alone.
constexpr int ppo2GroupIndex = 0;
constexpr int errorFlagsGroupIndex = 5;
// Graphs the chart adds beyond its entries: depth alone gives 1 + 3 graphs and the PPO2 group 10 +
// 3, so graphCount checks add this to the entry count.
constexpr int alarmStateGraphs = 3;

// VY_TEST_OUTPUT_DIR is a string literal that joins the "/" literal at compile time; this function
// creates no directory, and the callers that save here do not check whether the save succeeded.
QString outputPath(const QString &name)
{
    return QStringLiteral(VY_TEST_OUTPUT_DIR "/") + name;
}

// Compares layer names, so every graph whose layer is named layer is counted, whatever axis it
// uses.
int graphsOnLayer(const QCustomPlot &plot, const QString &layer)
{
    int count = 0;
    for (int i = 0; i < plot.graphCount(); ++i) {
        if (plot.graph(i)->layer()->name() == layer)
            ++count;
    }
    return count;
}

// Items of the plot itself; the cursor's line and alarm readout (their own layers) are not
// counted.
int itemsOfType(QCustomPlot &plot, const char *className)
{
    int count = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
        // An item with no layer is treated as having an empty layer name, so it is still counted.
        const QString layer = plot.item(i)->layer() ? plot.item(i)->layer()->name() : QString();
        if (layer == QLatin1String("cursor") || layer == QLatin1String("alarmReadout"))
            continue;
        // Exact match on the runtime class name: a subclass that declares Q_OBJECT reports its own
        // name and is not counted here.
        if (qstrcmp(plot.item(i)->metaObject()->className(), className) == 0)
            ++count;
    }
    return count;
}

// The y value of a graph at an x where it has a point; NaN when it has none there.
double valueAt(QCPGraph *graph, double x)
{
    // Linear scan that returns the first point within 1e-12 of x; a point placed at 5.5 + 1e-10
    // does not match x = 5.5, which is why such keys are compared with a looser tolerance.
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (qAbs(it->key - x) < 1e-12)
            return it->value;
    }
    return qQNaN();
}

// A small format-2 session: ten PPO2 samples one second apart from session time 100 (dive
// start 100), with a Time Stamp sample between the 5th and 6th.
SyntheticDive smallDive(int format)
{
    // With diveStart 100 the chart's time offset becomes 100, so session time 100 + i is drawn at
    // x = i.
    SyntheticDive dive;
    dive.format = format;
    dive.diveStart = 100;
    dive.diveEnd = 110;
    // lastSample lies beyond diveEnd, which lets the full-profile view reach x = 12 while the
    // dive-only view stops at 10.
    dive.lastSample = 112;
    // Indices 0..5 are the PPO2 samples at 100..105, index 6 is the non-PPO2 sample at 105.5 with
    // value 5.5, and indices 7..11 are 106..110: twelve samples, which is the depth graph's point
    // count.
    for (int i = 0; i <= 10; ++i) {
        dive.addSample(100 + i, true, i);
        if (i == 5)
            dive.addSample(105.5, false, 5.5);
    }
    return dive;
}

} // namespace

// Slots run in the order they are declared; each X_data slot supplies the rows of the test X that
// follows it.
class tst_ProfilePlot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noLogShowsInvalidFile_data();
    void noLogShowsInvalidFile();
    void depthOnly();
    void ppo2Group();
    void timeWindow_data();
    void timeWindow();
    void errorFlagsGroup_data();
    void errorFlagsGroup();
    void barWidthClamped();
    void perControllerFlagRows_data();
    void perControllerFlagRows();
    void heldAndEdgeFlags_data();
    void heldAndEdgeFlags();
    void flagSeriesAfterAMissingSample();
    void solenoidBars_data();
    void solenoidBars();
    void valueRanges_data();
    void valueRanges();
    void axisFloorPerTraceAxis();
    void batteryPercent();
    void keepRanges();
    void loadWarnings();
    void rememberedObjectsFollowTheChart();
    void alarmMasks_data();
    void alarmMasks();
    void alarmMasksFormatOne();
    void alarmMasksWithEqualTimes();
    void alarmMarkers();
    void eventMarkers();
    void damagedTimesAndValues_data();
    void damagedTimesAndValues();
    void pictures_data();
    void pictures();
};

void tst_ProfilePlot::init()
{
    // The pictures test switches this singleton to imperial for one row; setting it back here
    // keeps metric labels such as "Temperature (°C)" and "Partial Pressure (bar)" true in the
    // tests that follow.
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_ProfilePlot::noLogShowsInvalidFile_data()
{
    // Three ways of reaching the invalid state: no source at all, a source not marked loaded, and
    // a source with no samples.
    QTest::addColumn<bool>("haveSource");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("samples");
    QTest::newRow("no log") << false << true << true;
    QTest::newRow("not loaded") << true << false << true;
    QTest::newRow("no samples") << true << true << false;
}

void tst_ProfilePlot::noLogShowsInvalidFile()
{
    QFETCH(bool, haveSource);
    QFETCH(bool, loaded);
    QFETCH(bool, samples);
    Window window;
    SyntheticDive dive = smallDive(2);
    dive.isLoaded = loaded;
    if (!samples)
        dive.samples.clear();
    // A shown plot first, so the empty state has something to replace.
    SyntheticDive good = smallDive(2);
    // Plotting a good dive first leaves a time offset of 100, so the checks that follow show that
    // the invalid state resets it to 0.
    window.plot(&good, ppo2GroupIndex);
    QVERIFY(window.chart.plotShown());
    QCOMPARE(window.chart.timeOffset(), 100.0);

    // The spy is created before the second plot, so it records only the redraw request caused by
    // the invalid state.
    QSignalSpy views(&window.chart, &ProfileChart::viewsRedrawRequested);
    // QTest fails the test if this expected debug message is never emitted, so the invalid path
    // must log it, and it keeps the message out of the output.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("loadCustomPlot\\(\\) Invalid displayed$")));
    window.plot(haveSource ? &dive : nullptr, ppo2GroupIndex);
    QVERIFY(!window.chart.plotShown());
    QCOMPARE(window.chart.timeOffset(), 0.0);
    QCOMPARE(views.count(), 1);
    // The request's first argument is the new time offset, 0 after the invalid state.
    QCOMPARE(views.at(0).at(0).toDouble(), 0.0);
    QCOMPARE(window.profile.graphCount(), 0);
    // After the invalid state the plot holds no graphs and exactly one item.
    QCOMPARE(window.profile.itemCount(), 1);
    QCOMPARE(window.profile.xAxis->label(), QStringLiteral("Dive Time"));
    QVERIFY(!window.profile.legend->visible());
    // Both masks start non-zero, so the checks below show the call clears them even when it
    // returns false.
    quint64 active = 1;
    quint64 suppressed = 1;
    QVERIFY(!window.chart.alarmMasksAtTime(3, &active, &suppressed));
    QCOMPARE(active, 0u);
    QCOMPARE(suppressed, 0u);
}

void tst_ProfilePlot::depthOnly()
{
    Window window;
    SyntheticDive dive = smallDive(2);
    // Group -1 plots depth only: a single entry, no flag axis (index -1) and every trace axis
    // hidden.
    window.plot(&dive, -1);
    QCustomPlot &plot = window.profile;
    QCOMPARE(window.chart.finalEntries().size(), 1);
    QCOMPARE(window.chart.flagAxisIndex(), -1);
    QCOMPARE(plot.graphCount(), 1 + alarmStateGraphs);
    QCPGraph *depth = window.chart.entryGraph(0);
    QCOMPARE(depth->layer()->name(), QStringLiteral("depth"));
    QCOMPARE(depth->valueAxis(), plot.yAxis);
    QCOMPARE(depth->pen().width(), 2);
    QCOMPARE(depth->pen().color(), QColor(Qt::black));
    QCOMPARE(depth->name(), QStringLiteral("Depth"));
    // The non-PPO2 sample at 105.5 is a depth point as well, so the graph holds all twelve
    // samples.
    QCOMPARE(depth->dataCount(), 12);
    // Session time 100 minus the offset 100 gives key 0.
    QCOMPARE(depth->data()->constBegin()->key, 0.0);
    QCOMPARE(valueAt(depth, 5.5), 5.5);
    // Depth reset: 0 .. max(1, 10 x 1.1).
    QCOMPARE(plot.yAxis->range().lower, 0.0);
    QCOMPARE(plot.yAxis->range().upper, 11.0);
    for (int i = 0; i < ProfileChart::traceAxisCount; ++i)
        QVERIFY(!window.chart.traceAxis(i)->visible());
    QCOMPARE(window.chart.tracers().size(), 1);
    // Two legend rows: the time title row and the depth row.
    QCOMPARE(plot.legend->rowCount(), 2);
}

void tst_ProfilePlot::ppo2Group()
{
    Window window;
    // Generated one-hour format-2 dive; this test expects it to start at session time 120 and
    // reach a 45 m maximum depth.
    const SyntheticDive dive = SyntheticDive::generate(3600, 2);
    window.plot(&dive, ppo2GroupIndex);
    QCustomPlot &plot = window.profile;
    const ProfileChart &chart = window.chart;

    // Depth plus the nine PPO2 traces with ids 101..109; entry k maps to trace id 100 + k and
    // palette colour k - 1.
    QCOMPARE(chart.finalEntries().size(), 10);
    QCOMPARE(chart.unitTypes(), QList<int> {6});
    // The flag axis is trace axis 1 here even though the group has no flag entries; the test still
    // expects that axis to span 10 + 1 rows.
    QCOMPARE(chart.flagAxisIndex(), 1);
    QCOMPARE(plot.graphCount(), 10 + alarmStateGraphs);
    QCOMPARE(graphsOnLayer(plot, QStringLiteral("depth")), 1);

    const QRgb palette[] = {0x00FFFF, 0xFF00FF, 0x0000FF, 0xFF0000, 0x00FF00,
                            0x008000, 0x800000, 0xCD853F, 0x2F4F4F};
    const QStringList names = {"PPO2 - Setpoint",  "PPO2 - C1 Cell 1",   "PPO2 - C1 Cell 2",
                               "PPO2 - C1 Cell 3", "PPO2 - C1 Measured", "PPO2 - C2 Cell 1",
                               "PPO2 - C2 Cell 2", "PPO2 - C2 Cell 3",   "PPO2 - C2 Measured"};
    for (int k = 1; k <= 9; ++k) {
        const PlotEntry &entry = chart.finalEntries().at(k);
        QCOMPARE(entry.traceId, 100 + k);
        QCOMPARE(entry.axisIndex, 0);
        QCOMPARE(entry.decimals, 2);
        QCPGraph *graph = chart.entryGraph(k);
        QCOMPARE(graph->layer()->name(), QStringLiteral("main"));
        QCOMPARE(graph->valueAxis(), chart.traceAxis(0));
        QCOMPARE(graph->keyAxis(), plot.xAxis);
        QCOMPARE(graph->pen().width(), 1);
        QCOMPARE(graph->pen().color(), QColor(palette[k - 1]));
        QCOMPARE(graph->name(), names.at(k - 1));
        // Adaptive sampling thins the drawing only; the graph stores one point per sample.
        QCOMPARE(graph->dataCount(), dive.samples.size());
        QVERIFY(graph->adaptiveSampling());
    }

    // The PPO2 axis is the only trace axis shown, labelled and scaled to the data.
    QCPAxis *axis = chart.traceAxis(0);
    QVERIFY(axis->visible());
    QCOMPARE(axis->label(), QStringLiteral("Partial Pressure (bar)"));
    QCOMPARE(axis->numberPrecision(), 2);
    QVERIFY(!chart.traceAxis(1)->visible());
    // Recomputes the expected range from the samples inside the dive window over all nine traces:
    // the axis spans low - 10% of low to high + 10% of high, so for example values from 0.2 to 1.6
    // would give 0.18 to 1.76.
    double low = 1e9;
    double high = -1e9;
    for (int i = 0; i < dive.samples.size(); ++i) {
        const double t = dive.samples.at(i).time;
        if (t < dive.diveStart || t > dive.diveEnd)
            continue;
        for (int id = 101; id <= 109; ++id) {
            bool valid = false;
            const double v = dive.valueByTraceId(i, id, true, &valid);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Exact comparison: the chart must reach its bounds with this same arithmetic.
    QCOMPARE(axis->range().lower, low - 0.1 * low);
    QCOMPARE(axis->range().upper, high + 0.1 * high);
    // The flag axis: rows for 10 flags + 1, hidden.
    QCOMPARE(chart.traceAxis(1)->range().upper, 11.0);

    // Time from 0 to the dive's length.
    QCOMPARE(plot.xAxis->range().lower, 0.0);
    QCOMPARE(plot.xAxis->range().upper, 3600.0);
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Dive Time"));
    // The offset is the generated dive's start, so chart time 0 is session time 120.
    QCOMPARE(chart.timeOffset(), 120.0);
    // Depth axis upper bound is the maximum depth 45 m plus 10%.
    QCOMPARE(plot.yAxis->range().upper, 45.0 * 1.1);

    // Legend: the title row, then one row per trace with its value cell; tracers per trace.
    QCPLegend *legend = plot.legend;
    QVERIFY(legend->visible());
    // One title row plus ten trace rows; column 1 holds each trace's value cell.
    QCOMPARE(legend->rowCount(), 11);
    QCOMPARE(legend->columnCount(), 2);
    QCOMPARE(chart.legendTimeItem()->text(), QStringLiteral("Time"));
    // The title row's indent and fixed sizes, and the 70-pixel minimum width of every value cell,
    // keep the value column aligned.
    QCOMPARE(chart.legendTimeItem()->indent(), 39);
    QCOMPARE(chart.legendTimeItem()->minimumSize(), QSize(0, 18));
    QCOMPARE(chart.legendTimeValueItem()->text(), QStringLiteral("0:00:00"));
    QCOMPARE(chart.legendTimeValueItem()->minimumSize(), QSize(70, 18));
    QCOMPARE(legend->element(0, 0), chart.legendTimeItem());
    QCOMPARE(chart.legendValueItems().size(), 10);
    // Row r holds the legend item of entry r - 1 and, in column 1, that entry's value cell.
    for (int r = 1; r <= 10; ++r) {
        auto *row = qobject_cast<QCPPlottableLegendItem *>(legend->element(r, 0));
        QVERIFY(row);
        QCOMPARE(row->plottable(), chart.entryGraph(r - 1));
        QCOMPARE(legend->element(r, 1), chart.legendValueItems().at(r - 1));
        QCOMPARE(chart.legendValueItems().at(r - 1)->minimumSize(), QSize(70, 0));
    }
    const QList<QCPItemTracer *> tracers = chart.tracers();
    QCOMPARE(tracers.size(), 10);
    for (int k = 0; k < 10; ++k) {
        QCOMPARE(tracers.at(k)->graph(), chart.entryGraph(k));
        // Invisible tracers (tsNone) that interpolate along their graph, used only to read a value
        // at the cursor's time.
        QCOMPARE(tracers.at(k)->style(), QCPItemTracer::tsNone);
        QVERIFY(tracers.at(k)->interpolating());
    }
}

void tst_ProfilePlot::timeWindow_data()
{
    QTest::addColumn<bool>("fullProfile");
    QTest::addColumn<bool>("startOfDive");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("firstX");
    // Worked rows: dive only spans diveStart..diveEnd, 100..110 less offset 100, yet the sample at
    // session 0 is still plotted at -100; full profile widens to -100..112 - 100 = 12; without a
    // start of dive the offset becomes diveStart -1, so every key moves up by 1 (0 to 1,
    // lastSample 112 to 113).
    QTest::newRow("dive only") << false << true << 0.0 << 10.0 << -100.0;
    QTest::newRow("full profile") << true << true << -100.0 << 12.0 << -100.0;
    QTest::newRow("no start of dive") << false << false << 1.0 << 113.0 << 1.0;
}

void tst_ProfilePlot::timeWindow()
{
    QFETCH(bool, fullProfile);
    QFETCH(bool, startOfDive);
    Window window;
    SyntheticDive dive = smallDive(2);
    // A default sample moved to session time 0, well before the dive start, so the first key shows
    // how times before the dive are shifted.
    dive.samples.prepend(SyntheticDive::Sample());
    dive.samples.first().time = 0;
    dive.startOfDive = startOfDive;
    if (!startOfDive)
        dive.diveStart = -1;
    // Driven through setOptions, setSource and loadCustomPlot directly, so that showFullProfile
    // can be set; loadCustomPlot(false, false) lays out fresh ranges, as keepRanges also shows.
    ProfileOptions options;
    options.showFullProfile = fullProfile;
    window.chart.setOptions(options);
    window.chart.setSource(&dive);
    window.chart.loadCustomPlot(false, false);
    QTEST(window.profile.xAxis->range().lower, "lower");
    QTEST(window.profile.xAxis->range().upper, "upper");
    QTEST(window.chart.entryGraph(0)->data()->constBegin()->key, "firstX");
}

void tst_ProfilePlot::errorFlagsGroup_data()
{
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("flagGraphs");
    QTest::addColumn<int>("legendRows");
    // Hiding flags without data leaves 5 rows drawn by 7 graphs, since two of the rows hold
    // per-controller flags with a second graph each; showing every flag gives 24 rows and 24 + 5
    // graphs. Legend rows are the title, depth and one per flag row.
    QTest::newRow("hide flags without data") << true << 5 << 7 << 1 + 1 + 5;
    QTest::newRow("show every flag") << false << 24 << 29 << 1 + 1 + 24;
}

void tst_ProfilePlot::errorFlagsGroup()
{
    QFETCH(bool, hide);
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(3600, 2);
    window.plot(&dive, errorFlagsGroupIndex, hide);
    const ProfileChart &chart = window.chart;
    QTEST(chart.flagRowCount(), "rows");
    QVERIFY(chart.unitTypes().isEmpty());
    QCOMPARE(chart.flagAxisIndex(), 0);
    // 24 flags, five of them per controller.
    QCOMPARE(chart.finalEntries().size(), 1 + 24 + 5);
    int flagGraphs = 0;
    for (int k = 1; k < chart.finalEntries().size(); ++k) {
        QCPGraph *graph = chart.entryGraph(k);
        // Entries hidden for lack of data have no graph.
        if (!graph)
            continue;
        ++flagGraphs;
        QCOMPARE(graph->valueAxis(), chart.traceAxis(0));
        QCOMPARE(graph->pen().capStyle(), Qt::FlatCap);
        const PlotEntry &entry = chart.finalEntries().at(k);
        // A per-controller flag draws two bars in one row, one for each controller, so each gets
        // half the bar width.
        QCOMPARE(graph->pen().width(),
                 entry.perController ? chart.barWidth() / 2 : chart.barWidth());
    }
    QTEST(flagGraphs, "flagGraphs");
    QTEST(window.profile.legend->rowCount(), "legendRows");
    QCOMPARE(chart.tracers().size(), 1);
    QVERIFY(!chart.traceAxis(0)->visible());
    // The flag axis always spans at least 10 rows plus one, so 5 rows still give an upper bound of
    // 11.
    const int rows = std::max(chart.flagRowCount(), 10);
    QCOMPARE(chart.traceAxis(0)->range().upper, double(rows + 1));
    // Half a row of the plotting height it was drawn at.
    QVERIFY(chart.barWidth() >= 1);
    // Each bar is at most half a row of the plotting height, and never narrower than one pixel.
    QVERIFY(chart.barWidth() * 2 * (rows + 1) <= chartHeight);
}

void tst_ProfilePlot::barWidthClamped()
{
    // A plotting area too low for 24 rows: the bars keep a width of one pixel.
    Window window;
    // The pixmap render lays the plot out at 90 pixels high before plotting, so the bar width is
    // worked out from that small plotting area.
    window.profile.resize(chartWidth, 90);
    window.profile.toPixmap(chartWidth, 90);
    const SyntheticDive dive = SyntheticDive::generate(600, 2);
    // The clamp has to log this debug message, or QTest fails the test.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^barWidth clamped to 1 ")));
    window.plot(&dive, errorFlagsGroupIndex, false);
    QCOMPARE(window.chart.flagRowCount(), 24);
    QCOMPARE(window.chart.barWidth(), 1);
}

void tst_ProfilePlot::perControllerFlagRows_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
}

void tst_ProfilePlot::perControllerFlagRows()
{
    QFETCH(int, format);
    // One per-controller flag (PPO2 Warning) and one plain flag (Fast Ascent) in a user group.
    Window window;
    SyntheticDive dive = smallDive(format);
    // Sets flag 904 on the PPO2 samples at x = 3 and x = 4; the fourth argument decides which
    // controllers carry the bit, as the values checked below show.
    dive.setFlag(3, 904, true, false);
    dive.setFlag(4, 904, true, true);
    dive.setFlag(7, 909, true); // index 6 is the time stamp at 5.5
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("Two"), -1, 0);
    // The item order of the group; in the chart, 904 takes row 2 and 909 row 1, and the first
    // entry of 904 comes right after depth.
    window.store.setGroupItems(group, {909, 904}, 0);
    window.plot(&dive, group);
    const ProfileChart &chart = window.chart;
    QCOMPARE(chart.flagRowCount(), 2);
    const QList<PlotEntry> &entries = chart.finalEntries();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(1).traceId, 904);
    QCOMPARE(entries.at(1).controller, 1);
    QVERIFY(entries.at(1).inLegend);
    QCOMPARE(entries.at(2).traceId, 904);
    QCOMPARE(entries.at(2).controller, 2);
    // The second controller's entry carries a " - C2" suffix and has no legend row of its own.
    QCOMPARE(entries.at(2).name, QStringLiteral("Error Flags - PPO2 Warning - C2"));
    QVERIFY(!entries.at(2).inLegend);
    QCOMPARE(entries.at(3).traceId, 909);

    // Held flags: a set bit draws from just after the previous PPO2 sample to its own time.
    // Row 2 holds both controllers of 904 (+/- 0.15), row 1 the Fast Ascent flag.
    QCPGraph *c1 = chart.entryGraph(1);
    QCPGraph *c2 = chart.entryGraph(2);
    QCPGraph *ascent = chart.entryGraph(3);
    // Row 2's centre is 2, so controller 1 draws at 2 + 0.15 and controller 2 at 2 - 0.15.
    QCOMPARE(valueAt(c1, 3.0), 2.15);
    QCOMPARE(valueAt(c1, 4.0), 2.15);
    QVERIFY(qIsNaN(valueAt(c2, 3.0)));
    QCOMPARE(valueAt(c2, 4.0), 1.85);
    QVERIFY(qIsNaN(valueAt(c1, 5.0)));
    // Sample 6 (index 7 after the time stamp at 5.5) is at x = 6.
    QCOMPARE(valueAt(ascent, 6.0), 1.0);
    QVERIFY(qIsNaN(valueAt(ascent, 7.0)));
    // Only controller 1 has a legend row: title + depth + 904 + 909.
    QCOMPARE(window.profile.legend->rowCount(), 4);
}

void tst_ProfilePlot::heldAndEdgeFlags_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("traceId");
    QTest::addColumn<bool>("held");
    // 918 (timing 1) is always held; 914 (timing 3) is held from format 2 on; 1401 (timing 2)
    // is always an edge flag.
    QTest::newRow("timing 1, format 1") << 1 << 918 << true;
    QTest::newRow("timing 1, format 2") << 2 << 918 << true;
    QTest::newRow("timing 3, format 1") << 1 << 914 << false;
    QTest::newRow("timing 3, format 2") << 2 << 914 << true;
    QTest::newRow("timing 3, format 3") << 3 << 914 << true;
    QTest::newRow("timing 2, format 2") << 2 << 1401 << false;
}

void tst_ProfilePlot::heldAndEdgeFlags()
{
    QFETCH(int, format);
    QFETCH(int, traceId);
    QFETCH(bool, held);
    Window window;
    SyntheticDive dive = smallDive(format);
    // The bit is set only on the time stamp between x = 5 and x = 6 (sample index 6).
    dive.setFlag(6, traceId, true);
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("One"), -1, 0);
    window.store.setGroupItems(group, {traceId}, 0);
    window.plot(&dive, group);
    QCPGraph *graph = window.chart.entryGraph(1);
    QVERIFY(graph);
    QVector<double> setKeys;
    // Every drawn point of a single-flag group sits on row 1; NaN points are the breaks between
    // bars and are skipped.
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (!qIsNaN(it->value)) {
            QCOMPARE(it->value, 1.0);
            setKeys.append(it->key);
        }
    }
    if (held) {
        // Only PPO2 samples draw: the time stamp's bit is never shown.
        QVERIFY(setKeys.isEmpty());
    } else {
        // Edge flag: set from the time stamp (5.5 + 1e-10) up to the next sample (6).
        QCOMPARE(setKeys.size(), 2);
        QVERIFY(qAbs(setKeys.at(0) - 5.5) < 1e-6);
        QCOMPARE(setKeys.at(1), 6.0);
    }

    // Set on the PPO2 sample at x = 6 as well: a held flag now covers (5, 6] (from the previous
    // PPO2 sample), an edge flag still starts at 5.5.
    dive.setFlag(7, traceId, true);
    window.plot(&dive, group);
    graph = window.chart.entryGraph(1);
    // The first non-NaN key is where the first bar starts.
    double firstSet = qQNaN();
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (!qIsNaN(it->value)) {
            firstSet = it->key;
            break;
        }
    }
    // A tolerance is used because an edge flag starts a tiny amount after 5.5, not exactly at it.
    QVERIFY2(qAbs(firstSet - (held ? 5.0 : 5.5)) < 1e-6, qPrintable(QString::number(firstSet)));
}

void tst_ProfilePlot::flagSeriesAfterAMissingSample()
{
    // The first sample taken is not index 0: the series still starts with its clear point
    // instead of reaching back to a segment start a million seconds earlier.
    Window window;
    SyntheticDive dive = smallDive(2);
    // Sample 0 is now a default sample marked not present; the first real sample, at 100, moves to
    // index 1 and is no longer a PPO2 sample.
    dive.samples.prepend(SyntheticDive::Sample());
    dive.samples[0].present = false;
    dive.samples[1].ppo2 = false; // skipped: follows the missing sample
    // Flag 905 is set over session times 100..120, which covers every sample of the dive.
    dive.setFlagBetween(905, 100, 120, true);
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("One"), -1, 0);
    window.store.setGroupItems(group, {905}, 0);
    window.plot(&dive, group);
    QCPGraph *graph = window.chart.entryGraph(1);
    QVERIFY(graph->dataCount() > 0);
    QVERIFY(graph->data()->constBegin()->key >= 0.0);
    // The first point is a NaN, the cleared state, so the series does not begin with a bar.
    QVERIFY(qIsNaN(graph->data()->constBegin()->value));
}

void tst_ProfilePlot::solenoidBars_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
}

void tst_ProfilePlot::solenoidBars()
{
    QFETCH(int, format);
    Window window;
    SyntheticDive dive = smallDive(format);
    dive.setFlag(2, 1403, true, true); // marks the solenoid as having data
    // Solenoid records per controller, each a session time and an on state; a record ends its bar
    // at its own time, as the checks below trace.
    dive.solenoid[1] = {{102, true}, {103, true}, {106, false}, {108, true}};
    dive.solenoid[2] = {{104, true}, {104.5, true}};
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("Sol"), -1, 0);
    window.store.setGroupItems(group, {909, 1403}, 0);
    dive.setFlag(3, 909, true);
    window.plot(&dive, group);
    const ProfileChart &chart = window.chart;
    // Two rows: 909 and the solenoid trace.
    QCOMPARE(chart.flagRowCount(), 2);
    // Final: depth, 909 (row 2), solenoid C1 and C2 (row 1: taken after 909).
    QCOMPARE(chart.finalEntries().at(2).traceId, 1403);
    QCPGraph *c1 = chart.entryGraph(2);
    QCPGraph *c2 = chart.entryGraph(3);
    QVERIFY(c1 && c2);
    // Controller 1: bars [1, 2) and [2, 3) (ending at the records at 102 and 103), a break, a
    // clear entry at 105, a bar [7, 8).
    QCOMPARE(valueAt(c1, 1.0), 1.15);
    QCOMPARE(valueAt(c1, 2.0), 1.15);
    QVERIFY(qIsNaN(valueAt(c1, 5.0)));
    QCOMPARE(valueAt(c1, 7.0), 1.15);
    QVERIFY(qIsNaN(valueAt(c1, 3.0)));
    // Controller 2 below the row; the second record starts inside the first bar and is dropped
    // only when its start does not rise, so both bars exist.
    QCOMPARE(valueAt(c2, 3.0), 0.85);
    QCOMPARE(valueAt(c2, 3.5), 0.85);
    // The two controllers share one row, so each draws at half the bar width.
    QCOMPARE(c1->pen().width(), chart.barWidth() / 2);
}

void tst_ProfilePlot::valueRanges_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // Each bound moves outwards by a tenth of its own magnitude: 10..20 gives 9..22, -5..10 gives
    // -5.5..11, and -8..-2 gives -8.8..-1.8; equal values 12 give 10.8..13.2, and an all-zero
    // trace gets 0..1 instead of an empty range.
    QTest::newRow("positive") << 10.0 << 20.0 << 9.0 << 22.0;
    QTest::newRow("equal values") << 12.0 << 12.0 << 10.8 << 13.2;
    QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("negative minimum") << -5.0 << 10.0 << -5.5 << 11.0;
    QTest::newRow("all negative") << -8.0 << -2.0 << -8.8 << -1.8;
}

void tst_ProfilePlot::valueRanges()
{
    QFETCH(double, a);
    QFETCH(double, b);
    Window window;
    SyntheticDive dive = smallDive(2);
    // Even indices take b and odd indices take a, so both values appear among the twelve samples.
    for (int i = 0; i < dive.samples.size(); ++i)
        dive.setValue(i, 502, i % 2 ? a : b);
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("OTU"), -1, 11);
    window.store.setGroupItems(group, {502}, 11);
    window.plot(&dive, group);
    const QCPRange range = window.chart.traceAxis(0)->range();
    QTEST(range.lower, "lower");
    QTEST(range.upper, "upper");
    // The reset range equals the range first laid out, so resetting the view brings back these
    // same bounds.
    QCOMPARE(window.chart.traceResetRange(0).lower, range.lower);
    QCOMPARE(window.chart.traceResetRange(0).upper, range.upper);
}

void tst_ProfilePlot::axisFloorPerTraceAxis()
{
    // Temperature (floor -10) and PPO2 (floor 0) in one group: each axis keeps its own floor.
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(600, 2);
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("Mix"), -1, 4);
    // Temperature comes first in the group, so it takes trace axis 0 and PPO2 takes axis 1.
    window.store.setGroupItems(group, {401, 101}, 4);
    window.plot(&dive, group);
    const ProfileChart &chart = window.chart;
    QCOMPARE(chart.unitTypes(), (QList<int> {4, 6}));
    QCOMPARE(chart.traceAxisFloor(0), -10.0);
    QCOMPARE(chart.traceAxisFloor(1), 0.0);
    QVERIFY(chart.traceAxis(0)->visible());
    // Only the first trace axis is shown even though the second one holds the PPO2 trace.
    QVERIFY(!chart.traceAxis(1)->visible());
    QCOMPARE(chart.traceAxis(0)->label(), QString::fromUtf8("Temperature (°C)"));
}

void tst_ProfilePlot::batteryPercent()
{
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(600, 2);
    ProfileOptions options;
    // Group 1 is the battery group, as pictures_data tags it.
    options.secondaryGroup = 1;
    options.batteryPercent = true;
    window.chart.setOptions(options);
    window.chart.setSource(&dive);
    window.chart.loadCustomPlot(false, false);
    QCOMPARE(window.chart.traceAxis(0)->label(), QStringLiteral("Battery Charge Percent (%)"));
    QCOMPARE(window.chart.traceAxis(0)->range().upper, 100.0);
    QCOMPARE(window.chart.finalEntries().at(1).decimals, 1);

    // Only the option changes; the same source is laid out again, and label, range, precision and
    // decimals all follow the option.
    options.batteryPercent = false;
    window.chart.setOptions(options);
    window.chart.loadCustomPlot(false, false);
    QCOMPARE(window.chart.traceAxis(0)->label(), QStringLiteral("Voltage (V)"));
    QCOMPARE(window.chart.traceAxis(0)->range().upper, 10.0);
    QCOMPARE(window.chart.traceAxis(0)->numberPrecision(), 2);
    QCOMPARE(window.chart.finalEntries().at(1).decimals, 2);
}

void tst_ProfilePlot::keepRanges()
{
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(1200, 2);
    window.plot(&dive, ppo2GroupIndex);
    QCustomPlot &plot = window.profile;
    plot.xAxis->setRange(100, 200);
    plot.yAxis->setRange(0, 20);
    window.chart.traceAxis(0)->setRange(0.5, 0.6);

    // A marker setting: every range stays.
    window.chart.loadCustomPlot(true, true);
    QCOMPARE(plot.xAxis->range(), QCPRange(100, 200));
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 20));
    QCOMPARE(window.chart.traceAxis(0)->range(), QCPRange(0.5, 0.6));

    // Another group: the time range stays, the value ranges are fresh.
    ProfileOptions options = window.chart.options();
    options.secondaryGroup = 3;
    window.chart.setOptions(options);
    // With a different group, the trace axis is laid out afresh (upper bound above 100 instead of
    // 0.6) while the time and depth ranges stay.
    window.chart.loadCustomPlot(true, true);
    QCOMPARE(plot.xAxis->range(), QCPRange(100, 200));
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 20));
    QVERIFY(window.chart.traceAxis(0)->range().upper > 100);

    // With both arguments false, everything resets, and time spans the whole 1200-second dive
    // again.
    window.chart.loadCustomPlot(false, false);
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 1200));
}

void tst_ProfilePlot::loadWarnings()
{
    Window window;
    SyntheticDive dive = smallDive(2);
    dive.warnings = {QStringLiteral("Checksum mismatch"), QStringLiteral("Record 12 cut short")};
    window.plot(&dive, -1);
    QCPItemText *warning = window.chart.warningItem();
    QVERIFY(warning);
    // The heading and each warning are joined by newlines into one text item.
    QCOMPARE(warning->text(),
             QStringLiteral("Invalid File Warning!\nChecksum mismatch\nRecord 12 cut short"));
    QCOMPARE(warning->font().pointSize(), 20);
    QVERIFY(warning->font().italic());
    QCOMPARE(warning->font().weight(), QFont::Bold);
    QCOMPARE(warning->color(), QColor(Qt::gray));
    QCOMPARE(itemsOfType(window.profile, "QCPItemText"), 1);
    // Showing the warnings again must not add a second text item.
    window.chart.showLoadWarnings();
    QCOMPARE(itemsOfType(window.profile, "QCPItemText"), 1);
    window.render().save(outputPath(QStringLiteral("load-warnings.png")));
}

void tst_ProfilePlot::rememberedObjectsFollowTheChart()
{
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(600, 2);
    window.plot(&dive, ppo2GroupIndex);
    QCOMPARE(window.chart.tracers().size(), 10);
    QVERIFY(window.chart.legendTimeValueItem());
    // The invalid state must also drop every object the chart remembers, so no later query reaches
    // a removed tracer, legend item or graph.
    window.chart.showInvalidFile();
    QVERIFY(window.chart.tracers().isEmpty());
    QVERIFY(window.chart.legendValueItems().isEmpty());
    QCOMPARE(window.chart.legendTimeValueItem(), nullptr);
    QCOMPARE(window.chart.entryGraph(0), nullptr);
    quint64 active = 0;
    // Passing nullptr for a mask is accepted; the call writes only the masks it is given.
    QVERIFY(!window.chart.alarmMasksAtTime(10, &active, nullptr));
}

void tst_ProfilePlot::alarmMasks_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<quint64>("active");
    QTest::addColumn<quint64>("suppressed");
    // PPO2 samples at x = 1, 2, 4 with errors 0x1, 0x2, 0x4 and status 0x10, 0x20, 0x40.
    QTest::newRow("before the first") << -5.0 << quint64(0x1) << quint64(0x10);
    QTest::newRow("at the first") << 1.0 << quint64(0x1) << quint64(0x10);
    QTest::newRow("between 1 and 2") << 1.5 << quint64(0x2) << quint64(0x20);
    QTest::newRow("at 2") << 2.0 << quint64(0x2) << quint64(0x20);
    QTest::newRow("between 2 and 4") << 3.0 << quint64(0x4) << quint64(0x40);
    QTest::newRow("at 4") << 4.0 << quint64(0x4) << quint64(0x40);
    QTest::newRow("after the last") << 9.0 << quint64(0x4) << quint64(0x40);
}

void tst_ProfilePlot::alarmMasks()
{
    QFETCH(double, x);
    Window window;
    SyntheticDive dive;
    dive.format = 2;
    dive.diveStart = 0;
    dive.diveEnd = 4;
    dive.lastSample = 4;
    const double times[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        dive.addSample(times[i], true, 5);
        // Sample i carries error bit i and status bit 4 + i.
        dive.samples.last().error = quint64(1) << i;
        dive.samples.last().status = quint64(0x10) << i;
    }
    // A time stamp whose error word format 2 ignores.
    dive.samples.insert(2, SyntheticDive::Sample());
    dive.samples[2].time = 3;
    dive.samples[2].ppo2 = false;
    dive.samples[2].error = 0xFF000000;
    window.plot(&dive, -1);
    quint64 active = 0;
    quint64 suppressed = 0;
    // Returns true whenever a shown plot has alarm data, even for an x before the first sample.
    QVERIFY(window.chart.alarmMasksAtTime(x, &active, &suppressed));
    QTEST(active, "active");
    QTEST(suppressed, "suppressed");
}

void tst_ProfilePlot::alarmMasksFormatOne()
{
    // Format 1: bits 24-31 come from the samples between the regular ones and show from the
    // previous such sample up to just before the one that carries them.
    Window window;
    SyntheticDive dive;
    dive.format = 1;
    dive.diveStart = 0;
    dive.diveEnd = 10;
    dive.lastSample = 10;
    dive.addSample(2, true, 5);
    dive.addSample(4, false, 5);
    dive.addSample(6, true, 5);
    dive.addSample(8, false, 5);
    dive.samples[3].error = 0x01000000;
    // Samples: PPO2 at 2 and 6, non-PPO2 at 4 and 8. At x = 3 only bit 0 of the sample at 6
    // applies (it covers 2..6); at x = 5, bit 24 of the sample at 8, shown from the previous
    // non-PPO2 sample at 4, is added.
    dive.samples[2].error = 0x01000001; // bit 24 on a PPO2 sample is masked out
    window.plot(&dive, -1);
    quint64 active = 0;
    QVERIFY(window.chart.alarmMasksAtTime(5, &active, nullptr));
    QCOMPARE(active, quint64(0x01000001));
    QVERIFY(window.chart.alarmMasksAtTime(3, &active, nullptr));
    QCOMPARE(active, quint64(0x1));
    QVERIFY(window.chart.alarmMasksAtTime(8, &active, nullptr));
    QCOMPARE(active, quint64(0x01000001));
    QVERIFY(window.chart.alarmMasksAtTime(9, &active, nullptr));
    QCOMPARE(active, quint64(0x01000001));
    // Onsets: bit 0 at the previous PPO2 time (2), bit 24 at the time stamp's own time (6 came
    // first with bit 24: format 1 puts it at the sample's own time).
    const QVector<double> onsets = window.chart.alarmLayer().onsetTimes();
    QCOMPARE(onsets.size(), 2);
    QVERIFY(onsets.contains(2.0));
    QVERIFY(onsets.contains(6.0));
}

void tst_ProfilePlot::alarmMasksWithEqualTimes()
{
    // Samples with equal or falling times still give rising series and sane lookups.
    Window window;
    SyntheticDive dive;
    dive.format = 2;
    dive.diveStart = 0;
    dive.diveEnd = 5;
    dive.lastSample = 5;
    // Times 2, 2, 1, 4: one repeated time and one step back; at x = 3 the sample at 4 gives 0x8,
    // and at x = 0.5, before every time, the first sample gives 0x1.
    dive.addSample(2, true, 1);
    dive.addSample(2, true, 1);
    dive.addSample(1, true, 1);
    dive.addSample(4, true, 1);
    dive.samples[0].error = 0x1;
    dive.samples[1].error = 0x2;
    dive.samples[2].error = 0x4;
    dive.samples[3].error = 0x8;
    window.plot(&dive, -1);
    quint64 active = 0;
    QVERIFY(window.chart.alarmMasksAtTime(3, &active, nullptr));
    QCOMPARE(active, quint64(0x8));
    QVERIFY(window.chart.alarmMasksAtTime(0.5, &active, nullptr));
    QCOMPARE(active, quint64(0x1));
    // The alarm-state series are drawn with NoPen; the loop keeps the last such graph found, and
    // the test only requires that one exists.
    QCPGraph *series = nullptr;
    for (int i = 0; i < window.profile.graphCount(); ++i) {
        if (window.profile.graph(i)->pen().style() == Qt::NoPen)
            series = window.profile.graph(i);
    }
    QVERIFY(series);
}

void tst_ProfilePlot::alarmMarkers()
{
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(3600, 2);
    // Rising bits in the generated dive: 0x8 once, 0x800 twice, 0x10000 once.
    window.plot(&dive, -1, true, true);
    QCOMPARE(window.chart.alarmLayer().onsetTimes().size(), 4);
    int markers = 0;
    for (int i = 0; i < window.profile.itemCount(); ++i) {
        auto *tracer = qobject_cast<QCPItemTracer *>(window.profile.item(i));
        if (!tracer || tracer->style() != QCPItemTracer::tsCircle)
            continue;
        ++markers;
        QCOMPARE(tracer->layer()->name(), QStringLiteral("alarmMarkers"));
        QCOMPARE(tracer->size(), 10.0);
        QCOMPARE(tracer->brush().color(), QColor(Qt::yellow));
        QCOMPARE(tracer->pen().color(), QColor(Qt::black));
        QCOMPARE(tracer->graph(), window.chart.entryGraph(0));
    }
    QCOMPARE(markers, 4);
    // The first onset (bit 3 from session time 1560): at the previous PPO2 sample's time, 1558
    // (1559 is a time stamp), which is chart time 1438.
    QVERIFY(window.chart.alarmLayer().onsetTimes().contains(1438.0));

    // With markers off, only the depth graph's hidden cursor tracer is left.
    window.plot(&dive, -1, true, false);
    QCOMPARE(itemsOfType(window.profile, "QCPItemTracer"), 1);
    quint64 active = 0;
    // 0.41 × 3600 = 1476 in chart time, after the onset at 1438, so bit 0x8 is active.
    QVERIFY(window.chart.alarmMasksAtTime(0.41 * 3600, &active, nullptr));
    QCOMPARE(active, quint64(0x8));
}

void tst_ProfilePlot::eventMarkers()
{
    Window window;
    SyntheticDive dive = smallDive(2);
    dive.setFlagBetween(909, 103, 106, true);
    const int group = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("One"), -1, 0);
    window.store.setGroupItems(group, {909, 1403}, 0);
    dive.setFlag(1, 1403, true, true);
    dive.solenoid[1] = {{102, true}};
    dive.solenoid[2] = {{102, true}};
    ProfileOptions options;
    options.secondaryGroup = group;
    // Event markers are turned on through the options, so this test drives setOptions, setSource
    // and loadCustomPlot itself.
    options.showEventMarkers = true;
    window.chart.setOptions(options);
    window.chart.setSource(&dive);
    window.chart.loadCustomPlot(false, false);
    // 909 rises at 3 and clears at 6 (the solenoid makes no markers).
    const QVector<double> events = window.chart.alarmLayer().eventTimes();
    QCOMPARE(events.size(), 2);
    QCOMPARE(itemsOfType(window.profile, "QCPItemLine"), 2);
    for (int i = 0; i < window.profile.itemCount(); ++i) {
        auto *line = qobject_cast<QCPItemLine *>(window.profile.item(i));
        // The cursor's line is also a QCPItemLine, so it is skipped here by identity.
        if (!line || line == window.chart.cursorLine())
            continue;
        QCOMPARE(line->layer()->name(), QStringLiteral("alarmMarkers"));
        QCOMPARE(line->pen().color(), QColor(Qt::magenta));
        QCOMPARE(line->head().style(), QCPLineEnding::esSpikeArrow);
        // The y coordinates are ratios of the axis rect: each arrow runs from its top edge down 5%
        // of its height, at the event's time in x.
        QCOMPARE(line->start->typeY(), QCPItemPosition::ptAxisRectRatio);
        QCOMPARE(line->start->coords().y(), 0.0);
        QCOMPARE(line->end->coords().y(), 0.05);
        QVERIFY(events.contains(line->start->coords().x()));
    }
}

void tst_ProfilePlot::damagedTimesAndValues_data()
{
    QTest::addColumn<int>("group");
    QTest::newRow("none") << -1;
    QTest::newRow("ppo2") << 0;
    QTest::newRow("error flags") << 5;
}

void tst_ProfilePlot::damagedTimesAndValues()
{
    // Times and values that are not numbers, as a damaged log may hold: the chart draws what is
    // usable and no point with a non-finite key or value reaches it.
    QFETCH(int, group);
    Window window;
    SyntheticDive dive = SyntheticDive::generate(600, 2);
    const double nan = qQNaN();
    const double inf = qInf();
    // Non-finite values are put into sample times, trace values, flag and solenoid records, the
    // dive's end and last sample, plus an error word with bits above 32.
    dive.samples[130].time = nan;
    dive.samples[200].time = inf;
    dive.samples[201].time = -inf;
    dive.setValue(300, 1, inf);
    dive.setValue(301, 101, nan);
    dive.setValue(302, 102, -inf);
    dive.setFlagBetween(904, 100, 800, true, true);
    dive.solenoid[1].append({nan, true});
    dive.solenoid[2].append({inf, true});
    dive.diveEnd = nan;
    dive.lastSample = inf;
    dive.samples[400].error = 0xFFFFFFFFFFull;
    window.plot(&dive, group);
    QVERIFY(window.chart.plotShown());
    QCustomPlot &plot = window.profile;
    for (int g = 0; g < plot.graphCount(); ++g) {
        const auto data = plot.graph(g)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            QVERIFY(std::isfinite(it->key));
            // NaN values are allowed, since they mark gaps; infinite values and non-finite keys
            // are not.
            QVERIFY(std::isfinite(it->value) || std::isnan(it->value));
            QVERIFY(!std::isinf(it->value));
        }
    }
    QVERIFY(std::isfinite(plot.xAxis->range().lower));
    QVERIFY(std::isfinite(plot.xAxis->range().upper));
    QVERIFY(std::isfinite(plot.yAxis->range().upper));
    quint64 active = 0;
    // The alarm lookup still answers at a time inside the dive after the damaged samples.
    QVERIFY(window.chart.alarmMasksAtTime(280, &active, nullptr));
    QVERIFY(!window.render().isNull());
}

void tst_ProfilePlot::pictures_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("metric");
    // Depth alone and each built-in group 0..5, with the temperature group drawn in imperial
    // units.
    QTest::newRow("none") << -1 << true;
    QTest::newRow("ppo2") << 0 << true;
    QTest::newRow("battery") << 1 << true;
    QTest::newRow("temperature-imperial") << 2 << false;
    QTest::newRow("gas-toxicity") << 3 << true;
    QTest::newRow("decompression") << 4 << true;
    QTest::newRow("error-flags") << 5 << true;
}

void tst_ProfilePlot::pictures()
{
    QFETCH(int, group);
    QFETCH(bool, metric);
    // Changes the shared singleton; init sets SI units again before the next test.
    DisplayOptions::instance().setUnitsSI(metric);
    Window window;
    const SyntheticDive dive = SyntheticDive::generate(4 * 3600, 2);
    window.plot(&dive, group);
    const QImage image = window.render();
    QCOMPARE(image.size(), QSize(chartWidth, chartHeight));
    // File name from the row tag, for example profile-ppo2.png.
    QVERIFY(image.save(outputPath(
        QStringLiteral("profile-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
}

// QTEST_MAIN supplies main: it creates the application object and runs every private slot of the
// class, calling init before each test function.
QTEST_MAIN(tst_ProfilePlot)
#include "tst_profileplot.moc"
