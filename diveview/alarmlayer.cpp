/*
 * Turns the session's flag and alarm data into chart items. Flag series that switch between NaN
 * and a value give event times, drawn as short magenta arrows at the top of the plot. An
 * AlarmStates value becomes three invisible step graphs, plus yellow circles on the depth line at
 * each alarm onset. The graphs are held through QPointer, so once the chart deletes them hasSeries
 * turns false and alarmMasksAtTime answers 0 until setAlarmStates runs again.
 */
#include "diveview/alarmlayer.h"

#include "diveview/plotentry.h"
#include "diveview/profilesource.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// Flag trace left out of the event markers.
constexpr int solenoidTraceId = 1403;

// Arrowhead width and length in pixels. The reach is a fraction of the axis rect's height, so each
// marker runs from the top edge down 5% of it, with the head at the lower end.
constexpr double markerArrowWidth = 5;
constexpr double markerArrowLength = 6;
constexpr double markerArrowReach = 0.05;
constexpr double alarmMarkerSize = 10;

const QString markerLayer = QStringLiteral("alarmMarkers");

} // namespace

AlarmLayer::AlarmLayer() = default;
AlarmLayer::~AlarmLayer() = default;

// Entries and series are paired by index, and the walk stops at the shorter list. A time is taken
// wherever one point is NaN and the next is not, or the other way round, and it is the later
// point's key: values NaN, NaN, 1, 1, NaN at keys 10 to 14 give 12 and 14.
QVector<double> AlarmLayer::eventTimesOf(const QList<PlotEntry> &entries,
                                         const QVector<QVector<QCPGraphData>> &series)
{
    QVector<double> times;
    for (int k = 0; k < entries.size() && k < series.size(); ++k) {
        const PlotEntry &entry = entries.at(k);
        if (!entry.isFlag || !entry.hasData || entry.traceId == solenoidTraceId)
            continue;
        const QVector<QCPGraphData> &points = series.at(k);
        for (int i = 1; i < points.size(); ++i) {
            if (std::isnan(points.at(i - 1).value) != std::isnan(points.at(i).value))
                times.append(points.at(i).key);
        }
    }
    return times;
}

void AlarmLayer::addEventMarkers(QCustomPlot *plot) const
{
    if (!plot)
        return;
    // Each call adds fresh items for every time; nothing already on the plot is removed here.
    for (double x : m_eventTimes) {
        auto *marker = new QCPItemLine(plot);
        marker->setLayer(markerLayer);
        marker->setClipToAxisRect(true);
        marker->setPen(QPen(Qt::magenta));
        marker->setHead(
            QCPLineEnding(QCPLineEnding::esSpikeArrow, markerArrowWidth, markerArrowLength));
        // X is in plot coordinates, so the marker follows the time axis when zooming. Y is an
        // axis-rect ratio, so the marker keeps its screen height whatever the depth range.
        for (QCPItemPosition *end : {marker->start, marker->end}) {
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        marker->start->setCoords(x, 0);
        marker->end->setCoords(x, markerArrowReach);
    }
}

void AlarmLayer::setAlarmStates(QCustomPlot *plot, const AlarmStates &states)
{
    // The pointers are cleared first. With no chart the states are kept but hasSeries is false, so
    // mask lookups report nothing.
    m_states = states;
    m_ppo2ErrorGraph = nullptr;
    m_ppo2StatusGraph = nullptr;
    m_otherErrorGraph = nullptr;
    if (plot) {
        m_ppo2ErrorGraph = addSeriesGraph(plot, m_states.ppo2Errors());
        m_ppo2StatusGraph = addSeriesGraph(plot, m_states.ppo2Status());
        m_otherErrorGraph = addSeriesGraph(plot, m_states.otherErrors());
    }
}

void AlarmLayer::buildAlarmStates(QCustomPlot *plot, const ProfileSource &source, double diveStart)
{
    setAlarmStates(plot, AlarmStates::fromSource(source, diveStart));
}

QCPGraph *AlarmLayer::addSeriesGraph(QCustomPlot *plot, const AlarmStates::Series &series)
{
    QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis);
    if (!graph)
        return nullptr;
    graph->removeFromLegend();
    // No pen keeps the graph invisible; left steps hold each word from its key until the next key.
    graph->setPen(Qt::NoPen);
    graph->setLineStyle(QCPGraph::lsStepLeft);
    // The words as numbers: at most 40 bits, so exact.
    QVector<double> values;
    values.reserve(series.words().size());
    for (quint64 word : series.words())
        values.append(double(word));
    // Passed as already sorted, because Series::append keeps its times strictly rising.
    graph->setData(series.times(), values, true);
    return graph;
}

void AlarmLayer::addAlarmMarkers(QCustomPlot *plot, QCPGraph *depthGraph) const
{
    if (!plot || !depthGraph)
        return;
    for (double x : m_states.onsetTimes()) {
        auto *marker = new QCPItemTracer(plot);
        marker->setLayer(markerLayer);
        // With interpolation the circle sits on the depth line at time x, even between samples.
        marker->setGraph(depthGraph);
        marker->setGraphKey(x);
        marker->setInterpolating(true);
        marker->setStyle(QCPItemTracer::tsCircle);
        marker->setSize(alarmMarkerSize);
        marker->setPen(QPen(Qt::black));
        marker->setBrush(QBrush(Qt::yellow));
    }
}

bool AlarmLayer::hasSeries() const
{
    return m_ppo2ErrorGraph && m_ppo2StatusGraph && m_otherErrorGraph;
}

bool AlarmLayer::alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const
{
    // Outputs start at 0, so callers get empty masks rather than stale values when the series are
    // absent; null output pointers are skipped.
    quint64 activeMask = 0;
    quint64 suppressedMask = 0;
    const bool present = hasSeries();
    if (present)
        m_states.masksAt(x, &activeMask, &suppressedMask);
    if (active)
        *active = activeMask;
    if (suppressed)
        *suppressed = suppressedMask;
    return present;
}
