#ifndef VY_DIVEVIEW_PROFILEGRAPH_H
#define VY_DIVEVIEW_PROFILEGRAPH_H

#include <qcustomplot.h>

// A graph of the profile chart. A wide antialiased line is stroked as an outline and filled, and
// the raster engine fills one long outline in bands that each walk all of it: a dive's line of
// thousands of points costs several times what the same line costs in short runs. On screen the
// line is drawn in runs of `runPoints` points that share their end points; their square caps
// overlap, so only the edge pixels of the joins can differ from one stroke. Printing and vector
// output draw one stroke.
class ProfileGraph : public QCPGraph
{
    Q_OBJECT

public:
    static constexpr int runPoints = 64;

    ProfileGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Whether the line is drawn in runs with this pen on this painter.
    static bool drawsInRuns(const QPen &pen, const QCPPainter &painter);

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override;
};

#endif // VY_DIVEVIEW_PROFILEGRAPH_H
