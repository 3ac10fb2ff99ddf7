// The tissue-pressure chart of the dive view: thin calls into TissuePressureChart, fed with the
// drawn log's session, the profile chart's cursor time and offset and the stored mode.

#include "app/mainwindow.h"

#include "app/mainwindowsettings.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/tissuepressurechart.h"
#include "logmodel/vylog.h"
#include "ui_mainwindow.h"

#include <qcustomplot.h>

void MainWindow::setupTissuePressuresPlot(QCustomPlot *plot)
{
    TissuePressureChart *chart = TissuePressureChart::forPlot(plot);
    if (!chart)
        return;
    chart->setup(m_options->tissuePressuresAbsolute);
    // The profile chart shows and hides this chart's legend with its own; the value axis passes
    // through the window's range guard.
    m_profileChart->setTissueChart(plot);
    connect(plot->yAxis, SIGNAL(rangeChanged(QCPRange)), this,
            SLOT(onCustomPlotTissuePressuresYAxisRangeChanged(QCPRange)), Qt::UniqueConnection);
}

void MainWindow::updateTissuePressures(double x)
{
    TissuePressureChart *chart = TissuePressureChart::forPlot(ui->customPlotTissuePressures);
    if (!chart)
        return;
    TissuePressureChart::Input input;
    const VyLog *log = m_diveViewLog->log();
    input.session = log ? log->currentSession() : nullptr;
    input.plotShown = m_profileChart->plotShown();
    input.time = x;
    input.timeOffset = m_profileChart->timeOffset();
    input.absolute = m_options->tissuePressuresAbsolute;
    chart->update(input);
}
