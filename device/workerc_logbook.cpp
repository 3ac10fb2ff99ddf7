// The second generation's log-book read: the fixed transfer areas, the colour display's log book
// read newest entry first (wrapped or not), and where each dive's data lies in the log memory.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/memoryregionrequest.h"
#include "device/kelcomms.h"
#include "device/logbookmigration.h"
#include "device/logbookv2.h"
#include "device/logdataring.h"
#include "device/rbdata.h"
#include "workerc.h"

#include <QDebug>

#include <memory>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Memory kind compared with the log book's kind when the wrap probe read fails: only for this
// kind, together with the command-invalid status text, is the failure reported as
// LogBookProbeRejected rather than LogBookProbeUnread.
constexpr uchar ProfileMemory = 6;

// Item numbers looked up in GlobalDeviceList for the colour display: the log book, its EEPROM copy
// of the newest entry, the log data memory and the services relocation block.
constexpr int LogBookItem = 11;
constexpr int LogBookEepromItem = 12;
constexpr int LogDataItem = 13;
constexpr int RelocationItem = 15;
// The relocation block is read from this offset onwards, into a buffer of this many bytes.
constexpr int RelocationHalf = 64;
// Byte offset, within the half of the relocation block that is read, of the four little-endian
// bytes that hold the relocated log data start.
constexpr int RelocatedStartOffset = 44;
// A relocated start whose four bytes are all 0xFF counts as never set, and the log data start
// falls back to the start of the log memory.
constexpr quint32 NotSet = 0xFFFFFFFF;

constexpr int EntrySize = LogBookRecord::EntrySize;
constexpr int BlockReadSize = KelComms::MaxBlocks * KelComms::BlockSize; // 2048
constexpr int SingleReadSize = KelComms::MaxData; // 64
// Offset from the log book's start of the single byte read to detect wrapping: if it holds the
// used-entry id, the book is taken to have wrapped.
constexpr quint32 LastEntryOffset = 0xFFE0;
// Used to round the logging pointer up to the next 4 KB page, e.g. pointer 0x12345 gives boundary
// (0x12000) + 0x1000 = 0x13000.
constexpr quint32 PageMask = 0xFFF;
constexpr quint32 PageSize = 0x1000;
// Compared with the comms status text after a failed wrap probe read.
constexpr char CommandInvalidStatus[] = "Status Message: RS232 - Command invalid.";

// One fixed transfer area: its request type, the device it lives on and the inclusive range of
// device-list items it spans.
struct FixedArea
{
    int type;
    uchar device;
    int firstItem;
    int lastItem;
};

// Colour display areas are always requested; controller areas whose controller is not present are
// filled with 0xFF and marked skip in AssignV2FixedMemory.
constexpr FixedArea FixedAreas[] = {
    {MemoryRegionDisplaySysInfo, DeviceIds::ColourDisplay, 0, 3},
    {MemoryRegionDisplayCodeVersion, DeviceIds::ColourDisplay, 7, 7},
    {MemoryRegionDisplaySysVars, DeviceIds::ColourDisplay, 8, 8},
    {MemoryRegionDisplayLogBook, DeviceIds::ColourDisplay, 11, 11},
    {MemoryRegionDisplayLogBookEeprom, DeviceIds::ColourDisplay, 12, 12},
    {MemoryRegionDisplaySysVarsExtended, DeviceIds::ColourDisplay, 9, 9},
    {MemoryRegionDisplayBootLoaderVersion, DeviceIds::ColourDisplay, 18, 18},
    {MemoryRegionC1SysInfo, DeviceIds::Controller1, 0, 3},
    {MemoryRegionC1CodeVersion, DeviceIds::Controller1, 7, 7},
    {MemoryRegionC1SysVars, DeviceIds::Controller1, 8, 8},
    {MemoryRegionC1LogData, DeviceIds::Controller1, 13, 13},
    {MemoryRegionC1BootLoaderVersion, DeviceIds::Controller1, 18, 18},
    {MemoryRegionC2SysInfo, DeviceIds::Controller2, 0, 3},
    {MemoryRegionC2CodeVersion, DeviceIds::Controller2, 7, 7},
    {MemoryRegionC2SysVars, DeviceIds::Controller2, 8, 8},
    {MemoryRegionC2LogData, DeviceIds::Controller2, 13, 13},
    {MemoryRegionC2BootLoaderVersion, DeviceIds::Controller2, 18, 18},
};

QString hex8(quint32 value)
{
    return ToHex(value, 8);
}

// Zero-pads a dive number to three digits, e.g. 7 gives "007" and 1234 stays "1234".
QString dive3(int number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// True if any of the count bytes at p is non-zero; used to skip entries whose address bytes are
// all zero.
bool anyNonZero(const unsigned char *p, int count)
{
    return std::any_of(p, p + count, [](unsigned char b) { return b != 0; });
}

} // namespace

// Builds, once per worker, one MemoryRegionRequest per FixedAreas row and appends it to
// m_memoryRequests, recording how many fixed requests now lead the list.
void WorkerC::AssignV2FixedMemory()
{
    if (m_v2FixedMemoryAssigned)
        return;
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    for (const FixedArea &area : FixedAreas) {
        GlobalDeviceList.FindItem(area.device, area.firstItem, kind, start, length);
        // An area spanning several items runs from the first item's start to the last item's end,
        // e.g. first start 0x100, last start 0x180 with length 0x40 gives length 0x180 + 0x40 -
        // 0x100 = 0xC0.
        if (area.lastItem != area.firstItem) {
            quint8 lastKind = 0;
            int lastStart = start;
            int lastLength = 0;
            GlobalDeviceList.FindItem(area.device, area.lastItem, lastKind, lastStart, lastLength);
            length = lastStart + lastLength - start;
        }
        auto request = std::make_unique<MemoryRegionRequest>();
        request->Set(area.type, area.device, kind, start, length);
        // An absent controller's area keeps its place in the list but holds 0xFF bytes and is
        // marked skip.
        if (area.device != DeviceIds::ColourDisplay && !m_rbData->GetPresent(area.device)) {
            request->Fill(0xFF);
            request->SetSkip(true);
        }
        m_memoryRequests.append(std::move(request));
    }
    // The fixed requests are the first m_fixedRequestCount entries of m_memoryRequests, so this
    // count is taken straight after they are appended.
    m_fixedRequestCount = int(m_memoryRequests.size());
    m_v2FixedMemoryAssigned = true;
    if (traced()) {
        qCDebug(detailLogging).noquote() << "V2 Logging - Fixed memory assignment";
        for (int i = 0; i < m_memoryRequests.size(); ++i)
            qCDebug(detailLogging).noquote() << QStringLiteral("Memory %1 %2")
                                                    .arg(i, 2, 10, QLatin1Char('0'))
                                                    .arg(m_memoryRequests.at(i)->Describe());
    }
}

void WorkerC::failLogBookRead(const QString &message)
{
    emitResult(&WorkerC::DownloadV2ReadLogBookResult, false, message);
}

// Reads the colour display's log book into m_logBook, then works out each dive's data windows and
// availability. It reports the outcome once through DownloadV2ReadLogBookResult: success only when
// the scan completes, otherwise a failure message for the step that stopped it.
void WorkerC::DownloadV2ReadLogBook(bool fullDownload)
{
    BusyScope busy(this);
    takeDownloadAbort(); // an abort pressed while nothing ran belongs to no operation
    emit DownloadDownloadMsg(
        fullDownload ? tr("Log book read started (full)") : tr("Log book read started"), false);
    // The fixed requests must exist before the display log-book request can be looked up among
    // them.
    AssignV2FixedMemory();
    m_logBook->Clear();

    MemoryRegionRequest *logBookArea = nullptr;
    for (MemoryRegionRequest *r : std::as_const(m_memoryRequests)) {
        if (r->IsDisplayLogBook()) {
            logBookArea = r;
            break;
        }
    }
    if (!logBookArea) {
        failLogBookRead(tr("Unable to locate the Log Book memory"));
        return;
    }
    // Bytes of the log-book area that the scan does not read keep the erased value 0xFF.
    logBookArea->Fill(0xFF);

    // Where the log data starts: the services relocation block may move it.
    quint8 dataKind = 0;
    int dataStart = 0;
    int dataLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogDataItem, dataKind, dataStart,
                              dataLength);
    quint8 relocationKind = 0;
    int relocationStart = 0;
    int relocationLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, RelocationItem, relocationKind,
                              relocationStart, relocationLength);
    unsigned char relocation[RelocationHalf] = {};
    // Only the block from RelocationHalf onwards is read; the relocated start lies
    // RelocatedStartOffset bytes into that part.
    if (!m_comms->Read(DeviceIds::ColourDisplay, relocationKind,
                       uint(relocationStart + RelocationHalf), relocationLength - RelocationHalf,
                       relocation)) {
        qDebug().noquote() << "V2 Logging - Read 'Services Relocation' block failed";
        failLogBookRead(tr("Unable to read the log data start"));
        return;
    }
    const quint32 memoryFirst = quint32(dataStart);
    const quint32 memoryEnd = quint32(dataStart) + quint32(dataLength);
    // Little-endian assembly, e.g. bytes 00 80 01 00 give 0x00018000.
    const quint32 relocated = quint32(relocation[RelocatedStartOffset])
        | quint32(relocation[RelocatedStartOffset + 1]) << 8
        | quint32(relocation[RelocatedStartOffset + 2]) << 16
        | quint32(relocation[RelocatedStartOffset + 3]) << 24;
    if (relocated == NotSet) {
        m_logDataStart = memoryFirst;
        qDebug().noquote() << QStringLiteral(
                                  "V2 Logging - Log Data Start unitialised - defaulting to 0x%1")
                                  .arg(hex8(m_logDataStart));
    } else if (!LogDataRing::isUsableStart(relocated, memoryFirst, memoryEnd)) {
        // Outside the log memory, or off the 2048-byte grid that descrambling relies on.
        m_logDataStart = memoryFirst;
        qDebug().noquote() << QStringLiteral("V2 Logging - Log Data Start 0x%1 unusable - "
                                             "defaulting to 0x%2")
                                  .arg(hex8(relocated), hex8(m_logDataStart));
    } else {
        m_logDataStart = relocated;
        qDebug().noquote()
            << QStringLiteral("V2 Logging - Log Data Start 0x%1").arg(hex8(m_logDataStart));
    }
    // The usable log data runs from m_logDataStart to the end of the log memory, e.g. memory
    // 0x10000 of length 0x70000 with start 0x18000 gives 0x70000 - 0x18000 + 0x10000 = 0x68000
    // bytes.
    m_logDataSize = quint32(dataLength) - m_logDataStart + memoryFirst;

    // The scan mirrors the blocks it reads into the log-book request; each early outcome ends the
    // read with its own failure message.
    switch (scanLogBook(LogBookScanDownload, fullDownload, logBookArea)) {
    case LogBookScanned:
        break;
    // A unit that has never logged is reported as a failed result carrying a completion message.
    case LogBookNeverLogged:
        emitResult(&WorkerC::DownloadV2ReadLogBookResult, false,
                   QStringLiteral("Log book read completed, No Logged Data"));
        return;
    case LogBookEepromUnread:
        failLogBookRead(QStringLiteral("Read eeprom block failed"));
        return;
    case LogBookPointersUnread:
        failLogBookRead(QStringLiteral("Unable to read the logging pointers"));
        return;
    case LogBookProbeRejected:
        failLogBookRead(QStringLiteral("Unable to read wrapped Log Book detection location, "
                                       "Incompatible Bridge Code - Contact Vy"));
        return;
    case LogBookProbeUnread:
        failLogBookRead(QStringLiteral("Unable to read wrapped Log Book detection location"));
        return;
    case LogBookBlockUnread:
        failLogBookRead(QStringLiteral("Log book read error"));
        return;
    }

    // Its bytes were already mirrored during the scan, so the request is marked skip.
    logBookArea->SetSkip(true);
    // Order matters: partitions need the scanned records, the range check needs the partitions'
    // pre-dive start, and the dives-not-held report reads the availability the range check sets.
    m_logBook->DumpSummary();
    AnalyseV2Partitions();
    CheckV2DiveRanges();
    tellDivesNotHeld();
    emitResult(&WorkerC::DownloadV2ReadLogBookResult, true, tr("Log book read completed"));
}

namespace {

// Sorts and removes repeats, e.g. {7, 3, 7} gives {3, 7}.
QList<int> distinctAscending(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Distinct ascending dive numbers as the dive list shows them, runs of consecutive numbers as
// their first and last: "001-004, 007".
QString diveNumbersText(const QList<int> &numbers)
{
    QStringList runs;
    // The input must be distinct and ascending; i is advanced to one past each run's end, e.g. {1,
    // 2, 3, 4, 7} takes i 0 to 4 with run "001-004", then 4 to 5 with "007".
    for (int i = 0; i < numbers.size();) {
        int last = i;
        while (last + 1 < numbers.size() && numbers.at(last + 1) == numbers.at(last) + 1)
            ++last;
        runs << (last == i ? dive3(numbers.at(i))
                           : dive3(numbers.at(i)) + QLatin1Char('-') + dive3(numbers.at(last)));
        i = last + 1;
    }
    return runs.join(QStringLiteral(", "));
}

} // namespace

// The dives the log book still lists but whose log the unit no longer holds are told once, as
// the list is read, one line for each reason; the selection buttons pass them over.
void WorkerC::tellDivesNotHeld()
{
    QList<int> overwritten;
    QList<int> beforeStart;
    {
        // The lock covers only the walk over the records; the messages are built and sent after it
        // is released.
        QMutexLocker lock(&m_logBook->Mutex());
        for (int i = 0; i < m_logBook->Count(); ++i) {
            const LogBookRecord *r = m_logBook->GetRecord(i);
            // Dives still held are not reported; the rest are split by whether their data was
            // overwritten or lies before the log data start.
            if (r->IsAvailable())
                continue;
            (diveRange(*r) == DiveOverwritten ? overwritten : beforeStart) << r->DiveNumber();
        }
    }
    // The same dive number can appear in more than one record, and it is named only once.
    overwritten = distinctAscending(overwritten);
    beforeStart = distinctAscending(beforeStart);
    const auto tell = [this](const QString &message) {
        emit DownloadDownloadMsg(message, false);
        qDebug().noquote() << message;
    };
    // The singular or plural sentence is chosen by the number of distinct dives in each group.
    if (overwritten.size() == 1)
        tell(tr("Dive %1 cannot be downloaded, the dive is no longer in the handset's log memory")
                 .arg(diveNumbersText(overwritten)));
    else if (!overwritten.isEmpty())
        tell(tr("Dives %1 cannot be downloaded, the dives are no longer in the handset's log "
                "memory")
                 .arg(diveNumbersText(overwritten)));
    if (beforeStart.size() == 1)
        tell(tr("Dive %1 cannot be downloaded, the dive lies before the start of the handset's "
                "log memory")
                 .arg(diveNumbersText(beforeStart)));
    else if (!beforeStart.isEmpty())
        tell(tr("Dives %1 cannot be downloaded, the dives lie before the start of the handset's "
                "log memory")
                 .arg(diveNumbersText(beforeStart)));
}

// Collects the colour display's log-book entries into m_logBook, newest first: the EEPROM entry,
// then the log book backwards from its newest entry, and for a wrapped log book the oldest entries
// behind the newest one. The download keeps a copy of the blocks read in `mirror`, skips entries
// without data addresses and reports progress; the reversion of an upload takes every used entry
// up to the capacity of the old log book.
WorkerC::LogBookScanOutcome WorkerC::scanLogBook(LogBookScanMode mode, bool whole,
                                                 MemoryRegionRequest *mirror)
{
    const bool download = mode == LogBookScanDownload;
    const QString lead = download ? QStringLiteral("V2 Logging - ") : QString();
    const QString prefix
        = download ? m_rbData->GetSerialNumber(DeviceIds::ColourDisplay) : QString();
    // Only the reversion mode stops early, once the book holds OldEntries records; the download is
    // never capped.
    const auto full
        = [&] { return !download && m_logBook->Count() >= LogBookMigration::OldEntries; };

    // The log book's copy of the newest entry in EEPROM.
    quint8 eepromKind = 0;
    int eepromStart = 0;
    int eepromLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogBookEepromItem, eepromKind, eepromStart,
                              eepromLength);
    unsigned char eepromEntry[EntrySize] = {};
    if (!m_comms->Read(DeviceIds::ColourDisplay, eepromKind, uint(eepromStart), EntrySize,
                       eepromEntry))
        return LogBookEepromUnread;
    // Only an entry starting with the used-entry id is taken; the download also drops one whose
    // four bytes from offset 10 are all zero.
    if (eepromEntry[0] == LogBookRecord::UsedEntryId) {
        if (download && !anyNonZero(eepromEntry + 10, 4)) {
            qDebug().noquote() << "V2 Logging - Skipping addition of eeprom record due to start "
                                  "and address of 0x00000000";
        } else {
            const int index = m_logBook->AddRecord();
            m_logBook->SetRecordData(index, eepromEntry, 0);
            // Source 0 marks the EEPROM copy and source 1 marks an entry read from the log book
            // itself.
            m_logBook->SetRecordSource(index, 0);
            if (download)
                m_logBook->SetRecordPrefix(index, prefix);
        }
    }

    const bool blockReads = useBlockReads();
    // R is the bytes fetched per read and E the whole entries each read holds.
    const int R = blockReads ? BlockReadSize : SingleReadSize;
    const int E = R / EntrySize;
    if (traced())
        qCDebug(detailLogging).noquote() << lead
                + (blockReads ? QStringLiteral("Valid Bluetooth connection - Read Size 2048 (32 "
                                               "Blocks)")
                              : QStringLiteral("Valid Serial connection - Read Size 64"));

    quint8 bookKind = 0;
    int bookStart = 0;
    int bookLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogBookItem, bookKind, bookStart,
                              bookLength);
    const quint32 B = quint32(bookStart);
    const quint32 N = quint32(bookLength);
    // B is the log book's start, N its length, and newestAtEnd the start of its last entry slot.
    const quint32 newestAtEnd = B + N - EntrySize;
    if (traced())
        qCDebug(detailLogging).noquote()
            << lead + QStringLiteral("Log Book 0x%1 - 0x%2").arg(ToHex(B, 4), ToHex(B + N - 1, 4));

    // A failure to read the logging pointers ends the scan before any log-book block is read.
    if (!GetLoggingPointersColour())
        return LogBookPointersUnread;

    // A log-book pointer beyond the book (for the download also one off the entry grid) cannot
    // name the newest entry; such a book is read whole.
    const quint32 pointer = m_logBookPointer;
    // A pointer equal to N is usable and, being a multiple of EntrySize, names the last slot as
    // the newest entry.
    const bool pointerUsable = pointer <= N && (!download || pointer % EntrySize == 0);
    if (!pointerUsable)
        qDebug().noquote() << lead
                + QStringLiteral("Log Book pointer 0x%1 out of range, reading the whole log book")
                      .arg(ToHex(pointer, 4));
    // A whole read, or an unusable pointer, starts from the last slot, skips the wrap probe and is
    // never treated as wrapped, so every read index from the top down to 0 is read once.
    quint32 L = newestAtEnd;
    bool wrapped = false;
    if (!whole && pointerUsable) {
        // The pointer is the offset just past the newest entry, e.g. 3 × EntrySize makes the entry
        // at B + 2 × EntrySize the newest; 0 means writing has returned to the book's start, so
        // the newest is the last slot.
        if (pointer == 0)
            L = newestAtEnd;
        else if (pointer % EntrySize == 0)
            L = B + pointer - EntrySize;
        else {
            // Only the reversion gets here: a pointer inside an entry (one being written) makes
            // the entry before that one the newest, the ring's last entry for the first. Taken
            // from the entry's start, so that the newest is whole whatever the pointer's offset.
            const quint32 inside = pointer - pointer % EntrySize;
            L = inside >= quint32(EntrySize) ? B + inside - EntrySize : newestAtEnd;
        }
        const quint32 probe = B + LastEntryOffset;
        if (traced())
            qCDebug(detailLogging).noquote() << lead
                    + QStringLiteral("Reading Memory 0x%1, Start Address 0x%2, Size 1, for wrap "
                                     "detection")
                          .arg(ToHex(bookKind, 2), hex8(probe));
        unsigned char id = 0;
        // A failed probe read ends the scan; its outcome tells the rejected-command case apart
        // from any other failure.
        if (!m_comms->Read(DeviceIds::ColourDisplay, bookKind, probe, 1, &id)) {
            return bookKind == ProfileMemory
                    && m_comms->GetStatusText() == QLatin1String(CommandInvalidStatus)
                ? LogBookProbeRejected
                : LogBookProbeUnread;
        }
        if (id == LogBookRecord::UsedEntryId) {
            wrapped = true;
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("V2 Logging - Wrapping detected valid block, "
                                      "0x%1 - 0x%2, therefore log book wrapped")
                           .arg(ToHex(probe, 4), ToHex(id, 2));
        } else if (pointer == 0) {
            if (traced())
                qCDebug(detailLogging).noquote() << lead
                        + QStringLiteral("Log Book pointer is 0x0000 and no wrapping detected, "
                                         "therefore a virgin unit");
            return LogBookNeverLogged;
        } else if (traced()) {
            qCDebug(detailLogging).noquote() << lead
                    + QStringLiteral("Wrapping detected invalid block, 0x%1 - 0x%2, therefore log "
                                     "book NOT wrapped")
                          .arg(ToHex(probe, 4), ToHex(id, 2));
        }
    }

    // F is the newest entry's last address divided by the read size, and the backward walk starts
    // at that read index.
    const int F = int((L + EntrySize - 1) / quint32(R));
    // M is the highest read index, e.g. N 0x10000 gives (0x10001 / 2048) - 1 = 31 with block reads
    // and (0x10001 / 64) - 1 = 1023 with single reads.
    const int M = int((N + 1) / quint32(R)) - 1;
    if (traced())
        qCDebug(detailLogging).noquote() << lead
                + QStringLiteral("Last Record Start 0x%1 Finish 0x%2, Read Index First %3 Min %4 "
                                 "Max %5")
                      .arg(hex8(L), hex8(L + EntrySize - 1))
                      .arg(F)
                      .arg(0)
                      .arg(M);
    if (download) {
        // A wrapped book reads every index, 0 to M; an unwrapped one reads only F down to 0. The
        // extra read of F for the oldest entries is not counted.
        m_totalPieces = wrapped ? M + 1 : F + 1;
        m_blocksDone = 0;
        emit DownloadDownloadProgress(0);
    }

    // The buffer starts as 0xFF and is reused for every read.
    std::vector<unsigned char> block(size_t(R), 0xFF);
    auto readBlock = [&](int index) {
        const quint32 address = B + quint32(index) * quint32(R);
        if (traced())
            qCDebug(detailLogging).noquote() << lead
                    + QStringLiteral("Reading Memory 0x%1, Start Address 0x%2, Size %3, Block "
                                     "Index %4")
                          .arg(ToHex(bookKind, 2), hex8(address))
                          .arg(R)
                          .arg(index);
        const bool ok = blockReads
            ? m_comms->ReadBlocks(DeviceIds::ColourDisplay, bookKind, address, KelComms::MaxBlocks,
                                  block.data())
            : m_comms->Read(DeviceIds::ColourDisplay, bookKind, address, R, block.data());
        // Each byte read is copied into the mirror at its absolute address, so the mirror holds
        // the same bytes as the device.
        if (ok && mirror) {
            for (int j = 0; j < R; ++j)
                mirror->SetByte(block[size_t(j)], int(address) + j);
        }
        return ok;
    };
    auto addEntry = [&](int entry) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << lead + QStringLiteral("Storing record %1").arg(entry);
        const int index = m_logBook->AddRecord();
        // entry selects the entry within the current read buffer.
        m_logBook->SetRecordData(index, block.data(), entry);
        m_logBook->SetRecordSource(index, 1);
        if (download)
            m_logBook->SetRecordPrefix(index, prefix);
    };

    // At most M + 1 reads are made, walking down from F; highestOfFirst keeps the highest entry
    // taken from F so that the oldest-entries pass can take what lies above it.
    int index = F;
    int highestOfFirst = E - 1;
    for (int iteration = 0; iteration <= M && !full(); ++iteration) {
        if (!readBlock(index))
            return LogBookBlockUnread;
        int highest = E - 1;
        // In the first read only the newest entry and those below it are taken, e.g. if the newest
        // entry starts 3 × EntrySize into the read, highest is 3; the result is capped at E - 1.
        if (iteration == 0) {
            highest = std::min(int((L - quint32(index) * quint32(R) - B) / EntrySize), E - 1);
            highestOfFirst = highest;
        }
        // Walking the entries from the highest down keeps m_logBook in newest-first order.
        for (int entry = highest; entry >= 0 && !full(); --entry) {
            const unsigned char *e = block.data() + entry * EntrySize;
            // An unused slot is skipped here but does not end the walk, unlike in the
            // oldest-entries pass below.
            if (e[0] != LogBookRecord::UsedEntryId) {
                if (traced())
                    qCDebug(detailLogging).noquote() << lead
                            + QStringLiteral("Skipping record %1 of %2 due to invalid record id")
                                  .arg(entry)
                                  .arg(E);
            } else if (download && !anyNonZero(e + 10, 8)) {
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("V2 Logging - Skipping addition of record "
                                          "at %1 of %2 due to start and end "
                                          "address of 0x00000000")
                               .arg(entry)
                               .arg(E - 1);
            } else {
                addEntry(entry);
            }
        }
        if (download) {
            ++m_blocksDone;
            emitDownloadProgress();
        }
        // Below index 0 an unwrapped book is finished; a wrapped one continues from M down towards
        // F + 1, which completes its M + 1 reads.
        if (--index < 0) {
            if (!wrapped)
                break;
            index = M;
            if (traced())
                qCDebug(detailLogging).noquote()
                    << lead + QStringLiteral("Block Index wrapped to max");
        }
    }

    // The buffer now holds another read, so F is read again and only its entries above
    // highestOfFirst are taken, highest first, stopping at the first unused or zero-address entry.
    if (wrapped && !full()) {
        // The oldest entries lie behind the newest one, in the newest one's block.
        if (!readBlock(F))
            return LogBookBlockUnread;
        const QString stopping = download ? QStringLiteral("V2 Logging - Stopping addition")
                                          : QStringLiteral("Stoppingaddition");
        for (int entry = E - 1; entry > highestOfFirst && !full(); --entry) {
            const unsigned char *e = block.data() + entry * EntrySize;
            if (e[0] != LogBookRecord::UsedEntryId) {
                qDebug().noquote() << stopping
                        + QStringLiteral(" of records at %1 of %2 due to invalid record id")
                              .arg(entry)
                              .arg(E - 1);
                break;
            }
            if (download && !anyNonZero(e + 10, 8)) {
                qDebug().noquote() << stopping
                        + QStringLiteral(" of records at %1 of %2 due to start and end address "
                                         "of 0x00000000")
                              .arg(entry)
                              .arg(E - 1);
                break;
            }
            addEntry(entry);
        }
    }
    return LogBookScanned;
}

// Gives each record, newest first, its pre-dive and post-dive windows. A window ends where the
// next newer dive starts, or at the logging pointer for the newest, and begins after the next
// older dive's data, or at the log data start when there is no older record.
void WorkerC::AnalyseV2Partitions()
{
    QMutexLocker lock(&m_logBook->Mutex());
    const int count = m_logBook->Count();
    for (int i = 0; i < count; ++i) {
        LogBookRecord *r = m_logBook->GetRecord(i);
        quint32 upper;
        if (i == 0) {
            upper = m_loggingPointer;
        } else {
            const LogBookRecord *newer = m_logBook->GetRecord(i - 1);
            if (!newer)
                continue;
            upper = newer->DiveStart();
        }
        // The older record is found SequenceNumber + 1 places further down the newest-first list,
        // e.g. sequence 0 uses the record directly below.
        const int olderIndex = i + r->SequenceNumber() + 1;
        quint32 preStart = m_logDataStart;
        if (olderIndex < count) {
            const LogBookRecord *older = m_logBook->GetRecord(olderIndex);
            // After a complete older dive the pre-dive window begins just past its end; after an
            // incomplete one it begins at that dive's start.
            preStart = older->IsComplete() ? older->DiveEnd() + 1 : older->DiveStart();
        }
        r->SetPreDiveStart(preStart);
        r->SetPreDiveEnd(r->DiveStart() - 1);
        // Only a complete dive gets a post-dive start, one past its end.
        if (r->IsComplete())
            r->SetPostDiveStart(r->DiveEnd() + 1);
        // e.g. a newer dive starting at 0x20000 makes this dive's post-dive window end at 0x1FFFF.
        r->SetPostDiveEnd(upper - 1);
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("V2 Logging - Dive %1 download locations PreStart "
                                  "0x%2 PreEnd 0x%3 DiveStart 0x%4 DiveEnd 0x%5 "
                                  "PostStart 0x%6 PostEnd 0x%7 %8")
                       .arg(dive3(r->DiveNumber()), hex8(r->PreStart()), hex8(r->PreEnd()),
                            hex8(r->DiveStart()), hex8(r->DiveEnd()), hex8(r->PostStart()),
                            hex8(r->PostEnd()),
                            r->IsValid() ? QStringLiteral("- Valid") : QStringLiteral("- Invalid"));
    }
}

// Classifies a record by its pre-dive window, checking for overwritten data first. The distance
// from the next 4 KB page boundary above the logging pointer back to the pre-dive start must be
// less than the log data size. E.g. boundary 0x13000, PreStart 0x12000 and size 0x68000 give
// 0x1000, which is in range.
WorkerC::DiveRange WorkerC::diveRange(const LogBookRecord &r) const
{
    const quint32 boundary = (m_loggingPointer & ~PageMask) + PageSize;
    if (boundary - r.PreStart() >= m_logDataSize)
        return DiveOverwritten;
    // Only a dive that has not been overwritten is then checked against the log data start, first
    // its pre-dive start and then its pre-dive end.
    if (r.PreStart() < m_logDataStart)
        return DivePreStartBeforeLog;
    if (r.PreEnd() < m_logDataStart)
        return DivePreEndBeforeLog;
    return DiveInMemory;
}

// Marks each record available only when diveRange finds it in memory, and logs why the others are
// not. Overwritten dives are logged only when tracing, while dives lying before the log data start
// are always logged. The method returns true whatever the records hold.
bool WorkerC::CheckV2DiveRanges()
{
    const quint32 boundary = (m_loggingPointer & ~PageMask) + PageSize;
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("V2 Logging - Logging Pointer 0x%1 4KB Boundary 0x%2")
                   .arg(hex8(m_loggingPointer), hex8(boundary));
    QMutexLocker lock(&m_logBook->Mutex());
    const int count = m_logBook->Count();
    for (int i = 0; i < count; ++i) {
        LogBookRecord *r = m_logBook->GetRecord(i);
        const QString dive = dive3(r->DiveNumber());
        const DiveRange range = diveRange(*r);
        r->SetAvailable(range == DiveInMemory);
        switch (range) {
        case DiveOverwritten:
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("V2 Logging - Log Record %1 Dive %2 Start of "
                                      "Pre Dive 0x%3 is out of memory")
                           .arg(i)
                           .arg(dive, hex8(r->PreStart()));
            break;
        case DivePreStartBeforeLog:
            qDebug().noquote() << QStringLiteral("V2 Logging - Log Record %1 Dive %2 Start of Pre "
                                                 "Dive 0x%3 is prior to start of memory")
                                      .arg(i)
                                      .arg(dive, hex8(r->PreStart()));
            break;
        case DivePreEndBeforeLog:
            qDebug().noquote() << QStringLiteral("V2 Logging - Log Record %1 Dive %2 End of Pre "
                                                 "Dive 0x%3 is prior to start of memory")
                                      .arg(i)
                                      .arg(dive, hex8(r->PreEnd()));
            break;
        case DiveInMemory:
            break;
        }
    }
    return true;
}
