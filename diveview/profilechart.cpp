#include "diveview/profilechart.h"

#include "core/displayoptions.h"
#include "diveview/profilegraph.h"
#include "diveview/profileseries.h"
#include "diveview/profilesource.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "diveview/windowtext.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTime>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int depthUnitType = 2;
constexpr double initialDepthHigh = 10.0;
constexpr double initialTimeHigh = 60.0;

// The gradient runs over this many pixels of a square picture that is stretched over the
// plotting area, so it always covers the top 70 %.
constexpr int backgroundSize = 500;
constexpr int gradientLength = 350;

constexpr int outerTickLength = 5;
constexpr int outerSubTickLength = 2;

constexpr int legendPointSize = 9;
const QColor legendBrushColour(255, 255, 255, 230);
constexpr double legendColumnStretch = 0.01;
// The legend sits in the middle row of a 3 x 2 grid, between two stretching empty rows.
constexpr int legendGridRows = 3;
constexpr int legendGridColumns = 2;

const char *const timeFormat = "%h:%m:%s";

QString depthAxisLabel()
{
    return QStringLiteral("%1 (%2)").arg(
        quantityName(depthUnitType, DisplayOptions::instance().unitsSI(), false),
        unitSymbol(depthUnitType, DisplayOptions::instance().unitsSI(), false));
}

void ticksOutside(QCPAxis *axis)
{
    axis->setTickLength(0, outerTickLength);
    axis->setSubTickLength(0, outerSubTickLength);
}

// A hidden axis draws nothing, yet every replot would still work out its ticks and their label
// texts unless ticks, labels and grid are off too; with the chart's 200 trace axes that was most
// of the layout's time.
void showTraceAxis(QCPAxis *axis, bool shown)
{
    axis->setVisible(shown);
    axis->setTicks(shown);
    axis->setTickLabels(shown);
    axis->grid()->setVisible(shown);
}

} // namespace

QSharedPointer<QCPAxisTickerTime> ProfileChart::createTimeTicker()
{
    QSharedPointer<QCPAxisTickerTime> ticker(new QCPAxisTickerTime);
    ticker->setTimeFormat(QString::fromLatin1(timeFormat));
    // Hours without a leading zero: "0:10:00", as the cursor time reads.
    ticker->setFieldWidth(QCPAxisTickerTime::tuHours, 1);
    return ticker;
}

ProfileChart::ProfileChart(QObject *parent)
    : QObject(parent),
      m_backgroundStart(150, 215, 255),
      m_backgroundFinish(0, 120, 205),
      m_legendBaseFont(QApplication::font())
{
    m_profileLegend.profileStyle = true;
}

ProfileChart::~ProfileChart() = default;

void ProfileChart::setTissueChart(QCustomPlot *plot)
{
    m_tissueLegend.plot = plot;
}

void ProfileChart::setBackgroundStyle(bool gradient, const QColor &start, const QColor &finish)
{
    m_gradient = gradient;
    m_backgroundStart = start;
    m_backgroundFinish = finish;
}

void ProfileChart::setLegendBaseFont(const QFont &font)
{
    m_legendBaseFont = font;
}

QCustomPlot *ProfileChart::plot() const
{
    return m_plot.data();
}

QCPAxis *ProfileChart::timeAxis() const
{
    return m_plot ? m_plot->xAxis : nullptr;
}

QCPAxis *ProfileChart::depthAxis() const
{
    return m_plot ? m_plot->yAxis : nullptr;
}

QCPAxis *ProfileChart::traceAxis(int index) const
{
    if (!m_plot || index < 0 || index >= m_traceAxes.size())
        return nullptr;
    return m_traceAxes.at(index);
}

QCPLayoutGrid *ProfileChart::legendGrid() const
{
    return m_profileLegend.grid.data();
}

QCPLayoutGrid *ProfileChart::tissueLegendGrid() const
{
    return m_tissueLegend.grid.data();
}

QCPItemText *ProfileChart::warningItem() const
{
    return m_warningItem.data();
}

void ProfileChart::setWarningItem(QCPItemText *item)
{
    m_warningItem = item;
}

void ProfileChart::setupCustomPlot(QCustomPlot *plot, QObject *receiver)
{
    // Set-up runs once per chart; a second call would add another 200 axes.
    if (!plot || (plot == m_plot && !m_traceAxes.isEmpty()))
        return;
    m_plot = plot;
    m_profileLegend.plot = plot;
    m_traceAxes.clear();

    plot->clearPlottables();

    plot->addLayer(QStringLiteral("alarms"), plot->layer(QStringLiteral("main")),
                   QCustomPlot::limAbove);
    plot->addLayer(QStringLiteral("depth"), plot->layer(QStringLiteral("alarms")),
                   QCustomPlot::limAbove);
    plot->addLayer(QStringLiteral("alarmMarkers"), plot->layer(QStringLiteral("depth")),
                   QCustomPlot::limAbove);
    plot->addLayer(QStringLiteral("alarmReadout"), plot->layer(QStringLiteral("alarmMarkers")),
                   QCustomPlot::limAbove);
    plot->addLayer(QStringLiteral("cursor"), plot->layer(QStringLiteral("alarmReadout")),
                   QCustomPlot::limAbove);
    // The cursor moves far more often than anything else changes: the readout gets a buffer of
    // its own, and the cursor's line, the axes, the legends and the overlay above it share one,
    // so a cursor move repaints only those two. Every buffer costs each replot a clear and each
    // paint a blend of the whole chart, so the layers below keep sharing the first one.
    plot->layer(QStringLiteral("alarmReadout"))->setMode(QCPLayer::lmBuffered);
    for (const char *name : {"cursor", "axes", "legend", "overlay"})
        plot->layer(QString::fromLatin1(name))->setMode(QCPLayer::lmLogical);

    QCPAxisRect *rect = plot->axisRect();
    m_traceAxes.reserve(traceAxisCount);
    for (int i = 0; i < traceAxisCount; ++i) {
        QCPAxis *axis = rect->addAxis(QCPAxis::atRight);
        showTraceAxis(axis, false);
        m_traceAxes.append(axis);
    }

    setChartBackground(plot);

    QCPAxis *time = plot->xAxis;
    QCPAxis *depth = plot->yAxis;
    time->grid()->setPen(Qt::NoPen);
    time->grid()->setSubGridPen(Qt::NoPen);
    time->grid()->setZeroLinePen(Qt::NoPen);
    depth->grid()->setPen(Qt::NoPen);
    depth->grid()->setSubGridPen(Qt::NoPen);
    for (QCPAxis *axis : qAsConst(m_traceAxes)) {
        axis->grid()->setPen(Qt::NoPen);
        axis->grid()->setSubGridPen(Qt::NoPen);
    }

    ticksOutside(time);
    ticksOutside(depth);
    for (QCPAxis *axis : qAsConst(m_traceAxes))
        ticksOutside(axis);

    depth->setRangeReversed(true);
    depth->setNumberFormat(QStringLiteral("f"));
    depth->setNumberPrecision(1);
    depth->setLabel(depthAxisLabel());
    depth->setRange(0, initialDepthHigh);

    time->setTicker(createTimeTicker());
    time->setLabel(windowText(QT_TRANSLATE_NOOP("MainWindow", "Dive Time (hh:mm:ss)")));
    time->setRange(0, initialTimeHigh);

    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    // Dragging and the wheel move and scale the time axis only.
    m_rangeDragAxes = {time};
    m_rangeZoomAxes = {time};
    rect->setRangeDragAxes(time, nullptr);
    rect->setRangeZoomAxes(time, nullptr);

    if (receiver)
        connectSignals(receiver);
}

void ProfileChart::connectSignals(QObject *receiver)
{
    QCustomPlot *plot = m_plot.data();
    connect(plot->xAxis, SIGNAL(rangeChanged(QCPRange)), receiver,
            SLOT(onCustomPlotXAxisRangeChanged(QCPRange)));
    connect(plot->yAxis, SIGNAL(rangeChanged(QCPRange)), receiver,
            SLOT(onCustomPlotYAxisRangeChanged(QCPRange)));
    for (QCPAxis *axis : qAsConst(m_traceAxes)) {
        connect(axis, SIGNAL(rangeChanged(QCPRange)), receiver,
                SLOT(onCustomPlotYAxis2RangeChanged(QCPRange)));
    }
    connect(plot, SIGNAL(mousePress(QMouseEvent *)), receiver,
            SLOT(onCustomPlotMousePress(QMouseEvent *)));
    connect(plot, SIGNAL(mouseRelease(QMouseEvent *)), receiver,
            SLOT(onCustomPlotMouseRelease(QMouseEvent *)));
    connect(plot, SIGNAL(mouseDoubleClick(QMouseEvent *)), receiver,
            SLOT(onCustomPlotMouseDoubleClick(QMouseEvent *)));
    connect(plot, SIGNAL(mouseMove(QMouseEvent *)), receiver,
            SLOT(onCustomPlotMouseMove(QMouseEvent *)));
    // Only the program's own chart class reports leaving; a plain chart has no such signal.
    if (plot->metaObject()->indexOfSignal("mouseLeave(QEvent*)") >= 0) {
        connect(plot, SIGNAL(mouseLeave(QEvent *)), receiver,
                SLOT(onCustomPlotMouseLeave(QEvent *)));
    }
    if (m_tissueLegend.plot) {
        connect(m_tissueLegend.plot->yAxis, SIGNAL(rangeChanged(QCPRange)), receiver,
                SLOT(onCustomPlotTissuePressuresYAxisRangeChanged(QCPRange)));
    }
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, SIGNAL(customContextMenuRequested(QPoint)), receiver,
            SLOT(onCustomPlotContextMenuRequest(QPoint)));
}

void ProfileChart::setChartBackground(QCustomPlot *plot)
{
    if (!plot || !plot->axisRect())
        return;
    QPixmap background(backgroundSize, backgroundSize);
    if (m_gradient) {
        QLinearGradient gradient(0, 0, 0, gradientLength);
        gradient.setColorAt(0, m_backgroundStart);
        gradient.setColorAt(1, m_backgroundFinish);
        QPainter painter(&background);
        painter.fillRect(background.rect(), gradient);
    } else {
        background.fill(m_backgroundStart);
    }
    m_backgroundPicture = background;
    m_fittedBackground = QPixmap();
    plot->axisRect()->setBackground(background, true, Qt::IgnoreAspectRatio);
    // QCustomPlot stretches the picture whenever the axis rectangle's size changes, with Qt's
    // smooth scaling, which hands the work to Qt's thread pool and waits for it: 3 to 8 ms of
    // the GUI thread each time, as on every log that brings in or drops a trace axis. After each
    // layout, the picture is put in already at the rectangle's size instead, so QCustomPlot has
    // nothing left to scale.
    connect(plot, &QCustomPlot::afterLayout, this, &ProfileChart::chartLaidOut,
            Qt::UniqueConnection);
}

namespace {

void releasePixels(void *holder)
{
    delete static_cast<std::shared_ptr<std::vector<QRgb>> *>(holder);
}

// `picture` scaled to `size` as QPixmap::scaled does with the aspect ratio ignored and smooth
// transformation, for a picture whose columns are all alike, as a vertical gradient's are: one
// column is scaled and each row filled with its colour. The result is byte for byte the same as
// scaling the whole picture, with a sliver of the work and no help from other threads.
//
// The pixels live in `store`, which is reused when nothing holds the last result any more and it
// is not far too large: its pages are mapped already, and a fresh picture's page faults cost more
// than filling it.
QPixmap stretchedColumns(const QPixmap &picture, const QSize &size,
                         std::shared_ptr<std::vector<QRgb>> &store)
{
    const QImage column = picture.toImage().copy(0, 0, 1, picture.height());
    const QImage tall
        = column.scaled(1, size.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (tall.depth() != 32)
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::size_t count = std::size_t(size.width()) * std::size_t(size.height());
    if (!store || store.use_count() != 1 || store->size() < count || store->size() / 2 > count)
        store = std::make_shared<std::vector<QRgb>>(count);
    QRgb *pixels = store->data();
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = pixels + std::size_t(y) * std::size_t(size.width());
        std::fill(line, line + size.width(), tall.pixel(0, y));
    }
    QImage stretched(reinterpret_cast<uchar *>(pixels), size.width(), size.height(),
                     qsizetype(size.width()) * qsizetype(sizeof(QRgb)), tall.format(),
                     releasePixels, new std::shared_ptr<std::vector<QRgb>>(store));
    return QPixmap::fromImage(std::move(stretched));
}

} // namespace

void ProfileChart::chartLaidOut()
{
    fitChartBackground(qobject_cast<QCustomPlot *>(sender()));
}

void ProfileChart::fitChartBackground(QCustomPlot *plot)
{
    QCPAxisRect *rect = plot ? plot->axisRect() : nullptr;
    if (!rect || m_backgroundPicture.isNull())
        return;
    // Another picture put in for a while (printing puts in a white one) is left to QCustomPlot.
    // Only the key and size of what is shown are taken: a copy of it held here would keep the
    // last fitted pixels from being reused.
    const qint64 shown = rect->background().cacheKey();
    if (rect->background().isNull()
        || (shown != m_backgroundPicture.cacheKey() && shown != m_fittedBackground.cacheKey()))
        return;
    const QSize size = rect->rect().size();
    if (size.isEmpty()
        || (shown == m_fittedBackground.cacheKey() && m_fittedBackground.size() == size))
        return;
    // The last fitted picture is let go first, so that its pixels can be filled anew.
    rect->setBackground(m_backgroundPicture, true, Qt::IgnoreAspectRatio);
    m_fittedBackground = QPixmap();
    m_fittedBackground = stretchedColumns(m_backgroundPicture, size, m_fittedPixels);
    rect->setBackground(m_fittedBackground, true, Qt::IgnoreAspectRatio);
}

void ProfileChart::showInvalidFile()
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;
    plot->clearGraphs();
    plot->legend->clear();
    plot->legend->simplify();
    plot->clearItems();
    m_warningItem = nullptr;
    // Nothing is drawn now: the series of the last plot go.
    m_series.reset();

    plot->yAxis->setLabel(depthAxisLabel());
    plot->xAxis->setLabel(windowText(QT_TRANSLATE_NOOP("MainWindow", "Dive Time")));

    auto *text = new QCPItemText(plot);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(0.5, 0.5);
    text->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    text->setText(QStringLiteral("Invalid File"));
    QFont font(QStringLiteral("Times"), 50, QFont::Bold, true);
    text->setFont(font);
    text->setColor(Qt::gray);

    plot->replot(QCustomPlot::rpRefreshHint);
}

void ProfileChart::showChartLegends(bool show)
{
    showLegendColumn(m_profileLegend, show);
    showLegendColumn(m_tissueLegend, show);
}

void ProfileChart::showLegendColumn(LegendColumn &column, bool show)
{
    QCustomPlot *plot = column.plot.data();
    if (!plot)
        return;
    QCPLayoutGrid *top = plot->plotLayout();
    if (show && m_plotShown) {
        if (plot->legend->visible())
            return;
        if (!column.grid) {
            auto *grid = new QCPLayoutGrid;
            auto *spacer = new QCPLayoutElement(plot);
            top->addElement(0, 1, grid);
            grid->expandTo(legendGridRows, legendGridColumns);
            grid->addElement(1, 0, plot->legend);
            grid->addElement(0, 1, spacer);
            grid->setRowStretchFactors({1, 0.01, 1});
            column.grid = grid;
            if (column.profileStyle) {
                QFont font = m_legendBaseFont;
                font.setPointSize(legendPointSize);
                plot->legend->setFont(font);
                plot->legend->setBrush(QBrush(legendBrushColour));
            }
        } else {
            top->addElement(0, 1, column.grid);
        }
        top->setColumnStretchFactor(1, legendColumnStretch);
        plot->legend->setVisible(true);
        return;
    }
    if (!plot->legend->visible())
        return;
    plot->legend->setVisible(false);
    if (column.grid)
        top->take(column.grid);
    top->simplify();
}

// --- Plotting --------------------------------------------------------------------------------

namespace {

constexpr int depthTraceId = 1;
constexpr int firstBatteryTraceId = 201;
constexpr int lastBatteryTraceId = 204;
// The booster traces 205-208 lie this far above the battery traces 201-204.
constexpr int boosterTraceOffset = 4;
constexpr int unlabelledUnitType = 18;

constexpr int depthPenWidth = 2;
constexpr int groupPenWidth = 1;

// Flag rows: at least this many, each bar half a row high.
constexpr int minimumFlagRows = 10;
constexpr double barFillOfRow = 0.5;

constexpr double notCounted = -1e9;
constexpr double countedTolerance = 0.001;
constexpr double rangeMargin = 0.1;
constexpr double depthMargin = 1.1;
constexpr double defaultWindowEnd = 10.0;

constexpr int legendTimeIndent = 39;
constexpr int legendRowHeight = 18;
constexpr int legendValueWidth = 70;

constexpr double unsetTime = -1;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The dive's end: its last in-dive sample, or a second after its start when that is not later.
double diveEndOf(const ProfileSource &source)
{
    const double start = finiteOr(source.diveStartTime(), unsetTime);
    const double end = finiteOr(source.diveEndTime(), unsetTime);
    return start <= end ? end : start + 1;
}

int sortKey(const PlotEntry &entry)
{
    return entry.traceId / 100 * 100 + entry.order;
}

// The range an axis returns to: 10 % beyond the values seen, never empty.
AxisRange valueRange(double minimum, double maximum)
{
    AxisRange range {minimum - rangeMargin * std::fabs(minimum),
                     maximum + rangeMargin * std::fabs(maximum)};
    if (!(range.upper > range.lower))
        range.upper = range.lower + 1.0;
    return range;
}

QString unitLabel(int unitType, bool batteryPercent)
{
    return QStringLiteral("%1 (%2)").arg(
        quantityName(unitType, DisplayOptions::instance().unitsSI(), batteryPercent),
        unitSymbol(unitType, DisplayOptions::instance().unitsSI(), batteryPercent));
}

} // namespace

void ProfileChart::setTraceData(const TraceItems *store, const QList<TraceItem *> *plotCatalogue)
{
    m_store = store;
    m_plotCatalogue = plotCatalogue;
}

void ProfileChart::setSource(const ProfileSource *source)
{
    m_source = source;
}

const TraceItems &ProfileChart::store() const
{
    if (m_store)
        return *m_store;
    if (!m_ownStore)
        m_ownStore = std::make_unique<TraceItems>();
    return *m_ownStore;
}

QCPGraph *ProfileChart::entryGraph(int finalIndex) const
{
    if (finalIndex < 0 || finalIndex >= m_entryGraphs.size())
        return nullptr;
    return m_entryGraphs.at(finalIndex).data();
}

AxisRange ProfileChart::traceResetRange(int axisIndex) const
{
    if (axisIndex < 0 || axisIndex >= m_traceResets.size())
        return AxisRange();
    return m_traceResets.at(axisIndex);
}

double ProfileChart::traceAxisFloor(int axisIndex) const
{
    if (axisIndex < 0 || axisIndex >= m_traceAxisFloors.size())
        return 0.0;
    return m_traceAxisFloors.at(axisIndex);
}

QCPStringLegendItem *ProfileChart::legendTimeItem() const
{
    return m_legendTimeItem.data();
}

QCPStringLegendItem *ProfileChart::legendTimeValueItem() const
{
    return m_legendTimeValueItem.data();
}

QList<QCPStringLegendItem *> ProfileChart::legendValueItems() const
{
    QList<QCPStringLegendItem *> items;
    for (const QPointer<QCPStringLegendItem> &item : m_legendValueItems) {
        if (item)
            items.append(item.data());
    }
    return items;
}

QList<QCPItemTracer *> ProfileChart::tracers() const
{
    QList<QCPItemTracer *> items;
    for (const QPointer<QCPItemTracer> &tracer : m_tracers) {
        if (tracer)
            items.append(tracer.data());
    }
    return items;
}

bool ProfileChart::alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const
{
    return m_alarms.alarmMasksAtTime(x, active, suppressed);
}

PlotEntry ProfileChart::makeEntry(const TraceItem *item, int penWidth) const
{
    PlotEntry entry;
    item->traceInfo(&entry.name, &entry.onDepthAxis, &entry.perController, &entry.isFlag,
                    &entry.unitType, &entry.traceId, &entry.decimals, &entry.colour, &entry.order,
                    &entry.flagTiming);
    entry.penWidth = penWidth;
    if (m_plotCatalogue) {
        entry.colour = TraceItems::itemColour(*m_plotCatalogue, entry.traceId);
        entry.order = TraceItems::itemOrder(*m_plotCatalogue, entry.traceId);
    }
    if (m_options.batteryPercent && entry.traceId >= firstBatteryTraceId
        && entry.traceId <= lastBatteryTraceId) {
        if (const TraceItem *booster
            = TraceItems::findItem(store().items(), entry.traceId + boosterTraceOffset))
            booster->decimals(&entry.decimals);
    }
    return entry;
}

void ProfileChart::loadCustomPlot(bool keepTimeRange, bool keepValueRanges)
{
    loadCustomPlot(keepTimeRange, keepValueRanges, nullptr);
}

void ProfileChart::loadCustomPlot(bool keepTimeRange, bool keepValueRanges,
                                  const std::shared_ptr<const ProfileSeries> &prepared)
{
    if (beginLoad(keepTimeRange, keepValueRanges, prepared))
        finishLoad();
}

bool ProfileChart::beginLoad(bool keepTimeRange, bool keepValueRanges,
                             const std::shared_ptr<const ProfileSeries> &prepared)
{
    if (m_source && m_source->loaded() && m_source->sampleCount() > 0) {
        m_plotShown = true;
        showChartLegends(true);
        m_replotDeferred = true;
        plotProfile(keepTimeRange, keepValueRanges, prepared);
        drawCursor(m_cursorTime, m_cursorMouseHeight);
        if (!m_source->loadWarnings().isEmpty())
            showLoadWarnings();
        m_linesToPrepare = 0;
        return true;
    }
    m_replotDeferred = false;
    m_plotShown = false;
    showChartLegends(false);
    emit viewsRedrawRequested(0.0);
    showInvalidFile();
    qDebug().noquote() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz"))
                       << "loadCustomPlot() Invalid displayed";
    return false;
}

bool ProfileChart::prepareLines(int budgetMs)
{
    if (!m_replotDeferred || !m_plot)
        return false;
    QElapsedTimer timer;
    timer.start();
    // The samples depend on the time axis' place: the layout the replot will draw.
    if (m_linesToPrepare == 0)
        updateLayoutIfDeferred();
    while (m_linesToPrepare < m_entryGraphs.size() && timer.elapsed() < budgetMs) {
        if (auto *graph = qobject_cast<ProfileGraph *>(m_entryGraphs.at(m_linesToPrepare).data()))
            graph->prepareLines();
        ++m_linesToPrepare;
    }
    return m_linesToPrepare < m_entryGraphs.size();
}

void ProfileChart::finishLoad()
{
    if (!m_replotDeferred)
        return;
    m_replotDeferred = false;
    replot();
    emit viewsRedrawRequested(m_cursorTime);
}

void ProfileChart::showLoadWarnings()
{
    QCustomPlot *plot = m_plot.data();
    if (!plot || !m_source)
        return;
    if (m_warningItem)
        plot->removeItem(m_warningItem.data());
    QString text = QStringLiteral("Invalid File Warning!");
    const QStringList warnings = m_source->loadWarnings();
    for (const QString &warning : warnings)
        text += QLatin1Char('\n') + warning;
    auto *item = new QCPItemText(plot);
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setCoords(0.5, 0.5);
    item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    item->setText(text);
    item->setFont(QFont(QStringLiteral("Times"), 20, QFont::Bold, true));
    item->setColor(Qt::gray);
    m_warningItem = item;
    replot();
}

void ProfileChart::replot()
{
    if (m_plot && !m_replotDeferred)
        m_plot->replot(QCustomPlot::rpRefreshHint);
}

void ProfileChart::updateLayoutIfDeferred()
{
    if (!m_plot || !m_replotDeferred)
        return;
    QCPLayoutGrid *layout = m_plot->plotLayout();
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
}

ProfileSeries::Plan ProfileChart::plotPlan(const ProfileSource &source) const
{
    ProfileSeries::Plan plan;
    plan.metric = DisplayOptions::instance().unitsSI();
    plan.hideEmptyFlags = m_options.hideErrorFlags;
    plan.loggingFormat = source.loggingFormat();

    // Time base and visible window, in session time. A damaged log may carry times that are not
    // numbers; they count as unset.
    plan.diveStart = finiteOr(source.diveStartTime(), unsetTime);
    if (m_options.showFullProfile || !source.sawStartOfDive()) {
        plan.windowStart = 0;
        plan.windowEnd = finiteOr(source.lastSampleTime(), unsetTime);
        if (plan.windowEnd < 0)
            plan.windowEnd = defaultWindowEnd;
    } else {
        plan.windowStart = plan.diveStart;
        plan.windowEnd = diveEndOf(source);
    }

    // Entries: depth, then the group's traces; categories ascending, then the user's order
    // within a category; depth stays first.
    const TraceItems &traces = store();
    const TraceItem *depthItem = TraceItems::findItem(traces.items(), depthTraceId);
    if (!depthItem)
        return plan;
    plan.entries.append(makeEntry(depthItem, depthPenWidth));
    if (const TraceGroup *group = traces.groupAt(m_options.secondaryGroup)) {
        for (const TraceItem *item : group->items)
            plan.entries.append(makeEntry(item, groupPenWidth));
        plan.hasGroup = true;
        plan.groupFlagCount = group->flagCount();
        plan.unitTypes = group->unitTypes();
    }
    std::stable_sort(
        plan.entries.begin() + 1, plan.entries.end(),
        [](const PlotEntry &a, const PlotEntry &b) { return sortKey(a) < sortKey(b); });
    plan.secondControllerSuffix
        = QStringLiteral(" - ") + windowText(QT_TRANSLATE_NOOP("MainWindow", "C2"));
    return plan;
}

void ProfileChart::plotProfile(bool keepTimeRange, bool keepValueRanges)
{
    plotProfile(keepTimeRange, keepValueRanges, nullptr);
}

void ProfileChart::plotProfile(bool keepTimeRange, bool keepValueRanges,
                               const std::shared_ptr<const ProfileSeries> &prepared)
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;

    // 1. Start from an empty chart; everything remembered of the last plot goes with it.
    plot->clearGraphs();
    plot->legend->clear();
    plot->legend->simplify();
    plot->clearItems();
    m_cursorLine = nullptr;
    m_secondCursorLine = nullptr;
    m_alarmReadout = nullptr;
    m_warningItem = nullptr;
    m_entryGraphs.clear();
    m_legendValueItems.clear();
    m_tracers.clear();
    m_series.reset();
    if (!m_plotShown || !m_source) {
        plot->replot(QCustomPlot::rpRefreshHint);
        return;
    }
    const ProfileSource &source = *m_source;
    const ProfileSeries::Plan plan = plotPlan(source);

    // 2. Axes.
    plot->yAxis->setLabel(depthAxisLabel());
    plot->xAxis->setTicker(createTimeTicker());
    plot->xAxis->setLabel(windowText(QT_TRANSLATE_NOOP("MainWindow", "Dive Time")));

    // 3. Time base and visible window, in session time.
    m_diveStart = plan.diveStart;
    m_diveEnd = diveEndOf(source);
    m_windowStart = plan.windowStart;
    m_windowEnd = plan.windowEnd;
    const double diveStart = m_diveStart;

    // 4. A change of group brings fresh value ranges.
    if (!m_lastGroupKnown) {
        m_lastGroup = m_options.secondaryGroup;
        m_lastGroupKnown = true;
    }
    const bool groupChanged = m_options.secondaryGroup != m_lastGroup;
    m_lastGroup = m_options.secondaryGroup;

    // 5.-6. Entries.
    m_entries = plan.entries;
    if (m_entries.isEmpty())
        return;

    // 7.-12. Flag rows, final entries, series, solenoid bars and event times, from the samples:
    // taken as prepared when they were worked out for this very plan.
    if (prepared && prepared->plan == plan)
        m_series = prepared;
    else
        m_series = std::make_shared<const ProfileSeries>(ProfileSeries::compute(source, plan));
    const ProfileSeries &computed = *m_series;
    m_entries = computed.entries;
    m_finalEntries = computed.finalEntries;
    m_flagRowCount = computed.flagRowCount;
    m_flagAxisIndex = computed.flagAxisIndex;
    m_unitTypes = plan.unitTypes;
    const TraceItems &traces = store();
    const TraceGroup *group = plan.hasGroup ? traces.groupAt(m_options.secondaryGroup) : nullptr;
    const bool hideEmptyFlags = plan.hideEmptyFlags;
    if (group) {
        const int rows = std::max(m_flagRowCount, minimumFlagRows);
        const double width = plot->axisRect()->height() / double(rows + 1) * barFillOfRow;
        m_barWidth = int(width);
        if (m_barWidth < 1) {
            qDebug() << "barWidth clamped to 1" << width << rows;
            m_barWidth = 1;
        }
    }
    const int entryCount = int(m_finalEntries.size());
    const int valueAxisCount = int(m_unitTypes.size());
    m_alarms.setEventTimes(computed.eventTimes);
    if (m_options.showEventMarkers)
        m_alarms.addEventMarkers(plot);

    // 13. Graphs. The points are the chart's own point type: handing them over shares them.
    bool onTraceAxis = false;
    m_entryGraphs.reserve(entryCount);
    for (int k = 0; k < entryCount; ++k) {
        const PlotEntry &entry = m_finalEntries.at(k);
        QCPAxis *valueAxis = plot->yAxis;
        if (!entry.onDepthAxis && entry.axisIndex >= 0) {
            if (entry.isFlag && !entry.hasData && hideEmptyFlags) {
                m_entryGraphs.append(nullptr);
                continue;
            }
            valueAxis = traceAxis(entry.axisIndex);
            onTraceAxis = true;
        }
        QCPGraph *graph = new ProfileGraph(plot->xAxis, valueAxis);
        m_entryGraphs.append(graph);
        if (k == 0)
            graph->setLayer(QStringLiteral("depth"));
        if (!entry.inLegend)
            graph->removeFromLegend();
        graph->data()->set(computed.series.at(k), computed.sorted.at(k));
        graph->setName(entry.name);
        if (entry.isFlag) {
            QPen pen(entry.colour);
            pen.setCapStyle(Qt::FlatCap);
            pen.setWidth(entry.perController ? m_barWidth / 2 : m_barWidth);
            graph->setPen(pen);
        } else {
            graph->setPen(QPen(QBrush(entry.colour), entry.penWidth));
        }
    }

    // 14. Reset ranges.
    const double maximumDepth = computed.maximumDepth;
    if (std::fabs(maximumDepth - notCounted) < countedTolerance)
        m_depthReset = {0, 1};
    else
        m_depthReset = {0, std::max(1.0, maximumDepth * depthMargin)};
    if (group) {
        if (m_flagAxisIndex >= 0 && m_flagAxisIndex < traceAxisCount)
            m_traceResets[m_flagAxisIndex]
                = {0, double(std::max(m_flagRowCount, minimumFlagRows) + 1)};
        if (onTraceAxis) {
            for (int i = 0; i < valueAxisCount; ++i) {
                bool fixed = false;
                double low = 0;
                double high = 1;
                TraceItems::unitRange(traces.items(), m_unitTypes.at(i), nullptr, nullptr, &fixed,
                                      &low, &high, m_options.batteryPercent);
                if (fixed)
                    m_traceResets[i] = {low, high};
                else if (std::fabs(computed.axisMaximum.at(i) - notCounted) < countedTolerance)
                    m_traceResets[i] = {0, 1};
                else
                    m_traceResets[i]
                        = valueRange(computed.axisMinimum.at(i), computed.axisMaximum.at(i));
            }
        }
    }
    m_timeReset = {m_windowStart - diveStart, m_windowEnd - diveStart};

    // 15. Apply.
    if (!keepTimeRange)
        plot->xAxis->setRange(m_timeReset.lower, m_timeReset.upper);
    if (!keepValueRanges)
        plot->yAxis->setRange(m_depthReset.lower, m_depthReset.upper);
    for (QCPAxis *axis : qAsConst(m_traceAxes))
        showTraceAxis(axis, false);
    if (group) {
        if (valueAxisCount > 0 && (!keepValueRanges || groupChanged)) {
            for (int i = 0; i < valueAxisCount; ++i)
                m_traceAxes.at(i)->setRange(m_traceResets.at(i).lower, m_traceResets.at(i).upper);
        }
        for (int i = 0; i < valueAxisCount; ++i) {
            const int unitType = m_unitTypes.at(i);
            int decimals = 0;
            double floor = 0;
            TraceItems::unitRange(traces.items(), unitType, &decimals, &floor, nullptr, nullptr,
                                  nullptr, m_options.batteryPercent);
            m_traceAxisFloors[i] = floor;
            QCPAxis *axis = m_traceAxes.at(i);
            axis->setNumberFormat(QStringLiteral("f"));
            axis->setNumberPrecision(decimals);
            axis->setLabel(unitType == unlabelledUnitType
                               ? QString()
                               : unitLabel(unitType, m_options.batteryPercent));
            showTraceAxis(axis, unitType == group->unit());
        }
        if (m_flagAxisIndex >= 0 && m_flagAxisIndex < traceAxisCount) {
            const AxisRange &flags = m_traceResets.at(m_flagAxisIndex);
            m_traceAxisFloors[m_flagAxisIndex] = 0;
            m_traceAxes.at(m_flagAxisIndex)->setRange(flags.lower, flags.upper);
        }
    }

    // 16. Alarm states and markers.
    m_alarms.setAlarmStates(plot, computed.alarms);
    if (m_options.showAlarmMarkers)
        m_alarms.addAlarmMarkers(plot, entryGraph(0));

    // 17. Legend: a title row, then one value cell beside every trace row.
    QCPLegend *legend = plot->legend;
    const int rows = legend->itemCount();
    legend->insertRow(0);
    auto *timeItem = new QCPStringLegendItem(
        legend, windowText(QT_TRANSLATE_NOOP("MainWindow", "Time")), legendTimeIndent);
    timeItem->setMinimumSize(0, legendRowHeight);
    legend->addElement(0, 0, timeItem);
    auto *timeValue = new QCPStringLegendItem(legend, QStringLiteral("0:00:00"), 0);
    timeValue->setMinimumSize(legendValueWidth, legendRowHeight);
    legend->addElement(0, 1, timeValue);
    m_legendTimeItem = timeItem;
    m_legendTimeValueItem = timeValue;
    for (int r = 1; r <= rows; ++r) {
        auto *value = new QCPStringLegendItem(legend, QString(), 0);
        value->setMinimumSize(legendValueWidth, 0);
        legend->addElement(r, 1, value);
        m_legendValueItems.append(value);
    }

    // 18. Invisible tracers that the cursor readout reads.
    for (int k = 0; k < entryCount; ++k) {
        if (m_finalEntries.at(k).isFlag)
            continue;
        auto *tracer = new QCPItemTracer(plot);
        tracer->setGraph(entryGraph(k));
        tracer->setGraphKey(0);
        tracer->setInterpolating(true);
        tracer->setStyle(QCPItemTracer::tsNone);
        m_tracers.append(tracer);
    }

    // 19.
    m_plotShown = true;
    replot();
}
