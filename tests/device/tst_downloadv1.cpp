// Whole first-generation downloads from simulated displays: a mono ring that has gone round, a
// colour log whose logging broke and restarted, aborts, read faults, file names and overwrite
// questions, the download history, and the log-book pointer correction.

#include "downloadtestrig.h"

#include "core/bytescrambler.h"
#include "core/helpers.h"
#include "core/logfileconverter.h"
#include "core/memoryregionrequest.h"
#include "core/plainfilename.h"
#include "core/recordfile.h"
#include "core/safefilewriter.h"
#include "core/srfileheader.h"
#include "core/standardrecord.h"
#include "device/compareints.h"
#include "logmodel/vylog.h"
#include "tests/support/devicesim/simframe.h"
#include "tests/support/devicesim/simv1log.h"
#include "tests/support/hangbound.h"

#include <QtTest>

namespace {

constexpr int EepromWrite = 4;
constexpr int ProfileRead = 13;
constexpr int FlashRead = 1;

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// The log lines of a dive file (after its three header lines), or why it did not convert.
QStringList rowLinesOf(const QString &path)
{
    LogFileConverter converter;
    QStringList lines;
    int format = 0;
    SRFileHeader header;
    if (!converter.Convert(path, lines, format, header, RecordFileModeSecuredLog))
        return {QStringLiteral("not converted")};
    QStringList rows;
    for (const QString &line : lines.mid(3)) {
        if (line.size() != 34) // memory-block lines are longer
            break;
        rows << line;
    }
    return rows;
}

// The plain bytes of the log-data memory block in a memory image file.
QByteArray logBlockOf(const QString &path, quint32 address)
{
    RecordFile image;
    SRFileHeader header;
    if (!image.Load(path, header, RecordFileModeSecuredLog))
        return {};
    for (int i = 1; i < image.RecordCount(); ++i) {
        const StandardRecord *r = image.RecordAt(i);
        const QByteArray payload(reinterpret_cast<const char *>(r->Payload()), r->PayloadLength());
        if (r->Type() == StandardRecordTypeMemoryBlock
            && GetU32BE(reinterpret_cast<const unsigned char *>(payload.constData()) + 6)
                == address) {
            return payload.mid(10);
        }
    }
    return {};
}

// Requests of one base command that reached the simulator, as (address, length) pairs.
QList<QPair<quint32, int>> requestsWith(DeviceSimulator &sim, int command)
{
    QList<QPair<quint32, int>> out;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        if (raw.size() < SimFrame::Overhead || (quint8(raw.at(5)) & 0x3F) != command)
            continue;
        const auto b = [&raw](int i) { return quint32(quint8(raw.at(i))); };
        out.append({(b(6) << 16) | (b(7) << 8) | b(8), int(b(9))});
    }
    return out;
}

QByteArray entry(int dive, int extra = 0x11)
{
    QByteArray e(16, char(extra));
    e[0] = char(dive >> 8);
    e[1] = char(dive);
    return e;
}

} // namespace

class tst_DownloadV1 : public QObject
{
    Q_OBJECT

private:
    // A rig with a first-generation display and its log, planned and ready to download.
    bool startRig(DeviceSimulator &sim, DownloadTestRig &rig, const SimV1Log &log,
                  SimV1Log::Kind kind, int bridge, const QString &folder)
    {
        if (!sim.start())
            return false;
        if (!rig.start(sim, bridge, true,
                       kind == SimV1Log::Mono ? SimRig::MonoRig : SimRig::ColourRig,
                       RBData::LoggingColourV1))
            return false;
        log.seed(sim);
        return rig.prepareV1(folder, false);
    }

    // The download found the dives of the log, named and stored as they should be.
    void checkDives(DownloadTestRig &rig, const SimV1Log &log, const QString &folder)
    {
        const QList<SimV1Log::Dive> expected = log.expectedDives();
        QVector<quint32> starts;
        QVector<quint32> sods;
        QVector<QString> names;
        rig.onWorker([&] {
            starts = WorkerCTestSeam(rig.worker).diveDataStart();
            sods = WorkerCTestSeam(rig.worker).diveSodAddress();
            names = WorkerCTestSeam(rig.worker).diveNameText();
        });
        QCOMPARE(starts.size(), expected.size());
        for (int k = 0; k < expected.size(); ++k) {
            QCOMPARE(starts.at(k), expected.at(k).dataStart);
            QCOMPARE(sods.at(k), expected.at(k).sodAddress);
            QCOMPARE(names.at(k), expected.at(k).nameText);
            const QString path
                = folder + QStringLiteral("/12C345678901_%1.ccl").arg(expected.at(k).nameText);
            VyLog loaded;
            QCOMPARE(int(loaded.loadFile(path)), int(VyLog::LoadOk));
            QCOMPARE(rowLinesOf(path), expected.at(k).lines);
        }
        QCOMPARE(filesIn(folder, QStringLiteral("*.ccl")).size(), expected.size());
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init() { QSettings().clear(); }

    void monoRingFullDownload()
    {
        SimV1Log log(SimV1Log::Mono);
        log.addDives(45); // more than the ring holds: the oldest are overwritten
        QVERIFY(log.expectedDives().size() < 45);
        QVERIFY(log.expectedDives().size() > 30);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Mono, SimBus::UsbHandset, folder.path()));
        SimLinkProfile paced = SimLinkProfile::lineRate();
        paced.bytesPerSecond *= 8; // paced, at a rate a unit test can wait for
        sim.setLink(paced);

        rig.progress.clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
        QCOMPARE(rig.progress.first(), 0);
        QCOMPARE(rig.progress.last(), 100);
        QVERIFY(std::is_sorted(rig.progress.begin(), rig.progress.end()));
        // Each percentage once: a thousand reads do not make a thousand signals.
        QVERIFY(std::adjacent_find(rig.progress.begin(), rig.progress.end() - 1)
                == rig.progress.end() - 1);
        // The log memory read in 64-byte pieces, whole.
        const auto logReads = requestsWith(sim, FlashRead);
        QCOMPARE(std::count_if(logReads.begin(), logReads.end(),
                               [](const QPair<quint32, int> &r) {
                                   return r.first >= 0x10000 && r.first < 0x20000;
                               }),
                 0x10000 / 64);

        const QStringList images = filesIn(folder.path(), QStringLiteral("*.ccx"));
        QCOMPARE(images.size(), 1);
        QCOMPARE(logBlockOf(folder.filePath(images.first()), 0x10000), log.expectedImage());
        checkDives(rig, log, folder.path());
        QVERIFY(rig.messages.contains(
            QStringLiteral("%1 log files found in memory.  0 skipped - %1 saved")
                .arg(log.expectedDives().size())));
        // Mono displays keep no download history.
        QVERIFY(filesIn(folder.path(), QStringLiteral("*.dat")).isEmpty());
    }

    // A serial too long for a file name is cut, the rest of each name never: every dive file
    // ends with its start, the memory image with the download's time, the history with its own
    // name.
    void longSerialKeepsTheRestOfEachName()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        rig.serialNumber = QString(250, QLatin1Char('S'));
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));

        const auto serialFor = [](const QString &tail) {
            return QString(PlainFileName::MaxBytes - int(tail.size()), QLatin1Char('S'));
        };
        QStringList dives;
        for (const SimV1Log::Dive &dive : log.expectedDives()) {
            const QString tail = QLatin1Char('_') + dive.nameText;
            dives << serialFor(tail) + tail + QStringLiteral(".ccl");
        }
        dives.sort();
        QCOMPARE(dives.size(), 3);
        QCOMPARE(filesIn(folder.path(), QStringLiteral("*.ccl")), dives);
        for (const QString &name : std::as_const(dives))
            QVERIFY(rig.messages.contains(QStringLiteral("File %1 Saved").arg(name)));
        const QStringList images = filesIn(folder.path(), QStringLiteral("*.ccx"));
        QCOMPARE(images.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^S{186}_\\d{6}_\\d{6}\\.ccx$"))
                     .match(images.first())
                     .hasMatch(),
                 qPrintable(images.first()));
        QCOMPARE(filesIn(folder.path(), QStringLiteral("*.dat")),
                 QStringList({serialFor(QStringLiteral("_DownloadHistory"))
                              + QStringLiteral("_DownloadHistory.dat")}));
    }

    void colourBreakAndRestart_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<int>("erasedBlocks");
        QTest::addColumn<quint32>("skipped");
        QTest::addColumn<bool>("pointerOnBlock");
        QTest::newRow("64-byte reads, restart found")
            << int(SimBus::UsbHandset) << 3 << 4096u << false;
        QTest::newRow("block reads, restart found")
            << int(SimBus::BluetoothHandset) << 3 << 4096u << false;
        QTest::newRow("no erased block to restart at: unbroken")
            << int(SimBus::UsbHandset) << 0 << 0u << false;
        QTest::newRow("logging pointer on a block boundary")
            << int(SimBus::UsbHandset) << 3 << 4096u << true;
    }
    void colourBreakAndRestart()
    {
        QFETCH(int, bridge);
        QFETCH(int, erasedBlocks);
        QFETCH(quint32, skipped);
        QFETCH(bool, pointerOnBlock);

        SimV1Log log(SimV1Log::Colour);
        log.addDives(4);
        log.addBreak(erasedBlocks);
        log.addDives(3);
        if (pointerOnBlock)
            log.padToBlock();
        QCOMPARE(log.expectedSkipped(), skipped);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, bridge, folder.path()));
        sim.recorder().clear();

        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        quint32 finish = 0;
        quint32 planned = 0;
        int length = 0;
        rig.onWorker([&] {
            const WorkerCTestSeam seam(rig.worker);
            finish = seam.downloadRangeFinish();
            planned = seam.historyFinish();
            quint8 d = 0;
            int k = 0;
            int s = 0;
            seam.memoryRequests().last()->GetTarget(d, k, s, length);
        });
        QCOMPARE(planned, log.loggingPointer() - 1);
        QCOMPARE(quint32(length), log.loggingPointer() - 0x10000 - skipped);
        QCOMPARE(finish, 0x10000 + quint32(length) - 1);
        checkDives(rig, log, folder.path());
        // The log book was in order with its pointer right: nothing written to the display.
        QVERIFY(requestsWith(sim, EepromWrite).isEmpty());
        // The history remembers the plan, for the next download to start from.
        QFile history(folder.filePath(QStringLiteral("12C345678901_DownloadHistory.dat")));
        QVERIFY(history.open(QIODevice::ReadOnly));
        QVERIFY(history.readAll().endsWith(
            QStringLiteral(",0x00010000,0x%1,0x%2\n")
                .arg(QString::number(planned, 16).toUpper().rightJustified(8, QLatin1Char('0')),
                     QString::number(log.loggingPointer(), 16)
                         .toUpper()
                         .rightJustified(8, QLatin1Char('0')))
                .toLatin1()));
    }

    void abortBetweenReadsAndStaleAbort()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        // Pressed between two reads, on the worker's own thread as its sixth progress goes out:
        // the abort lands there however the threads are scheduled.
        const QMetaObject::Connection press = pressAbortAtProgress(rig.worker, 6);

        rig.progress.clear();
        rig.startDownload(folder.path(), "DownloadV1DownloadData");
        QVERIFY(rig.waitForDownload());
        QObject::disconnect(press);
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QStringLiteral("Download aborted")));
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        bool flag = true;
        rig.onWorker([&] { flag = WorkerCTestSeam(rig.worker).downloadAbort(); });
        QVERIFY(!flag);

        // An abort pressed before the next download belongs to no download.
        rig.worker->DownloadAbort();
        QVERIFY(rig.prepareV1(folder.path(), true));
        rig.worker->DownloadAbort();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        checkDives(rig, log, folder.path());
    }

    // ABORT pressed between two reads, as the last read ends (taken before anything is written),
    // or while the files are saved after one that could not be (the saving runs on to its end
    // and the failure is reported): pressed on the worker's own thread at that step. The next
    // download, without a new plan, reads only what is left (nothing, once the memory was read)
    // and its bar ends full.
    void abortAndTheNextDownload_data()
    {
        QTest::addColumn<int>("step"); // 0: reading, 1: as the reads end, 2: saving
        QTest::newRow("reading") << 0;
        QTest::newRow("as the reads end") << 1;
        QTest::newRow("saving files, after one that failed") << 2;
    }
    void abortAndTheNextDownload()
    {
        QFETCH(int, step);
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        // The first dive's file is the first one saved: a link to nowhere under its name fails
        // it.
        const QString blocked = folder.filePath(
            QStringLiteral("12C345678901_%1.ccl").arg(log.expectedDives().first().nameText));
        if (step == 2)
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("missing/dive.ccl")), blocked));
        // The abort lands between two reads on the sixth progress, after the last read on the
        // first full one, or as the first file is told saved.
        const QMetaObject::Connection press = step == 2 ? pressAbortAtFileSaved(rig.worker, 1)
            : step == 1                                 ? pressAbortAtFullBar(rig.worker)
                                                        : pressAbortAtProgress(rig.worker, 6);
        rig.progress.clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QObject::disconnect(press);
        const QStringList dives = filesIn(folder.path(), QStringLiteral("*.ccl"));
        if (step == 2) {
            QCOMPARE(rig.downloadResults.last(),
                     qMakePair(false, QStringLiteral("1 file(s) could not be saved")));
            QVERIFY(
                rig.messages.contains(SafeFileWriter::refusedText(QFileInfo(blocked).fileName())));
            QCOMPARE(dives.size(), 2);
        } else {
            QCOMPARE(rig.downloadResults.last(),
                     qMakePair(true, QStringLiteral("Download aborted")));
            QVERIFY(dives.isEmpty());
        }
        QVERIFY2(step == 0 ? rig.progress.last() < 100 : rig.progress.last() == 100,
                 qPrintable(QString::number(rig.progress.last())));

        if (step == 2)
            QVERIFY(QFile::remove(blocked));
        rig.progress.clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(rig.progress.first(), 0);
        QCOMPARE(rig.progress.last(), 100);
        QVERIFY(std::is_sorted(rig.progress.begin(), rig.progress.end()));
        checkDives(rig, log, folder.path());
    }

    // A memory with nothing logged is downloaded at once, with nothing read: its bar is full.
    void emptyMemoryEndsFull()
    {
        const SimV1Log log(SimV1Log::Colour);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        sim.recorder().clear();
        rig.progress.clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(),
                 qMakePair(true, QStringLiteral("No data in memory to download")));
        QCOMPARE(rig.progress, QList<int>({100}));
        QVERIFY(requestsWith(sim, ProfileRead).isEmpty());
    }

    void droppedRepliesGiveTheSameFiles()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        log.addBreak(2);
        log.addDives(2);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        sim.seedFaults(11);
        sim.addFault(SimFault::drop(-1).withProbability(0.01));
        sim.recorder().clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QVERIFY(sim.recorder().count(SimRecorder::In) > sim.recorder().count(SimRecorder::Out));
        checkDives(rig, log, folder.path());
    }

    // The result names no dive (none is known before the memory is read); the message list says
    // why nothing was saved.
    void readFailures_data()
    {
        QTest::addColumn<int>("status"); // -1: no reply at all
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no reply") << -1 << "Download failed"
                                  << "GetMessage Failed - No valid reply received within timeout.";
        QTest::newRow("failed status") << 128 << "Download failed"
                                       << "Status Message: Requested operation failed.";
        QTest::newRow("Bridge refuses Profile reads")
            << 2 << "Download failed, Incompatible Bridge Code - Contact Vy"
            << "Status Message: RS232 - Command invalid.";
    }
    void readFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        SimV1Log log(SimV1Log::Colour);
        log.addDives(2);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        SimFault fault = status < 0 ? SimFault::drop(-1)
                                    : SimFault::make(SimFault::OverrideStatus, -1, status);
        sim.addFault(fault.onDevice(SimBus::ColourDisplay).onCommand(ProfileRead).after(3));
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, message));
        QCOMPARE(rig.messages.last(),
                 QStringLiteral("No file saved, the handset's memory could not be read: %1")
                     .arg(reason));
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
    }

    // A read that fails while looking for the restart ends the download; it does not go on
    // looking further down.
    void readFailureInRestartSearch()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(2);
        log.addBreak(3);
        log.addDives(1);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        // The break shows once 128 erased bytes have been read; every read after that fails.
        const int readsToBreak = int(log.breakStart() + 128 - 0x10000) / 64;
        sim.addFault(SimFault::drop(-1)
                         .onDevice(SimBus::ColourDisplay)
                         .onCommand(ProfileRead)
                         .after(readsToBreak));
        sim.recorder().clear();
        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, QStringLiteral("Download failed")));
        const auto reads = requestsWith(sim, ProfileRead);
        QCOMPARE(reads.size(), readsToBreak + 3); // three tries of the first probe
        QCOMPARE(reads.last().first, (log.loggingPointer() - 1) & ~0x7FFu);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    // A dive whose log, as read, the program cannot open (here a second Power On record one
    // record after the first, off the four-record boundary of the first logging format): its
    // file is kept as read, but told as one that cannot be opened, with the reason; the other
    // dives are saved, the download fails and the history does not move on.
    void damagedDiveIsNotToldSaved()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        const QList<SimV1Log::Dive> dives = log.expectedDives();
        const quint32 powerOn = SimV1Log::LogStart + dives.at(1).dataStart;
        QByteArray row = sim.peek(SimBus::ColourDisplay, SimBus::Profile, powerOn, 16);
        const ByteScrambler scrambler;
        auto *bytes = reinterpret_cast<unsigned char *>(row.data());
        scrambler.scramble(bytes, 16, int(powerOn % 2048));
        QCOMPARE(quint8(row.at(0)), quint8(0x00)); // the dive's Power On
        const QString line = SimV1Log::lineOf(row);
        scrambler.scramble(bytes, 16, int((powerOn + 16) % 2048));
        sim.poke(SimBus::ColourDisplay, SimBus::Profile, powerOn + 16, row);

        QVERIFY(rig.downloadV1(folder.path()));
        const QString name = QStringLiteral("12C345678901_%1.ccl");
        QStringList told;
        for (const QString &m : std::as_const(rig.messages)) {
            if (m.contains(QLatin1String(".ccl")) || m.contains(QLatin1String("found in memory")))
                told << m;
        }
        QCOMPARE(told,
                 QStringList({QStringLiteral("File %1 Saved").arg(name.arg(dives.at(0).nameText)),
                              QStringLiteral("File %1 Saved as read from the handset, but it "
                                             "cannot be opened: Power On record found 'off' "
                                             "boundary, Line 2, %2")
                                  .arg(name.arg(dives.at(1).nameText), line),
                              QStringLiteral("File %1 Saved").arg(name.arg(dives.at(2).nameText)),
                              "3 log files found in memory.  0 skipped - 2 saved - 1 cannot be "
                              "opened"}));
        QCOMPARE(rig.downloadResults.last(),
                 qMakePair(false, QStringLiteral("1 file(s) cannot be opened")));
        QCOMPARE(filesIn(folder.path(), QStringLiteral("*.ccl")).size(), 3);
        VyLog kept;
        QCOMPARE(kept.loadFile(folder.filePath(name.arg(dives.at(1).nameText))),
                 int(VyLog::LoadOffBoundary));
        QVERIFY(filesIn(folder.path(), QStringLiteral("*.dat")).isEmpty());
    }

    void namesAndOverwriteQuestions_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<bool>>("overwritten");
        QTest::newRow("yes to all")
            << QList<int>({WorkerC::AnswerYesToAll}) << 1 << QList<bool>({true, true, true});
        QTest::newRow("no to all")
            << QList<int>({WorkerC::AnswerNoToAll}) << 1 << QList<bool>({false, false, false});
        QTest::newRow("yes, no, yes")
            << QList<int>({WorkerC::AnswerYes, WorkerC::AnswerNo, WorkerC::AnswerYes}) << 3
            << QList<bool>({true, false, true});
    }
    void namesAndOverwriteQuestions()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(QList<bool>, overwritten);

        // Three dives that started in the same second.
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        const QDateTime second(QDate(2023, 5, 17), QTime(14, 2, 33));
        for (int i = 0; i < 3; ++i)
            log.setDiveStart(i, second);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        const QStringList names
            = {"12C345678901_230517_140233.ccl", "12C345678901_230517_140233001.ccl",
               "12C345678901_230517_140233002.ccl"};
        for (const QString &name : names) {
            QFile old(folder.filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier file");
        }
        QStringList asked;
        QObject window;
        WorkerC *worker = rig.worker;
        connect(worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, &window,
                [&](const QString &question) {
                    asked << question;
                    worker->answerQuestion(answers.value(int(asked.size()) - 1, WorkerC::AnswerNo));
                });

        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(asked.size(), questions);
        QCOMPARE(asked.first(),
                 QStringLiteral("File %1 exists, Do you wish to overwrite it?").arg(names.first()));
        QCOMPARE(filesIn(folder.path(), QStringLiteral("*.ccl")), names);
        const int saved = int(overwritten.count(true));
        for (int i = 0; i < 3; ++i) {
            QFile file(folder.filePath(names.at(i)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll() != "an earlier file", overwritten.at(i));
            QCOMPARE(rig.messages.contains(QStringLiteral("File %1 Skipped").arg(names.at(i))),
                     !overwritten.at(i));
        }
        QVERIFY(rig.messages.contains(
            QStringLiteral("3 log files found in memory.  %1 skipped - %2 saved")
                .arg(3 - saved)
                .arg(saved)));
        // Dives the user chose to keep do not hold the history back.
        QVERIFY(QFileInfo::exists(folder.filePath("12C345678901_DownloadHistory.dat")));
    }

    // A dive file that cannot be written fails the download and keeps the history where it was,
    // so the next download offers that dive again.
    void failedDiveFileHoldsTheHistoryBack()
    {
        SimV1Log log(SimV1Log::Colour);
        log.addDives(2);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        const QString blocked
            = QStringLiteral("12C345678901_%1.ccl").arg(log.expectedDives().last().nameText);
        // A link into a folder that does not exist: no file there yet, and none is written
        // through it.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("missing/dive.ccl")),
                            folder.filePath(blocked)));

        QVERIFY(rig.downloadV1(folder.path()));
        QCOMPARE(rig.downloadResults.last(),
                 qMakePair(false, QStringLiteral("1 file(s) could not be saved")));
        QVERIFY(rig.messages.contains(SafeFileWriter::refusedText(blocked)));
        QCOMPARE(filesIn(folder.path(), QStringLiteral("*.ccl")).size(), 1);
        QVERIFY(!QFileInfo::exists(folder.filePath("12C345678901_DownloadHistory.dat")));
    }

    void logBookPointerCorrection_data()
    {
        QTest::addColumn<QList<int>>("dives"); // dive number per entry; -1 erased
        QTest::addColumn<int>("storedPointer");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<QList<int>>("sorted"); // empty: the book is not rewritten
        QTest::addColumn<int>("writes"); // EEPROM writes

        QList<int> eleven;
        for (int i = 0; i < 48; ++i)
            eleven << (i <= 10 ? i + 1 : -1);
        QList<int> full;
        for (int i = 0; i < 48; ++i)
            full << i + 1;
        QTest::newRow("in order, pointer right") << eleven << 0x1A0 << 0x1A0 << QList<int>() << 0;
        QTest::newRow("in order, pointer wrong") << eleven << 0x190 << 0x1A0 << QList<int>() << 1;
        QTest::newRow("full ring in order") << full << 0x3F0 << 0x3F0 << QList<int>() << 0;
        QList<int> swapped = eleven;
        swapped.swapItemsAt(2, 7);
        QTest::newRow("out of order") << swapped << 0x1A0 << 0x1A0 << eleven.mid(0, 11) << 13;
        QList<int> twice = full;
        twice[20] = 5;
        QList<int> twiceSorted = twice;
        std::sort(twiceSorted.begin(), twiceSorted.end());
        QTest::newRow("a dive number twice") << twice << 0x3F0 << 0x3F0 << twiceSorted << 13;
        QList<int> wrapped;
        for (int i = 0; i < 48; ++i)
            wrapped << (i < 5 ? 49 + i : i < 10 ? -1 : i + 1);
        QTest::newRow("erased entries are never the newest")
            << wrapped << 0x3F0 << 0x140 << QList<int>() << 1;
    }
    void logBookPointerCorrection()
    {
        QFETCH(QList<int>, dives);
        QFETCH(int, storedPointer);
        QFETCH(int, pointer);
        QFETCH(QList<int>, sorted);
        QFETCH(int, writes);

        QByteArray book;
        for (int i = 0; i < 48; ++i)
            book += dives.at(i) < 0 ? QByteArray(16, char(0xFF)) : entry(dives.at(i), 0x20 + i);
        SimV1Log log(SimV1Log::Colour);
        log.addDives(1);
        QTemporaryDir folder;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, log, SimV1Log::Colour, SimBus::UsbHandset, folder.path()));
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, book);
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 5,
                 QByteArray::fromHex(QByteArray::number(storedPointer, 16).rightJustified(4, '0')));
        sim.recorder().clear();

        bool corrected = false;
        QByteArray copy;
        rig.onWorker([&] {
            const WorkerCTestSeam seam(rig.worker);
            MemoryRegionRequest *area = seam.memoryRequests().at(3); // the display's log book
            std::copy(book.begin(), book.end(), area->Data());
            seam.logBookPointer() = quint32(storedPointer);
            corrected = seam.CorrectLogBookPointer();
            copy = QByteArray(reinterpret_cast<const char *>(area->Data()), 768);
        });
        QVERIFY(corrected);
        QCOMPARE(requestsWith(sim, EepromWrite).size(), writes);
        if (writes > 0) // the pointer is written last
            QCOMPARE(requestsWith(sim, EepromWrite).last(), qMakePair(5u, 2));
        QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 5, 2).toHex().toInt(nullptr, 16),
                 pointer);
        const QByteArray onDevice = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, 768);
        QCOMPARE(onDevice, copy);
        if (sorted.isEmpty()) {
            QCOMPARE(onDevice, book);
            return;
        }
        QList<QByteArray> before;
        for (int i = 0; i < 48; ++i)
            before << book.mid(16 * i, 12);
        for (int i = 0; i < 48; ++i) {
            const QByteArray e = onDevice.mid(16 * i, 16);
            if (i < sorted.size())
                QCOMPARE((quint8(e.at(0)) << 8) | quint8(e.at(1)), sorted.at(i));
            // Bytes 0-11 move with their entry; bytes 12-15 of a rewritten book are 0.
            QVERIFY(before.contains(e.left(12)));
            QCOMPARE(e.mid(12), QByteArray(4, '\0'));
        }
    }

    void compareInts()
    {
        const int pairs[][3] = {{3, 5, -1}, {5, 3, 1}, {4, 4, 0}};
        for (const auto &p : pairs)
            QCOMPARE(CompareInts(&p[0], &p[1]), p[2]);
    }
};

QTEST_GUILESS_MAIN(tst_DownloadV1)
#include "tst_downloadv1.moc"
