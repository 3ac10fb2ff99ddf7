#ifndef VY_DIVEVIEW_PROFILEGRAPH_H
#define VY_DIVEVIEW_PROFILEGRAPH_H

#include <qcustomplot.h>

// A graph of the profile chart.
//
// A wide antialiased line is stroked as an outline and filled, and the raster engine fills one
// long outline in bands that each walk all of it: a dive's line of thousands of points costs
// several times what the same line costs in short runs. On screen the line is drawn in runs of
// `runPoints` points that share their end points; their square caps overlap, so only the edge
// pixels of the joins can differ from one stroke. Printing and vector output draw one stroke.
//
// Before it draws, the library samples the points in view down to a few per pixel column (a walk
// of every point: tens of thousands for a long dive). The graph keeps the last sample it took with
// the time axis it took it for, so that prepareLines() can take it ahead of a replot (in a step
// of its own) and the replot then draws from it. The sample is the library's own, so the picture
// is the same either way.
class ProfileGraph : public QCPGraph
{
    Q_OBJECT

public:
    static constexpr int runPoints = 64;

    ProfileGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Whether the line is drawn in runs with this pen on this painter.
    static bool drawsInRuns(const QPen &pen, const QCPPainter &painter);

    // Samples the points the next draw needs, with the axes as they are laid out now.
    void prepareLines();

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override;
    void getOptimizedLineData(QVector<QCPGraphData> *lineData,
                              const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

private:
    // What a sample depends on: the points walked and the time axis' mapping to pixels.
    struct SampleKey
    {
        const QCPGraphData *first = nullptr;
        qsizetype count = 0;
        QCPRange range;
        QRect axisRect;
        bool reversed = false;
        QCPAxis::ScaleType scaleType = QCPAxis::stLinear;
        bool adaptive = true;
        bool operator==(const SampleKey &other) const;
    };
    SampleKey keyOf(const QCPGraphDataContainer::const_iterator &begin,
                    const QCPGraphDataContainer::const_iterator &end) const;

    mutable SampleKey m_sampleKey;
    mutable QVector<QCPGraphData> m_sample;
    mutable bool m_haveSample = false;
};

#endif // VY_DIVEVIEW_PROFILEGRAPH_H
