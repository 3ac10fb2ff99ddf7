// What both download generations share (logging pointers, the transfer areas, their reads,
// totals and estimate), the memory image, and the second generation's per-dive plan, reads and
// dive files.

#include "core/bytescrambler.h"
#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/memoryregionrequest.h"
#include "core/plainfilename.h"
#include "core/recordtypes.h"
#include "core/safefilewriter.h"
#include "core/settingswriter.h"
#include "device/downloadfilewriter.h"
#include "device/downloadhistory.h"
#include "device/downloadoutcome.h"
#include "device/kelcomms.h"
#include "device/logbookv2.h"
#include "device/logdataring.h"
#include "device/rbdata.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "workerc.h"
#include "workerc_p.h"

#include <QDebug>

#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <vector>

using namespace WorkerCDownload;

namespace {

constexpr int SysVarsItem = 8;

constexpr int DisplayLogRow = 32;
constexpr int ControllerLogRow = 16;
constexpr double TimeAdaptation = 0.5;
constexpr int CodeVersionOffset = 4;
constexpr int CodeVersionLength = 4;

int progressPercent(int done, int total)
{
    return total == 0 ? 100 : std::min(100, int(double(done) / total * 100));
}

QString dive3(int number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// Offset of the first row of an area that starts with `type`, or -1.
int firstRowOf(const unsigned char *data, int length, int type)
{
    for (int offset = 0; offset + DisplayLogRow <= length; offset += DisplayLogRow) {
        if (data[offset] == type)
            return offset;
    }
    return -1;
}

// Length up to and including the last row that ends a dive (End of Dive or Power Off), or the
// whole length when there is none.
int tailLength(const unsigned char *data, int length)
{
    for (int offset = (length / DisplayLogRow - 1) * DisplayLogRow; offset >= 0;
         offset -= DisplayLogRow) {
        if (data[offset] == RecordType::EndOfDive || data[offset] == RecordType::PowerOff)
            return offset + DisplayLogRow;
    }
    return length;
}

} // namespace

// --- Shared parts of both generations ------------------------------------------------------------

bool WorkerC::takeDownloadAbort()
{
    QMutexLocker lock(&m_mutex);
    const bool abort = m_downloadAbort;
    m_downloadAbort = false;
    return abort;
}

bool WorkerC::useBlockReads() const
{
    return m_comms->IsBridgeDetailsValid() && m_comms->IsBluetooth();
}

bool WorkerC::GetLoggingPointersColour()
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, SysVarsItem, kind, start, length);
    unsigned char b[7] = {};
    if (!m_comms->Read(DeviceIds::ColourDisplay, kind, uint(start), 7, b)) {
        qDebug().noquote() << "GetLoggingPointersColour Failed -" << m_comms->GetLastError();
        return false;
    }
    m_loggingPointer = GetU32BE(b + 1);
    m_logBookPointer = quint32((b[5] << 8) | b[6]);
    if (traced()) {
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Logging Pointer 0x%1 0x%2 0x%3 0x%4 = 0x%5")
                   .arg(ToHex(b[1], 2), ToHex(b[2], 2), ToHex(b[3], 2), ToHex(b[4], 2),
                        hex8(m_loggingPointer));
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Log Book Pointer 0x%1 0x%2 = 0x%3")
                   .arg(ToHex(b[5], 2), ToHex(b[6], 2), hex8(m_logBookPointer));
    }
    return true;
}

bool WorkerC::GetLoggingPointersMono()
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    GlobalDeviceList.FindItem(DeviceIds::MonoDisplay, SysVarsItem, kind, start, length);
    unsigned char b[7] = {};
    if (!m_comms->Read(DeviceIds::MonoDisplay, kind, uint(start), 7, b)) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "GetLoggingPointersMono Failed -" << m_comms->GetLastError();
        return false;
    }
    int logStart = 0;
    GlobalDeviceList.GetItemStart(DeviceIds::MonoDisplay, LogDataItem, logStart);
    m_loggingPointer = quint32((b[1] << 16) | (b[2] << 8) | b[3]) - quint32(logStart);
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Logging Pointer 0x%1 0x%2 0x%3 = 0x%4")
                   .arg(ToHex(b[1], 2), ToHex(b[2], 2), ToHex(b[3], 2), hex8(m_loggingPointer));
    return true;
}

int WorkerC::AddMemoryBlock(uint start, uint length, uchar deviceId, uchar memoryKind)
{
    for (int i = 0; i < m_memoryRequests.size(); ++i) {
        MemoryRegionRequest *r = m_memoryRequests.at(i);
        quint8 d = 0;
        int k = 0;
        int s = 0;
        int n = 0;
        if (r->RequestType() == MemoryRegionDisplayLogData && r->GetTarget(d, k, s, n)
            && uint(s) == start && uint(n) == length) {
            return i;
        }
    }
    if (length > uint(std::numeric_limits<int>::max()))
        return -1;
    auto request = std::make_unique<MemoryRegionRequest>();
    request->Set(MemoryRegionDisplayLogData, deviceId, memoryKind, int(start), int(length));
    if (!request->Data() && length > 0)
        return -1;
    m_memoryRequests.append(std::move(request));
    return int(m_memoryRequests.size()) - 1;
}

void WorkerC::LogMemoryBlockTotals()
{
    m_totalPieces = m_totalBlockReads = m_totalSingleReads = 0;
    const bool blocks = useBlockReads();
    for (int i = 0; i < m_memoryRequests.size(); ++i) {
        int reads = 0;
        int blockReads = 0;
        int singleReads = 0;
        if (!m_memoryRequests.at(i)->PlanTransfer(blocks, reads, blockReads, singleReads))
            continue;
        m_totalPieces += reads;
        m_totalBlockReads += blockReads;
        m_totalSingleReads += singleReads;
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Mem %1 %2 blocks").arg(index2(i)).arg(reads);
    }
    if (traced())
        qCDebug(detailLogging).noquote() << QStringLiteral("Total %1 blocks").arg(m_totalPieces);
}

void WorkerC::EstimateDownloadTime()
{
    int seconds = int(m_totalBlockReads * m_readTimeBlock + m_totalSingleReads * m_readTimeSingle);
    if (seconds == 0)
        seconds = 1;
    m_estimateSeconds = seconds;
    qDebug().noquote() << QStringLiteral("Estimated download time %1 (s)").arg(seconds);
    emit DownloadDownloadTimeEstimate(seconds);
}

void WorkerC::emitDownloadProgress()
{
    emit DownloadDownloadProgress(progressPercent(m_blocksDone, m_totalPieces));
}

void WorkerC::adaptReadTimes(const ReadTimes &times)
{
    qDebug().noquote() << QString::asprintf("Previous download times, BT %0.6f - Short %0.6f",
                                            m_readTimeBlock, m_readTimeSingle);
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    if (times.blockUs > 0 && times.blockCount > 0) {
        m_readTimeBlock
            += TimeAdaptation * (double(times.blockUs) / times.blockCount / 1e6 - m_readTimeBlock);
        settings.setValue(QStringLiteral("Settings/Download BT Read Time"), m_readTimeBlock);
    }
    if (times.singleUs > 0 && times.singleCount > 0) {
        m_readTimeSingle += TimeAdaptation
            * (double(times.singleUs) / times.singleCount / 1e6 - m_readTimeSingle);
        settings.setValue(QStringLiteral("Settings/Download Short Read Time"), m_readTimeSingle);
    }
    qDebug().noquote() << QString::asprintf("Adjusted download times, BT %0.6f - Short %0.6f",
                                            m_readTimeBlock, m_readTimeSingle);
}

// One read of a download: 2048-byte block reads over Bluetooth while that much remains, then the
// whole 64-byte blocks left, then a single read of the rest; 64-byte reads over other links.
int WorkerC::readPieceLength(int remaining) const
{
    const int blockBytes = KelComms::MaxBlocks * KelComms::BlockSize;
    if (useBlockReads() && remaining > KelComms::BlockSize)
        return remaining >= blockBytes ? blockBytes
                                       : remaining / KelComms::BlockSize * KelComms::BlockSize;
    return std::min(remaining, int(KelComms::MaxData));
}

bool WorkerC::readPiece(uchar deviceId, uchar memoryKind, quint32 address, int remaining,
                        unsigned char *destination, int *covered, ReadTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    bool ok;
    *covered = readPieceLength(remaining);
    if (useBlockReads() && remaining > KelComms::BlockSize) {
        ok = m_comms->ReadBlocks(deviceId, memoryKind, address, *covered / KelComms::BlockSize,
                                 destination);
        times->blockUs += timer.nsecsElapsed() / 1000;
        ++times->blockCount;
    } else {
        ok = m_comms->Read(deviceId, memoryKind, address, *covered, destination);
        times->singleUs += timer.nsecsElapsed() / 1000;
        ++times->singleCount;
    }
    return ok;
}

// --- Memory image ------------------------------------------------------------------------------

bool WorkerC::StoreCodeVersionBytes()
{
    for (MemoryRegionRequest *r : std::as_const(m_memoryRequests)) {
        if (r->RequestType() == MemoryRegionDisplayCodeVersion && r->Data()) {
            std::copy(r->Data() + CodeVersionOffset,
                      r->Data() + CodeVersionOffset + CodeVersionLength, m_codeVersionBytes);
            return true;
        }
    }
    return false;
}

void WorkerC::addMemoryBlocks(DownloadFileWriter &writer, int count) const
{
    for (int a = 0; a < count && a < m_memoryRequests.size(); ++a) {
        const MemoryRegionRequest *r = m_memoryRequests.at(a);
        quint8 d = 0;
        int k = 0;
        int s = 0;
        int n = 0;
        if (r->GetTarget(d, k, s, n))
            writer.addMemoryBlock(d, quint8(k), quint32(s), r->Data(), n);
    }
}

bool WorkerC::SaveCcxFile()
{
    DownloadFileWriter writer;
    writer.addHeader(m_downloadDateTime, m_codeVersionBytes);
    addMemoryBlocks(writer, int(m_memoryRequests.size()));

    // The serial number is the display's own text: the name made of it stays one plain name, and
    // only the serial is cut when it is too long, so the date (or the counter) stays whole.
    const QString serial = m_rbData->GetSerialNumber(m_rbData->GetDisplayDeviceId());
    const QString folder = m_downloadDirectory + QLatin1Char('/');
    const QLatin1String suffix(".ccx");
    QString path;
    if (m_downloadDateTime.isValid()) {
        path = folder
            + PlainFileName::fromText(
                   serial,
                   QLatin1Char('_') + m_downloadDateTime.toString(QStringLiteral("yyMMdd_hhmmss")))
            + suffix;
    } else {
        // The counter passes over anything under the name, a link that points nowhere as well.
        for (int counter = 0;; ++counter) {
            path = folder
                + PlainFileName::fromText(
                       serial,
                       QStringLiteral("_InvalidDateTime_%1").arg(counter, 4, 10, QLatin1Char('0')))
                + suffix;
            if (SafeFileWriter::targetKind(path) == SafeFileWriter::TargetKind::Missing)
                break;
        }
    }
    const QString name = QFileInfo(path).fileName();
    QString error;
    const bool saved = writer.save(path, &error);
    const QString message = saved ? tr("File %1 Saved").arg(name)
                                  : DownloadFileWriter::notSavedText(name, writer.refused());
    qDebug().noquote() << message << error;
    emit DownloadDownloadMsg(message, false);
    return saved;
}

// --- Second generation: per-dive plan, reads and files ------------------------------------------

void WorkerC::AssignV2VariableMemory()
{
    for (int i = m_memoryRequests.size() - 1; i >= m_fixedRequestCount; --i) {
        if (!m_memoryRequests.at(i)->IsSkipped())
            m_memoryRequests.removeAt(i);
    }
    if (traced())
        traceAreas("Variable memory assignment after removal of unused items", m_memoryRequests,
                   m_fixedRequestCount, QStringLiteral("%1 %2"));

    QMutexLocker lock(&m_logBook->Mutex());
    const int count = m_logBook->Count();
    auto region = [this](quint32 first, quint32 last) {
        const quint32 length = LogDataRing::regionLength(first, last, m_logDataStart);
        // A region longer than the ring comes from damaged addresses; it is not read.
        if (length == 0 || length > m_logDataSize)
            return -1;
        return AddMemoryBlock(LogDataRing::place(first), length, DeviceIds::ColourDisplay,
                              ProfileMemory);
    };
    for (int i = 0; i < count; ++i) {
        LogBookRecord *r = m_logBook->GetRecord(i);
        r->SetSlots(-1, -1, -1);
        if (!r->IsValid() || !r->IsSelected() || !r->IsAvailable())
            continue;
        const int pre = region(r->PreStart(), r->PreEnd());
        const int dive = r->IsComplete() ? region(r->DiveStart(), r->DiveEnd())
                                         : region(r->DiveStart(), r->PostEnd());
        const int post = r->IsComplete() ? region(r->PostStart(), r->PostEnd()) : -1;
        r->SetSlots(pre, dive, post);
    }

    if (traced()) {
        traceAreas("Variable memory assignment", m_memoryRequests, m_fixedRequestCount,
                   QStringLiteral("%1 %2"));
        qCDebug(detailLogging).noquote() << "Allocated Memories";
        for (int i = 0; i < count; ++i) {
            const LogBookRecord *r = m_logBook->GetRecord(i);
            if (!r->IsAvailable())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Dive %1 Out of Memory").arg(dive3(r->DiveNumber()));
            else if (r->IsSelected())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Dive %1 %2")
                           .arg(dive3(r->DiveNumber()), r->MemorySlotText());
            else
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Dive %1 Not Required").arg(dive3(r->DiveNumber()));
        }
    }
}

void WorkerC::DownloadV2DownloadSelectionChanged()
{
    AssignV2VariableMemory();
    LogMemoryBlockTotals();
    EstimateDownloadTime();
}

// Reads one planned area into its buffer. A wrapped area (one that runs past the end of the
// Profile memory) is read to that end and then on from the log-data start. With `logBreak` the
// area is the colour first generation's log data: a break in its logging is looked for, and the
// stretch between the break and the restart is passed over without reading.
WorkerC::AreaOutcome WorkerC::readArea(int index, ReadTimes *times, LogBreak *logBreak)
{
    MemoryRegionRequest *area = m_memoryRequests.at(index);
    quint8 device = 0;
    int kind = 0;
    int start = 0;
    int length = 0;
    if (!area->GetTarget(device, kind, start, length))
        return AreaRead;
    quint32 S = quint32(start);
    const bool wrapped = quint64(S) + quint64(length) >= LogDataRing::MemoryEnd;
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Downloading Mem %1, Device %2, Memory %3, Start "
                              "Address 0x%4, Length %5%6")
                   .arg(index)
                   .arg(DeviceIdName(device), MemoryKindName(kind), hex8(S))
                   .arg(length)
                   .arg(wrapped ? QStringLiteral(", Wrapped") : QString());
    int remaining = wrapped ? int(LogDataRing::MemoryEnd - S) : length;
    if (wrapped && traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Wrapped memory, Reading first 0x%1 bytes")
                   .arg(ToHex(quint32(remaining), 8));
    quint32 offset = 0;
    bool firstPart = true;
    int written = 0;
    while (remaining > 0) {
        if (takeDownloadAbort())
            return AreaAborted;
        const quint32 address = S + offset;
        int n = 0;
        if (logBreak && logBreak->found && address > logBreak->end && address < logBreak->restart) {
            // Between the break and the restart nothing is read; whole blocks are passed over,
            // so every byte kept stays at its scrambler position.
            n = int(std::min<quint32>(quint32(readPieceLength(remaining)),
                                      logBreak->restart - address));
            logBreak->skipped += quint32(n);
        } else {
            if (!readPiece(device, uchar(kind), address, remaining, area->Data() + written, &n,
                           times)) {
                qDebug().noquote() << "Download failed -" << m_comms->GetLastError();
                return AreaFailed;
            }
            written += n;
        }
        // Between two 64-byte reads the line waits for this thread: the percentage is sent only
        // when it changes, which spares a queued signal and a wake-up of the GUI thread on most
        // reads (a download over USB makes a thousand of them) and shows the same figures.
        ++m_blocksDone;
        if (progressPercent(m_blocksDone, m_totalPieces)
            != progressPercent(m_blocksDone - 1, m_totalPieces)) {
            emitDownloadProgress();
        }
        remaining -= n;
        offset += quint32(n);
        if (logBreak && logBreak->watch && !logBreak->searched
            && !checkLogBreak(device, uchar(kind), S, area->Data(), written, logBreak)) {
            return AreaFailed;
        }
        if (wrapped && firstPart && remaining == 0) {
            firstPart = false;
            remaining = length - int(offset);
            S = m_logDataStart;
            offset = 0;
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Wrapped memory, Reading remaining 0x%1 bytes "
                                      "from 0x%2")
                           .arg(ToHex(quint32(remaining), 8), hex8(S));
        }
    }
    return AreaRead;
}

// Unscrambles a log-data area read from a unit: every row that is not erased, by its address.
void WorkerC::decodeLogArea(int index, int rowSize)
{
    MemoryRegionRequest *area = m_memoryRequests.at(index);
    quint8 device = 0;
    int kind = 0;
    int start = 0;
    int length = 0;
    if (!area->GetTarget(device, kind, start, length))
        return;
    if (traced())
        qCDebug(detailLogging).noquote() << QStringLiteral("Decoding Mem %1").arg(index);
    const ByteScrambler scrambler;
    unsigned char *data = area->Data();
    for (int offset = 0; offset < length; offset += rowSize) {
        const int n = std::min(rowSize, length - offset);
        if (std::all_of(data + offset, data + offset + n,
                        [](unsigned char b) { return b == 0xFF; })) {
            continue;
        }
        scrambler.scramble(data + offset, n,
                           int((quint32(offset) + quint32(start)) % ByteScrambler::TableSize));
    }
}

void WorkerC::DownloadV2DownloadData(QString downloadDir)
{
    BusyScope busy(this);
    takeDownloadAbort(); // an abort pressed while nothing ran belongs to no download
    m_downloadDirectory = downloadDir;
    m_downloadDateTime = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    ReadTimes times;
    // The plan's areas that an earlier download of this connection read (one that was aborted, or
    // whose files were not all saved) are not read again: the bar and the time left count only
    // what this download reads.
    LogMemoryBlockTotals();
    EstimateDownloadTime();
    m_blocksDone = 0;
    emit DownloadDownloadMsg(QStringLiteral("Download started"), false);
    emit DownloadDownloadProgress(0);

    for (int m = 0; m < m_memoryRequests.size(); ++m) {
        if (takeDownloadAbort()) {
            emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
            return;
        }
        MemoryRegionRequest *area = m_memoryRequests.at(m);
        if (area->IsSkipped()) {
            if (traced())
                qCDebug(detailLogging).noquote() << QStringLiteral("Skipping Mem %1").arg(m);
            continue;
        }
        if (!area->Data())
            continue;
        const AreaOutcome outcome = readArea(m, &times);
        if (outcome == AreaRead) {
            area->SetSkip(true);
            if (area->IsDisplayLogData())
                decodeLogArea(m, DisplayLogRow);
            else if (area->IsControllerLogData())
                decodeLogArea(m, ControllerLogRow);
        }
        if (outcome == AreaAborted) {
            emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
            return;
        }
        if (outcome == AreaFailed) {
            tellSelectedDivesNotRead(m_comms->GetLastError());
            emitResult(&WorkerC::DownloadDownloadResult, false, QStringLiteral("Download failed"));
            return;
        }
    }

    // Everything the selected dives need is read, also when nothing was left to read.
    emit DownloadDownloadProgress(100);
    qDebug().noquote() << QStringLiteral("Actual download time %1 (s) - Estimated %2 (s)")
                              .arg(clock.elapsed() / 1000)
                              .arg(m_estimateSeconds);
    adaptReadTimes(times);

    if (takeDownloadAbort()) {
        emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
        return;
    }
    StoreCodeVersionBytes();
    emit DownloadDownloadMsg(QStringLiteral("Download complete, saving files"), false);
    SaveFailures failures;
    const bool allHandled = SaveV2DiveFiles(&failures);
    if (failures.any()) {
        // A file that failed before an abort fails the download as it would without the abort;
        // the abort is told as a line of its own.
        if (!allHandled)
            tellDownload(DownloadOutcome::abortedText());
        emitResult(&WorkerC::DownloadDownloadResult, false, failures.text());
    } else if (!allHandled) {
        emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
    } else {
        emitResult(&WorkerC::DownloadDownloadResult, true, QString());
    }
}

QString WorkerC::SaveFailures::text() const
{
    QStringList parts;
    if (notSaved > 0)
        parts << WorkerC::tr("%n file(s) could not be saved", nullptr, notSaved);
    if (unopenable > 0)
        parts << WorkerC::tr("%n file(s) cannot be opened", nullptr, unopenable);
    return parts.join(QStringLiteral(", "));
}

// A read that failed ends the download before any file is written: every selected dive is told
// so, with what the line gave as the reason (or its own reason, when it could not have been read
// anyway), so that none is left without its line.
void WorkerC::tellSelectedDivesNotRead(const QString &lineError)
{
    QStringList lines;
    {
        QMutexLocker lock(&m_logBook->Mutex());
        for (int i = 0; i < m_logBook->Count(); ++i) {
            const LogBookRecord *record = m_logBook->GetRecord(i);
            if (!record->IsSelected())
                continue;
            QString line = unreadableDiveText(*record);
            if (line.isEmpty())
                line = lineError.isEmpty()
                    ? tr("File %1 Not saved, its log could not be read from the handset")
                          .arg(record->FileName())
                    : tr("File %1 Not saved, its log could not be read from the handset: %2")
                          .arg(record->FileName(), lineError.trimmed());
            lines << line;
        }
    }
    for (const QString &line : std::as_const(lines))
        tellDownload(line);
}

// A line of the download's message list, also kept in the diagnostic log.
void WorkerC::tellDownload(const QString &message)
{
    emit DownloadDownloadMsg(message, false);
    qDebug().noquote() << message;
}

WorkerC::UddfCopies WorkerC::uddfCopies()
{
    UddfCopies copies;
    copies.wanted
        = QSettings().value(QStringLiteral("Settings/Connect/Download UDDF"), false).toBool();
    return copies;
}

void WorkerC::traceUddfCopies(const UddfCopies &copies) const
{
    if (copies.count > 0 && traced()) {
        qCDebug(detailLogging).noquote() << "Uddf Files processed" << copies.count;
        qCDebug(detailLogging).noquote()
            << "Average processing time" << copies.ms / copies.count << "msec";
    }
}

// A file is told saved only once the program has opened it again: a dive whose log, as read from
// the unit, holds nothing the program can read is kept as read, but told as a file that cannot
// be opened, with the reason. Either way the window refreshes its list of files. Both
// generations' downloads end each file here.
bool WorkerC::reopenSavedFile(const QString &path, const QString &name, UddfCopies &copies,
                              const std::function<void()> &onSaved)
{
    QElapsedTimer timer;
    timer.start();
    VyLog log;
    log.setMessageLevel(m_messageLevel);
    if (log.loadFile(path) != VyLog::LoadOk) {
        tellDownload(tr("File %1 Saved as read from the handset, but it cannot be opened: %2")
                         .arg(name, log.errorText()));
        emit DownloadRefreshRequired(path);
        return false;
    }
    tellDownload(tr("File %1 Saved").arg(name));
    emit DownloadRefreshRequired(path);
    if (onSaved)
        onSaved();
    if (copies.wanted && saveUddfCopy(log, name)) {
        copies.ms += timer.elapsed();
        ++copies.count;
    }
    return true;
}

bool WorkerC::SaveV2DiveFiles(SaveFailures *failures)
{
    // What each file needs is copied under the log book's lock, which is not held while files
    // are written or questions asked: the dialog may read the log book meanwhile.
    struct DiveJob
    {
        int index;
        QString name;
        unsigned char entry[LogBookRecord::EntrySize];
        int preSlot;
        int diveSlot;
        int postSlot;
        QString notSaved; // why a selected dive cannot be saved; empty when it can
    };
    std::vector<DiveJob> jobs;
    {
        QMutexLocker lock(&m_logBook->Mutex());
        // No file of this download may replace another one of it: a dive whose name an earlier
        // dive of the download took is numbered on as the overwrite confirmation numbers equal
        // names, past any numbered name that stands in the folder already (nobody was asked
        // about that file). The record keeps the number, so it names the file that was written.
        QSet<QString> taken;
        for (int i = 0; i < m_logBook->Count(); ++i) {
            LogBookRecord *record = m_logBook->GetRecord(i);
            if (!record->IsSelected())
                continue;
            // A selected dive that cannot be read is told with its reason, like one saved.
            const QString unreadable = unreadableDiveText(*record);
            if (!unreadable.isEmpty()) {
                jobs.push_back({i, record->FileName(), {}, -1, -1, -1, unreadable});
                continue;
            }
            QString name = record->FileName();
            if (taken.contains(name)) {
                do {
                    name = record->NextFileName();
                } while (
                    taken.contains(name)
                    || SafeFileWriter::targetKind(m_downloadDirectory + QLatin1Char('/') + name)
                        != SafeFileWriter::TargetKind::Missing);
            }
            taken.insert(name);
            DiveJob job {i,
                         name,
                         {},
                         record->PreDiveSlot(),
                         record->DiveSlot(),
                         record->PostDiveSlot(),
                         QString()};
            for (int b = 0; b < LogBookRecord::EntrySize; ++b)
                job.entry[b] = record->RawByte(b);
            jobs.push_back(job);
        }
    }

    UddfCopies uddf = uddfCopies();
    SaveFailures failed;
    const auto notSaved = [this, &failed](const QString &message) {
        tellDownload(message);
        ++failed.notSaved;
    };
    bool aborted = false;
    for (const DiveJob &job : jobs) {
        // An abort waits for the file being saved, never for the rest: the files saved so far
        // stay whole, and the dives not reached stay selected.
        if (takeDownloadAbort()) {
            aborted = true;
            break;
        }
        const QString &name = job.name;
        if (!job.notSaved.isEmpty()) {
            notSaved(job.notSaved);
            continue;
        }
        const QString path = m_downloadDirectory + QLatin1Char('/') + name;
        const unsigned char *entry = job.entry;

        auto bytesOf = [this](int slot, int *length) -> const unsigned char * {
            quint8 d = 0;
            int k = 0;
            int s = 0;
            *length = 0;
            if (slot < 0 || slot >= m_memoryRequests.size()
                || !m_memoryRequests.at(slot)->GetTarget(d, k, s, *length)) {
                return nullptr;
            }
            return m_memoryRequests.at(slot)->Data();
        };
        int preLength = 0;
        int diveLength = 0;
        int postLength = 0;
        const unsigned char *pre = bytesOf(job.preSlot, &preLength);
        const unsigned char *dive = bytesOf(job.diveSlot, &diveLength);
        const unsigned char *post = bytesOf(job.postSlot, &postLength);
        if (!pre || !dive) {
            notSaved(tr("File %1 Not saved, its log was not read from the handset").arg(name));
            continue;
        }

        int p0 = firstRowOf(pre, preLength, RecordType::PowerOn);
        if (p0 < 0) {
            p0 = 0;
        } else if (traced()) {
            qCDebug(detailLogging).noquote()
                << QStringLiteral("PreDive skipping forward to Power On at 0x%1")
                       .arg(hex8(quint32(p0)));
        }
        const unsigned char *tail = post ? post : dive;
        const int tailAreaLength = post ? postLength : diveLength;
        const int t = tailLength(tail, tailAreaLength);
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("PostDive skipping backward to Power Off at 0x%1 "
                                  "from original 0x%2")
                       .arg(hex8(quint32(t)), hex8(quint32(postLength)));
        QByteArray rows(reinterpret_cast<const char *>(pre + p0), preLength - p0);
        if (post) {
            rows.append(reinterpret_cast<const char *>(dive), diveLength);
            rows.append(reinterpret_cast<const char *>(post), t);
        } else {
            rows.append(reinterpret_cast<const char *>(dive), t);
        }

        DownloadFileWriter writer;
        writer.addHeader(m_downloadDateTime, m_codeVersionBytes, entry);
        writer.addDiveData(rows);
        addMemoryBlocks(writer, m_fixedRequestCount);
        QString error;
        if (!writer.save(path, &error)) {
            // The dive stays selected, so that the user can try again.
            const QString message = DownloadFileWriter::notSavedText(name, writer.refused());
            emit DownloadDownloadMsg(message, false);
            qDebug().noquote() << message << error;
            ++failed.notSaved;
            continue;
        }
        // A file that cannot be opened is kept as read, and still selected: it is no completed
        // download.
        const bool opened = reopenSavedFile(path, name, uddf, [this, &job] {
            QMutexLocker lock(&m_logBook->Mutex());
            if (LogBookRecord *record = m_logBook->GetRecord(job.index))
                record->SetSelected(false);
        });
        if (!opened)
            ++failed.unopenable;
    }
    traceUddfCopies(uddf);
    if (failures)
        *failures = failed;
    return !aborted;
}

// Why a selected dive cannot be saved, as the download tells it; empty when its regions were
// planned. Such a dive keeps its selection, as one whose file could not be written does.
QString WorkerC::unreadableDiveText(const LogBookRecord &record) const
{
    const QString name = record.FileName();
    // Where its log lies tells more than the order of its addresses: the oldest dive's pre-dive
    // region, which starts at the log data start, runs backwards once its data lies below it.
    if (!record.IsAvailable()) {
        return diveRange(record) == DiveOverwritten
            ? tr("File %1 Not saved, the dive is no longer in the handset's log memory").arg(name)
            : tr("File %1 Not saved, the dive lies before the start of the handset's log memory")
                  .arg(name);
    }
    if (!record.IsValid())
        return tr("File %1 Not saved, its log book entry is damaged").arg(name);
    if (record.PreDiveSlot() < 0 || record.DiveSlot() < 0)
        return tr("File %1 Not saved, its place in the handset's log memory is damaged").arg(name);
    return QString();
}

// The UDDF copy of a saved dive (`log`, loaded from its file), beside it and named from its
// complete base name; an existing copy is replaced only when the user agrees. A log without a
// dive is said to be one before anything is asked.
bool WorkerC::saveUddfCopy(VyLog &log, const QString &name)
{
    const auto unable = [this, &name](const QString &reason) {
        const QString message = tr("File %1 - Unable to be converted to UDDF").arg(name);
        tellDownload(reason.isEmpty() ? message : message + QStringLiteral(". ") + reason);
        return false;
    };
    if (!log.isLoaded() || !log.warnings().isEmpty())
        return unable(QString());
    if (!log.uddfSession())
        return unable(tr("The log holds no dive, only time at the surface."));
    const QString uddfPath = UddfWriter::fileNameFor(log.fileName());
    const QString uddfName = QFileInfo(uddfPath).fileName();
    // A link or special file, or a write-protected file, under the copy's name is neither asked
    // about nor followed.
    const SafeFileWriter::Refusal refusal = SafeFileWriter::refusalOf(uddfPath);
    if (refusal != SafeFileWriter::Refusal::None) {
        tellDownload(SafeFileWriter::refusedText(uddfName, refusal));
        return false;
    }
    const bool write = SafeFileWriter::targetKind(uddfPath) == SafeFileWriter::TargetKind::Missing
        || WaitForResponse(QuestionYesNo,
                           tr("%1 already exists.\n\nDo you wish to overwrite it?").arg(uddfName))
            == AnswerYes;
    if (!write || log.exportUddf(false) != VyLog::UddfWritten)
        return unable(QString());
    tellDownload(tr("File %1 - Saved").arg(uddfName));
    return true;
}
