/*
 * Draws stacked nitrogen and helium columns for the sixteen compartments of the sample at a chosen
 * time on a QCustomPlot. forPlot finds or creates one chart object as a child of the plot. setup
 * creates the two bar sets once, styles the plot and sets the value axis. update clears the plot's
 * items, resets the axis, looks up the sample and its tissue loadings, and fills both bar sets
 * with the raw values or with percentOfLimit results. While the plot is hidden, replot() only sets
 * a flag, and the event filter redraws on the next Show event.
 */
#include "diveview/tissuepressurechart.h"

#include "diveview/windowtext.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"

#include <QApplication>
#include <QEvent>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Buhlmann ZH-L16C coefficients, compartment 1 (the 4-minute nitrogen compartment, not 1b) to
// 16; a in bar as published (used in mbar), b as published.
struct Coefficients
{
    double nitrogenA;
    double nitrogenB;
    double heliumA;
    double heliumB;
};

// Index 0 holds compartment 1, matching the 0-15 compartment index that percentOfLimit takes.
constexpr std::array<Coefficients, TissuePressureChart::Compartments> zhl16c = {{
    {1.2599, 0.5050, 1.7424, 0.4245},
    {1.0000, 0.6514, 1.3830, 0.5747},
    {0.8618, 0.7222, 1.1919, 0.6527},
    {0.7562, 0.7825, 1.0458, 0.7223},
    {0.6200, 0.8126, 0.9220, 0.7582},
    {0.5043, 0.8434, 0.8205, 0.7957},
    {0.4410, 0.8693, 0.7305, 0.8279},
    {0.4000, 0.8910, 0.6502, 0.8553},
    {0.3750, 0.9092, 0.5950, 0.8757},
    {0.3500, 0.9222, 0.5545, 0.8903},
    {0.3295, 0.9319, 0.5333, 0.8997},
    {0.3065, 0.9403, 0.5189, 0.9073},
    {0.2835, 0.9477, 0.5181, 0.9122},
    {0.2610, 0.9544, 0.5176, 0.9171},
    {0.2480, 0.9602, 0.5172, 0.9217},
    {0.2327, 0.9653, 0.5119, 0.9267},
}};

constexpr double mbarPerBar = 1000.0;
constexpr double percent = 100.0;

const QColor chartBackground(62, 62, 62);
const QColor nitrogenColour(254, 221, 0);
const QColor heliumColour(255, 247, 196);
const QColor limitLineColour(243, 116, 121);
constexpr double barPenWidth = 1.2;
constexpr int axisFontPoints = 8;
constexpr int valueAxisPadding = 5;

// Bars sit at keys 1 to 16, so this axis leaves one empty unit at each end.
constexpr double compartmentAxisLow = 0;
constexpr double compartmentAxisHigh = 17;
constexpr double absoluteAxisHigh = 1000;
constexpr double percentAxisHigh = 150;
constexpr double limitPercent = 100;
// The limit line's ends lie far outside any x range, so it crosses the whole plot at every zoom.
constexpr double lineReach = 999999.9;

// One tick per compartment at every zoom; only the compartments carry a label, not the empty
// ends of the axis.
class CompartmentTicker : public QCPAxisTickerFixed
{
public:
    CompartmentTicker()
    {
        setTickStep(1.0);
        setScaleStrategy(QCPAxisTickerFixed::ssNone);
    }

protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar,
                         int precision) override
    {
        // The empty end ticks 0 and 17 get an empty label.
        if (tick < 1 || tick > TissuePressureChart::Compartments)
            return QString();
        return QCPAxisTickerFixed::getTickLabel(tick, locale, formatChar, precision);
    }
};

void setNoTicks(QCPAxis *axis)
{
    axis->setTickLength(0, 0);
    axis->setSubTickLength(0, 0);
}

// Keys 1 to 16 are built once and shared by both bar sets; they are ascending, which lets update
// pass alreadySorted to setData.
const QVector<double> &compartmentKeys()
{
    static const QVector<double> keys = [] {
        QVector<double> k(TissuePressureChart::Compartments);
        for (int i = 0; i < TissuePressureChart::Compartments; ++i)
            k[i] = i + 1;
        return k;
    }();
    return keys;
}

} // namespace

// Parented to the plot, so it is deleted with it; the filter is there to catch the plot's Show
// event.
TissuePressureChart::TissuePressureChart(QCustomPlot *plot) : QObject(plot), m_plot(plot)
{
    plot->installEventFilter(this);
}

bool TissuePressureChart::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the first paint, so the chart is painted up to date. The type
    // is looked at first: the plot's own destructor still sends events (its focus going) when it
    // is no longer a QCustomPlot, and the guarded pointer would cast it to one.
    if (event->type() == QEvent::Show && m_replotWhenShown && watched == m_plot)
        replot();
    return QObject::eventFilter(watched, event);
}

void TissuePressureChart::replot()
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;
    // A visible plot redraws now and clears the flag; a hidden one leaves the flag set for
    // eventFilter.
    m_replotWhenShown = !plot->isVisible();
    if (!m_replotWhenShown)
        plot->replot();
}

TissuePressureChart *TissuePressureChart::forPlot(QCustomPlot *plot)
{
    if (!plot)
        return nullptr;
    // Only direct children are searched, which is where forPlot puts the chart, so repeated calls
    // return the same object.
    if (auto *chart = plot->findChild<TissuePressureChart *>(QString(), Qt::FindDirectChildrenOnly))
        return chart;
    return new TissuePressureChart(plot);
}

// The bar sets are created only while their guarded pointers are null, so a second call restyles
// the existing bars.
void TissuePressureChart::setup(bool absolute)
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;
    // Helium first: the legend lists the bar sets in the order they were made.
    if (!m_helium) {
        m_helium = new QCPBars(plot->xAxis, plot->yAxis);
        m_helium->addToLegend();
    }
    if (!m_nitrogen) {
        m_nitrogen = new QCPBars(plot->xAxis, plot->yAxis);
        m_nitrogen->addToLegend();
    }
    plot->axisRect()->setBackground(QBrush(chartBackground));
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        axis->grid()->setPen(Qt::NoPen);
        axis->grid()->setSubGridPen(Qt::NoPen);
    }

    QPen nitrogenPen(nitrogenColour);
    nitrogenPen.setWidthF(barPenWidth);
    m_nitrogen->setName(QStringLiteral("NITROGEN"));
    m_nitrogen->setPen(nitrogenPen);
    m_nitrogen->setBrush(nitrogenColour);
    QPen heliumPen(heliumColour);
    heliumPen.setWidthF(barPenWidth);
    m_helium->setName(QStringLiteral("HELIUM"));
    m_helium->setPen(heliumPen);
    m_helium->setBrush(heliumColour);
    // Helium is stacked on nitrogen, so each column's helium starts where its nitrogen ends.
    m_helium->moveAbove(m_nitrogen);

    QCPAxis *compartments = plot->xAxis;
    compartments->setTicker(QSharedPointer<CompartmentTicker>::create());
    setNoTicks(compartments);
    compartments->grid()->setVisible(false);
    compartments->setRange(compartmentAxisLow, compartmentAxisHigh);
    compartments->setLabel(QStringLiteral("COMPARTMENTS"));

    setAxis(absolute);

    plot->legend->setIconBorderPen(QPen(Qt::black));
    plot->legend->setBorderPen(Qt::NoPen);

    QFont font = QApplication::font();
    font.setPointSize(axisFontPoints);
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    replot();
}

// Blocking the axis signals keeps rangeChanged listeners from seeing the fixed ranges set here;
// the blocker unblocks on return. Each percent-mode call adds a new limit line.
void TissuePressureChart::setAxis(bool absolute)
{
    QCustomPlot *plot = m_plot.data();
    if (!plot)
        return;
    QCPAxis *value = plot->yAxis;
    const QSignalBlocker blocker(value);
    value->setPadding(valueAxisPadding);
    if (absolute) {
        value->setRange(0, absoluteAxisHigh);
        value->setLabel(windowText(QT_TRANSLATE_NOOP("MainWindow", "TISSUE PRESSURE\n(mBar)")));
    } else {
        value->setRange(0, percentAxisHigh);
        value->setLabel(
            windowText(QT_TRANSLATE_NOOP("MainWindow", "TISSUE PRESSURE\n(% OF LIMIT)")));
        auto *line = new QCPItemLine(plot);
        line->start->setCoords(-lineReach, limitPercent);
        line->end->setCoords(lineReach, limitPercent);
        line->setPen(QPen(limitLineColour));
    }
    setNoTicks(value);
}

void TissuePressureChart::clearBars()
{
    if (m_nitrogen)
        m_nitrogen->data()->clear();
    if (m_helium)
        m_helium->data()->clear();
}

void TissuePressureChart::update(const Input &input)
{
    QCustomPlot *plot = m_plot.data();
    if (!plot || !m_nitrogen || !m_helium)
        return;
    // The limit line of the previous redraw goes; setAxis makes a new one in percent mode.
    plot->clearItems();
    setAxis(input.absolute);
    if (!input.plotShown) {
        clearBars();
        replot();
        return;
    }
    const VyLogSession *session = input.session;
    // With no session or no samples, it returns before touching the bars or replotting.
    if (!session || session->sampleCount() == 0)
        return;
    // A cursor at 120 s with a 30 s offset looks up the sample at session time 150 s.
    const double at = input.time + input.timeOffset;
    const int index = session->sampleIndexAtTime(at);
    const LogSample *sample = session->sampleAt(index);
    if (!sample)
        return;
    const VyLogSession::TissueLoadings tissues = session->sampleTissues(index);

    QVector<double> nitrogen(Compartments);
    QVector<double> helium(Compartments);
    QCPAxis *value = plot->yAxis;
    if (input.absolute) {
        bool allZero = true;
        for (int i = 0; i < Compartments; ++i) {
            nitrogen[i] = tissues.nitrogen[i];
            helium[i] = tissues.helium[i];
            allZero = allZero && nitrogen[i] == 0 && helium[i] == 0;
        }
        m_nitrogen->setData(compartmentKeys(), nitrogen, true);
        m_helium->setData(compartmentKeys(), helium, true);
        if (allZero) {
            // Before the first tissue values the axis spans the session's reference pressure;
            // while that is not known either, the axis keeps its absolute range.
            const double reference = session->maxTissueLoad();
            value->setRange(0, reference > 0 ? reference : absoluteAxisHigh);
        } else {
            // This rescale runs outside setAxis's blocker, so rangeChanged reaches its listeners
            // here.
            value->rescale(false);
        }
    } else {
        // The surface pressure and GF High come from the sample itself, so the limit follows the
        // sample at the cursor.
        const double surfacePressure = sample->m_decoSurfacePressure;
        const double gfHigh = sample->state().m_gfHigh;
        for (int i = 0; i < Compartments; ++i) {
            const Column column = percentOfLimit(i, tissues.nitrogen[i], tissues.helium[i],
                                                 surfacePressure, gfHigh);
            nitrogen[i] = column.nitrogen;
            helium[i] = column.helium;
        }
        m_nitrogen->setData(compartmentKeys(), nitrogen, true);
        m_helium->setData(compartmentKeys(), helium, true);
        value->rescale(false);
    }
    replot();
}

// Blends a and b by each gas's share of the inert pressure, with a converted to mbar, and scales
// the surface limit by GF High. Compartment 0 with 1000 mbar nitrogen, no helium, 1013 mbar
// surface pressure and GF 100 gives a = 1259.9, b = 0.505 and a limit of about 3265.8, so nitrogen
// shows about 30.6 %.
TissuePressureChart::Column TissuePressureChart::percentOfLimit(int compartment, double nitrogen,
                                                                double helium,
                                                                double surfacePressure,
                                                                double gfHighPercent)
{
    Column column;
    const double inert = nitrogen + helium;
    // The inert == 0 test also prevents division by zero in the blends below.
    if (compartment < 0 || compartment >= Compartments || inert == 0)
        return column;
    const Coefficients &c = zhl16c[size_t(compartment)];
    const double a = (nitrogen * c.nitrogenA + helium * c.heliumA) * mbarPerBar / inert;
    const double b = (nitrogen * c.nitrogenB + helium * c.heliumB) / inert;
    const double g = gfHighPercent / percent;
    const double limit = surfacePressure * (g / b - g + 1) + g * a;
    // Without a surface pressure and a GF High there is no limit to relate to.
    if (!(limit > 0) || !std::isfinite(limit))
        return column;
    // Each gas is taken as a share of the same limit, so the stacked column shows total inert
    // pressure as a percentage of the limit.
    column.nitrogen = percent * nitrogen / limit;
    column.helium = percent * helium / limit;
    return column;
}
