// Saving and exporting from the main window: Save (a failure is reported and keeps the edits
// marked, a good save clears the mark), Anonymise (the log's own file is still saved), the UDDF
// export beside the log with its overwrite question, and the chart saved as PDF or image with
// the remembered folder.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "core/safefilewriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/guitest/legibility.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qcustomplot.h>

#include <unistd.h>

namespace {

// Reads the whole file, or returns an empty array when it cannot be opened, so a missing target
// never matches expected content such as "<old/>\n".
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened for writing and every byte went out; callers wrap it in QVERIFY
// so a short write fails the setup, not a later comparison.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answers the file chooser with `path`, or cancels it when `path` is empty.
ModalResponder &answerChooser(ModalResponder &responder, const QString &path)
{
    // A failed QVERIFY inside this handler returns from the handler only; the test function
    // carries on with the failure already recorded.
    return responder.run([path](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        if (path.isEmpty()) {
            // Rejecting cancels the chooser, so the action that opened it gets no file name.
            chooser->reject();
            return;
        }
        // As a user does: the whole path typed into the name field, then Return.
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        // Return in the name field accepts the chooser with the typed path, the route a keyboard
        // user takes.
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// The dive log beside its exports, with controllers' logging memories.
bool writeLogWithControllerLogging(const QString &path)
{
    // Starts from the short dive in record-file form so that a catalogue block can be added beside
    // it.
    RecordFixtureBuilder file = DiveLogBuilder::shortDive().recordFile();
    QByteArray area(0x3800, char(0xFF));
    // Replacing 16 bytes with 16 bytes keeps the area at 0x3800 bytes; every byte after the first
    // 16 stays 0xFF.
    area.replace(0, 16, QByteArray::fromHex("680010000000000007050318090A0000"));
    file.addCatalogueBlock(0xB2, 13, area);
    return file.writeText(path);
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies rows to the slot of the
// same name without it, and init runs before every row.
class tst_MainWindowSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void goodSaveClearsTheMark();
    void anonymiseStillSavesTheLog();
    void uddfOverwriteQuestion_data();
    void uddfOverwriteQuestion();
    void uddfSavesAnEditedLogFirst();
    void uddfOfALogWithoutADive_data();
    void uddfOfALogWithoutADive();
    void chartFiles_data();
    void chartFiles();
    void chartFileFailure_data();
    void chartFileFailure();
    void cancelledChartSaveKeepsFolder();
    void chartChooserListsReadable();
    void exportsRefuseALink_data();
    void exportsRefuseALink();
    void saveRefusesALinkedLog_data();
    void saveRefusesALinkedLog();
    void anonymisedCopyFailureIsReported();

private:
    void openAndWait(MainWindow &window, const QString &path);
    // Shared by the tests that only write logs into it; tests that change permissions, delete
    // their folder or check a folder's listing make a QTemporaryDir of their own.
    QTemporaryDir m_dir;
};

void tst_MainWindowSave::initTestCase()
{
    // ProgramLook::apply returns an empty string on success and a message otherwise, which becomes
    // the failure text.
    const QString dressed = ProgramLook::apply();
    QVERIFY2(dressed.isEmpty(), qPrintable(dressed));
}

void tst_MainWindowSave::init()
{
    // Clearing the settings before every row stops one test's remembered save folder from reaching
    // the next; cancelledChartSaveKeepsFolder sets its own value after this.
    QSettings().clear();
}

void tst_MainWindowSave::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    // Polls for up to 10 seconds until no load is pending and the log carries this very path, so a
    // log left from an earlier open cannot pass.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
    // A failure here returns from this helper only; the calling test goes on with the failure
    // already recorded.
    QVERIFY(window.m_document->isValid());
}

void tst_MainWindowSave::failedSaveIsReported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("folder read-only") << "read-only";
    QTest::newRow("folder gone") << "gone";
}

void tst_MainWindowSave::failedSaveIsReported()
{
    QFETCH(QString, fault);
    // The superuser ignores owner-only permissions, so the save would succeed and the row would
    // test nothing.
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    MainWindow window;
    openAndWait(window, path);
    // Emitting textEdited directly does what typing does, marking the document modified without
    // keyboard events.
    emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Edited"));
    QVERIFY(window.isWindowModified());
    QVERIFY(window.m_saveAct->isEnabled());

    if (fault == QLatin1String("read-only")) {
        // Takes write permission away from the folder only; the log file's own permissions are
        // left as they were.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // Removing the folder also removes the open log file inside it.
        QVERIFY(folder.remove());
    }
    window.m_saveAct->trigger();
    // Write permission comes back before any check so the QTemporaryDir can delete the folder even
    // if a check fails; in the "gone" row the path no longer exists.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("The file could not be saved"));
    // A failed save keeps every sign of unsaved edits: the title mark, the document's flag and
    // both save controls.
    QVERIFY(window.isWindowModified());
    QVERIFY(window.m_document->isModified());
    QVERIFY(window.m_saveAct->isEnabled());
    QVERIFY(window.m_saveBtn->isEnabled());
}

void tst_MainWindowSave::goodSaveClearsTheMark()
{
    const QString path = m_dir.filePath(QStringLiteral("good.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    MainWindow window;
    openAndWait(window, path);
    emit window.ui->lineEdit_DiveSite->textEdited(QStringLiteral("North Wall"));
    QVERIFY(window.m_saveBtn->isEnabled());

    // Clicks the toolbar button rather than the action, so this route is covered as well.
    window.m_saveBtn->click();
    QVERIFY(!window.isWindowModified());
    QVERIFY(!window.m_saveAct->isEnabled());
    QVERIFY(!window.m_saveBtn->isEnabled());
    // A good save leaves the status bar empty, so a failure message left over would fail here.
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
    // A fresh VyLog reloads the file from disk, so only what was really written counts, not the
    // window's copy.
    VyLog stored;
    QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(stored.information().diveSite(), QStringLiteral("North Wall"));
}

void tst_MainWindowSave::anonymiseStillSavesTheLog()
{
    const QString path = m_dir.filePath(QStringLiteral("owner.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    MainWindow window;
    openAndWait(window, path);
    // Anonymising is switched on before the edit, so this save must write both the log and the
    // copy.
    window.newAnonymise(true);
    emit window.ui->lineEdit_Partner->textEdited(QStringLiteral("Buddy"));

    window.m_saveAct->trigger();
    // The edits reach the log's own file; the anonymised copy is written beside it.
    VyLog stored;
    QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(stored.information().partner(), QStringLiteral("Buddy"));
    // The copy's path is derived from the log's path, the same way the window derives it.
    const QString copy = VyLog::anonymousFileName(path);
    QVERIFY(QFileInfo::exists(copy));
    VyLog anonymous;
    QCOMPARE(anonymous.loadFile(copy), int(VyLog::LoadOk));
    // The copy keeps the partner name; which fields anonymising changes is not checked here.
    QCOMPARE(anonymous.information().partner(), QStringLiteral("Buddy"));
    QVERIFY(!window.isWindowModified());
    // An anonymised copy can be written again at any time.
    QVERIFY(window.m_saveAct->isEnabled());
}

void tst_MainWindowSave::uddfOverwriteQuestion_data()
{
    // Rows: an empty answer means no overwrite question is expected; "written" also expects the
    // closing OK message.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("answer"); // at the overwrite question
    QTest::addColumn<bool>("written");
    QTest::newRow("new file: no question") << false << QString() << true;
    QTest::newRow("exists, yes") << true << "yesBtn" << true;
    QTest::newRow("exists, no") << true << "noBtn" << false;
}

void tst_MainWindowSave::uddfOverwriteQuestion()
{
    QFETCH(bool, exists);
    QFETCH(QString, answer);
    QFETCH(bool, written);
    QTemporaryDir folder;
    // Two dots: the export keeps every part of the name but the last suffix.
    const QString path = folder.filePath(QStringLiteral("a.b.ccl"));
    const QString target = folder.filePath(QStringLiteral("a.b.uddf"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    const QByteArray old("<old/>\n");
    if (exists)
        QVERIFY(writeBytes(target, old));
    MainWindow window;
    openAndWait(window, path);
    QVERIFY(window.m_saveUddfBtn->isEnabled());

    ModalResponder responder;
    // Steps run in the order queued: the answer to the overwrite question first, then the OK of
    // the saved message; a row that writes nothing queues no OK.
    if (!answer.isEmpty())
        responder.clickButton(answer);
    if (written)
        responder.clickButton(QStringLiteral("okBtn"));
    window.m_saveUddfBtn->click();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    // allStepsDone fails if a queued step was never used, for example when an expected question
    // never appeared.
    QVERIFY(responder.allStepsDone());

    QStringList seen;
    for (const ModalResponder::Seen &dialog : responder.seen())
        seen << dialog.className + QLatin1Char(':') + dialog.labels.join(QLatin1Char('|'));
    QStringList expected;
    if (exists)
        expected << QStringLiteral("YesNo:File a.b.uddf exists, Do you wish to overwrite it?");
    if (written)
        expected << QStringLiteral("ok:UDDF file saved ok");
    QCOMPARE(seen, expected);

    if (written) {
        const QByteArray bytes = fileBytes(target);
        QVERIFY(bytes.contains("<uddf"));
    } else {
        QCOMPARE(fileBytes(target), old);
    }
    // No a.uddf: the name is not cut at its first dot.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("a.uddf"))));
}

void tst_MainWindowSave::uddfSavesAnEditedLogFirst()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("edited.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    MainWindow window;
    openAndWait(window, path);
    emit window.ui->lineEdit_DiveSite->textEdited(QStringLiteral("Sea Hound"));

    ModalResponder responder;
    responder.clickButton(QStringLiteral("okBtn"));
    // Uses the menu action rather than the button, so both routes into the UDDF export are
    // exercised across the tests.
    window.m_saveUddfAct->trigger();
    QVERIFY(responder.allStepsDone());
    // No unsaved mark after the export, and the log on disk holds the new site, so the edited log
    // was saved as part of the export.
    QVERIFY(!window.isWindowModified());
    VyLog stored;
    QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(stored.information().diveSite(), QStringLiteral("Sea Hound"));
    // The exported UDDF carries the edited site too.
    QVERIFY(fileBytes(folder.filePath(QStringLiteral("edited.uddf"))).contains("Sea Hound"));
}

void tst_MainWindowSave::uddfOfALogWithoutADive_data()
{
    QTest::addColumn<bool>("exists"); // an older UDDF file beside the log
    QTest::addColumn<bool>("edited");
    QTest::newRow("no UDDF file yet") << false << false;
    QTest::newRow("older UDDF file, edited log") << true << true;
}

// A log of power-ons at the surface: Save UDDF writes nothing, asks nothing and says why, and
// leaves the edits of the log to Save.
void tst_MainWindowSave::uddfOfALogWithoutADive()
{
    QFETCH(bool, exists);
    QFETCH(bool, edited);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("surface.ccl"));
    const QString target = folder.filePath(QStringLiteral("surface.uddf"));
    DiveLogBuilder built(3);
    // Two surface sessions are added and no dive.
    built.addSurfaceSession(300).addSurfaceSession(120);
    QVERIFY(built.writeText(path));
    // The log's bytes before the click, to show later that this export saves nothing, even when
    // the log was edited.
    const QByteArray log = fileBytes(path);
    const QByteArray old("<old/>\n");
    if (exists)
        QVERIFY(writeBytes(target, old));
    MainWindow window;
    openAndWait(window, path);
    if (edited)
        emit window.ui->lineEdit_DiveSite->textEdited(QStringLiteral("Sea Hound"));
    // The button stays enabled for such a log; the refusal comes only on click, as a single OK
    // message.
    QVERIFY(window.m_saveUddfBtn->isEnabled());

    ModalResponder responder;
    responder.clickButton(QStringLiteral("okBtn"));
    window.m_saveUddfBtn->click();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().className, QStringLiteral("ok"));
    QCOMPARE(responder.seen().first().labels.join(QLatin1Char('\n')),
             QStringLiteral("UDDF file not saved\n\nThe log holds no dive, only time at the "
                            "surface."));
    if (exists)
        QCOMPARE(fileBytes(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(fileBytes(path), log);
    // The unsaved mark remains exactly when there were edits, since this export did not save them.
    QCOMPARE(window.isWindowModified(), edited);
}

void tst_MainWindowSave::chartFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("pdf") << "pdf";
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("png") << "png";
}

void tst_MainWindowSave::chartFiles()
{
    QFETCH(QString, format);
    const QString log = m_dir.filePath(QStringLiteral("chart.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(log));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("profile.") + format);
    MainWindow window;
    // A fixed size on a shown window gives the chart a real widget size to compare the output
    // with.
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, log);

    // actions and formats list the same formats in the same order, so indexOf(format) picks the
    // matching action.
    QAction *const actions[]
        = {window.m_savePdfAct, window.m_saveBmpAct, window.m_saveJpgAct, window.m_savePngAct};
    const QStringList formats = {"pdf", "bmp", "jpg", "png"};
    ModalResponder responder;
    answerChooser(responder, target);
    actions[formats.indexOf(format)]->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QCOMPARE(responder.seen().size(), 1);
    // For example, "jpg" gives the caption "Save Jpg...".
    const QString caption
        = QStringLiteral("Save %1...").arg(format.at(0).toUpper() + format.mid(1));
    QCOMPARE(responder.seen().first().windowTitle, caption);

    QVERIFY(QFileInfo::exists(target));
    // The chooser's folder is remembered under this settings key for the next chart save.
    QCOMPARE(QSettings().value("Settings/Save Documents Path").toString(), folder.path());
    const QSize widgetSize = window.ui->customPlot->size();
    if (format == QLatin1String("pdf")) {
        QVERIFY(fileBytes(target).startsWith("%PDF"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        // Without pdftoppm the PDF row ends here, with only the "%PDF" start checked.
        if (pdftoppm.isEmpty())
            return;
        // An independent reader renders the page; at 72 dpi one point is one pixel, so the page
        // has the widget's size.
        const QString prefix = folder.filePath(QStringLiteral("page"));
        // pdftoppm writes the single page to prefix plus ".png"; a non-zero exit code fails the
        // row.
        QCOMPARE(QProcess::execute(pdftoppm, {"-png", "-r", "72", "-singlefile", target, prefix}),
                 0);
        const QImage page(prefix + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        // One pixel of slack in each direction allows for rounding between points and pixels.
        QVERIFY(qAbs(page.width() - widgetSize.width()) <= 1);
        QVERIFY(qAbs(page.height() - widgetSize.height()) <= 1);
        return;
    }
    const QImage image(target);
    QVERIFY(!image.isNull());
    // Images are saved at exactly the chart widget's pixel size.
    QCOMPARE(image.size(), widgetSize);
}

void tst_MainWindowSave::chartFileFailure_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("link");
    // Eight rows: each format once against a full disk and once against a link.
    for (const char *format : {"pdf", "bmp", "jpg", "png"}) {
        QTest::addRow("%s, full disk", format) << QString::fromLatin1(format) << false;
        QTest::addRow("%s, link", format) << QString::fromLatin1(format) << true;
    }
}

void tst_MainWindowSave::chartFileFailure()
{
    QFETCH(QString, format);
    QFETCH(bool, link);
    const QString log = m_dir.filePath(QStringLiteral("chart.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(log));
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString name = QStringLiteral("profile.") + format;
    const QString target = folder.filePath(name);
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    const QByteArray old("an earlier picture");
    // In the link row the old bytes sit in the victim file and target links to it; otherwise
    // target is an ordinary file holding them.
    QVERIFY(writeBytes(link ? victim : target, old));
    if (link)
        QVERIFY(QFile::link(victim, target));
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, log);

    QAction *const actions[]
        = {window.m_savePdfAct, window.m_saveBmpAct, window.m_saveJpgAct, window.m_savePngAct};
    const QStringList formats = {"pdf", "bmp", "jpg", "png"};
    ModalResponder responder;
    answerChooser(responder, target);
    // The chooser's own question before it names a file that exists.
    responder.when(QStringLiteral("QMessageBox")).clickButton(QStringLiteral("Yes"));
    responder.clickButton(QStringLiteral("okBtn"));
    {
        // A disk that fills up part of the way into the picture.
        FileSizeLimit limit(1000);
        // If the limit could not be set, the row would not simulate a full disk, so it stops here.
        QVERIFY(limit.isActive());
        actions[formats.indexOf(format)]->trigger();
    }
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    // Only the last dialog is checked; the chooser and its question come before it.
    const ModalResponder::Seen said = responder.seen().last();
    QCOMPARE(said.className, QStringLiteral("ok"));
    const QString text = said.labels.join(QLatin1Char('\n'));
    QVERIFY2(text.startsWith(QStringLiteral("Chart file %1 save failed\n\n").arg(name)),
             qPrintable(text));
    if (link)
        QVERIFY(text.endsWith(SafeFileWriter::refusedText(target)));
    // Neither the earlier picture nor the file the link points to changed, so a failed save leaves
    // no partly written file in its place.
    QCOMPARE(fileBytes(link ? victim : target), old);
    // The folder holds only the target name; System and Hidden make any leftover temporary or dot
    // file count too.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList {name});
}

void tst_MainWindowSave::cancelledChartSaveKeepsFolder()
{
    QTemporaryDir folder;
    // Set after init has cleared the settings, so the remembered folder is known before the
    // chooser opens.
    QSettings().setValue("Settings/Save Documents Path", folder.path());
    MainWindow window;
    ModalResponder responder;
    answerChooser(responder, QString());
    window.m_savePngAct->trigger();
    QVERIFY(responder.allStepsDone());
    // Cancelling keeps the remembered folder and writes no file into it.
    QCOMPARE(QSettings().value("Settings/Save Documents Path").toString(), folder.path());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

// The chart file chooser's lists (folders, file types) show their current entry readably against
// the band behind it, in the window's grey: the chooser belongs to the window, whose sheet reaches
// it.
void tst_MainWindowSave::chartChooserListsReadable()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList unreadable;
    ModalResponder responder;
    responder.run([&unreadable](QWidget *dialog) {
        // Both lists are checked even when the first fails, so the message names every unreadable
        // one.
        for (const char *name : {"lookInCombo", "fileTypeCombo"}) {
            auto *combo = dialog->findChild<QComboBox *>(QLatin1String(name));
            // Starts as "no such list"; currentEntryPixels receives it by pointer and may replace
            // it with its own description.
            QString seen = QLatin1String(name) + QStringLiteral(": no such list");
            // A readable entry has dozens of such pixels, an unreadable one none.
            if (!combo || Legibility::currentEntryPixels(combo, &seen) < 10)
                unreadable << seen;
        }
        // Closing the chooser without a name means the PDF save writes nothing.
        dialog->close();
    });
    // The PDF action is used here; the check is about the chooser, not the format.
    window.m_savePdfAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

void tst_MainWindowSave::exportsRefuseALink_data()
{
    QTest::addColumn<bool>("uddf");
    QTest::newRow("UDDF") << true;
    QTest::newRow("controller logging") << false;
}

void tst_MainWindowSave::exportsRefuseALink()
{
    QFETCH(bool, uddf);
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString path = folder.filePath(QStringLiteral("dive.ccl"));
    // The log carries controller logging memory, so the controller logging extract has something
    // to write.
    QVERIFY(writeLogWithControllerLogging(path));
    const QString name
        = uddf ? QStringLiteral("dive.uddf") : QStringLiteral("dive-ControllerLogs.csv");
    const QString target = folder.filePath(name);
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(writeBytes(victim, "keep me\n"));
    // The target is already a link when the window opens, so the export meets it on its first
    // write.
    QVERIFY(QFile::link(victim, target));
    MainWindow window;
    openAndWait(window, path);

    // Refused at once: no question about overwriting what is no file of ours.
    ModalResponder responder;
    responder.clickButton(QStringLiteral("okBtn"));
    if (uddf)
        window.m_saveUddfBtn->click();
    else
        window.m_extractControllerLoggingAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    // Exactly one dialog, the failure, with no overwrite question before it.
    QCOMPARE(responder.seen().size(), 1);
    const QString failed = uddf
        ? QStringLiteral("UDDF file save failed")
        : QStringLiteral("Controller Logging File %1 Save Failed").arg(name);
    QCOMPARE(responder.seen().first().labels.join(QLatin1Char('\n')),
             failed + QStringLiteral("\n\n") + SafeFileWriter::refusedText(target));
    QCOMPARE(fileBytes(victim), QByteArray("keep me\n"));
    // The link itself is left in place, still pointing elsewhere.
    QVERIFY(QFileInfo(target).isSymLink());
}

void tst_MainWindowSave::saveRefusesALinkedLog_data()
{
    QTest::addColumn<bool>("recordFile");
    QTest::newRow("text log") << false;
    QTest::newRow("record file") << true;
}

void tst_MainWindowSave::saveRefusesALinkedLog()
{
    QFETCH(bool, recordFile);
    // The log on show is a link to a file elsewhere: it loads, but a save does not write
    // through it.
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(QStringLiteral("real.ccl"));
    // Each row writes the same dive in one of the two file forms, so both load paths meet the
    // link.
    QVERIFY(recordFile ? DiveLogBuilder::shortDive().writeBinary(real)
                       : DiveLogBuilder::shortDive().writeText(real));
    const QByteArray original = fileBytes(real);
    const QString path = folder.filePath(QStringLiteral("dive.ccl"));
    // The log opened by the window is this link, not the real file.
    QVERIFY(QFile::link(real, path));
    MainWindow window;
    openAndWait(window, path);
    emit window.ui->lineEdit_DiveSite->textEdited(QStringLiteral("North Wall"));

    window.m_saveAct->trigger();
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("The file could not be saved: ") + SafeFileWriter::refusedText(path));
    QVERIFY(window.isWindowModified());
    // The real file keeps its original bytes.
    QCOMPARE(fileBytes(real), original);
    QVERIFY(QFileInfo(path).isSymLink());
}

void tst_MainWindowSave::anonymisedCopyFailureIsReported()
{
    // The edits reach the log's own file; the copy beside it cannot be written, and says so.
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString path = folder.filePath(QStringLiteral("owner.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(path));
    const QString copy = VyLog::anonymousFileName(path);
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(writeBytes(victim, "keep me\n"));
    // The copy's path is made a link before the window opens, so writing the copy meets it.
    QVERIFY(QFile::link(victim, copy));
    MainWindow window;
    openAndWait(window, path);
    window.newAnonymise(true);
    emit window.ui->lineEdit_Partner->textEdited(QStringLiteral("Buddy"));

    window.m_saveAct->trigger();
    // The status bar names the copy, not the log, as the file that failed.
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("The anonymised copy could not be saved: ")
                 + SafeFileWriter::refusedText(copy));
    VyLog stored;
    QCOMPARE(stored.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(stored.information().partner(), QStringLiteral("Buddy"));
    // The log itself was saved, so no unsaved mark remains even though the copy failed.
    QVERIFY(!window.isWindowModified());
    QCOMPARE(fileBytes(victim), QByteArray("keep me\n"));
}

// The moc file included below holds the code moc generates for the Q_OBJECT class declared in this
// file; without it the test slots do not link.
VY_WINDOW_TEST_MAIN(tst_MainWindowSave)
#include "tst_mainwindow_save.moc"
