// The window's refresh: the one step run after a load, a reload or a change of session, and the
// enabled states of the controls that depend on the shown log and its folder.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "app/mainwindowsettings.h"
#include "diveview/alarmtable.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/tabgasmanagement.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

void MainWindow::updateAll(bool keepTimeRange, bool keepValueRanges)
{
    // Every caller changed something the sample table lists (log, session, units, language or
    // the profile choice).
    m_tabDataDirty = true;
    updateControls();
    updateSessionInfo();
    updateWindowTitle();
    loadCustomPlot(keepTimeRange, keepValueRanges);
    updateLogBook();
    updateDiveInformation();
    updateSummary();
    ui->textEditSubAlarms->setPlainText(
        m_profileChart->plotShown()
            ? AlarmTable::alarmTexts(m_diveViewLog->alarmMask(), 0).join(QLatin1Char('\n'))
            : QString());
    updateDataTabIfShown();
    if (m_tabGasManagement)
        m_tabGasManagement->update();
}

void MainWindow::updateControls()
{
    const int index = currentFileIndex();
    const int count = int(m_folderList.size());
    if (m_previousBtn)
        m_previousBtn->setEnabled(count > 0 && index > 0);
    if (m_nextBtn)
        m_nextBtn->setEnabled(count > 0 && index < count - 1);

    for (QAction *action :
         {m_printGraphicAct, m_printDataAct, m_printLogBookAct, m_extractControllerLoggingAct}) {
        if (action)
            action->setEnabled(m_document->isValid());
    }
    if (m_printMenu)
        m_printMenu->menuAction()->setEnabled(m_document->isValid());
    ui->logBookPrintBtn->setEnabled(m_document->isValid());

    const bool exportable = m_document->isValid() && !m_document->hasWarnings();
    if (m_saveUddfAct)
        m_saveUddfAct->setEnabled(exportable);
    if (m_saveUddfBtn)
        m_saveUddfBtn->setEnabled(exportable);

    ui->sessionToolBar->hide();
    ui->checkBoxShowAllSlots->hide();
    const bool showDetails = m_options->showProfileDetails;
    ui->detailsArea->setVisible(showDetails);
    ui->showHideDetailsLabel->setText(showDetails ? tr("Hide Details") : tr("Show Details"));
    // A new icon reads its image file and repaints the button: only when the arrow turns.
    if (m_detailsArrowDown != std::optional<bool>(showDetails)) {
        ui->showHideDetailsBtn->setIcon(QIcon(showDetails
                                                  ? QStringLiteral(":/Images/downarrowsmall.png")
                                                  : QStringLiteral(":/Images/uparrowsmall.png")));
        m_detailsArrowDown = showDetails;
    }
}
