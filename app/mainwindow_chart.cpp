// The window's dive view: the profile chart with its cursor and zoom, the handset-screen replica,
// the active-data panel and the summary. Each method hands over to the classes of diveview/.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/mainwindowsettings.h"
#include "core/displayoptions.h"
#include "diveview/activedata.h"
#include "diveview/alarmtable.h"
#include "diveview/chartoptionsdialog.h"
#include "diveview/displayreplica.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/summarytexts.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitems.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QGraphicsView>
#include <QIcon>
#include <QMenu>
#include <QResizeEvent>

#include <qcustomplot.h>

#include <utility>

// Trace data, legend font, options and background reach the chart before its own setupCustomPlot
// builds the plot. Each call adds these connections again, so calling it twice would deliver each
// signal twice.
void MainWindow::setupCustomPlot(QCustomPlot *plot)
{
    ProfileChart *chart = m_profileChart.get();
    chart->setTraceData(&m_traces.store(), &m_traces.plotCatalogue());
    chart->setLegendBaseFont(font());
    applyChartOptions();
    setChartBackground(plot);
    chart->setupCustomPlot(plot, this);
    connect(chart, &ProfileChart::viewsRedrawRequested, this, &MainWindow::redrawViewsAt);
    // The requested shape is set on the whole window; onCustomPlotMouseLeave puts the arrow back.
    connect(chart, &ProfileChart::pointerShapeRequested, this,
            [this](Qt::CursorShape shape) { setCursor(shape); });
    connect(chart, &ProfileChart::secondaryGroupChosen, this,
            &MainWindow::onCustomPlotSecondaryGroup);
    connect(chart, &ProfileChart::showAlarmMarkersChosen, this, &MainWindow::newShowAlarmMarkers);
    connect(chart, &ProfileChart::showAlarmLabelsChosen, this, &MainWindow::newShowAlarmLabels);
    // The request goes through the action so the dialog opens along the same path as the menu; the
    // guard covers an action not yet created.
    connect(chart, &ProfileChart::chartOptionsRequested, this, [this] {
        if (m_chartOptionsAct)
            m_chartOptionsAct->trigger();
    });
}

void MainWindow::setChartBackground(QCustomPlot *plot)
{
    // The stored colours are ARGB values, read with fromRgba so their alpha is kept.
    m_profileChart->setBackgroundStyle(m_options->backgroundGradient,
                                       QColor::fromRgba(m_options->backgroundStart),
                                       QColor::fromRgba(m_options->backgroundFinish));
    m_profileChart->setChartBackground(plot);
}

// Gathers settings from the trace set, the window's own flags and the stored options. Many chart
// calls run this first so the chart always works from current values.
void MainWindow::applyChartOptions()
{
    ProfileOptions options;
    options.secondaryGroup = m_traces.secondaryGroup();
    options.showFullProfile = m_showFullProfile;
    // The battery kind is the charted log's own (as the setting also becomes once it is shown).
    const VyLog *charted = m_diveViewLog ? m_diveViewLog->log() : nullptr;
    options.batteryPercent
        = charted ? LogDocument::boosterBattery(charted) : m_options->liPolyBooster;
    options.hideErrorFlags = m_options->hideErrorFlags;
    options.showAlarmMarkers = m_options->showAlarmMarkers;
    options.showEventMarkers = m_showEventMarkers;
    options.showAlarmLabels = m_options->showAlarmLabels;
    options.autoScaleYAxis = m_options->autoScaleYAxis;
    m_profileChart->setOptions(options);
}

void MainWindow::loadCustomPlot(bool keepTimeRange, bool keepValueRanges)
{
    // std::exchange empties m_chartAhead, so an ahead record can serve at most one call.
    const ChartAhead ahead = std::exchange(m_chartAhead, ChartAhead());
    const VyLog *shown = m_document->log().data();
    // The shortcut needs a nonzero show number equal to m_takenShow, the same session, no pending
    // chart load and neither range kept. Any other case falls through to a full reload.
    if (shown && ahead.show != 0 && ahead.show == m_takenShow
        && ahead.session == shown->currentSessionIndex() && !m_profileChart->loadPending()
        && !keepTimeRange && !keepValueRanges) {
        // Plotted already, as the log came to the screen: only the views follow.
        m_cursorTime = m_profileChart->cursorTime();
        // With no plot shown, the views are drawn at time 0.
        redrawViewsAt(m_profileChart->plotShown() ? m_cursorTime : 0.0);
        return;
    }
    m_diveViewLog->show(m_document->log(), m_document->isValid());
    m_profileChart->setSource(&m_diveViewLog->profile());
    // Must follow show(): applyChartOptions reads the battery kind from m_diveViewLog's log, which
    // is only now the new one.
    applyChartOptions();
    m_profileChart->loadCustomPlot(keepTimeRange, keepValueRanges);
    m_cursorTime = m_profileChart->cursorTime();
}

// Options are refreshed before the cursor is drawn, since the alarm and marker settings affect
// what the cursor shows.
void MainWindow::drawCursor(double x, int mouseY)
{
    applyChartOptions();
    m_profileChart->drawCursor(x, mouseY);
}

// Every view that follows the cursor, at chart time x.
void MainWindow::redrawViewsAt(double x)
{
    // The stored time comes from the chart, not from x, so onBlink1sTimer redraws at the chart's
    // own cursor.
    m_cursorTime = m_profileChart->cursorTime();
    drawDisplay(x);
    updateActiveData(x);
    updateTissuePressures(x);
}

void MainWindow::drawDisplay(double x)
{
    DisplayReplica::Input input;
    input.plotShown = m_profileChart->plotShown();
    input.source = m_diveViewLog->samples();
    input.unit = m_diveViewLog->unit();
    input.chartTime = x;
    input.timeOffset = m_profileChart->timeOffset();
    input.blink = m_blink;
    input.fontScale = m_dpiScale;
    const TraceGroup *group = m_traces.store().groupAt(m_traces.secondaryGroup());
    // The deco layout is used only when the secondary group exists and has a deco ceiling.
    input.decoLayout = group && group->hasDecoCeiling();
    quint64 suppressed = 0;
    // alarmsKnown is false when the chart has no masks for this time.
    input.alarmsKnown = m_profileChart->alarmMasksAtTime(x, &input.activeAlarms, &suppressed);
    input.metric = DisplayOptions::instance().unitsSI();
    DisplayReplica::draw(m_displayScene, input);
}

void MainWindow::onBlink1sTimer()
{
    // Each tick flips the phase, so one blink cycle spans two ticks.
    m_blink = !m_blink;
    drawDisplay(m_cursorTime);
}

void MainWindow::updateActiveData(double x)
{
    const ViewSource *samples = m_diveViewLog->samples();
    // With no plot or no samples, the panel is cleared. A failed compute or unknown alarm masks
    // instead leave what is shown unchanged.
    if (!m_profileChart->plotShown() || !samples) {
        clearActiveData();
        return;
    }
    ActiveData::Texts texts;
    if (!ActiveData::compute(*samples, x, m_profileChart->timeOffset(),
                             DisplayOptions::instance().unitsSI(), &texts))
        return;
    ui->labelActiveData_DiveTime->setText(texts.diveTime);
    ui->labelActiveData_Depth->setText(texts.depth);
    ui->labelActiveData_AscentRate->setText(texts.ascentRate);
    ui->labelActiveData_Gas->setText(texts.gas);
    quint64 active = 0;
    quint64 suppressed = 0;
    if (!m_profileChart->alarmMasksAtTime(x, &active, &suppressed))
        return;
    const std::vector<QFrame *> &frames = alarmFrames();
    // Frames are matched to AlarmTable::frames by index, which holds because alarmFrames builds
    // its list in that same order.
    for (size_t i = 0; i < frames.size(); ++i) {
        const AlarmTable::Frame &frame = AlarmTable::frames.at(i);
        QFrame *widget = frames.at(i);
        const QString style = AlarmTable::frameStyle(active, suppressed, frame.bit, frame.alert);
        // A new style sheet re-polishes the frame and its labels: only on a real change.
        if (widget && widget->styleSheet() != style)
            widget->setStyleSheet(style);
    }
}

void MainWindow::clearActiveData()
{
    for (QLabel *label : {ui->labelActiveData_DiveTime, ui->labelActiveData_Depth,
                          ui->labelActiveData_AscentRate, ui->labelActiveData_Gas})
        label->clear();
    for (QFrame *widget : alarmFrames()) {
        if (widget)
            widget->setStyleSheet(QLatin1String(AlarmTable::noAlarmStyle));
    }
}

// A name that is not found stores a null pointer in its slot, which keeps the indexes aligned;
// callers skip nulls.
const std::vector<QFrame *> &MainWindow::alarmFrames()
{
    // Looked up once: a search by name walks the whole window for each frame.
    if (m_alarmFrames.empty()) {
        for (const AlarmTable::Frame &frame : AlarmTable::frames)
            m_alarmFrames.push_back(findChild<QFrame *>(QLatin1String(frame.name)));
    }
    return m_alarmFrames;
}

void MainWindow::updateSummary()
{
    const VyLog *log = m_diveViewLog->log();
    if (!m_profileChart->plotShown() || !log) {
        clearSummary();
        return;
    }
    const SummaryTexts texts
        = SummaryTexts::fromSummary(log->information(), DisplayOptions::instance().unitsSI());
    ui->labelDiveSummary_TotalTimeSwitchedOn->setText(texts.totalTimeSwitchedOn);
    ui->labelDiveSummary_TotalDiveTime->setText(texts.totalDiveTime);
    ui->labelDiveSummary_ElapsedOnTime->setText(texts.elapsedOnTime);
    ui->labelDiveSummary_AtmPressure->setText(texts.atmPressure);
    ui->labelDiveSummary_AtmTemperature->setText(texts.atmTemperature);
    ui->labelDiveSummary_PeakSetpoint->setText(texts.peakSetpoint);
    ui->labelDiveSummary_PeakCNS->setText(texts.peakCns);
    ui->labelDiveSummary_PeakOTU->setText(texts.peakOtu);
    ui->labelDiveSummary_SurfaceInterval->setText(texts.surfaceInterval);
    ui->labelDiveSummary_AverageDepth->setText(texts.averageDepth);
    // The GF-low title is filled from the summary texts, while the GF-high title keeps its
    // Designer text.
    ui->labelDiveSummary_GFLowTitle->setText(texts.gfLowTitle);
    ui->labelDiveSummary_GFLow->setText(texts.gfLow);
    ui->labelDiveSummary_GFHigh->setText(texts.gfHigh);
    for (QWidget *widget : {ui->labelDiveSummary_GFLowTitle, ui->labelDiveSummary_GFLow,
                            ui->labelDiveSummary_GFHighTitle, ui->labelDiveSummary_GFHigh})
        widget->show();
}

void MainWindow::clearSummary()
{
    // The GF labels are not cleared here but hidden below, and updateSummary shows them again.
    for (QLabel *label :
         {ui->labelDiveSummary_TotalTimeSwitchedOn, ui->labelDiveSummary_TotalDiveTime,
          ui->labelDiveSummary_ElapsedOnTime, ui->labelDiveSummary_AtmPressure,
          ui->labelDiveSummary_AtmTemperature, ui->labelDiveSummary_PeakSetpoint,
          ui->labelDiveSummary_PeakCNS, ui->labelDiveSummary_PeakOTU,
          ui->labelDiveSummary_SurfaceInterval, ui->labelDiveSummary_AverageDepth})
        label->clear();
    for (QWidget *widget : {ui->labelDiveSummary_GFLowTitle, ui->labelDiveSummary_GFLow,
                            ui->labelDiveSummary_GFHighTitle, ui->labelDiveSummary_GFHigh})
        widget->hide();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // The window's own layout is adjusted before the base class handles the event.
    resizeMe();
    QMainWindow::resizeEvent(event);
}

void MainWindow::onCustomPlotContextMenuRequest(QPoint pos)
{
    // Options are applied first so the menu's choices match the current settings. popup() does not
    // block, and the position is mapped from plot coordinates to the screen.
    applyChartOptions();
    QMenu *menu = m_profileChart->createContextMenu(this);
    if (!menu)
        return;
    if (m_fileMenu)
        menu->setStyleSheet(m_fileMenu->styleSheet());
    menu->popup(ui->customPlot->mapToGlobal(pos));
}

void MainWindow::onCustomPlotMousePress(QMouseEvent *event)
{
    m_profileChart->mousePress(event);
}

void MainWindow::onCustomPlotMouseMove(QMouseEvent *event)
{
    m_profileChart->mouseMove(event);
}

void MainWindow::onCustomPlotMouseRelease(QMouseEvent *event)
{
    m_profileChart->mouseRelease(event);
}

void MainWindow::onCustomPlotMouseDoubleClick(QMouseEvent *event)
{
    m_profileChart->mouseDoubleClick(event);
}

void MainWindow::onCustomPlotMouseLeave(QEvent *event)
{
    Q_UNUSED(event);
    // Leaving the plot restores the arrow, since the chart may have set another shape through
    // pointerShapeRequested.
    setCursor(Qt::ArrowCursor);
}

void MainWindow::onCustomPlotResetZoom()
{
    m_profileChart->resetZoom();
}

void MainWindow::onCustomPlotSecondaryGroup(int item)
{
    m_traces.setSecondaryGroup(item);
    // The time range is kept while the value ranges are rebuilt for the new group.
    loadCustomPlot(true, false);
}

// The chart options edit the trace groups, colours and orders in place; however the dialog is
// closed, the group shown last becomes the one plotted and the chart is rebuilt.
void MainWindow::chartOptions()
{
    ChartOptionsDialog dialog;
    // The dialog is told whether the document has a booster battery.
    dialog.m_batteryPercent = m_document->hasBoosterBattery();
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.setTraceData(&m_traces.store(), &m_traces.plotCatalogue(), m_traces.secondaryGroup());
    dialog.exec();

    QCPAxisRect *rect = ui->customPlot->axisRect();
    // A null vertical axis restricts dragging and zooming to the x axis, so the mouse cannot move
    // the value axes.
    rect->setRangeDragAxes(ui->customPlot->xAxis, nullptr);
    rect->setRangeZoomAxes(ui->customPlot->xAxis, nullptr);
    // Whatever the dialog result, its last group becomes the secondary group.
    m_traces.setSecondaryGroup(dialog.m_currentGroup);
    loadCustomPlot(true, false);
    activateWindow();
}

void MainWindow::onCustomPlotXAxisRangeChanged(QCPRange range)
{
    applyChartOptions();
    m_profileChart->timeRangeChanged(range);
}

void MainWindow::onCustomPlotYAxisRangeChanged(QCPRange range)
{
    m_profileChart->depthRangeChanged(range);
}

void MainWindow::onCustomPlotYAxis2RangeChanged(QCPRange range)
{
    // One slot serves several axes, so sender() identifies the axis whose range changed;
    // qobject_cast gives null if the sender is not a QCPAxis.
    m_profileChart->traceRangeChanged(qobject_cast<QCPAxis *>(sender()), range);
}

void MainWindow::onCustomPlotTissuePressuresYAxisRangeChanged(QCPRange range)
{
    // Static call given the stored absolute-or-relative setting for tissue pressures.
    ProfileChart::tissueRangeChanged(qobject_cast<QCPAxis *>(sender()), range,
                                     m_options->tissuePressuresAbsolute);
}
