#include "diveview/profilechart.h"

#include "diveview/traceitem.h"
#include "diveview/unitsflag.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include <qcustomplot.h>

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
    return QStringLiteral("%1 (%2)").arg(quantityName(depthUnitType, unitsMetric(), false),
                                         unitSymbol(depthUnitType, unitsMetric(), false));
}

void ticksOutside(QCPAxis *axis)
{
    axis->setTickLength(0, outerTickLength);
    axis->setSubTickLength(0, outerSubTickLength);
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
    if (!plot)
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

    QCPAxisRect *rect = plot->axisRect();
    m_traceAxes.reserve(traceAxisCount);
    for (int i = 0; i < traceAxisCount; ++i) {
        QCPAxis *axis = rect->addAxis(QCPAxis::atRight);
        axis->setVisible(false);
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
    time->setLabel(tr("Dive Time (hh:mm:ss)"));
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

void ProfileChart::setChartBackground(QCustomPlot *plot) const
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
    plot->axisRect()->setBackground(background, true, Qt::IgnoreAspectRatio);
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

    plot->yAxis->setLabel(depthAxisLabel());
    plot->xAxis->setLabel(tr("Dive Time"));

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
