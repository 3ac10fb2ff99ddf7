/*
 * Holds the copies of device memory that one log carries, one byte buffer per region, sized from
 * the DeviceList catalogue and filled from "B0" address / "B1" data line pairs. The constructor
 * sizes every region once. loadMemoryBlock then matches each pair to the first RegionTable row for
 * its device whose address, memory kind where required, and line-length rule hold, and decodes the
 * hex pairs into that buffer. After the last block, decodeSystemInformation derives status bytes,
 * texts and upgrade histories for three slots: display, C1 and C2. m_displayId, taken from the
 * last display address line seen, picks the mono or the colour region wherever both exist.
 */
#include "logmodel/logmemoryimage.h"

#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "logmodel/boundedbytes.h"

#include <QStringList>

#include <algorithm>

namespace {

// Exact takes a data line of exactly two hex digits per region byte plus the overhead. AtLeast
// also takes longer lines, of which only the region's bytes are read.
enum class LengthRule { Exact, AtLeast };

// One row of the region table. firstItem and lastItem are catalogue item numbers passed to
// DeviceList::FindItem. kindMustMatch adds the address line's memory-kind field to the match.
struct RegionLayout
{
    // Index into m_regions; the table's row order matters only for matching, not for storage.
    ImageRegion region;
    int deviceId;
    int firstItem;
    // A range larger than one item spans from the first item's start to the last item's end.
    int lastItem; // the same as firstItem for a single-item region
    // Together with the region's allocated size, decides which data-line lengths are accepted.
    LengthRule rule;
    // When false, any memory kind on the address line matches.
    bool kindMustMatch;
};

// In matching order per device: the first region whose address (and, where required, memory
// kind) matches and whose data-line rule holds receives the block. ColourLogBook and
// ColourLogBookRecord share their address; only the data line's length tells them apart.
constexpr RegionLayout RegionTable[] = {
    {DisplaySysInfo, DeviceIds::MonoDisplay, 0, 3, LengthRule::Exact, false},
    {ColourSysInfo, DeviceIds::ColourDisplay, 0, 3, LengthRule::AtLeast, false},
    {C1SysInfo, DeviceIds::Controller1, 0, 3, LengthRule::AtLeast, false},
    {C2SysInfo, DeviceIds::Controller2, 0, 3, LengthRule::AtLeast, false},
    {DisplayCodeVersion, DeviceIds::MonoDisplay, 7, 7, LengthRule::AtLeast, false},
    {ColourCodeVersion, DeviceIds::ColourDisplay, 7, 7, LengthRule::AtLeast, false},
    {C1CodeVersion, DeviceIds::Controller1, 7, 7, LengthRule::AtLeast, false},
    {C2CodeVersion, DeviceIds::Controller2, 7, 7, LengthRule::AtLeast, false},
    {DisplayBootLoader, DeviceIds::MonoDisplay, 18, 18, LengthRule::AtLeast, false},
    {ColourBootLoader, DeviceIds::ColourDisplay, 18, 18, LengthRule::AtLeast, false},
    {C1BootLoader, DeviceIds::Controller1, 18, 18, LengthRule::AtLeast, false},
    {C2BootLoader, DeviceIds::Controller2, 18, 18, LengthRule::AtLeast, false},
    {DisplayEeprom, DeviceIds::MonoDisplay, 8, 8, LengthRule::AtLeast, false},
    {ColourEeprom, DeviceIds::ColourDisplay, 8, 8, LengthRule::AtLeast, true},
    {ColourEepromHigh, DeviceIds::ColourDisplay, 9, 9, LengthRule::AtLeast, true},
    {C1Eeprom, DeviceIds::Controller1, 8, 8, LengthRule::AtLeast, false},
    {C2Eeprom, DeviceIds::Controller2, 8, 8, LengthRule::AtLeast, false},
    {ColourLogBook, DeviceIds::ColourDisplay, 10, 10, LengthRule::Exact, true},
    {ColourProfileLogBook, DeviceIds::ColourDisplay, 11, 11, LengthRule::AtLeast, true},
    {ColourLogBookRecord, DeviceIds::ColourDisplay, 12, 12, LengthRule::Exact, true},
    {C1LogData, DeviceIds::Controller1, 13, 13, LengthRule::AtLeast, false},
    {C2LogData, DeviceIds::Controller2, 13, 13, LengthRule::AtLeast, false},
};
// allocateRegions and loadMemoryBlock index m_regions by each row's region, so a missing row would
// leave that region with an empty buffer that is never loaded.
static_assert(sizeof(RegionTable) / sizeof(RegionTable[0]) == ImageRegionCount,
              "one table row per region");

// Address line: "B0", device id, memory kind, 8-digit address, check pair.
constexpr int DeviceIdPos = 2;
// Two hex digits, compared with the catalogue item's kind for rows with kindMustMatch.
constexpr int MemoryKindPos = 4;
// Eight hex digits, compared with the catalogue start of the row's first item.
constexpr int AddressPos = 6;
constexpr int AddressDigits = 8;
// Data line: "B1", the bytes as hex pairs, check pair.
constexpr int DataPos = 2;
// "B1" before the bytes plus the check pair after them. For example, a 16-byte region needs 2 × 16
// + 4 = 36 characters.
constexpr int DataLineOverhead = 4;

// Code-version blocks hold three date bytes followed by five version bytes.
constexpr int CodeVersionSize = 8;
// Marks an unused upgrade-history record; it also fills every history slot until it is decoded.
constexpr unsigned char EmptyHistoryCode = 0xFF;
// Each upgrade-history record is one code byte followed by a 16-bit value read by
// BoundedBytes::u16.
constexpr int HistoryRecordSize = 3;
// Upgrade-history codes that this program writes for firmware and user-information updates;
// every other code records a unit option.
constexpr int FirmwareUpgradeCode = 0xFE;
// Skipped by unitOptionCode, together with FirmwareUpgradeCode and EmptyHistoryCode.
constexpr int UserInformationUpgradeCode = 0xFA;

// A fixed-width field of an address line; 0 unless all its digits are there and hexadecimal
// (no signs, blanks or prefixes: a damaged line must not address another region).
int hexField(const QString &line, int pos, int digits)
{
    // A short line reads as 0 rather than reading past its end.
    if (line.size() < pos + digits)
        return 0;
    quint32 value = 0;
    for (int i = 0; i < digits; ++i) {
        // HexDigitValue returns a negative value for a non-hex character, which makes the whole
        // field 0. For example, "1F" gives 0x1F = 31.
        const int nibble = HexDigitValue(line.at(pos + i).unicode());
        if (nibble < 0)
            return 0;
        value = (value << 4) | quint32(nibble);
    }
    return static_cast<int>(value);
}

// 0 for the display, 1 for C1, 2 for C2, -1 for any other device id.
int deviceSlot(int deviceId)
{
    switch (deviceId) {
    case DeviceIds::MonoDisplay:
    case DeviceIds::ColourDisplay:
        return 0;
    case DeviceIds::Controller1:
        return 1;
    case DeviceIds::Controller2:
        return 2;
    default:
        return -1;
    }
}

// A function-local static built on first use, so systemInformation can return a reference for an
// unknown device id.
const SystemInformationTexts &emptyTexts()
{
    static const SystemInformationTexts texts;
    return texts;
}

} // namespace

// allocateRegions needs the catalogue, so m_deviceList is created first, in the initialiser list.
LogMemoryImage::LogMemoryImage() : m_deviceList(std::make_unique<DeviceList>(nullptr))
{
    // Every history slot starts as empty (code 0xFF, value 0), so the accessors return empty
    // records before any decode.
    allocateRegions();
    for (auto &deviceHistory : m_history)
        for (auto &entry : deviceHistory)
            entry = UpgradeHistoryEntry {EmptyHistoryCode, 0};
}

LogMemoryImage::~LogMemoryImage() = default;

// Sizes each region from the catalogue; a region whose first item is unknown gets an empty buffer.
// For the four system-information items, a first item at 0x10 of length 0x20 and a last item at
// 0x60 of length 0x10 give 0x60 + 0x10 − 0x10 = 0x60 bytes.
void LogMemoryImage::allocateRegions()
{
    for (const RegionLayout &layout : RegionTable) {
        quint8 kind = 0;
        int firstStart = 0;
        int firstLength = 0;
        int size = 0;
        if (m_deviceList->FindItem(layout.deviceId, layout.firstItem, kind, firstStart,
                                   firstLength)) {
            size = firstLength;
            int lastStart = 0;
            int lastLength = 0;
            if (layout.lastItem != layout.firstItem
                && m_deviceList->FindItem(layout.deviceId, layout.lastItem, kind, lastStart,
                                          lastLength))
                size = lastStart + lastLength - firstStart;
        }
        // A last item starting before the first would give a negative span; it is clamped to an
        // empty buffer.
        m_regions[layout.region].bytes.assign(std::max(size, 0), 0);
        m_regions[layout.region].loaded = false;
    }
}

// Status bytes, texts and histories stay as they were until the next decodeSystemInformation.
void LogMemoryImage::clear()
{
    for (Region &region : m_regions) {
        // Zeroing matters because regionByte and logBookLayout2Entry read a region's bytes without
        // checking whether it was loaded.
        std::fill(region.bytes.begin(), region.bytes.end(), 0);
        region.loaded = false;
    }
    // With no display block in the next load, m_displayId stays 0 and the mono regions are chosen.
    m_displayId = 0;
}

// A block that matches no row is dropped silently.
void LogMemoryImage::loadMemoryBlock(const QString &addressLine, const QString &dataLine)
{
    const int deviceId = hexField(addressLine, DeviceIdPos, 2);
    const int memoryKind = hexField(addressLine, MemoryKindPos, 2);
    const int address = hexField(addressLine, AddressPos, AddressDigits);
    // Set before the region search, so a display address line with no matching region still
    // selects mono or colour.
    if (deviceId == DeviceIds::MonoDisplay || deviceId == DeviceIds::ColourDisplay)
        m_displayId = deviceId;

    const qsizetype length = dataLine.size();
    for (const RegionLayout &layout : RegionTable) {
        if (layout.deviceId != deviceId)
            continue;
        quint8 itemKind = 0;
        int itemStart = 0;
        int itemLength = 0;
        // An item missing from the catalogue can never match, whatever the line says.
        if (!m_deviceList->FindItem(deviceId, layout.firstItem, itemKind, itemStart, itemLength))
            continue;
        if (address != itemStart || (layout.kindMustMatch && memoryKind != itemKind))
            continue;
        Region &region = m_regions[layout.region];
        // The required length comes from the buffer size fixed by allocateRegions. Two regions at
        // one address are therefore told apart by size under the Exact rule.
        const qsizetype needed = 2 * qsizetype(region.bytes.size()) + DataLineOverhead;
        const bool fits = layout.rule == LengthRule::Exact ? length == needed : length >= needed;
        if (!fits)
            continue; // only the two log-book regions share an address; the next one may fit
        // Only the first row that fits receives the block; later rows are not tried.
        storeDataLine(region, dataLine);
        return;
    }
}

// The length check in loadMemoryBlock guarantees at least two characters per region byte after
// DataPos, so this loop stays inside the line.
void LogMemoryImage::storeDataLine(Region &region, const QString &dataLine)
{
    // Set even when some pairs are not hex; such pairs store 0.
    region.loaded = true;
    const QChar *text = dataLine.constData() + DataPos;
    for (unsigned char &byte : region.bytes) {
        const int high = HexDigitValue(text[0].unicode());
        const int low = HexDigitValue(text[1].unicode());
        byte = (high < 0 || low < 0) ? 0 : static_cast<unsigned char>((high << 4) | low);
        text += 2;
    }
}

bool LogMemoryImage::isLoaded(ImageRegion region) const
{
    // Out-of-range region values count as not loaded instead of indexing past m_regions.
    return region >= 0 && region < ImageRegionCount && m_regions[region].loaded;
}

int LogMemoryImage::regionSize(ImageRegion region) const
{
    if (region < 0 || region >= ImageRegionCount)
        return 0;
    return int(m_regions[region].bytes.size());
}

BoundedBytes LogMemoryImage::view(ImageRegion region) const
{
    if (region < 0 || region >= ImageRegionCount)
        return BoundedBytes(nullptr, 0);
    return BoundedBytes(m_regions[region].bytes.data(), int(m_regions[region].bytes.size()));
}

// Does not check loaded; an unloaded region reads as zeros, because allocateRegions and clear zero
// its bytes.
unsigned char LogMemoryImage::regionByte(ImageRegion region, int pos) const
{
    return view(region).at(pos);
}

unsigned char LogMemoryImage::controller1LogByte(int pos) const
{
    // An explicit 0 when the log carried no C1 log data.
    return isLoaded(C1LogData) ? regionByte(C1LogData, pos) : 0;
}

unsigned char LogMemoryImage::controller2LogByte(int pos) const
{
    return isLoaded(C2LogData) ? regionByte(C2LogData, pos) : 0;
}

int LogMemoryImage::statusByte(int deviceId) const
{
    // Before decodeSystemInformation runs, every status byte is 0.
    const int slot = deviceSlot(deviceId);
    return slot < 0 ? 0 : m_statusBytes[slot];
}

bool LogMemoryImage::sysInfoBit7(int deviceId) const
{
    return statusByte(deviceId) & 0x80;
}

bool LogMemoryImage::sysInfoBit6(int deviceId) const
{
    return statusByte(deviceId) & 0x40;
}

bool LogMemoryImage::controllerSysInfoBit0(int deviceId) const
{
    // The display ids return false before their status byte is read at all.
    if (deviceId != DeviceIds::Controller1 && deviceId != DeviceIds::Controller2)
        return false;
    return statusByte(deviceId) & 0x01;
}

int LogMemoryImage::logBookCapacity() const
{
    // Format 0 or 1 selects layout 1; format 2 and above selects layout 2.
    return m_loggingFormat < 2 ? LogBookLayout::Layout1Capacity : LogBookLayout::Layout2Capacity;
}

bool LogMemoryImage::logBookEntry(int index, LogBookEntry &entry) const
{
    if (index < 0 || index >= logBookCapacity())
        return false;
    // The capacity check above uses the same format test, so each layout function sees only
    // indices within its own capacity.
    return m_loggingFormat < 2 ? logBookLayout1Entry(index, entry)
                               : logBookLayout2Entry(index, entry);
}

bool LogMemoryImage::logBookLayout1Entry(int index, LogBookEntry &entry) const
{
    if (index < 0 || index >= LogBookLayout::Layout1Capacity)
        return false;
    // Both layouts sit at EEPROM address 0x100: the colour display's copy starts there, the mono
    // display's copy is the whole EEPROM.
    constexpr int MonoLogBookOffset = 0x100;
    // Falls to the mono path whenever the colour display was not seen, including when no display
    // block was loaded.
    const bool colour = m_displayId == DeviceIds::ColourDisplay;
    const ImageRegion region = colour ? ColourLogBook : DisplayEeprom;
    if (!isLoaded(region))
        return false;
    // For example, mono entry 3 starts at 0x100 + 3 × Layout1EntrySize in the EEPROM copy.
    const int offset = (colour ? 0 : MonoLogBookOffset) + LogBookLayout::Layout1EntrySize * index;
    return LogBookLayout::decodeLayout1(view(region), offset, entry);
}

bool LogMemoryImage::logBookLayout2Entry(int index, LogBookEntry &entry) const
{
    if (index < 0 || index >= LogBookLayout::Layout2Capacity)
        return false;
    // An absent profile log book reads as zeros: every entry is unused.
    return LogBookLayout::decodeLayout2(view(ColourProfileLogBook),
                                        LogBookLayout::Layout2EntrySize * index, entry);
}

ImageRegion LogMemoryImage::displaySysInfoRegion() const
{
    // m_displayId of 0 gives DisplaySysInfo.
    return m_displayId == DeviceIds::ColourDisplay ? ColourSysInfo : DisplaySysInfo;
}

// Slot order 0, 1, 2 matches deviceSlot, so the accessors find each device's results by the same
// index.
void LogMemoryImage::decodeSystemInformation()
{
    const ImageRegion regions[3] = {displaySysInfoRegion(), C1SysInfo, C2SysInfo};
    for (int slot = 0; slot < 3; ++slot) {
        const ImageRegion region = regions[slot];
        const bool colour = region == ColourSysInfo;
        auto &history = m_history[slot];
        // Clears the previous load's history before reading, so a region absent this time leaves
        // an empty history.
        for (auto &entry : history)
            entry = UpgradeHistoryEntry {EmptyHistoryCode, 0};
        m_historyCount[slot] = 0;
        if (!isLoaded(region)) {
            // An absent region also clears its texts and status byte, so no value from the
            // previous load remains.
            m_texts[slot].clear();
            m_statusBytes[slot] = 0;
            continue;
        }
        const BoundedBytes bytes = view(region);
        m_statusBytes[slot] = bytes.at(SystemInformationTexts::StatusBytePos);
        m_texts[slot].decode(bytes, colour);
        const int historyPos = colour ? SystemInformationTexts::ColourUpgradeHistoryPos
                                      : SystemInformationTexts::UpgradeHistoryPos;
        for (int k = 0; k < UpgradeHistorySize; ++k) {
            // For example, record 2 of a colour display starts 6 bytes after
            // ColourUpgradeHistoryPos.
            const int pos = historyPos + HistoryRecordSize * k;
            const unsigned char code = bytes.at(pos);
            // Records stay in their own slots rather than being packed. The count can therefore be
            // lower than the highest used slot plus one.
            if (code == EmptyHistoryCode)
                continue;
            history[k] = UpgradeHistoryEntry {code, bytes.u16(pos + 1)};
            ++m_historyCount[slot];
        }
    }
}

const SystemInformationTexts &LogMemoryImage::systemInformation(int deviceId) const
{
    const int slot = deviceSlot(deviceId);
    if (slot < 0)
        return emptyTexts();
    return m_texts[slot];
}

int LogMemoryImage::upgradeHistoryCount(int deviceId) const
{
    const int slot = deviceSlot(deviceId);
    return slot < 0 ? 0 : m_historyCount[slot];
}

UpgradeHistoryEntry LogMemoryImage::upgradeHistoryEntry(int deviceId, int index) const
{
    const int slot = deviceSlot(deviceId);
    // Any id or index out of range gives an empty record (0xFF, 0).
    if (slot < 0 || index < 0 || index >= UpgradeHistorySize)
        return UpgradeHistoryEntry {EmptyHistoryCode, 0};
    return m_history[slot][index];
}

int LogMemoryImage::unitOptionCode(int deviceId) const
{
    const int slot = deviceSlot(deviceId);
    if (slot < 0)
        return -1;
    // Searches from the highest slot down, so "most recent" means the highest-numbered slot
    // holding an option code.
    for (int k = UpgradeHistorySize - 1; k >= 0; --k) {
        const int code = m_history[slot][k].code;
        if (code != EmptyHistoryCode && code != FirmwareUpgradeCode
            && code != UserInformationUpgradeCode)
            return code;
    }
    return -1;
}

// found must point to a valid bool. For either display id, the region follows m_displayId, not the
// id asked for.
ImageRegion LogMemoryImage::codeVersionRegion(int deviceId, bool *found) const
{
    *found = true;
    switch (deviceId) {
    case DeviceIds::MonoDisplay:
    case DeviceIds::ColourDisplay:
        return m_displayId == DeviceIds::ColourDisplay ? ColourCodeVersion : DisplayCodeVersion;
    case DeviceIds::Controller1:
        return C1CodeVersion;
    case DeviceIds::Controller2:
        return C2CodeVersion;
    default:
        *found = false;
        // A placeholder region; callers test found before using it.
        return DisplayCodeVersion;
    }
}

QString LogMemoryImage::codeDateText(int deviceId) const
{
    bool found = false;
    const ImageRegion region = codeVersionRegion(deviceId, &found);
    // Requires at least eight bytes, so a longer block still formats from its first eight.
    if (!found || !isLoaded(region) || regionSize(region) < CodeVersionSize)
        return QString();
    const BoundedBytes bytes = view(region);
    // Bytes 0, 1 and 2 printed in decimal. For example, 5, 11 and 23 give "05/11/2023".
    return QStringLiteral("%1/%2/%3")
        .arg(int(bytes.at(0)), 2, 10, QLatin1Char('0'))
        .arg(int(bytes.at(1)), 2, 10, QLatin1Char('0'))
        .arg(2000 + bytes.at(2), 4, 10, QLatin1Char('0'));
}

QString LogMemoryImage::codeVersionText(int deviceId) const
{
    bool found = false;
    const ImageRegion region = codeVersionRegion(deviceId, &found);
    if (!found || !isLoaded(region) || regionSize(region) < CodeVersionSize)
        return QString();
    const BoundedBytes bytes = view(region);
    QStringList parts;
    // Bytes 3 to 7, each as two ToHex digits joined by dots. For example, 0x12, 0x00, 0x03, 0x09,
    // 0x22 give "12.00.03.09.22".
    for (int i = 3; i < CodeVersionSize; ++i)
        parts << ToHex(bytes.at(i), 2);
    return parts.join(QLatin1Char('.'));
}

// Unlike the text functions, reads the asked display's own block whatever m_displayId is, and
// requires exactly eight bytes.
bool LogMemoryImage::hasValidCodeVersion(int deviceId) const
{
    constexpr unsigned char DisplayCodeType = 0xDC;
    constexpr unsigned char ControllerCodeType = 0xCC;
    constexpr unsigned char DisplayMaxRevision = 0x0F;
    constexpr unsigned char MaxMajor = 8;
    constexpr unsigned char MaxBcdByte = 0x99;

    ImageRegion region;
    bool display = true;
    switch (deviceId) {
    case DeviceIds::MonoDisplay:
        region = DisplayCodeVersion;
        break;
    case DeviceIds::ColourDisplay:
        region = ColourCodeVersion;
        break;
    case DeviceIds::Controller1:
        region = C1CodeVersion;
        display = false;
        break;
    case DeviceIds::Controller2:
        region = C2CodeVersion;
        display = false;
        break;
    default:
        return false;
    }
    if (!isLoaded(region) || regionSize(region) != CodeVersionSize)
        return false;
    const BoundedBytes bytes = view(region);
    // Byte 3 must hold the device type's marker; byte 4 is limited to 0x0F on a display and must
    // be 0 on a controller.
    const bool typeOk = display
        ? bytes.at(3) == DisplayCodeType && bytes.at(4) <= DisplayMaxRevision
        : bytes.at(3) == ControllerCodeType && bytes.at(4) == 0;
    // Bytes 5 to 7 are range-checked as whole bytes against the limits above.
    return typeOk && bytes.at(5) <= MaxMajor && bytes.at(6) <= MaxBcdByte
        && bytes.at(7) <= MaxBcdByte;
}
