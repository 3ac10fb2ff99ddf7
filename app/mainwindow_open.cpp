// Opening logs: the one load request every road ends in, the load results from the log worker,
// the save-changes prompt that guards every move away from an edited log, the window title and
// the recent-file list.

#include "app/mainwindow.h"

#include "app/widgets/yesno.h"
#include "app/widgets/yesnocancel.h"
#include "core/deviceids.h"
#include "core/questionanswer.h"
#include "logmodel/vylog.h"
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
#include <QStatusBar>
#include <QToolButton>

namespace {

constexpr int MaxRecentFiles = 4;
constexpr int AnswerYes = QuestionAnswer::Yes;
constexpr int AnswerNo = QuestionAnswer::No;
constexpr int ColourDisplayDeviceId = DeviceIds::ColourDisplay;
constexpr int SaveFailedMessageMs = 10000;

const char RecentFileListKey[] = "Settings/RecentFileList";
const char DefaultDirectoryKey[] = "Settings/Default Directory";

} // namespace

void MainWindow::loadFile(const QString &fileName)
{
    if (m_messageLevel >= 2)
        qDebug().noquote() << "MainWindow::loadFile() File load selected -" << fileName;
    m_requestedFile = fileName;
    m_loadPending = true;
    setDiveInformationEditable(false);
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

bool MainWindow::saveShownLog()
{
    if (!m_shownLog)
        return false;
    // Tests replace the writer to script a failing save.
    if (m_saveLog)
        return m_saveLog(*m_shownLog, m_anonymise);
    return m_shownLog->saveFile(m_anonymise);
}

bool MainWindow::close(bool allowCancel)
{
    if (!m_shownLog || !m_logValid || !(m_windowModified || m_shownLog->isModified()))
        return true;

    const QString question
        = tr("The dive information has been changed\n\nDo you wish to save the data?");
    const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::MSWindowsFixedSizeDialogHint;
    int answer = 0;
    if (allowCancel) {
        YesNoCancel dialog(this);
        dialog.setWindowFlags(flags);
        dialog.setQuestion(question);
        dialog.setModal(true);
        dialog.exec();
        answer = dialog.m_response;
    } else {
        YesNo dialog(this);
        dialog.setWindowFlags(flags);
        dialog.setQuestion(question);
        dialog.setModal(true);
        dialog.exec();
        answer = dialog.m_response;
    }

    if (answer == AnswerYes) {
        // A failed save keeps the edits and the modified mark, and stops the caller.
        if (!saveShownLog()) {
            qWarning().noquote() << "MainWindow::close() - save failed -" << m_currentFile;
            statusBar()->showMessage(tr("The file could not be saved"), SaveFailedMessageMs);
            return false;
        }
        m_windowModified = false;
        setWindowModified(false);
        setSaveControlsEnabled(m_anonymise);
        return true;
    }
    if (answer == AnswerNo) {
        qDebug().noquote() << "MainWindow::close() - emit workerLVCloseFile(m_currentFile)";
        // Release the log before the worker may delete it, so nothing draws a discarded log.
        showLog(QSharedPointer<VyLog>());
        updateAll(false, false);
        emit workerLVCloseFile(m_currentFile);
        return true;
    }
    return false;
}

void MainWindow::showLog(const QSharedPointer<VyLog> &log)
{
    if (m_shownLog)
        disconnect(m_shownLog.data(), &VyLog::sendModified, this, &MainWindow::logModified);
    m_shownLog = log;
    m_logValid = log && log->isLoaded();
    m_logHasWarnings = log && !log->warnings().isEmpty();
    m_boosterBattery = log && log->memoryImage().sysInfoBit6(ColourDisplayDeviceId);
    m_windowModified = false;
    setWindowModified(false);
    setSaveControlsEnabled(m_anonymise);
    if (log)
        connect(log.data(), &VyLog::sendModified, this, &MainWindow::logModified,
                Qt::UniqueConnection);
}

void MainWindow::workerLVLoadFileResult(int result, QString fileName, bool inMemory)
{
    Q_UNUSED(result);
    Q_UNUSED(inMemory);
    if (fileName != m_requestedFile)
        return; // an answer to an older request
    m_loadPending = false;
    setDiveInformationEditable(true);
    const QSharedPointer<VyLog> log = m_workerLV->findCachedLog(fileName);
    if (log)
        updateDirectoryFileList(log->fileName());
    showLog(log);
    updateAll(false, false);
}

void MainWindow::workerLVReloadFileResult(int result, QString filename)
{
    Q_UNUSED(result);
    if (!m_shownLog || filename != m_shownLog->fileName())
        return;
    // The worker reloads into a fresh log and swaps it into its cache: take the new one.
    if (const QSharedPointer<VyLog> log = m_workerLV->findCachedLog(filename))
        showLog(log);
    updateAll(false, false);
}

void MainWindow::workerLVGeneralMessage(QString msg)
{
    qDebug().noquote() << msg;
}

void MainWindow::logModified(bool modified)
{
    m_windowModified = modified;
    setWindowModified(modified);
    setSaveControlsEnabled(modified || m_anonymise);
}

void MainWindow::mainTabChanged(int index)
{
    // The detail tabs are refreshed when they become current; the window creates none of them
    // yet, so there is nothing to refresh.
    Q_UNUSED(index);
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
    QSettings settings;
    QStringList files = settings.value(QLatin1String(RecentFileListKey)).toStringList();
    files.removeAll(fileName);
    files.prepend(fileName);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    settings.setValue(QLatin1String(RecentFileListKey), files);
    settings.setValue(QLatin1String(DefaultDirectoryKey), QFileInfo(fileName).absolutePath());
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
