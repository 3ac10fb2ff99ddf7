// The first generation's download: the memory read with its logging-break repair, the log
// partitioning into dives, the dive files, and the log-book pointer correction after a break.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/memoryregionrequest.h"
#include "core/plainfilename.h"
#include "core/safefilewriter.h"
#include "device/compareints.h"
#include "device/downloadfilewriter.h"
#include "device/downloadoutcome.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/v1logpartition.h"
#include "logmodel/vylog.h"
#include "workerc.h"
#include "workerc_p.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace WorkerCDownload;

namespace {

constexpr int V1RowSize = V1LogPartition::RecordSize;
constexpr quint32 BreakBlock = 2048;
// A break shows as this many records in a row whose first byte is erased.
constexpr int BreakRecords = 8;
constexpr int RestartProbe = 64;
constexpr int ProbeRecords = RestartProbe / V1RowSize;
constexpr int FixedAreaCount = 12;
constexpr char CommandInvalidStatus[] = "Status Message: RS232 - Command invalid.";

// The colour display's first-generation log book: 48 entries of 16 bytes in EEPROM, and the
// pointer to its newest entry at EEPROM address 5.
constexpr int LogBookItem = 10;
constexpr int LogBookEntries = 48;
constexpr int LogBookEntrySize = 16;
constexpr int LogBookBytes = LogBookEntries * LogBookEntrySize;
constexpr quint32 LogBookBase = 0x100;
constexpr uchar EepromMemory = 2;
constexpr quint32 LogBookPointerAddress = 5;
constexpr int LogBookWriteSize = 64;
constexpr int ErasedDiveNumber = 0xFFFF;

bool erasedStarts(const unsigned char *data, int records)
{
    for (int r = 0; r < records; ++r) {
        if (data[r * V1RowSize] != 0xFF)
            return false;
    }
    return true;
}

// One log-book entry: its dive number first (the sort key), the other fields, and its bytes.
struct V1BookEntry
{
    int fields[9];
    unsigned char raw[LogBookEntrySize];

    int diveNumber() const { return fields[0]; }
    bool isEmpty() const { return fields[0] == ErasedDiveNumber; }
};

V1BookEntry parseEntry(const unsigned char *b)
{
    V1BookEntry e {};
    e.fields[0] = (b[0] << 8) | b[1];
    for (int i = 0; i < 6; ++i)
        e.fields[1 + i] = b[2 + i];
    e.fields[7] = (b[8] << 8) | b[9];
    e.fields[8] = (b[10] << 8) | b[11];
    std::copy(b, b + LogBookEntrySize, e.raw);
    return e;
}

QString entryLine(const V1BookEntry &e)
{
    const auto two
        = [&e](int i) { return QStringLiteral("%1").arg(e.fields[i], 2, 10, QLatin1Char('0')); };
    return QStringLiteral("Dive No %1, %2/%3/%4 %5:%6:%7, Duration %8 (s), Max Depth Pressure %9")
        .arg(QStringLiteral("%1").arg(e.fields[0], 3, 10, QLatin1Char('0')), two(1), two(2), two(3),
             two(4), two(5), two(6))
        .arg(e.fields[7])
        .arg(e.fields[8]);
}

void traceEntries(const std::vector<V1BookEntry> &entries)
{
    for (const V1BookEntry &e : entries)
        qDebug().noquote() << entryLine(e);
}

QString hex4(quint32 value)
{
    return ToHex(value, 4);
}

} // namespace

// --- Memory read ---------------------------------------------------------------------------------

QString WorkerC::readFailureText(uchar deviceId, uchar memoryKind) const
{
    if (deviceId == DeviceIds::ColourDisplay && memoryKind == ProfileMemory
        && m_comms->GetStatusText() == QLatin1String(CommandInvalidStatus)) {
        return QStringLiteral("Download failed, Incompatible Bridge Code - Contact Vy");
    }
    return QStringLiteral("Download failed");
}

// After each read of the colour first generation's log data: eight erased record starts at the
// end of what was read mean the logging broke there. The restart is the highest 2048-byte block
// below the last record logged that starts erased; the search goes down no further than the break
// (nothing below it can be passed over) and the log-data start. False only when a read fails.
bool WorkerC::checkLogBreak(uchar deviceId, uchar memoryKind, quint32 address,
                            const unsigned char *data, int written, LogBreak *logBreak)
{
    if (written < BreakRecords * V1RowSize
        || !erasedStarts(data + written - BreakRecords * V1RowSize, BreakRecords)) {
        return true;
    }
    logBreak->searched = true;
    quint32 end = address + quint32(written) - 1;
    if (end % BreakBlock != 0)
        end |= BreakBlock - 1;
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Colour V1 logging break found.  End of 2K block 0x%1")
                   .arg(hex8(end));

    int logStart = 0;
    GlobalDeviceList.GetItemStart(deviceId, LogDataItem, logStart);
    const qint64 lowest = std::max<qint64>(logStart, qint64(end) + 1);
    // From the block of the last byte logged: a pointer on a block boundary points at an erased
    // block that is no restart.
    const qint64 newest = m_loggingPointer == 0 ? 0 : (m_loggingPointer - 1) & ~(BreakBlock - 1);
    for (qint64 a = newest; a >= lowest; a -= BreakBlock) {
        unsigned char probe[RestartProbe];
        if (!m_comms->Read(deviceId, memoryKind, uint(a), RestartProbe, probe)) {
            qDebug().noquote() << "Download failed -" << m_comms->GetLastError();
            return false;
        }
        if (!erasedStarts(probe, ProbeRecords))
            continue;
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Colour V1 logging potential restart found.  "
                                  "Start of 2K block 0x%1")
                       .arg(hex8(quint32(a)));
        if (!m_comms->Read(deviceId, memoryKind, uint(a + RestartProbe), RestartProbe, probe)) {
            qDebug().noquote() << "Download failed -" << m_comms->GetLastError();
            return false;
        }
        if (!erasedStarts(probe, ProbeRecords))
            continue;
        if (traced()) {
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Colour V1 logging restart confirmed.  Start of "
                                  "recheck 0x%1")
                       .arg(hex8(quint32(a + RestartProbe)));
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Colour V1 logging restart found.  Start of 2K "
                                  "block 0x%1")
                       .arg(hex8(quint32(a)));
        }
        logBreak->found = true;
        logBreak->end = end;
        logBreak->restart = quint32(a);
        return true;
    }
    if (traced())
        qCDebug(detailLogging).noquote()
            << "Colour V1 logging restart not found, reading the range unbroken";
    return true;
}

void WorkerC::DownloadV1DownloadData(QString downloadDir)
{
    BusyScope busy(this);
    takeDownloadAbort(); // an abort pressed while nothing ran belongs to no download
    m_downloadDirectory = downloadDir;
    m_downloadDisplayId = m_rbData->GetDisplayDeviceId();
    m_downloadDateTime = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    ReadTimes times;
    if (m_downloadRangeStart == m_downloadRangeFinish) {
        // Nothing is left to read: the bar says so, not the estimate of the plan.
        emit DownloadDownloadProgress(100);
        emitResult(&WorkerC::DownloadDownloadResult, true,
                   QStringLiteral("No data in memory to download"));
        return;
    }
    // The areas an earlier download of this connection read are not read again: the bar and the
    // time left count only what this download reads.
    LogMemoryBlockTotals();
    EstimateDownloadTime();
    m_blocksDone = 0;
    emit DownloadDownloadMsg(QStringLiteral("Download started"), false);
    emit DownloadDownloadProgress(0);

    const bool colourV1 = m_downloadDisplayId == DeviceIds::ColourDisplay
        && m_rbData->GetLoggingFormat() == RBData::LoggingColourV1;
    LogBreak logBreak;
    for (int i = 0; i < m_memoryRequests.size(); ++i) {
        if (takeDownloadAbort()) {
            emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
            return;
        }
        MemoryRegionRequest *area = m_memoryRequests.at(i);
        if (!area)
            continue;
        if (area->IsSkipped()) {
            if (traced())
                qCDebug(detailLogging).noquote() << QStringLiteral("Skipping Mem %1").arg(i);
            continue;
        }
        quint8 device = 0;
        int kind = 0;
        int start = 0;
        int length = 0;
        if (!area->GetTarget(device, kind, start, length))
            continue;
        const bool logData = area->IsDisplayLogData();
        logBreak.watch = logData && colourV1;
        const AreaOutcome outcome = readArea(i, &times, &logBreak);
        if (outcome == AreaAborted) {
            emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
            return;
        }
        if (outcome == AreaFailed) {
            // Nothing of the memory is saved: the message list says why, not only the log.
            const QString error = m_comms->GetLastError().trimmed();
            const QString line = error.isEmpty()
                ? tr("No file saved, the handset's memory could not be read")
                : tr("No file saved, the handset's memory could not be read: %1").arg(error);
            emit DownloadDownloadMsg(line, false);
            emitResult(&WorkerC::DownloadDownloadResult, false,
                       readFailureText(device, uchar(kind)));
            return;
        }
        if (logData) {
            m_historyFinish = m_downloadRangeFinish;
            if (logBreak.watch && logBreak.found) {
                area->ShrinkLength(length - int(logBreak.skipped));
                area->GetTarget(device, kind, start, length);
                m_downloadRangeFinish = quint32(start) + quint32(length) - 1;
                CorrectLogBookPointer();
            }
        }
        area->SetSkip(true);
        if (logData || area->IsControllerLogData())
            decodeLogArea(i, V1RowSize);
    }

    // The whole planned memory is read, also when nothing was left to read.
    emit DownloadDownloadProgress(100);
    qDebug().noquote() << QStringLiteral("Actual download time %1 (s) - Estimated %2 (s)")
                              .arg(clock.elapsed() / 1000)
                              .arg(m_estimateSeconds);
    adaptReadTimes(times);
    if (takeDownloadAbort()) {
        emitResult(&WorkerC::DownloadDownloadResult, true, DownloadOutcome::abortedText());
        return;
    }

    emit DownloadDownloadMsg(
        QStringLiteral("Download complete, saving files to ") + m_downloadDirectory, true);
    StoreCodeVersionBytes();
    const int imageFailed = SaveCcxFile() ? 0 : 1;
    if (!PartitionV1LogMemory()) {
        // No dive could be told apart, so none was saved: that is no completed download.
        m_v1Partition.reset();
        emitResult(&WorkerC::DownloadDownloadResult, false, QStringLiteral("Partioning failed"));
        return;
    }
    SaveFailures failures;
    if (!SaveV1DiveFiles(&failures))
        failures.notSaved = std::max(failures.notSaved, m_diveCount);
    failures.notSaved += imageFailed;
    // The history tells the next download where to start: it may move on only when every
    // dive the user did not skip is on disk and opens, or those dives would never be offered
    // again.
    if (!failures.any() && !AppendDownloadHistory())
        ++failures.notSaved;
    m_v1Partition.reset();
    if (failures.any())
        emitResult(&WorkerC::DownloadDownloadResult, false, failures.text());
    else
        emitResult(&WorkerC::DownloadDownloadResult, true, QString());
}

// --- Partitioning --------------------------------------------------------------------------------

MemoryRegionRequest *WorkerC::v1LogImage() const
{
    for (MemoryRegionRequest *r : m_memoryRequests.items()) {
        quint8 d = 0;
        int k = 0;
        int s = 0;
        int n = 0;
        if (r && r->IsDisplayLogData() && r->GetTarget(d, k, s, n)
            && d == DeviceIds::ColourDisplay) {
            return r;
        }
    }
    return m_memoryRequests.isEmpty() ? nullptr : m_memoryRequests.items().last();
}

bool WorkerC::PartitionV1LogMemory()
{
    m_v1Partition.reset();
    m_diveDataStart.clear();
    m_diveSodAddress.clear();
    m_diveNameText.clear();
    m_diveCount = 0;
    m_logEndAddress = 0;
    m_incompleteLog = false;

    MemoryRegionRequest *image = v1LogImage();
    quint8 d = 0;
    int k = 0;
    int s = 0;
    int n = 0;
    if (!image || !image->GetTarget(d, k, s, n)) {
        emit DownloadDownloadMsg(QStringLiteral("Unable to locate the Log Data memory"), false);
        return false;
    }
    const quint32 size = std::min(m_downloadRangeFinish - m_downloadRangeStart + 1, quint32(n));
    m_v1Partition = std::make_unique<V1LogPartition>(
        image->Data(), size, m_loggingPointer,
        m_rbData->GetDisplayDeviceId() == DeviceIds::ColourDisplay ? V1LogPartition::Colour
                                                                   : V1LogPartition::Mono,
        traced(), MaxDives);
    if (!m_v1Partition->run()) {
        m_v1Partition.reset();
        return false;
    }
    if (m_v1Partition->tableFull()) {
        emit DownloadDownloadMsg(
            tr("More than %1 dives in memory, only the first %1 are saved").arg(MaxDives), false);
    }
    for (const V1LogPartition::Dive &dive : m_v1Partition->dives()) {
        m_diveDataStart.append(dive.dataStart);
        m_diveSodAddress.append(dive.sodAddress);
        m_diveNameText.append(dive.nameText);
    }
    m_diveCount = m_v1Partition->count();
    m_logEndAddress = m_v1Partition->logEndAddress();
    m_incompleteLog = m_v1Partition->incompleteLog();
    return true;
}

// --- Dive files ----------------------------------------------------------------------------------

// The file of a dive: serial and start time, with a three-digit counter when an earlier dive of
// this download already took the name. Both parts come from the unit, so they pass through
// PlainFileName and the name stays in the download folder; a serial too long for a file name is
// cut, the start time never.
QString WorkerC::v1DivePath(int dive, const QStringList &earlierPaths) const
{
    const QString base = m_downloadDirectory + QLatin1Char('/')
        + PlainFileName::fromText(m_rbData->GetSerialNumber(m_rbData->GetDisplayDeviceId()),
                                  QLatin1Char('_') + m_diveNameText.value(dive));
    QString path = base + QLatin1String(".ccl");
    for (int counter = 1; earlierPaths.contains(path); ++counter)
        path = base + QStringLiteral("%1.ccl").arg(counter, 3, 10, QLatin1Char('0'));
    return path;
}

bool WorkerC::SaveV1DiveFiles(SaveFailures *failures)
{
    if (failures)
        *failures = SaveFailures();
    UddfCopies uddf = uddfCopies();
    const int n = m_v1Partition ? m_v1Partition->count() : 0;
    if (n == 0) {
        emit DownloadDownloadMsg(tr("No log files found in memory"), false);
        return true;
    }
    if (!v1LogImage()) {
        emit DownloadDownloadMsg(tr("Unable to locate the Log Data memory"), false);
        return false;
    }
    if (traced()) {
        qCDebug(detailLogging).noquote() << "Raw file date times";
        for (const QString &name : std::as_const(m_diveNameText))
            qCDebug(detailLogging).noquote() << name;
    }
    QStringList paths;
    for (int k = 0; k < n; ++k)
        paths.append(v1DivePath(k, paths));
    if (traced()) {
        qCDebug(detailLogging).noquote() << "Processed file date times";
        for (const QString &path : std::as_const(paths))
            qCDebug(detailLogging).noquote() << path;
    }

    bool overwriteAll = false;
    bool skipAll = false;
    int saved = 0;
    int skipped = 0;
    SaveFailures failed;
    for (int k = 0; k < n; ++k) {
        const QString &path = paths.at(k);
        const QString name = QFileInfo(path).fileName();
        // A link or special file under the name is no earlier dive: it is refused without the
        // overwrite question, and nothing is written through it.
        const SafeFileWriter::TargetKind target = SafeFileWriter::targetKind(path);
        if (target == SafeFileWriter::TargetKind::NotRegular) {
            tellDownload(
                DownloadFileWriter::notSavedText(name, SafeFileWriter::Refusal::NotRegular));
            ++skipped;
            ++failed.notSaved;
            continue;
        }
        bool write = target == SafeFileWriter::TargetKind::Missing || overwriteAll;
        if (!write && !skipAll) {
            switch (WaitForResponse(QuestionYesYesToAllNoNoToAll,
                                    tr("File %1 exists, Do you wish to overwrite it?").arg(name))) {
            case AnswerYesToAll:
                overwriteAll = true;
                write = true;
                break;
            case AnswerYes:
                write = true;
                break;
            case AnswerNoToAll:
                skipAll = true;
                break;
            default:
                break;
            }
        }
        if (!write) {
            tellDownload(tr("File %1 Skipped").arg(name));
            ++skipped;
            continue;
        }

        int supplementFrom = -1;
        const QByteArray rows = m_v1Partition->diveRows(k, &supplementFrom);
        if (traced()) {
            const bool last = k == n - 1;
            const quint32 a = m_diveDataStart.at(k);
            const quint32 z = last
                ? (m_logEndAddress == 0 ? m_v1Partition->size() : m_logEndAddress) - V1RowSize
                : m_diveSodAddress.at(k + 1);
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Storing record 0x%1 to 0x%2 (%3) to file %4")
                       .arg(hex8(a), hex8(z),
                            last ? QStringLiteral("Logging Pointer") : QStringLiteral("Next SOD"),
                            path);
            if (!m_v1Partition->startsWithPowerOn(k)) {
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Power On data missing for file %1, looking "
                                      "for available data from previous dives")
                           .arg(name);
                if (supplementFrom >= 0)
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("Power On data missing for file %1, "
                                          "copying data from %2 dives previous")
                               .arg(name)
                               .arg(k - supplementFrom);
                else if (k == 0)
                    qCDebug(detailLogging).noquote()
                        << "Unable to locate a suitable power on record to use as "
                           "this is the first recorded dive";
                else
                    qCDebug(detailLogging).noquote()
                        << "Unable to locate a suitable power on record to use";
            }
        }

        DownloadFileWriter writer;
        writer.addHeader(m_downloadDateTime, m_codeVersionBytes);
        writer.addDiveData(rows, V1RowSize);
        addMemoryBlocks(writer, FixedAreaCount);
        QString error;
        if (!writer.save(path, &error)) {
            tellDownload(DownloadFileWriter::notSavedText(name, writer.refused()));
            qDebug().noquote() << error;
            ++skipped;
            ++failed.notSaved;
            continue;
        }
        if (reopenSavedFile(path, name, uddf))
            ++saved;
        else
            ++failed.unopenable;
    }

    // A file kept as read that cannot be opened is neither skipped nor saved: its own line says
    // what it is.
    if (n == 1 && failed.unopenable == 0)
        emit DownloadDownloadMsg(skipped == 0 ? tr("1 log file found in memory, Saved")
                                              : tr("1 log file found in memory, Skipped"),
                                 false);
    else if (n > 1 && failed.unopenable == 0)
        emit DownloadDownloadMsg(QStringLiteral("%1 log files found in memory.  %2 skipped - %3 "
                                                "saved")
                                     .arg(n)
                                     .arg(skipped)
                                     .arg(saved),
                                 false);
    else if (n > 1)
        emit DownloadDownloadMsg(tr("%1 log files found in memory.  %2 skipped - %3 saved - %4 "
                                    "cannot be opened")
                                     .arg(n)
                                     .arg(skipped)
                                     .arg(saved)
                                     .arg(failed.unopenable),
                                 false);
    traceUddfCopies(uddf);
    if (failures)
        *failures = failed;
    return true;
}

// --- Log-book pointer correction -----------------------------------------------------------------

bool WorkerC::writeLogBookPointer(quint32 pointer)
{
    const unsigned char bytes[2] = {uchar(pointer >> 8), uchar(pointer)};
    if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, EepromMemory, LogBookPointerAddress, 2,
                                 bytes)) {
        qDebug().noquote() << "Log Book Correction - Write failed";
        return false;
    }
    return true;
}

// After a logging break the colour display's log book may have lost its order or its pointer. An
// erased entry is no dive: it is never taken as the newest and is kept behind the dives when the
// book is sorted. Every write is read back, and the pointer is written last.
bool WorkerC::CorrectLogBookPointer()
{
    MemoryRegionRequest *book = nullptr;
    for (MemoryRegionRequest *r : m_memoryRequests.items()) {
        if (r && r->IsDisplayLogBook()) {
            book = r;
            break;
        }
    }
    if (!book && !m_memoryRequests.isEmpty())
        book = m_memoryRequests.items().last();
    quint8 d = 0;
    int kind = 0;
    int s = 0;
    int length = 0;
    if (!book || !book->GetTarget(d, kind, s, length) || length < LogBookBytes) {
        qDebug().noquote() << "Unable to locate the Log Book memory";
        return false;
    }

    std::vector<V1BookEntry> entries;
    for (int i = 0; i < LogBookEntries; ++i)
        entries.push_back(parseEntry(book->Data() + i * LogBookEntrySize));
    int newest = -1;
    for (int i = 0; i < LogBookEntries; ++i) {
        if (!entries[size_t(i)].isEmpty()
            && (newest < 0
                || entries[size_t(i)].diveNumber() > entries[size_t(newest)].diveNumber()))
            newest = i;
    }
    if (newest < 0) {
        qDebug().noquote() << "Log Book Pointer - No correction required, the log book is empty";
        return true;
    }
    const int highest = entries[size_t(newest)].diveNumber();

    bool inOrder = true;
    int previous = highest;
    for (int step = 1; step < LogBookEntries && inOrder; ++step) {
        const V1BookEntry &e = entries[size_t((newest - step + LogBookEntries) % LogBookEntries)];
        if (e.isEmpty())
            continue;
        inOrder = e.diveNumber() < previous;
        previous = e.diveNumber();
    }

    if (inOrder) {
        const quint32 pointer = LogBookBase + quint32(LogBookEntrySize * newest);
        qDebug().noquote() << "Log Book Pointer Correction";
        qDebug().noquote() << "Log book";
        traceEntries(entries);
        if (pointer == m_logBookPointer) {
            qDebug().noquote() << "Log Book Pointer - No correction required";
            return true;
        }
        if (!writeLogBookPointer(pointer))
            return false;
        qDebug().noquote() << QStringLiteral("Log Book Pointer - Original 0x%1 Corrected 0x%2")
                                  .arg(hex4(m_logBookPointer), hex4(pointer));
        m_logBookPointer = pointer;
        return true;
    }

    qDebug().noquote() << "Log Book Correction";
    qDebug().noquote() << "Pre sort log book";
    traceEntries(entries);
    qDebug().noquote()
        << QStringLiteral("Log Book Pointer - Original 0x%1").arg(hex4(m_logBookPointer));
    // The dives in ascending order, then the erased entries as they were.
    std::vector<V1BookEntry> sorted;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(sorted),
                 [](const V1BookEntry &e) { return !e.isEmpty(); });
    const size_t dives = sorted.size();
    std::qsort(sorted.data(), dives, sizeof(V1BookEntry), CompareInts);
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(sorted),
                 [](const V1BookEntry &e) { return e.isEmpty(); });
    qDebug().noquote() << "Post sort log book";
    traceEntries(sorted);
    int k = 0;
    while (sorted[size_t(k)].diveNumber() != highest)
        ++k;
    const quint32 pointer = LogBookBase + quint32(LogBookEntrySize * k);

    // The book is rebuilt from the fields of the sorted entries (dive number, date, time,
    // duration, depth pressure): bytes 12-15 are none of them and are written as 0.
    constexpr int FieldBytes = 12;
    for (int i = 0; i < LogBookEntries; ++i) {
        unsigned char *entry = book->Data() + i * LogBookEntrySize;
        std::copy(sorted[size_t(i)].raw, sorted[size_t(i)].raw + FieldBytes, entry);
        std::fill(entry + FieldBytes, entry + LogBookEntrySize, 0);
    }
    quint8 itemKind = 0;
    int itemStart = 0;
    int itemLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogBookItem, itemKind, itemStart,
                              itemLength);
    for (int offset = 0; offset < LogBookBytes; offset += LogBookWriteSize) {
        if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, itemKind, uint(itemStart + offset),
                                     LogBookWriteSize, book->Data() + offset)) {
            qDebug().noquote() << "Log Book Correction - Write failed";
            return false;
        }
    }
    if (!writeLogBookPointer(pointer))
        return false;
    m_logBookPointer = pointer;
    return true;
}
