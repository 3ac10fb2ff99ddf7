// The dialogs the main window runs and what it does with their answers: the settings dialog
// (each change applied while it is open, the floating choice read back), the advanced settings
// behind the hidden keys (message level, the address stored only when complete and changed),
// and the batch UDDF and verification dialogs driving the log worker.

#include "app/batchuddfdialog.h"
#include "app/mainwindow.h"
#include "app/privatesettingsdialog.h"
#include "app/verifyuddfdialog.h"
#include "app/windowsettings.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"
#include "widgets/ipctrl.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The three logs every batch run writes and converts; the converted files take their base names,
// so a.ccl becomes a.uddf, which the verification test relies on.
const QString LogNames[]
    = {QStringLiteral("a.ccl"), QStringLiteral("b.ccl"), QStringLiteral("c.ccl")};
// Bounds both the responder's wait for each dialog and the polling until a batch or verification
// dialog stops being busy, since converting three logs runs through the log worker.
constexpr int BatchTimeoutMs = 30000;

// An unreadable or missing file gives an empty array rather than a failure, so comparing contents
// before and after a run still works when a file is gone.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Chooses `names` in `folder` in the file chooser, as a user types them; no names cancels.
std::function<void(QWidget *)> choose(const QString &folder, const QStringList &names)
{
    // Captures the folder and names by value, because the returned step runs later, when the
    // responder meets the chooser, after the caller's arguments may be gone.
    return [folder, names](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        // An empty name list rejects the chooser, which is how the cancelled-chooser test leaves
        // the batch dialog idle.
        if (names.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->setDirectory(folder);
        // The names are typed into the chooser's own line edit, found by its object name; if it is
        // absent the QVERIFY returns from the step and the failure is recorded.
        auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        QStringList quoted;
        // Each name is quoted and the quoted names joined by spaces, so three names become "a.ccl"
        // "b.ccl" "c.ccl", the form in which the chooser accepts several files at once.
        for (const QString &name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        edit->setText(quoted.join(QLatin1Char(' ')));
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Returns the first visible top-level widget of the given dialog type, or nullptr; a hidden
// instance is skipped so that a closed dialog is never mistaken for the open one.
template<typename Dialog>
Dialog *openDialog()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Splits the dialog's message log on line breaks; a dialog without an editor of that name gives an
// empty list, which no expected message list matches.
QStringList messageLines(QWidget *dialog)
{
    auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit"));
    return edit ? edit->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

} // namespace

class tst_MainWindowDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the settings before each test keeps remembered folders, geometry and flags written
    // by one test from changing what the next one sees.
    void init();
    void settingsAppliesWhileOpen();
    void advancedSettingsLevel();
    void advancedSettingsAddress_data();
    void advancedSettingsAddress();
    void batchConvertsThreeLogs();
    void batchNoToAllRewritesNothing();
    void batchAbortWhileAsking();
    void batchCancelledChooserStaysOpen();
    void verifyGoodTamperedMissing();

private:
    // Makes a fresh folder holding the three logs and returns its path.
    QString makeLogs();
    // Runs the batch dialog over the three logs; `whileAsking` runs on each overwrite question
    // before it is answered with `answer`. Returns the dialog's message lines.
    QStringList runBatch(MainWindow &window, const QString &folder, const QString &answer,
                         std::function<void(QWidget *)> whileAsking = {});
    // One temporary folder for the whole test object; each batch test works in its own subfolder
    // of it.
    QTemporaryDir m_dir;
    QString m_offeredFolder; // where the last batch's file chooser opened
};

void tst_MainWindowDialogs::init()
{
    QSettings().clear();
}

// The static counter gives each call a new subfolder, logs1, logs2 and so on, so converted files
// left by an earlier test never raise overwrite questions in a later one.
QString tst_MainWindowDialogs::makeLogs()
{
    static int run = 0;
    const QString folder = m_dir.filePath(QStringLiteral("logs%1").arg(++run));
    QDir().mkpath(folder);
    for (const QString &name : LogNames)
        DiveLogBuilder::shortDive().writeText(folder + QLatin1Char('/') + name);
    return folder;
}

QStringList tst_MainWindowDialogs::runBatch(MainWindow &window, const QString &folder,
                                            const QString &answer,
                                            std::function<void(QWidget *)> whileAsking)
{
    // Stays empty unless the batch dialog step runs, so a run that never reached the dialog
    // returns no lines.
    QStringList lines;
    ModalResponder responder;
    responder.setTimeout(BatchTimeoutMs);
    // The folder the chooser opened in is recorded before choose() moves it, so a test can check
    // which folder the window remembered from the previous run.
    responder.when(QStringLiteral("QFileDialog")).run([this, folder](QWidget *dialog) {
        m_offeredFolder = qobject_cast<QFileDialog *>(dialog)->directory().absolutePath();
        choose(folder, {LogNames[0], LogNames[1], LogNames[2]})(dialog);
    });
    // An empty answer means no overwrite question is expected, as on the first run in a new folder
    // where no .uddf file exists yet.
    if (!answer.isEmpty()) {
        // The question must stay on top of the batch dialog; the caller's whileAsking step acts on
        // the running batch before the answer button is clicked as the following step.
        responder.when(QStringLiteral("YesYesToAllNoNoToAll")).run([whileAsking](QWidget *dialog) {
            QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            if (whileAsking)
                whileAsking(dialog);
        });
        responder.clickButton(answer);
    }
    // Waits until the worker has finished every file, takes the message lines, then closes the
    // dialog so that the trigger below can return.
    responder.when(QStringLiteral("BatchUDDFDialog")).run([&lines](QWidget *dialog) {
        auto *batch = qobject_cast<BatchUDDFDialog *>(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!batch->isBusy(), BatchTimeoutMs);
        lines = messageLines(batch);
        batch->findChild<QPushButton *>(QStringLiteral("closeBtn"))->click();
    });
    window.m_batchUddfAct->trigger();
    if (!responder.errors().isEmpty())
        qWarning().noquote() << responder.errors().join(QLatin1String("; "));
    // Any missed step or recorded error gives an empty list, so callers that check isEmpty() or
    // compare lines notice a run that went wrong.
    return responder.allStepsDone() && responder.errors().isEmpty() ? lines : QStringList();
}

void tst_MainWindowDialogs::settingsAppliesWhileOpen()
{
    MainWindow window;
    // Turned off first so that the default button's effect on the gradient can be seen.
    window.m_options->backgroundGradient = false;
    const bool floating = window.m_diveDirectoryFloating;
    ModalResponder responder;
    // A step with no name matches the first modal dialog, which must be the settings dialog.
    responder.run([&window, floating](QWidget *dialog) {
        QCOMPARE(QString::fromLatin1(dialog->metaObject()->className()), "SettingsDialog");
        // The defaults turn the gradient on with the light-to-dark blue pair, and the window's
        // options hold them before the dialog closes.
        dialog->findChild<QPushButton *>(QStringLiteral("defaultBtn"))->click();
        // Applied at once, while the dialog is still open.
        QVERIFY(window.m_options->backgroundGradient);
        QCOMPARE(window.m_options->backgroundStart, QColor(150, 215, 255).rgba());
        QCOMPARE(window.m_options->backgroundFinish, QColor(0, 120, 205).rgba());
        // The UDDF download choice is written to the settings at once, not on closing.
        dialog->findChild<QAbstractButton *>(QStringLiteral("checkBoxDownloadUddf"))->click();
        QVERIFY(QSettings().value("Settings/Connect/Download UDDF").toBool());
        dialog->findChild<QAbstractButton *>(QStringLiteral("checkBoxDiveDirectoryFloating"))
            ->click();
        // Read back only once the dialog has closed.
        QCOMPARE(window.m_diveDirectoryFloating, floating);
    });
    // Escape closes the dialog after the step; the checks below show that it undoes none of the
    // changes made while it was open.
    responder.pressKey(Qt::Key_Escape);
    window.m_settingsAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    // Escape undoes nothing; the floating choice is taken once the dialog has closed.
    QVERIFY(window.m_options->backgroundGradient);
    QCOMPARE(window.m_diveDirectoryFloating, !floating);
}

void tst_MainWindowDialogs::advancedSettingsLevel()
{
    MainWindow window;
    // Counts every message-level request the window sends to the worker.
    QSignalSpy level(&window, &MainWindow::workerLVSetMessageLevel);
    // Unchanged: nothing emitted.
    ModalResponder unchanged;
    unchanged.clickButton(QStringLiteral("okBtn"));
    // Emitting the hidden shortcut's signal opens the advanced settings without pressing its keys.
    emit window.m_privateSettingsShortcut->activated();
    QVERIFY(unchanged.allStepsDone());
    // Pressing OK without a change sends no level at all.
    QCOMPARE(level.count(), 0);

    ModalResponder full;
    // The list holds three levels, the third being Full; choosing index 2 and pressing OK must
    // send exactly one request carrying 2 and store 2 in the window.
    full.run([](QWidget *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("comboBoxDebugLevel"));
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(2), QStringLiteral("Full"));
            combo->setCurrentIndex(2);
        })
        .clickButton(QStringLiteral("okBtn"));
    emit window.m_privateSettingsShortcut->activated();
    QVERIFY(full.allStepsDone());
    QCOMPARE(level.count(), 1);
    QCOMPARE(level.first().first().toInt(), 2);
    QCOMPARE(window.m_messageLevel, 2);
}

void tst_MainWindowDialogs::advancedSettingsAddress_data()
{
    // An invalid stored value means the key is removed before the dialog opens; an empty typed
    // text leaves the control as it was shown.
    QTest::addColumn<QVariant>("stored"); // invalid: no key
    QTest::addColumn<QString>("typed"); // empty: left as shown
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariant>("afterwards");
    QTest::newRow("unchanged") << QVariant("10.1.2.3") << QString() << "okBtn"
                               << QVariant("10.1.2.3");
    // A stored text of only three parts is kept as it was, because nothing was typed and only a
    // changed address is written.
    QTest::newRow("short stored text kept as it was")
        << QVariant("1.2.3") << QString() << "okBtn" << QVariant("1.2.3");
    QTest::newRow("complete new address") << QVariant("10.1.2.3") << "192.168.0.7"
                                          << "okBtn" << QVariant("192.168.0.7");
    QTest::newRow("incomplete typed address") << QVariant("10.1.2.3") << "192.168.0."
                                              << "okBtn" << QVariant("10.1.2.3");
    QTest::newRow("cancelled") << QVariant("10.1.2.3") << "192.168.0.7"
                               << "cancelBtn" << QVariant("10.1.2.3");
    QTest::newRow("none stored, shown as zeros")
        << QVariant() << QString() << "okBtn" << QVariant();
}

void tst_MainWindowDialogs::advancedSettingsAddress()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QVariant, afterwards);
    const QString key = QStringLiteral("Settings/Connect/Remote Support IP Address");
    MainWindow window;
    // The key is set or removed on the default settings, which the window reads when the dialog
    // opens.
    if (stored.isValid())
        QSettings().setValue(key, stored);
    else
        QSettings().remove(key);
    QString shown;
    ModalResponder responder;
    responder
        .run([&shown, typed](QWidget *dialog) {
            auto *address = dialog->findChild<IPCtrl *>(QStringLiteral("ipCtrl"));
            // The text is read before anything is typed, so it is what the dialog showed for the
            // stored value.
            shown = address->text();
            if (!typed.isEmpty())
                address->setText(typed);
        })
        .clickButton(button);
    emit window.m_privateSettingsShortcut->activated();
    QVERIFY(responder.allStepsDone());
    if (!stored.isValid())
        QCOMPARE(shown, QStringLiteral("0.0.0.0"));
    // A missing key reads back as an invalid QVariant, matching the afterwards column of the
    // none-stored row.
    QCOMPARE(QSettings().value(key), afterwards);
}

void tst_MainWindowDialogs::batchConvertsThreeLogs()
{
    const QString folder = makeLogs();
    MainWindow window;
    const QStringList lines = runBatch(window, folder, QString());
    // One Saved line per log, in chooser order, e.g. folder/a.uddf from a.ccl via its base name,
    // between the opening and closing counts.
    QStringList expected = {QStringLiteral("Processing 3 files")};
    for (const QString &name : LogNames)
        expected << QStringLiteral("Saved\t%1/%2.uddf").arg(folder, QFileInfo(name).baseName());
    expected << QStringLiteral("Processed 3 files");
    QCOMPARE(lines, expected);
    // The folder of the chosen files is offered first next time.
    QCOMPARE(QSettings().value("Settings/Batch UDDF Default Directory").toString(), folder);
    // The batch dialog's geometry is stored once it has been closed.
    QVERIFY(QSettings().contains("Settings/Geometry Batch UDDF"));
}

void tst_MainWindowDialogs::batchNoToAllRewritesNothing()
{
    const QString folder = makeLogs();
    MainWindow window;
    // The first run creates the three .uddf files, so the second run's overwrite questions have
    // something to protect.
    QVERIFY(!runBatch(window, folder, QString()).isEmpty());
    QList<QByteArray> before;
    for (const QString &name : LogNames)
        before << fileBytes(folder + QLatin1Char('/') + QFileInfo(name).baseName() + ".uddf");

    // No to All answers the first question for every file, so no file is converted and every
    // output keeps its bytes.
    const QStringList lines = runBatch(window, folder, QStringLiteral("noToAllBtn"));
    QCOMPARE(lines, QStringList({"Processing 3 files", "Processed no files"}));
    // The second run's chooser opened in the folder of the first run's files.
    QCOMPARE(m_offeredFolder, QFileInfo(folder).absoluteFilePath());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + QFileInfo(LogNames[i]).baseName() + ".uddf"),
                 before.at(i));
}

void tst_MainWindowDialogs::batchAbortWhileAsking()
{
    const QString folder = makeLogs();
    MainWindow window;
    // The first run creates the outputs, so the second run stops at an overwrite question, during
    // which the abort is made.
    QVERIFY(!runBatch(window, folder, QString()).isEmpty());

    // While the first question waits the dialog is busy: Escape and the close request leave it
    // open, the close button is off and the select button aborts.
    const auto whileAsking = [](QWidget *) {
        BatchUDDFDialog *batch = openDialog<BatchUDDFDialog>();
        QVERIFY(batch);
        QVERIFY(batch->isBusy());
        QTest::keyClick(batch, Qt::Key_Escape);
        batch->close();
        QVERIFY(batch->isVisible());
        auto *select = batch->findChild<QPushButton *>(QStringLiteral("selectFileButton"));
        QCOMPARE(select->text(), QStringLiteral("ABORT"));
        QVERIFY(!batch->findChild<QPushButton *>(QStringLiteral("closeBtn"))->isEnabled());
        WidgetPicture::save(batch, QStringLiteral("batchdialog-running"));
        // The select button, labelled ABORT while busy, aborts the run; the No clicked afterwards
        // answers the question already open, and the log then shows Aborted before the closing
        // count.
        select->click();
    };
    // Three lines only: the run stops at the first file, so no file is processed.
    const QStringList lines = runBatch(window, folder, QStringLiteral("noBtn"), whileAsking);
    QCOMPARE(lines, QStringList({"Processing 3 files", "Aborted", "Processed no files"}));
}

void tst_MainWindowDialogs::batchCancelledChooserStaysOpen()
{
    MainWindow window;
    ModalResponder responder;
    // No names means the chooser is rejected at once.
    responder.when(QStringLiteral("QFileDialog")).run(choose(QString(), {}));
    responder.when(QStringLiteral("BatchUDDFDialog")).run([](QWidget *dialog) {
        // After a cancelled chooser the batch dialog is idle: the select button has its normal
        // label and the close button is on; Escape then closes it.
        auto *batch = qobject_cast<BatchUDDFDialog *>(dialog);
        QVERIFY(!batch->isBusy());
        QCOMPARE(batch->findChild<QPushButton *>(QStringLiteral("selectFileButton"))->text(),
                 QStringLiteral("&SELECT FILES(S)"));
        QVERIFY(batch->findChild<QPushButton *>(QStringLiteral("closeBtn"))->isEnabled());
    });
    responder.pressKey(Qt::Key_Escape);
    window.m_batchUddfAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
}

void tst_MainWindowDialogs::verifyGoodTamperedMissing()
{
    const QString folder = makeLogs();
    MainWindow window;
    QVERIFY(!runBatch(window, folder, QString()).isEmpty());
    // The first converted file stays as written and must verify.
    const QString good = folder + QStringLiteral("/a.uddf");
    QByteArray bytes = fileBytes(good);
    const int depth = int(bytes.indexOf("<depth>"));
    QVERIFY(depth > 0);
    // Inserting right after the seven characters of <depth> changes the first depth value, e.g. 12
    // would read 912, so the copy written as b.uddf no longer verifies.
    bytes.insert(depth + 7, '9');
    QFile tampered(folder + QStringLiteral("/b.uddf"));
    QVERIFY(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Checks that every byte was written, so the tampered copy is complete.
    QVERIFY(tampered.write(bytes) == bytes.size());
    tampered.close();
    const QString missing = folder + QStringLiteral("/c.uddf");

    QStringList lines;
    ModalResponder responder;
    responder.setTimeout(BatchTimeoutMs);
    responder.when(QStringLiteral("QFileDialog")).run([missing](QWidget *dialog) {
        // The chooser opens where the three .uddf files are and takes all three, including c.uddf,
        // which is then deleted.
        choose(QFileInfo(missing).absolutePath(), {"a.uddf", "b.uddf", "c.uddf"})(dialog);
        // Chosen, then gone before the worker reaches it (the dialog takes the list only once
        // this step has returned).
        QVERIFY(QFile::remove(missing));
    });
    responder.when(QStringLiteral("VerifyUDDFDialog")).run([&lines](QWidget *dialog) {
        auto *verify = qobject_cast<VerifyUDDFDialog *>(dialog);
        QCOMPARE(verify->windowTitle(), QStringLiteral("Verify UDDF Files"));
        // Waits for the worker to finish all three files, then checks the progress bar stands at
        // 100.
        QTRY_VERIFY_WITH_TIMEOUT(!verify->isBusy(), BatchTimeoutMs);
        lines = messageLines(verify);
        QCOMPARE(verify->findChild<QProgressBar *>()->value(), 100);
    });
    // Escape closes the verification dialog once its step has run.
    responder.pressKey(Qt::Key_Escape);
    window.m_verifyUddfAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    // A heading, one line per file in chooser order, and a last line of a single space: five in
    // all.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Verifying 3 files"));
    QVERIFY2(lines.at(1).startsWith("a.uddf, V") && lines.at(1).endsWith(", Verified OK."),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith("b.uddf, V") && lines.at(2).endsWith(", Is INVALID."),
             qPrintable(lines.at(2)));
    // The file removed after choosing is reported as not parseable rather than stopping the run.
    QVERIFY2(lines.at(3).startsWith("c.uddf, V, Cannot be parsed - "), qPrintable(lines.at(3)));
    QCOMPARE(lines.at(4), QStringLiteral(" "));
    // The folder of the chosen files is remembered for the next verification.
    QCOMPARE(QSettings().value("Settings/Verify UDDF Default Directory").toString(), folder);
}

VY_WINDOW_TEST_MAIN(tst_MainWindowDialogs)
#include "tst_mainwindow_dialogs.moc"
