// The first generation's download: the fixed transfer areas, the download history that decides
// how much of the log memory is new, and the preparation that reads it.

#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/memoryregionrequest.h"
#include "core/plainfilename.h"
#include "core/safefilewriter.h"
#include "device/downloadfilewriter.h"
#include "device/downloadhistory.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "workerc.h"
#include "workerc_p.h"

#include <QDebug>

#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

using namespace WorkerCDownload;

namespace {

// The history counts the log memory in blocks of this many bytes. The next start is base plus
// block times this size, so block 3 starts at base + 6144.
constexpr int HistoryBlockSize = 2048;

// One fixed transfer area: a request type, its device and the catalogue item(s) it covers.
struct FixedArea
{
    int type;
    // Zero is resolved to the connected display's id in AssignV1Memory; any other value is a
    // device id used as it stands.
    int device; // 0: the display
    // The first and last catalogue items form an inclusive range; when they differ, lookUpArea
    // merges them into one span.
    int firstItem;
    int lastItem;
};

// clang-format off
constexpr FixedArea V1FixedAreas[] = {
    {MemoryRegionDisplaySysInfo,     0,    0,  3},
    {MemoryRegionDisplayCodeVersion, 0,    7,  7},
    {MemoryRegionDisplaySysVars,     0,    8,  8},
    {MemoryRegionDisplayLogBook,     0,    10, 10},
    {MemoryRegionC1SysInfo,          DeviceIds::Controller1, 0,  3},
    {MemoryRegionC1CodeVersion,      DeviceIds::Controller1, 7,  7},
    {MemoryRegionC1SysVars,          DeviceIds::Controller1, 8,  8},
    {MemoryRegionC1LogData,          DeviceIds::Controller1, 13, 13},
    {MemoryRegionC2SysInfo,          DeviceIds::Controller2, 0,  3},
    {MemoryRegionC2CodeVersion,      DeviceIds::Controller2, 7,  7},
    {MemoryRegionC2SysVars,          DeviceIds::Controller2, 8,  8},
    {MemoryRegionC2LogData,          DeviceIds::Controller2, 13, 13},
};
// clang-format on

// The area of one fixed entry. A missing item leaves the values of the lookup before it, as the
// mono display's log-book entry relies on (it has no item 10 and repeats its system variables).
void lookUpArea(const FixedArea &area, uchar device, quint8 &kind, int &start, int &length)
{
    GlobalDeviceList.FindItem(device, area.firstItem, kind, start, length);
    // For several items the length runs from the first item's start to the end of the last. With
    // item 0 at 0x00, length 0x10, and item 3 at 0x30, length 0x08, the length is 0x38. The kind
    // stays the first item's.
    if (area.lastItem != area.firstItem) {
        quint8 lastKind = kind;
        int lastStart = start;
        int lastLength = length;
        GlobalDeviceList.FindItem(device, area.lastItem, lastKind, lastStart, lastLength);
        length = lastStart + lastLength - start;
    }
}

} // namespace

void WorkerC::AssignV1Memory()
{
    // Preparing again within the same connection must not append the twelve fixed areas a second
    // time.
    if (m_v1FixedMemoryAssigned)
        return;
    const uchar display = m_rbData->GetDisplayDeviceId();
    // These are declared outside the loop so a lookup that finds nothing keeps the previous
    // entry's values, which lookUpArea relies on.
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    for (const FixedArea &area : V1FixedAreas) {
        const uchar device = area.device == 0 ? display : uchar(area.device);
        lookUpArea(area, device, kind, start, length);
        auto request = std::make_unique<MemoryRegionRequest>();
        request->Set(area.type, device, kind, start, length);
        // An absent controller still gets its request, filled with 0xFF and marked skipped, so the
        // download passes over it without reading.
        if (device != display && !m_rbData->GetPresent(device)) {
            request->Fill(0xFF);
            request->SetSkip(true);
        }
        // The areas are appended in table order, after any requests already in the list.
        m_memoryRequests.append(std::move(request));
    }
    m_v1FixedMemoryAssigned = true;
    if (traced())
        traceAreas("V1 Logging - Fixed memory assignment", m_memoryRequests, 0,
                   QStringLiteral("Memory %1 %2"));
}

// Sets the inclusive colour log range [m_downloadRangeStart, m_downloadRangeFinish] from base B,
// length L and logging pointer P. It returns false, with both fields left 0, when the planned
// range leaves the log memory.
bool WorkerC::CheckDownloadHistory(bool fullDownload)
{
    quint32 start = 0;
    quint32 finish = 0;
    quint8 kind = 0;
    int base = 0;
    int size = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogDataItem, kind, base, size);
    const quint32 B = quint32(base);
    const quint32 L = quint32(size);
    const quint32 P = m_loggingPointer;
    // Clearing first means every early return leaves start equal to finish unless a range is set
    // below.
    m_downloadRangeStart = m_downloadRangeFinish = 0;

    bool historyValid = false;
    quint32 lastBlock = 0;
    // A full download ignores the history file entirely, so a damaged history cannot hold it back.
    if (!fullDownload) {
        const DownloadHistoryEntry history
            = readDownloadHistory(DownloadHistoryFileName(), B, L, P);
        if (history.found) {
            lastBlock = history.lastBlock;
            qDebug().noquote() << QStringLiteral(
                                      "Download history found, Start 0x%1 Finish 0x%2 Logging "
                                      "Pointer 0x%3, Last Block %4")
                                      .arg(hex8(history.start), hex8(history.finish),
                                           hex8(history.loggingPointer))
                                      .arg(lastBlock);
            if (history.invalidReason)
                qDebug().noquote() << history.invalidReason;
            // Only a history that was both found and valid moves the start past the beginning of
            // memory.
            historyValid = history.valid();
        }
    }

    // A pointer at the base means nothing is logged. The one-address range has start equal to
    // finish, which the download treats as nothing to read.
    if (P == B) {
        m_downloadRangeStart = m_downloadRangeFinish = B;
        qDebug().noquote() << QStringLiteral(
                                  "Download range for log data, Start 0x%1 - Finish 0x%2")
                                  .arg(hex8(B), hex8(B));
        return true;
    }
    // This is the block holding the last byte written. With P = B + 0x1000 it is (0x1000 - 1) /
    // 2048 = 1.
    qDebug().noquote() << QStringLiteral("Colour V1 logging pointer 0x%1 - Download block %2")
                              .arg(hex8(P))
                              .arg((P - B - 1) / HistoryBlockSize);
    quint32 block = 0;
    if (fullDownload) {
        qDebug().noquote() << "Full download selected, starting download at start of memory";
    } else if (historyValid) {
        block = lastBlock;
        qDebug().noquote() << QStringLiteral("Valid history, download starting at 0x%1 - Block %2")
                                  .arg(hex8(B + HistoryBlockSize * block))
                                  .arg(block);
    } else {
        qDebug().noquote() << "Invalid history, starting download at start of memory";
    }
    // The download restarts at the beginning of the history's last block, so that block is read
    // again in full. With B = 0x10000 and block 2, the start is 0x11000.
    start = B + HistoryBlockSize * block;
    // The finish is the last byte written, P - 1. If the history's block starts at or past P, the
    // finish is P itself.
    finish = start < P ? P - 1 : P;
    if (start < B || finish > B + L) {
        qDebug().noquote() << QStringLiteral(
                                  "Download range out of bounds, Start 0x%1 - Finish 0x%2")
                                  .arg(hex8(start), hex8(finish));
        return false;
    }
    m_downloadRangeStart = start;
    m_downloadRangeFinish = finish;
    qDebug().noquote() << QStringLiteral("Download range for log data, Start 0x%1 - Finish 0x%2")
                              .arg(hex8(start), hex8(finish));
    return true;
}

void WorkerC::DownloadV1PrepareDownload(QString downloadDir, bool fullDownload)
{
    // BusyScope keeps the worker marked busy until this method returns, including on every failure
    // path.
    BusyScope busy(this);
    // An abort pressed while nothing ran must not end the next download at once.
    takeDownloadAbort();
    m_downloadDirectory = downloadDir;
    const uchar display = m_rbData->GetDisplayDeviceId();
    bool result = false;
    QString msg;
    quint32 start = 0;
    quint32 finish = 0;
    quint8 kind = 0;

    // Only the colour display uses the history. Its log data is read from the planned range as
    // profile memory.
    if (display == DeviceIds::ColourDisplay) {
        AssignV1Memory();
        int base = 0;
        int size = 0;
        GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, LogDataItem, kind, base, size);
        // The pointers must be read before the bounds check and CheckDownloadHistory, which both
        // use m_loggingPointer.
        if (!GetLoggingPointersColour()) {
            msg = QStringLiteral("Unable to read the logging pointers");
        } else if (m_loggingPointer < quint32(base)
                   || m_loggingPointer > quint32(base) + quint32(size)) {
            // A pointer outside the log memory would plan an area of negative length.
            qDebug().noquote() << QStringLiteral("Logging pointer 0x%1 outside the log data")
                                      .arg(hex8(m_loggingPointer));
            msg = QStringLiteral("Unable to read the logging pointers");
        } else {
            CheckDownloadHistory(fullDownload);
            start = m_downloadRangeStart;
            finish = m_downloadRangeFinish;
            kind = ProfileMemory;
            result = true;
        }
    } else if (display == DeviceIds::MonoDisplay) {
        AssignV1Memory();
        if (!GetLoggingPointersMono()) {
            msg = QStringLiteral("Unable to read the logging pointer");
        } else {
            int first = 0;
            int last = 0;
            GlobalDeviceList.GetItemRange(DeviceIds::MonoDisplay, LogDataItem, first, last);
            GlobalDeviceList.GetItemMemoryKind(DeviceIds::MonoDisplay, LogDataItem, kind);
            start = m_downloadRangeStart = quint32(first);
            finish = m_downloadRangeFinish = quint32(last);
            result = true;
        }
    } else {
        // Without a known display there is nothing to plan from.
        msg = QStringLiteral("Unable to read the logging pointer");
    }

    if (result) {
        // A display log-data request left by an earlier preparation for this display is removed,
        // so the block added below is the only one. At most one request is removed.
        for (int i = 0; i < m_memoryRequests.size(); ++i) {
            quint8 d = 0;
            int k = 0;
            int s = 0;
            int n = 0;
            MemoryRegionRequest *r = m_memoryRequests.at(i);
            if (r->RequestType() == MemoryRegionDisplayLogData && r->GetTarget(d, k, s, n)
                && d == display) {
                m_memoryRequests.removeAt(i);
                break;
            }
        }
        // The range is inclusive, so the length adds one. Start 0x11000 and finish 0x11FFF give
        // 0x1000 bytes.
        AddMemoryBlock(start, finish - start + 1, display, kind);
        // The totals and the time estimate are taken after the block is added, so they count it.
        LogMemoryBlockTotals();
        EstimateDownloadTime();
        msg = tr("Preparation completed");
    }
    emitResult(&WorkerC::DownloadV1PrepareDownloadResult, result, msg);
}

// CheckDownloadHistory reads this path and AppendDownloadHistory writes it, so both depend on
// m_downloadDirectory set by the preceding prepare or download call.
QString WorkerC::DownloadHistoryFileName() const
{
    // Named after the display's serial number, the unit's own text: kept one plain name, whose
    // "_DownloadHistory" stays whole when a long serial is cut.
    return m_downloadDirectory + QLatin1Char('/')
        + PlainFileName::fromText(m_rbData->GetSerialNumber(DeviceIds::ColourDisplay),
                                  QStringLiteral("_DownloadHistory"))
        + QLatin1String(".dat");
}

bool WorkerC::AppendDownloadHistory()
{
    // Only the colour display keeps a history. For any other display there is nothing to record,
    // and this counts as success.
    if (m_rbData->GetDisplayDeviceId() != DeviceIds::ColourDisplay)
        return true;
    // Each line holds the date, the time, the range start, m_historyFinish and the logging
    // pointer, the last three in hex. m_historyFinish is taken before a logging break shortens the
    // range.
    const QString line
        = QStringLiteral("%1,%2,0x%3,0x%4,0x%5\n")
              .arg(m_downloadDateTime.toString(QStringLiteral("yy/MM/dd")),
                   m_downloadDateTime.toString(QStringLiteral("hh:mm:ss")),
                   hex8(m_downloadRangeStart), hex8(m_historyFinish), hex8(m_loggingPointer));
    const QString path = DownloadHistoryFileName();
    const QString name = QFileInfo(path).fileName();
    // Every refusal is shown in the message list and the log, then returns false, so each failure
    // path ends in one call.
    const auto notSaved = [this, &name](SafeFileWriter::Refusal refused) {
        const QString message = DownloadFileWriter::notSavedText(name, refused);
        emit DownloadDownloadMsg(message, false);
        qDebug().noquote() << message;
        return false;
    };
    // Only a regular file is read and replaced: through a link the lines would be read from,
    // and written to, a file outside the download folder.
    const SafeFileWriter::TargetKind target = SafeFileWriter::targetKind(path);
    if (target == SafeFileWriter::TargetKind::NotRegular) {
        qDebug().noquote() << "Download fault, Unable to open the history file";
        return notSaved(SafeFileWriter::Refusal::NotRegular);
    }
    // Read within the history's bound, so a history grown past any real size (or a file swapped
    // in for it) never fills the worker's memory.
    QByteArray content;
    // A missing file leaves the content empty, and the history begins with this line.
    if (target == SafeFileWriter::TargetKind::RegularFile
        && !readDownloadHistoryBytes(path, &content)) {
        qDebug().noquote() << "Download fault, Unable to open the history file";
        return notSaved(SafeFileWriter::Refusal::None);
    }
    content += line.toUtf8();
    // Rewritten aside and renamed, so a failed write never loses the earlier lines.
    SafeFileWriter file(path);
    if (!file.open()) {
        qDebug().noquote() << "Download fault, Unable to open the history file";
        qDebug().noquote() << file.errorString();
        return notSaved(file.refusal());
    }
    if (!file.write(content) || !file.commit()) {
        qDebug().noquote() << "Download fault, Unable to write the history file"
                           << file.errorString();
        // After a failed write or commit the replacement is discarded, and the file on disk keeps
        // its earlier lines.
        file.cancel();
        return notSaved(SafeFileWriter::Refusal::None);
    }
    return true;
}
