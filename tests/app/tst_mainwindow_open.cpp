// Opening logs in the main window: the load request and its result (only the newest request is
// shown, a result whose log has left the cache shows nothing stale), the window title, the
// recent-file list, the save-changes prompt with its answers, and Next/Previous through a folder
// with the serial-number rule.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Program = QStringLiteral(" - Vy LumiVane v2.0.6.1");

bool writeLog(const QString &path)
{
    return DiveLogBuilder::shortDive().writeText(path);
}

} // namespace

class tst_MainWindowOpen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensFromCommandLine_data();
    void opensFromCommandLine();
    void showsOnlyNewestRequest();
    void staleResultShowsNothing();
    void title_data();
    void title();
    void recentFiles();
    void savePrompt_data();
    void savePrompt();
    void savePromptOnDisk_data();
    void savePromptOnDisk();
    void fileOpenEventPrompts_data();
    void fileOpenEventPrompts();
    void serialNumberPrefix_data();
    void serialNumberPrefix();
    void nextAndPrevious_data();
    void nextAndPrevious();

private:
    void openAndWait(MainWindow &window, const QString &path);
    QTemporaryDir m_dir;
};

void tst_MainWindowOpen::init()
{
    QSettings().clear();
}

void tst_MainWindowOpen::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
}

void tst_MainWindowOpen::opensFromCommandLine_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("absolute") << "absolute";
    QTest::newRow("relative") << "relative";
    QTest::newRow("backslashes") << "backslashes";
}

void tst_MainWindowOpen::opensFromCommandLine()
{
    QFETCH(QString, form);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    const QString path = m_dir.filePath(QStringLiteral("sub/first.ccl"));
    QVERIFY(writeLog(path));
    QDir::setCurrent(m_dir.path());
    MainWindow window;
    if (form == QLatin1String("relative"))
        window.m_commandLineFile = QStringLiteral("sub/first.ccl");
    else if (form == QLatin1String("backslashes"))
        window.m_commandLineFile = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    else
        window.m_commandLineFile = path;
    QMetaObject::invokeMethod(&window, "autoOpenFileWindows");
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log(), 10000);
    QVERIFY(window.m_document->isValid());
    QCOMPARE(window.windowTitle(), QStringLiteral("first.ccl[*]") + Program);
    // The tree shows the file's folder with the file selected.
    QCOMPARE(QFileInfo(window.ui->curDirLabel->fullText()).canonicalFilePath(),
             QFileInfo(m_dir.filePath(QStringLiteral("sub"))).canonicalFilePath());
    const QModelIndex current
        = window.m_sortProxy->mapToSource(window.ui->treeView->currentIndex());
    QCOMPARE(QFileInfo(window.m_fileModel->filePath(current)).canonicalFilePath(),
             QFileInfo(path).canonicalFilePath());
}

void tst_MainWindowOpen::showsOnlyNewestRequest()
{
    const QString a = m_dir.filePath(QStringLiteral("a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("b.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(b));
    MainWindow window;
    QStringList shown;
    window.loadFile(a);
    window.loadFile(b);
    QTRY_VERIFY_WITH_TIMEOUT(window.m_document->log(), 10000);
    QCOMPARE(window.m_document->log()->fileName(), b);
    // The late result for A is dropped.
    window.workerLVLoadFileResult(0, a, true);
    QCOMPARE(window.m_document->log()->fileName(), b);
    QCOMPARE(window.m_currentFile, b);
}

void tst_MainWindowOpen::staleResultShowsNothing()
{
    const QString a = m_dir.filePath(QStringLiteral("stale.ccl"));
    QVERIFY(writeLog(a));
    MainWindow window;
    openAndWait(window, a);
    // The requested file's log is no longer cached.
    window.m_document->request(m_dir.filePath(QStringLiteral("gone.ccl")));
    window.workerLVLoadFileResult(0, window.m_document->requestedFile(), false);
    QVERIFY(!window.m_document->log());
    QVERIFY(!window.m_document->isValid());
    QVERIFY(window.m_sessionLabel->text().isEmpty());
}

void tst_MainWindowOpen::title_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("anonymise");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QString() << false << QStringLiteral("Vy LumiVane v2.0.6.1");
    QTest::newRow("file") << QStringLiteral("/x/dive.ccl") << false
                          << QStringLiteral("dive.ccl[*]") + Program;
    QTest::newRow("anonymised") << QStringLiteral("/x/dive.ccl") << true
                                << QStringLiteral("[*]") + Program;
}

void tst_MainWindowOpen::title()
{
    QFETCH(QString, current);
    QFETCH(bool, anonymise);
    QFETCH(QString, expected);
    MainWindow window;
    window.m_currentFile = current;
    window.m_anonymise = anonymise;
    window.updateWindowTitle();
    QCOMPARE(window.windowTitle(), expected);
}

void tst_MainWindowOpen::recentFiles()
{
    MainWindow window;
    QVERIFY(!window.m_recentSeparatorAct->isVisible());
    const QStringList names = {"1.ccl", "2.ccl", "3.ccl", "4.ccl", "5.ccl"};
    for (const QString &name : names)
        window.setCurrentFile(m_dir.filePath(name));
    const auto texts = [&window] {
        QStringList list;
        for (QAction *action : window.m_recentFileActs) {
            if (action->isVisible())
                list << action->text();
        }
        return list;
    };
    QCOMPARE(texts(), QStringList({"&1 5.ccl", "&2 4.ccl", "&3 3.ccl", "&4 2.ccl"}));
    QVERIFY(window.m_recentSeparatorAct->isVisible());
    window.setCurrentFile(m_dir.filePath("3.ccl"));
    QCOMPARE(texts(), QStringList({"&1 3.ccl", "&2 5.ccl", "&3 4.ccl", "&4 2.ccl"}));
    QCOMPARE(window.m_recentFileActs[0]->data().toString(), m_dir.filePath("3.ccl"));
    QCOMPARE(QSettings().value("Settings/Default Directory").toString(), m_dir.path());
}

void tst_MainWindowOpen::savePrompt_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveWorks");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("stillShown");
    QTest::addColumn<bool>("stillModified");
    QTest::addColumn<int>("saves");
    QTest::newRow("unmodified") << false << QString() << true << true << true << false << 0;
    QTest::newRow("yes") << true << "yesBtn" << true << true << true << false << 1;
    QTest::newRow("yes, save fails") << true << "yesBtn" << false << false << true << true << 1;
    QTest::newRow("no") << true << "noBtn" << true << true << false << false << 0;
    QTest::newRow("cancel") << true << "cancelBtn" << true << false << true << true << 0;
}

void tst_MainWindowOpen::savePrompt()
{
    QFETCH(bool, modified);
    QFETCH(QString, button);
    QFETCH(bool, saveWorks);
    QFETCH(bool, goesOn);
    QFETCH(bool, stillShown);
    QFETCH(bool, stillModified);
    QFETCH(int, saves);
    const QString path = m_dir.filePath(QStringLiteral("prompt.ccl"));
    QVERIFY(writeLog(path));
    MainWindow window;
    openAndWait(window, path);
    int saveCount = 0;
    window.m_document->setSaveFunction([&](VyLog &, bool) {
        ++saveCount;
        return saveWorks;
    });
    if (modified)
        window.logModified(true);
    ModalResponder responder;
    if (!button.isEmpty())
        responder.clickButton(button);
    QCOMPARE(window.close(true), goesOn);
    QCOMPARE(saveCount, saves);
    QCOMPARE(bool(window.m_document->log()), stillShown);
    QCOMPARE(window.m_document->isModified(), stillModified);
    QCOMPARE(window.m_saveAct->isEnabled(), stillModified);
    if (!button.isEmpty())
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
}

void tst_MainWindowOpen::savePromptOnDisk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("onDisk"); // the location the file holds afterwards
    QTest::newRow("yes rewrites the file") << "yesBtn"
                                           << "Edited";
    QTest::newRow("no leaves it as it was") << "noBtn" << QString();
}

void tst_MainWindowOpen::savePromptOnDisk()
{
    QFETCH(QString, button);
    QFETCH(QString, onDisk);
    const QString path = m_dir.filePath(QStringLiteral("ondisk.ccl"));
    QVERIFY(writeLog(path));
    MainWindow window;
    openAndWait(window, path);
    emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Edited"));
    QVERIFY(window.isWindowModified());

    ModalResponder responder;
    responder.clickButton(button);
    QVERIFY(window.close(true));
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(!window.isWindowModified());
    VyLog stored;
    QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(stored.information().location(), onDisk);

    // Opened again, the log shows what the file holds: after "No" the edit is gone.
    openAndWait(window, path);
    QCOMPARE(window.ui->lineEdit_Location->text(), onDisk);
    QVERIFY(!window.m_document->log()->isModified());
}

void tst_MainWindowOpen::fileOpenEventPrompts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("opensB");
    QTest::newRow("cancel keeps the edited log") << "cancelBtn" << false;
    QTest::newRow("no opens the other file") << "noBtn" << true;
}

void tst_MainWindowOpen::fileOpenEventPrompts()
{
    QFETCH(QString, button);
    QFETCH(bool, opensB);
    const QString a = m_dir.filePath(QStringLiteral("event_a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("event_b.ccl"));
    QVERIFY(writeLog(a));
    QVERIFY(writeLog(b));
    MainWindow window;
    openAndWait(window, a);
    emit window.ui->lineEdit_DiveSite->textEdited(QStringLiteral("Edited"));

    ModalResponder responder;
    responder.clickButton(button);
    window.autoOpenFile(b);
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().className, QStringLiteral("YesNoCancel"));
    if (opensB) {
        QTRY_VERIFY_WITH_TIMEOUT(
            window.m_document->log() && window.m_document->log()->fileName() == b, 10000);
    } else {
        QCOMPARE(window.m_document->requestedFile(), a);
        QCOMPARE(window.m_document->log()->fileName(), a);
        QCOMPARE(window.m_document->log()->information().diveSite(), QStringLiteral("Edited"));
        QVERIFY(window.isWindowModified());
    }
}

void tst_MainWindowOpen::serialNumberPrefix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("serial") << "/d/12A345678_dive1.ccl"
                            << "12A345678";
    QTest::newRow("no underscore: whole name") << "/d/12A345678.ccl"
                                               << "12A345678.ccl";
    QTest::newRow("short") << "/d/12A_x.ccl" << QString();
    QTest::newRow("letter out of range") << "/d/12M345678_x.ccl" << QString();
    QTest::newRow("plain name") << "/d/dive_x.ccl" << QString();
}

void tst_MainWindowOpen::serialNumberPrefix()
{
    QFETCH(QString, path);
    QFETCH(QString, prefix);
    QCOMPARE(MainWindow::serialNumberPrefix(path), prefix);
}

void tst_MainWindowOpen::nextAndPrevious_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("expected");
    // Folder: 11A000001_a, 11A000001_b, 22B000002_c, plain_d, plain_e (name order).
    QTest::newRow("next, same serial") << "11A000001_a.ccl" << true << "11A000001_b.ccl";
    QTest::newRow("next, other serial") << "11A000001_b.ccl" << true << "11A000001_b.ccl";
    QTest::newRow("previous, same serial") << "11A000001_b.ccl" << false << "11A000001_a.ccl";
    QTest::newRow("previous, first") << "11A000001_a.ccl" << false << "11A000001_a.ccl";
    QTest::newRow("next, no serials") << "plain_d.ccl" << true << "plain_e.ccl";
    QTest::newRow("next, last") << "plain_e.ccl" << true << "plain_e.ccl";
    QTest::newRow("previous, serial to none") << "plain_d.ccl" << false << "plain_d.ccl";
}

void tst_MainWindowOpen::nextAndPrevious()
{
    QFETCH(QString, from);
    QFETCH(bool, next);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const char *name :
         {"11A000001_a.ccl", "11A000001_b.ccl", "22B000002_c.ccl", "plain_d.ccl", "plain_e.ccl"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    MainWindow window;
    window.m_currentFile = dir.filePath(from);
    window.m_document->request(window.m_currentFile);
    if (next)
        window.goToNext();
    else
        window.goToPrevious();
    QCOMPARE(window.m_document->requestedFile(), dir.filePath(expected));
}

VY_WINDOW_TEST_MAIN(tst_MainWindowOpen)
#include "tst_mainwindow_open.moc"
