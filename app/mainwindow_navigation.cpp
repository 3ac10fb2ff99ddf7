// The dive directory: the folder tree in its dock, the choice of a log in it, the up-folder
// button, and Next/Previous through the ".ccl" files of the shown log's folder (the same listing
// and serial-number rule the log worker preloads by).

#include "app/mainwindow.h"

#include "app/filetreeiconprovider.h"
#include "app/foldersteps.h"
#include "app/logdocument.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"
#include "widgets/proxysortedfilesystemmodel.h"
#include "logmodel/neighbourplan.h"
#include "logmodel/workerlv.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>

namespace {

const char CclFilter[] = "*.ccl";
constexpr int HiddenTreeColumns[] = {1, 2, 3}; // size, type, date

} // namespace

void MainWindow::setupFileTree()
{
    const QString root
        = QSettings()
              .value(QStringLiteral("Settings/File Tree Root"),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .toString();
    m_fileModel = new ProxySortedFileSystemModel(this);
    m_fileIconProvider = std::make_unique<FileTreeIconProvider>();
    m_fileModel->setIconProvider(m_fileIconProvider.get());
    m_fileModel->setRootPath(root);
    connect(m_fileModel, &QFileSystemModel::directoryLoaded, this,
            &MainWindow::fileModelDirectoryLoaded);
    m_fileModel->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    m_fileModel->setNameFilters({QLatin1String(CclFilter)});
    m_fileModel->setNameFilterDisables(false);
    m_fileModel->setReadOnly(true);

    m_sortProxy = new DirsFirstSortFilterProxyModel(this);
    m_sortProxy->setSourceModel(m_fileModel);
    m_sortProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sortProxy->sort(0, Qt::AscendingOrder);
    // New entries are sorted in as the file model reports them; the file model keeps its own
    // rows in listing order (see ProxySortedFileSystemModel), so a folder is sorted once.
    m_sortProxy->setDynamicSortFilter(true);

    ui->treeView->setModel(m_sortProxy);
    for (int column : HiddenTreeColumns)
        ui->treeView->hideColumn(column);
    ui->treeView->setHeaderHidden(true);
    ui->treeView->header()->setStretchLastSection(false);
    ui->treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every row is an icon and a name in the same font: the view need not measure each row's
    // height, which it would do for every row of a large folder at each change of its layout.
    ui->treeView->setUniformRowHeights(true);

    m_treeRoot.clear(); // so that the root below is always applied to the view
    setTreeRoot(root);
    // The choice is handled once control is back in the event loop. By then the file model may
    // have filled in or re-sorted the folder, which moves the proxy's rows: a plain index taken
    // with the signal could point at another entry (often the folder itself, so the click would
    // load nothing). Persistent indexes follow the rows they were taken for.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                const QPersistentModelIndex chosen(current);
                const QPersistentModelIndex before(previous);
                QMetaObject::invokeMethod(
                    this, [this, chosen, before] { onTreeViewChanged(chosen, before); },
                    Qt::QueuedConnection);
            });
}

void MainWindow::setTreeRoot(const QString &path)
{
    if (path == m_treeRoot)
        return;
    m_treeRoot = path;
    ui->treeView->setRootIndex(m_sortProxy->mapFromSource(m_fileModel->index(path, 0)));
    ui->curDirLabel->setText(path);
}

void MainWindow::selectFileInTree(const QString &fileName, bool setRoot)
{
    QItemSelectionModel *selection = ui->treeView->selectionModel();
    const QSignalBlocker blocker(selection);
    if (setRoot)
        setTreeRoot(QFileInfo(fileName).absolutePath());
    const QModelIndex index = m_sortProxy->mapFromSource(m_fileModel->index(fileName, 0));
    ui->treeView->scrollTo(index);
    ui->treeView->setCurrentIndex(index);
    emit m_sortProxy->layoutChanged();
}

void MainWindow::on_treeView_doubleClicked(const QModelIndex &index)
{
    const QModelIndex source = m_sortProxy->mapToSource(index);
    if (m_fileModel->isDir(source))
        setTreeRoot(m_fileModel->fileInfo(source).absoluteFilePath());
}

void MainWindow::on_upDirBtn_clicked()
{
    setTreeRoot(
        FolderSteps::upFolder(m_treeRoot, m_fileModel->myComputer(Qt::DisplayRole).toString()));
    ui->treeView->scrollTo(ui->treeView->currentIndex());
    ui->treeView->setFocus(Qt::OtherFocusReason);
}

void MainWindow::fileModelDirectoryLoaded(const QString &str)
{
    Q_UNUSED(str);
    m_folderLoaded = true;
}

void MainWindow::onTreeViewChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_folderLoaded)
        return;
    QItemSelectionModel *selection = ui->treeView->selectionModel();
    if (!selection->hasSelection()) {
        selection->reset();
        return;
    }
    // An entry that went away before its choice was handled loads nothing.
    if (!current.isValid())
        return;
    const QModelIndex source = m_sortProxy->mapToSource(current);
    const QString path = m_fileModel->fileInfo(source).absoluteFilePath();
    if (path == m_currentFile)
        return;
    // A folder loads nothing, so it needs no prompt and must not unload the shown log.
    if (m_fileModel->isDir(source))
        return;
    if (close(true)) {
        loadFile(path);
    } else {
        const QSignalBlocker blocker(selection);
        ui->treeView->setCurrentIndex(previous);
    }
}

void MainWindow::updateDirectoryFileList(const QString &fileName)
{
    // The folder is not listed here: the refresh that follows every load result re-reads it
    // (updateControls), so listing it here too would only read a large folder twice.
    m_currentFile = fileName;
}

void MainWindow::refreshDirectoryFileList()
{
    m_folderList = FolderSteps::listing(m_currentFile);
}

NeighbourPlan MainWindow::folderPlan()
{
    refreshDirectoryFileList();
    // A file named on the command line may be relative to the working folder.
    return NeighbourPlan(m_folderList, WorkerLV::normalisedPath(m_document->requestedFile()));
}

int MainWindow::currentFileIndex()
{
    return folderPlan().position();
}

void MainWindow::loadFileAt(int index)
{
    if (index >= 0 && index < m_folderList.size())
        loadFile(m_folderList.at(index));
}

QString MainWindow::serialNumberPrefix(const QString &path)
{
    return NeighbourPlan::serialNumberPrefix(path);
}

void MainWindow::goToNext()
{
    const FolderSteps::Step step = FolderSteps::step(folderPlan(), FolderSteps::Next);
    if (!step.file.isEmpty()) {
        // Prompt only when a load really follows.
        if (!close(true))
            return;
        loadFile(step.file);
    } else if (step.blocked && m_messageLevel >= 2) {
        qDebug().noquote() << "Serial Filter: NextBtn blocked";
    }
    selectFileInTree(m_document->requestedFile(), false);
}

void MainWindow::goToPrevious()
{
    const FolderSteps::Step step = FolderSteps::step(folderPlan(), FolderSteps::Previous);
    if (!step.file.isEmpty()) {
        if (!close(true))
            return;
        loadFile(step.file);
    } else if (step.blocked && m_messageLevel >= 2) {
        qDebug().noquote() << "Serial Filter: PreviousBtn blocked";
    }
    selectFileInTree(m_document->requestedFile(), false);
}

void MainWindow::dirTreeBtnClicked()
{
    m_diveDirectoryVisible = m_dirTreeBtn->isChecked();
    setDirTreeVisible();
}

void MainWindow::dirTreeVisibilityChanged(bool visible)
{
    m_diveDirectoryVisible = visible;
    updateDirTreeButton();
}

void MainWindow::setDirTreeVisible()
{
    ui->dockWidgetDirTree->setFloating(m_diveDirectoryFloating);
    {
        const QSignalBlocker blocker(ui->dockWidgetDirTree);
        ui->dockWidgetDirTree->setVisible(m_diveDirectoryVisible);
    }
    updateDirTreeButton();
}

void MainWindow::updateDirTreeButton()
{
    if (!m_dirTreeBtn)
        return;
    const QSignalBlocker blocker(m_dirTreeBtn);
    m_dirTreeBtn->setChecked(m_diveDirectoryVisible);
    m_dirTreeBtn->setStatusTip(m_diveDirectoryVisible ? QStringLiteral("Hide Dive Directory")
                                                      : QStringLiteral("Show Dive Directory"));
}
