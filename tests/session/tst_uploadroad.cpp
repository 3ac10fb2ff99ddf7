// A firmware upload between two downloads, as a user takes the road with the simulated
// rebreather: the dives downloaded, the update-file generator's colour firmware uploaded through
// the upload dialog, then the download dialog again. The unit is still the same unit (its serial
// number names the same files, so every dive shows as on the PC), and a dive the new code's log
// no longer holds is named with its reason and leaves the download failed, not completed. A
// generated image whose log-data start is unusable is refused with its reason before anything
// reaches the unit, and the dives stay readable.

#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/transferwiring.h"
#include "session/uploaddialog.h"

#include "tests/device/downloadtestrig.h"
#include "tests/session/transferdialogrig.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace TransferDialogRig;

namespace {

const QDateTime FirstDive(QDate(2024, 3, 17), QTime(9, 45, 2));
constexpr int WaitMs = 120000;
constexpr std::uint8_t ColourUnit = 0xBC;
// The log-data start of the generator's colour firmware: above the pictures it puts at the bottom
// of the display's log memory.
constexpr quint32 NewLogDataStart = UpdateFileBuilder::ColourLogDataStart;

QStringList cclFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
}

// Runs the update-file generator as a user would; true when it wrote the file.
bool generate(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(VY_UPDATEFILE_TOOL), arguments);
    return tool.waitForFinished(WaitMs) && tool.exitStatus() == QProcess::NormalExit
        && tool.exitCode() == 0;
}

// Write commands the unit received (flash, EEPROM, RAM, profile), from its recorder.
int writesTo(DeviceSimulator &sim)
{
    int writes = 0;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        const int command = quint8(raw.at(5)) & 0x3F;
        writes += command == 2 || command == 4 || command == 6 || command == 14 ? 1 : 0;
    }
    return writes;
}

} // namespace

class tst_UploadRoad : public QObject
{
    Q_OBJECT

private:
    bool startUnit()
    {
        SimDiveDisplay display;
        for (int i = 0; i < 5; ++i)
            display.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 20 + 7 * i));
        if (!m_sim->start() || !m_rig->start(*m_sim, SimBus::UsbHandset))
            return false;
        display.seed(*m_sim);
        m_loggingPointer = display.loggingPointer();
        // The worker's questions are answered on this thread as the window would, from
        // `m_answers`.
        QObject::connect(m_rig->worker, &WorkerC::AskYesNoQuestion, &m_answerer,
                         [this](const QString &q) { answer(q); });
        QObject::connect(m_rig->worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, &m_answerer,
                         [this](const QString &q) { answer(q); });
        return true;
    }
    void answer(const QString &question)
    {
        m_questions << question;
        m_rig->worker->answerQuestion(m_answers.isEmpty() ? int(QuestionAnswer::Cancel)
                                                          : m_answers.takeFirst());
    }

    // The download dialog, shown with its log book read.
    std::unique_ptr<DownloadV2Dialog> openDownload()
    {
        auto dialog = std::make_unique<DownloadV2Dialog>();
        dialog->setWorker(m_rig->worker);
        TransferWiring::connectToWorker(dialog.get(), m_rig->worker);
        dialog->show();
        if (!QTest::qWaitFor([&] { return tree(dialog.get())->topLevelItemCount() == 5; }, WaitMs))
            qWarning() << "the log book was not listed in time";
        return dialog;
    }
    bool download(QWidget *dialog)
    {
        const int before = int(m_rig->downloadResults.size());
        button(dialog, "downloadBtn")->click();
        return QTest::qWaitFor(
            [&] {
                return m_rig->downloadResults.size() > before
                    && button(dialog, "downloadBtn")->text() == QLatin1String("&DOWNLOAD");
            },
            WaitMs);
    }

    // The upload dialog with `path` chosen and loaded.
    std::unique_ptr<UploadDialog> openUpload(const QString &path)
    {
        return loadedUpload(m_rig->worker, path, WaitMs);
    }

    QByteArray unitPointer() const { return m_sim->peek(ColourUnit, SimBus::Eeprom, 1, 4); }

private slots:
    void initTestCase() { prepareApplication(); }
    void init()
    {
        QSettings().clear();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), m_folder->path());
        m_sim = std::make_unique<DeviceSimulator>();
        m_rig = std::make_unique<DownloadTestRig>();
        m_answers.clear();
        m_questions.clear();
    }
    void cleanup()
    {
        m_rig.reset();
        m_sim.reset();
        m_folder.reset();
    }

    void downloadUploadDownload()
    {
        QVERIFY(startUnit());
        // 1. The new dives downloaded.
        {
            auto dialog = openDownload();
            QWidget *d = dialog.get();
            QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
            QCOMPARE(checkedDives(d), QList<int>({5, 4, 3, 2, 1}));
            QVERIFY(download(d));
            QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
            QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("PC")));
            button(d, "closeBtn")->click();
        }
        const QStringList files = cclFiles(m_folder->path());
        QCOMPARE(files.size(), 5);

        // 2. The generator's colour firmware, as the README shows it, uploaded.
        const QString image = m_folder->filePath(QStringLiteral("firmware.ccr"));
        QVERIFY(generate({"firmware", "colour", image}));
        {
            auto dialog = openUpload(image);
            QWidget *d = dialog.get();
            QVERIFY(button(d, "uploadBtn")->isEnabled());
            button(d, "uploadBtn")->click();
            QTRY_VERIFY_WITH_TIMEOUT(button(d, "closeBtn")->isEnabled(), WaitMs);
            QCOMPARE(lines(d).mid(lines(d).size() - 2),
                     QStringList({"Upload complete - Verifying data", "Upload complete"}));
            QCOMPARE(TransferProgress::label(d->findChild<QProgressBar *>())->text(),
                     QStringLiteral("Completed"));
        }
        QVERIFY(m_questions.isEmpty());
        // Still the same unit, its logging pointer where its log is.
        QString serial;
        m_rig->onWorker(
            [&] { serial = WorkerCTestSeam(m_rig->worker).rbData()->GetSerialNumber(ColourUnit); });
        QCOMPARE(serial, m_rig->serialNumber);
        QCOMPARE(unitPointer().toHex().toUInt(nullptr, 16), m_loggingPointer);

        // 3. The download dialog again: the dives are those on the PC, nothing is new.
        auto dialog = openDownload();
        QWidget *d = dialog.get();
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("PC")));
        QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
        QVERIFY(checkedDives(d).isEmpty());

        // All of them again: the new code's log starts above the oldest dives, whose log the
        // pictures it brought have taken; those are named with the reason, the others saved.
        QTest::mouseClick(button(d, "allDivesBtn"), Qt::LeftButton);
        m_answers << int(QuestionAnswer::YesToAll);
        QCOMPARE(checkedDives(d), QList<int>({5, 4, 3, 2, 1}));
        const LabelTrail trail(d);
        QVERIFY(download(d));
        // Never said to be complete, not even while the files were saved.
        QVERIFY2(!trail.texts().contains(QStringLiteral("Download Completed")),
                 qPrintable(trail.texts().mid(trail.texts().size() - 3).join(QLatin1Char('|'))));
        QStringList told;
        QStringList unsaved;
        QList<int> unsavedDives;
        for (int i = 0; i < m_rig->logBook()->Count(); ++i) {
            const std::optional<LogBookRecord> r = m_rig->logBook()->RecordAt(i);
            QVERIFY(files.contains(r->FileName()));
            if (r->PreStart() < NewLogDataStart || r->PreEnd() < NewLogDataStart) {
                told << QStringLiteral("File %1 Not saved, the dive lies before the start of the "
                                       "handset's log memory")
                            .arg(r->FileName());
                unsaved << r->FileName();
                unsavedDives << r->DiveNumber();
            } else {
                told << QStringLiteral("File %1 Saved").arg(r->FileName());
            }
        }
        QVERIFY(!unsaved.isEmpty());
        QVERIFY(unsaved.size() < 5);
        QStringList shown;
        for (const QString &line : lines(d)) {
            if (line.startsWith(QLatin1String("File ")))
                shown << line;
        }
        QCOMPARE(shown, told);
        const QString result = QStringLiteral("%1 file(s) could not be saved").arg(unsaved.size());
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(false, result));
        QCOMPARE(lines(d).last(), result);
        const QString label = TransferProgress::label(d->findChild<QProgressBar *>())->text();
        QCOMPARE(label, QStringLiteral("Download Failed"));
        // The rows show what became of each dive: those not saved stay ticked.
        QCOMPARE(checkedDives(d), unsavedDives);
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("PC")));
        WidgetPicture::save(d, QStringLiteral("download-after-firmware-upload"));
        QCOMPARE(cclFiles(m_folder->path()), files);
    }

    // An image whose log-data start lies outside the log memory or off its grid is refused when
    // it is loaded, and again if the upload is asked for all the same: nothing is written, and
    // every dive downloads as before.
    void unusableLogDataStartIsNotWritten()
    {
        QVERIFY(startUnit());
        const QString image = m_folder->filePath(QStringLiteral("broken.ccr"));
        QVERIFY(generate({"firmware", "colour", "--log-data-start", "EBF9E6EC", image}));
        const QByteArray flash = m_sim->peek(ColourUnit, SimBus::Flash, 0x1000, 0x1000);
        const QByteArray pointer = unitPointer();
        m_sim->recorder().clear();

        auto dialog = openUpload(image);
        QWidget *d = dialog.get();
        const QString reason
            = QStringLiteral("Error, the log data start 0xEBF9E6EC of the Display Colour code is "
                             "unusable (outside the log memory or off its 2048-byte grid)");
        const QString kept = QStringLiteral("Nothing is written, the unit keeps its code and its "
                                            "dives");
        const QStringList shown = lines(d);
        QCOMPARE(shown.mid(shown.size() - 4),
                 QStringList({reason, kept, "Upload not permitted", ""}));
        QVERIFY(!button(d, "uploadBtn")->isEnabled());
        WidgetPicture::save(d, QStringLiteral("upload-refused"));

        // The upload request itself refuses it too (its result reaches this thread queued).
        QList<bool> results;
        QObject receiver;
        QObject::connect(m_rig->worker, &WorkerC::UploadUploadFileResult, &receiver,
                         [&results](bool ok, const QString &) { results << ok; });
        QMetaObject::invokeMethod(m_rig->worker, "UploadUploadFile");
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, WaitMs);
        QCOMPARE(results.first(), false);
        QCOMPARE(lines(d).mid(lines(d).size() - 4),
                 QStringList({reason, kept, "Upload not permitted", ""}));
        QCOMPARE(writesTo(*m_sim), 0);
        QCOMPARE(m_sim->peek(ColourUnit, SimBus::Flash, 0x1000, 0x1000), flash);
        QCOMPARE(unitPointer(), pointer);
        dialog.reset();

        auto download = openDownload();
        QWidget *dd = download.get();
        QCOMPARE(column(dd, 4), QStringList(5, QStringLiteral("Vy Handset")));
        QTest::mouseClick(button(dd, "newDivesBtn"), Qt::LeftButton);
        QVERIFY(this->download(dd));
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(cclFiles(m_folder->path()).size(), 5);
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<DownloadTestRig> m_rig;
    quint32 m_loggingPointer = 0;
    QObject m_answerer;
    QList<int> m_answers;
    QStringList m_questions;
};

QTEST_MAIN(tst_UploadRoad)
#include "tst_uploadroad.moc"
