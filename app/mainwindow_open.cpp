// Opening logs: the one load request every road ends in, the load results from the log worker,
// the window's side of the save-changes prompt (the prompt itself and the shown log belong to
// LogDocument), the window title and the recent-file list.

#include "app/mainwindow.h"

#include "app/logdocument.h"
#include "diveview/tabdata.h"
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
constexpr int SaveFailedMessageMs = 10000;

const char RecentFileListKey[] = "Settings/RecentFileList";
const char DefaultDirectoryKey[] = "Settings/Default Directory";

} // namespace

void MainWindow::loadFile(const QString &fileName)
{
    if (m_messageLevel >= 2)
        qDebug().noquote() << "MainWindow::loadFile() File load selected -" << fileName;
    m_document->request(fileName);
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

bool MainWindow::saveShownLog()
{
    return m_document->save(m_anonymise);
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
    if (!m_document->acceptResult(fileName))
        return; // an answer to an older request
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
    const QSharedPointer<VyLog> &shown = m_document->log();
    if (!shown || filename != shown->fileName())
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
