// The single-page writers of an upload and the marks they set: the code-validity byte, the
// colour display's boot-loader and display-driver ranges, its 128-byte flash rows, the 4 KiB
// sectors of its SPI memory, and its logging pointer after new code. Every offset into an image
// is checked against the image before it is read.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "device/codevalidity.h"
#include "device/kelcomms.h"
#include "device/logdataring.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Memory-kind codes passed to the comms Read and WriteAndVerify calls; WriteProtectedBlock
// compares its memoryKind argument with FlashMemory to apply the row handling.
constexpr uchar EepromMemory = 2;
constexpr uchar RamMemory = 3;
constexpr uchar FlashMemory = 1;
// One byte at this address in the EEPROM memory holds the code-validity value that SetCodeValidity
// reads and writes.
constexpr unsigned int ValidityAddress = 0;
// Item numbers looked up in GlobalDeviceList for the colour display: the services relocation
// block, the system variables holding the logging pointer, and the log data range.
constexpr int ServicesItem = 15;
constexpr int SysVarsItem = 8;
constexpr int LogDataItem = 13;
// The erased value of the log data start word, read as "not set" and replaced by the start of the
// log data range.
constexpr quint32 UnsetWord = 0xFFFFFFFF;
// Sixteen bytes, that is four little-endian 32-bit range addresses, ending at the last byte of the
// services item.
constexpr int RangeWordsLength = 16;
// Byte offset from the start of the services item to the code's log data start word.
constexpr int LogDataStartOffset = 0x6C;
// One row is two 64-byte pages; the second page of a row needs its head written first.
constexpr quint32 FlashRow = 128;
// The sector size must be a power of two, because WriteSectorBlock rounds an address down with the
// mask ~(SectorSize - 1).
constexpr quint32 SectorSize = 0x1000;
// The logging pointer read and written as five bytes: byte 0 is kept as read and bytes 1 to 4 hold
// the pointer, most significant first.
constexpr int PointerBytes = 5;

// What each validity value writes: to the colour display (-1: its current byte OR 0xF2) and to
// any other device (-1: nothing).
struct ValidityStep
{
    int value;
    const char *name;
    int colourByte;
    int otherByte;
};
// Searched by value in SetCodeValidity; a value with no row here, such as 1 or 6, makes it return
// true without any read or write.
constexpr ValidityStep ValiditySteps[] = {
    {0, "Start of programming", -1, 0xFF},
    {3, "Start of TFT driver", 0xFB, -1},
    {4, "End of TFT driver", 0xF8, -1},
    {5, "Start of SBL", 0xFF, -1},
    {9, "End of programming", CodeValidity::ColourEndOfProgramming, CodeValidity::EndOfProgramming},
};
// For value 0 on the colour display these bits are ORed into the byte read back, so any bits
// already set stay set: a current 0x05 becomes 0xF7.
constexpr uchar StartOfProgrammingBits = 0xF2;

// Colour display RAM items set before the display driver is marked complete.
struct RamItem
{
    unsigned int address;
    unsigned char bytes[6];
};
// Written only for value 4, after the current byte is read and before the new validity byte is
// written; each item is six bytes at its RAM address.
constexpr RamItem DriverRamItems[] = {
    {0x2A5, {0xFF, 0xFF, 0x17, 0x00, 0x00, 0x17}},
    {0x2C1, {0x00, 0x00, 0x17, 0xFF, 0xFF, 0x17}},
    {0x2E0, {0x00, 0x00, 0x17, 0xFF, 0xFF, 0x17}},
};

// Assembles four bytes least significant first, so bytes 78 56 34 12 give 0x12345678; callers
// check that offset + 3 lies inside the image.
quint32 wordLE(const QByteArray &image, qint64 offset)
{
    const auto b = [&image, offset](int i) { return quint32(quint8(image.at(int(offset) + i))); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// Length of page `page` of an image of `size` bytes: 64, less for a short last page.
int pageLength(qint64 size, int page, int pages)
{
    // With a 64-byte page, a 200-byte image has four pages and rest 8, so page 3 is 8 bytes long;
    // a 192-byte image has rest 0, so its last page is a full 64.
    const int rest = int(size % UploadData::PageSize);
    return page == pages - 1 && rest != 0 ? rest : UploadData::PageSize;
}

} // namespace

// Lets the next firmware upload write the SBL and TFT validity marks again, since
// WriteProtectedBlock writes each of them once while its flag is false.
void WorkerC::clearProgrammingMarks()
{
    m_sblMark = m_tftStartMark = m_tftEndMark = false;
}

// Returns false for a bad slot or a failed read or write, and true once the byte is written or
// when nothing needs writing; pageAddress only appears in the trace.
bool WorkerC::SetCodeValidity(int value, int slot, quint32 pageAddress)
{
    if (!m_uploadData || slot < 0 || slot >= UploadData::SlotCount)
        return false;
    const ValidityStep *step = nullptr;
    for (const ValidityStep &s : ValiditySteps) {
        if (s.value == value)
            step = &s;
    }
    if (!step)
        return true;
    const uchar device = uchar(m_uploadData->m_slots[slot].m_deviceId);
    // Logs the transport's last error and yields false, so "write || failed()" returns the write's
    // failure as false.
    const auto failed = [this] {
        qDebug().noquote() << QStringLiteral("Code Validity write failed.  Error - %1")
                                  .arg(m_comms->GetLastError());
        return false;
    };

    // Other devices only have a byte for values 0 and 9; the other steps succeed there without any
    // write.
    if (device != DeviceIds::ColourDisplay) {
        if (step->otherByte < 0)
            return true;
        const unsigned char byte = uchar(step->otherByte);
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("SetCodeValidity - Display Mono or Controller, New value 0x%1")
                       .arg(ToHex(byte, 2));
        return m_comms->WriteAndVerify(device, EepromMemory, ValidityAddress, 1, &byte) || failed();
    }

    // On the colour display a repeat of the last non-zero value is skipped, while value 0 always
    // reads and rewrites the byte.
    if (value != 0 && value == m_lastColourValidity)
        return true;
    m_lastColourValidity = value;
    unsigned char current = 0;
    // The current byte is needed for value 0, whose new byte keeps its bits, and for the trace.
    if (!m_comms->Read(device, EepromMemory, ValidityAddress, 1, &current))
        return failed();
    if (value == 4) {
        if (traced())
            qCDebug(detailLogging).noquote() << "Pre setting display colour ram items";
        for (const RamItem &item : DriverRamItems) {
            if (!m_comms->WriteAndVerify(device, RamMemory, item.address, int(sizeof item.bytes),
                                         item.bytes))
                return failed();
        }
    }
    if (traced()) {
        if (pageAddress == 0)
            qCDebug(detailLogging).noquote()
                << QStringLiteral("SetCodeValidity - Current value 0x%1").arg(ToHex(current, 2));
        else
            qCDebug(detailLogging).noquote()
                << QStringLiteral("SetCodeValidity - Current value 0x%1, Memory "
                                  "address 0x%2")
                       .arg(ToHex(current, 2), ToHex(pageAddress, 8));
    }
    const unsigned char byte
        = step->colourByte < 0 ? uchar(current | StartOfProgrammingBits) : uchar(step->colourByte);
    if (!m_comms->WriteAndVerify(device, EepromMemory, ValidityAddress, 1, &byte))
        return failed();
    if (traced())
        qCDebug(detailLogging).noquote() << QStringLiteral("SetCodeValidity - %1, New value 0x%2")
                                                .arg(QLatin1String(step->name), ToHex(byte, 2));
    return true;
}

// The boot-loader and display-driver ranges a colour-display firmware names in its services
// relocation block: SBL start, SBL end, TFT start, TFT end. False when the image does not hold
// that block.
bool WorkerC::codeRanges(int slot, quint32 ranges[4]) const
{
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    int first = 0;
    int last = 0;
    if (!GlobalDeviceList.GetItemRange(DeviceIds::ColourDisplay, ServicesItem, first, last))
        return false;
    // End is the image offset of the item's last byte: with code starting at 0x1000 and the item
    // ending at 0x10FF, end is 0xFF, begin 0xF0, and the words are read at 0xF0, 0xF4, 0xF8 and
    // 0xFC.
    const qint64 end = qint64(quint32(last)) - qint64(s.m_codeStart);
    const qint64 begin = end - RangeWordsLength + 1;
    // All sixteen bytes must lie inside the image, or no range is returned and the block write
    // fails.
    if (begin < 0 || end >= s.m_code.size())
        return false;
    for (int i = 0; i < 4; ++i)
        ranges[i] = wordLE(s.m_code, begin + 4 * i);
    return true;
}

// Writes one page of the code image to codeStart plus its offset; for colour-display firmware it
// may skip the page or set validity marks first, and for colour flash it may write a row head
// first.
bool WorkerC::WriteProtectedBlock(int slot, int page, int memoryKind)
{
    if (!m_uploadData || slot < 0 || slot >= UploadData::SlotCount)
        return false;
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    const qint64 size = s.codeSize();
    const qint64 offset = qint64(page) * UploadData::PageSize;
    // The size check against the buffer keeps the memcpy below inside the image.
    if (page < 0 || page >= s.m_codePageCount || offset >= size || size > s.m_code.size()) {
        qDebug().noquote() << QStringLiteral("Block %1 lies outside the code image").arg(page);
        return false;
    }
    const int length = pageLength(size, page, s.m_codePageCount);
    // Zero-filled, but only length bytes are sent, so a short last page writes only its own bytes.
    unsigned char data[UploadData::PageSize] = {};
    std::memcpy(data, s.m_code.constData() + offset, size_t(length));
    const quint32 address = s.m_codeStart + quint32(offset);
    const uchar device = uchar(s.m_deviceId);
    const bool colour = device == DeviceIds::ColourDisplay;

    if (colour && m_uploadData->m_fileType == UploadData::FileTypeFirmware) {
        quint32 r[4] = {};
        if (!codeRanges(slot, r)) {
            qDebug().noquote() << "Code ranges not available in the firmware image";
            return false;
        }
        // The ranges are traced at most once, since m_rangeNoted is set whether or not tracing is
        // on.
        if (!m_rangeNoted && traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("SBL Start 0x%1, SBL End 0x%2, TFT Start 0x%3, "
                                  "TFT End 0x%4")
                       .arg(ToHex(r[0], 6), ToHex(r[1], 6), ToHex(r[2], 6), ToHex(r[3], 6));
        m_rangeNoted = true;
        const bool inSbl = address >= r[0] && address <= r[1];
        // A page in the inclusive SBL range is not written when bridge details are invalid or the
        // handset is Bluetooth, yet the call reports success so the upload goes on.
        if (inSbl && (!m_comms->IsBridgeDetailsValid() || m_comms->IsBluetoothHandset())) {
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Skipping block %1 write to address %2 due to SBL protection")
                           .arg(page)
                           .arg(ToHex(address, 8));
            return true;
        }
        // While m_fix is set, no validity marks are written; otherwise each mark is written before
        // the first page that reaches its range, and its SetCodeValidity result is not checked.
        if (!m_uploadData->m_fix) {
            if (inSbl && !m_sblMark) {
                SetCodeValidity(5, slot, address);
                m_sblMark = true;
            }
            if (address >= r[2] && address <= r[3] && !m_tftStartMark) {
                SetCodeValidity(3, slot, address);
                m_tftStartMark = true;
            }
            // A page at exactly TFT end matches both tests, so on that page value 3 is written,
            // then value 4.
            if (address >= r[3] && !m_tftEndMark) {
                SetCodeValidity(4, slot, address);
                m_tftEndMark = true;
            }
        }
    }

    const bool colourFlash = colour && memoryKind == FlashMemory;
    // A head is needed when a page starts inside a row (address 0x10C0 is 64 into the row at
    // 0x1080), the head address cannot underflow, and the page written just before was not that
    // row's head.
    if (colourFlash && address % FlashRow != 0 && address >= UploadData::PageSize
        && !m_flashRowStarted) {
        // A row is programmed from its head: the skipped first half is written as an empty head.
        unsigned char head[UploadData::PageSize] = {0xFF};
        if (!m_comms->WriteAndVerify(device, FlashMemory, address - UploadData::PageSize,
                                     UploadData::PageSize, head))
            return false;
    }
    if (!m_comms->WriteAndVerify(device, uchar(memoryKind), address, length, data))
        return false;
    // Set after a page that begins a row, so the page that follows in the same row is written
    // without a filler head.
    if (colourFlash)
        m_flashRowStarted = address % FlashRow == 0;
    return true;
}

// Writes one page of the SPI image to spiStart plus its offset, first marking its 4 KiB sector
// begun when the page is the first one past the last sector begun.
bool WorkerC::WriteSectorBlock(int slot, int page, int memoryKind)
{
    if (!m_uploadData || slot < 0 || slot >= UploadData::SlotCount)
        return false;
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    const qint64 size = s.spiSize();
    const qint64 offset = qint64(page) * UploadData::PageSize;
    if (page < 0 || page >= s.m_spiPageCount || offset >= size || size > s.m_spi.size()) {
        qDebug().noquote() << QStringLiteral("Block %1 lies outside the SPI image").arg(page);
        return false;
    }
    const int length = pageLength(size, page, s.m_spiPageCount);
    unsigned char data[UploadData::PageSize] = {};
    std::memcpy(data, s.m_spi.constData() + offset, size_t(length));
    const quint32 address = s.m_spiStart + quint32(offset);
    const uchar device = uchar(s.m_deviceId);
    // m_sectorMark holds the last address of the sector last begun, so later pages inside it skip
    // this step.
    if (address > m_sectorMark) {
        // A sector is programmed from its start: mark it begun when the image starts later.
        const quint32 sector = address & ~(SectorSize - 1);
        if (address != sector) {
            const unsigned char begun = 0xFF;
            if (!m_comms->WriteAndVerify(device, uchar(memoryKind), sector, 1, &begun))
                return false;
        }
        m_sectorMark = sector + SectorSize - 1;
    }
    return m_comms->WriteAndVerify(device, uchar(memoryKind), address, length, data);
}

// Reads the log data start word that the code image holds inside its services block and classifies
// it; every early return gives the default-built result.
WorkerC::CodeLogDataStart WorkerC::codeLogDataStart(int slot) const
{
    CodeLogDataStart result;
    if (!m_uploadData || slot < 0 || slot >= UploadData::SlotCount)
        return result;
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    int services = 0;
    int dataStart = 0;
    int dataLast = 0;
    if (s.m_deviceId != DeviceIds::ColourDisplay
        || !GlobalDeviceList.GetItemStart(DeviceIds::ColourDisplay, ServicesItem, services)
        || !GlobalDeviceList.GetItemRange(DeviceIds::ColourDisplay, LogDataItem, dataStart,
                                          dataLast)) {
        return result;
    }
    // With the services item at 0x2000 and the code starting at 0x1000, the word is read at image
    // offset 0x106C.
    const qint64 offset = qint64(services) - qint64(s.m_codeStart) + LogDataStartOffset;
    if (s.m_codeStart > quint32(services) || offset + 4 > s.m_code.size())
        return result;
    result.value = wordLE(s.m_code, offset);
    // An image without data there leaves the word erased, as the unit's own unset word is.
    const bool unset = result.value == UnsetWord;
    result.start = unset ? quint32(dataStart) : result.value;
    // The end passed to isUsableStart is one past the last log byte, so the range is half-open.
    const bool usable = unset
        || LogDataRing::isUsableStart(result.value, quint32(dataStart), quint32(dataLast) + 1);
    // The pictures and fonts the file writes into the display's SPI memory must lie below the
    // log: the log would write over them, and they over the unit's dives.
    if (usable && s.m_spiPresent && s.m_spiStart <= s.m_spiEnd && s.m_spiStart <= quint32(dataLast)
        && s.m_spiEnd >= result.start) {
        result.picturesInLog = true;
        result.picturesFirst = s.m_spiStart;
        result.picturesLast = s.m_spiEnd;
    }
    // Overlapping pictures make even a valid start unusable; otherwise an erased word reads as
    // Unset and any other word as Usable.
    if (!usable || result.picturesInLog)
        result.kind = CodeLogDataStart::Unusable;
    else
        result.kind = unset ? CodeLogDataStart::Unset : CodeLogDataStart::Usable;
    return result;
}

// Picks one of three messages: a start outside the log or off its grid, an unset start whose
// default log meets the pictures, or a set start whose log meets them.
QString WorkerC::unusableLogDataStartText(int slot, const CodeLogDataStart &code) const
{
    const QString device = DeviceTypeName(uchar(m_uploadData->m_slots[slot].m_deviceId));
    if (!code.picturesInLog)
        return tr("Error, the log data start 0x%1 of the %2 code is unusable (outside the log "
                  "memory or off its 2048-byte grid)")
            .arg(ToHex(code.value, 8), device);
    const QString pictures = QStringLiteral("0x%1 - 0x%2")
                                 .arg(ToHex(code.picturesFirst, 8), ToHex(code.picturesLast, 8));
    if (code.value == UnsetWord)
        return tr("Error, the log data start of the %1 code is not set, so its log would start at "
                  "0x%2 and hold its pictures at %3")
            .arg(device, ToHex(code.start, 8), pictures);
    return tr("Error, the log data start 0x%1 of the %2 code is unusable (the log memory from "
              "there holds its pictures at %3)")
        .arg(ToHex(code.value, 8), device, pictures);
}

// A message of the upload, also written to the diagnostic log as one line.
void WorkerC::tellUpload(const QString &message)
{
    // The "~~~" separator becomes " - " only in the log line; the signal carries the message
    // unchanged.
    qDebug().noquote() << QString(message).replace(QStringLiteral("~~~"), QStringLiteral(" - "));
    emit UploadUploadFileMsg(message);
}

// Run before anything is written: the first slot present whose start is unusable stops the upload
// with a message and false, and any other file type passes.
bool WorkerC::checkCodeLogDataStarts()
{
    if (!m_uploadData || m_uploadData->GetFileType() != UploadData::FileTypeFirmware)
        return true;
    for (int slot = 0; slot < UploadData::SlotCount; ++slot) {
        if (!m_uploadData->m_slots[slot].m_blockPresent)
            continue;
        const CodeLogDataStart start = codeLogDataStart(slot);
        if (start.kind == CodeLogDataStart::Unusable) {
            tellUpload(unusableLogDataStartText(slot, start) + QStringLiteral("~~~")
                       + tr("Nothing is written, the unit keeps its code and its dives"));
            return false;
        }
    }
    return true;
}

// Raises the colour display's logging pointer to the code's log data start after new code; returns
// false on failed reads or writes, or when the start is missing or unusable.
bool WorkerC::WriteLoggingPointer(int slot)
{
    if (!m_uploadData || slot < 0 || slot >= UploadData::SlotCount)
        return false;
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    if (s.m_deviceId != DeviceIds::ColourDisplay)
        return false;
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, SysVarsItem, kind, start, length);
    unsigned char bytes[PointerBytes] = {};
    if (!m_comms->Read(DeviceIds::ColourDisplay, kind, uint(start), PointerBytes, bytes)) {
        qDebug().noquote() << "Read logging pointer failed";
        return false;
    }
    const CodeLogDataStart code = codeLogDataStart(slot);
    if (code.kind == CodeLogDataStart::NotInImage) {
        qDebug().noquote() << "Services relocation not available";
        return false;
    }
    // A pointer the log-book read would refuse leaves the unit's dives unreadable: it is never
    // written, whatever else the upload wrote.
    const quint32 current = GetU32BE(bytes + 1);
    if (code.kind == CodeLogDataStart::Unusable) {
        tellUpload(
            unusableLogDataStartText(slot, code) + QStringLiteral("~~~")
            + tr("Logging pointer left at 0x%1, the dives stay readable").arg(ToHex(current, 8)));
        return false;
    }
    const quint32 logDataStart = code.start;
    // The pointer is only raised: one already at or past the log start is left as it is.
    if (current >= logDataStart)
        return true;
    qDebug().noquote() << QString::asprintf("Logging Pointer was 0x%08X", current);
    // A pointer of 0x00010000 with a start of 0x00020000 writes bytes 1 to 4 as 00 02 00 00 and
    // keeps byte 0 as read.
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = uchar(logDataStart >> (24 - 8 * i));
    qDebug().noquote() << QString::asprintf(
        "Logging Pointer set to 0x%02X 0x%02X 0x%02X 0x%02X = 0x%08X", bytes[1], bytes[2], bytes[3],
        bytes[4], logDataStart);
    if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, kind, uint(start), PointerBytes,
                                 bytes)) {
        qDebug().noquote() << "Write logging pointer failed";
        return false;
    }
    if (traced())
        qCDebug(detailLogging).noquote() << "Write logging pointer adjusted";
    return true;
}
