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
