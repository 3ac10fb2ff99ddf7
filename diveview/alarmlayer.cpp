#include "diveview/alarmlayer.h"

#include "diveview/plotentry.h"
#include "diveview/profilesource.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int solenoidTraceId = 1403;
constexpr double timeStep = 1e-10;

constexpr quint64 formatOnePpo2Mask = 0xFF00FFFFFFull;
constexpr quint64 formatOneOtherMask = 0xFF000000ull;
constexpr quint64 allFlagsMask = 0xFFFFFFFFFFull;

// Bits 24 to 31 come from the samples between the regular ones in logging format 1.
constexpr int heldBitsFirst = 24;
constexpr int heldBitsLast = 31;
constexpr int flagWordBits = 40;

constexpr double markerArrowWidth = 5;
constexpr double markerArrowLength = 6;
constexpr double markerArrowReach = 0.05;
constexpr double alarmMarkerSize = 10;

const QString markerLayer = QStringLiteral("alarmMarkers");

// The smallest time after `previous` that a series may take next.
double after(double previous)
{
    return std::max(previous + timeStep, std::nextafter(previous, HUGE_VAL));
}

} // namespace

AlarmLayer::AlarmLayer() = default;
AlarmLayer::~AlarmLayer() = default;

quint64 AlarmLayer::ppo2Mask(int loggingFormat)
{
    return loggingFormat <= 1 ? formatOnePpo2Mask : allFlagsMask;
}

quint64 AlarmLayer::otherSampleMask(int loggingFormat)
{
    return loggingFormat <= 1 ? formatOneOtherMask : 0;
}

void AlarmLayer::StateSeries::append(double at, quint64 word)
{
    // The lookups need strictly rising times, whatever order the samples' own times take.
    if (!x.isEmpty() && !(at > x.last()))
        at = after(x.last());
    x.append(at);
    value.append(word);
}

quint64 AlarmLayer::StateSeries::held(double at) const
{
    if (x.isEmpty())
        return 0;
    const auto it = std::upper_bound(x.cbegin(), x.cend(), at);
    if (it == x.cbegin())
        return value.first();
    return value.at(int(it - x.cbegin()) - 1);
}

quint64 AlarmLayer::StateSeries::heldBefore(double at) const
{
    if (x.isEmpty())
        return 0;
    const auto it = std::lower_bound(x.cbegin(), x.cend(), at);
    if (it == x.cbegin())
        return value.first();
    return value.at(int(it - x.cbegin()) - 1);
}

quint64 AlarmLayer::StateSeries::next(double at) const
{
    if (x.isEmpty())
        return 0;
    const auto it = std::upper_bound(x.cbegin(), x.cend(), at);
    if (it == x.cend())
        return value.last();
    return value.at(int(it - x.cbegin()));
}

void AlarmLayer::collectEventTimes(const QList<PlotEntry> &entries,
                                   const QVector<QVector<QCPGraphData>> &series)
{
    m_eventTimes.clear();
    for (int k = 0; k < entries.size() && k < series.size(); ++k) {
        const PlotEntry &entry = entries.at(k);
        if (!entry.isFlag || !entry.hasData || entry.traceId == solenoidTraceId)
            continue;
        const QVector<QCPGraphData> &points = series.at(k);
        for (int i = 1; i < points.size(); ++i) {
            if (std::isnan(points.at(i - 1).value) != std::isnan(points.at(i).value))
                m_eventTimes.append(points.at(i).key);
        }
    }
}

void AlarmLayer::addEventMarkers(QCustomPlot *plot) const
{
    if (!plot)
        return;
    for (double x : m_eventTimes) {
        auto *marker = new QCPItemLine(plot);
        marker->setLayer(markerLayer);
        marker->setClipToAxisRect(true);
        marker->setPen(QPen(Qt::magenta));
        marker->setHead(
            QCPLineEnding(QCPLineEnding::esSpikeArrow, markerArrowWidth, markerArrowLength));
        for (QCPItemPosition *end : {marker->start, marker->end}) {
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        marker->start->setCoords(x, 0);
        marker->end->setCoords(x, markerArrowReach);
    }
}

void AlarmLayer::buildAlarmStates(QCustomPlot *plot, const ProfileSource &source, double diveStart)
{
    for (StateSeries *series : {&m_ppo2Error, &m_ppo2Status, &m_otherError}) {
        series->x.clear();
        series->value.clear();
        series->graph = nullptr;
    }
    m_onsetTimes.clear();

    const int format = source.loggingFormat();
    const quint64 ppo2 = ppo2Mask(format);
    const quint64 other = otherSampleMask(format);
    double lastPpo2Time = 0;
    quint64 previousError = 0;
    const int count = source.sampleCount();
    for (int i = 0; i < count; ++i) {
        if (!source.hasSample(i) || !std::isfinite(source.sampleTime(i)))
            continue;
        const quint64 error = source.errorFlags(i);
        const quint64 status = source.statusFlags(i);
        const double time = source.sampleTime(i);
        const bool isPpo2 = source.isPpo2Sample(i);
        if (isPpo2) {
            const double from = lastPpo2Time + timeStep - diveStart;
            m_ppo2Error.append(from, error & ppo2);
            m_ppo2Error.append(time - diveStart, error & ppo2);
            m_ppo2Status.append(from, status);
            m_ppo2Status.append(time - diveStart, status);
        } else {
            m_otherError.append(time - diveStart, error & other);
        }

        quint64 rising = error & ~previousError;
        while (rising) {
            const int bit = qCountTrailingZeroBits(rising);
            rising &= rising - 1;
            const bool heldBit = bit >= heldBitsFirst && bit <= heldBitsLast;
            const bool fromPpo2Sample = bit < flagWordBits && (!heldBit || format >= 2);
            m_onsetTimes.append((fromPpo2Sample ? lastPpo2Time : time) - diveStart);
        }

        if (isPpo2)
            lastPpo2Time = time;
        previousError = error;
    }

    if (plot) {
        addSeriesGraph(plot, m_ppo2Error);
        addSeriesGraph(plot, m_ppo2Status);
        addSeriesGraph(plot, m_otherError);
    }
}

void AlarmLayer::addSeriesGraph(QCustomPlot *plot, StateSeries &series) const
{
    QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis);
    if (!graph)
        return;
    graph->removeFromLegend();
    graph->setPen(Qt::NoPen);
    graph->setLineStyle(QCPGraph::lsStepLeft);
    QVector<double> values;
    values.reserve(series.value.size());
    for (quint64 word : qAsConst(series.value))
        values.append(double(word));
    graph->setData(series.x, values, true);
    series.graph = graph;
}

void AlarmLayer::addAlarmMarkers(QCustomPlot *plot, QCPGraph *depthGraph) const
{
    if (!plot || !depthGraph)
        return;
    for (double x : m_onsetTimes) {
        auto *marker = new QCPItemTracer(plot);
        marker->setLayer(markerLayer);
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
    return m_ppo2Error.graph && m_ppo2Status.graph && m_otherError.graph;
}

bool AlarmLayer::alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const
{
    quint64 activeMask = 0;
    quint64 suppressedMask = 0;
    const bool present = hasSeries();
    if (present) {
        activeMask = m_ppo2Error.held(x) | m_otherError.next(x);
        suppressedMask = m_ppo2Status.heldBefore(x);
    }
    if (active)
        *active = activeMask;
    if (suppressed)
        *suppressed = suppressedMask;
    return present;
}
