// Opening logs in the main window: the load request and its result (only the newest request is
// shown, a result whose log has left the cache shows nothing stale), the window title, the
// recent-file list, the save-changes prompt with its answers, and Next/Previous through a folder
// with the serial-number rule.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "app/windowsettings.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/profilepreparer.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/longdivelogs.h"
#include "ui_mainwindow.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <qcustomplot.h>

#include <cmath>

namespace {

const QString Program = QStringLiteral(" - Vy LumiVane v2.0.6.1");

bool writeLog(const QString &path)
{
    return DiveLogBuilder::shortDive().writeText(path);
}

// What the window shows of a log: every graph of the chart point by point, the axes' ranges, the
// log book's rows, the session line and the summary.
QString shownViews(MainWindow &window, QCustomPlot *plot, QTreeWidget *logBook,
                   const QStringList &labels)
{
    QString text;
    QTextStream out(&text);
    for (int g = 0; g < plot->graphCount(); ++g) {
        QCPGraph *graph = plot->graph(g);
        out << graph->name() << ' ' << graph->dataCount() << '\n';
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            out << it->key << ' ' << (std::isnan(it->value) ? -1e300 : it->value) << ' ';
        out << '\n';
    }
    out << plot->xAxis->range().lower << ' ' << plot->xAxis->range().upper << ' '
        << plot->yAxis->range().lower << ' ' << plot->yAxis->range().upper << '\n';
    for (int i = 0; i < logBook->topLevelItemCount(); ++i) {
        for (int column = 0; column < logBook->columnCount(); ++column)
            out << logBook->topLevelItem(i)->text(column) << '\t';
        out << '\n';
    }
    for (int column = 0; column < logBook->columnCount(); ++column)
        out << logBook->columnWidth(column) << ' ';
    for (const QString &label : labels)
        out << '\n' << label;
    out << '\n' << window.windowTitle();
    return text;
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
    void stepsShowWhatOneRefreshShows();
    void newerRequestDuringTheSteps();
    void droppedShowLeavesNothing();
    void timersRunBetweenSteps();
    void refreshDuringTheSteps();
    void batteryModeFollowsTheShownLog();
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

// A log comes to the screen in steps (chart series and log-book rows worked out off the GUI
// thread, then the log book, the chart and the other views one step after another): the window
// ends up showing what one refresh of every view shows.
void tst_MainWindowOpen::stepsShowWhatOneRefreshShows()
{
    QSettings().setValue(QStringLiteral("Settings/Secondary Trace Group"), 0);
    const QString path = m_dir.filePath(QStringLiteral("steps/full.ccl"));
    QVERIFY(LongDiveLogs::write(path, LongDiveLogs::text(1, 1800, true)));
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, path);
    QVERIFY(window.m_profileChart->plotShown());
    QCOMPARE(window.ui->logBook->topLevelItemCount(), LongDiveLogs::LogBookEntries);
    QCOMPARE(window.m_diveViewLog->log(), window.m_document->log().data());
    const auto labels = [&window] {
        return QStringList {
            window.m_sessionLabel->text(), window.ui->labelDiveSummary_TotalDiveTime->text(),
            window.ui->labelActiveData_Depth->text(), window.ui->textEditSubAlarms->toPlainText()};
    };
    const QString stepped = shownViews(window, window.ui->customPlot, window.ui->logBook, labels());

    window.updateAll(false, false);
    QCOMPARE(shownViews(window, window.ui->customPlot, window.ui->logBook, labels()), stepped);
}

// A newer request while the steps of a log run: the newer log is shown, whole.
void tst_MainWindowOpen::newerRequestDuringTheSteps()
{
    const QString a = m_dir.filePath(QStringLiteral("newer/a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("newer/b.ccl"));
    QVERIFY(LongDiveLogs::write(a, LongDiveLogs::text(1, 1200, true)));
    QVERIFY(LongDiveLogs::write(b, LongDiveLogs::text(2, 900, false)));
    MainWindow window;
    window.show();
    // A test function named on the command line is the window's file to open: let it go first.
    QCoreApplication::processEvents();
    bool asked = false;
    // Right after the first step of A's show.
    connect(window.profilePreparer(), &ProfilePreparer::prepared, &window, [&] {
        if (!asked) {
            asked = true;
            window.loadFile(b);
        }
    });
    window.loadFile(a);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == b,
                             20000);
    QVERIFY(asked);
    // Every view shows B: its chart, its (empty) log book.
    QCOMPARE(window.m_diveViewLog->log(), window.m_document->log().data());
    QVERIFY(!window.m_profileChart->loadPending());
    QCOMPARE(window.ui->logBook->topLevelItemCount(), 0);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("b.ccl")));
}

// A second open while the steps of a log run, of a file the worker has still to load (a folder
// it has not preloaded): the first show stops and gives its views back to the shown log, so that
// chart, replica, log book, title and document name one log at every turn of the event loop
// until the new log comes to the screen, and then name that one.
void tst_MainWindowOpen::droppedShowLeavesNothing()
{
    QSettings().setValue(QStringLiteral("Settings/Secondary Trace Group"), 0);
    const QString a = m_dir.filePath(QStringLiteral("dropped/a/a.ccl"));
    const QString b = m_dir.filePath(QStringLiteral("dropped/b/b.ccl"));
    const QString c = m_dir.filePath(QStringLiteral("dropped/c/c.ccl"));
    QVERIFY(LongDiveLogs::write(a, LongDiveLogs::text(1, 900, false)));
    QVERIFY(LongDiveLogs::write(b, LongDiveLogs::text(1, 1200, true)));
    // Long enough that its load spans many turns of the event loop.
    QVERIFY(LongDiveLogs::write(c, LongDiveLogs::text(1, 4 * 3600, false)));
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, a);
    const VyLog *shownA = window.m_document->log().data();

    // Which log each view names; an empty log book is A's.
    const auto mixed = [&window](const QString &path) {
        QStringList wrong;
        const QSharedPointer<VyLog> &document = window.m_document->log();
        if (!document || document->fileName() != path)
            wrong << QStringLiteral("document");
        if (!window.windowTitle().startsWith(QFileInfo(path).fileName() + QLatin1Char('[')))
            wrong << QStringLiteral("title");
        if (window.m_diveViewLog->log() != document.data())
            wrong << QStringLiteral("chart and replica");
        const bool listsB = window.ui->logBook->topLevelItemCount() > 0;
        if (listsB != path.endsWith(QLatin1String("b.ccl")))
            wrong << QStringLiteral("log book");
        return wrong.join(QLatin1Char(','));
    };

    bool openedC = false;
    QElapsedTimer sinceC;
    QStringList seen;
    double lastMixedMs = -1;
    const auto check = [&] {
        // C's own steps draw it ahead of the window taking it, as any show does.
        if (window.m_pendingShow.fileName == c || !window.m_document->isLoadPending())
            return;
        const QString wrong = mixed(a);
        if (!wrong.isEmpty()) {
            lastMixedMs = double(sinceC.nsecsElapsed()) / 1e6;
            if (!seen.contains(wrong))
                seen << wrong;
        }
    };
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        if (openedC) {
            check();
            return;
        }
        // B's show has drawn its log book or its chart ahead of the window taking B.
        if (window.m_pendingShow.fileName != b || window.m_document->log().data() != shownA
            || (window.ui->logBook->topLevelItemCount() == 0
                && !window.m_profileChart->loadPending()))
            return;
        openedC = true;
        sinceC.start();
        window.autoOpenFile(c);
        check();
    });
    watch.start();
    window.autoOpenFile(b);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == c,
                             HangBoundMs);
    watch.stop();
    QVERIFY(openedC);
    QVERIFY2(seen.isEmpty(),
             qPrintable(QStringLiteral("views of another log for %1 ms after "
                                       "the second open: %2")
                            .arg(lastMixedMs)
                            .arg(seen.join(QStringLiteral("; ")))));
    QCOMPARE(mixed(c), QString());
    QVERIFY(window.m_profileChart->plotShown());
    QVERIFY(!window.m_profileChart->loadPending());
}

// Each step of a show waits for its turn: a timer that is due runs before the next step, so
// input and timers are served while a log comes to the screen. Seen here on the log book's
// columns, which are sized one a step.
void tst_MainWindowOpen::timersRunBetweenSteps()
{
    const QString path = m_dir.filePath(QStringLiteral("turns/book.ccl"));
    QVERIFY(LongDiveLogs::write(path, LongDiveLogs::text(1, 1200, true)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSet<int> sized;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        if (window.m_pendingShow.fileName == path && window.ui->logBook->topLevelItemCount() > 0)
            sized.insert(window.m_pendingShow.logBookColumnsSized);
    });
    watch.start();
    openAndWait(window, path);
    watch.stop();
    QCOMPARE(window.ui->logBook->topLevelItemCount(), LongDiveLogs::LogBookEntries);
    // After the rows, and after each of the four columns.
    QCOMPARE(sized, (QSet<int> {0, 1, 2, 3, 4}));
}

// Any other refresh of the chart while the steps run (here a whole refresh, as a change of units
// makes): the steps leave the chart to the last one, which shows the log.
void tst_MainWindowOpen::refreshDuringTheSteps()
{
    QSettings().setValue(QStringLiteral("Settings/Secondary Trace Group"), 0);
    const QString a = m_dir.filePath(QStringLiteral("refresh/a.ccl"));
    QVERIFY(LongDiveLogs::write(a, LongDiveLogs::text(1, 1200, true)));
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    int refreshes = 0;
    // Once the chart plots the coming log ahead of the window (its replot still to come).
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        if (!window.m_profileChart->loadPending())
            return;
        watch.stop();
        ++refreshes;
        window.updateAll(false, false);
    });
    watch.start();
    window.loadFile(a);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == a,
                             20000);
    QCOMPARE(refreshes, 1);
    QCOMPARE(window.m_diveViewLog->log(), window.m_document->log().data());
    QVERIFY(window.m_profileChart->plotShown());
    QVERIFY(!window.m_profileChart->loadPending());
    QCOMPARE(window.ui->logBook->topLevelItemCount(), LongDiveLogs::LogBookEntries);
}

// A log whose display keeps its batteries in volts is charted in volts, whatever battery kind the
// log shown before (the stored setting) had.
void tst_MainWindowOpen::batteryModeFollowsTheShownLog()
{
    QSettings().setValue(QStringLiteral("Settings/Last Battery Type Was Li-Poly Booster"), true);
    const QString path = m_dir.filePath(QStringLiteral("volts.ccl"));
    QVERIFY(writeLog(path));
    MainWindow window;
    QVERIFY(window.m_options->liPolyBooster);
    openAndWait(window, path);
    QTRY_VERIFY_WITH_TIMEOUT(
        window.m_profileChart->plotShown() && !window.m_profileChart->loadPending(), 10000);
    QVERIFY(!window.m_document->hasBoosterBattery());
    QVERIFY(!window.m_options->liPolyBooster);
    QVERIFY(!window.m_profileChart->options().batteryPercent);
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
