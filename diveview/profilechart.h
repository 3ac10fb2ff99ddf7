#ifndef VY_DIVEVIEW_PROFILECHART_H
#define VY_DIVEVIEW_PROFILECHART_H

#include "diveview/alarmlayer.h"
#include "diveview/alarmtable.h"
#include "diveview/plotentry.h"
#include "diveview/profileseries.h"

#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

class ProfileSource;
class QCPAxis;
class QCPAxisTickerTime;
class QCPGraph;
class QCPGraphData;
class QCPItemLine;
class QCPItemText;
class QCPItemTracer;
class QCPLayoutGrid;
class QCPStringLegendItem;
class QCustomPlot;
class QMenu;
class QMouseEvent;
class QWidget;
class TraceItem;
struct QCPRange;
class TraceItems;

// The chart settings that the plot reads (the shell keeps and stores them).
struct ProfileOptions
{
    // Position of the secondary trace group in the store, -1 for none.
    int secondaryGroup = -1;
    bool showFullProfile = false;
    // The shown log's batteries are Li-Poly boosters: battery traces read in percent.
    bool batteryPercent = true;
    bool hideErrorFlags = true;
    bool showAlarmMarkers = true;
    bool showEventMarkers = false;
    bool showAlarmLabels = true;
    // Every change of the time range refits the value axes to the visible span.
    bool autoScaleYAxis = false;
};

// A value range of an axis, kept apart from the chart library's type so that this header stays
// light.
struct AxisRange
{
    double lower = 0.0;
    double upper = 1.0;
};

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
    // Paints the background of the chart's first axis rectangle: a 500 x 500 picture of the
    // gradient (or the start colour), stretched over the rectangle.
    void setChartBackground(QCustomPlot *plot);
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

    // --- Plotting ----------------------------------------------------------------------------
    // The trace store (groups, names, kinds) and the plot catalogue (colours, orders). Without
    // them the chart uses a store of its own with the default catalogue.
    void setTraceData(const TraceItems *store, const QList<TraceItem *> *plotCatalogue);
    // The session on show; null when no log is on show.
    void setSource(const ProfileSource *source);
    void setOptions(const ProfileOptions &options) { m_options = options; }
    const ProfileOptions &options() const { return m_options; }

    void loadCustomPlot(bool keepTimeRange, bool keepValueRanges);
    // The same with the plot's data worked out beforehand (see plan()); taken when it was
    // prepared for the plot this call makes, else worked out here.
    void loadCustomPlot(bool keepTimeRange, bool keepValueRanges,
                        const std::shared_ptr<const ProfileSeries> &prepared);
    // loadCustomPlot in steps, for a caller that keeps each step of its thread short: the plot
    // without its replot (true when a profile was plotted; else the empty chart is shown, and
    // nothing else is to do), the lines of the graphs sampled for the replot, as many as fit in
    // about `budgetMs` (true while graphs are left), then the replot and the views at the
    // cursor. Until the last step the chart's own replots wait for it. The picture is the same
    // as loadCustomPlot's whatever the steps.
    bool beginLoad(bool keepTimeRange, bool keepValueRanges,
                   const std::shared_ptr<const ProfileSeries> &prepared);
    bool prepareLines(int budgetMs);
    void finishLoad();
    bool loadPending() const { return m_replotDeferred; }
    void plotProfile(bool keepTimeRange, bool keepValueRanges);
    void plotProfile(bool keepTimeRange, bool keepValueRanges,
                     const std::shared_ptr<const ProfileSeries> &prepared);
    // What a plot of `source` draws with the current options and trace data; compute the series
    // of the plan (ProfileSeries::compute, on any thread) and hand them to loadCustomPlot.
    ProfileSeries::Plan plotPlan(const ProfileSource &source) const;
    void showLoadWarnings();
    bool alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const;

    // --- Cursor, zoom and interaction ----------------------------------------------------------
    // Draws the cursor line at x (unless a drag or the lock holds it), the drag's second line and
    // label, the legend's time and values and the alarm readout; replots only the cursor's
    // layers unless the axes changed.
    void drawCursor(double x, int mouseY);
    // The cursor at its stored time and height, then the views that follow it.
    void redrawAtCursor();
    double cursorTime() const { return m_cursorTime; }
    int cursorMouseHeight() const { return m_cursorMouseHeight; }
    double secondTime() const { return m_secondTime; }
    bool cursorLocked() const { return m_cursorLocked; }
    bool zoomDragging() const { return m_zoomDrag; }
    bool rangeDragging() const { return m_rangeDrag; }
    QCPItemLine *cursorLine() const;
    QCPItemLine *secondCursorLine() const;
    QCPItemText *alarmReadout() const;
    const AlarmTable::ReadoutSides &readoutSides() const { return m_readoutSides; }

    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    void mouseDoubleClick(QMouseEvent *event);
    void resetZoom();
    // Range guards.
    void timeRangeChanged(const QCPRange &range);
    void depthRangeChanged(const QCPRange &range);
    void traceRangeChanged(QCPAxis *axis, const QCPRange &range);
    static void tissueRangeChanged(QCPAxis *axis, const QCPRange &range, bool absolute);
    void autoScaleTraceAxes();

    // The chart's context menu (null while no profile is shown); its choices come back as the
    // signals below, Reset Zoom is applied here.
    QMenu *createContextMenu(QWidget *parent);
    // Connects the chart's mouse and range signals straight to the handlers above (for a chart
    // without a window around it).
    void connectOwnHandlers();

    // Chart time = session time - timeOffset(): the dive start while a profile is drawn, else 0.
    double timeOffset() const { return m_plotShown ? m_diveStart : 0.0; }

    const QList<PlotEntry> &entries() const { return m_entries; }
    const QList<PlotEntry> &finalEntries() const { return m_finalEntries; }
    QCPGraph *entryGraph(int finalIndex) const;
    const QList<int> &unitTypes() const { return m_unitTypes; }
    int flagAxisIndex() const { return m_flagAxisIndex; }
    int flagRowCount() const { return m_flagRowCount; }
    int barWidth() const { return m_barWidth; }
    double diveStart() const { return m_diveStart; }
    double diveEnd() const { return m_diveEnd; }
    double windowStart() const { return m_windowStart; }
    double windowEnd() const { return m_windowEnd; }
    AxisRange timeResetRange() const { return m_timeReset; }
    AxisRange depthResetRange() const { return m_depthReset; }
    AxisRange traceResetRange(int axisIndex) const;
    // The lowest value the trace axis may show, from the unit type it carries.
    double traceAxisFloor(int axisIndex) const;
    QCPStringLegendItem *legendTimeItem() const;
    QCPStringLegendItem *legendTimeValueItem() const;
    QList<QCPStringLegendItem *> legendValueItems() const;
    QList<QCPItemTracer *> tracers() const;
    const AlarmLayer &alarmLayer() const { return m_alarms; }

signals:
    // The display replica, the active-data panel and the tissue chart follow this chart time.
    void viewsRedrawRequested(double chartTime);
    // The mouse pointer the window should show over the chart.
    void pointerShapeRequested(Qt::CursorShape shape);
    void secondaryGroupChosen(int group);
    void showAlarmMarkersChosen(bool show);
    void showAlarmLabelsChosen(bool show);
    void chartOptionsRequested();

private:
    PlotEntry makeEntry(const TraceItem *item, int penWidth) const;
    const TraceItems &store() const;

    struct LegendColumn;
    void showLegendColumn(LegendColumn &column, bool show);
    void connectSignals(QObject *receiver);
    void fitChartBackground(QCustomPlot *plot);
    void chartLaidOut();

    QPointer<QCustomPlot> m_plot;
    QList<QCPAxis *> m_traceAxes;
    QList<QCPAxis *> m_rangeDragAxes;
    QList<QCPAxis *> m_rangeZoomAxes;
    QPointer<QCPItemText> m_warningItem;
    bool m_plotShown = false;

    bool m_gradient = true;
    QColor m_backgroundStart;
    QColor m_backgroundFinish;
    // The 500 x 500 background picture, and the same stretched to the axis rectangle's size as
    // it was at the last layout.
    QPixmap m_backgroundPicture;
    QPixmap m_fittedBackground;
    // The fitted picture's pixels, kept for the next fit.
    std::shared_ptr<std::vector<QRgb>> m_fittedPixels;
    QFont m_legendBaseFont;

    const TraceItems *m_store = nullptr;
    const QList<TraceItem *> *m_plotCatalogue = nullptr;
    mutable std::unique_ptr<TraceItems> m_ownStore;
    const ProfileSource *m_source = nullptr;
    ProfileOptions m_options;

    QList<PlotEntry> m_entries;
    QList<PlotEntry> m_finalEntries;
    QList<QPointer<QCPGraph>> m_entryGraphs;
    QList<int> m_unitTypes;
    int m_flagAxisIndex = -1;
    int m_flagRowCount = 0;
    int m_barWidth = 1;
    double m_diveStart = 0.0;
    double m_diveEnd = 0.0;
    double m_windowStart = 0.0;
    double m_windowEnd = 0.0;
    AxisRange m_timeReset;
    AxisRange m_depthReset;
    QVector<AxisRange> m_traceResets = QVector<AxisRange>(traceAxisCount);
    QVector<double> m_traceAxisFloors = QVector<double>(traceAxisCount, 0.0);
    bool m_lastGroupKnown = false;
    int m_lastGroup = -1;

    QPointer<QCPStringLegendItem> m_legendTimeItem;
    QPointer<QCPStringLegendItem> m_legendTimeValueItem;
    QList<QPointer<QCPStringLegendItem>> m_legendValueItems;
    QList<QPointer<QCPItemTracer>> m_tracers;
    QPointer<QCPItemLine> m_cursorLine;
    QPointer<QCPItemLine> m_secondCursorLine;
    QPointer<QCPItemText> m_alarmReadout;
    AlarmLayer m_alarms;
    // The data of the plot on show, shared with its graphs.
    std::shared_ptr<const ProfileSeries> m_series;

    double m_cursorTime = 0.0;
    int m_cursorMouseHeight = 0;
    double m_secondTime = 0.0;
    int m_pressColumn = 0;
    bool m_zoomDrag = false;
    bool m_rangeDrag = false;
    bool m_cursorLocked = false;
    bool m_zoomedByDrag = false;
    AlarmTable::ReadoutSides m_readoutSides;
    bool insidePlotArea(const QPointF &pos) const;
    double timeAtColumn(double column) const;
    void replotCursorLayers();
    // A replot draws every layer of the chart and paints it. While a load draws the profile,
    // its cursor and its warnings, the replots they ask for wait for the one at its end.
    void replot();
    // The layout a replot would compute, for pixel positions read before the replot.
    void updateLayoutIfDeferred();
    bool m_replotDeferred = false;
    // The next entry graph whose lines prepareLines() samples.
    int m_linesToPrepare = 0;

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
