#ifndef VY_DIVEVIEW_PROFILECHART_H
#define VY_DIVEVIEW_PROFILECHART_H

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class QCPAxis;
class QCPAxisTickerTime;
class QCPItemText;
class QCPLayoutGrid;
class QCustomPlot;

// The dive-profile chart's frame: layers, the 200 hidden trace axes, the depth and time axes,
// the background, the legend columns of the profile and tissue charts and the empty
// "Invalid File" state. The main window keeps one and calls it through thin methods of the same
// names; the plotting builds on the axes and layers made here.
class ProfileChart : public QObject
{
    Q_OBJECT

public:
    static constexpr int traceAxisCount = 200;

    explicit ProfileChart(QObject *parent = nullptr);
    ~ProfileChart() override;

    // The tissue chart whose legend column and value-axis guard this object also manages; set it
    // before setupCustomPlot() to have its axis connected.
    void setTissueChart(QCustomPlot *plot);
    // Background inputs from the settings.
    void setBackgroundStyle(bool gradient, const QColor &start, const QColor &finish);
    // The window's font; the profile legend uses it at 9 points.
    void setLegendBaseFont(const QFont &font);

    // Sets the chart up once. When a receiver is given, the chart's signals are connected to its
    // slots of the same names as the main window's.
    void setupCustomPlot(QCustomPlot *plot, QObject *receiver = nullptr);
    void setChartBackground(QCustomPlot *plot) const;
    void showInvalidFile();
    void showChartLegends(bool show);

    // The time axis's ticker: seconds as "h:mm:ss".
    static QSharedPointer<QCPAxisTickerTime> createTimeTicker();

    QCustomPlot *plot() const;
    QCPAxis *timeAxis() const;
    QCPAxis *depthAxis() const;
    QCPAxis *traceAxis(int index) const;
    QList<QCPAxis *> rangeDragAxes() const { return m_rangeDragAxes; }
    QList<QCPAxis *> rangeZoomAxes() const { return m_rangeZoomAxes; }
    QCPLayoutGrid *legendGrid() const;
    QCPLayoutGrid *tissueLegendGrid() const;

    bool plotShown() const { return m_plotShown; }
    void setPlotShown(bool shown) { m_plotShown = shown; }
    QCPItemText *warningItem() const;
    void setWarningItem(QCPItemText *item);

private:
    struct LegendColumn;
    void showLegendColumn(LegendColumn &column, bool show);
    void connectSignals(QObject *receiver);

    QPointer<QCustomPlot> m_plot;
    QList<QCPAxis *> m_traceAxes;
    QList<QCPAxis *> m_rangeDragAxes;
    QList<QCPAxis *> m_rangeZoomAxes;
    QPointer<QCPItemText> m_warningItem;
    bool m_plotShown = false;

    bool m_gradient = true;
    QColor m_backgroundStart;
    QColor m_backgroundFinish;
    QFont m_legendBaseFont;

    struct LegendColumn
    {
        QPointer<QCustomPlot> plot;
        QPointer<QCPLayoutGrid> grid;
        bool profileStyle = false;
    };
    LegendColumn m_profileLegend;
    LegendColumn m_tissueLegend;
};

#endif // VY_DIVEVIEW_PROFILECHART_H
