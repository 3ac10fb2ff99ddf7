// What downloads write stays in the chosen folder and replaces only regular files there: names
// made of a unit's serial number stay plain names inside the folder (both generations, with their
// memory image, history and UDDF copies); a link under a file's name is refused without the
// overwrite question and nothing is written through it; and a full disk or a refused target
// leaves the file that was there as it was, while a good write leaves a complete new file.

#include "downloadtestrig.h"

#include "core/recordfile.h"
#include "core/safefilewriter.h"
#include "core/srfileheader.h"
#include "tests/support/devicesim/simv1log.h"
#include "tests/support/filesizelimit.h"

#include <QDirIterator>
#include <QtTest>

namespace {

constexpr rlim_t FullDiskBytes = 4096;
const QDateTime FirstDive(QDate(2024, 3, 17), QTime(9, 45, 2));
const QString OrdinarySerial = QStringLiteral("12C345678901");
const QByteArray OldBytes = "the file saved last week\n";

enum Generation { First = 1, Second = 2 };

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file and link under a folder, however deep, as paths relative to it.
QStringList everythingUnder(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink())
            found << QDir(root).relativeFilePath(it.filePath());
    }
    found.sort();
    return found;
}

bool isSecuredRecordFile(const QString &path)
{
    RecordFile records;
    SRFileHeader header;
    return records.Load(path, header, RecordFileModeSecuredLog) && records.RecordCount() > 1;
}

} // namespace

class tst_DownloadFolder : public QObject
{
    Q_OBJECT

private:
    // A colour display of the given generation with its dives, connected, its log book read (or
    // its first-generation download planned) and, for the second generation, `selected` dives
    // chosen. The worker's questions are recorded and answered with yes.
    bool startRig(Generation generation, DeviceSimulator &sim, DownloadTestRig &rig,
                  const QString &folder, int selected = 2)
    {
        if (!sim.start())
            return false;
        if (generation == First) {
            if (!rig.start(sim, SimBus::UsbHandset, true, SimRig::ColourRig,
                           RBData::LoggingColourV1))
                return false;
            m_v1Log = std::make_unique<SimV1Log>(SimV1Log::Colour);
            m_v1Log->addDives(2);
            m_v1Log->seed(sim);
            if (!rig.prepareV1(folder, false))
                return false;
        } else {
            if (!rig.start(sim, SimBus::UsbHandset))
                return false;
            SimDiveDisplay display;
            for (int i = 0; i < 3; ++i)
                display.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 15));
            display.seed(sim);
            if (!rig.readLogBook(false) || !rig.logBookResults.last().first)
                return false;
            for (int dive = 1; dive <= selected; ++dive)
                rig.logBook()->SetSelected(dive, true);
            if (!rig.selectionChanged())
                return false;
        }
        questions.clear();
        m_window = std::make_unique<QObject>();
        WorkerC *worker = rig.worker;
        const auto answer = [this, worker](const QString &question) {
            questions << question;
            worker->answerQuestion(WorkerC::AnswerYes);
        };
        connect(worker, &WorkerC::AskYesNoQuestion, m_window.get(), answer);
        connect(worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, m_window.get(), answer);
        return true;
    }

    bool download(Generation generation, DownloadTestRig &rig, const QString &folder)
    {
        return generation == First ? rig.downloadV1(folder) : rig.download(folder);
    }

    // The file names the download gives its dives, oldest first.
    QStringList diveNames(Generation generation, DownloadTestRig &rig, const QString &serial)
    {
        QStringList names;
        if (generation == First) {
            for (const SimV1Log::Dive &dive : m_v1Log->expectedDives())
                names << QStringLiteral("%1_%2.ccl").arg(serial, dive.nameText);
        } else {
            LogBookV2 *book = rig.logBook();
            for (int i = book->Count() - 1; i >= 0; --i)
                names << book->RecordAt(i)->FileName();
        }
        return names;
    }

    QStringList questions;
    std::unique_ptr<QObject> m_window; // answers the worker's questions on the test thread
    std::unique_ptr<SimV1Log> m_v1Log;

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.6.1"));
    }
    void init()
    {
        QSettings().clear();
        m_v1Log.reset();
    }
    void cleanup() { m_window.reset(); }

    void deviceTextStaysInTheFolder_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("serial");
        const struct
        {
            const char *name;
            const char *serial;
        } serials[] = {
            {"four folders up", "../../../../x"},
            {"parent folder", ".."},
            {"hidden name", ".x"},
            {"absolute path", "/x/y"},
            {"separators of other systems", "a\\b:c"},
        };
        for (const auto &s : serials) {
            QTest::addRow("first generation, %s", s.name) << int(First) << QString(s.serial);
            QTest::addRow("second generation, %s", s.name) << int(Second) << QString(s.serial);
        }
    }
    void deviceTextStaysInTheFolder()
    {
        QFETCH(int, generation);
        QFETCH(QString, serial);
        QSettings().setValue(QStringLiteral("Settings/Connect/Download UDDF"), true);
        // The download folder lies four folders below the root, so that a name climbing four
        // levels would land in the root, where it is seen.
        QTemporaryDir root;
        const QString relative = QStringLiteral("one/two/three/downloads");
        QVERIFY(QDir(root.path()).mkpath(relative));
        const QString folder = root.filePath(relative);

        DeviceSimulator sim;
        DownloadTestRig rig;
        rig.serialNumber = serial;
        const Generation g = Generation(generation);
        QVERIFY(startRig(g, sim, rig, folder));
        QVERIFY(download(g, rig, folder));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));

        // Dives and their UDDF copies; the first generation adds its memory image and history.
        const int expected = g == First ? 2 * 2 + 2 : 2 * 2;
        const QStringList files = everythingUnder(root.path());
        QCOMPARE(files.size(), expected);
        for (const QString &file : files) {
            QVERIFY2(file.startsWith(relative + QLatin1Char('/')), qPrintable(file));
            const QString name = file.mid(relative.size() + 1);
            QVERIFY2(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                         && !name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('.')),
                     qPrintable(name));
            QVERIFY2(QFileInfo(folder + QLatin1Char('/') + name).isFile(), qPrintable(name));
        }
        for (const QString &path : std::as_const(rig.refreshed))
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }

    void linksAreRefused_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("file"); // dive, history or uddf
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("downloadFails");
        const struct
        {
            const char *name;
            Generation generation;
            const char *file;
            bool downloadFails;
        } writers[] = {
            {"second generation dive", Second, "dive", true},
            {"first generation dive", First, "dive", true},
            {"download history", First, "history", true},
            // A UDDF copy that cannot be made is reported; the download itself succeeds.
            {"UDDF copy", Second, "uddf", false},
        };
        for (const auto &w : writers) {
            for (const bool dangling : {false, true}) {
                QTest::addRow("%s, %s", w.name, dangling ? "dangling link" : "link to a file")
                    << int(w.generation) << QString(w.file) << dangling << w.downloadFails;
            }
        }
    }
    void linksAreRefused()
    {
        QFETCH(int, generation);
        QFETCH(QString, file);
        QFETCH(bool, dangling);
        QFETCH(bool, downloadFails);
        QSettings().setValue(QStringLiteral("Settings/Connect/Download UDDF"), file == "uddf");
        QTemporaryDir folderDir;
        QTemporaryDir elsewhere;
        const QString folder = folderDir.path();
        const QString outside = elsewhere.filePath(QStringLiteral("victim"));
        if (!dangling)
            QVERIFY(putFile(outside, OldBytes));

        DeviceSimulator sim;
        DownloadTestRig rig;
        const Generation g = Generation(generation);
        QVERIFY(startRig(g, sim, rig, folder));
        const QStringList dives = diveNames(g, rig, OrdinarySerial);
        QString name;
        if (file == "history")
            name = OrdinarySerial + QStringLiteral("_DownloadHistory.dat");
        else if (file == "uddf")
            name = QFileInfo(dives.first()).completeBaseName() + QStringLiteral(".uddf");
        else
            name = dives.first();
        const QString link = QDir(folder).filePath(name);
        QVERIFY(QFile::link(outside, link));

        QVERIFY(download(g, rig, folder));
        QCOMPARE(rig.downloadResults.last().first, !downloadFails);
        if (downloadFails)
            QCOMPARE(rig.downloadResults.last().second,
                     QStringLiteral("1 file(s) could not be saved"));
        QVERIFY2(rig.messages.contains(SafeFileWriter::refusedText(name)),
                 qPrintable(rig.messages.join(QLatin1Char('\n'))));
        // Nothing asked about the link, nothing written through it.
        QCOMPARE(questions, QStringList());
        QVERIFY(QFileInfo(link).isSymLink());
        if (dangling)
            QVERIFY(!QFileInfo::exists(outside));
        else
            QCOMPARE(contents(outside), OldBytes);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 dangling ? QStringList() : QStringList({QStringLiteral("victim")}));
        // The download went on with the other dives.
        for (const QString &dive : dives.mid(0, 2)) {
            if (dive != name)
                QVERIFY2(isSecuredRecordFile(QDir(folder).filePath(dive)), qPrintable(dive));
        }
    }

    // Without a valid download time the images are numbered: a link under a number is passed
    // over like a file, not written through.
    void numberedImagePassesOverALink()
    {
        QTemporaryDir folderDir;
        QTemporaryDir elsewhere;
        const QString folder = folderDir.path();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(Second, sim, rig, folder, 1));
        QVERIFY(rig.download(folder));
        const QString nowhere = elsewhere.filePath(QStringLiteral("nowhere"));
        QVERIFY(QFile::link(nowhere,
                            QDir(folder).filePath(OrdinarySerial + "_InvalidDateTime_0000.ccx")));
        bool saved = false;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            seam.downloadDateTime() = QDateTime();
            saved = seam.SaveCcxFile();
        });
        QVERIFY(saved);
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(isSecuredRecordFile(
            QDir(folder).filePath(OrdinarySerial + "_InvalidDateTime_0001.ccx")));
    }

    // Each writer of the download over a file that is there: a full disk and a refused target
    // leave that file byte for byte and are reported; a good write leaves a complete new file.
    void failuresKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("condition");
        for (const char *writer : {"dive", "image", "history"}) {
            for (const char *condition : {"full disk", "refused target", "success"})
                QTest::addRow("%s, %s", writer, condition) << QString(writer) << QString(condition);
        }
    }
    void failuresKeepTheOldFile()
    {
        QFETCH(QString, writer);
        QFETCH(QString, condition);
        QTemporaryDir folderDir;
        QTemporaryDir elsewhere;
        const QString folder = folderDir.path();
        DeviceSimulator sim;
        DownloadTestRig rig;
        // The dive row downloads dive 1 alone; the image and history rows write theirs after a
        // download of dive 1.
        QVERIFY(startRig(Second, sim, rig, folder, 1));
        const QDateTime imageTime(QDate(2024, 5, 1), QTime(8, 30, 0));
        if (writer != "dive") {
            QVERIFY(rig.download(folder));
            QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        }
        QString name;
        if (writer == "dive")
            name = diveNames(Second, rig, OrdinarySerial).first();
        else if (writer == "image")
            name = OrdinarySerial + imageTime.toString(QStringLiteral("_yyMMdd_hhmmss")) + ".ccx";
        else
            name = OrdinarySerial + QStringLiteral("_DownloadHistory.dat");

        // The file that is there: a history long enough that rewriting it overflows the full
        // disk, a short file for the others.
        QByteArray old = OldBytes;
        if (writer == "history") {
            old.clear();
            for (int i = 0; i < 200; ++i)
                old += "24/03/17,09:45:02,0x00010000,0x00012345,0x00012346\n";
            QVERIFY(old.size() > qsizetype(FullDiskBytes));
        }
        const QString path = QDir(folder).filePath(name);
        // A refused target is a link to the file, which lies elsewhere.
        const QString oldPath
            = condition == "refused target" ? elsewhere.filePath(QStringLiteral("old")) : path;
        QVERIFY(putFile(oldPath, old));
        if (condition == "refused target")
            QVERIFY(QFile::link(oldPath, path));

        const int messagesBefore = int(rig.messages.size());
        bool written = false;
        {
            std::unique_ptr<FileSizeLimit> fullDisk;
            if (condition == "full disk") {
                fullDisk = std::make_unique<FileSizeLimit>(FullDiskBytes);
                QVERIFY(fullDisk->isActive());
            }
            if (writer == "dive") {
                QVERIFY(rig.download(folder));
                written = rig.downloadResults.last().first;
            } else {
                rig.onWorker([&] {
                    WorkerCTestSeam seam(rig.worker);
                    seam.downloadDateTime() = imageTime;
                    written = writer == "image" ? seam.SaveCcxFile() : seam.AppendDownloadHistory();
                });
            }
        }
        // What the worker sent while writing is queued to this thread already.
        QCoreApplication::processEvents();
        const QStringList said = rig.messages.mid(messagesBefore);

        if (condition == "success") {
            QVERIFY(written);
            if (writer != "history")
                QVERIFY(said.contains(QStringLiteral("File %1 Saved").arg(name)));
            if (writer == "history") {
                const QByteArray now = contents(path);
                QVERIFY(now.startsWith(old));
                const QByteArray added = now.mid(old.size());
                QCOMPARE(added.count('\n'), 1);
                QVERIFY2(added.endsWith('\n') && added.split(',').size() == 5, added.constData());
            } else {
                QVERIFY(isSecuredRecordFile(path));
            }
            return;
        }
        QVERIFY(!written);
        if (writer == "dive")
            QCOMPARE(rig.downloadResults.last().second,
                     QStringLiteral("1 file(s) could not be saved"));
        const QString expected = condition == "refused target"
            ? SafeFileWriter::refusedText(name)
            : QStringLiteral("File %1 Unable to be opened, Skipped").arg(name);
        QVERIFY2(said.contains(expected), qPrintable(said.join(QLatin1Char('\n'))));
        QCOMPARE(contents(oldPath), old);
        QCOMPARE(QFileInfo(path).isSymLink(), condition == "refused target");
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*") + QFileInfo(name).suffix() + "*"},
                                        QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({name}));
    }
};

QTEST_GUILESS_MAIN(tst_DownloadFolder)
#include "tst_downloadfolder.moc"
