// A firmware upload and the downloads around it, as a user takes the README's road: the simulated
// rebreather `scripts/run --simulated-rebreather` starts (its scenario, on an unpaced line), the
// update-file generator's colour firmware uploaded through the upload dialog, and the download
// dialog. The image brings its pictures where the unit's own code keeps its pictures, below the
// log, so the upload costs no dive: uploaded before the first download, or between two, every
// dive is still there, is saved and opens, and nothing fails. The unit is still the same unit
// (its serial number names the same files, so every dive downloaded before shows as on the PC).
//
// A dive the log book still lists but whose log the unit no longer holds (an image that moves the
// log above it) is told once when the list is read, is ticked by neither "New Dives" nor "All
// Dives", so later downloads complete; ticked by hand, it is told with its reason and the
// download fails. An image whose log-data start is unusable, also one under or below its own
// pictures, is refused with its reason before anything reaches the unit, and the dives stay
// readable.

#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/transferwiring.h"
#include "session/uploaddialog.h"

#include "logmodel/vylog.h"
#include "tests/device/downloadtestrig.h"
#include "tests/session/transferdialogrig.h"
#include "tests/support/devicesim/simscenario.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"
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

constexpr int WaitMs = 120000;
constexpr std::uint8_t ColourUnit = 0xBC;
const QDateTime FirstDive(QDate(2024, 3, 17), QTime(9, 45, 2));

QStringList cclFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
}

// Runs the update-file generator as a user would; true when it wrote the file.
bool generate(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(VY_UPDATEFILE_TOOL), arguments);
    return tool.waitForFinished(HangBound::ms(WaitMs)) && tool.exitStatus() == QProcess::NormalExit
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

// The lines of the message list that tell what became of a dive or why one cannot be had.
QStringList diveLines(QWidget *dialog)
{
    QStringList told;
    for (const QString &line : lines(dialog)) {
        if (line.startsWith(QLatin1String("File ")) || line.startsWith(QLatin1String("Dive")))
            told << line;
    }
    return told;
}

// Whether the program opens a downloaded log.
bool opens(const QString &path)
{
    VyLog log;
    return log.loadFile(path) == VyLog::LoadOk;
}

} // namespace

class tst_UploadRoad : public QObject
{
    Q_OBJECT

private:
    // The README's simulated rebreather, its line unpaced. Its dives are written before the
    // worker connects: seeding holds the simulator, and a presence check of the worker's that
    // waited for it past its time-out would end the connection.
    bool startReadmeUnit()
    {
        if (!m_sim->start())
            return false;
        QString error;
        if (!SimScenario::applyFile(
                QStringLiteral(VY_DEVICESIM_SCENARIOS "/simulated-rebreather.scn"), *m_sim,
                &error)) {
            qWarning() << error;
            return false;
        }
        m_sim->setLink(SimLinkProfile::immediate());
        if (!m_rig->start(*m_sim, SimBus::UsbHandset))
            return false;
        answerQuestions();
        return true;
    }
    // A colour display whose dives lie from the start of its log memory, as with code that brings
    // no pictures.
    bool startUnitLoggingFromTheStart()
    {
        SimDiveDisplay display;
        for (int i = 0; i < 5; ++i)
            display.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 20 + 7 * i));
        if (!m_sim->start())
            return false;
        display.seed(*m_sim);
        if (!m_rig->start(*m_sim, SimBus::UsbHandset))
            return false;
        answerQuestions();
        return true;
    }
    // The worker's questions are answered on this thread as the window would, from `m_answers`.
    void answerQuestions()
    {
        QObject::connect(m_rig->worker, &WorkerC::AskYesNoQuestion, &m_answerer,
                         [this](const QString &q) { answer(q); });
        QObject::connect(m_rig->worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, &m_answerer,
                         [this](const QString &q) { answer(q); });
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
        if (!QTest::qWaitFor([&] { return tree(dialog.get())->topLevelItemCount() == 5; },
                             HangBound::ms(WaitMs)))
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
            HangBound::ms(WaitMs));
    }
    // The generator's image (`options` before the file name) uploaded through the dialog.
    bool upload(const QStringList &options = {})
    {
        const QString image = m_folder->filePath(QStringLiteral("firmware.ccr"));
        if (!generate(QStringList {"firmware", "colour"} + options + QStringList {image}))
            return false;
        auto dialog = loadedUpload(m_rig->worker, image, WaitMs);
        QWidget *d = dialog.get();
        if (!button(d, "uploadBtn")->isEnabled())
            return false;
        button(d, "uploadBtn")->click();
        if (!QTest::qWaitFor([&] { return button(d, "closeBtn")->isEnabled(); },
                             HangBound::ms(WaitMs)))
            return false;
        const QStringList shown = lines(d);
        return shown.mid(shown.size() - 2)
            == QStringList({"Upload complete - Verifying data", "Upload complete"})
            && TransferProgress::label(d->findChild<QProgressBar *>())->text()
            == QLatin1String("Completed");
    }

    // The log as the unit holds it: every byte from its start to its logging pointer.
    QByteArray unitLog() const
    {
        const quint32 start = SimRig::colourLogDataStart(*m_sim);
        const quint32 pointer
            = m_sim->peek(ColourUnit, SimBus::Eeprom, 1, 4).toHex().toUInt(nullptr, 16);
        return m_sim->peek(ColourUnit, SimBus::Profile, start, int(pointer - start));
    }
    QString unitSerial()
    {
        QString serial;
        m_rig->onWorker(
            [&] { serial = WorkerCTestSeam(m_rig->worker).rbData()->GetSerialNumber(ColourUnit); });
        return serial;
    }
    // "File NAME Saved" for every dive of the log book, in its order.
    QStringList allSaved() const
    {
        QStringList saved;
        for (int i = 0; i < m_rig->logBook()->Count(); ++i)
            saved << QStringLiteral("File %1 Saved").arg(m_rig->logBook()->RecordAt(i)->FileName());
        return saved;
    }
    void verifyEveryDiveOpens()
    {
        const QStringList files = cclFiles(m_folder->path());
        QCOMPARE(files.size(), 5);
        for (const QString &file : files)
            QVERIFY2(opens(m_folder->filePath(file)), qPrintable(file));
    }
    QString resultLabel(QWidget *dialog) const
    {
        return TransferProgress::label(dialog->findChild<QProgressBar *>())->text();
    }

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

    // As the README tells a new user: connect, UPLOAD TO DEVICE with the generator's image, then
    // DOWNLOAD FROM DEVICE and "New Dives". Every dive is new, is saved and opens: the image's
    // pictures land where the unit keeps its own, and neither its log-data start nor a byte of
    // its log moves.
    void uploadBeforeTheFirstDownload()
    {
        QVERIFY(startReadmeUnit());
        const QByteArray log = unitLog();
        QVERIFY(!log.isEmpty());
        QVERIFY(upload());
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(unitSerial(), m_rig->serialNumber);
        QCOMPARE(SimRig::colourLogDataStart(*m_sim), SimRig::ColourLogDataStart);
        QCOMPARE(unitLog(), log);

        auto dialog = openDownload();
        QWidget *d = dialog.get();
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("Vy Handset")));
        QVERIFY2(diveLines(d).isEmpty(), qPrintable(diveLines(d).join(QLatin1Char('|'))));
        QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(d), QList<int>({5, 4, 3, 2, 1}));
        QVERIFY(download(d));
        QCOMPARE(diveLines(d), allSaved());
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(resultLabel(d), QStringLiteral("Download Completed"));
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("PC")));
        QVERIFY(checkedDives(d).isEmpty());
        WidgetPicture::save(d, QStringLiteral("download-after-firmware-upload"));
        verifyEveryDiveOpens();
    }

    // Download, upload, download: the dives are those on the PC, nothing is new, and all of them
    // again are saved once more, each opening.
    void downloadUploadDownload()
    {
        QVERIFY(startReadmeUnit());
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
        const QByteArray log = unitLog();

        QVERIFY(upload());
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(unitSerial(), m_rig->serialNumber);
        QCOMPARE(unitLog(), log);

        auto dialog = openDownload();
        QWidget *d = dialog.get();
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("PC")));
        QVERIFY(diveLines(d).isEmpty());
        QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
        QVERIFY(checkedDives(d).isEmpty());
        QTest::mouseClick(button(d, "allDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(d), QList<int>({5, 4, 3, 2, 1}));
        m_answers << int(QuestionAnswer::YesToAll);
        const LabelTrail trail(d);
        QVERIFY(download(d));
        QCOMPARE(diveLines(d), allSaved());
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(resultLabel(d), QStringLiteral("Download Completed"));
        QVERIFY(!trail.texts().contains(QStringLiteral("Download Failed")));
        QVERIFY(checkedDives(d).isEmpty());
        QCOMPARE(cclFiles(m_folder->path()), files);
        verifyEveryDiveOpens();
    }

    // An image that moves the log above the oldest dives of a unit that logs from the start of
    // its log memory: its pictures take their place. Those dives are told once, as the list is
    // read; the selection buttons pass them over, so downloads complete; ticked by hand, a dive
    // is told with its reason and the download fails.
    void divesTheUnitNoLongerHolds()
    {
        constexpr quint32 MovedStart = 0x10800;
        QVERIFY(startUnitLoggingFromTheStart());
        QVERIFY(upload({"--log-data-start", "10800"}));

        auto dialog = openDownload();
        QWidget *d = dialog.get();
        QList<int> gone;
        QList<int> held;
        for (int i = 0; i < m_rig->logBook()->Count(); ++i) {
            const std::optional<LogBookRecord> r = m_rig->logBook()->RecordAt(i);
            (r->PreStart() < MovedStart || r->PreEnd() < MovedStart ? gone : held)
                << r->DiveNumber();
        }
        // The oldest dives, newest first as the log book lists them.
        QVERIFY(gone.size() >= 2 && gone.size() < 5);
        QCOMPARE(gone.last(), 1);
        QCOMPARE(gone.first(), int(gone.size()));
        const QString told = QStringLiteral("Dives 001-%1 cannot be downloaded, the dives lie "
                                            "before the start of the handset's log memory")
                                 .arg(gone.size(), 3, 10, QLatin1Char('0'));
        QCOMPARE(diveLines(d), QStringList({told}));
        QCOMPARE(column(d, 4), QStringList(5, QStringLiteral("Vy Handset")));

        QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(d), held);
        QVERIFY(download(d));
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(resultLabel(d), QStringLiteral("Download Completed"));
        QCOMPARE(cclFiles(m_folder->path()).size(), held.size());
        // Nothing new is left, and all dives are those the unit holds.
        QTest::mouseClick(button(d, "newDivesBtn"), Qt::LeftButton);
        QVERIFY(checkedDives(d).isEmpty());
        QTest::mouseClick(button(d, "allDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(d), held);
        QTest::mouseClick(button(d, "clearDivesBtn"), Qt::LeftButton);
        QCOMPARE(diveLines(d).count(told), 1);

        // Dive 1 ticked by hand.
        for (int row = 0; row < tree(d)->topLevelItemCount(); ++row) {
            if (tree(d)->topLevelItem(row)->text(0) == QLatin1String("001"))
                tree(d)->topLevelItem(row)->setCheckState(0, Qt::Checked);
        }
        QCOMPARE(checkedDives(d), QList<int>({1}));
        const QString name = m_rig->logBook()->RecordAt(4)->FileName();
        QVERIFY(download(d));
        QCOMPARE(diveLines(d).last(),
                 QStringLiteral("File %1 Not saved, the dive lies before the start of the "
                                "handset's log memory")
                     .arg(name));
        QCOMPARE(m_rig->downloadResults.last(),
                 qMakePair(false, QStringLiteral("1 file(s) could not be saved")));
        QCOMPARE(resultLabel(d), QStringLiteral("Download Failed"));
        QCOMPARE(checkedDives(d), QList<int>({1}));
    }

    // An image whose log-data start lies outside the log memory, off its grid, under its own
    // pictures, or is not set (so the log would start under them) is refused when it is loaded,
    // and again if the upload is asked for all the same: nothing is written, and every dive
    // downloads as before.
    void unusableLogDataStartIsNotWritten_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("reason");
        const QString pictures = QStringLiteral("0x00010000 - 0x000101A3");
        QTest::newRow("off the grid")
            << "EBF9E6EC"
            << "Error, the log data start 0xEBF9E6EC of the Display Colour code is unusable "
               "(outside the log memory or off its 2048-byte grid)";
        QTest::newRow("under its pictures")
            << "10000"
            << QStringLiteral("Error, the log data start 0x00010000 of the Display Colour code is "
                              "unusable (the log memory from there holds its pictures at %1)")
                   .arg(pictures);
        QTest::newRow("not set")
            << "FFFFFFFF"
            << QStringLiteral("Error, the log data start of the Display Colour code is not set, "
                              "so its log would start at 0x00010000 and hold its pictures at %1")
                   .arg(pictures);
    }
    void unusableLogDataStartIsNotWritten()
    {
        QFETCH(QString, start);
        QFETCH(QString, reason);
        QVERIFY(startReadmeUnit());
        const QString image = m_folder->filePath(QStringLiteral("broken.ccr"));
        QVERIFY(generate({"firmware", "colour", "--log-data-start", start, image}));
        const QByteArray flash = m_sim->peek(ColourUnit, SimBus::Flash, 0x1000, 0x1000);
        const QByteArray pictures
            = m_sim->peek(ColourUnit, SimBus::Profile, SimRig::ColourPicturesStart, 0x1000);
        const QByteArray log = unitLog();
        m_sim->recorder().clear();

        auto dialog = loadedUpload(m_rig->worker, image, WaitMs);
        QWidget *d = dialog.get();
        const QString kept = QStringLiteral("Nothing is written, the unit keeps its code and its "
                                            "dives");
        const QStringList shown = lines(d);
        QCOMPARE(shown.mid(shown.size() - 4),
                 QStringList({reason, kept, "Upload not permitted", ""}));
        QVERIFY(!button(d, "uploadBtn")->isEnabled());
        WidgetPicture::save(d, QStringLiteral("upload-refused-") + QTest::currentDataTag());

        // The upload request itself refuses it too (its result reaches this thread queued).
        QList<bool> results;
        QObject receiver;
        QObject::connect(m_rig->worker, &WorkerC::UploadUploadFileResult, &receiver,
                         [&results](bool ok, const QString &) { results << ok; });
        QMetaObject::invokeMethod(m_rig->worker, "UploadUploadFile");
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, HangBound::tryMs(WaitMs));
        QCOMPARE(results.first(), false);
        QCOMPARE(lines(d).mid(lines(d).size() - 4),
                 QStringList({reason, kept, "Upload not permitted", ""}));
        QCOMPARE(writesTo(*m_sim), 0);
        QCOMPARE(m_sim->peek(ColourUnit, SimBus::Flash, 0x1000, 0x1000), flash);
        QCOMPARE(m_sim->peek(ColourUnit, SimBus::Profile, SimRig::ColourPicturesStart, 0x1000),
                 pictures);
        QCOMPARE(unitLog(), log);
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
    QObject m_answerer;
    QList<int> m_answers;
    QStringList m_questions;
};

QTEST_MAIN(tst_UploadRoad)
#include "tst_uploadroad.moc"
