#ifndef VY_DIVEVIEW_TISSUEPRESSURECHART_H
#define VY_DIVEVIEW_TISSUEPRESSURECHART_H

#include <QObject>
#include <QPointer>

class QCPBars;
class QCPItemLine;
class QCustomPlot;
class VyLogSession;

// The tissue-pressure chart: for the sample at the chart cursor, one column per compartment of
// the sixteen, nitrogen at the bottom and helium stacked on top, in mbar or in percent of the
// compartment's tolerated pressure at the surface (reduced by the sample's GF High). In percent
// mode a line marks 100 %.
//
// One object per chart widget, a child of it (forPlot), so it goes with the chart. The window's
// tissue-chart methods are thin calls into it; the final value-axis rules (no negative lower
// bound, headroom) stay with the window's range slot (ProfileChart::tissueRangeChanged).
class TissuePressureChart : public QObject
{
    Q_OBJECT

public:
    static constexpr int Compartments = 16;

    // What one redraw reads.
    struct Input
    {
        // The current session of the log on show; null when no log is on show.
        const VyLogSession *session = nullptr;
        // The profile chart shows a dive (false: the bars are emptied).
        bool plotShown = false;
        // A position on the profile chart's time axis, seconds, and the offset that turns it into
        // a session time.
        double time = 0.0;
        double timeOffset = 0.0;
        // Absolute mbar instead of percent of the limit.
        bool absolute = false;
    };

    // The chart object of `plot`, made on first use.
    static TissuePressureChart *forPlot(QCustomPlot *plot);

    // Creates the bars and sets the chart up once; then the value axis for the mode.
    void setup(bool absolute);
    // The value axis for the mode, with its signals blocked; the limit line in percent mode.
    void setAxis(bool absolute);
    // Redraws the bars for the sample at the input's time.
    void update(const Input &input);

    // One column in percent of the compartment's limit (compartment 0-15, pressures in mbar, the
    // sample's surface pressure in mbar and GF High in percent). A compartment without inert gas,
    // or whose limit works out to zero or less (no surface pressure and no GF High), shows 0.
    struct Column
    {
        double nitrogen = 0.0;
        double helium = 0.0;
    };
    static Column percentOfLimit(int compartment, double nitrogen, double helium,
                                 double surfacePressure, double gfHighPercent);

    QCPBars *nitrogenBars() const { return m_nitrogen.data(); }
    QCPBars *heliumBars() const { return m_helium.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TissuePressureChart(QCustomPlot *plot);
    void clearBars();
    // Replots at once while the chart is on screen. A hidden chart (its tab not chosen, the
    // details closed) replots when it is shown: a replot draws every layer into the chart's
    // buffers, work nobody sees while the chart is hidden.
    void replot();

    bool m_replotWhenShown = false;

    QPointer<QCustomPlot> m_plot;
    QPointer<QCPBars> m_nitrogen;
    QPointer<QCPBars> m_helium;
};

#endif // VY_DIVEVIEW_TISSUEPRESSURECHART_H
