/*
 * Runs ProfileChart's set-up on a bare QCustomPlotExt with no dive loaded and checks what it
 * leaves behind: layer order, right-hand trace axes, depth and time axes, interaction limits,
 * signal routing, background pictures, the Invalid File text and the legend columns. Each test
 * builds a fresh Charts pair whose tissue plot is attached before setupCustomPlot, because the
 * tissue legend and the tissue axis signal come from it. Geometry and pixels are read only after a
 * render or a shown replot has laid the plot out. The units switch is set to SI before and after
 * every test, so the imperial depth row cannot leak into later tests.
 */
#include "core/displayoptions.h"
#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtTest>

// The profile chart's set-up: layers, trace axes, the depth and time axes, the background, the
// signal wiring, the legend columns of both charts and the "Invalid File" state.

namespace {

constexpr int chartWidth = 1200;
constexpr int chartHeight = 700;

// No test here reads the saved pictures back; they are for looking at.
QString outputPath(const QString &name)
{
    return QStringLiteral(VY_TEST_OUTPUT_DIR "/") + name;
}

// Stands in for the main window: counts every slot the chart's signals reach.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // One counter per slot, keyed by a short name; a slot that was never reached has no key, so
    // value() reads 0.
    QHash<QByteArray, int> calls;

public slots:
    void onCustomPlotXAxisRangeChanged(QCPRange) { ++calls["x"]; }
    void onCustomPlotYAxisRangeChanged(QCPRange) { ++calls["y"]; }
    void onCustomPlotYAxis2RangeChanged(QCPRange) { ++calls["y2"]; }
    void onCustomPlotMousePress(QMouseEvent *) { ++calls["press"]; }
    void onCustomPlotMouseRelease(QMouseEvent *) { ++calls["release"]; }
    void onCustomPlotMouseDoubleClick(QMouseEvent *) { ++calls["double"]; }
    void onCustomPlotMouseMove(QMouseEvent *) { ++calls["move"]; }
    void onCustomPlotMouseLeave(QEvent *) { ++calls["leave"]; }
    void onCustomPlotTissuePressuresYAxisRangeChanged(QCPRange) { ++calls["tissue"]; }
    void onCustomPlotContextMenuRequest(QPoint) { ++calls["menu"]; }
};

struct Charts
{
    // The tissue chart is attached before any setupCustomPlot so the set-up can wire its axis
    // signal and legend; the profile size matches the pixmap that render makes.
    Charts()
    {
        profile.resize(chartWidth, chartHeight);
        tissue.resize(600, 400);
        chart.setTissueChart(&tissue);
    }
    QCustomPlotExt profile;
    QCustomPlotExt tissue;
    ProfileChart chart;
};

// Rendering to a pixmap also lays the plot out, which coordToPixel and the axis rectangle's
// geometry need.
QImage render(QCustomPlot &plot)
{
    return plot.toPixmap(chartWidth, chartHeight).toImage();
}

bool nearColour(QRgb pixel, const QColor &colour, int tolerance = 4)
{
    // Each colour channel is compared on its own within the tolerance; alpha is ignored.
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
        && qAbs(qGreen(pixel) - colour.green()) <= tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int layoutElementCount(QCustomPlot &plot)
{
    // Counts every layout element the plot owns, so a legend grid built anew instead of reused
    // shows up as growth.
    return int(plot.findChildren<QCPLayoutElement *>().size());
}

// The chart's own background made here independently of the chart: a 500 x 500 picture of a
// vertical gradient over its top 350 rows (or the start colour alone).
QPixmap ownBackgroundPicture(bool gradient, const QColor &start, const QColor &finish)
{
    QPixmap picture(500, 500);
    if (!gradient) {
        picture.fill(start);
        return picture;
    }
    // The gradient ends at row 350 of 500, and QLinearGradient pads the finish colour below that,
    // so any scaled copy is already the finish colour from 70% of its height down.
    QLinearGradient fill(0, 0, 0, 350);
    fill.setColorAt(0, start);
    fill.setColorAt(1, finish);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), fill);
    return picture;
}

} // namespace

class tst_ProfileChart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layers();
    void traceAxes();
    void depthAxis_data();
    void depthAxis();
    void timeAxis();
    void interactionsMoveOnlyTheTimeAxis();
    void signalWiring();
    void background_data();
    void background();
    void backgroundComesAtTheChartsSize_data();
    void backgroundComesAtTheChartsSize();
    void invalidFile();
    void legends();
    void legendsNeedAShownPlot();
};

void tst_ProfileChart::init()
{
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_ProfileChart::cleanup()
{
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_ProfileChart::layers()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QStringList names;
    for (int i = 0; i < charts.profile.layerCount(); ++i)
        names.append(charts.profile.layer(i)->name());
    // Drawing order, bottom first: the alarm markers and readout paint over the depth trace, and
    // the cursor, axes, legend and overlay paint over those.
    const QStringList expected
        = {"background",   "grid",   "main", "alarms", "depth",  "alarmMarkers",
           "alarmReadout", "cursor", "axes", "legend", "overlay"};
    QCOMPARE(names, expected);
    // Set-up adds layers and axes but no graphs.
    QCOMPARE(charts.profile.plottableCount(), 0);
}

void tst_ProfileChart::traceAxes()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCPAxisRect *rect = charts.profile.axisRect();
    // The right side holds yAxis2 plus one axis per trace slot.
    QCOMPARE(rect->axes(QCPAxis::atRight).size(), 1 + ProfileChart::traceAxisCount);
    QSet<QCPAxis *> distinct;
    for (int i = 0; i < ProfileChart::traceAxisCount; ++i) {
        QCPAxis *axis = charts.chart.traceAxis(i);
        QVERIFY(axis);
        distinct.insert(axis);
        QCOMPARE(axis->axisType(), QCPAxis::atRight);
        QVERIFY(!axis->visible());
        QCOMPARE(axis->grid()->pen().style(), Qt::NoPen);
        QCOMPARE(axis->grid()->subGridPen().style(), Qt::NoPen);
        QCOMPARE(axis->tickLengthIn(), 0);
        QCOMPARE(axis->tickLengthOut(), 5);
        QCOMPARE(axis->subTickLengthIn(), 0);
        QCOMPARE(axis->subTickLengthOut(), 2);
    }
    // Every slot has its own axis object.
    QCOMPARE(distinct.size(), ProfileChart::traceAxisCount);

    // A second set-up of the same chart changes nothing.
    charts.chart.setupCustomPlot(&charts.profile);
    QCOMPARE(rect->axes(QCPAxis::atRight).size(), 1 + ProfileChart::traceAxisCount);
    // Still 11 layers, so a repeated set-up reuses its layers and axes rather than adding more.
    QCOMPARE(charts.profile.layerCount(), 11);
    // Indexes outside 0 to traceAxisCount − 1 give nullptr rather than failing.
    QCOMPARE(charts.chart.traceAxis(-1), nullptr);
    QCOMPARE(charts.chart.traceAxis(ProfileChart::traceAxisCount), nullptr);
}

void tst_ProfileChart::depthAxis_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QString>("label");
    QTest::newRow("metric") << true << "Depth (m)";
    QTest::newRow("imperial") << false << "Depth (ft)";
}

void tst_ProfileChart::depthAxis()
{
    QFETCH(bool, metric);
    // Set before the Charts are built because the set-up reads the units into the label; cleanup
    // puts SI back after the imperial row.
    DisplayOptions::instance().setUnitsSI(metric);
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCPAxis *depth = charts.chart.depthAxis();
    QCOMPARE(depth, charts.profile.yAxis);
    // Reversed so depth grows downward; 0 to 10 is the empty chart's range.
    QVERIFY(depth->rangeReversed());
    QCOMPARE(depth->range().lower, 0.0);
    QCOMPARE(depth->range().upper, 10.0);
    QCOMPARE(depth->numberFormat(), QStringLiteral("f"));
    QCOMPARE(depth->numberPrecision(), 1);
    QTEST(depth->label(), "label");
    QCOMPARE(depth->grid()->pen().style(), Qt::NoPen);
    QCOMPARE(depth->tickLengthOut(), 5);
    QCOMPARE(depth->tickLengthIn(), 0);

    // 0 at the top: the pixel of depth 0 lies above that of depth 10.
    render(charts.profile);
    // The render above laid out the axis rectangle, which pixel coordinates need.
    QVERIFY(depth->coordToPixel(0) < depth->coordToPixel(10));
}

void tst_ProfileChart::timeAxis()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCPAxis *time = charts.chart.timeAxis();
    QCOMPARE(time->label(), QStringLiteral("Dive Time (hh:mm:ss)"));
    QCOMPARE(time->range().lower, 0.0);
    QCOMPARE(time->range().upper, 60.0);
    QCOMPARE(time->grid()->pen().style(), Qt::NoPen);
    QCOMPARE(time->grid()->subGridPen().style(), Qt::NoPen);
    QCOMPARE(time->grid()->zeroLinePen().style(), Qt::NoPen);
    QCOMPARE(time->subTickLengthOut(), 2);
    // The labels below show hours unpadded and minutes and seconds two digits wide, so the end of
    // the 60 s range reads 0:01:00.
    auto ticker = time->ticker().dynamicCast<QCPAxisTickerTime>();
    QVERIFY(ticker);
    QCOMPARE(ticker->timeFormat(), QStringLiteral("%h:%m:%s"));

    const QImage image = render(charts.profile);
    image.save(outputPath(QStringLiteral("setup-empty.png")));
    const QVector<QString> labels = time->tickVectorLabels();
    // Over 0 to 60 s every tick label must take the form 0:00:ss or 0:01:ss.
    QVERIFY(labels.size() >= 2);
    QCOMPARE(labels.first(), QStringLiteral("0:00:00"));
    QCOMPARE(labels.last(), QStringLiteral("0:01:00"));
    for (const QString &label : labels)
        QVERIFY2(QRegularExpression(QStringLiteral("^0:0[01]:\\d\\d$")).match(label).hasMatch(),
                 qPrintable(label));
}

void tst_ProfileChart::interactionsMoveOnlyTheTimeAxis()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCustomPlot &plot = charts.profile;
    // Drag and zoom are switched on, but both are limited to xAxis; no vertical axis takes part.
    QVERIFY(plot.interactions().testFlag(QCP::iRangeDrag));
    QVERIFY(plot.interactions().testFlag(QCP::iRangeZoom));
    QCOMPARE(plot.axisRect()->rangeDragAxes(Qt::Horizontal), QList<QCPAxis *> {plot.xAxis});
    QVERIFY(plot.axisRect()->rangeDragAxes(Qt::Vertical).isEmpty());
    QCOMPARE(plot.axisRect()->rangeZoomAxes(Qt::Horizontal), QList<QCPAxis *> {plot.xAxis});
    QVERIFY(plot.axisRect()->rangeZoomAxes(Qt::Vertical).isEmpty());
    QCOMPARE(charts.chart.rangeDragAxes(), QList<QCPAxis *> {plot.xAxis});

    // A wheel turn over the plotting area scales the time axis and nothing else.
    plot.show();
    // The plot is shown and exposed so the wheel and mouse events land on real geometry; the
    // replot then lays it out.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();
    const QCPRange depthBefore = plot.yAxis->range();
    const QCPRange traceBefore = charts.chart.traceAxis(0)->range();
    const QPointF centre = plot.axisRect()->center();
    // One notch of 120 eighths of a degree, sent at the rectangle's centre; it must narrow the 60
    // s time range.
    QWheelEvent wheel(centre, plot.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&plot, &wheel);
    QVERIFY(plot.xAxis->range().size() < 60.0);
    QCOMPARE(plot.yAxis->range(), depthBefore);
    QCOMPARE(charts.chart.traceAxis(0)->range(), traceBefore);

    // A drag pans the time axis and nothing else.
    const QCPRange timeBefore = plot.xAxis->range();
    const QPoint start = centre.toPoint();
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, start);
    // The move carries the held left button and also goes 80 px down; that vertical part must not
    // reach the depth axis.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(-200, 80)),
                     plot.mapToGlobal(QPointF(start + QPoint(-200, 80))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, start + QPoint(-200, 80));
    // Dragging 200 px to the left brings later times into view, so the lower bound rises.
    QVERIFY(plot.xAxis->range().lower > timeBefore.lower);
    QCOMPARE(plot.yAxis->range(), depthBefore);
}

void tst_ProfileChart::signalWiring()
{
    Charts charts;
    Receiver receiver;
    // With a receiver given, the set-up connects the chart's signals to the slots of these names
    // on it.
    charts.chart.setupCustomPlot(&charts.profile, &receiver);
    QCustomPlot &plot = charts.profile;
    // CustomContextMenu makes the plot emit customContextMenuRequested on a context menu event,
    // which is what reaches the menu slot.
    QCOMPARE(plot.contextMenuPolicy(), Qt::CustomContextMenu);

    // The set-up itself may already have changed ranges, so counting starts from here.
    receiver.calls.clear();
    plot.xAxis->setRange(0, 120);
    plot.yAxis->setRange(0, 30);
    for (int i = 0; i < ProfileChart::traceAxisCount; ++i)
        charts.chart.traceAxis(i)->setRange(0, 1000 + i);
    charts.tissue.yAxis->setRange(0, 200);
    QCOMPARE(receiver.calls.value("x"), 1);
    QCOMPARE(receiver.calls.value("y"), 1);
    // Every trace axis reports through the one yAxis2 slot, so that count equals traceAxisCount.
    QCOMPARE(receiver.calls.value("y2"), ProfileChart::traceAxisCount);
    QCOMPARE(receiver.calls.value("tissue"), 1);

    const QPoint inside = QPoint(chartWidth / 2, chartHeight / 2);
    QTest::mousePress(&plot, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, inside);
    QMouseEvent move(QEvent::MouseMove, QPointF(inside), plot.mapToGlobal(QPointF(inside)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&plot, &leave);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, plot.mapToGlobal(inside));
    QCoreApplication::sendEvent(&plot, &menu);
    // Press and release need only be at least one each, since the double click may bring more of
    // them.
    QVERIFY(receiver.calls.value("press") >= 1);
    QVERIFY(receiver.calls.value("release") >= 1);
    QCOMPARE(receiver.calls.value("double"), 1);
    QCOMPARE(receiver.calls.value("move"), 1);
    QCOMPARE(receiver.calls.value("leave"), 1);
    QCOMPARE(receiver.calls.value("menu"), 1);
}

void tst_ProfileChart::background_data()
{
    QTest::addColumn<bool>("gradient");
    QTest::newRow("gradient") << true;
    QTest::newRow("solid") << false;
}

void tst_ProfileChart::background()
{
    QFETCH(bool, gradient);
    // The green channel runs from 215 at the top to 120 at the end of the gradient; the half-way
    // check below uses it.
    const QColor start(150, 215, 255);
    const QColor finish(0, 120, 205);
    Charts charts;
    charts.chart.setBackgroundStyle(gradient, start, finish);
    charts.chart.setupCustomPlot(&charts.profile);
    const QImage image = render(charts.profile);
    image.save(
        outputPath(QStringLiteral("background-%1.png")
                       .arg(gradient ? QStringLiteral("gradient") : QStringLiteral("solid"))));

    const QRect rect = charts.profile.axisRect()->rect();
    const int x = rect.center().x();
    const QRgb top = image.pixel(x, rect.top() + 1);
    const QRgb at70 = image.pixel(x, rect.top() + int(rect.height() * 0.72));
    const QRgb bottom = image.pixel(x, rect.bottom() - 1);
    // At 35% of the height a gradient is half way to its end at 70%, so green should lie near (215
    // + 120) / 2 ≈ 167, inside 140 to 195. At 72% it is already past the end and shows the finish
    // colour.
    const QRgb middle = image.pixel(x, rect.top() + int(rect.height() * 0.35));
    QVERIFY(nearColour(top, start));
    if (gradient) {
        QVERIFY(nearColour(at70, finish));
        QVERIFY(nearColour(bottom, finish));
        // Half way down the gradient the colour lies between both ends.
        QVERIFY(qGreen(middle) < start.green() - 20 && qGreen(middle) > finish.green() + 20);
    } else {
        QVERIFY(nearColour(middle, start));
        QVERIFY(nearColour(bottom, start));
    }

    // Switching the style repaints the background.
    charts.chart.setBackgroundStyle(!gradient, start, finish);
    // setChartBackground applies the swapped style without a second set-up, so the bottom pixel
    // turns from finish to start or the other way round.
    charts.chart.setChartBackground(&charts.profile);
    const QImage again = render(charts.profile);
    QVERIFY(nearColour(again.pixel(x, rect.bottom() - 1), gradient ? start : finish));
}

void tst_ProfileChart::backgroundComesAtTheChartsSize_data()
{
    QTest::addColumn<bool>("gradient");
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QColor>("finish");
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QSize>("thenSize");
    const QColor sky(150, 215, 255);
    const QColor sea(0, 120, 205);
    // The rows grow, shrink, go below the 500 x 500 picture, swap aspect, change by a single pixel
    // and use a plain fill, each as a first size followed by a second.
    QTest::newRow("program's colours, a wide window grown")
        << true << sky << sea << QSize(1200, 700) << QSize(1600, 1000);
    QTest::newRow("program's colours, shrunk a little")
        << true << sky << sea << QSize(1600, 1000) << QSize(1450, 930);
    QTest::newRow("program's colours, shrunk below the picture")
        << true << sky << sea << QSize(1200, 700) << QSize(420, 300);
    QTest::newRow("far colours, narrow and tall")
        << true << QColor(255, 0, 0) << QColor(0, 255, 13) << QSize(380, 1150) << QSize(1900, 520);
    QTest::newRow("dark colours") << true << QColor(1, 2, 3) << QColor(254, 253, 252)
                                  << QSize(900, 640) << QSize(901, 641);
    QTest::newRow("plain") << false << sky << sea << QSize(1200, 700) << QSize(700, 1200);
}

// QCustomPlot stretches a background picture itself whenever the axis rectangle changes size,
// with Qt's smooth scaling, which hands the work to Qt's thread pool and keeps the GUI thread
// waiting. The chart puts its picture in at the rectangle's size after each layout instead:
// nothing is left to scale, and the chart looks exactly as with QCustomPlot's own stretching.
void tst_ProfileChart::backgroundComesAtTheChartsSize()
{
    QFETCH(bool, gradient);
    QFETCH(QColor, start);
    QFETCH(QColor, finish);
    QFETCH(QSize, firstSize);
    QFETCH(QSize, thenSize);
    // Built independently of the chart; both the chart's stored picture and QCustomPlot's own
    // stretching are compared against this picture smoothly scaled.
    const QPixmap ownPicture = ownBackgroundPicture(gradient, start, finish);

    // The reference chart: the same, but with the 500 x 500 picture put in directly, which the
    // chart leaves to QCustomPlot to stretch as it likes (as while printing on white).
    Charts charts;
    Charts reference;
    for (Charts *each : {&charts, &reference}) {
        each->chart.setBackgroundStyle(gradient, start, finish);
        each->chart.setupCustomPlot(&each->profile);
    }
    // Passing true with IgnoreAspectRatio leaves the stretching to QCustomPlot on every layout.
    reference.profile.axisRect()->setBackground(ownPicture, true, Qt::IgnoreAspectRatio);
    // Shown, as in the window: a hidden chart keeps its first size until it is shown.
    charts.profile.show();
    reference.profile.show();

    // A copy of the background taken at the first size stays as it was.
    QImage kept;
    QImage keptExpected;
    for (const QSize &size : {firstSize, thenSize}) {
        const QString where = QStringLiteral("at %1 x %2").arg(size.width()).arg(size.height());
        for (Charts *each : {&charts, &reference}) {
            // rpImmediateRefresh repaints at once, so the axis rectangle and its background are
            // final when they are read.
            each->profile.resize(size);
            each->profile.replot(QCustomPlot::rpImmediateRefresh);
        }
        QCPAxisRect *rect = charts.profile.axisRect();
        // Catches a resize that did not take: the rectangle must keep most of the window, with
        // margins under 400 px across and 200 px down.
        QVERIFY2(rect->rect().width() > size.width() - 400
                     && rect->rect().height() > size.height() - 200,
                 qPrintable(where));
        // The chart stores its picture at exactly the rectangle's size, pixel-equal to its own
        // picture smoothly scaled there.
        QVERIFY2(rect->background().size() == rect->rect().size(), qPrintable(where));
        const QImage expected
            = ownPicture
                  .scaled(rect->rect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .toImage();
        QVERIFY2(rect->background().toImage() == expected, qPrintable(where));
        // Only the picture from the first size is kept; it is compared after the second resize.
        if (kept.isNull()) {
            kept = rect->background().toImage();
            keptExpected = expected;
        }

        // Whole-window renders must match pixel for pixel, the chart's stored picture against
        // QCustomPlot's own stretch.
        const QImage shown = charts.profile.toPixmap(size.width(), size.height()).toImage();
        const QImage stretchedByQCustomPlot
            = reference.profile.toPixmap(size.width(), size.height()).toImage();
        QVERIFY2(shown == stretchedByQCustomPlot, qPrintable(where));
        // A picture put in from outside stays as it was put in.
        QCOMPARE(reference.profile.axisRect()->background().cacheKey(), ownPicture.cacheKey());
    }
    QVERIFY(kept == keptExpected);

    // The chart's own background back (as after printing): at the chart's size again.
    reference.chart.setChartBackground(&reference.profile);
    // setChartBackground has put the chart's own picture back in place of the outside one, and
    // this replot brings it in at the rectangle's size again.
    reference.profile.replot(QCustomPlot::rpImmediateRefresh);
    QCPAxisRect *back = reference.profile.axisRect();
    QCOMPARE(back->background().size(), back->rect().size());
    QVERIFY(
        back->background().toImage()
        == ownPicture.scaled(back->rect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .toImage());
}

void tst_ProfileChart::invalidFile()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCustomPlot &plot = charts.profile;
    // Leftovers of an earlier plot.
    plot.addGraph()->setData({0, 1}, {1, 2});
    // A graph, the chart's warning text, a stray line and shown legends stand for an earlier dive.
    // The legends are shown while the plot counts as shown, which showChartLegends needs, and then
    // the plot is marked as not shown.
    auto *warning = new QCPItemText(&plot);
    charts.chart.setWarningItem(warning);
    new QCPItemLine(&plot);
    charts.chart.setPlotShown(true);
    charts.chart.showChartLegends(true);
    charts.chart.setPlotShown(false);

    charts.chart.showInvalidFile();
    // Every graph, legend entry and item is gone, the warning item is forgotten, and only the
    // centred text is left.
    QCOMPARE(plot.graphCount(), 0);
    QCOMPARE(plot.legend->elementCount(), 0);
    QCOMPARE(charts.chart.warningItem(), nullptr);
    QCOMPARE(plot.itemCount(), 1);
    auto *text = qobject_cast<QCPItemText *>(plot.item(0));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Invalid File"));
    // Axis-rect ratio 0.5, 0.5 keeps the text centred at any plot size.
    QCOMPARE(text->position->type(), QCPItemPosition::ptAxisRectRatio);
    QCOMPARE(text->position->coords(), QPointF(0.5, 0.5));
    QCOMPARE(text->positionAlignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(text->font().family(), QStringLiteral("Times"));
    QCOMPARE(text->font().pointSize(), 50);
    QCOMPARE(text->font().weight(), QFont::Bold);
    QVERIFY(text->font().italic());
    QCOMPARE(text->color(), QColor(Qt::gray));
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Dive Time"));
    // The labels fall back to plain ones, with the depth unit taken from the SI setting made in
    // init.
    QCOMPARE(plot.yAxis->label(), QStringLiteral("Depth (m)"));

    // Hiding works on a plot that is not shown and also hides the tissue legend.
    charts.chart.showChartLegends(false);
    QVERIFY(!plot.legend->visible());
    QVERIFY(!charts.tissue.legend->visible());
    render(plot).save(outputPath(QStringLiteral("invalid-file.png")));

    // Showing it again leaves one text.
    charts.chart.showInvalidFile();
    // Old items are cleared before the text is added, so a repeated call does not pile up texts.
    QCOMPARE(plot.itemCount(), 1);
}

void tst_ProfileChart::legends()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    QCustomPlot &plot = charts.profile;
    const QFont tissueFont = charts.tissue.legend->font();
    // Legends are only built once the plot counts as shown.
    charts.chart.setPlotShown(true);
    const int elementsBefore = layoutElementCount(plot);

    charts.chart.showChartLegends(true);
    // The grid goes into a new column 1 of the plot layout with stretch 0.01, so it takes little
    // more than its minimum width. Inside it, row stretches 1, 0.01, 1 centre the legend in row 1,
    // and another element sits at (0, 1).
    QCPLayoutGrid *grid = charts.chart.legendGrid();
    QCPLayoutGrid *tissueGrid = charts.chart.tissueLegendGrid();
    QVERIFY(grid);
    QVERIFY(tissueGrid);
    QVERIFY(plot.legend->visible());
    QVERIFY(charts.tissue.legend->visible());
    QCOMPARE(plot.plotLayout()->columnCount(), 2);
    QCOMPARE(plot.plotLayout()->element(0, 1), grid);
    QCOMPARE(plot.plotLayout()->columnStretchFactors().at(1), 0.01);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->element(1, 0), plot.legend);
    QVERIFY(grid->element(0, 1));
    QVERIFY(!grid->hasElement(0, 0));
    QVERIFY(!grid->hasElement(2, 0));
    QVERIFY(!grid->hasElement(1, 1));
    QCOMPARE(grid->rowStretchFactors(), (QList<double> {1, 0.01, 1}));
    QCOMPARE(plot.legend->font().pointSize(), 9);
    // Nearly opaque white, with alpha 230 of 255, so a trace behind the legend still shows
    // faintly.
    QCOMPARE(plot.legend->brush().color(), QColor(255, 255, 255, 230));
    QCOMPARE(plot.legend->brush().style(), Qt::SolidPattern);
    // The tissue legend keeps its own font; only the grid around it moves into column 1.
    QCOMPARE(charts.tissue.legend->font(), tissueFont);
    QCOMPARE(charts.tissue.plotLayout()->element(0, 1), tissueGrid);
    const int elementsShown = layoutElementCount(plot);
    QCOMPARE(elementsShown, elementsBefore + 2); // the grid and its spacer

    // A second show reuses the grid and adds no column.
    charts.chart.showChartLegends(true);
    QCOMPARE(charts.chart.legendGrid(), grid);
    QCOMPARE(plot.plotLayout()->columnCount(), 2);

    // Hiding drops column 1 in both charts, and hiding twice is harmless. Showing puts the same
    // grids back, so after five cycles the element count ends where the first show left it.
    for (int cycle = 0; cycle < 5; ++cycle) {
        charts.chart.showChartLegends(false);
        QVERIFY(!plot.legend->visible());
        QVERIFY(!charts.tissue.legend->visible());
        QCOMPARE(plot.plotLayout()->columnCount(), 1);
        QCOMPARE(charts.tissue.plotLayout()->columnCount(), 1);
        charts.chart.showChartLegends(false);
        QCOMPARE(plot.plotLayout()->columnCount(), 1);

        charts.chart.showChartLegends(true);
        QCOMPARE(charts.chart.legendGrid(), grid);
        QCOMPARE(charts.chart.tissueLegendGrid(), tissueGrid);
        QCOMPARE(grid->element(1, 0), plot.legend);
        QCOMPARE(plot.plotLayout()->element(0, 1), grid);
        QVERIFY(plot.legend->visible());
    }
    QCOMPARE(layoutElementCount(plot), elementsShown);

    // A named graph gives the legend one entry, so the saved picture shows one.
    plot.addGraph()->setName(QStringLiteral("Depth"));
    render(plot).save(outputPath(QStringLiteral("legend-shown.png")));
    // The legend column sits right of the plotting area.
    QVERIFY(plot.legend->outerRect().left() >= plot.axisRect()->outerRect().right());
}

// Without setPlotShown(true), showChartLegends builds nothing: no grid, no extra column, and the
// legend stays hidden.
void tst_ProfileChart::legendsNeedAShownPlot()
{
    Charts charts;
    charts.chart.setupCustomPlot(&charts.profile);
    charts.chart.showChartLegends(true);
    QVERIFY(!charts.profile.legend->visible());
    QCOMPARE(charts.chart.legendGrid(), nullptr);
    QCOMPARE(charts.profile.plotLayout()->columnCount(), 1);
}

QTEST_MAIN(tst_ProfileChart)
#include "tst_profilechart.moc"
