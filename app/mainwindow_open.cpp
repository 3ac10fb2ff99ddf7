// Opening logs: the one load request every road ends in, the load results from the log worker
// (shown once the chart's series of the log are worked out off this thread),
// the window's side of the save-changes prompt (the prompt itself and the shown log belong to
// LogDocument), the window title and the recent-file list.

#include "app/mainwindow.h"

#include "app/logbookrow.h"
#include "app/logdocument.h"
#include "core/displayoptions.h"
#include "core/settingswriter.h"
#include "diveview/diveviewlog.h"
#include "diveview/logprofilesource.h"
#include "diveview/profilechart.h"
#include "diveview/profilepreparer.h"
#include "diveview/profileseries.h"
#include "diveview/tabdata.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "logmodel/workerlv.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

constexpr int MaxRecentFiles = 4;
// How long a step of showing a log may take of the window's thread to sample the chart's lines.
constexpr int ShowStepBudgetMs = 4;
constexpr int LogBookColumnsPerStep = 1;
// Samples times plotted traces up to which a log's chart series are worked out on this thread.
constexpr qint64 InlinePlotPoints = 60000;
constexpr int SaveFailedMessageMs = 10000;

const char RecentFileListKey[] = "Settings/RecentFileList";
const char DefaultDirectoryKey[] = "Settings/Default Directory";

} // namespace

void MainWindow::loadFile(const QString &fileName)
{
    if (m_messageLevel >= 2)
        qDebug().noquote() << "MainWindow::loadFile() File load selected -" << fileName;
    m_document->request(fileName);
    // A show still on its way is of an older request: it stops here and leaves nothing of its
    // log on screen while this one loads.
    dropPendingShow();
    setDiveInformationEditable(false);
    // Until the result is taken the pages hold no log: nothing edits the one being replaced.
    setDiveViewTabsLog({});
    updateDataTabIfShown();
    emit workerLVLoadFile(fileName);
}

void MainWindow::open()
{
    const QScreen *screen = QGuiApplication::screens().value(0);
    qDebug() << "Screen Size" << (screen ? screen->availableSize() : QSize()) << "App Size"
             << frameGeometry();
    if (!close(true))
        return;
    const QString folder = QSettings().value(QLatin1String(DefaultDirectoryKey)).toString();
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("Vy Log Files (*.ccl)"));
    dialog.setViewMode(QFileDialog::List);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    loadFile(file);
    selectFileInTree(file, true);
    setCurrentFile(file);
}

void MainWindow::openRecentFile()
{
    if (!close(true))
        return;
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    loadFile(path);
    selectFileInTree(path, true);
}

void MainWindow::autoOpenFile(QString fileName)
{
    // A file-open event may arrive while an edited log is shown: ask before replacing it.
    if (!close(true))
        return;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    loadFile(fileName);
    selectFileInTree(fileName, true);
}

void MainWindow::autoOpenFileWindows()
{
    if (m_commandLineFile.isEmpty())
        return;
    m_commandLineFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    loadFile(m_commandLineFile);
    selectFileInTree(m_commandLineFile, true);
}

bool MainWindow::close(bool allowCancel)
{
    switch (m_document->close(allowCancel, m_anonymise)) {
    case LogDocument::CloseResult::NothingToSave:
    case LogDocument::CloseResult::Saved:
        return true;
    case LogDocument::CloseResult::SaveFailed:
        qWarning().noquote() << "MainWindow::close() - save failed -" << m_currentFile;
        statusBar()->showMessage(tr("The file could not be saved"), SaveFailedMessageMs);
        return false;
    case LogDocument::CloseResult::Discarded:
        qDebug().noquote() << "MainWindow::close() - emit workerLVCloseFile(m_currentFile)";
        m_takenShow = 0;
        setDiveViewTabsLog({});
        updateAll(false, false);
        emit workerLVCloseFile(m_currentFile);
        return true;
    case LogDocument::CloseResult::Cancelled:
        break;
    }
    return false;
}

void MainWindow::showLog(const QSharedPointer<VyLog> &log)
{
    m_document->show(log);
    setDiveViewTabsLog(log);
}

void MainWindow::workerLVLoadFileResult(int result, QString fileName, bool inMemory)
{
    Q_UNUSED(result);
    Q_UNUSED(inMemory);
    if (fileName != m_document->requestedFile())
        return; // an answer to an older request
    prepareShow(fileName, m_workerLV->findCachedLog(fileName), false);
}

void MainWindow::workerLVReloadFileResult(int result, QString filename)
{
    Q_UNUSED(result);
    const QSharedPointer<VyLog> &shown = m_document->log();
    if (!shown || filename != shown->fileName())
        return;
    // A load on its way replaces the shown log anyway.
    if (!m_pendingShow.fileName.isEmpty() && !m_pendingShow.reload)
        return;
    // The worker reloads into a fresh log and swaps it into its cache: take the new one.
    if (const QSharedPointer<VyLog> log = m_workerLV->findCachedLog(filename)) {
        prepareShow(filename, log, true);
        return;
    }
    updateAll(false, false);
}

ProfilePreparer *MainWindow::profilePreparer()
{
    if (!m_profilePreparer) {
        m_profilePreparer = new ProfilePreparer(this);
        connect(m_profilePreparer, &ProfilePreparer::prepared, this, &MainWindow::profilePrepared);
    }
    return m_profilePreparer;
}

void MainWindow::dropPendingShow()
{
    const PendingShow dropped = std::exchange(m_pendingShow, PendingShow());
    // Its queued step and the preparer's answer find another number and do nothing.
    m_pendingShow.step = ++m_showSteps;
    if (m_showStepTimer)
        m_showStepTimer->stop();
    m_showStep = nullptr;
    if (dropped.chartDrawn) {
        m_chartAhead = ChartAhead();
        loadCustomPlot(false, false);
    }
    if (dropped.logBookDrawn) {
        m_logBookAhead = LogBookAhead();
        updateLogBook();
    }
}

void MainWindow::prepareShow(const QString &requested, const QSharedPointer<VyLog> &shown,
                             bool reload)
{
    // Copies: the caller may pass the members of the show that is dropped here.
    const QString fileName = requested;
    const QSharedPointer<VyLog> log = shown;
    dropPendingShow();
    m_pendingShow.fileName = fileName;
    m_pendingShow.log = log;
    m_pendingShow.reload = reload;
    if (!log || !log->isLoaded()) {
        // Nothing to plot or list: the empty views cost nothing to draw.
        finishShow(m_pendingShow.step);
        return;
    }
    // The chart's series and the log book's rows. The plot is the one the chart makes of the log
    // with the options as they stand; should they change before the log is shown, the chart
    // works its series out itself.
    std::shared_ptr<LogProfileSource> source;
    ProfileSeries::Plan plan;
    qint64 plotPoints = 0;
    const VyLogSession *session = log->currentSession();
    if (session && session->sampleCount() > 0) {
        applyChartOptions();
        source = std::make_shared<LogProfileSource>(
            LogProfileSource::fromSession(session, true, log->warnings()));
        plan = m_profileChart->plotPlan(*source);
        plotPoints = qint64(session->sampleCount()) * plan.entries.size();
    }
    auto rows = std::make_shared<LogBookRows>();
    rows->metric = DisplayOptions::instance().unitsSI();
    m_pendingShow.logBook = rows;
    // A short dive without a log book takes a millisecond or two to work out: here, rather than
    // wait for another thread to be given a processor.
    if (plotPoints <= InlinePlotPoints && !LogBookRow::hasLogBook(log->memoryImage())) {
        if (source)
            m_pendingShow.series
                = std::make_shared<const ProfileSeries>(ProfileSeries::compute(*source, plan));
        fillShownLogBook(m_pendingShow.step);
        return;
    }
    // Off this thread.
    const QSharedPointer<VyLog> kept = log;
    m_pendingShow.ticket = profilePreparer()->prepare(
        std::move(source), std::make_shared<QSharedPointer<VyLog>>(log), plan,
        [rows, kept] { rows->rows = LogBookRow::readAll(kept->memoryImage(), rows->metric); });
}

bool MainWindow::showStillWanted(const PendingShow &show) const
{
    if (show.reload) {
        const QSharedPointer<VyLog> &shown = m_document->log();
        return shown && shown->fileName() == show.fileName;
    }
    return show.fileName == m_document->requestedFile();
}

void MainWindow::profilePrepared(quint64 ticket, const std::shared_ptr<const ProfileSeries> &series)
{
    if (ticket == 0 || ticket != m_pendingShow.ticket)
        return; // overtaken by a newer show
    m_pendingShow.ticket = 0;
    if (!showStillWanted(m_pendingShow)) {
        dropPendingShow();
        return;
    }
    // A reload may have swapped the cached log while its series were worked out.
    if (!m_pendingShow.reload) {
        const QSharedPointer<VyLog> cached = m_workerLV->findCachedLog(m_pendingShow.fileName);
        if (cached && cached != m_pendingShow.log) {
            prepareShow(m_pendingShow.fileName, cached, false);
            return;
        }
    }
    // In steps that each return to the event loop, so that no step (with the paint that may
    // follow it) keeps the thread long: the log book's rows, its columns; the chart's plot from
    // the prepared series, the lines it samples, its replot; then the window takes the log and
    // refreshes every other view in one step.
    m_pendingShow.series = series;
    fillShownLogBook(m_pendingShow.step);
}

void MainWindow::nextShowStep(void (MainWindow::*step)(quint64))
{
    // A zero timer rather than a posted call: posted calls run back to back with the paints
    // between them, while a timer waits its turn with the other timers and the input.
    if (!m_showStepTimer) {
        m_showStepTimer = new QTimer(this);
        m_showStepTimer->setSingleShot(true);
        m_showStepTimer->setInterval(0);
        connect(m_showStepTimer, &QTimer::timeout, this, &MainWindow::runShowStep);
    }
    m_showStep = step;
    m_showStepToken = m_pendingShow.step;
    m_showStepTimer->start();
}

void MainWindow::runShowStep()
{
    const auto step = std::exchange(m_showStep, nullptr);
    if (step)
        (this->*step)(m_showStepToken);
}

void MainWindow::fillShownLogBook(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    const std::shared_ptr<const LogBookRows> rows = m_pendingShow.logBook;
    if (!rows || rows->rows.isEmpty()) {
        plotShownLog(step);
        return;
    }
    m_pendingShow.logBookDrawn = true;
    fillLogBook(rows->rows);
    m_logBookAhead = LogBookAhead {step, rows->metric};
    m_pendingShow.logBookColumnsSized = 0;
    nextShowStep(&MainWindow::sizeShownLogBook);
}

void MainWindow::sizeShownLogBook(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    // Each column measures its rows' texts: one a step.
    const int first = m_pendingShow.logBookColumnsSized;
    m_pendingShow.logBookColumnsSized = sizeLogBook(first, first + LogBookColumnsPerStep);
    if (m_pendingShow.logBookColumnsSized < LogBookRow::Columns)
        nextShowStep(&MainWindow::sizeShownLogBook);
    else
        nextShowStep(&MainWindow::plotShownLog);
}

void MainWindow::plotShownLog(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    const std::shared_ptr<const ProfileSeries> series = std::move(m_pendingShow.series);
    const QSharedPointer<VyLog> &log = m_pendingShow.log;
    if (!series) {
        nextShowStep(&MainWindow::finishShow);
        return;
    }
    m_pendingShow.chartDrawn = true;
    m_diveViewLog->show(log, log->isLoaded());
    m_profileChart->setSource(&m_diveViewLog->profile());
    applyChartOptions();
    {
        // The views follow the cursor once the window has taken the log.
        const QSignalBlocker quiet(m_profileChart.get());
        if (!m_profileChart->beginLoad(false, false, series)) {
            nextShowStep(&MainWindow::finishShow);
            return;
        }
    }
    m_chartAhead = ChartAhead {step, log->currentSessionIndex()};
    nextShowStep(&MainWindow::prepareShownLines);
}

void MainWindow::prepareShownLines(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    // Another refresh of the chart came in between: the last step plots the log itself.
    if (m_chartAhead.show != step) {
        nextShowStep(&MainWindow::finishShow);
        return;
    }
    if (m_profileChart->prepareLines(ShowStepBudgetMs))
        nextShowStep(&MainWindow::prepareShownLines);
    else
        nextShowStep(&MainWindow::replotShownLog);
}

void MainWindow::replotShownLog(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    if (m_chartAhead.show != step) {
        nextShowStep(&MainWindow::finishShow);
        return;
    }
    {
        const QSignalBlocker quiet(m_profileChart.get());
        m_profileChart->finishLoad();
    }
    nextShowStep(&MainWindow::finishShow);
}

void MainWindow::finishShow(quint64 step)
{
    if (step != m_pendingShow.step)
        return;
    if (!showStillWanted(m_pendingShow)) {
        // Another log, or none, is asked for by now: what this show drew goes.
        dropPendingShow();
        return;
    }
    const PendingShow show = std::exchange(m_pendingShow, PendingShow());
    m_pendingShow.step = ++m_showSteps;
    if (!show.reload) {
        m_document->acceptResult(show.fileName);
        setDiveInformationEditable(true);
        if (show.log)
            updateDirectoryFileList(show.log->fileName());
    }
    m_takenShow = show.step;
    showLog(show.log);
    updateAll(false, false);
}

void MainWindow::logModified(bool modified)
{
    m_document->setModified(modified);
}

void MainWindow::showModifiedMark(bool modified)
{
    setWindowModified(modified);
    setSaveControlsEnabled(modified || m_anonymise);
}

void MainWindow::mainTabChanged(int index)
{
    // The tab widget's own current index decides, as for every refresh of the table.
    Q_UNUSED(index);
    updateDataTabIfShown();
    applyDiveInformationEditable();
}

void MainWindow::updateDataTabIfShown()
{
    if (!m_tabData || m_tabDataIndex == -1 || !m_tabDataDirty
        || ui->tabWidgetMain->currentIndex() != m_tabDataIndex)
        return;
    m_tabData->update();
    m_tabDataDirty = false;
}

void MainWindow::updateWindowTitle()
{
    QString title;
    if (!m_currentFile.isEmpty()) {
        if (!m_anonymise)
            title += QFileInfo(m_currentFile).fileName();
        title += QStringLiteral("[*] - ");
    }
    setWindowTitle(title + programTitle());
}

void MainWindow::setSaveControlsEnabled(bool enabled)
{
    if (m_saveAct)
        m_saveAct->setEnabled(enabled);
    if (m_saveBtn)
        m_saveBtn->setEnabled(enabled);
}

void MainWindow::setCurrentFile(const QString &fileName)
{
    m_currentFile = fileName;
    setWindowFilePath(m_currentFile);
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    QStringList files = settings.value(QLatin1String(RecentFileListKey)).toStringList();
    files.removeAll(fileName);
    files.prepend(fileName);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    settings.setValue(QLatin1String(RecentFileListKey), files);
    settings.setValue(QLatin1String(DefaultDirectoryKey), QFileInfo(fileName).absolutePath());
    // In the store before the windows read the list again.
    writer.commit();
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            window->updateRecentFileActions();
    }
}

void MainWindow::updateRecentFileActions()
{
    const QStringList files = QSettings().value(QLatin1String(RecentFileListKey)).toStringList();
    const int count = qMin(int(files.size()), MaxRecentFiles);
    for (int i = 0; i < MaxRecentFiles; ++i) {
        if (!m_recentFileActs[i])
            continue;
        if (i < count) {
            m_recentFileActs[i]->setText(
                QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
            m_recentFileActs[i]->setData(files.at(i));
            m_recentFileActs[i]->setVisible(true);
        } else {
            m_recentFileActs[i]->setVisible(false);
        }
    }
    if (m_recentSeparatorAct)
        m_recentSeparatorAct->setVisible(count > 0);
}
