// The dive directory of the main window: choosing logs and folders in the tree (with the save
// prompt only where a load follows, and Cancel putting the selection back), the up-folder button
// up to the computer root, double-clicked folders, and the enabled states of Next and Previous.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "logmodel/vylog.h"
#include "logmodel/workerlv.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QDir>
#include <QFileSystemModel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

bool writeLog(const QString &path)
{
    return DiveLogBuilder::shortDive().writeText(path);
}

} // namespace

class tst_MainWindowNavigation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void treeChoiceLoads();
    void choiceSurvivesReorderedFolder();
    void cancelRestoresSelection();
    void folderChoiceNeitherPromptsNorUnloads();
    void blockedMoveAsksNothing();
    void upFolder();
    void doubleClickedFolderBecomesRoot();
    void navigationButtons_data();
    void navigationButtons();
    void listReReadBeforeMoving();
    void preloadsAreTheSteps();

private:
    void openAndWait(MainWindow &window, const QString &path);
    QModelIndex treeIndex(MainWindow &window, const QString &path);
    void choose(MainWindow &window, const QString &path);
    QTemporaryDir m_dir;
};

void tst_MainWindowNavigation::init()
{
    QSettings().clear();
    QSettings().setValue(QStringLiteral("Settings/File Tree Root"), m_dir.path());
}

void tst_MainWindowNavigation::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
}

QModelIndex tst_MainWindowNavigation::treeIndex(MainWindow &window, const QString &path)
{
    return window.m_sortProxy->mapFromSource(window.m_fileModel->index(path, 0));
}

// A click on the entry: it becomes the current and the selected one.
void tst_MainWindowNavigation::choose(MainWindow &window, const QString &path)
{
    window.ui->treeView->selectionModel()->setCurrentIndex(treeIndex(window, path),
                                                           QItemSelectionModel::ClearAndSelect);
}

void tst_MainWindowNavigation::treeChoiceLoads()
{
    const QString a = m_dir.filePath(QStringLiteral("choose_a.ccl"));
    QVERIFY(writeLog(a));
    MainWindow window;
    // A choice before the folder has been read is ignored.
    window.m_folderLoaded = false;
    window.onTreeViewChanged(treeIndex(window, a), QModelIndex());
    QVERIFY(window.m_document->requestedFile().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(window.m_folderLoaded, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(treeIndex(window, a).isValid(), 10000);
    choose(window, a);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == a,
                             10000);
    QVERIFY(window.m_document->isValid());
}

// The folder can be re-sorted between the click and its handling (the file model fills in and
// sorts a folder as it reads it, and a log can appear in it): the log clicked is the one that
// loads, not whatever has taken its row.
void tst_MainWindowNavigation::choiceSurvivesReorderedFolder()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("reorder")));
    const QString folder = m_dir.filePath(QStringLiteral("reorder"));
    const QString a = folder + QStringLiteral("/reorder_a.ccl");
    const QString b = folder + QStringLiteral("/reorder_b.ccl");
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(b));
    QSettings().setValue(QStringLiteral("Settings/File Tree Root"), folder);
    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(window.m_folderLoaded, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(treeIndex(window, a).isValid() && treeIndex(window, b).isValid(),
                             10000);
    QCOMPARE(treeIndex(window, b).row(), 1);

    choose(window, b);
    window.m_sortProxy->sort(0, Qt::DescendingOrder);
    QCOMPARE(treeIndex(window, b).row(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->requestedFile().isEmpty(), 10000);
    QCOMPARE(window.m_document->requestedFile(), b);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == b,
                             10000);
}

void tst_MainWindowNavigation::cancelRestoresSelection()
{
    const QString a = m_dir.filePath(QStringLiteral("cancel_a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("cancel_b.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(b));
    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(window.m_folderLoaded, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(treeIndex(window, b).isValid(), 10000);
    openAndWait(window, a);
    QCOMPARE(window.ui->treeView->currentIndex(), treeIndex(window, a));
    window.logModified(true);

    ModalResponder responder;
    responder.clickButton(QStringLiteral("cancelBtn"));
    choose(window, b);
    QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 10000);
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().className, QStringLiteral("YesNoCancel"));
    // The tree points at the shown file again; nothing was requested or unloaded.
    QTRY_COMPARE(window.ui->treeView->currentIndex(), treeIndex(window, a));
    QCOMPARE(window.m_document->requestedFile(), a);
    QCOMPARE(window.m_document->log()->fileName(), a);
    QVERIFY(window.m_document->isModified());
}

void tst_MainWindowNavigation::folderChoiceNeitherPromptsNorUnloads()
{
    const QString a = m_dir.filePath(QStringLiteral("folder_a.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    const QString sub = m_dir.filePath(QStringLiteral("sub"));
    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(window.m_folderLoaded, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(treeIndex(window, sub).isValid(), 10000);
    openAndWait(window, a);
    window.logModified(true);

    ModalResponder responder;
    choose(window, sub);
    // The choice is handled from a posted event: once those are delivered, a prompt would have
    // been shown (and answered by the responder's time-out).
    QCoreApplication::sendPostedEvents();
    QVERIFY(responder.seen().isEmpty());
    QCOMPARE(window.m_document->log()->fileName(), a);
    QVERIFY(window.m_document->isModified());
}

void tst_MainWindowNavigation::blockedMoveAsksNothing()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("11A000001_a.ccl"));
    const QString b = dir.filePath(QStringLiteral("22B000002_b.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(b));
    MainWindow window;
    openAndWait(window, a);
    window.logModified(true);
    ModalResponder responder;
    // The neighbour belongs to another rebreather: no move, so no question and no unloading.
    window.goToNext();
    window.goToPrevious();
    QVERIFY(responder.seen().isEmpty());
    QCOMPARE(window.m_document->requestedFile(), a);
    QCOMPARE(window.m_document->log()->fileName(), a);
    QVERIFY(window.m_document->isModified());
}

void tst_MainWindowNavigation::upFolder()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("one/two")));
    const QString two = QDir::cleanPath(m_dir.filePath(QStringLiteral("one/two")));
    MainWindow window;
    const QString computer = window.m_fileModel->myComputer(Qt::DisplayRole).toString();
    window.setTreeRoot(two);
    window.on_upDirBtn_clicked();
    QCOMPARE(window.m_treeRoot, QDir::cleanPath(m_dir.filePath(QStringLiteral("one"))));
    QCOMPARE(window.ui->curDirLabel->fullText(), window.m_treeRoot);

    // From the root folder the next step is the computer root, and there it stays.
    window.setTreeRoot(QStringLiteral("/"));
    window.on_upDirBtn_clicked();
    QCOMPARE(window.m_treeRoot, computer);
    QCOMPARE(window.ui->curDirLabel->fullText(), computer);
    window.on_upDirBtn_clicked();
    QCOMPARE(window.m_treeRoot, computer);
    QVERIFY(window.ui->treeView->rootIndex() == QModelIndex());
}

void tst_MainWindowNavigation::doubleClickedFolderBecomesRoot()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("dives")));
    const QString dives = m_dir.filePath(QStringLiteral("dives"));
    const QString file = m_dir.filePath(QStringLiteral("double.ccl"));
    QVERIFY(writeLog(file));
    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(treeIndex(window, dives).isValid(), 10000);
    window.on_treeView_doubleClicked(treeIndex(window, file));
    QCOMPARE(window.m_treeRoot, m_dir.path());
    window.on_treeView_doubleClicked(treeIndex(window, dives));
    QCOMPARE(window.m_treeRoot, dives);
    QCOMPARE(window.ui->treeView->rootIndex(), treeIndex(window, dives));
}

void tst_MainWindowNavigation::navigationButtons_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("only file") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle") << 3 << 1 << true << true;
    QTest::newRow("last") << 3 << 2 << true << false;
}

void tst_MainWindowNavigation::navigationButtons()
{
    QFETCH(int, files);
    QFETCH(int, shown);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << dir.filePath(QStringLiteral("11A000001_%1.ccl").arg(i));
        QVERIFY(writeLog(paths.last()));
    }
    MainWindow window;
    openAndWait(window, paths.at(shown));
    QCOMPARE(window.m_previousBtn->isEnabled(), previous);
    QCOMPARE(window.m_nextBtn->isEnabled(), next);
}

void tst_MainWindowNavigation::listReReadBeforeMoving()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("11A000001_a.ccl"));
    const QString c = dir.filePath(QStringLiteral("11A000001_c.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(c));
    MainWindow window;
    openAndWait(window, a);
    // A file that arrives after the log was opened is the next one.
    const QString b = dir.filePath(QStringLiteral("11A000001_b.ccl"));
    QVERIFY(writeLog(b));
    window.goToNext();
    QCOMPARE(window.m_document->requestedFile(), b);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == b,
                             10000);
    QCOMPARE(window.ui->treeView->currentIndex(), treeIndex(window, b));
    // And one that is gone is skipped.
    QVERIFY(QFile::remove(c));
    window.goToNext();
    QCOMPARE(window.m_document->requestedFile(), b);
}

void tst_MainWindowNavigation::preloadsAreTheSteps()
{
    // Sorted without regard to case: "_a", "_B" (shown), "_c"; by character code "_B" would come
    // first. The next file carries another serial number, so Next is blocked and the worker must
    // not preload it; the previous one shares the serial number, so the worker preloads it and
    // Previous steps there. Files of other extensions are no neighbours.
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("11A000001_a.ccl"));
    const QString shown = dir.filePath(QStringLiteral("11A000001_B.ccl"));
    const QString c = dir.filePath(QStringLiteral("22B000002_c.ccl"));
    for (const QString &path : {a, shown, c})
        QVERIFY(writeLog(path));
    for (const char *other : {"11A000001_b.txt", "11A000001_b.ccl.bak"})
        QVERIFY(writeLog(dir.filePath(QLatin1String(other))));

    MainWindow window;
    openAndWait(window, shown);
    // The worker loads the next neighbour before the previous one: once the previous one is
    // cached, a wrongly planned next one would be too.
    QTRY_VERIFY_WITH_TIMEOUT(window.m_workerLV->findCachedLog(a), 10000);
    QVERIFY(!window.m_workerLV->findCachedLog(c));

    window.goToNext();
    QCOMPARE(window.m_document->requestedFile(), shown);
    window.goToPrevious();
    QCOMPARE(window.m_document->requestedFile(), a);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log() && window.m_document->log()->fileName() == a,
                             10000);
    // Shown from the cache: the preloaded log itself.
    QCOMPARE(window.m_document->log(), window.m_workerLV->findCachedLog(a));
}

VY_WINDOW_TEST_MAIN(tst_MainWindowNavigation)
#include "tst_mainwindow_navigation.moc"
