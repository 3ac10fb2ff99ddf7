// The upload request against simulated units, with the user's answers scripted: the version and
// date questions, the two-stage confirmation of a logging change, the CO2 sensor's switch into its
// bootloader, the result when a block's unit is missing, what an upload cut at its last writes
// tells then and at the next identification, and the log-book area a failed reversion puts back.

#include "downloadtestrig.h"

#include "core/helpers.h"
#include "device/logbookbackup.h"
#include "device/uploaddata.h"
#include "tests/support/devicesim/simframe.h"
#include "tests/support/hangbound.h"

#include <QtTest>

namespace {

// Drives the worker's upload request against a DeviceSimulator through a DownloadTestRig, then
// checks the result, the messages and the units' memory. Each test describes an UploadData layout
// in a setUp callback. upload() resets the worker's upload data, applies setUp, feeds scripted
// answers to the question and confirmation signals, invokes UploadUploadFile and spins the event
// loop until a result arrives. The recorder is cleared just before each upload, so requestsTo and
// writesTo decode only that upload's raw frames. Faults, ignored write ranges and pokes are set on
// the simulator beforehand, and rig.reopen stands for the next identification, whose GeneralMsg
// output the tests collect.
constexpr quint32 CodeStart = 0x2100;
// The test pokes this 64-byte area to 0xFF before an upload, then reads its first three bytes for
// the entry the worker records.
constexpr quint32 HistoryAddress = 0x2080; // a controller's upgrade history

// A request the simulator received: unit, command, address and what follows the address.
struct Request
{
    // Always the queried unit, since requestsTo keeps only frames whose byte 4 matches it.
    int device;
    // Low six bits of byte 5 only. For example 0x42 & 0x3F reads as command 2.
    int command;
    // 24-bit address from bytes 6 to 8, high byte first.
    quint32 address;
    // Bytes from index 9 on. colourFirmwareToStrictFlash reads rest.at(0) and rest.at(1) of EEPROM
    // writes at address 0.
    QByteArray rest;
};
// Keeps incoming frames in recorded order, so an index into the result orders requests in time,
// which downgradeAcrossTheLoggingChange relies on. Every recorded frame must hold at least nine
// bytes, since bytes 4 to 8 are read unchecked.
QList<Request> requestsTo(DeviceSimulator &sim, int device)
{
    QList<Request> out;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        if (quint8(raw.at(4)) != device)
            continue;
        // Example: bytes 0x00, 0x21, 0x00 give (0x00 << 16) | (0x21 << 8) | 0x00 = 0x2100, which
        // is CodeStart.
        const quint32 address
            = (quint32(quint8(raw.at(6))) << 16) | (quint8(raw.at(7)) << 8) | quint8(raw.at(8));
        out << Request {device, quint8(raw.at(5)) & 0x3F, address, raw.mid(9)};
    }
    return out;
}

// Writes of any kind that reached the simulator.
int writesTo(DeviceSimulator &sim, int device)
{
    // Counts the even commands 2 to 14, seven codes in all. Command 10, which co2SensorBootloader
    // counts on its own, is among them, so a zero here also rules those requests out.
    int n = 0;
    for (const Request &r : requestsTo(sim, device))
        n += r.command % 2 == 0 && r.command >= 2 && r.command <= 14 ? 1 : 0;
    return n;
}

// Builds the eight-byte ID block from a date and the version bytes 01, 00, major, minor, patch.
// cutAtTheLastWrites expects these to read back as "code 01.00.07.00.04" for 7, 0, 4, and flash
// peeks of 8 bytes at 0x200000 compare against it.
QByteArray idOf(const QDate &date, std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    return SimRig::versionBlock(date, {0x01, 0x00, major, minor, patch}, 8);
}

// Describes a block of two 64-byte pages from start, so 0x2100 ends at 0x217F and 0x1000 at
// 0x107F. Only whether an ID exists is recorded here; fillBlocks stores the ID bytes once buffers
// are allocated.
void addBlock(UploadData &u, int slot, int device, quint32 start, const QByteArray &id)
{
    UploadData::Slot &s = u.m_slots[slot];
    s.m_deviceId = device;
    s.m_blockPresent = true;
    s.m_codeStart = start;
    s.m_codeEnd = start + 2 * 64 - 1;
    s.m_codePageCount = 2;
    s.m_idPresent = !id.isEmpty();
}

// Allocates buffers for the slots already described, marks both pages used and fills each code
// buffer. If allocation fails, QVERIFY returns from this helper only: the failure is recorded and
// the caller carries on.
void fillBlocks(UploadData &u, const QList<QByteArray> &ids)
{
    QVERIFY(u.AllocateBuffers());
    for (int slot = 0; slot < ids.size(); ++slot) {
        UploadData::Slot &s = u.m_slots[slot];
        s.m_pageUsed[0] = 1;
        s.m_pageUsed[1] = 1;
        // The pattern 0x30 + i puts the ASCII bytes "0123" at the start of the code, which
        // co2SensorBootloader reads back from flash at 0x800.
        for (int i = 0; i < s.m_code.size(); ++i)
            s.m_code[i] = char(0x30 + i);
        // Colour-display code names where its log starts, as released code does: where the
        // unit's log starts now.
        if (s.m_deviceId == 0xBC && s.m_codeStart == 0x1000) {
            // Stores 0x10000 little-endian at code offset 0x6C: b = 0 to 3 give 0x00, 0x00, 0x01,
            // 0x00.
            for (int b = 0; b < 4; ++b)
                s.m_code[0x6C + b] = char(0x10000 >> (8 * b));
        }
        // An empty entry leaves the slot without ID bytes, as the CO2 sensor block is set up.
        if (!ids.at(slot).isEmpty())
            s.m_id = ids.at(slot);
    }
}

} // namespace

// Each test builds its own DeviceSimulator and DownloadTestRig, so no simulator state passes
// between tests. Only m_folder and QSettings carry over, and init resets both.
class tst_UploadRequest : public QObject
{
    Q_OBJECT

private:
    // Gathers everything one upload emits: the final result, progress messages in order, each
    // yes/no question's text, and how many typed confirmations were asked.
    struct Run
    {
        // Stays (false, empty) until the result signal arrives. upload sets "no result" if none
        // arrives in time.
        QPair<bool, QString> result;
        QStringList messages;
        QStringList questions;
        int confirmations = 0;
    };

    // A firmware of `pages` flagged pages for the handset, its code copied to `image`.
    static std::function<void(UploadData &)> firmwareOf(int pages, QByteArray &image)
    {
        // Captures image by reference, so the caller's QByteArray must outlive every call of the
        // returned function. lineLostDuringUpload and badRepliesDuringUpload call it twice, and
        // each call rewrites image with the same bytes.
        return [pages, &image](UploadData &u) {
            u.m_fileType = UploadData::FileTypeFirmware;
            UploadData::Slot &s = u.m_slots[0];
            s.m_deviceId = 0xB2;
            s.m_blockPresent = true;
            s.m_codeStart = CodeStart;
            // For 20 pages the end is 0x2100 + 1280 - 1 = 0x25FF.
            s.m_codeEnd = CodeStart + pages * 64 - 1;
            s.m_codePageCount = pages;
            s.m_idPresent = true;
            QVERIFY(u.AllocateBuffers());
            for (int i = 0; i < s.m_code.size(); ++i)
                s.m_code[i] = char(i * 3 + 5);
            // Every page is flagged, so the whole image is expected in flash after a completed
            // upload.
            s.m_pageUsed.fill(1);
            s.m_id = idOf(QDate(2024, 1, 1), 7, 0, 4);
            image = s.m_code;
        };
    }

    // Answers are taken in the order questions arrive. Once they run out, every further question
    // is answered No. The single confirmation value answers every typed confirmation alike.
    static Run upload(DownloadTestRig &rig, DeviceSimulator &sim,
                      const std::function<void(UploadData &)> &setUp, QList<int> answers = {},
                      int confirmation = WorkerC::AnswerYes)
    {
        Run run;
        bool done = false;
        // Context object for all four connections. They are dropped when it goes out of scope on
        // return, so a later upload never reaches lambdas that hold this call's dead locals.
        QObject window;
        WorkerC *worker = rig.worker;
        QObject::connect(worker, &WorkerC::AskYesNoQuestion, &window, [&](const QString &q) {
            run.questions << q;
            // answers is this call's own copy, so takeFirst leaves the caller's list untouched.
            worker->answerQuestion(answers.isEmpty() ? int(WorkerC::AnswerNo)
                                                     : answers.takeFirst());
        });
        QObject::connect(worker, &WorkerC::AskYesConfirmation, &window, [&] {
            ++run.confirmations;
            worker->answerQuestion(confirmation);
        });
        QObject::connect(worker, &WorkerC::UploadUploadFileMsg, &window,
                         [&](const QString &m) { run.messages << m; });
        QObject::connect(worker, &WorkerC::UploadUploadFileResult, &window,
                         [&](bool ok, const QString &m) {
                             run.result = qMakePair(ok, m);
                             done = true;
                         });
        // Reset runs before setUp on every upload, so a test that uploads twice starts each setUp
        // from a reset UploadData.
        rig.onWorker([&] {
            UploadData &u = *WorkerCTestSeam(worker).uploadData();
            u.Reset();
            setUp(u);
        });
        // Cleared after setup and rig start, so frames from those and from an earlier upload are
        // not counted.
        sim.recorder().clear();
        QMetaObject::invokeMethod(worker, "UploadUploadFile");
        // Spins the event loop so the signals above are delivered. On timeout the result becomes
        // "no result", which no expected pair matches.
        if (!QTest::qWaitFor([&] { return done; }, HangBound::ms(60000)))
            run.result = qMakePair(false, QStringLiteral("no result"));
        return run;
    }

    // A colour display on code that logs the newer way, with four dives in its log book, the
    // newest still in its EEPROM entry, and settings of its own after that entry. Returns its
    // EEPROM as seeded.
    static QByteArray seedDownToOlderCode(DeviceSimulator &sim)
    {
        // The dives are numbered 30 to 33 and dated 1 to 4 May 2024.
        SimDiveDisplay display;
        for (int i = 0; i < 4; ++i)
            display.addDive(SimDiveDisplay::makeDive(
                30 + i, QDateTime(QDate(2024, 5, 1 + i), QTime(10, 0, 0)), 3));
        display.setEepromEntry(true);
        display.seed(sim);
        // 0x400 - 0x120 = 0x2E0 bytes cover EEPROM from 0x120 to 0x3FF with the pattern i * 7 + 1,
        // so any byte lost there shows in a later comparison.
        QByteArray settings(0x400 - 0x120, '\0');
        for (int i = 0; i < settings.size(); ++i)
            settings[i] = char(i * 7 + 1);
        sim.poke(0xBC, SimBus::Eeprom, 0x120, settings);
        // Installs 07.00.04 of 14 June 2023 as the running code. olderColourCode's 07.00.02 of 1
        // June 2024 is then older by version but newer by date.
        sim.poke(0xBC, SimBus::Flash, 0x200000, idOf(QDate(2023, 6, 14), 7, 0, 4));
        // Read after all pokes, so the returned image includes the dives, the EEPROM entry and the
        // settings.
        return sim.peek(0xBC, SimBus::Eeprom, 0, 0x400);
    }

    // Older colour-display code with a newer date: no question is asked.
    static std::function<void(UploadData &)> olderColourCode()
    {
        // Placed at 0x1000 for unit 0xBC, so fillBlocks also writes the log-start word at offset
        // 0x6C.
        return [](UploadData &u) {
            const QByteArray id = idOf(QDate(2024, 6, 1), 7, 0, 2);
            u.m_fileType = UploadData::FileTypeFirmware;
            addBlock(u, 0, 0xBC, 0x1000, id);
            fillBlocks(u, {id});
        };
    }

private slots:
    void initTestCase()
    {
        // These names select the store a default-constructed QSettings uses, the same store init
        // clears and points at the temporary folder.
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init()
    {
        // Cleared before every test so a value left by the previous test, such as the blocked
        // download directory, does not carry over.
        QSettings().clear();
        // Each test keeps the files written beside the download history to itself.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        // The backup file paths in the log-book tests are built from this same folder.
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), m_folder->path());
    }

    // The controllers run 07.00.03 of 14 June 2023.
    void versionAndDateQuestions_data()
    {
        // Columns: the new block's ID, the answers in the order questions come, the number of
        // questions expected, and whether the code should reach flash.
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("written");
        const QDate older(2022, 1, 10);
        const QDate newer(2024, 2, 1);
        const int yes = WorkerC::AnswerYes;
        const int no = WorkerC::AnswerNo;
        // Against 07.00.03, 07.00.02 is older by version and 10 January 2022 older by date, so
        // both questions come, the date first.
        QTest::newRow("older date and version, both accepted")
            << idOf(older, 7, 0, 2) << QList<int>({yes, yes}) << 2 << true;
        QTest::newRow("older date and version, version refused")
            << idOf(older, 7, 0, 2) << QList<int>({yes, no}) << 2 << false;
        // 07.00.04 is newer than 07.00.03, so only the date question can be asked, and No refuses
        // the upload.
        QTest::newRow("older date refused")
            << idOf(older, 7, 0, 4) << QList<int>({no}) << 1 << false;
        // A newer date suppresses the version question, so 07.00.02 is written without asking.
        QTest::newRow("older version, newer date: no question")
            << idOf(newer, 7, 0, 2) << QList<int>() << 0 << true;
        // The row names the date in these bytes invalid. One question is asked and refused.
        QTest::newRow("invalid new date refused")
            << QByteArray::fromHex("FFFFFF0100070004") << QList<int>({no}) << 1 << false;
    }
    void versionAndDateQuestions()
    {
        QFETCH(QByteArray, id);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(bool, written);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        // 128 bytes are the two pages addBlock describes from CodeStart.
        const QByteArray before = sim.peek(0xB2, SimBus::Flash, CodeStart, 128);
        const Run run = upload(
            rig, sim,
            [&](UploadData &u) {
                u.m_fileType = UploadData::FileTypeFirmware;
                addBlock(u, 0, 0xB2, CodeStart, id);
                fillBlocks(u, {id});
            },
            answers);
        QCOMPARE(run.questions.size(), questions);
        if (questions == 2) {
            // The date question comes first and the version question second.
            QVERIFY(run.questions.at(0).startsWith("The new code date for " + DeviceTypeName(0xB2)
                                                   + " is older"));
            QVERIFY(run.questions.at(1).startsWith("The new code version for "
                                                   + DeviceTypeName(0xB2) + " is older"));
        }
        if (written) {
            QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
            QVERIFY(run.messages.contains(QStringLiteral("Upload complete - Verifying data")));
            QVERIFY(sim.peek(0xB2, SimBus::Flash, CodeStart, 128) != before);
            // EEPROM byte 0 is the code-validity byte that cutAtTheLastWrites checks, and 00 is
            // its state after a completed upload.
            QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
        } else {
            QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
            QVERIFY(run.messages.contains(QStringLiteral("Error, Code Version & Date checks")));
            // Refusal comes before any write, checked in the recorded requests rather than only in
            // flash.
            QCOMPARE(writesTo(sim, 0xB2), 0);
        }
    }

    void loggingChangeConfirmedTwice_data()
    {
        // answer goes to the one yes/no question, and confirmation to the typed confirmation that
        // only follows a Yes.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("confirmation");
        QTest::addColumn<int>("confirmations");
        QTest::newRow("cancelled at the question")
            << int(WorkerC::AnswerNo) << int(WorkerC::AnswerYes) << 0;
        QTest::newRow("cancelled at the typed confirmation")
            << int(WorkerC::AnswerYes) << int(WorkerC::AnswerNo) << 1;
    }
    void loggingChangeConfirmedTwice()
    {
        QFETCH(int, answer);
        QFETCH(int, confirmation);
        QFETCH(int, confirmations);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        // The colour display still logs the old way.
        sim.poke(0xBC, SimBus::Flash, 0x200000, idOf(QDate(2020, 1, 1), 7, 0, 2));
        // 07.00.03 of 2024 is newer by both version and date, so the logging-change question is
        // the only one asked.
        const QByteArray id = idOf(QDate(2024, 1, 1), 7, 0, 3);
        const Run run = upload(
            rig, sim,
            [&](UploadData &u) {
                u.m_fileType = UploadData::FileTypeFirmware;
                addBlock(u, 0, 0xBC, 0x1000, id);
                fillBlocks(u, {id});
            },
            {answer}, confirmation);
        QCOMPARE(run.questions.size(), 1);
        QVERIFY(run.questions.first().startsWith(
            QStringLiteral("This Upgrade will change the dive logging system.")));
        QCOMPARE(run.confirmations, confirmations);
        // Both rows end refused, whichever step said No.
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        QVERIFY(
            run.messages.contains(QStringLiteral("Logging Format Change Check - Aborting Upload")));
        QCOMPARE(writesTo(sim, 0xBC), 0); // nothing migrated, nothing written
    }

    // Older colour-display code that logs the old way: the log book goes back into EEPROM before
    // any code is written; when that fails, nothing of the code is written and the upload says so.
    void downgradeAcrossTheLoggingChange_data()
    {
        // Empty fault runs clean. "read" drops replies to command 13 from 0xBC, which the row
        // calls an unreadable log book. "write" makes 0xBC ignore EEPROM writes from 0x140 to
        // 0x17F.
        QTest::addColumn<QString>("fault");
        QTest::newRow("completes") << QString();
        QTest::newRow("log book unreadable") << QStringLiteral("read");
        QTest::newRow("old log book not taken") << QStringLiteral("write");
    }
    void downgradeAcrossTheLoggingChange()
    {
        QFETCH(QString, fault);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        // Seeded without the EEPROM entry and extra settings that seedDownToOlderCode adds.
        SimDiveDisplay display;
        for (int i = 0; i < 4; ++i)
            display.addDive(SimDiveDisplay::makeDive(
                30 + i, QDateTime(QDate(2024, 5, 1 + i), QTime(10, 0, 0)), 3));
        display.seed(sim);
        // Same running code as seedDownToOlderCode: 07.00.04 of 14 June 2023, so the 07.00.02
        // block below is a downgrade.
        sim.poke(0xBC, SimBus::Flash, 0x200000, idOf(QDate(2023, 6, 14), 7, 0, 4));
        const QByteArray codeBefore = sim.peek(0xBC, SimBus::Flash, 0x1000, 128);
        const QByteArray eepromBefore = sim.peek(0xBC, SimBus::Eeprom, 0, 0x400);
        if (fault == QLatin1String("read"))
            sim.addFault(SimFault::drop(1000).onDevice(0xBC).onCommand(13));
        else if (fault == QLatin1String("write"))
            sim.ignoreWrites(0xBC, SimBus::Eeprom, 0x140, 0x17F);
        // An older version with a newer date: no question.
        const QByteArray id = idOf(QDate(2024, 6, 1), 7, 0, 2);
        const Run run = upload(rig, sim, [&](UploadData &u) {
            u.m_fileType = UploadData::FileTypeFirmware;
            addBlock(u, 0, 0xBC, 0x1000, id);
            fillBlocks(u, {id});
        });
        QCOMPARE(run.questions.size(), 0);
        QCOMPARE(run.confirmations, 0);

        // Where the code writes start, and whether any log-book write came after one.
        int firstCodeWrite = -1;
        int lastLogBookWrite = -1;
        const QList<Request> requests = requestsTo(sim, 0xBC);
        for (int i = 0; i < requests.size(); ++i) {
            const Request &r = requests.at(i);
            // A code write is command 2 into the first two pages, 0x1000 to 0x107F. Only the first
            // one's index is kept.
            if (r.command == 2 && r.address >= 0x1000 && r.address < 0x1080 && firstCodeWrite < 0)
                firstCodeWrite = i;
            // A log-book write is command 4 into EEPROM 0x100 to 0x3FF. The last index is kept, so
            // any code write sent before one of them fails the order check.
            if (r.command == 4 && r.address >= 0x100 && r.address < 0x400)
                lastLogBookWrite = i;
        }
        if (fault.isEmpty()) {
            QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
            // 768 bytes is 0x300, the whole area from 0x100 to 0x3FF, compared with the old-code
            // layout the simulated display derives from its dives.
            QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0x100, 768).toHex(),
                     display.oldLayoutLogBook().toHex());
            const QByteArray vars = sim.peek(0xBC, SimBus::Eeprom, 0, 256);
            QCOMPARE(vars.mid(5, 2).toHex(), QByteArray("0130")); // the fourth entry
            // The seeded dives run from 30 to 33, so 33 is the newest.
            QCOMPARE(vars.mid(0x4A, 2).toHex(), QByteArray("2100")); // dive 33
            QVERIFY(lastLogBookWrite >= 0);
            // Every log-book write comes before the first code write.
            QVERIFY(firstCodeWrite > lastLogBookWrite);
            QVERIFY(sim.peek(0xBC, SimBus::Flash, 0x1000, 128) != codeBefore);
            return;
        }
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        QVERIFY(
            run.messages.contains(QStringLiteral("Log Book conversion failed - Aborting Upload")));
        // In both failing rows no code write is even sent, not merely left incomplete.
        QCOMPARE(firstCodeWrite, -1);
        QCOMPARE(sim.peek(0xBC, SimBus::Flash, 0x1000, 128), codeBefore);
        // The system variables are not converted over a log book that was not.
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0, 256), eepromBefore.left(256));
        // Only the read row checks for zero writes. The write row still sends log-book writes,
        // which the unit ignores.
        if (fault == QLatin1String("read"))
            QCOMPARE(writesTo(sim, 0xBC), 0);
    }

    // A reversion to older code that fails part-way: the display's EEPROM log-book area (its
    // unfinished dive's entry and the newer code's settings beside it) is backed up before the
    // first write, in memory and in a file beside the download history, and put back byte for
    // byte: at once while the line answers, at the next connection after a cut. The file goes
    // only when a later connection finds the area confirmed.
    void failedReversionRestoresTheLogBookArea_data()
    {
        // Columns: the injected failure, whether the line drops, the upload's final messages, and
        // what the next identification reports.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("lineLost");
        QTest::addColumn<QStringList>("messages"); // the upload's last messages
        QTest::addColumn<QStringList>("told"); // by the next identification
        // Ignoring writes to 0x140..0x17F fails the conversion on a live line, so the area is put
        // back at once.
        QTest::newRow("a log-book write not taken")
            << QStringLiteral("log book") << false
            << QStringList(
                   {"Log Book area restored", "Log Book conversion failed - Aborting Upload"})
            << QStringList();
        // Ignoring writes to 0x40..0x7F fails the system-variable step, so both EEPROM and the
        // log-book area are put back.
        QTest::newRow("a system-variable write not taken")
            << QStringLiteral("system variables") << false
            << QStringList({"Eeprom restored", "Log Book area restored",
                            "Eeprom conversion failed - Aborting Upload"})
            << QStringList();
        // The line hangs up at the command-4 write to 0x180, so putting the area back waits for
        // the next connection, which reports it through GeneralMsg.
        QTest::newRow("line cut at a log-book write")
            << QStringLiteral("cut") << true
            << QStringList({"Log Book area not restored - backup kept in %1, restored at the "
                            "next connection",
                            "Log Book conversion failed - Aborting Upload"})
            << QStringList({"Log Book area of Display Colour restored"});
    }
    void failedReversionRestoresTheLogBookArea()
    {
        QFETCH(QString, fault);
        QFETCH(bool, lineLost);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, told);
        // The backup lies directly in the download folder set in init.
        const QString backupFile
            = m_folder->filePath(QStringLiteral("12C345678901_LogBookBackup.dat"));
        // Only the cut row's first message holds the %1 that receives the backup path.
        messages.first() = messages.first().arg(backupFile);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QStringList general;
        QObject window;
        // Collected from before the upload, so told is compared against everything from both the
        // upload and the next identification.
        QObject::connect(rig.worker, &WorkerC::GeneralMsg, &window,
                         [&](const QString &m) { general << m; });
        const QByteArray eepromBefore = seedDownToOlderCode(sim);
        if (fault == QLatin1String("log book"))
            sim.ignoreWrites(0xBC, SimBus::Eeprom, 0x140, 0x17F);
        else if (fault == QLatin1String("system variables"))
            sim.ignoreWrites(0xBC, SimBus::Eeprom, 0x40, 0x7F);
        else
            sim.addFault(SimFault::hangUp(5).onDevice(0xBC).onCommand(4).atAddress(0x180));

        const Run run = upload(rig, sim, olderColourCode());
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        // Only the tail is compared, since progress messages come first.
        QCOMPARE(run.messages.mid(run.messages.size() - messages.size()), messages);
        QCOMPARE(sim.isDisconnected(), lineLost);
        const QByteArray eeprom = sim.peek(0xBC, SimBus::Eeprom, 0, 0x400);
        // The first 0x100 bytes match before in every row, the cut one included.
        QCOMPARE(eeprom.left(0x100).toHex(), eepromBefore.left(0x100).toHex());
        // After a cut the log-book area stays part-written until the next connection.
        if (lineLost)
            QVERIFY(eeprom.mid(0x100) != eepromBefore.mid(0x100));
        else
            QCOMPARE(eeprom.mid(0x100).toHex(), eepromBefore.mid(0x100).toHex());
        // No code written.
        QCOMPARE(sim.peek(0xBC, SimBus::Flash, 0x200000, 8), idOf(QDate(2023, 6, 14), 7, 0, 4));
        // The backup file remains even when the area was put back at once. Only a later connection
        // removes it.
        QVERIFY(QFileInfo::exists(backupFile));

        // A dropped line needs the simulator restarted and its faults cleared before reopen can
        // connect.
        if (lineLost) {
            sim.stop();
            sim.clearFaults();
            QVERIFY(sim.start());
        }
        // reopen stands for the next identification. It puts the area back after a cut and, in
        // every row, leaves the EEPROM as seeded and the file deleted.
        QVERIFY(rig.reopen(sim.portPath()));
        QCOMPARE(general, told);
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0, 0x400).toHex(), eepromBefore.toHex());
        QVERIFY(!QFileInfo::exists(backupFile));
    }

    // Without a backup on disk the reversion does not start: nothing is written to the unit.
    void reversionRefusedWithoutABackup()
    {
        // A plain file named Vy in the temporary folder, so the folder Vy/Vy Log Files below it
        // cannot be made.
        QFile blocker(m_folder->filePath(QStringLiteral("Vy")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The download folder would lie inside a file.
        QSettings().setValue(QStringLiteral("Settings/Download Directory"),
                             m_folder->filePath(QStringLiteral("Vy/Vy Log Files")));
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        const QByteArray eepromBefore = seedDownToOlderCode(sim);
        const Run run = upload(rig, sim, olderColourCode());
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        // The backup failure is reported first, then the conversion is aborted.
        QCOMPARE(run.messages.mid(run.messages.size() - 2),
                 QStringList({"Log Book backup not saved - Cannot make the folder "
                                  + m_folder->filePath(QStringLiteral("Vy/Vy Log Files")),
                              "Log Book conversion failed - Aborting Upload"}));
        // No write reaches 0xBC at all, so the EEPROM matches its seeded state.
        QCOMPARE(writesTo(sim, 0xBC), 0);
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0, 0x400), eepromBefore);
    }

    // The backup stays while a connection cannot confirm the area, and a completed reversion is
    // confirmed by the older code it installed.
    void logBookBackupKeptUntilConfirmed()
    {
        const QString backupFile
            = m_folder->filePath(QStringLiteral("12C345678901_LogBookBackup.dat"));
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QStringList general;
        QObject window;
        QObject::connect(rig.worker, &WorkerC::GeneralMsg, &window,
                         [&](const QString &m) { general << m; });
        const QByteArray eepromBefore = seedDownToOlderCode(sim);
        // The same cut as the third row of failedReversionRestoresTheLogBookArea, at the command-4
        // write to 0x180.
        sim.addFault(SimFault::hangUp(5).onDevice(0xBC).onCommand(4).atAddress(0x180));
        Run run = upload(rig, sim, olderColourCode());
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        // 0x300 bytes from 0x100: the area as the cut left it.
        const QByteArray partWritten = sim.peek(0xBC, SimBus::Eeprom, 0x100, 0x300);
        QVERIFY(partWritten != eepromBefore.mid(0x100));

        // The area cannot be read: nothing is written and the backup stays.
        sim.stop();
        sim.clearFaults();
        // Count -1, as in the every-reply rows of badRepliesDuringUpload, so every reply to
        // command 3 at 0x140 from 0xBC is dropped and the area cannot be read.
        sim.addFault(SimFault::drop(-1).onDevice(0xBC).onCommand(3).atAddress(0x140));
        QVERIFY(sim.start());
        QVERIFY(rig.reopen(sim.portPath()));
        // An area that cannot be read is neither put back nor confirmed, so no message is sent.
        QVERIFY(general.isEmpty());
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0x100, 0x300), partWritten);
        QVERIFY(QFileInfo::exists(backupFile));

        // A byte neither backed up nor written by the reversion: the unit wrote there since, so
        // nothing is put back and the backup stays.
        sim.clearFaults();
        LogBookBackup backup;
        // Loads the file the worker wrote. Its original and written arrays hold the area before
        // the reversion and as the reversion wrote it.
        QVERIFY(LogBookBackup::load(backupFile, &backup));
        const int last = LogBookBackup::Length - 1;
        // ~(original | written) clears every bit set in either. For example 0x12 and 0x34 give
        // ~0x36 = 0xC9, unlike both. With 0x00 and 0xFF it gives 0x00, which is why the next line
        // checks.
        const char since = char(~(backup.original.at(last) | backup.written.at(last)));
        QVERIFY(since != backup.original.at(last) && since != backup.written.at(last));
        // Pokes the simulator's EEPROM directly, as though the unit itself had written there.
        sim.poke(0xBC, SimBus::Eeprom, LogBookBackup::Address + last, QByteArray(1, since));
        QVERIFY(rig.reopen(sim.portPath()));
        QVERIFY(general.isEmpty());
        QVERIFY(QFileInfo::exists(backupFile));
        // Every byte but the poked one is still as the cut left it.
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0x100, 0x2FF), partWritten.left(0x2FF));

        // Read as the reversion left it: put back.
        sim.poke(0xBC, SimBus::Eeprom, LogBookBackup::Address + last, partWritten.right(1));
        QVERIFY(rig.reopen(sim.portPath()));
        QCOMPARE(general, QStringList({"Log Book area of Display Colour restored"}));
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0, 0x400).toHex(), eepromBefore.toHex());
        QVERIFY(!QFileInfo::exists(backupFile));

        // The reversion again, through to the end: the backup stays until the older code is met.
        run = upload(rig, sim, olderColourCode());
        QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
        QVERIFY(QFileInfo::exists(backupFile));
        // Meeting the older code confirms the area and deletes the file without a further
        // GeneralMsg, so general still holds only the one restore message.
        QVERIFY(rig.reopen(sim.portPath()));
        QVERIFY(!QFileInfo::exists(backupFile));
        QCOMPARE(general.size(), 1);
    }

    void co2SensorBootloader_data()
    {
        // fitted sets whether 0xB6 is present. alreadyThere seeds two flash bytes at 0x3FFFFE that
        // the row calls being in the bootloader. follows sets whether the bus obeys the bootloader
        // command.
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<bool>("alreadyThere");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<QString>("refusal"); // empty: uploaded
        QTest::newRow("switched by the commands") << true << false << true << QString();
        QTest::newRow("already in its bootloader: no command") << true << true << true << QString();
        QTest::newRow("the sensor does not switch")
            << true << false << false
            << QStringLiteral("Error, Unable to set CO2 sensor mode correctly.");
        QTest::newRow("no sensor fitted: refused before any write")
            << false << false << true << QStringLiteral("Missing device - CO2 Sensor");
    }
    void co2SensorBootloader()
    {
        QFETCH(bool, fitted);
        QFETCH(bool, alreadyThere);
        QFETCH(bool, follows);
        QFETCH(QString, refusal);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.setPresent(0xB6, fitted);
        sim.poke(0xB6, SimBus::Flash, 0x3FFFFE,
                 alreadyThere ? QByteArray::fromHex("4011") : QByteArray::fromHex("0000"));
        sim.withBus([follows](SimBus &bus) { bus.setCo2BootloaderCommand(follows); });
        const Run run = upload(rig, sim, [&](UploadData &u) {
            u.m_fileType = UploadData::FileTypeCo2Sensor;
            // Empty ID leaves m_idPresent false, so no version or date question is expected.
            addBlock(u, 0, 0xB6, 0x800, QByteArray());
            fillBlocks(u, {QByteArray()});
        });
        int commands = 0;
        for (const Request &r : requestsTo(sim, 0xB6))
            commands += r.command == 10 ? 1 : 0;
        // Two command-10 requests go out exactly when the sensor is fitted and not already in its
        // bootloader, including the row where it then fails to switch.
        QCOMPARE(commands, fitted && !alreadyThere ? 2 : 0);
        QCOMPARE(run.questions.size(), 0);
        if (refusal.isEmpty()) {
            QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
            // 0x800 holds "0123" from fillBlocks' 0x30 + i pattern.
            QCOMPARE(sim.peek(0xB6, SimBus::Flash, 0x800, 4), QByteArray("0123"));
            return;
        }
        QCOMPARE(run.result, qMakePair(false, QStringLiteral("Upload not permitted~~~")));
        QVERIFY(run.messages.contains(refusal));
        if (!fitted) {
            // The missing-sensor refusal is the only message, and none of the four units gets a
            // write.
            QCOMPARE(run.messages, QStringList({refusal}));
            for (const int unit : {0xB6, 0xBC, 0xB2, 0xB4})
                QCOMPARE(writesTo(sim, unit), 0);
        }
    }

    // A colour-display firmware written to flash that erases by row and sector.
    void colourFirmwareToStrictFlash_data()
    {
        // validity lists byte 1 of each EEPROM write at address 0 whose byte 0 is 1. The Bluetooth
        // row's sequence is one byte shorter.
        QTest::addColumn<int>("bridge");
        QTest::addColumn<QByteArray>("validity");
        QTest::newRow("USB handset")
            << int(SimBus::UsbHandset) << QByteArray::fromHex("F2FFFBF808");
        QTest::newRow("Bluetooth handset: boot loader kept")
            << int(SimBus::BluetoothHandset) << QByteArray::fromHex("F2FBF808");
    }
    void colourFirmwareToStrictFlash()
    {
        QFETCH(int, bridge);
        QFETCH(QByteArray, validity);
        const bool bluetooth = bridge == SimBus::BluetoothHandset;
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, bridge));
        sim.withBus([](SimBus &bus) { bus.setStrictFlash(true); });
        // 0x800 zero bytes span the whole code range 0x1000 to 0x17FF. This is what the Bluetooth
        // row expects in the pages it keeps.
        const QByteArray oldCode(0x800, '\0');
        sim.poke(0xBC, SimBus::Flash, 0x1000, oldCode);
        sim.poke(0xBC, SimBus::Profile, 0x20000, QByteArray(0x1000, '\0'));
        const QByteArray eepromBefore = sim.peek(0xBC, SimBus::Eeprom, 0x100, 0x20);
        // Pages are 64 bytes from 0x1000: page 16 starts at 0x1400, page 24 at 0x1600 is not
        // flagged, and page 25 starts at 0x1640.
        const QList<int> flagged = {0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 25};
        const QByteArray id = idOf(QDate(2024, 1, 1), 7, 0, 4);
        QByteArray image;
        QByteArray spi;
        const Run run = upload(rig, sim, [&](UploadData &u) {
            u.m_fileType = UploadData::FileTypeFirmware;
            UploadData::Slot &s = u.m_slots[0];
            s.m_deviceId = 0xBC;
            s.m_blockPresent = true;
            s.m_idPresent = s.m_eepromPresent = s.m_spiPresent = true;
            s.m_codeStart = 0x1000;
            // 0x1000 to 0x17FF is 0x800 bytes, 32 pages of 64.
            s.m_codeEnd = 0x17FF;
            s.m_codePageCount = 32;
            // 0x20040 to 0x2013F is 0x100 bytes, four pages of 64, later compared against Profile
            // memory.
            s.m_spiStart = 0x20040;
            s.m_spiEnd = 0x2013F;
            s.m_spiPageCount = 4;
            QVERIFY(u.AllocateBuffers());
            for (int i = 0; i < s.m_code.size(); ++i)
                s.m_code[i] = char(i * 11 + 7);
            for (int i = 0; i < s.m_spi.size(); ++i)
                s.m_spi[i] = char(i * 5 + 1);
            // The services relocation block: the log-data start (above the pictures), the boot
            // loader's and the display driver's ranges.
            const quint32 words[5] = {0x20800, 0x1400, 0x14FF, 0x1500, 0x15C0};
            // Five words stored little-endian from code offset 0x6C. The boot-loader range 0x1400
            // to 0x14FF is pages 16 to 19, and the driver range 0x1500 to 0x15C0 is pages 20 to
            // 23.
            for (int w = 0; w < 5; ++w) {
                for (int b = 0; b < 4; ++b)
                    s.m_code[0x6C + 4 * w + b] = char(words[w] >> (8 * b));
            }
            for (int page : flagged)
                s.m_pageUsed[page] = 1;
            s.m_id = id;
            // Marked used, this byte lands at index 5 of the 0x20 bytes read from 0x100, which the
            // final check compares.
            s.m_eeprom[0x105] = char(0x42);
            s.m_eepromUsed[0x105] = 1;
            image = s.m_code;
            spi = s.m_spi;
        });
        QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));

        QByteArray marks;
        QList<quint32> flashWrites;
        for (const Request &r : requestsTo(sim, 0xBC)) {
            // Collects the second byte of command-4 writes to EEPROM address 0 whose first byte is
            // 1, in order.
            if (r.command == 4 && r.address == 0 && quint8(r.rest.at(0)) == 1)
                marks += r.rest.at(1);
            // Addresses of command-2 writes below 0x2000, kept in order for the row-head check.
            if (r.command == 2 && r.address < 0x2000)
                flashWrites << r.address;
        }
        QCOMPARE(marks.toHex(), validity.toHex());
        const QByteArray flash = sim.peek(0xBC, SimBus::Flash, 0x1000, 0x800);
        for (int page : flagged) {
            // On the Bluetooth bridge, pages 16 to 19 (the boot-loader range named at 0x6C) keep
            // the old zero code. Every other flagged page holds the image.
            const bool kept = bluetooth && page >= 16 && page < 20;
            QCOMPARE(flash.mid(64 * page, 64), (kept ? oldCode : image).mid(64 * page, 64));
        }
        // The row head of the page at 0x1640 goes first.
        QVERIFY(flashWrites.indexOf(0x1600) >= 0);
        // 0x1600 is page 24, which is not flagged, yet its write comes straight before page 25's
        // at 0x1640.
        QCOMPARE(flashWrites.indexOf(0x1600) + 1, flashWrites.indexOf(0x1640));
        QCOMPARE(sim.peek(0xBC, SimBus::Profile, 0x20040, 0x100), spi);
        // Only the flagged EEPROM byte changed.
        QByteArray eeprom = eepromBefore;
        eeprom[5] = char(0x42);
        QCOMPARE(sim.peek(0xBC, SimBus::Eeprom, 0x100, 0x20).toHex(), eeprom.toHex());
    }

    // The line lost part-way: the result names the unit, whose code is not marked valid; after
    // reconnecting, the same upload completes with the flash a fault-free one leaves.
    void lineLostDuringUpload_data()
    {
        QTest::addColumn<int>("percent");
        QTest::newRow("10 %") << 10;
        QTest::newRow("50 %") << 50;
        QTest::newRow("90 %") << 90;
    }
    void lineLostDuringUpload()
    {
        QFETCH(int, percent);
        constexpr int Pages = 20;
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QByteArray image;
        const auto setUp = firmwareOf(Pages, image);
        // Lets 20 * percent / 100 command-2 writes pass (2, 10 or 18) before the line hangs up.
        sim.addFault(SimFault::hangUp(20).onDevice(0xB2).onCommand(2).after(Pages * percent / 100));
        Run run = upload(rig, sim, setUp);
        QCOMPARE(run.result,
                 qMakePair(false, "Upload failed - " + DeviceTypeName(0xB2) + " not updated"));
        QVERIFY(sim.isDisconnected());
        // ff: the code is not marked valid.
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("ff"));

        sim.stop();
        sim.clearFaults();
        QVERIFY(sim.start());
        QVERIFY(rig.reopen(sim.portPath()));
        run = upload(rig, sim, setUp);
        QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
        // The same setUp rewrites image with identical bytes, and all 1280 bytes must match.
        QCOMPARE(sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64), image);
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
    }

    // The line cut at each of the last three writes of a controller's firmware: its ID, the mark
    // that makes its code valid, and its upgrade history; the cut either after the unit took the
    // write (the reply is lost) or before it saw it. The result says only what is known, and
    // where the code's state is not known, the next identification reads the unit and tells it.
    // Replies lost on a line that stays up are read back at once.
    void cutAtTheLastWrites_data()
    {
        QTest::addColumn<SimFault>("fault");
        QTest::addColumn<bool>("historyTaken"); // false: the unit acknowledges and drops it
        QTest::addColumn<bool>("lineLost");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QByteArray>("mark"); // the code-validity byte left
        QTest::addColumn<bool>("historyRecorded");
        QTest::addColumn<QStringList>("told"); // by the next identification
        // Each helper aims a fault at one of the last three writes: command 2 at the ID address,
        // command 4 at EEPROM 0 after one such write passes, and command 2 at HistoryAddress.
        const auto id = [](SimFault f) {
            return f.onDevice(0xB2).onCommand(2).atAddress(UploadData::IdAddress);
        };
        const auto mark
            = [](SimFault f) { return f.onDevice(0xB2).onCommand(4).atAddress(0).after(1); };
        const auto history
            = [](SimFault f) { return f.onDevice(0xB2).onCommand(2).atAddress(HistoryAddress); };
        const SimFault replyCut = SimFault::hangUp(5);
        const SimFault unseen = SimFault::hangUpUnseen();
        const SimFault repliesLost = SimFault::drop(-1);
        const QString notUpdated = QStringLiteral("Upload failed - C1 not updated");
        const QString unknown = QStringLiteral(
            "Upload failed - not known whether C1 was updated, connect again to check");
        const QString complete = QStringLiteral("Upload complete");
        const QString historyUnsure = QStringLiteral(
            "Upload complete - Warning, upgrade history of C1 may not be recorded");
        const QByteArray valid = QByteArray::fromHex("00");
        const QByteArray invalid = QByteArray::fromHex("ff");
        // A cut at the ID write leaves the mark ff, so the result can say not updated, and nothing
        // is reported later.
        QTest::newRow("ID, reply cut")
            << id(replyCut) << true << true << notUpdated << invalid << false << QStringList();
        QTest::newRow("ID, unseen")
            << id(unseen) << true << true << notUpdated << invalid << false << QStringList();
        // The mark was taken but its reply was lost. The result says unknown, and the next
        // identification reads 00 and reports the installed version.
        QTest::newRow("code-valid mark, reply cut")
            << mark(replyCut) << true << true << unknown << valid << false
            << QStringList({"Last upload - C1 updated, code 01.00.07.00.04"});
        // The mark write never arrives, so the next identification reads ff and asks for the file
        // again.
        QTest::newRow("code-valid mark, unseen")
            << mark(unseen) << true << true << unknown << invalid << false
            << QStringList({"Last upload - C1 not updated, upload the file again"});
        // The line stays up, so the lost reply is read back at once and the upload completes with
        // the history recorded.
        QTest::newRow("code-valid mark, replies lost on a live line")
            << mark(repliesLost) << true << false << complete << valid << true << QStringList();
        // The history was taken but its reply was cut, so it is recorded though the result only
        // says it may not be.
        QTest::newRow("history, reply cut")
            << history(replyCut) << true << true << historyUnsure << valid << true << QStringList();
        QTest::newRow("history, unseen")
            << history(unseen) << true << true << historyUnsure << valid << false << QStringList();
        QTest::newRow("history, replies lost on a live line")
            << history(repliesLost) << true << false << complete << valid << true << QStringList();
        // With historyTaken false the unit acknowledges the history write but keeps FF, and the
        // result says not recorded.
        QTest::newRow("history not taken")
            << SimFault::drop(0) << false << false
            << QStringLiteral("Upload complete - Warning, upgrade history of C1 not recorded")
            << valid << false << QStringList();
    }
    void cutAtTheLastWrites()
    {
        QFETCH(SimFault, fault);
        QFETCH(bool, historyTaken);
        QFETCH(bool, lineLost);
        QFETCH(QString, result);
        QFETCH(QByteArray, mark);
        QFETCH(bool, historyRecorded);
        QFETCH(QStringList, told);
        constexpr int Pages = 8;
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QStringList general;
        QObject window;
        QObject::connect(rig.worker, &WorkerC::GeneralMsg, &window,
                         [&](const QString &m) { general << m; });
        // The history area starts erased, so an unwritten entry reads FF FF FF.
        sim.poke(0xB2, SimBus::Flash, HistoryAddress, QByteArray(64, char(0xFF)));
        if (!historyTaken)
            sim.ignoreWrites(0xB2, SimBus::Flash, HistoryAddress, HistoryAddress + 63);
        sim.addFault(fault);
        QByteArray image;
        const Run run = upload(rig, sim, firmwareOf(Pages, image));
        // Success is taken from the expected text: any result starting "Upload complete", both
        // history warnings included, counts as true.
        QCOMPARE(run.result,
                 qMakePair(result.startsWith(QLatin1String("Upload complete")), result));
        QCOMPARE(sim.isDisconnected(), lineLost);
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), mark.toHex());
        // The entry is 0xFE followed by the days since 1 January 2000, high byte first. On 1
        // January 2024 that is 8766 = 0x223E, giving FE 22 3E.
        const int days = int(QDate(2000, 1, 1).daysTo(QDate::currentDate()));
        const QByteArray entry = QByteArray(1, char(0xFE)) + char(days >> 8) + char(days);
        QCOMPARE(sim.peek(0xB2, SimBus::Flash, HistoryAddress, 3).toHex(),
                 (historyRecorded ? entry : QByteArray(3, char(0xFF))).toHex());
        // The upload itself emits no GeneralMsg. Reports come only at identification.
        QVERIFY(general.isEmpty());

        // The line back: the unit is read as it is identified, and told about once.
        if (lineLost) {
            sim.stop();
            sim.clearFaults();
            QVERIFY(sim.start());
        } else {
            sim.clearFaults();
        }
        // Two reopens against the same list: a second report would lengthen general, so it is told
        // about once.
        for (int connection = 0; connection < 2; ++connection) {
            QVERIFY(rig.reopen(sim.portPath()));
            QCOMPARE(general, told);
        }
    }

    // Replies spoiled part-way through the code pages. One bad reply is tried again and the
    // upload completes with the flash a fault-free one leaves; when every reply from a point on
    // is bad, the result names the unit, whose code is not marked valid, and a second upload
    // over a sound line completes.
    void badRepliesDuringUpload_data()
    {
        // Columns: the spoiling action, the command it targets, how many replies it spoils, and
        // whether the upload still completes.
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("command"); // -1: any request to the unit
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("completes");
        // Three ways a reply is spoiled, each crossed with one write reply, one reply of any kind,
        // and every write reply from a point on.
        const struct
        {
            const char *name;
            SimFault::Action action;
        } kinds[] = {{"dropped", SimFault::Drop},
                     {"bad checksum", SimFault::CorruptChecksum},
                     {"bad signature", SimFault::CorruptHeader}};
        for (const auto &kind : kinds) {
            QTest::addRow("one %s write reply", kind.name) << int(kind.action) << 2 << 1 << true;
            QTest::addRow("one %s reply of any kind", kind.name)
                << int(kind.action) << -1 << 1 << true;
            QTest::addRow("every write reply %s", kind.name)
                << int(kind.action) << 2 << -1 << false;
        }
    }
    void badRepliesDuringUpload()
    {
        QFETCH(int, action);
        QFETCH(int, command);
        QFETCH(int, count);
        QFETCH(bool, completes);
        constexpr int Pages = 20;
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QByteArray image;
        const auto setUp = firmwareOf(Pages, image);
        const QByteArray flashBefore = sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64);
        // count is 1 for a single reply and -1 for every matching one, as the row names show.
        SimFault fault = SimFault::make(SimFault::Action(action), count, 0).onDevice(0xB2);
        if (command >= 0)
            fault.onCommand(command);
        // Past the checks and well into the code pages: a write and its read-back per page.
        sim.addFault(fault.after(command >= 0 ? Pages / 2 : Pages));
        Run run = upload(rig, sim, setUp);
        if (completes) {
            // The spoiled page was written again.
            int codeWrites = 0;
            for (const Request &r : requestsTo(sim, 0xB2))
                codeWrites += r.command == 2 && r.address >= CodeStart
                    && r.address < CodeStart + Pages * 64;
            // Pages + 1 = 21: each page once, and the spoiled one again.
            QCOMPARE(codeWrites, Pages + 1);
            QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
            QCOMPARE(sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64), image);
            QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
            return;
        }
        QCOMPARE(run.result,
                 qMakePair(false, "Upload failed - " + DeviceTypeName(0xB2) + " not updated"));
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("ff"));
        QVERIFY(sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64) != image);
        // Flash matches neither the old contents nor the image, so some pages were written before
        // the replies went bad.
        QVERIFY(sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64) != flashBefore);

        sim.clearFaults();
        // No reconnect is needed here, since these faults never drop the line.
        run = upload(rig, sim, setUp);
        QCOMPARE(run.result, qMakePair(true, QStringLiteral("Upload complete")));
        QCOMPARE(sim.peek(0xB2, SimBus::Flash, CodeStart, Pages * 64), image);
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
    }

    void missingUnitIsNamedInTheResult()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        // Started with the extra false argument, where the other tests pass two arguments. Writes
        // to 0xB4 then fail.
        QVERIFY(rig.start(sim, SimBus::UsbHandset, false));
        const QByteArray id = idOf(QDate(2024, 1, 1), 7, 0, 4);
        const Run run = upload(rig, sim, [&](UploadData &u) {
            u.m_fileType = UploadData::FileTypeFirmware;
            addBlock(u, 0, 0xB2, CodeStart, id);
            // Both blocks share address and ID. Only the unit differs.
            addBlock(u, 1, 0xB4, CodeStart, id);
            fillBlocks(u, {id, id});
        });
        QCOMPARE(run.result,
                 qMakePair(false, "Upload incomplete - " + DeviceTypeName(0xB4) + " not updated"));
        QVERIFY(run.messages.contains("Writing to " + DeviceTypeName(0xB4) + " failed"));
        // The first block still completes with the valid mark 00, so the result names only 0xB4
        // and says incomplete rather than failed.
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
    }

private:
    // Replaced in init before every test. Resetting the pointer destroys the previous
    // QTemporaryDir, which removes its folder and contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Runs on a QCoreApplication without a GUI. qWaitFor spins its event loop to deliver the worker's
// signals.
QTEST_GUILESS_MAIN(tst_UploadRequest)
#include "tst_uploadrequest.moc"
