// The download and upload dialogs on their own, driven through their slots as the device worker
// would: the label over the progress bar, the message list, the upload's message splitting and
// progress scale, its buttons and refusals, and the memory download's plan requests and failure
// rules.

#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/uploaddialog.h"
#include "tests/session/transferdialogrig.h"

#include "resources/vyresources.h"
#include "tests/support/forkedchild.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString labelText(QWidget *dialog)
{
    return TransferProgress::label(dialog->findChild<QProgressBar *>(QStringLiteral("progressBar")))
        ->text();
}

// A copy of this test started with this argument, a folder, a settings folder and a runtime
// folder tries the first-generation download into the folder, as the user nobody when started as
// root, and prints what the dialog did: the downloads asked for, its message lines joined by '|',
// and the text of DOWNLOAD, a line each.
constexpr char FolderAttemptArgument[] = "--download-folder-attempt";

} // namespace

using namespace TransferDialogRig;

namespace {

QStringList attemptDownloadInto(const QString &folder)
{
    DownloadV1Dialog dialog;
    QSignalSpy downloads(&dialog, &DownloadV1Dialog::DownloadData);
    dialog.findChild<QLineEdit *>(QStringLiteral("dirEdit"))->setText(folder);
    dialog.PrepareDownloadResult(true, QString());
    button(&dialog, "downloadBtn")->click();
    return QStringList({QString::number(downloads.count()),
                        lines(&dialog).join(QLatin1Char('|')),
                        button(&dialog, "downloadBtn")->text()});
}

} // namespace

class tst_TransferDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        VyResources::initialise();
    }
    void init()
    {
        QSettings().clear();
        QVERIFY(m_dir.isValid());
        QSettings().setValue(QStringLiteral("Settings/Download Directory"),
                             m_dir.filePath(QStringLiteral("logs")));
    }

    // The label over the bar in every dialog: the estimate, the time left, the completion text.
    void progressLabel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("estimate"); // -1: none sent
        QTest::addColumn<double>("fraction"); // -1: no progress sent
        QTest::addColumn<QString>("text");
        QTest::newRow("dives, estimate") << int(V2) << 90 << -1.0 << "Estimated Time 1:30";
        QTest::newRow("dives, a quarter") << int(V2) << 90 << 0.25 << "Remaining Time 1:07";
        QTest::newRow("dives, no estimate") << int(V2) << -1 << 0.5 << "";
        QTest::newRow("dives, log book read") << int(V2) << -1 << 1.0 << "Log Book Read Completed";
        QTest::newRow("dives, zero estimate keeps the label") << int(V2) << 0 << -1.0 << "";
        QTest::newRow("memory, an hour") << int(V1) << 3725 << -1.0 << "Estimated Time 62:05";
        QTest::newRow("memory, a tenth") << int(V1) << 3725 << 0.1 << "Remaining Time 55:52";
        QTest::newRow("memory, done") << int(V1) << 3725 << 1.0 << "Download Completed";
        QTest::newRow("upload, half") << int(Upload) << 90 << 0.5 << "Remaining Time 0:45";
        QTest::newRow("upload, almost") << int(Upload) << 90 << 0.9999 << "Remaining Time 0:00";
        QTest::newRow("upload, done") << int(Upload) << 90 << 1.0 << "Completed";
        QTest::newRow("upload, 9 s") << int(Upload) << 9 << -1.0 << "Estimated Time 0:09";
    }
    void progressLabel()
    {
        QFETCH(int, kind);
        QFETCH(int, estimate);
        QFETCH(double, fraction);
        auto dialog = makeDialog(Kind(kind));
        if (estimate >= 0)
            sendEstimate(dialog.get(), Kind(kind), estimate);
        if (fraction >= 0)
            sendProgress(dialog.get(), Kind(kind), fraction);
        QTEST(labelText(dialog.get()), "text");
        // The bar shows no text of its own under the label.
        QVERIFY(!dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isTextVisible());
    }

    // Both download dialogs read a download's result by one rule: an abort is a success with
    // the abort's text, and then the label says so whatever the bar holds, never the time left.
    void downloadResultLabel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        for (const Kind kind : {V2, V1}) {
            const char *name = kind == V2 ? "dives" : "memory";
            const auto row = [name](const char *what) -> QTestData & {
                return QTest::addRow("%s, %s", name, what);
            };
            row("aborted, bar part full") << int(kind) << 0.4 << true << "Download aborted"
                                          << "Download aborted";
            row("aborted, bar full") << int(kind) << 1.0 << true << "Download aborted"
                                     << "Download aborted";
            // A success with another message is no abort: the full bar tells the end.
            row("another message")
                << int(kind) << 1.0 << true << "No data in memory to download"
                << (kind == V2 ? "Log Book Read Completed" : "Download Completed");
            row("failed") << int(kind) << 0.4 << false << "1 file(s) could not be saved"
                          << "Download Failed";
        }
    }
    void downloadResultLabel()
    {
        QFETCH(int, kind);
        QFETCH(double, fraction);
        QFETCH(bool, result);
        QFETCH(QString, message);
        auto dialog = makeDialog(Kind(kind));
        sendEstimate(dialog.get(), Kind(kind), 90);
        sendProgress(dialog.get(), Kind(kind), fraction);
        if (kind == V2)
            static_cast<DownloadV2Dialog *>(dialog.get())->DownloadResult(result, message);
        else
            static_cast<DownloadV1Dialog *>(dialog.get())->DownloadResult(result, message);
        QTEST(labelText(dialog.get()), "text");
    }

    void zeroEstimateLeavesTheLabel()
    {
        UploadDialog dialog;
        dialog.UploadTimeEstimate(75);
        dialog.UploadTimeEstimate(0);
        QCOMPARE(labelText(&dialog), QStringLiteral("Estimated Time 1:15"));
        // With no estimate the time left is not shown.
        dialog.UploadFileProgress(0.3);
        QCOMPARE(labelText(&dialog), QString());
    }

    void uploadProgressScale_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("value");
        QTest::newRow("half") << 0.5 << 500;
        QTest::newRow("almost, truncated") << 0.9999 << 999;
        QTest::newRow("all") << 1.0 << 1000;
        QTest::newRow("none") << 0.0 << 0;
    }
    void uploadProgressScale()
    {
        QFETCH(double, progress);
        UploadDialog dialog;
        dialog.UploadFileProgress(0.123);
        dialog.UploadFileProgress(progress);
        QTEST(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), "value");
    }

    void uploadMessageSplitting_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        // After the line the dialog wrote when the file was chosen.
        QTest::newRow("leading separator")
            << "~~~A~~~B" << QStringList {"Opening update.ccr", "", "A", "B"};
        QTest::newRow("two separators")
            << "A~~~~~~B" << QStringList {"Opening update.ccr", "A", "", "B"};
        QTest::newRow("empty") << "" << QStringList {"Opening update.ccr", ""};
        QTest::newRow("no separator")
            << "Firmware Upgrade" << QStringList {"Opening update.ccr", "Firmware Upgrade"};
        QTest::newRow("two tildes are text")
            << "A~~B" << QStringList {"Opening update.ccr", "A~~B"};
    }
    void uploadMessageSplitting()
    {
        QFETCH(QString, message);
        // Each of the three paths that carry worker messages splits them the same way.
        for (int path = 0; path < 3; ++path) {
            UploadDialog dialog;
            dialog.setFileChooser(
                [this](const QString &) { return m_dir.filePath(QStringLiteral("update.ccr")); });
            button(&dialog, "selectBtn")->click();
            if (path == 0)
                dialog.UploadFileMsg(message);
            else if (path == 1)
                dialog.LoadUploadFileResult(false, message);
            else
                dialog.UploadFileResult(true, message);
            QTEST(lines(&dialog), "lines");
        }
    }

    void downloadMessages()
    {
        DownloadV2Dialog dialog;
        dialog.DownloadMsg(QStringLiteral("Reading block 1"), false);
        dialog.DownloadMsg(QStringLiteral("Reading block 2"), true);
        dialog.DownloadMsg(QString(), true); // ignored
        dialog.DownloadMsg(QStringLiteral("Saving"), false);
        dialog.DownloadMsg(QStringLiteral("Saved 1 of 2"), false);
        dialog.DownloadMsg(QStringLiteral("Saved 2 of 2"), true);
        QCOMPARE(lines(&dialog), QStringList({"Reading block 2", "Saving", "Saved 2 of 2"}));
        // A result's empty message is a line of its own.
        dialog.DownloadResult(true, QString());
        QCOMPARE(lines(&dialog), QStringList({"Reading block 2", "Saving", "Saved 2 of 2", ""}));
    }

    void diveCells_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("depth");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("metric");
        QTest::addColumn<QString>("imperial");
        const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 2));
        QTest::newRow("dive 7") << 7 << start << 3725 << 10.0 << true
                                << QStringList {"007", "24/03/07 09:05:02", "62:05", "10.00"}
                                << "32' 6\""; // 3.2568 feet to the metre
        QTest::newRow("dive 1234")
            << 1234 << start << 59 << 31.456 << true
            << QStringList {"1234", "24/03/07 09:05:02", "0:59", "31.46"} << "102' 5\"";
        QTest::newRow("incomplete")
            << 12 << start << 0 << 0.0 << false
            << QStringList {"012", "24/03/07 09:05:02", "------", "------"} << "------";
        QTest::newRow("invalid start")
            << 3 << QDateTime() << 600 << 5.5 << true
            << QStringList {"003", "Invalid", "10:00", "5.50"} << "17' 10\"";
    }
    void diveCells()
    {
        QFETCH(int, number);
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(double, depth);
        QFETCH(bool, complete);
        QFETCH(QStringList, metric);
        QFETCH(QString, imperial);
        QCOMPARE(DownloadV2Dialog::diveNumberText(number), metric.at(0));
        QCOMPARE(DownloadV2Dialog::startText(start), metric.at(1));
        QCOMPARE(DownloadV2Dialog::durationText(seconds, complete), metric.at(2));
        QCOMPARE(DownloadV2Dialog::depthText(depth, complete, true), metric.at(3));
        QCOMPARE(DownloadV2Dialog::depthText(depth, complete, false), imperial);
    }

    // Without a log book the list stays empty and DOWNLOAD disabled; Escape does nothing while
    // the log book is read.
    void readingTheLogBook()
    {
        DownloadV2Dialog dialog;
        QSignalSpy read(&dialog, &DownloadV2Dialog::ReadLogBook);
        dialog.show();
        QTRY_COMPARE(read.count(), 1);
        QCOMPARE(read.first().first().toBool(), false);
        QVERIFY(!button(&dialog, "downloadBtn")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        dialog.ReadLogBookResult(false, QStringLiteral("Log book read completed, No Logged Data"));
        QCOMPARE(lines(&dialog), QStringList({"Log book read completed, No Logged Data"}));
        QVERIFY(!button(&dialog, "downloadBtn")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    // --- The memory download --------------------------------------------------------------

    // Without a colour display the option is hidden and every plan asks for false; ticking it
    // before the first plan result asks again at once; the folder typed character by character
    // is planned at each step once a plan has come.
    void planRequests()
    {
        DownloadV1Dialog dialog;
        QSignalSpy plans(&dialog, &DownloadV1Dialog::PrepareDownload);
        dialog.show();
        QTRY_COMPARE(plans.count(), 1);
        auto *full = dialog.findChild<QCheckBox *>(QStringLiteral("fullDownLoadCheck"));
        QVERIFY(full->isHidden());
        QCOMPARE(plans.takeFirst(), QVariantList({m_dir.filePath(QStringLiteral("logs")), false}));

        full->click(); // before any plan result
        QCOMPARE(plans.count(), 1);
        QCOMPARE(plans.takeFirst().at(1).toBool(), true);
        full->click();

        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("dirEdit"));
        edit->setText(m_dir.path() + QLatin1Char('/'));
        plans.clear();
        QTest::keyClicks(edit, QStringLiteral("a"));
        QCOMPARE(plans.count(), 0); // no plan before the first result

        dialog.PrepareDownloadResult(true, QStringLiteral("Plan ready"));
        QCOMPARE(lines(&dialog), QStringList({""})); // a good plan's message is not shown
        QTest::keyClicks(edit, QStringLiteral("bc"));
        QCOMPARE(plans.count(), 2);
        QCOMPARE(plans.at(0).at(0).toString(), m_dir.filePath(QStringLiteral("ab")));
        QCOMPARE(plans.at(1).at(0).toString(), m_dir.filePath(QStringLiteral("abc")));

        // A cancelled chooser plans once for the unchanged folder, a chosen folder twice.
        plans.clear();
        dialog.setFolderChooser([](QWidget *, const QString &) { return QString(); });
        button(&dialog, "dirBtn")->click();
        QCOMPARE(plans.count(), 1);
        const QString other = m_dir.filePath(QStringLiteral("other"));
        QDir().mkpath(other);
        dialog.setFolderChooser([other](QWidget *, const QString &) { return other; });
        plans.clear();
        button(&dialog, "dirBtn")->click();
        QCOMPARE(plans.count(), 2);
        QCOMPARE(plans.last().at(0).toString(), other);
        QCOMPARE(edit->text(), other);
    }

    // A folder typed key by key is made only when it is used: when the edit is finished or, in
    // the memory download, when the download starts. Opening the dialog makes none, and no text
    // passed through while typing is left behind as a folder.
    void typedFolderMadeOnlyWhenUsed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("dives") << int(V2);
        QTest::newRow("memory") << int(V1);
    }
    void typedFolderMadeOnlyWhenUsed()
    {
        QFETCH(int, kind);
        QTemporaryDir place(m_dir.filePath(QStringLiteral("typing-XXXXXX")));
        QVERIFY(place.isValid());
        const QDir folder(place.path());
        const auto made = [&folder] {
            return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                    QDir::Name);
        };
        QSettings().setValue(QStringLiteral("Settings/Download Directory"),
                             folder.filePath(QStringLiteral("stored")));
        auto dialog = makeDialog(Kind(kind));
        // Both download dialogs ask for the download with this signal.
        QSignalSpy downloads(dialog.get(), SIGNAL(DownloadData(QString)));
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("dirEdit"));
        QTRY_VERIFY(edit->isEnabled());

        edit->setText(folder.path() + QLatin1Char('/'));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("dives"));
        QCOMPARE(made(), QStringList());

        // The user moves on to the messages: the edit is finished.
        auto *messages = dialog->findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit"));
        messages->setFocus();
        QTRY_VERIFY(messages->hasFocus());
        QCOMPARE(made(), QStringList({"dives"}));
        QCOMPARE(downloads.count(), 0);

        if (kind == V1) {
            static_cast<DownloadV1Dialog *>(dialog.get())->PrepareDownloadResult(true, QString());
            edit->setText(folder.path() + QLatin1Char('/'));
            QTest::keyClicks(edit, QStringLiteral("later"));
            QCOMPARE(made(), QStringList({"dives"}));
            button(dialog.get(), "downloadBtn")->click();
            QCOMPARE(downloads.count(), 1);
            QCOMPARE(downloads.first().first().toString(),
                     folder.filePath(QStringLiteral("later")));
            QCOMPARE(made(), QStringList({"dives", "later"}));
        }
    }

    // A plan that fails disables DOWNLOAD and BROWSE until the dialog is closed, even when a
    // later plan succeeds.
    void failedPlanIsFinal()
    {
        DownloadV1Dialog dialog;
        dialog.show();
        QSignalSpy plans(&dialog, &DownloadV1Dialog::PrepareDownload);
        QTRY_COMPARE(plans.count(), 1);
        QVERIFY(button(&dialog, "downloadBtn")->isEnabled());
        dialog.PrepareDownloadResult(false, QStringLiteral("Unable to read the logging pointers"));
        QCOMPARE(lines(&dialog), QStringList({"Unable to read the logging pointers"}));
        QVERIFY(!button(&dialog, "downloadBtn")->isEnabled());
        QVERIFY(!button(&dialog, "dirBtn")->isEnabled());
        dialog.findChild<QLineEdit *>(QStringLiteral("dirEdit"))
            ->setText(m_dir.filePath(QStringLiteral("again")));
        dialog.PrepareDownloadResult(true, QString());
        QVERIFY(!button(&dialog, "downloadBtn")->isEnabled());
        QVERIFY(!button(&dialog, "dirBtn")->isEnabled());
        QVERIFY(button(&dialog, "closeBtn")->isEnabled());
    }

    // An empty folder text would download into the file-system root: DOWNLOAD waits for a
    // folder. While a download runs only ABORT is usable, and the dialog does not close.
    void memoryDownloadStates()
    {
        DownloadV1Dialog dialog;
        QSignalSpy downloads(&dialog, &DownloadV1Dialog::DownloadData);
        dialog.show();
        QTRY_VERIFY(button(&dialog, "closeBtn")->isEnabled());
        dialog.PrepareDownloadResult(true, QString());
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("dirEdit"));
        auto *download = button(&dialog, "downloadBtn");
        edit->clear();
        QVERIFY(!download->isEnabled());
        download->click();
        QCOMPARE(downloads.count(), 0);
        edit->setText(m_dir.filePath(QStringLiteral("v1")));
        QVERIFY(download->isEnabled());

        dialog.DownloadMsg(QStringLiteral("Plan"), false);
        download->click();
        QCOMPARE(downloads.count(), 1);
        QCOMPARE(download->text(), QStringLiteral("&ABORT"));
        QVERIFY(!edit->isEnabled());
        QVERIFY(!button(&dialog, "closeBtn")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        download->click();
        QCOMPARE(download->text(), QStringLiteral("&ABORTING"));
        QVERIFY(!download->isEnabled());
        // Taken once the whole memory was read: the bar is full, yet nothing was written.
        dialog.DownloadProgress(100);
        dialog.DownloadResult(true, QStringLiteral("Download aborted"));
        QCOMPARE(download->text(), QStringLiteral("&DOWNLOAD"));
        QVERIFY(download->isEnabled());
        QCOMPARE(lines(&dialog), QStringList({"Plan", "", "Download aborted"}));
        QCOMPARE(labelText(&dialog), QStringLiteral("Download aborted"));
        dialog.DownloadResult(true, QString()); // an empty result adds no line
        QCOMPARE(lines(&dialog).size(), 3);
        QCOMPARE(labelText(&dialog), QStringLiteral("Download Completed"));
        dialog.DownloadResult(false, QStringLiteral("Download failed"));
        QVERIFY(!download->isEnabled());
        QVERIFY(!button(&dialog, "dirBtn")->isEnabled());
    }

    // A folder the user may not write into, or make a folder in (root's, with no write
    // permission for others): DOWNLOAD asks the worker for nothing and says why, and nothing is
    // made. Run as root, where every permission check passes, the dialog runs in a process of the
    // user nobody.
    void folderTheUserMayNotWrite_data()
    {
        QTest::addColumn<QString>("name"); // of the download folder inside the protected one
        QTest::addColumn<QString>("why");
        QTest::newRow("cannot be written") << ""
                                           << "The download folder %1 cannot be written: %2";
        QTest::newRow("cannot be made") << "Vy Log Files"
                                        << "The download folder %1 cannot be made: %2";
    }
    void folderTheUserMayNotWrite()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        // Open to all on the way there (a temporary folder is its owner's alone).
        QTemporaryDir place(QDir::tempPath() + QStringLiteral("/vy-protected-XXXXXX"));
        QVERIFY(place.isValid());
        const QString protectedFolder = place.path();
        const QString folder = name.isEmpty() ? protectedFolder : place.filePath(name);
        QVERIFY(::chmod(QFile::encodeName(protectedFolder).constData(), 0555) == 0);
        QStringList seen;
        if (::geteuid() == 0) {
            // The dialog keeps its size in the settings: nobody's go to a folder of its own. The
            // try runs in a copy of this test started afresh, not a fork of this one, whose
            // other threads may hold a lock at the fork that the child would wait on for ever.
            QTemporaryDir settings;
            QVERIFY(settings.isValid());
            QVERIFY(::chmod(QFile::encodeName(settings.path()).constData(), 0777) == 0);
            // Its runtime folder is its own too, or Qt would make one in the temporary folder
            // and leave it there.
            QTemporaryDir runtime;
            QVERIFY(runtime.isValid());
            QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(),
                            ForkedChild::Nobody.uid, ForkedChild::Nobody.gid)
                    == 0);
            QProcess nobody;
            nobody.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            nobody.start(QCoreApplication::applicationFilePath(),
                         {QLatin1String(FolderAttemptArgument), folder, settings.path(),
                          runtime.path()});
            // Bounds only a hang; one that does not end is killed when `nobody` goes.
            QVERIFY(nobody.waitForFinished(HangBound::ms(120000)));
            QCOMPARE(nobody.exitStatus(), QProcess::NormalExit);
            QCOMPARE(nobody.exitCode(), 0);
            QByteArray told = nobody.readAllStandardOutput();
            if (told.endsWith('\n'))
                told.chop(1);
            seen = QString::fromUtf8(told).split(QLatin1Char('\n'));
        } else {
            seen = attemptDownloadInto(folder);
        }
        ::chmod(QFile::encodeName(protectedFolder).constData(), 0700);
        QCOMPARE(seen, QStringList({"0", why.arg(folder, qt_error_string(EACCES)), "&DOWNLOAD"}));
        QCOMPARE(
            QDir(protectedFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // --- The upload ---------------------------------------------------------------------

    void uploadPhases()
    {
        UploadDialog dialog;
        QSignalSpy loads(&dialog, &UploadDialog::LoadUploadFile);
        QSignalSpy uploads(&dialog, &UploadDialog::UploadFile);
        auto *select = button(&dialog, "selectBtn");
        auto *upload = button(&dialog, "uploadBtn");
        auto *close = button(&dialog, "closeBtn");
        const auto enabled = [&] {
            return QList<bool>({select->isEnabled(), upload->isEnabled(), close->isEnabled()});
        };
        QCOMPARE(enabled(), QList<bool>({true, false, true}));

        // Empty stored folder: the chooser opens at its own default.
        QString startedAt = QStringLiteral("unset");
        const QString file = m_dir.filePath(QStringLiteral("theme.ccr"));
        dialog.setFileChooser([&](const QString &start) {
            startedAt = start;
            // While the choice is open nothing can be pressed.
            [&] { QCOMPARE(enabled(), QList<bool>({false, false, false})); }();
            return file;
        });
        select->click();
        QCOMPARE(startedAt, QString());
        QCOMPARE(loads.count(), 1);
        QCOMPARE(loads.first().first().toString(), file);
        QCOMPARE(lines(&dialog), QStringList({"Opening theme.ccr"}));
        QCOMPARE(QSettings().value(QStringLiteral("Settings/Upload Directory")).toString(),
                 m_dir.path());
        QCOMPARE(enabled(), QList<bool>({false, false, false}));

        dialog.UploadFileMsg(QStringLiteral("~~~Colour Theme"));
        dialog.LoadUploadFileResult(true, QString());
        QCOMPARE(lines(&dialog), QStringList({"Opening theme.ccr", "", "Colour Theme", ""}));
        QCOMPARE(enabled(), QList<bool>({true, true, true}));

        upload->click();
        QCOMPARE(uploads.count(), 1);
        QCOMPARE(enabled(), QList<bool>({false, false, false}));
        QCOMPARE(lines(&dialog).last(), QStringLiteral("Uploading file"));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        ModalResponder responder;
        responder.clickButton(QStringLiteral("okBtn"));
        dialog.CommsDisconnected(); // refused while uploading, after its message
        QVERIFY(dialog.isVisible());
        QVERIFY(responder.allStepsDone());
        QCOMPARE(responder.seen().first().labels,
                 QStringList({"Disconnected.  Reconnect and try again."}));
        // A failed upload, too, leaves the file loaded for another try.
        dialog.UploadFileResult(false, QStringLiteral("Upload failed"));
        QCOMPARE(enabled(), QList<bool>({true, true, true}));

        // The next choice starts in the stored folder; cancelling it leaves nothing loaded.
        dialog.setFileChooser([&](const QString &start) {
            startedAt = start;
            return QString();
        });
        select->click();
        QCOMPARE(startedAt, m_dir.path());
        QCOMPARE(enabled(), QList<bool>({true, false, true}));
        QCOMPARE(dialog.findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit"))->toPlainText(),
                 QString());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void refusedFile()
    {
        UploadDialog dialog;
        dialog.setFileChooser(
            [this](const QString &) { return m_dir.filePath(QStringLiteral("x.ccr")); });
        button(&dialog, "selectBtn")->click();
        dialog.LoadUploadFileResult(false, QStringLiteral("Upload not permitted~~~"));
        QCOMPARE(lines(&dialog), QStringList({"Opening x.ccr", "Upload not permitted", ""}));
        QVERIFY(!button(&dialog, "uploadBtn")->isEnabled());
        QVERIFY(button(&dialog, "selectBtn")->isEnabled());
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], FolderAttemptArgument) == 0) {
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(ForkedChild::Nobody.gid) != 0
                || ::setuid(ForkedChild::Nobody.uid) != 0)) {
            return ForkedChild::NoSuchUser;
        }
        qputenv("XDG_RUNTIME_DIR", argv[4]);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        VyResources::initialise();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromLocal8Bit(argv[3]));
        for (const QString &line : attemptDownloadInto(QString::fromLocal8Bit(argv[2])))
            std::printf("%s\n", line.toUtf8().constData());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_TransferDialogs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_transferdialogs.moc"
