// The profile chart's cursor and mouse handling on generated dives: Ctrl-drag zoom and Alt-drag
// range with their axis labels, the lock (a red line), the legend's values and the alarm
// readout at known cursor times, the range guards, the auto-scale and the context menu.

#include "chartwindow.h"
#include "core/displayoptions.h"
#include "core/helpers.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/tracegroup.h"
#include "syntheticdive.h"
#include "tests/support/guitest/chartmouse.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int ppo2Group = 0;
// The generated dives start after a two-minute surface interval.
constexpr double surface = 120;

// A pixel column of an image that has a strongly red pixel at some height of the plotting area.
bool columnHasColour(const QImage &image, int column, int top, int bottom, bool red)
{
    for (int x = column - 1; x <= column + 1; ++x) {
        for (int y = top; y < bottom; ++y) {
            const QColor c = image.pixelColor(x, y);
            const bool isRed = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            const bool isBlack = c.red() < 40 && c.green() < 40 && c.blue() < 40;
            if (red ? isRed : isBlack)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_ChartCursor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ctrlDragZooms_data();
    void ctrlDragZooms();
    void zoomReleaseOutside();
    void altDragMeasures();
    void doubleClickLocks();
    void legendValues_data();
    void legendValues();
    void alarmReadout();
    void readoutPlacedByReplot();
    void cursorMovePaintsAsAReplot();
    void readoutStaysInside_data();
    void readoutStaysInside();
    void rangeGuards_data();
    void rangeGuards();
    void autoScaleFollowsTheSpan();
    void contextMenu_data();
    void contextMenu();
    void resetZoom();

private:
    // A 60-minute dive in format 2 plotted with the PPO2 group, one second per pixel column.
    void plotHour(Window &window, SyntheticDive &dive);
};

void tst_ChartCursor::init()
{
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_ChartCursor::plotHour(Window &window, SyntheticDive &dive)
{
    dive = SyntheticDive::generate(3600, 2);
    QVERIFY(window.show());
    window.chart.connectOwnHandlers();
    window.plot(&dive, ppo2Group);
    window.oneSecondPerPixel();
}

void tst_ChartCursor::ctrlDragZooms_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("left to right")
        << 600.0 << 720.0 << "Zoom 0:10:00 - 0:12:00 (120s)" << 600.0 << 720.0;
    QTest::newRow("right to left")
        << 720.0 << 660.0 << "Zoom 0:12:00 - 0:11:00 (-60s)" << 660.0 << 720.0;
    // No span: no zoom, the cursor goes to the column.
    QTest::newRow("same column") << 600.0 << 600.0 << "Zoom 0:10:00 - 0:10:00 (0s)" << -1.0 << -1.0;
}

void tst_ChartCursor::ctrlDragZooms()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, label);
    QFETCH(double, lower);
    QFETCH(double, upper);
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCustomPlot &plot = window.profile;
    const QCPRange before = plot.xAxis->range();
    const int y = plot.axisRect()->center().y();
    const QPoint start(window.column(from), y);
    const QPoint end(window.column(to), y);

    ChartMouse::send(&plot, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(window.chart.zoomDragging());
    QCOMPARE(plot.interactions(), QCP::Interactions());
    ChartMouse::move(&plot, end, Qt::ControlModifier);
    QCOMPARE(plot.xAxis->label(), label);
    QVERIFY(window.chart.secondCursorLine());
    QVERIFY(window.chart.secondCursorLine()->visible());
    ChartMouse::send(&plot, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::ControlModifier);

    QVERIFY(!window.chart.zoomDragging());
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Dive Time"));
    QVERIFY(!window.chart.secondCursorLine()->visible());
    QCOMPARE(plot.interactions(), QCP::iRangeDrag | QCP::iRangeZoom);
    if (lower < 0) {
        QCOMPARE(plot.xAxis->range(), before);
        QCOMPARE(window.chart.cursorTime(), from);
        return;
    }
    QCOMPARE(plot.xAxis->range().lower, lower);
    QCOMPARE(plot.xAxis->range().upper, upper);
    // The depth axis fits the depths of the span once: 0.9 x the shallowest, 1.1 x the deepest.
    double shallowest = 1e9;
    double deepest = -1e9;
    for (int s = int(surface + lower); s <= int(surface + upper) + 1; ++s) {
        shallowest = std::min(shallowest, dive.samples.at(s).values[0]);
        deepest = std::max(deepest, dive.samples.at(s).values[0]);
    }
    QVERIFY(std::abs(plot.yAxis->range().lower - shallowest * 0.9) < 1e-9);
    QVERIFY(std::abs(plot.yAxis->range().upper - deepest * 1.1) < 1e-9);
    // The cursor is at the release.
    QVERIFY(std::abs(window.chart.cursorTime() - to) < 1.0);
}

void tst_ChartCursor::zoomReleaseOutside()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCustomPlot &plot = window.profile;
    const double visibleEnd = plot.xAxis->range().upper;
    const int y = plot.axisRect()->center().y();
    const QPoint outside(plot.axisRect()->right() + 40, y);
    ChartMouse::send(&plot, QEvent::MouseButtonPress, QPoint(window.column(600), y), Qt::LeftButton,
                     Qt::ControlModifier);
    ChartMouse::send(&plot, QEvent::MouseButtonRelease, outside, Qt::LeftButton,
                     Qt::ControlModifier);
    // The zoom ends at the visible end; the cursor goes to the time under the release.
    QCOMPARE(plot.xAxis->range().lower, 600.0);
    QCOMPARE(plot.xAxis->range().upper, visibleEnd);
    QVERIFY(window.chart.cursorTime() > visibleEnd + 30);
}

void tst_ChartCursor::altDragMeasures()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCustomPlot &plot = window.profile;
    const QCPRange before = plot.xAxis->range();
    const int y = plot.axisRect()->center().y();
    ChartMouse::send(&plot, QEvent::MouseButtonPress, QPoint(window.column(600), y), Qt::LeftButton,
                     Qt::AltModifier);
    QVERIFY(window.chart.rangeDragging());
    ChartMouse::move(&plot, QPoint(window.column(720), y), Qt::AltModifier);
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Range 0:10:00 - 0:12:00 (120s)"));
    // No alarm readout during a drag.
    QVERIFY(!window.chart.alarmReadout() || !window.chart.alarmReadout()->visible());
    ChartMouse::send(&plot, QEvent::MouseButtonRelease, QPoint(window.column(720), y),
                     Qt::LeftButton, Qt::AltModifier);
    QVERIFY(!window.chart.rangeDragging());
    QCOMPARE(plot.xAxis->range(), before);
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Dive Time"));
    QCOMPARE(window.chart.cursorTime(), 720.0);
}

void tst_ChartCursor::doubleClickLocks()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCustomPlot &plot = window.profile;
    QSignalSpy views(&window.chart, &ProfileChart::viewsRedrawRequested);
    const QRect area = plot.axisRect()->rect();
    const QPoint at(window.column(600), area.center().y());
    ChartMouse::move(&plot, at);
    ChartMouse::doubleClick(&plot, at);
    QVERIFY(window.chart.cursorLocked());
    QCOMPARE(window.chart.cursorTime(), 600.0);
    QImage image = window.render();
    QVERIFY(columnHasColour(image, at.x(), area.top(), area.bottom(), true));

    // Moving the mouse leaves the line, the legend's time and the views at the locked time.
    ChartMouse::move(&plot, at + QPoint(150, 40));
    QCOMPARE(window.chart.cursorTime(), 600.0);
    QCOMPARE(window.chart.legendTimeValueItem()->text(), QStringLiteral("0:10:00"));
    QVERIFY(!views.isEmpty());
    QCOMPARE(views.last().at(0).toDouble(), 600.0);

    ChartMouse::doubleClick(&plot, at);
    QVERIFY(!window.chart.cursorLocked());
    image = window.render();
    QVERIFY(!columnHasColour(image, at.x(), area.top(), area.bottom(), true));
    QVERIFY(columnHasColour(image, at.x(), area.top(), area.bottom(), false));
    // Free again: the cursor follows the mouse.
    ChartMouse::move(&plot, QPoint(window.column(700), area.center().y()));
    QCOMPARE(window.chart.cursorTime(), 700.0);
}

void tst_ChartCursor::legendValues_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("metric");
    QTest::newRow("descent") << 60.0 << true;
    QTest::newRow("bottom") << 1000.0 << true;
    QTest::newRow("bottom in feet") << 1000.0 << false;
    QTest::newRow("between samples") << 1000.5 << true;
}

void tst_ChartCursor::legendValues()
{
    QFETCH(double, time);
    QFETCH(bool, metric);
    DisplayOptions::instance().setUnitsSI(metric);
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    window.chart.drawCursor(time, 0);

    QCOMPARE(window.chart.legendTimeValueItem()->text(), DurationText(time, 0));
    const QList<QCPStringLegendItem *> values = window.chart.legendValueItems();
    QVERIFY(values.size() >= 2);
    // Depth: interpolated between the two samples around the time; one decimal.
    const int s = int(surface + time);
    const double a = dive.samples.at(s).values[0];
    const double b = dive.samples.at(s + 1).values[0];
    double depth = a + (surface + time - s) * (b - a);
    if (!metric)
        depth *= 3.2568;
    QCOMPARE(values.at(0)->text(),
             QStringLiteral("%1 (%2)")
                 .arg(depth, 0, 'f', 1)
                 .arg(metric ? QStringLiteral("m") : QStringLiteral("ft")));
    // The setpoint row: 1.30 bar at depth.
    QCOMPARE(values.at(1)->text(), QStringLiteral("1.30 (bar)"));
}

void tst_ChartCursor::alarmReadout()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    // C2 PPO2 Warning (bit 11) from 55 % to 56 % of the dive.
    const double alarmAt = 0.555 * 3600;
    const int mouseY = window.profile.axisRect()->center().y();
    window.chart.drawCursor(alarmAt, mouseY);
    QCPItemText *readout = window.chart.alarmReadout();
    QVERIFY(readout);
    QVERIFY(readout->visible());
    QCOMPARE(readout->text(), QStringLiteral("C2 PPO2 Warning"));
    QCOMPARE(readout->layer()->name(), QStringLiteral("alarmReadout"));
    QVERIFY(!readout->clipToAxisRect());
    // No alarm: hidden.
    window.chart.drawCursor(100, mouseY);
    QVERIFY(!readout->visible());
    // Labels off: hidden even on an alarm.
    ProfileOptions options = window.chart.options();
    options.showAlarmLabels = false;
    window.chart.setOptions(options);
    window.chart.drawCursor(alarmAt, mouseY);
    QVERIFY(!readout->visible());
}

// A plot draws the profile and its cursor with one replot. The readout it places at the cursor
// sits where a redraw of the cursor puts it, also when the new plot lays the chart out afresh:
// here the group's axis and legend rows narrow the plotting area so that the readout, which
// fitted on the cursor's right before, must turn to its left.
void tst_ChartCursor::readoutPlacedByReplot()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    const int narrow = window.profile.axisRect()->width();
    window.plot(&dive, -1);
    const QRect wide = window.profile.axisRect()->rect();
    QVERIFY(wide.width() > narrow + 20);

    // The readout's width, then a time window that puts the cursor where the readout fits on
    // its right in the wide area but not in the narrow one (positions are ratios of the area).
    const double alarmAt = 0.555 * 3600;
    const int mouseY = wide.top() + 20;
    window.chart.drawCursor(alarmAt, mouseY);
    QCPItemText *readout = window.chart.alarmReadout();
    QVERIFY(readout && readout->visible());
    const double readoutWidth
        = readout->bottomRight->pixelPosition().x() - readout->topLeft->pixelPosition().x();
    // The room the readout needs right of its anchor: its width and the 10-pixel edge margin.
    const double room = (readoutWidth + 10) / ((narrow + wide.width()) / 2.0);
    const double ratio = 1 - 0.025 - room;
    const double span = 600;
    window.profile.xAxis->setRange(alarmAt - ratio * span, alarmAt + (1 - ratio) * span);
    window.profile.replot();
    ChartMouse::move(&window.profile, QPoint(window.column(alarmAt), mouseY));
    readout = window.chart.alarmReadout();
    QVERIFY(readout && readout->visible());
    QVERIFY(readout->positionAlignment() & Qt::AlignLeft);

    ProfileOptions options = window.chart.options();
    options.secondaryGroup = ppo2Group;
    window.chart.setOptions(options);
    window.chart.loadCustomPlot(true, true);
    QCOMPARE(window.profile.axisRect()->width(), narrow);
    readout = window.chart.alarmReadout();
    QVERIFY(readout && readout->visible());
    QVERIFY(readout->positionAlignment() & Qt::AlignRight);
    const QPointF placed = readout->position->coords();
    window.chart.drawCursor(window.chart.cursorTime(), mouseY);
    QCOMPARE(readout->position->coords(), placed);
    QVERIFY(readout->positionAlignment() & Qt::AlignRight);
}

// A cursor move redraws only the buffers of the readout and of the cursor's line with the axes
// and legends above it; what the chart then shows is what a replot of everything shows.
void tst_ChartCursor::cursorMovePaintsAsAReplot()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    window.profile.xAxis->setRange(0, 3600);
    const int mouseY = window.profile.axisRect()->center().y();
    // The first move adds the cursor's items, which the next replot must place in the buffers.
    ChartMouse::move(&window.profile, QPoint(window.column(100), mouseY));
    window.profile.replot();

    QSignalSpy replots(&window.profile, &QCustomPlot::beforeReplot);
    // On an alarm (the readout shown), off it (hidden again, other legend values), and back.
    const double alarmAt = 0.555 * 3600;
    for (const double time : {alarmAt, 1000.0, alarmAt}) {
        const QString before = window.chart.legendTimeValueItem()->text();
        ChartMouse::move(&window.profile, QPoint(window.column(time), mouseY));
        QCOMPARE(replots.count(), 0);
        QVERIFY(window.chart.legendTimeValueItem()->text() != before);
        QCOMPARE(window.chart.alarmReadout() && window.chart.alarmReadout()->visible(),
                 time == alarmAt);
        const QImage moved = window.profile.grab().toImage();
        window.profile.replot();
        replots.clear();
        QCOMPARE(moved, window.profile.grab().toImage());
    }
}

void tst_ChartCursor::readoutStaysInside_data()
{
    QTest::addColumn<QRectF>("readout");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("below");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("rightAfter");
    QTest::addColumn<bool>("belowAfter");
    const QRectF inside(300, 200, 100, 40);
    const int leftTop = Qt::AlignLeft | Qt::AlignTop;
    QTest::newRow("inside") << inside << true << true << 0.5 << 0.5 << leftTop << true << true;
    QTest::newRow("at the right edge") << QRectF(900, 200, 100, 40) << true << true << 0.45 << 0.5
                                       << int(Qt::AlignRight | Qt::AlignTop) << false << true;
    QTest::newRow("at the bottom edge") << QRectF(300, 580, 100, 40) << true << true << 0.5 << 0.45
                                        << int(Qt::AlignLeft | Qt::AlignBottom) << true << false;
    // A readout on the left flips back only at the left edge.
    QTest::newRow("left side, mid-plot") << inside << false << true << 0.5 << 0.5
                                         << int(Qt::AlignRight | Qt::AlignTop) << false << true;
    QTest::newRow("left side at the left edge")
        << QRectF(95, 200, 100, 40) << false << true << 0.55 << 0.5 << leftTop << true << true;
    QTest::newRow("above at the top, y limited")
        << QRectF(300, 100, 100, 40) << true << false << 0.5 << 0.975 << leftTop << true << true;
}

void tst_ChartCursor::readoutStaysInside()
{
    QFETCH(QRectF, readout);
    QFETCH(bool, right);
    QFETCH(bool, below);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, alignment);
    QFETCH(bool, rightAfter);
    QFETCH(bool, belowAfter);
    const QRectF plotArea(100, 100, 900, 500);
    AlarmTable::ReadoutSides sides {right, below};
    AlarmTable::ReadoutPlacement placement;
    placement.x = 0.5;
    placement.y = QTest::currentDataTag() == QByteArray("above at the top, y limited") ? 0.95 : 0.5;
    placement.alignment = Qt::Alignment(right ? Qt::AlignLeft : Qt::AlignRight)
        | (below ? Qt::AlignTop : Qt::AlignBottom);
    const AlarmTable::ReadoutPlacement result
        = AlarmTable::keepReadoutInside(placement, readout, plotArea, &sides);
    QVERIFY(std::abs(result.x - x) < 1e-12);
    QVERIFY(std::abs(result.y - y) < 1e-12);
    QCOMPARE(int(result.alignment), alignment);
    QCOMPARE(sides.right, rightAfter);
    QCOMPARE(sides.below, belowAfter);
}

void tst_ChartCursor::rangeGuards_data()
{
    QTest::addColumn<QString>("axis");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("expectedLower");
    QTest::addColumn<double>("expectedUpper");
    // Each end sticks at the edge of the dive; the span shrinks.
    QTest::newRow("pan past the end") << "time" << 3400.0 << 3800.0 << 3400.0 << 3600.0;
    QTest::newRow("pan before the start") << "time" << -300.0 << 100.0 << 0.0 << 100.0;
    QTest::newRow("inside") << "time" << 100.0 << 900.0 << 100.0 << 900.0;
    QTest::newRow("depth above the surface") << "depth" << -5.0 << 20.0 << 0.0 << 20.0;
    // The setpoint axis (bar) keeps its floor of 0.
    QTest::newRow("trace axis below its floor") << "trace" << -1.0 << 2.0 << 0.0 << 2.0;
}

void tst_ChartCursor::rangeGuards()
{
    QFETCH(QString, axis);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, expectedLower);
    QFETCH(double, expectedUpper);
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCPAxis *target = axis == QLatin1String("time") ? window.profile.xAxis
        : axis == QLatin1String("depth")            ? window.profile.yAxis
                                                    : window.chart.traceAxis(0);
    target->setRange(lower, upper);
    QCOMPARE(target->range().lower, expectedLower);
    QCOMPARE(target->range().upper, expectedUpper);
}

void tst_ChartCursor::autoScaleFollowsTheSpan()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    QCustomPlot &plot = window.profile;
    // Off: panning keeps the depth axis.
    plot.yAxis->setRange(0, 60);
    plot.xAxis->setRange(0, 100);
    QCOMPARE(plot.yAxis->range(), QCPRange(0, 60));
    // On: every change of the time span refits the depth axis to that span.
    ProfileOptions options = window.chart.options();
    options.autoScaleYAxis = true;
    window.chart.setOptions(options);
    plot.xAxis->setRange(1000, 1100);
    double shallowest = 1e9;
    double deepest = -1e9;
    for (int s = int(surface + 1000); s <= int(surface + 1100) + 1; ++s) {
        shallowest = std::min(shallowest, dive.samples.at(s).values[0]);
        deepest = std::max(deepest, dive.samples.at(s).values[0]);
    }
    QVERIFY(std::abs(plot.yAxis->range().upper - deepest * 1.1) < 1e-9);
    QVERIFY(std::abs(plot.yAxis->range().lower - shallowest * 0.9) < 1e-9);
}

void tst_ChartCursor::contextMenu_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("checked");
    QTest::newRow("no group") << -1 << "None";
    QTest::newRow("PPO2") << 0 << "PPO2";
    QTest::newRow("Decompression") << 4 << "Decompression";
    QTest::newRow("user group") << 6 << "Mine";
}

void tst_ChartCursor::contextMenu()
{
    QFETCH(int, group);
    QFETCH(QString, checked);
    Window window;
    SyntheticDive dive = SyntheticDive::generate(600, 2);
    // No profile: no menu.
    QVERIFY(!window.chart.createContextMenu(nullptr));
    const int mine = window.store.addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    window.store.setGroupItems(mine, {101}, 0);
    window.plot(&dive, group);
    QMenu *menu = window.chart.createContextMenu(nullptr);
    QVERIFY(menu);
    QVERIFY(menu->testAttribute(Qt::WA_DeleteOnClose));
    QStringList texts;
    QStringList checks;
    QMenu *user = nullptr;
    for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isChecked())
            checks << action->text();
        if (action->menu())
            user = action->menu();
    }
    QCOMPARE(texts,
             QStringList({"None", "PPO2", "Battery", "Ambient Temperature", "Gas Toxicity",
                          "Decompression", "Error Flags", "User Defined", "-", "Show Alarm Markers",
                          "Show Alarm Labels", "Chart Options", "-", "Reset Zoom"}));
    QVERIFY(user);
    QCOMPARE(user->actions().size(), 1);
    QCOMPARE(user->actions().at(0)->text(), QStringLiteral("Mine"));
    QCOMPARE(user->actions().at(0)->isChecked(), group == mine);
    if (group == mine)
        QCOMPARE(checks, QStringList({"User Defined", "Show Alarm Markers", "Show Alarm Labels"}));
    else
        QCOMPARE(checks, QStringList({checked, "Show Alarm Markers", "Show Alarm Labels"}));

    QSignalSpy chosen(&window.chart, &ProfileChart::secondaryGroupChosen);
    QSignalSpy markers(&window.chart, &ProfileChart::showAlarmMarkersChosen);
    menu->actions().at(2)->trigger();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);
    menu->actions().at(9)->trigger();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers.at(0).at(0).toBool(), false);
    delete menu;
}

void tst_ChartCursor::resetZoom()
{
    Window window;
    SyntheticDive dive;
    plotHour(window, dive);
    window.profile.xAxis->setRange(100, 200);
    window.profile.yAxis->setRange(5, 7);
    window.chart.traceAxis(0)->setRange(1, 1.1);
    window.chart.resetZoom();
    QCOMPARE(window.profile.xAxis->range(), QCPRange(0, 3600));
    const AxisRange depth = window.chart.depthResetRange();
    QCOMPARE(window.profile.yAxis->range(), QCPRange(depth.lower, depth.upper));
    const AxisRange setpoint = window.chart.traceResetRange(0);
    QCOMPARE(window.chart.traceAxis(0)->range(), QCPRange(setpoint.lower, setpoint.upper));
}

QTEST_MAIN(tst_ChartCursor)
#include "tst_chartcursor.moc"
