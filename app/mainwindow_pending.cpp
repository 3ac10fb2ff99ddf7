// Operations of the window whose full work comes with the menus and tool bar, the opening of
// logs, the dive directory, the log book and the advanced settings. Until each of those is in
// place it does the least the frame needs, so that the frame can be built, run and tested.

#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

void MainWindow::createActions() { }

void MainWindow::createMenus() { }

void MainWindow::createToolBars() { }

void MainWindow::retranslate()
{
    ui->retranslateUi(this);
}

void MainWindow::switchTranslator(QTranslator &translator, const QString &fileName)
{
    Q_UNUSED(translator);
    Q_UNUSED(fileName);
}

void MainWindow::loadLanguage(QString newLanguage, bool initialLoad)
{
    Q_UNUSED(initialLoad);
    m_language = newLanguage;
}

void MainWindow::loadFile(const QString &fileName)
{
    if (m_messageLevel >= 2)
        qDebug().noquote() << "MainWindow::loadFile() File load selected -" << fileName;
    m_requestedFile = fileName;
    emit workerLVLoadFile(fileName);
}

void MainWindow::autoOpenFile(QString fileName)
{
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    loadFile(fileName);
}

void MainWindow::autoOpenFileWindows()
{
    if (m_commandLineFile.isEmpty())
        return;
    m_commandLineFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    loadFile(m_commandLineFile);
}

bool MainWindow::close(bool allowCancel)
{
    Q_UNUSED(allowCancel);
    return true;
}

void MainWindow::workerLVLoadFileResult(int result, QString fileName, bool inMemory)
{
    Q_UNUSED(result);
    Q_UNUSED(fileName);
    Q_UNUSED(inMemory);
}

void MainWindow::workerLVReloadFileResult(int result, QString filename)
{
    Q_UNUSED(result);
    Q_UNUSED(filename);
}

void MainWindow::workerLVGeneralMessage(QString msg)
{
    qDebug().noquote() << msg;
}

void MainWindow::mainTabChanged(int index)
{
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
    Q_UNUSED(enabled);
}

void MainWindow::setupFileTree()
{
    QSettings settings;
    m_treeRoot = settings
                     .value(QStringLiteral("Settings/File Tree Root"),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .toString();
    ui->curDirLabel->setText(m_treeRoot);
}

void MainWindow::setDirTreeVisible()
{
    ui->dockWidgetDirTree->setFloating(m_diveDirectoryFloating);
    const QSignalBlocker blocker(ui->dockWidgetDirTree);
    ui->dockWidgetDirTree->setVisible(m_diveDirectoryVisible);
}

void MainWindow::dirTreeVisibilityChanged(bool visible)
{
    m_diveDirectoryVisible = visible;
}

void MainWindow::setupLogBookHeader() { }

void MainWindow::updateSessionInfo() { }

void MainWindow::PrivateSettings() { }
