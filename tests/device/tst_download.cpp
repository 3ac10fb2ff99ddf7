// Dives on a simulated colour display become ".ccl" files: the log-book read (wrapped, empty,
// over each kind of link), where each dive's data lies and whether it is still there, the
// download with its wrap and descrambling, aborts and read failures, a second download in one
// connection, failed saves, and the memory image.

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
#include "device/logdataring.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/devicesim/simscenario.h"
#include "tests/support/hangbound.h"

#include <QtTest>

namespace {

// Drives the download worker end to end against a simulated unit. Each test builds its own
// DeviceSimulator and DownloadTestRig and seeds the simulator from a SimDiveDisplay through
// startRig. It then reads the log book, selects dives, calls selectionChanged and downloads, and
// judges the result three ways. The first is the request frames the simulator recorded, decoded by
// requestsOf. The second is the files left in a temporary folder, parsed by loadDiveFile and
// compared with the display's rows or, through blocksNotFrom, with the simulator's memory. The
// third is the progress, messages, statuses and results the rig collected. Worker state is read or
// set only inside rig.onWorker through WorkerCTestSeam. Display is the device number given to
// every display request check, peek and poke below.
constexpr std::uint8_t Display = 0xBC;
// Command numbers as requestsOf decodes them from the low six bits of frame byte 5. The data rows
// of the wrapped log-book test expect ProfileRead over the USB handset and ProfileBlockRead over
// both Bluetooth links.
constexpr int ProfileRead = 13;
constexpr int ProfileBlockRead = 29;
// Dive n of the generated displays is dated FirstDive plus n - 1 days, and file names carry that
// time as yyMMdd_hhmmss. Dive 1 thus gives "240317_094502" and dive 2 gives "240318_094502".
const QDateTime FirstDive(QDate(2024, 3, 17), QTime(9, 45, 2));

// One request frame the simulator received, split into its fields. A frame too short to hold them
// yields no entry.
struct Request
{
    int device;
    int command; // without the address bits
    quint32 address;
    int length; // bytes, or blocks for block reads
};

// Walks every incoming frame in arrival order. Byte 4 is the device and the low six bits of byte 5
// are the command. Bytes 6 to 8 give a 24-bit big-endian address, and bits 6 and 7 of byte 5 add
// 0x1000000 and 0x2000000 to it. Byte 9 is the length. For example, byte 5 = 0x4D with bytes 6 to
// 8 = 01 00 00 decodes as command 13 (ProfileRead) at address 0x1010000.
QList<Request> requestsOf(DeviceSimulator &sim)
{
    QList<Request> out;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        // Frames shorter than the simulator's frame overhead are passed over rather than decoded.
        if (raw.size() < SimFrame::Overhead)
            continue;
        const auto b = [&raw](int i) { return quint32(quint8(raw.at(i))); };
        const quint32 extension
            = ((b(5) & 0x40) ? 0x1000000u : 0) | ((b(5) & 0x80) ? 0x2000000u : 0);
        out.append({int(b(4)), int(b(5) & 0x3F), extension | (b(6) << 16) | (b(7) << 8) | b(8),
                    int(b(9))});
    }
    return out;
}

// Joins rows in their given order, which is the form DiveFile::rows takes, so a file's rows
// compare to a dive's allRows() in one step.
QByteArray rowsOf(const QList<QByteArray> &rows)
{
    QByteArray all;
    for (const QByteArray &r : rows)
        all += r;
    return all;
}

// A text log line of a row: upper-case hex and the XOR check pair, built here on its own.
QString lineOf(const QByteArray &row)
{
    // The check byte is the XOR of every byte of the row, so the row 01 02 gives the line
    // "010203". The check is padded to two upper-case hex digits, so a check of 0x0A prints as
    // "0A".
    quint8 check = 0;
    for (char c : row)
        check ^= quint8(c);
    return QString::fromLatin1(row.toHex().toUpper())
        + QStringLiteral("%1").arg(check, 2, 16, QLatin1Char('0')).toUpper();
}

// What loadDiveFile found in one saved file. When loaded is false every other member keeps its
// default.
struct DiveFile
{
    bool loaded = false;
    // The header's log-book record. It stays empty when the header gives none.
    QByteArray logRecord;
    // Payload of the dive-log-data record without its first four bytes. If a file held several
    // such records, the last one read would be kept.
    QByteArray rows;
    // Count of memory-block records, which the tests compare with a fixed 17 for a dive file.
    int memoryBlocks = 0;
    QList<QByteArray> blockPayloads; // header (10 bytes) and plain bytes of each memory block
};

// Loads the file in secured-log mode and returns at once if that fails. Otherwise it copies the
// header's log record, then sorts each record by type into rows or the memory-block list, keeping
// file order.
DiveFile loadDiveFile(const QString &path)
{
    DiveFile file;
    RecordFile records;
    SRFileHeader header;
    file.loaded = records.Load(path, header, RecordFileModeSecuredLog);
    if (!file.loaded)
        return file;
    unsigned char entry[SRFileHeader::LogRecordLength];
    if (header.GetLogRecord(entry))
        file.logRecord = QByteArray(reinterpret_cast<const char *>(entry), sizeof entry);
    for (int i = 0; i < records.RecordCount(); ++i) {
        const StandardRecord *r = records.RecordAt(i);
        const QByteArray payload(reinterpret_cast<const char *>(r->Payload()), r->PayloadLength());
        if (r->Type() == StandardRecordTypeDiveLogData)
            file.rows = payload.mid(4);
        if (r->Type() == StandardRecordTypeMemoryBlock) {
            ++file.memoryBlocks;
            file.blockPayloads << payload;
        }
    }
    return file;
}

// What the display's memory holds at a place once descrambled as the display scrambled it.
QByteArray plainLogMemory(DeviceSimulator &sim, quint32 address, int length)
{
    // Reads raw bytes at the place and runs each 32-byte row through ByteScrambler::scramble,
    // keyed by the row's address modulo 2048. For address 0x10000 the second row is keyed 0x10020
    // % 2048 = 32. The last row may be short: for a length of 40 it is 8 bytes.
    QByteArray bytes = sim.peek(Display, SimBus::Profile, address, length);
    const ByteScrambler scrambler;
    for (int offset = 0; offset < length; offset += 32) {
        const QByteArray row = bytes.mid(offset, 32);
        // A row of nothing but 0xFF is returned as it lies in memory, without being run through
        // the scrambler. The compare is against the row's own size, so a short last row counts
        // too.
        if (row.count(char(0xFF)) == row.size())
            continue;
        scrambler.scramble(reinterpret_cast<unsigned char *>(bytes.data()) + offset,
                           qMin(32, length - offset), int((address + quint32(offset)) % 2048));
    }
    return bytes;
}

// What the simulator's unit holds where a memory block (device, kind, address and plain bytes,
// as a file holds them) says its bytes came from, as plain bytes.
QByteArray unitBytesFor(DeviceSimulator &sim, const QByteArray &payload)
{
    // Payload layout as read here: byte 4 is the device, byte 5 the memory kind, bytes 6 to 9 a
    // big-endian address, and everything from byte 10 the plain bytes. Bytes 0 to 3 are not looked
    // at.
    const int device = quint8(payload.at(4));
    const int kind = quint8(payload.at(5));
    const quint32 address
        = GetU32BE(reinterpret_cast<const unsigned char *>(payload.constData()) + 6);
    const int length = int(payload.size() - 10);
    // Only display profile memory from 0x10000 up is treated as scrambled. Every other block is
    // compared with the raw peek.
    return device == Display && kind == SimBus::Profile && address >= 0x10000
        ? plainLogMemory(sim, address, length)
        : sim.peek(std::uint8_t(device), kind, address, length);
}

// Memory blocks that differ from what the simulator's unit holds there.
int blocksNotFrom(DeviceSimulator &sim, const QList<QByteArray> &payloads)
{
    // Zero means every block matches this simulator's memory. The two-unit test relies on a
    // non-zero count to tell a block from the other unit.
    int differing = 0;
    for (const QByteArray &payload : payloads)
        differing += payload.mid(10) == unitBytesFor(sim, payload) ? 0 : 1;
    return differing;
}

QStringList cclFiles(const QString &folder)
{
    // Name-sorted and limited to plain files. Tests can therefore compare with a sorted list, and
    // a folder given a .ccl name, as the failed-save tests make, is not counted.
    return QDir(folder).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
}

// Five dives of the given sizes, one after another from the log-data start.
SimDiveDisplay fiveDives(std::uint32_t logDataStart = 0x10000)
{
    // Dives 1 to 5 get the makeDive third argument 20, 27, 34, 41 and 48 (20 + 7 × i). Dive n is
    // dated FirstDive plus n - 1 days.
    SimDiveDisplay display(logDataStart);
    for (int i = 0; i < 5; ++i)
        display.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 20 + 7 * i));
    return display;
}

} // namespace

// QtTest runs each private slot as a test. A slot named with _data supplies its rows, and init
// runs before each row.
class tst_Download : public QObject
{
    Q_OBJECT

private:
    // Gives the numbers in the book's order. Tests expect newest first, for example {5, 4, 3, 2,
    // 1}.
    QList<int> diveNumbers(LogBookV2 *book)
    {
        QList<int> numbers;
        for (int i = 0; i < book->Count(); ++i)
            numbers << book->RecordAt(i)->DiveNumber();
        return numbers;
    }

    // Starts the simulator, then the rig over the chosen link, then seeds the display into the
    // running simulator. It stops at the first step that fails, so the caller's QVERIFY fails
    // before any log-book read.
    bool startRig(DeviceSimulator &sim, const SimDiveDisplay &display, DownloadTestRig &rig,
                  int bridge = SimBus::UsbHandset)
    {
        if (!sim.start())
            return false;
        if (!rig.start(sim, bridge))
            return false;
        display.seed(sim);
        return true;
    }

private slots:
    void initTestCase()
    {
        // A default-constructed QSettings uses these names, so the settings written or read here
        // and by the worker share one store.
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.6.1"));
    }
    // Runs before each test function and each data row, so a read time adapted by one download or
    // a UDDF setting does not reach the next test.
    void init() { QSettings().clear(); }

    void wrappedLogBookNewestFirst_data()
    {
        // Each row gives the link and the command and length every log-book read must use. The
        // length counts bytes for ProfileRead and blocks for ProfileBlockRead.
        QTest::addColumn<int>("bridge");
        QTest::addColumn<int>("readCommand");
        QTest::addColumn<int>("readLength");
        QTest::newRow("USB handset") << int(SimBus::UsbHandset) << ProfileRead << 64;
        QTest::newRow("Bluetooth Bridge") << int(SimBus::BluetoothBridge) << ProfileBlockRead << 32;
        QTest::newRow("Bluetooth handset")
            << int(SimBus::BluetoothHandset) << ProfileBlockRead << 32;
    }
    void wrappedLogBookNewestFirst()
    {
        QFETCH(int, bridge);
        QFETCH(int, readCommand);
        QFETCH(int, readLength);

        // Slots 2046 .. 2050: the log book has wrapped, its newest entry is at 0x0040.
        SimDiveDisplay display;
        // Entries are 32 bytes apart, so slot 2050 wraps to slot 2 at 2 × 32 = 0x40 and the
        // pointer ends at slot 3, 0x60.
        display.setNextEntrySlot(2046);
        for (int i = 0; i < 5; ++i)
            display.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 10));
        QCOMPARE(display.logBookPointer(), 0x60);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig, bridge));
        // Drops the frames of startRig so only the log-book read's requests are counted below.
        sim.recorder().clear();

        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBookResults.last(),
                 qMakePair(true, QStringLiteral("Log book read completed")));
        QCOMPARE(diveNumbers(rig.logBook()), QList<int>({5, 4, 3, 2, 1}));
        QCOMPARE(rig.progress.last(), 100);

        int logBookReads = 0;
        for (const Request &r : requestsOf(sim)) {
            if (r.device != Display || (r.command != ProfileRead && r.command != ProfileBlockRead))
                continue;
            if (r.length == 1) {
                QCOMPARE(r.address, quint32(0xFFE0)); // the wrap probe
                continue;
            }
            QCOMPARE(r.command, readCommand);
            QCOMPARE(r.length, readLength);
            ++logBookReads;
        }
        // Every block once, and the newest entry's block again for the oldest entries.
        QCOMPARE(logBookReads, (readLength == 64 ? 1024 : 32) + 1);

        // Index i holds dive 5 - i, dated FirstDive plus 4 - i days. The file name joins serial
        // 12C345678901 and that date. Every entry here comes from profile memory, Source 1, unlike
        // the EEPROM entry's Source 0 in the next test.
        for (int i = 0; i < 5; ++i) {
            const std::optional<LogBookRecord> r = rig.logBook()->RecordAt(i);
            QVERIFY(r->IsValid());
            QVERIFY(r->IsAvailable());
            QCOMPARE(r->Source(), 1);
            QCOMPARE(r->FileName(),
                     QStringLiteral("12C345678901_%1.ccl")
                         .arg(FirstDive.addDays(4 - i).toString(QStringLiteral("yyMMdd_hhmmss"))));
        }
    }

    // A display with no dives reads as a failed result with its own text. No result arrives while
    // the worker is busy, and the worker must go idle within the hang bound.
    void emptyLogBook()
    {
        SimDiveDisplay display;
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBookResults.last(),
                 qMakePair(false, QStringLiteral("Log book read completed, No Logged Data")));
        QCOMPARE(rig.logBook()->Count(), 0);
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(rig.worker).workInProgress(), HangBoundMs);
    }

    void eepromEntryComesFirst()
    {
        SimDiveDisplay display = fiveDives();
        display.setEepromEntry(true);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        QCOMPARE(diveNumbers(rig.logBook()), QList<int>({5, 4, 3, 2, 1}));
        // The newest entry comes from EEPROM (Source 0) yet is still valid. Dive 4's post-dive
        // region ends one byte before diveStart(4), the fifth dive's start, since the display's
        // indices count from zero.
        QCOMPARE(rig.logBook()->RecordAt(0)->Source(), 0);
        QVERIFY(rig.logBook()->RecordAt(0)->IsValid());
        QCOMPARE(rig.logBook()->RecordAt(1)->PostEnd(), display.diveStart(4) - 1);
    }

    void damagedPointersAndStart_data()
    {
        // A bookPointer of -1 leaves the display's own pointer. Every row expects the worker to
        // fall back to the log-data start 0x10000 and still list all five dives.
        QTest::addColumn<int>("bookPointer");
        QTest::addColumn<quint32>("relocated");
        QTest::addColumn<quint32>("expectedStart");
        // 0x71 is not a multiple of the 32-byte entry spacing.
        QTest::newRow("pointer off the entry grid") << 0x0071 << 0xFFFFFFFFu << 0x10000u;
        // 0x10010 is 16 bytes past 0x10000, which is 32 × 2048.
        QTest::newRow("start off the 2048 grid") << -1 << 0x10010u << 0x10000u;
        // 0x2100000 lies above 0x10000 + 0x1FF0000 = 0x2000000, the log end used in diveRanges.
        QTest::newRow("start beyond memory") << -1 << 0x2100000u << 0x10000u;
        QTest::newRow("start below memory") << -1 << 0x800u << 0x10000u;
    }
    void damagedPointersAndStart()
    {
        QFETCH(int, bookPointer);
        QFETCH(quint32, relocated);
        QFETCH(quint32, expectedStart);
        SimDiveDisplay display = fiveDives();
        display.setRelocatedStart(relocated);
        if (bookPointer >= 0)
            display.overrideLogBookPointer(bookPointer);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBookResults.last().first, true);
        QCOMPARE(diveNumbers(rig.logBook()), QList<int>({5, 4, 3, 2, 1}));
        quint32 start = 0;
        // The start is read on the worker's own thread through onWorker, not from the test thread.
        rig.onWorker([&] { start = WorkerCTestSeam(rig.worker).logDataStart(); });
        QCOMPARE(start, expectedStart);
    }

    // Availability around the 4 KiB boundary above the logging pointer and the start of memory.
    void diveRanges_data()
    {
        // Each row sets the logging pointer and one record's pre-dive region, and gives whether
        // CheckV2DiveRanges must leave it available. With the pointer at 0x20010 the next 4 KiB
        // multiple is 0x21000. A region starting there counts as available, and one starting 0x20
        // bytes later does not.
        QTest::addColumn<quint32>("loggingPointer");
        QTest::addColumn<quint32>("preStart");
        QTest::addColumn<quint32>("preEnd");
        QTest::addColumn<bool>("available");
        QTest::newRow("inside") << 0x20010u << 0x18000u << 0x18FFFu << true;
        QTest::newRow("at the boundary") << 0x20010u << 0x21000u << 0x21FFFu << true;
        QTest::newRow("beyond the boundary") << 0x20010u << 0x21020u << 0x21FFFu << false;
        // The pointer counts on past the end of memory. 0x2400000 is 0x400000 beyond 0x2000000,
        // the end of this log, so the region at 0x10000 is expected to be gone.
        QTest::newRow("overwritten by the ring") << 0x2400000u << 0x10000u << 0x10FFFu << false;
        QTest::newRow("before the log data") << 0x20010u << 0xF000u << 0x10FFFu << false;
        QTest::newRow("pre end before the log data") << 0x20010u << 0x10000u << 0xFFFFu << false;
    }
    void diveRanges()
    {
        QFETCH(quint32, loggingPointer);
        QFETCH(quint32, preStart);
        QFETCH(quint32, preEnd);
        QFETCH(bool, available);

        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, SimDiveDisplay(), rig));
        LogBookV2 *book = rig.logBook();
        // Starts as the opposite of the expected value, so the compare fails if the worker never
        // runs the lambda.
        bool result = !available;
        rig.onWorker([&] {
            // Sets the worker's ring fields directly and replaces the whole book with one record,
            // so only the region from the data row decides availability.
            WorkerC *w = rig.worker;
            WorkerCTestSeam(w).loggingPointer() = loggingPointer;
            WorkerCTestSeam(w).logDataStart() = 0x10000;
            WorkerCTestSeam(w).logDataSize() = 0x1FF0000;
            book->Clear();
            const int index = book->AddRecord();
            LogBookRecord *r = book->GetRecord(index);
            r->SetPreDiveStart(preStart);
            r->SetPreDiveEnd(preEnd);
            WorkerCTestSeam(w).CheckV2DiveRanges();
            result = r->IsAvailable();
        });
        QCOMPARE(result, available);
    }

    void partitionsFollowTheSequenceNumber()
    {
        // Dive 3 is the second dive of a sequence: its pre-dive region starts after the dive
        // three places further in the list.
        SimDiveDisplay display;
        // Only the third dive (index 2) gets sequence number 1. The others keep 0.
        for (int i = 0; i < 4; ++i) {
            SimDive dive = SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 5);
            dive.sequenceNumber = i == 2 ? 1 : 0;
            display.addDive(dive);
        }
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        // The book lists newest first, so index 1 is dive 3 and index 3 is dive 1.
        const std::optional<LogBookRecord> dive3 = rig.logBook()->RecordAt(1);
        const std::optional<LogBookRecord> dive1 = rig.logBook()->RecordAt(3);
        QCOMPARE(dive3->DiveNumber(), 3);
        QCOMPARE(dive3->PreStart(), dive1->DiveEnd() + 1);
        // The oldest dive's pre-dive region starts at the log-data start. The newest dive's
        // post-dive region ends one byte before the logging pointer.
        QCOMPARE(dive1->PreStart(), quint32(0x10000));
        QCOMPARE(rig.logBook()->RecordAt(0)->PostEnd(), display.loggingPointer() - 1);
    }

    void threeSelectedDivesBecomeFiles_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::newRow("USB handset") << int(SimBus::UsbHandset);
        QTest::newRow("Bluetooth handset") << int(SimBus::BluetoothHandset);
    }
    void threeSelectedDivesBecomeFiles()
    {
        QFETCH(int, bridge);
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig, bridge));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        // Dives are picked by number, not by list position. The time estimate must be at least 1
        // once the selection is told.
        for (int dive : {4, 2, 1})
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());
        QVERIFY(rig.estimates.last() >= 1);

        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QStringList expected;
        for (int dive : {4, 2, 1})
            expected << QStringLiteral("12C345678901_%1.ccl")
                            .arg(FirstDive.addDays(dive - 1).toString(
                                QStringLiteral("yyMMdd_hhmmss")));
        // cclFiles returns names sorted, so the expected list is sorted to match.
        expected.sort();
        QCOMPARE(cclFiles(folder.path()), expected);
        // One refresh per saved file. A complete download also leaves nothing selected.
        QCOMPARE(rig.refreshed.size(), 3);
        QVERIFY(rig.messages.contains(QStringLiteral("Download complete, saving files")));
        QVERIFY(!book->AnySelected());

        // The time per read moves halfway towards what this download measured.
        const bool blocks = bridge == SimBus::BluetoothHandset;
        const double adapted
            = QSettings()
                  .value(blocks ? QStringLiteral("Settings/Download BT Read Time")
                                : QStringLiteral("Settings/Download Short Read Time"))
                  .toDouble();
        const double previous = blocks ? 0.285 : 0.06;
        // The simulator is not paced, so this download measured close to nothing: the stored time
        // lands at about half the previous one. How close depends on the machine's load, so only
        // the direction and the lower bound are certain.
        QVERIFY(adapted >= previous / 2 - 1e-9);
        QVERIFY(!qFuzzyCompare(adapted, previous));

        for (int dive : {4, 2, 1}) {
            const QString path = folder.path() + QLatin1Char('/')
                + QStringLiteral("12C345678901_%1.ccl")
                      .arg(FirstDive.addDays(dive - 1).toString(QStringLiteral("yyMMdd_hhmmss")));
            const DiveFile file = loadDiveFile(path);
            QVERIFY(file.loaded);
            // The file's header record must equal the display's entry for that dive, its rows the
            // dive's rows, and it must hold 17 memory blocks.
            QCOMPARE(file.logRecord, display.entry(dive - 1));
            QCOMPARE(file.rows, rowsOf(display.dive(dive - 1).allRows()));
            QCOMPARE(file.memoryBlocks, 17);

            // The converted log holds the rows as its record lines, in order.
            LogFileConverter converter;
            QStringList lines;
            int format = 0;
            SRFileHeader header;
            QVERIFY(converter.Convert(path, lines, format, header, RecordFileModeSecuredLog));
            // Conversion must report format 2. The rows are found by their first line and must
            // then follow as consecutive lines, which holds even if other lines come before them.
            QCOMPARE(format, 2);
            const QList<QByteArray> rows = display.dive(dive - 1).allRows();
            const int first = int(lines.indexOf(lineOf(rows.first())));
            QVERIFY(first >= 0);
            for (int i = 0; i < rows.size(); ++i)
                QCOMPARE(lines.value(first + i), lineOf(rows.at(i)));

            // The log model opens it as a dive of its own.
            VyLog log;
            // A load result of 0 and exactly one session mean the file opens as a single dive. Its
            // lines must carry the rows in the same order.
            QCOMPARE(log.loadFile(path), 0);
            QCOMPARE(log.sessionCount(), 1);
            const int firstLine = int(log.lines().indexOf(lineOf(rows.first())));
            QVERIFY(firstLine >= 0);
            for (int i = 0; i < rows.size(); ++i)
                QCOMPARE(log.lines().value(firstLine + i), lineOf(rows.at(i)));
        }
    }

    void incompleteDiveEndsAtItsLastEndRow()
    {
        SimDiveDisplay display = fiveDives();
        // Dive 6 is dated nine days after FirstDive, so it is the newest and sits at index 0. Its
        // last post row and last dive row are removed.
        SimDive open = SimDiveDisplay::makeDive(6, FirstDive.addDays(9), 12);
        open.complete = false;
        open.postRows.removeLast(); // no Power Off yet
        open.diveRows.removeLast(); // nor End of Dive
        display.addDive(open);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        // An incomplete dive still reads as a valid entry and can be selected.
        QVERIFY(!book->RecordAt(0)->IsComplete());
        QVERIFY(book->RecordAt(0)->IsValid());
        book->SetSelected(6, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(cclFiles(folder.path()).size(), 1);
        const DiveFile file
            = loadDiveFile(folder.path() + QLatin1Char('/') + cclFiles(folder.path()).first());
        // Without End of Dive or Power Off rows the dive area is taken whole.
        QCOMPARE(file.rows, rowsOf(open.allRows()));
    }

    void regionWrappingPastTheEndOfMemory()
    {
        // The ring starts at a relocated 0x20000; dive 2 runs over the end of memory.
        constexpr quint32 Start = 0x20000;
        SimDiveDisplay display(Start);
        display.setRelocatedStart(Start);
        // The write address starts 80 × 32 = 2560 bytes before the end of memory, so the dives
        // added next run on past it.
        display.setWriteAddress(LogDataRing::MemoryEnd - 80 * 32);
        display.addDive(SimDiveDisplay::makeDive(1, FirstDive, 20));
        display.addDive(SimDiveDisplay::makeDive(2, FirstDive.addDays(1), 60));
        display.addDive(SimDiveDisplay::makeDive(3, FirstDive.addDays(2), 5));
        // These two checks confirm the setup: dive 2 starts after the ring's start, so not yet
        // wrapped, and the logging pointer counts past the end of memory.
        QVERIFY(LogDataRing::place(display.diveStart(1)) > Start);
        QVERIFY(display.loggingPointer() > LogDataRing::MemoryEnd);

        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        QVERIFY(book->RecordAt(1)->IsAvailable());
        QVERIFY(!book->RecordAt(2)->IsAvailable()); // the oldest dive's pre-dive lies a lap back
        book->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        // Clears the recording so only the download's reads are checked.
        sim.recorder().clear();
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));

        bool readAtTheEnd = false;
        bool readAtTheStart = false;
        // No read may start below the relocated ring start or run past the end of memory. One read
        // must end exactly at the end and another start exactly at Start, so the wrapped dive's
        // bytes are fetched as two pieces.
        for (const Request &r : requestsOf(sim)) {
            if (r.device != Display || r.command != ProfileRead)
                continue;
            QVERIFY2(r.address >= Start, qPrintable(QString::number(r.address, 16)));
            QVERIFY(r.address + quint32(r.length) <= LogDataRing::MemoryEnd);
            readAtTheEnd |= r.address + quint32(r.length) == LogDataRing::MemoryEnd;
            readAtTheStart |= r.address == Start;
        }
        QVERIFY(readAtTheEnd);
        QVERIFY(readAtTheStart);
        const QStringList files = cclFiles(folder.path());
        QCOMPARE(files.size(), 1);
        const DiveFile file = loadDiveFile(folder.path() + QLatin1Char('/') + files.first());
        QCOMPARE(file.rows, rowsOf(display.dive(1).allRows()));
        VyLog log;
        QCOMPARE(log.loadFile(folder.path() + QLatin1Char('/') + files.first()), 0);
    }

    void scenarioWithDives()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, SimDiveDisplay(), rig));
        QString error;
        // "near-end" must make the middle dive cross the end of memory, which the place check
        // below confirms. A scenario line with an unknown word must be refused.
        QVERIFY2(SimScenario::applyText(QStringLiteral("dives 3 samples=20 near-end"), sim, &error),
                 qPrintable(error));
        QVERIFY(!SimScenario::applyText(QStringLiteral("dives 3 sideways"), sim, &error));
        QVERIFY(rig.readLogBook(false));
        QCOMPARE(diveNumbers(rig.logBook()), QList<int>({3, 2, 1}));
        const std::optional<LogBookRecord> middle = rig.logBook()->RecordAt(1);
        // LogDataRing::place folds an address into memory. A start folding to a later place than
        // the end means the dive wraps.
        QVERIFY(LogDataRing::place(middle->DiveStart()) > LogDataRing::place(middle->DiveEnd()));
        rig.logBook()->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(cclFiles(folder.path()).size(), 1);
    }

    // The scenario's profile dives, downloaded and opened, chart the depths a person expects:
    // down to the dive's maximum depth, a second level, a stop at 5 m and back to the surface;
    // the dive view's header names the dive by its number and start, and the chart spans the
    // whole dive.
    void scenarioWithProfileDives()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, SimDiveDisplay(), rig));
        QString error;
        QVERIFY2(SimScenario::applyText(QStringLiteral("dives 1 samples=100 profile"), sim, &error),
                 qPrintable(error));
        QVERIFY(rig.readLogBook(false));
        // SelectAll picks the scenario's single dive.
        rig.logBook()->SelectAll();
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        const QStringList files = cclFiles(folder.path());
        QCOMPARE(files.size(), 1);
        VyLog log;
        QCOMPARE(log.loadFile(folder.path() + QLatin1Char('/') + files.first()), 0);
        QVERIFY(log.currentSession());

        // Walks samples in order, keeping the deepest depth. It adds the time since the previous
        // sample whenever the current one lies within 0.01 m of 5 m. The first sample adds nothing
        // because previous starts at -1.
        double deepest = 0;
        double stopTime = 0; // seconds spent at 5 m
        double previous = -1;
        for (const LogSample *sample : log.currentSession()->samples()) {
            deepest = std::max(deepest, sample->depth());
            if (std::abs(sample->depth() - 5.0) < 0.01 && previous >= 0)
                stopTime += sample->m_time - previous;
            previous = sample->m_time;
        }
        QCOMPARE(qRound(deepest * 100), 1237); // the first generated dive's maximum depth
        QVERIFY2(stopTime >= 60, qPrintable(QString::number(stopTime)));
        // The last sample must be at the surface, 0.0 m.
        QCOMPARE(log.currentSession()->samples().last()->depth(), 0.0);

        const VyLogSession &session = *log.currentSession();
        QCOMPARE(log.diveNumber(), 1);
        QCOMPARE(session.acceptedDiveNumber(), 1);
        QCOMPARE(session.startOfDiveDateTime().dateTime(),
                 QDateTime(QDate(2024, 6, 1), QTime(8, 0, 0)));
        // 100 × 10 + 10 = 1010 seconds from start to end of dive, compared after rounding.
        const int duration = 100 * 10 + 10; // 100 samples 10 s apart, and the last interval
        QCOMPARE(qRound(session.endOfDiveTime() - session.startOfDiveTime()), duration);
        QVERIFY2(session.samples().last()->m_time - session.samples().first()->m_time >= duration,
                 qPrintable(QString::number(session.samples().last()->m_time)));
    }

    // ABORT pressed between two reads, between two files, or between two files after one that
    // could not be saved: pressed on the worker's own thread at that step, so it lands there
    // however the threads are scheduled. The next download, of the dives the abort left
    // selected, reads only what is left (nothing, once every dive was read) and its bar ends full.
    void abortAndTheNextDownload_data()
    {
        // saving picks the abort point, at a file saved rather than at progress. failedFirst also
        // blocks the first file's name with a folder.
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("failedFirst");
        QTest::newRow("reading") << false << false;
        QTest::newRow("saving files") << true << false;
        QTest::newRow("saving files, after one that failed") << true << true;
    }
    void abortAndTheNextDownload()
    {
        QFETCH(bool, saving);
        QFETCH(bool, failedFirst);
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        book->SelectAll();
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        // The newest dive's file is the first one saved: a folder under its name fails it.
        const QString blocked = book->RecordAt(0)->FileName();
        if (failedFirst)
            QVERIFY(QDir(folder.path()).mkdir(blocked));
        // Between two reads as the sixth progress goes out, or as the first file is told saved.
        const QMetaObject::Connection press
            = saving ? pressAbortAtFileSaved(rig.worker, 1) : pressAbortAtProgress(rig.worker, 6);

        // Cleared so the progress checks below see only this download's values.
        rig.progress.clear();
        rig.startDownload(folder.path());
        QVERIFY(rig.waitForDownload());
        QObject::disconnect(press);
        if (failedFirst) {
            // The file that failed before the abort fails the download, with its own text; the
            // abort is told too.
            QCOMPARE(rig.downloadResults.last(),
                     qMakePair(false, QStringLiteral("1 file(s) could not be saved")));
            const qsizetype refused = rig.messages.indexOf(SafeFileWriter::refusedText(blocked));
            QVERIFY2(refused >= 0, qPrintable(rig.messages.join(QLatin1Char('|'))));
            QVERIFY2(rig.messages.indexOf(QStringLiteral("Download aborted")) > refused,
                     qPrintable(rig.messages.join(QLatin1Char('|'))));
            // The file that failed leaves the newest dive selected.
            QVERIFY(book->IsSelected(book->RecordAt(0)->DiveNumber()));
        } else {
            QCOMPARE(rig.downloadResults.last(),
                     qMakePair(true, QStringLiteral("Download aborted")));
        }
        // An abort while saving leaves one file, a full bar and four dives selected. An abort
        // while reading leaves no file, a bar below 100 and all five selected. With failedFirst
        // the blocked name is a folder, so cclFiles does not count it.
        QCOMPARE(cclFiles(folder.path()).size(), saving ? 1 : 0);
        QVERIFY2(saving ? rig.progress.last() == 100 : rig.progress.last() < 100,
                 qPrintable(QString::number(rig.progress.last())));
        const std::vector<LogBookRecord> records = book->Records();
        QCOMPARE(int(std::count_if(records.begin(), records.end(),
                                   [](const LogBookRecord &r) { return r.IsSelected(); })),
                 saving ? 4 : 5);

        // An abort pressed while idle belongs to no download: it does not end the next one.
        rig.worker->DownloadAbort();
        // The blocking folder goes, so the retry can save every dive.
        if (failedFirst)
            QVERIFY(QDir(folder.path()).rmdir(blocked));
        rig.progress.clear();
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        // The retry's progress must start at 0, never go down and end at 100. It must leave all
        // five files and clear the selection.
        QCOMPARE(rig.progress.first(), 0);
        QCOMPARE(rig.progress.last(), 100);
        QVERIFY(std::is_sorted(rig.progress.begin(), rig.progress.end()));
        QCOMPARE(cclFiles(folder.path()).size(), 5);
        QVERIFY(!book->AnySelected());
    }

    void readFailure()
    {
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        rig.logBook()->SetSelected(3, true);
        QVERIFY(rig.selectionChanged());
        // The fault is limited to the display and to ProfileRead, the command this USB download
        // reads with.
        sim.addFault(SimFault::drop(-1).onDevice(Display).onCommand(ProfileRead));
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, QStringLiteral("Download failed")));
        // A failed read leaves no file, gives no result while busy, and lets the worker go idle
        // within the hang bound.
        QVERIFY(cclFiles(folder.path()).isEmpty());
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(rig.worker).workInProgress(), HangBoundMs);
    }

    // The line cut in the middle of a reply during a download: a clear failure, no file, and
    // the unit forgotten with the port.
    void lineCutMidDownload_data()
    {
        // Each row pairs a link with the read command it downloads with, and with the hangUp
        // argument for that row.
        QTest::addColumn<int>("bridge");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("cutAfter");
        QTest::newRow("serial line, in a read") << int(SimBus::UsbHandset) << ProfileRead << 20;
        QTest::newRow("Bluetooth, in a block read")
            << int(SimBus::BluetoothBridge) << ProfileBlockRead << 100;
    }
    void lineCutMidDownload()
    {
        QFETCH(int, bridge);
        QFETCH(int, command);
        QFETCH(int, cutAfter);
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig, bridge));
        QVERIFY(rig.readLogBook(false));
        rig.logBook()->SelectAll();
        QVERIFY(rig.selectionChanged());
        // The fault is limited to the display and to the row's read command.
        sim.addFault(SimFault::hangUp(cutAfter).onDevice(Display).onCommand(command).after(1));
        // Cleared so the exact status sequence below holds just this download's statuses.
        rig.statuses.clear();

        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, QStringLiteral("Download failed")));
        QVERIFY(sim.isDisconnected());
        QVERIFY(cclFiles(folder.path()).isEmpty());
        QVERIFY(rig.refreshed.isEmpty());
        // No file was written and none was told saved.
        QVERIFY(rig.messages.filter(QStringLiteral("Saved")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig.statuses, QStringList({"status 8", "close true", "status 1"}),
                                  HangBoundMs);

        // Each value starts opposite to what is expected, so the checks fail if the worker never
        // runs the lambda.
        bool portOpen = true, valid = true;
        int areas = -1, records = -1;
        rig.onWorker([&] {
            portOpen = WorkerCTestSeam(rig.worker).comms()->IsPortOpen();
            valid = WorkerCTestSeam(rig.worker).rbData()->IsValid();
            areas = int(WorkerCTestSeam(rig.worker).memoryRequests().size());
            records = rig.logBook()->Count();
        });
        // After the cut the port is closed, the unit's data is no longer valid, and the memory
        // requests and the log book are emptied.
        QVERIFY(!portOpen);
        QVERIFY(!valid);
        QCOMPARE(areas, 0);
        QCOMPARE(records, 0);
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(rig.worker).workInProgress(), HangBoundMs);
    }

    // Unit A's memory read, its line cut, unit B connected: B's dive files and memory image hold
    // B's memory only, under B's serial number and code version.
    void nextUnitGetsNothingOfTheLastOne()
    {
        DeviceSimulator simA;
        DownloadTestRig rig;
        // Set before startRig, so unit A's files carry A's serial.
        rig.serialNumber = QStringLiteral("12C111111111");
        QVERIFY(startRig(simA, fiveDives(), rig));
        QVERIFY(rig.readLogBook(false));
        rig.logBook()->SetSelected(4, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folderA;
        QVERIFY(rig.download(folderA.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(cclFiles(folderA.path()).size(), 1);
        rig.logBook()->SetSelected(3, true);
        QVERIFY(rig.selectionChanged());
        // Dive 3 is still selected from the previous call, so this second download reads from A
        // and ends in a cut line.
        simA.addFault(SimFault::hangUp(20).onDevice(Display).onCommand(ProfileRead));
        QVERIFY(rig.download(folderA.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, QStringLiteral("Download failed")));

        DeviceSimulator simB;
        SimUnit unitB;
        // Unit B gets its own serial, owner and code version. Its display is seeded before the
        // simulator starts, the reverse of the order in startRig.
        unitB.serialNumber = QStringLiteral("12C222222222");
        unitB.userName = QStringLiteral("Second Owner");
        unitB.codeVersion = {0x01, 0x00, 0x07, 0x00, 0x04};
        simB.setBridgeIdentity(SimBus::UsbHandset, 1);
        SimRig::seedStandard(simB, SimRig::ColourRig, unitB);
        SimDiveDisplay displayB;
        for (int i = 0; i < 2; ++i)
            displayB.addDive(SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(200 + i), 30));
        displayB.seed(simB);
        QVERIFY(simB.start());
        // The rig reconnects to B's port, and the status naming B's serial shows the new unit was
        // identified.
        QVERIFY(rig.reopen(simB.portPath()));
        QVERIFY2(rig.statuses.contains(QStringLiteral("status 5 12C222222222")),
                 qPrintable(rig.statuses.join(QLatin1String(", "))));

        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBookResults.last().first, true);
        QCOMPARE(diveNumbers(rig.logBook()), QList<int>({2, 1}));
        rig.logBook()->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folderB;
        QVERIFY(rig.download(folderB.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        const QStringList files = cclFiles(folderB.path());
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(QLatin1String("12C222222222")),
                 qPrintable(files.first()));

        const DiveFile file = loadDiveFile(folderB.filePath(files.first()));
        QVERIFY(file.loaded);
        QCOMPARE(file.rows, rowsOf(displayB.dive(1).allRows()));
        QCOMPARE(file.memoryBlocks, 17);
        // Every memory block must match B's memory and at least one must differ from A's, so no
        // bytes read from A went into B's file.
        QCOMPARE(blocksNotFrom(simB, file.blockPayloads), 0);
        QVERIFY(blocksNotFrom(simA, file.blockPayloads) > 0);
        RecordFile records;
        SRFileHeader header;
        QVERIFY(records.Load(folderB.filePath(files.first()), header, RecordFileModeSecuredLog));
        unsigned char firmware[4];
        header.GetFirmwareVersion(firmware);
        // The four bytes are the last four of B's code version {01, 00, 07, 00, 04}.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(firmware), 4),
                 QByteArray::fromHex("00070004"));

        // The memory image of the connection is B's as well.
        bool saved = false;
        // SaveCcxFile runs on the worker thread. The image is then looked for in the last
        // download's folder.
        rig.onWorker([&] { saved = WorkerCTestSeam(rig.worker).SaveCcxFile(); });
        QVERIFY(saved);
        const QStringList images
            = QDir(folderB.path()).entryList({QStringLiteral("*.ccx")}, QDir::Files);
        QCOMPARE(images.size(), 1);
        QVERIFY(images.first().startsWith(QLatin1String("12C222222222_")));
        RecordFile image;
        QVERIFY(image.Load(folderB.filePath(images.first()), header, RecordFileModeSecuredLog));
        QList<QByteArray> payloads;
        // Record 0 is the file header, as memoryImageLoadsBack checks, so block payloads are taken
        // from record 1 on.
        for (int i = 1; i < image.RecordCount(); ++i) {
            const StandardRecord *r = image.RecordAt(i);
            payloads << QByteArray(reinterpret_cast<const char *>(r->Payload()),
                                   r->PayloadLength());
        }
        QVERIFY(payloads.size() >= 17);
        QCOMPARE(blocksNotFrom(simB, payloads), 0);
    }

    void secondDownloadReadsOnlyNewAreas()
    {
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        book->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(cclFiles(folder.path()).size(), 1);

        // Dive 3's pre-dive region is dive 2's post-dive region, read already.
        sim.recorder().clear();
        // Selecting dive 3 leaves it as the only selection, since the first download cleared dive
        // 2.
        book->SetSelected(3, true);
        QVERIFY(rig.selectionChanged());
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(cclFiles(folder.path()).size(), 2);
        // Index 2 is dive 3 in the newest-first book.
        const std::optional<LogBookRecord> dive3 = book->RecordAt(2);
        int profileReads = 0;
        // Every display profile read must fall inside dive 3's own dive and post-dive span.
        for (const Request &r : requestsOf(sim)) {
            if (r.device == Display && r.command == ProfileRead) {
                QVERIFY(r.address >= dive3->DiveStart());
                QVERIFY(r.address <= dive3->PostEnd());
                ++profileReads;
            }
            // The controllers' log data (a fixed area) is not read again.
            QVERIFY(!((r.device == 0xB2 || r.device == 0xB4) && r.address >= 0x4800
                      && r.address < 0x8000));
        }
        // Reads are 64 bytes on the USB handset, so the span needs newBytes / 64 reads. Two more
        // allow for unaligned ends. For 1000 bytes, 15 to 17 reads pass.
        const int newBytes = int(dive3->PostEnd() - dive3->DiveStart() + 1);
        QVERIFY(profileReads >= newBytes / 64);
        QVERIFY(profileReads <= newBytes / 64 + 2);
        const DiveFile file
            = loadDiveFile(folder.path() + QLatin1Char('/') + book->RecordAt(2)->FileName());
        QCOMPARE(file.rows, rowsOf(display.dive(2).allRows()));
    }

    void failedSaveIsReportedAndStaysSelected()
    {
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        book->SetSelected(1, true);
        book->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        // A folder where dive 1's file should go: the file cannot be written, and the folder is
        // not replaced.
        const QString blocked = book->RecordAt(4)->FileName();
        QVERIFY(QDir(folder.path()).mkdir(blocked));
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(),
                 qMakePair(false, QStringLiteral("1 file(s) could not be saved")));
        QVERIFY(rig.messages.contains(SafeFileWriter::refusedText(blocked)));
        // The blocking folder must still be a folder after the attempt.
        QVERIFY(QFileInfo(folder.filePath(blocked)).isDir());
        // The dive whose file failed stays selected, and the saved one is cleared.
        QVERIFY(book->IsSelected(1));
        QVERIFY(!book->IsSelected(2));
        QCOMPARE(cclFiles(folder.path()), QStringList({book->RecordAt(3)->FileName()}));
    }

    // Every selected dive ends with a line that names its file and what became of it; one that
    // cannot be read from the unit is told with its reason, stays selected, and the download is
    // a failure, not a completed one.
    void selectedDivesThatCannotBeSavedAreNamed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("log moved above the oldest dives") << "moved";
        QTest::newRow("logging pointer far past the log") << "pointer";
        QTest::newRow("damaged log book entry") << "entry";
    }
    void selectedDivesThatCannotBeSavedAreNamed()
    {
        QFETCH(QString, damage);
        // 0x10800 is one 2048-byte step above 0x10000, so it is on the grid that
        // damagedPointersAndStart needs. Dives with pre-dive bytes below it are expected to be
        // refused.
        constexpr quint32 MovedStart = 0x10800;
        SimDiveDisplay display = fiveDives();
        if (damage == QLatin1String("moved"))
            display.setRelocatedStart(MovedStart);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        if (damage == QLatin1String("pointer")) // as a broken upload left it
            sim.poke(Display, SimBus::Eeprom, 1, QByteArray::fromHex("EBF9E6EC"));
        if (damage == QLatin1String("entry")) // dive 3 ends before it starts
            sim.poke(Display, SimBus::Profile, 2 * 32 + 14, QByteArray::fromHex("00010001"));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        QCOMPARE(book->Count(), 5);
        // Every dive ticked by hand: "All Dives" passes over those the unit no longer holds.
        for (int dive = 1; dive <= 5; ++dive)
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());

        QStringList expected;
        QStringList saved;
        QList<int> unsaved;
        QList<int> unopenable;
        // Builds the expected "File" lines in book order, newest first. In the "entry" row dive 4
        // is saved but cannot be opened. Every other dive is saved unless its row gives it a
        // reason.
        for (int i = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> r = book->RecordAt(i);
            const QString name = r->FileName();
            // The dive above the damaged entry takes its pre-dive region from that entry's end:
            // its file, kept as read, holds the older dives too, and the program cannot open it.
            if (damage == QLatin1String("entry") && r->DiveNumber() == 4) {
                expected << QStringLiteral("File %1 Saved as read from the handset, but it cannot "
                                           "be opened: File opened ok but contained invalid data")
                                .arg(name);
                saved << name;
                unopenable << r->DiveNumber();
                continue;
            }
            QString reason;
            if (damage == QLatin1String("pointer"))
                reason = QStringLiteral("the dive is no longer in the handset's log memory");
            else if (damage == QLatin1String("entry") && r->DiveNumber() == 3)
                reason = QStringLiteral("its log book entry is damaged");
            else if (damage == QLatin1String("moved")
                     && (r->PreStart() < MovedStart || r->PreEnd() < MovedStart))
                reason = QStringLiteral("the dive lies before the start of the handset's log "
                                        "memory");
            if (reason.isEmpty()) {
                expected << QStringLiteral("File %1 Saved").arg(name);
                saved << name;
            } else {
                expected << QStringLiteral("File %1 Not saved, %2").arg(name, reason);
                unsaved << r->DiveNumber();
            }
        }
        // Guards the data rows themselves: each must leave at least one dive unsaved.
        QVERIFY(!unsaved.isEmpty());

        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QStringList told;
        for (const QString &m : std::as_const(rig.messages)) {
            if (m.startsWith(QLatin1String("File ")))
                told << m;
        }
        QCOMPARE(told, expected);
        // With, say, two unsaved and one unopenable dive the expected result reads "2 file(s)
        // could not be saved, 1 file(s) cannot be opened".
        QString result = QStringLiteral("%1 file(s) could not be saved").arg(unsaved.size());
        if (!unopenable.isEmpty())
            result += QStringLiteral(", %1 file(s) cannot be opened").arg(unopenable.size());
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, result));
        saved.sort();
        QCOMPARE(cclFiles(folder.path()), saved);
        // Exactly the unsaved and the unopenable dives stay selected.
        for (int i = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> r = book->RecordAt(i);
            QCOMPARE(r->IsSelected(),
                     unsaved.contains(r->DiveNumber()) || unopenable.contains(r->DiveNumber()));
        }
    }

    // A read that fails during the download, however the line fails, ends it before any file is
    // written: every selected dive is told so with what the line gave as the reason, and the
    // download fails.
    void readFailureNamesEverySelectedDive_data()
    {
        // Each row gives a link, a fault kind and the reason every selected dive's line must
        // carry.
        QTest::addColumn<int>("bridge");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("USB handset, corrupt checksums on 3 replies")
            << int(SimBus::UsbHandset) << "corrupt"
            << "GetMessage Failed - Invalid Checksum";
        QTest::newRow("Bluetooth, corrupt checksums on 3 block replies")
            << int(SimBus::BluetoothHandset) << "corrupt"
            << "GetMessage Failed - Invalid Checksum";
        QTest::newRow("USB handset, short data")
            << int(SimBus::UsbHandset) << "short"
            << "GetMessage Failed - Reply does not match the command.";
        QTest::newRow("USB handset, no replies")
            << int(SimBus::UsbHandset) << "drop"
            << "GetMessage Failed - No valid reply received within timeout.";
        QTest::newRow("USB handset, line hung up after request 400")
            << int(SimBus::UsbHandset) << "hang-up"
            << "GetMessage Failed - No valid reply received within timeout.";
    }
    void readFailureNamesEverySelectedDive()
    {
        QFETCH(int, bridge);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig, bridge));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        // Dive 3 is left out, so the expected list holds four lines in newest-first order.
        for (int dive : {5, 4, 2, 1})
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());
        QStringList expected;
        for (int i = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> r = book->RecordAt(i);
            if (r->IsSelected())
                expected << QStringLiteral("File %1 Not saved, its log could not be read from the "
                                           "handset: %2")
                                .arg(r->FileName(), reason);
        }
        QCOMPARE(expected.size(), 4);

        // Into the reads of the dives' log, past the first few.
        const int read = bridge == SimBus::UsbHandset ? ProfileRead : ProfileBlockRead;
        if (fault == QLatin1String("corrupt"))
            sim.addFault(SimFault::make(SimFault::CorruptChecksum, 3, 0)
                             .onDevice(Display)
                             .onCommand(read)
                             .after(3));
        else if (fault == QLatin1String("short"))
            sim.addFault(SimFault::make(SimFault::ShortData, -1, 10)
                             .onDevice(Display)
                             .onCommand(read)
                             .after(3));
        else if (fault == QLatin1String("drop"))
            sim.addFault(SimFault::drop(-1).onDevice(Display).onCommand(read).after(3));
        else
            sim.disconnectAfter(400);

        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(false, QStringLiteral("Download failed")));
        QStringList told;
        for (const QString &m : std::as_const(rig.messages)) {
            if (m.startsWith(QLatin1String("File ")))
                told << m;
        }
        // Lines and their order must match exactly. No file is written and no folder refresh is
        // sent.
        QCOMPARE(told, expected);
        QVERIFY(cclFiles(folder.path()).isEmpty());
        QVERIFY(rig.refreshed.isEmpty());
    }

    // A log memory overwritten under the selected dives, before the download or during it: the
    // bytes are kept as read, but a file the program cannot open is told as such, with the
    // reason, and the download fails; a dive read before the damage is saved and opens.
    void damagedLogMemoryIsNotToldSaved_data()
    {
        // Each row picks what overwrites the dives and whether that happens before the download or
        // while it runs.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("duringTheDownload");
        QTest::newRow("erased before the download") << "erased" << false;
        QTest::newRow("other bytes before the download") << "other" << false;
        QTest::newRow("erased at 40 %") << "erased" << true;
    }
    void damagedLogMemoryIsNotToldSaved()
    {
        QFETCH(QString, damage);
        QFETCH(bool, duringTheDownload);
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        for (int dive : {5, 4, 2, 1})
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());
        // Every row of the four dives, from the first before each to the last after it.
        QList<QPair<quint32, int>> regions;
        for (int i = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> r = book->RecordAt(i);
            if (r->IsSelected())
                regions << qMakePair(r->PreStart(), int(r->PostEnd() - r->PreStart() + 1));
        }
        const auto overwrite = [&] {
            for (const auto &region : std::as_const(regions)) {
                // The erased row writes 0xFF, which plainLogMemory also leaves as it is. The other
                // row writes 0x5A bytes.
                const QByteArray bytes = damage == QLatin1String("erased")
                    ? QByteArray(region.second, char(0xFF))
                    : QByteArray(region.second, char(0x5A));
                sim.poke(Display, SimBus::Profile, region.first, bytes);
            }
        };

        QTemporaryDir folder;
        if (!duringTheDownload) {
            overwrite();
            QVERIFY(rig.download(folder.path()));
        } else {
            sim.addFault(SimFault::delay(2, -1)); // slow enough to act at 40 %
            rig.progress.clear();
            rig.startDownload(folder.path());
            // The overwrite waits until the bar shows at least 40 %, bounded by the rig's wait
            // time.
            QTRY_VERIFY_WITH_TIMEOUT(!rig.progress.isEmpty() && rig.progress.last() >= 40,
                                     HangBound::tryMs(DownloadTestRig::WaitMs));
            overwrite();
            QVERIFY(rig.waitForDownload());
        }

        int unopenable = 0;
        QStringList told;
        for (const QString &m : std::as_const(rig.messages)) {
            if (m.startsWith(QLatin1String("File ")))
                told << m;
        }
        // All four dives get a line. i walks the whole book while t moves only over selected
        // dives, because the told lines come in the same newest-first order.
        QCOMPARE(told.size(), 4);
        const QList<int> selected = {5, 4, 2, 1};
        for (int i = 0, t = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> r = book->RecordAt(i);
            if (!selected.contains(r->DiveNumber()))
                continue;
            const QString name = r->FileName();
            const QString path = folder.filePath(name);
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(name)); // kept as read
            VyLog log;
            const int loaded = log.loadFile(path);
            // A file that opens is told plainly as saved and its dive is cleared. One that does
            // not open is told with the loader's error text and stays selected.
            if (loaded == VyLog::LoadOk) {
                QCOMPARE(told.at(t), QStringLiteral("File %1 Saved").arg(name));
                QVERIFY(!r->IsSelected());
            } else {
                ++unopenable;
                QCOMPARE(told.at(t),
                         QStringLiteral("File %1 Saved as read from the handset, but it cannot be "
                                        "opened: %2")
                             .arg(name, log.errorText()));
                QVERIFY(r->IsSelected());
            }
            ++t;
        }
        // Damaged before the download, none opens; at 40 % at least the dive read last.
        QVERIFY(unopenable >= 1);
        if (!duringTheDownload)
            QCOMPARE(unopenable, 4);
        // The result counts only the unopenable files, for example "4 file(s) cannot be opened"
        // when the damage came first.
        QCOMPARE(rig.downloadResults.last(),
                 qMakePair(false, QStringLiteral("%1 file(s) cannot be opened").arg(unopenable)));
        QCOMPARE(cclFiles(folder.path()).size(), 4);
    }

    // A serial too long for a file name is cut, the dive's start never: two dives keep a file
    // each, and each "Saved" names the file that holds that dive.
    void longSerialKeepsEveryDive()
    {
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        // 120 'S' plus 100 'é', two UTF-8 bytes each, makes a 320-byte serial.
        rig.serialNumber = QString(120, QLatin1Char('S')) + QString(100, QChar(0x00E9));
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        for (int dive : {1, 2})
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));

        const QStringList files = cclFiles(folder.path());
        QCOMPARE(files.size(), 2);
        for (int dive : {1, 2}) {
            const QString end = QLatin1Char('_')
                + FirstDive.addDays(dive - 1).toString(QStringLiteral("yyMMdd_hhmmss"))
                + QStringLiteral(".ccl");
            // Each dive is found by its date ending, and exactly one file must carry it.
            const QStringList named = files.filter(end);
            QCOMPARE(named.size(), 1);
            const QString &name = named.first();
            QVERIFY(name.endsWith(end));
            // The cut falls inside the 'é' run after all 120 'S'. The name without ".ccl" fills
            // PlainFileName::MaxBytes exactly, counted in UTF-8 bytes.
            QVERIFY(name.startsWith(QString(120, QLatin1Char('S')) + QChar(0x00E9)));
            QCOMPARE(name.chopped(4).toUtf8().size(), PlainFileName::MaxBytes);
            QVERIFY(rig.messages.contains(QStringLiteral("File %1 Saved").arg(name)));
            const DiveFile file = loadDiveFile(folder.filePath(name));
            QVERIFY(file.loaded);
            QCOMPARE(file.rows, rowsOf(display.dive(dive - 1).allRows()));
        }
        QCOMPARE(rig.messages.filter(QStringLiteral(" Saved")).size(), 2);
        QCOMPARE(rig.refreshed.size(), 2);
    }

    // Two dives under one name (the same second) downloaded without the overwrite confirmation
    // having numbered them: the second is numbered on past a numbered file that stands in the
    // folder already, so no file of the download replaces another, nor one nobody was asked
    // about, and every "Saved" is true.
    void sameNameInOneDownloadIsNumberedOn()
    {
        SimDiveDisplay display;
        display.addDive(SimDiveDisplay::makeDive(1, FirstDive, 20));
        // Both dives share FirstDive, so both would be named base.ccl.
        display.addDive(SimDiveDisplay::makeDive(2, FirstDive, 27));
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        for (int dive : {1, 2})
            QVERIFY(book->SetSelected(dive, true));
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        const QString base = QStringLiteral("12C345678901_240317_094502");
        {
            // The existing _001 file must be stepped over, so the second dive becomes _002 and
            // _001 keeps its bytes.
            QFile earlier(folder.filePath(base + QStringLiteral("_001.ccl")));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier dive");
        }
        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));

        QCOMPARE(cclFiles(folder.path()),
                 QStringList({base + ".ccl", base + "_001.ccl", base + "_002.ccl"}));
        QFile earlier(folder.filePath(base + QStringLiteral("_001.ccl")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier dive"));
        QStringList saved;
        for (int i = 0; i < book->Count(); ++i) {
            const std::optional<LogBookRecord> record = book->RecordAt(i);
            const QString name = record->FileName();
            saved << name;
            QVERIFY(rig.messages.contains(QStringLiteral("File %1 Saved").arg(name)));
            const DiveFile file = loadDiveFile(folder.filePath(name));
            QVERIFY(file.loaded);
            QCOMPARE(file.rows, rowsOf(display.dive(record->DiveNumber() - 1).allRows()));
        }
        saved.sort();
        // The book's names are the ones the download used: base and _002, never the pre-existing
        // _001.
        QCOMPARE(saved, QStringList({base + ".ccl", base + "_002.ccl"}));
        QCOMPARE(rig.messages.filter(QStringLiteral(" Saved")).size(), 2);
    }

    void uddfCopies_data()
    {
        // Each row sets the UDDF setting, whether an older copy exists, the answer given if asked,
        // whether a new copy must be written, and the serial.
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("serial");
        const QString serial = QStringLiteral("12C345678901");
        QTest::newRow("setting off") << false << false << 0 << false << serial;
        QTest::newRow("new copy") << true << false << 0 << true << serial;
        // The copy is named from the complete base name, also when the name holds a dot.
        QTest::newRow("existing copy, dotted name")
            << true << true << int(WorkerC::AnswerNo) << false << QStringLiteral("12C3.5678901");
        QTest::newRow("existing copy, overwrite")
            << true << true << int(WorkerC::AnswerYes) << true << serial;
        QTest::newRow("existing copy, keep")
            << true << true << int(WorkerC::AnswerNo) << false << serial;
    }
    void uddfCopies()
    {
        QFETCH(bool, setting);
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QFETCH(bool, written);
        QFETCH(QString, serial);
        // Set after init cleared the settings, so each row starts from its own value.
        QSettings().setValue(QStringLiteral("Settings/Connect/Download UDDF"), setting);

        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        rig.serialNumber = serial;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        book->SetSelected(2, true);
        QVERIFY(rig.selectionChanged());
        // Index 3 is dive 2, the dive selected.
        const QString cclName = book->RecordAt(3)->FileName();
        const QString uddfName = QFileInfo(cclName).completeBaseName() + QStringLiteral(".uddf");
        QTemporaryDir folder;
        const QString uddfPath = folder.filePath(uddfName);
        if (existing) {
            QFile old(uddfPath);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier copy");
        }
        QStringList asked;
        // window is the connection's context, so the answer handler goes away when this test
        // returns.
        QObject window;
        WorkerC *worker = rig.worker;
        connect(worker, &WorkerC::AskYesNoQuestion, &window,
                [&asked, worker, answer](const QString &question) {
                    asked << question;
                    worker->answerQuestion(answer);
                });

        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        QVERIFY(QFileInfo::exists(folder.filePath(cclName)));
        // A question is asked only when a copy already exists.
        QCOMPARE(asked,
                 existing
                     ? QStringList({uddfName + " already exists.\n\nDo you wish to overwrite it?"})
                     : QStringList());
        QCOMPARE(rig.messages.contains(QStringLiteral("File %1 - Saved").arg(uddfName)), written);
        // A copy that is not written while the setting is on is told as not converted. This
        // includes a declined overwrite, as in both AnswerNo rows.
        QCOMPARE(rig.messages.contains(
                     QStringLiteral("File %1 - Unable to be converted to UDDF").arg(cclName)),
                 setting && !written);
        QFile copy(uddfPath);
        if (!setting) {
            QVERIFY(!copy.exists());
        } else {
            QVERIFY(copy.open(QIODevice::ReadOnly));
            const QByteArray content = copy.readAll();
            // The old bytes survive exactly when a copy existed and was not overwritten. A written
            // copy must hold a uddf element.
            QCOMPARE(content == "an earlier copy", existing && !written);
            if (written)
                QVERIFY(content.contains("<uddf"));
        }
    }

    // A downloaded file that holds no dive (its Start and End of Dive name another dive than its
    // log-book entry, so the log reads as power-ons at the surface) gets no UDDF copy: the
    // messages say why at once, and an older copy beside it is neither asked about nor touched.
    void divelessUddfCopyIsToldNotAsked()
    {
        // Set after init, so the download tries a UDDF copy.
        QSettings().setValue(QStringLiteral("Settings/Connect/Download UDDF"), true);
        SimDiveDisplay display;
        SimDive dive = SimDiveDisplay::makeDive(1, FirstDive, 20);
        // Only the first and last dive rows are changed.
        for (QByteArray *row : {&dive.diveRows.first(), &dive.diveRows.last()})
            (*row)[5] = char(0x77); // the dive number's low byte
        display.addDive(dive);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        LogBookV2 *book = rig.logBook();
        QVERIFY(book->SelectAll());
        QVERIFY(rig.selectionChanged());
        // Index 0 is the only dive.
        const QString cclName = book->RecordAt(0)->FileName();
        const QString uddfName = QFileInfo(cclName).completeBaseName() + QStringLiteral(".uddf");
        QTemporaryDir folder;
        const QString uddfPath = folder.filePath(uddfName);
        {
            QFile old(uddfPath);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier copy");
        }
        QStringList asked;
        QObject window;
        WorkerC *worker = rig.worker;
        connect(worker, &WorkerC::AskYesNoQuestion, &window,
                [&asked, worker](const QString &question) {
                    asked << question;
                    // Would allow an overwrite if asked, so an untouched copy shows no question
                    // was acted on.
                    worker->answerQuestion(WorkerC::AnswerYes);
                });

        QVERIFY(rig.download(folder.path()));
        QCOMPARE(rig.downloadResults.last(), qMakePair(true, QString()));
        VyLog log;
        // The file itself opens without warnings, but it gives no UDDF session.
        QCOMPARE(log.loadFile(folder.filePath(cclName)), int(VyLog::LoadOk));
        QVERIFY(log.warnings().isEmpty());
        QVERIFY(!log.uddfSession());

        QCOMPARE(asked, QStringList());
        QVERIFY2(rig.messages.contains(
                     QStringLiteral("File %1 - Unable to be converted to UDDF. The log holds no "
                                    "dive, only time at the surface.")
                         .arg(cclName)),
                 qPrintable(rig.messages.join(u'\n')));
        QFile copy(uddfPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("an earlier copy"));
    }

    void memoryImageLoadsBack()
    {
        const SimDiveDisplay display = fiveDives();
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, display, rig));
        QVERIFY(rig.readLogBook(false));
        // A download first, so the connection has memory to put into the image.
        rig.logBook()->SetSelected(3, true);
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));

        bool saved = false;
        QString expectedName;
        rig.onWorker([&] {
            saved = WorkerCTestSeam(rig.worker).SaveCcxFile();
            // The expected name joins the serial and the worker's download time, read on the
            // worker's thread in the same call.
            expectedName = QStringLiteral("12C345678901_%1.ccx")
                               .arg(WorkerCTestSeam(rig.worker)
                                        .downloadDateTime()
                                        .toString(QStringLiteral("yyMMdd_hhmmss")));
        });
        QVERIFY(saved);
        const QString path = folder.path() + QLatin1Char('/') + expectedName;
        QVERIFY(QFileInfo::exists(path));
        // The "Saved" message is waited for, not checked at once, since it may arrive later.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.messages.contains(QStringLiteral("File %1 Saved").arg(expectedName)), HangBoundMs);

        RecordFile image;
        SRFileHeader header;
        QVERIFY(image.Load(path, header, RecordFileModeSecuredLog));
        QCOMPARE(image.RecordAt(0)->Type(), quint16(StandardRecordTypeFileHeader));
        unsigned char firmware[4];
        header.GetFirmwareVersion(firmware);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(firmware), 4),
                 QByteArray::fromHex("00070003"));
        // The header must carry firmware 00 07 00 03 and program id 5. Every record after it must
        // be a memory block matching the unit.
        QCOMPARE(header.ProgramId(), 5);

        int blocks = 0;
        for (int i = 1; i < image.RecordCount(); ++i) {
            const StandardRecord *r = image.RecordAt(i);
            QCOMPARE(r->Type(), quint16(StandardRecordTypeMemoryBlock));
            const QByteArray payload(reinterpret_cast<const char *>(r->Payload()),
                                     r->PayloadLength());
            QCOMPARE(payload.mid(10), unitBytesFor(sim, payload));
            ++blocks;
        }
        // At least the 17 blocks a dive file holds plus three more.
        QVERIFY(blocks >= 17 + 3);

        // Without a valid download time the images are numbered instead.
        rig.onWorker([&] {
            WorkerCTestSeam(rig.worker).downloadDateTime() = QDateTime();
            // With no valid time, two saves in a row must give _0000 and _0001. The second save
            // runs only if the first succeeds.
            saved = WorkerCTestSeam(rig.worker).SaveCcxFile()
                && WorkerCTestSeam(rig.worker).SaveCcxFile();
        });
        QVERIFY(saved);
        QVERIFY(QFileInfo::exists(
            folder.filePath(QStringLiteral("12C345678901_InvalidDateTime_0000.ccx"))));
        QVERIFY(QFileInfo::exists(
            folder.filePath(QStringLiteral("12C345678901_InvalidDateTime_0001.ccx"))));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication main. The .moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Download)
#include "tests/support/workercseam.h"
#include "tst_download.moc"
