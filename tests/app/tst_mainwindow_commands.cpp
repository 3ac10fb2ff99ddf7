// Every menu action and tool button of the main window: whether it is enabled with no log, with
// a valid log and with an edited log, and what using it does (a dialog opens, a file is written,
// a page is handed to the browser, a view choice toggles). No control is enabled that does
// nothing.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "app/windowsettings.h"
#include "logmodel/vylog.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/urlcatcher.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Checks every command of the main window through a table that maps readable names to its actions
// and tool buttons. State names the three log situations and also indexes each row's list of
// expected enabled states. Each test builds a fresh MainWindow, and showLog brings it into the
// wanted state by writing a fixture into a folder of its own and waiting for the load to finish.
// Controls are then looked up by name and used the same way whether they are actions or buttons.
// ModalResponder answers the dialogs that open, in order, and UrlCatcher records the URLs handed
// out. init clears QSettings before each test, so stored options never carry over from one test to
// the next.
enum State { NoLog, ValidLog, EditedLog };

// Actions and widgets keep separate enabled states, so the object is tried as an action first and
// otherwise read as a widget.
bool isEnabled(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object))
        return action->isEnabled();
    return qobject_cast<QWidget *>(object)->isEnabled();
}

// Triggering an action or clicking a button runs the same connected slots that a user's click
// would.
void use(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object))
        action->trigger();
    else
        qobject_cast<QAbstractButton *>(object)->click();
}

} // namespace

class tst_MainWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void enabledStates_data();
    void enabledStates();
    void opensADialog_data();
    void opensADialog();
    void opensAWebPage_data();
    void opensAWebPage();
    void viewChoicesToggle();
    void saveControlsWrite();
    void extractWithoutControllerLoggingDoesNothing();

private:
    // The control by name: an action or a tool button of the window.
    static QObject *control(MainWindow &w, const QString &name);
    void showLog(MainWindow &window, State state);
    QTemporaryDir m_dir;
};

// The table is rebuilt on each call, and its names must match the data tags used in the _data
// functions. An unknown name yields a null pointer from value(), which enabledStates catches with
// QVERIFY(object).
QObject *tst_MainWindowCommands::control(MainWindow &w, const QString &name)
{
    const QHash<QString, QObject *> controls = {
        {"open", w.m_openAct},
        {"save", w.m_saveAct},
        {"save UDDF", w.m_saveUddfAct},
        {"save PDF", w.m_savePdfAct},
        {"save BMP", w.m_saveBmpAct},
        {"save JPG", w.m_saveJpgAct},
        {"save PNG", w.m_savePngAct},
        {"print graphic", w.m_printGraphicAct},
        {"print data", w.m_printDataAct},
        {"print log book", w.m_printLogBookAct},
        {"exit", w.m_exitAct},
        {"chart options", w.m_chartOptionsAct},
        {"connect", w.m_connectAct},
        {"batch UDDF", w.m_batchUddfAct},
        {"verify UDDF", w.m_verifyUddfAct},
        {"extract controller logging", w.m_extractControllerLoggingAct},
        {"theme designer", w.m_themeDesignerAct},
        {"settings", w.m_settingsAct},
        {"show full profile", w.m_showFullProfileAct},
        {"show details", w.m_showDetailsAct},
        {"help", w.m_helpAct},
        {"about", w.m_aboutAct},
        {"browse button", w.m_browseBtn},
        {"dive directory button", w.m_dirTreeBtn},
        {"connect button", w.m_connectBtn},
        {"save button", w.m_saveBtn},
        {"save UDDF button", w.m_saveUddfBtn},
        {"chart options button", w.m_chartOptionsBtn},
        {"previous button", w.m_previousBtn},
        {"next button", w.m_nextBtn},
        {"logo button", w.m_logoBtn},
        {"log book print button", w.ui->logBookPrintBtn},
    };
    return controls.value(name);
}

void tst_MainWindowCommands::init()
{
    // Qt Test runs init before every test function, so each window starts from default settings,
    // such as details shown and the full profile off.
    QSettings().clear();
}

void tst_MainWindowCommands::showLog(MainWindow &window, State state)
{
    // With NoLog the window is left exactly as it was constructed.
    if (state == NoLog)
        return;
    // A folder of its own: with one file there is no next or previous file.
    static int run = 0;
    // The counter is static and m_dir lasts for the whole test object, so calls get the folders 1,
    // 2, 3 and so on, and no call ever sees another call's file.
    const QString folder = m_dir.filePath(QString::number(++run));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/dive.ccl");
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    window.autoOpenFile(path);
    // Loading finishes asynchronously, so this waits up to 10 seconds until no load is pending and
    // the document holds a valid log.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->isValid(),
                             10000);
    // textEdited is emitted directly because QLineEdit::setText does not emit it; this drives the
    // same path as typing does, and that path marks the log as edited.
    if (state == EditedLog)
        emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Edited"));
}

void tst_MainWindowCommands::enabledStates_data()
{
    QTest::addColumn<QString>("name");
    // Entries are indexed by State; for example, withLog is {false, true, true}, so "save UDDF" is
    // disabled only when no log is shown.
    QTest::addColumn<QList<bool>>("enabled"); // with no log, a valid log, an edited log
    const QList<bool> always = {true, true, true};
    const QList<bool> never = {false, false, false};
    const QList<bool> withLog = {false, true, true};
    const QList<bool> whenEdited = {false, false, true};
    // The previous and next buttons are never enabled, because showLog gives each file a folder of
    // its own.
    const std::pair<const char *, QList<bool>> rows[] = {
        {"open", always},
        {"save", whenEdited},
        {"save UDDF", withLog},
        {"save PDF", always},
        {"save BMP", always},
        {"save JPG", always},
        {"save PNG", always},
        {"print graphic", withLog},
        {"print data", withLog},
        {"print log book", withLog},
        {"exit", always},
        {"chart options", always},
        {"connect", always},
        {"batch UDDF", always},
        {"verify UDDF", always},
        {"extract controller logging", withLog},
        {"theme designer", always},
        {"settings", always},
        {"show full profile", always},
        {"show details", always},
        {"help", always},
        {"about", always},
        {"browse button", always},
        {"dive directory button", always},
        {"connect button", always},
        {"save button", whenEdited},
        {"save UDDF button", withLog},
        {"chart options button", always},
        {"previous button", never},
        {"next button", never},
        {"logo button", always},
        {"log book print button", withLog},
    };
    for (const auto &[name, enabled] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << enabled;
}

void tst_MainWindowCommands::enabledStates()
{
    QFETCH(QString, name);
    QFETCH(QList<bool>, enabled);
    // A new window is built for each state, so nothing from one state's setup leaks into the next.
    for (State state : {NoLog, ValidLog, EditedLog}) {
        MainWindow window;
        showLog(window, state);
        QObject *object = control(window, name);
        QVERIFY(object);
        // A failure names the state index; for example, "state 2" means EditedLog.
        QVERIFY2(isEnabled(object) == enabled.at(state),
                 qPrintable(QStringLiteral("state %1").arg(int(state))));
    }
}

void tst_MainWindowCommands::opensADialog_data()
{
    QTest::addColumn<QString>("name");
    // Each dialog step pairs with one answer: "Escape" presses that key, and any other value names
    // the button to click. For "batch UDDF", the file chooser is escaped first and BatchUDDFDialog
    // is still expected to appear afterwards.
    QTest::addColumn<QStringList>("dialogs"); // class names in the order they open
    QTest::addColumn<QStringList>("answers"); // how each is answered
    const QStringList escape = {"Escape"};
    const QStringList chooserThenDialog = {"Escape", "Escape"};
    const struct
    {
        const char *name;
        QStringList dialogs;
        QStringList answers;
    } rows[] = {
        {"open", {"QFileDialog"}, escape},
        {"browse button", {"QFileDialog"}, escape},
        {"save PDF", {"QFileDialog"}, escape},
        {"save BMP", {"QFileDialog"}, escape},
        {"save JPG", {"QFileDialog"}, escape},
        {"save PNG", {"QFileDialog"}, escape},
        {"print graphic", {"QPrintDialog"}, escape},
        {"print data", {"QPrintDialog"}, escape},
        {"print log book", {"QPrintDialog"}, escape},
        {"log book print button", {"QPrintDialog"}, escape},
        {"save UDDF", {"ok"}, {"okBtn"}},
        {"save UDDF button", {"ok"}, {"okBtn"}},
        {"batch UDDF", {"QFileDialog", "BatchUDDFDialog"}, chooserThenDialog},
        {"verify UDDF", {"QFileDialog", "VerifyUDDFDialog"}, chooserThenDialog},
        {"settings", {"SettingsDialog"}, {"closeBtn"}},
        {"chart options", {"ChartOptionsDialog"}, {"closeBtn"}},
        {"chart options button", {"ChartOptionsDialog"}, {"closeBtn"}},
        {"about", {"About"}, escape},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.dialogs << row.answers;
}

void tst_MainWindowCommands::opensADialog()
{
    QFETCH(QString, name);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, answers);
    MainWindow window;
    showLog(window, ValidLog);
    ModalResponder responder;
    // All answers are queued before the control is used, because modal dialogs block inside use
    // until they are answered.
    for (int i = 0; i < dialogs.size(); ++i) {
        responder.when(dialogs.at(i));
        if (answers.at(i) == QLatin1String("Escape"))
            responder.pressKey(Qt::Key_Escape);
        else
            responder.clickButton(answers.at(i));
    }
    use(control(window, name));
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    // allStepsDone fails the test if a queued dialog never appeared, while the comparison below
    // also catches dialogs that appear in a different order.
    QVERIFY(responder.allStepsDone());
    QStringList seen;
    for (const ModalResponder::Seen &dialog : responder.seen())
        seen << dialog.className;
    QCOMPARE(seen, dialogs);
}

void tst_MainWindowCommands::opensAWebPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::newRow("help") << "help"
                          << "www.vy-corvane.example";
    QTest::newRow("logo button") << "logo button"
                                 << "www.vy-corvane.example";
}

void tst_MainWindowCommands::opensAWebPage()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    // No log is shown, because these controls are enabled in every state.
    MainWindow window;
    UrlCatcher catcher;
    use(control(window, name));
    QCOMPARE(catcher.urls().size(), 1);
    // Exactly one URL must be handed out, and it must use https with the expected host.
    QCOMPARE(catcher.urls().first().scheme(), QStringLiteral("https"));
    QCOMPARE(catcher.urls().first().host(), host);
}

void tst_MainWindowCommands::viewChoicesToggle()
{
    MainWindow window;
    // The window must be shown and exposed first, because QWidget::isVisible is false for any
    // widget whose window has not been shown.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    showLog(window, ValidLog);
    QVERIFY(window.ui->detailsArea->isVisible());
    window.m_showDetailsAct->trigger();
    QVERIFY(!window.m_showDetailsAct->isChecked());
    QVERIFY(!window.ui->detailsArea->isVisible());
    QCOMPARE(window.ui->showHideDetailsLabel->text(), QStringLiteral("Show Details"));
    // The same state again changes nothing.
    window.setShowProfileDetails(false);
    QVERIFY(!window.ui->detailsArea->isVisible());
    window.m_showDetailsAct->trigger();
    QVERIFY(window.ui->detailsArea->isVisible());
    // The action's state is also written into the window's options, not only into the visibility
    // of the area.
    QVERIFY(window.m_options->showProfileDetails);

    // The full profile starts off, because init cleared the stored settings.
    QVERIFY(!window.m_showFullProfile);
    window.m_showFullProfileAct->trigger();
    QVERIFY(window.m_showFullProfile);
    QVERIFY(window.m_showFullProfileAct->isChecked());
    window.m_showFullProfileAct->trigger();
    QVERIFY(!window.m_showFullProfile);
}

void tst_MainWindowCommands::saveControlsWrite()
{
    MainWindow window;
    showLog(window, EditedLog);
    const QString path = window.m_document->log()->fileName();
    // The same log is saved twice, first through the menu action and then through the tool button.
    // Each pass first sets Location to that control's name, so reloading the file proves that this
    // particular save wrote it.
    for (const QString &name : {QStringLiteral("save"), QStringLiteral("save button")}) {
        QObject *save = control(window, name);
        emit window.ui->lineEdit_Location->textEdited(name);
        QVERIFY(isEnabled(save));
        use(save);
        QVERIFY(!window.isWindowModified());
        // A successful save clears the window's modified mark and disables the control again,
        // matching the whenEdited row.
        QVERIFY(!isEnabled(save));
        // A separate VyLog reads the file back from disk, independent of the one the window holds.
        VyLog stored;
        QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
        QCOMPARE(stored.information().location(), name);
    }
}

void tst_MainWindowCommands::extractWithoutControllerLoggingDoesNothing()
{
    MainWindow window;
    showLog(window, ValidLog);
    // The fixture has no controller logging, so the action, although enabled with a log, must open
    // no dialog and write no file; the folder listing is compared before and after.
    QVERIFY(!window.m_document->log()->hasControllerLogging());
    const QString folder = QFileInfo(window.m_document->log()->fileName()).absolutePath();
    const QStringList before = QDir(folder).entryList(QDir::Files);
    ModalResponder responder;
    window.m_extractControllerLoggingAct->trigger();
    QVERIFY(responder.seen().isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
}

VY_WINDOW_TEST_MAIN(tst_MainWindowCommands)
#include "tst_mainwindow_commands.moc"
