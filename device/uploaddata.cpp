/*
 * Checks and describes a loaded update file held in UploadData, and sizes its memory images. The
 * reader first sets each slot's ranges and presence flags. AllocateBuffers then creates images
 * filled with 0xFF, plus per-page or per-byte written flags sized from those ranges, and the
 * reader fills them. Validate checks each present slot against the device catalogue's ranges for
 * the file type and leaves the first failure's text in m_errorText. Describe and the GetCode
 * readers turn a slot's ID area into text.
 */
#include "uploaddata.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"

namespace {

// Item and memory numbers looked up in GlobalDeviceList: the item range a block's code must fit,
// the firmware warning limit, the log book whose end bounds SPI from below, and the memory whose
// range bounds SPI from above.
constexpr int UserInfoItem = 1;
constexpr int FirmwareItem = 4;
constexpr int WarningLimitItem = 6;
constexpr int LogBookItem = 11;
constexpr int ProfileMemory = 6;
constexpr int AddressDigits = 6;

// ID-area bytes: the code date, then the five version bytes.
constexpr int IdDay = 0;
constexpr int IdMonth = 1;
constexpr int IdYear = 2;
constexpr int IdVersionFirst = 3;
constexpr int YearBase = 2000;

// The configuration bytes a firmware block must carry for each display.
constexpr quint8 MonoConfigMask = 0x07;
constexpr quint8 MonoConfigValues[] = {2, 6};
constexpr quint8 ColourConfigByte0 = 0x1C;
constexpr quint8 ColourConfigByte1 = 0x19;

// Inclusive size of a range: 0x1000 to 0x10FF gives 0x100 bytes. An end below the start gives 0,
// so a block the reader found no code records for (start 0xFFFFFFFF, end 0) comes out with an
// empty image.
qint64 rangeSize(quint32 start, quint32 end)
{
    return end >= start ? qint64(end) - qint64(start) + 1 : 0;
}

// Rounds up to whole 64-byte pages: 64 bytes give 1 page, 65 give 2, and 0 gives 0.
int pagesOf(qint64 bytes)
{
    return int((bytes + UploadData::PageSize - 1) / UploadData::PageSize);
}

// The item's first and last address, 0 and 0 when the catalogue lacks it.
void itemRange(int deviceId, int itemId, quint32 &first, quint32 &last, bool *found = nullptr)
{
    int f = 0;
    int l = 0;
    // Both out-parameters are written in every case, so callers can use them without checking
    // found; a missing item yields limits of 0.
    const bool ok = GlobalDeviceList.GetItemRange(deviceId, itemId, f, l);
    first = ok ? quint32(f) : 0;
    last = ok ? quint32(l) : 0;
    if (found)
        *found = ok;
}

QString hexAddress(quint32 value)
{
    return ToHex(value, AddressDigits);
}

bool isDisplay(int deviceId)
{
    return deviceId == DeviceIds::MonoDisplay || deviceId == DeviceIds::ColourDisplay;
}

} // namespace

qint64 UploadData::Slot::codeSize() const
{
    return rangeSize(m_codeStart, m_codeEnd);
}

qint64 UploadData::Slot::spiSize() const
{
    return rangeSize(m_spiStart, m_spiEnd);
}

UploadData::UploadData() = default;

// Puts every slot back to its defaults, which drops the images and presence flags of a previous
// load. The theme names and colours are not touched here and change only through SetThemeInfo.
void UploadData::Reset()
{
    m_fileType = FileTypeNone;
    m_fix = false;
    for (Slot &slot : m_slots)
        slot = Slot();
    m_errorText.clear();
}

bool UploadData::AllocateBuffers()
{
    // The first pass totals every image that would be allocated, so an oversized file returns
    // false before any slot has been changed.
    qint64 total = 0;
    for (const Slot &slot : m_slots) {
        if (!slot.m_blockPresent)
            continue;
        total += slot.codeSize();
        if (slot.m_spiPresent)
            total += slot.spiSize();
    }
    // Example: two slots with 20 MiB of code each total 40 MiB, which is above the 32 MiB limit,
    // so the load fails.
    if (total > MaxImageBytes)
        return false;

    for (Slot &slot : m_slots) {
        if (!slot.m_blockPresent)
            continue;
        const qint64 codeBytes = slot.codeSize();
        // The page count rounds up, so the last page can reach past the image. m_pageUsed holds
        // one flag per page, set when any byte in that page is written.
        slot.m_codePageCount = pagesOf(codeBytes);
        slot.m_code = QByteArray(codeBytes, char(0xFF));
        slot.m_pageUsed = QByteArray(slot.m_codePageCount, '\0');
        // ID, config and EEPROM images have fixed sizes whatever addresses the file used. EEPROM
        // also gets one written flag per byte.
        if (slot.m_idPresent)
            slot.m_id = QByteArray(IdSize, char(0xFF));
        if (slot.m_configPresent)
            slot.m_config = QByteArray(ConfigSize, char(0xFF));
        if (slot.m_eepromPresent) {
            slot.m_eeprom = QByteArray(EepromSize, char(0xFF));
            slot.m_eepromUsed = QByteArray(EepromSize, '\0');
        }
        if (slot.m_spiPresent) {
            const qint64 spiBytes = slot.spiSize();
            slot.m_spi = QByteArray(spiBytes, char(0xFF));
            slot.m_spiPageCount = pagesOf(spiBytes);
        }
    }
    return true;
}

void UploadData::SetThemeInfo(const QString &theme1Name, const QString &theme2Name,
                              const QByteArray &colours)
{
    m_theme1Name = theme1Name;
    m_theme2Name = theme2Name;
    m_themeColours = colours;
}

bool UploadData::Validate()
{
    // A colour-theme file has no code blocks to check. Every other type checks the present slots
    // in order and stops at the first failure, whose text stays in m_errorText.
    m_errorText.clear();
    if (m_fileType == FileTypeColourTheme)
        return true;
    for (const Slot &slot : m_slots) {
        if (slot.m_blockPresent && !validateSlot(slot))
            return false;
    }
    return true;
}

bool UploadData::validateSlot(const Slot &slot)
{
    const int device = slot.m_deviceId;
    bool deviceFits = false;
    // Only the user-info and firmware types accept any device. CO2 and ATE files need their own
    // device, and any other type, including FileTypeNone and FileTypeUnused, rejects every block.
    switch (m_fileType) {
    case FileTypeUserInfo:
    case FileTypeFirmware:
        deviceFits = true;
        break;
    case FileTypeCo2Sensor:
        deviceFits = device == DeviceIds::Co2Sensor;
        break;
    case FileTypeAte:
        deviceFits = device == DeviceIds::Ate;
        break;
    default:
        break;
    }
    if (!deviceFits) {
        m_errorText = tr("Invalid device for this file type");
        return false;
    }

    quint32 first = 0;
    quint32 last = 0;
    // User-info files are bounded by the user-info item's range and every other type by the
    // firmware item's range. If the catalogue lacks the item, both limits are 0.
    itemRange(device, m_fileType == FileTypeUserInfo ? UserInfoItem : FirmwareItem, first, last);
    bool hasWarningLimit = false;
    quint32 warningLimit = 0;
    quint32 spiMinimum = 0;
    quint32 spiMaximum = 0;
    // The warning limit is looked up for firmware files only, and the SPI bounds only for
    // colour-display firmware. In every other case they stay 0.
    if (m_fileType == FileTypeFirmware) {
        quint32 limitFirst = 0;
        itemRange(device, WarningLimitItem, limitFirst, warningLimit, &hasWarningLimit);
        if (device == DeviceIds::ColourDisplay) {
            quint32 logBookFirst = 0;
            quint32 logBookLast = 0;
            bool found = false;
            itemRange(device, LogBookItem, logBookFirst, logBookLast, &found);
            // SPI may start just past the log book's last address: a log book ending at 0x1FFFF
            // gives a minimum of 0x20000, and a missing log book gives 0.
            spiMinimum = found ? logBookLast + 1 : 0;
            int profileFirst = 0;
            int profileLast = 0;
            if (GlobalDeviceList.GetMemoryRange(device, ProfileMemory, 0, profileFirst,
                                                profileLast)) {
                spiMaximum = quint32(profileLast);
            }
        }
    }

    // A fix file skips every address check below but still goes through the config-byte check.
    if (!m_fix) {
        // The start must equal the catalogue's first address exactly, while the end only has to
        // stay at or below the last one.
        if (slot.m_codeStart != first) {
            m_errorText = QStringLiteral("Invalid address. Start address 0x%1 does not equal 0x%2")
                              .arg(hexAddress(slot.m_codeStart), hexAddress(first));
            return false;
        }
        if (slot.m_codeEnd > last) {
            m_errorText = QStringLiteral("Invalid address. End address 0x%1 exceeds limit of 0x%2")
                              .arg(hexAddress(slot.m_codeEnd), hexAddress(last));
            return false;
        }
        // hasWarningLimit is set only for firmware files, so in effect this limit bounds firmware
        // for the two displays. Going past it rejects the file just as the hard limits do.
        const bool displayCode = (m_fileType == FileTypeUserInfo || m_fileType == FileTypeFirmware)
            && isDisplay(device);
        if (displayCode && hasWarningLimit && slot.m_codeEnd > warningLimit) {
            m_errorText
                = QStringLiteral("Address warning. End address 0x%1 exceeds warning limit of 0x%2")
                      .arg(hexAddress(slot.m_codeEnd), hexAddress(warningLimit));
            return false;
        }
        // SPI data is meant for the colour display's firmware only: every other block has
        // limits of 0 and so fails here, whatever its device.
        if (slot.m_spiPresent) {
            if (slot.m_spiStart < spiMinimum) {
                m_errorText
                    = QStringLiteral("Invalid Address. Spi Start address 0x%1 is less than 0x%2")
                          .arg(hexAddress(slot.m_spiStart), hexAddress(spiMinimum));
                return false;
            }
            if (slot.m_spiEnd > spiMaximum) {
                m_errorText
                    = QStringLiteral("Invalid Address. Spi End address 0x%1 exceeds limit of 0x%2")
                          .arg(hexAddress(slot.m_spiEnd), hexAddress(spiMaximum));
                return false;
            }
        }
    }

    // Config bytes past the end of the image read as 0xFF. In a firmware file a config area passes
    // only for the mono or colour display; any other device leaves configFits false.
    if (m_fileType == FileTypeFirmware && slot.m_configPresent) {
        const auto configByte = [&slot](int i) {
            return i < slot.m_config.size() ? quint8(slot.m_config.at(i)) : quint8(0xFF);
        };
        bool configFits = false;
        if (device == DeviceIds::MonoDisplay) {
            // Example: byte 1 of 0x3E has low bits 6 and passes, while 0x3F has low bits 7 and
            // fails.
            const quint8 low = configByte(1) & MonoConfigMask;
            configFits = low == MonoConfigValues[0] || low == MonoConfigValues[1];
        } else if (device == DeviceIds::ColourDisplay) {
            configFits = configByte(0) == ColourConfigByte0 && configByte(1) == ColourConfigByte1;
        }
        if (!configFits) {
            m_errorText = QStringLiteral("Invalid config byte 2 in %1 code block")
                              .arg(DeviceTypeName(device));
            return false;
        }
    }
    return true;
}

bool UploadData::Describe(QStringList &lines) const
{
    // Starts with an empty line, then the type's heading. The text goes out through the parameter,
    // and the result is always true.
    lines.clear();
    lines.append(QString());
    const auto blockLine = [this](int i) {
        return DeviceTypeName(m_slots[i].m_deviceId) + QStringLiteral(", ") + GetCodeDateText(i)
            + QStringLiteral(", ") + GetCodeVersionText(i);
    };
    switch (m_fileType) {
    case FileTypeUserInfo:
        lines.append(tr("User Info Modification"));
        break;
    case FileTypeFirmware:
        lines.append(tr("Firmware Upgrade"));
        lines.append(QString());
        // A fix file is listed by the word alone, without its blocks.
        if (m_fix) {
            lines.append(QStringLiteral("Fix"));
            break;
        }
        for (int i = 0; i < SlotCount; ++i) {
            if (m_slots[i].m_blockPresent)
                lines.append(blockLine(i));
        }
        break;
    case FileTypeCo2Sensor:
    case FileTypeAte:
        lines.append(m_fileType == FileTypeCo2Sensor ? tr("CO2 Sensor Update") : tr("ATE Update"));
        lines.append(QString());
        for (int i = 0; i < SlotCount; ++i) {
            const Slot &slot = m_slots[i];
            if (!slot.m_blockPresent)
                continue;
            // CO2 and ATE lines also state whether the block carried a config area and an EEPROM
            // area.
            lines.append(blockLine(i) + QStringLiteral(", ")
                         + (slot.m_configPresent ? QStringLiteral("Config Present")
                                                 : QStringLiteral("Config Absent"))
                         + QStringLiteral(", ")
                         + (slot.m_eepromPresent ? QStringLiteral("Eeprom Present")
                                                 : QStringLiteral("Eeprom Absent")));
        }
        break;
    case FileTypeColourTheme:
        lines.append(tr("Colour Theme Update"));
        lines.append(QString());
        lines.append(tr("Custom Theme 1 - %1").arg(m_theme1Name));
        lines.append(tr("Custom Theme 2 - %1").arg(m_theme2Name));
        break;
    default:
        lines.append(tr("Unknown FileType"));
        break;
    }
    return true;
}

QByteArray UploadData::idArea(int slot) const
{
    // Falls back to eight 0xFF bytes for a slot index out of range or an ID image not exactly
    // IdSize long, so the readers below can index bytes 0 to 7 without checks.
    QByteArray area(IdSize, char(0xFF));
    if (slot >= 0 && slot < SlotCount && m_slots[slot].m_id.size() == IdSize)
        area = m_slots[slot].m_id;
    return area;
}

QDate UploadData::GetCodeDate(int slot) const
{
    const QByteArray id = idArea(slot);
    // The year byte is an offset from 2000. An absent ID area gives month 255 and day 255, which
    // QDate treats as an invalid date.
    return QDate(YearBase + quint8(id.at(IdYear)), quint8(id.at(IdMonth)), quint8(id.at(IdDay)));
}

QString UploadData::GetCodeDateText(int slot) const
{
    const QByteArray id = idArea(slot);
    // Each byte is printed in decimal, padded to at least two digits, in day/month/year order:
    // bytes 1, 2 and 3 read 01/02/03, and a 0xFF byte prints as 255.
    const auto two = [](quint8 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1/%2/%3")
        .arg(two(quint8(id.at(IdDay))), two(quint8(id.at(IdMonth))), two(quint8(id.at(IdYear))));
}

int UploadData::GetCodeVersionNumber(int slot) const
{
    const QByteArray id = idArea(slot);
    return CodeVersionNumber(reinterpret_cast<const unsigned char *>(id.constData()));
}

QString UploadData::GetCodeVersionText(int slot) const
{
    const QByteArray id = idArea(slot);
    QStringList parts;
    // The five bytes after the date become two hex digits each, joined by dots; an absent ID area
    // gives five 0xFF pairs.
    for (int i = IdVersionFirst; i < IdSize; ++i)
        parts.append(ToHex(quint8(id.at(i)), 2));
    return parts.join(QLatin1Char('.'));
}
