#include "diveview/profilegraph.h"

#include <QPaintEngine>

#include <algorithm>

ProfileGraph::ProfileGraph(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) { }

bool ProfileGraph::drawsInRuns(const QPen &pen, const QCPPainter &painter)
{
    // A cosmetic or one-pixel pen takes the engine's fast path; flat caps would leave a seam;
    // printers and vector files take the line as one path.
    const QPaintEngine *engine = painter.paintEngine();
    return pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap && pen.widthF() > 1
        && engine && engine->type() == QPaintEngine::Raster
        && !painter.modes().testFlag(QCPPainter::pmVectorized);
}

void ProfileGraph::drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const
{
    if (lines.size() <= runPoints || !drawsInRuns(painter->pen(), *painter)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    // Each run starts on the last point of the one before, so the line stays joined; the
    // library's drawing of each run keeps its gaps at missing values.
    QVector<QPointF> run;
    run.reserve(runPoints);
    for (int start = 0; start < lines.size() - 1; start += runPoints - 1) {
        const int end = std::min<int>(start + runPoints, lines.size());
        run.resize(end - start);
        std::copy(lines.cbegin() + start, lines.cbegin() + end, run.begin());
        QCPGraph::drawLinePlot(painter, run);
    }
}

void ProfileGraph::prepareLines()
{
    // The draw's own request: the whole data, widened by a point on each side as the library
    // widens the unselected part (nothing of this chart is selected).
    if (!keyAxis() || !valueAxis() || data()->isEmpty() || lineStyle() == lsNone)
        return;
    QVector<QPointF> lines;
    getLines(&lines, QCPDataRange(0, dataCount()).adjusted(-1, 1));
}

bool ProfileGraph::SampleKey::operator==(const SampleKey &other) const
{
    return first == other.first && count == other.count && range.lower == other.range.lower
        && range.upper == other.range.upper && axisRect == other.axisRect
        && reversed == other.reversed && scaleType == other.scaleType && adaptive == other.adaptive;
}

ProfileGraph::SampleKey ProfileGraph::keyOf(const QCPGraphDataContainer::const_iterator &begin,
                                            const QCPGraphDataContainer::const_iterator &end) const
{
    SampleKey key;
    const QCPAxis *axis = keyAxis();
    key.first = begin == end ? nullptr : &*begin;
    key.count = end - begin;
    if (axis) {
        key.range = axis->range();
        key.axisRect = axis->axisRect() ? axis->axisRect()->rect() : QRect();
        key.reversed = axis->rangeReversed();
        key.scaleType = axis->scaleType();
    }
    key.adaptive = adaptiveSampling();
    return key;
}

void ProfileGraph::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                        const QCPGraphDataContainer::const_iterator &begin,
                                        const QCPGraphDataContainer::const_iterator &end) const
{
    if (!lineData)
        return;
    const SampleKey key = keyOf(begin, end);
    if (!m_haveSample || !(key == m_sampleKey)) {
        m_sample.clear();
        QCPGraph::getOptimizedLineData(&m_sample, begin, end);
        m_sampleKey = key;
        m_haveSample = true;
    }
    *lineData = m_sample;
}
