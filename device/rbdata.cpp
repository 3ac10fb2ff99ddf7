/*
 * Keeps the worker's view of the connected rebreather: which devices answered, the display id and
 * logging format, the clock time, and each unit's code, bootloader, serial and owner details.
 * Every per-device accessor goes through unit(), which maps a device id to one of the three unit
 * blocks or to null. A setter for an id without a block therefore does nothing, and a getter falls
 * back to an empty or invalid value. SetValid(false) is the reset point: the constructor calls it,
 * and it wipes what identification fills in. Dump and DumpUserInfo write the current contents to
 * the debug log, one line per field.
 */
#include "rbdata.h"
#include "core/deviceids.h"
#include "core/helpers.h"

#include <QDebug>

namespace {

// Both dumps use this format for the clock and EEPROM times: hours, minutes and seconds, then day,
// month and four-digit year.
const QString DateTimeFormat = QStringLiteral("hh:mm:ss dd.MM.yyyy");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes one debug line with the label and value joined by a single space; noquote keeps qDebug
// from wrapping the string in quotes.
void line(const QString &label, const QString &value)
{
    qDebug().noquote() << label + QLatin1Char(' ') + value;
}

} // namespace

// Brings every field to the state that SetValid(false) defines, so a new object and one
// invalidated after a lost link look the same.
RBData::RBData()
{
    SetValid(false);
}

// Shares the id-to-unit mapping with the const overload. Casting the result back is sound because
// m_units belongs to this non-const object.
RBDataUnit *RBData::unit(unsigned char deviceId)
{
    return const_cast<RBDataUnit *>(static_cast<const RBData *>(this)->unit(deviceId));
}

const RBDataUnit *RBData::unit(unsigned char deviceId) const
{
    // Both display ids share one block, since a rebreather has one display of either kind. Any id
    // without a block gives null, including the devices that SetPresent handles on their own.
    switch (deviceId) {
    case DeviceIds::MonoDisplay:
    case DeviceIds::ColourDisplay:
        return &m_units[DisplayUnit];
    case DeviceIds::Controller1:
        return &m_units[C1Unit];
    case DeviceIds::Controller2:
        return &m_units[C2Unit];
    default:
        return nullptr;
    }
}

void RBData::SetValid(bool valid)
{
    m_valid = valid;
    // Marking the data valid keeps every field as it is; only invalidation clears anything.
    if (valid)
        return;
    // The RTC presence and the bootloader-details flags are left for identification to set again.
    m_rtcDateTime = QDateTime();
    m_displayDeviceId = 0;
    m_displayDeviceIdValid = false;
    m_loggingFormat = LoggingUndefined;
    m_bridgePresent = false;
    m_co2SensorPresent = false;
    m_atePresent = false;
    // Each unit is replaced by a default one, which clears its texts, dates and present flag; only
    // bootloaderDetailsValid is carried across. The atomic presence copy is cleared alongside, so
    // reads from the GUI thread agree with the blocks.
    for (int i = 0; i < UnitCount; ++i) {
        RBDataUnit &u = m_units[i];
        const bool bootloaderValid = u.bootloaderDetailsValid;
        u = RBDataUnit();
        u.bootloaderDetailsValid = bootloaderValid;
        m_unitPresent[i] = false;
    }
}

void RBData::SetPresent(unsigned char deviceId, bool present)
{
    // Devices that have no unit block keep their presence in their own atomic flags and return
    // early.
    switch (deviceId) {
    case DeviceIds::Rtc:
        m_rtcPresent = present;
        return;
    case DeviceIds::Co2Sensor:
        m_co2SensorPresent = present;
        return;
    case DeviceIds::Bridge:
        m_bridgePresent = present;
        return;
    case DeviceIds::Ate:
        m_atePresent = present;
        return;
    default:
        break;
    }
    if (RBDataUnit *u = unit(deviceId)) {
        u->present = present;
        // The pointer difference gives the block's index, 0 to 2. The atomic array mirrors the
        // unit's flag for readers on the GUI thread.
        m_unitPresent[u - m_units] = present;
    }
}

bool RBData::GetPresent(unsigned char deviceId) const
{
    switch (deviceId) {
    case DeviceIds::Rtc:
        return m_rtcPresent;
    case DeviceIds::Co2Sensor:
        return m_co2SensorPresent;
    case DeviceIds::Bridge:
        return m_bridgePresent;
    case DeviceIds::Ate:
        return m_atePresent;
    default:
        break;
    }
    // Unit presence is read from the atomic mirror rather than from the block's own field.
    const RBDataUnit *u = unit(deviceId);
    return u && m_unitPresent[u - m_units];
}

void RBData::SetDisplayDeviceId(unsigned char deviceId)
{
    // The id is stored whatever its value. Only the two display ids make it valid, so an
    // unexpected answer leaves a readable id that is flagged as unusable.
    m_displayDeviceId = deviceId;
    m_displayDeviceIdValid
        = deviceId == DeviceIds::MonoDisplay || deviceId == DeviceIds::ColourDisplay;
}

void RBData::SetSerialNumber(unsigned char deviceId, const QString &text)
{
    if (RBDataUnit *u = unit(deviceId))
        u->serialNumber = text;
}

QString RBData::GetSerialNumber(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u ? u->serialNumber : QString();
}

void RBData::SetCodeVersion(unsigned char deviceId, const QString &text, int number)
{
    if (RBDataUnit *u = unit(deviceId)) {
        u->codeVersionText = text;
        u->codeVersionNumber = number;
    }
}

QString RBData::GetCodeVersionText(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u ? u->codeVersionText : QString();
}

int RBData::GetCodeVersionNumber(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    // Returns -1 for an id without a unit, which is distinct from the 0 that an unset unit holds.
    return u ? u->codeVersionNumber : -1;
}

void RBData::SetCodeDate(unsigned char deviceId, const QString &text, const QDate &date)
{
    if (RBDataUnit *u = unit(deviceId)) {
        u->codeDateText = text;
        u->codeDate = date;
    }
}

QString RBData::GetCodeDateText(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u ? u->codeDateText : QString();
}

QDate RBData::GetCodeDate(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u ? u->codeDate : QDate();
}

void RBData::SetCodeDetailsValid(unsigned char deviceId, bool valid)
{
    if (RBDataUnit *u = unit(deviceId))
        u->codeDetailsValid = valid;
}

bool RBData::IsCodeDetailsValid(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u && u->codeDetailsValid;
}

void RBData::SetCodeValidityFlag(unsigned char deviceId, bool valid)
{
    if (RBDataUnit *u = unit(deviceId))
        u->codeValidity = valid;
}

bool RBData::GetCodeValidityFlag(unsigned char deviceId) const
{
    const RBDataUnit *u = unit(deviceId);
    return u && u->codeValidity;
}

void RBData::SetBootloaderVersion(unsigned char deviceId, const QString &text)
{
    if (RBDataUnit *u = unit(deviceId))
        u->bootloaderVersionText = text;
}

void RBData::SetBootloaderDate(unsigned char deviceId, const QString &text, const QDate &date)
{
    if (RBDataUnit *u = unit(deviceId)) {
        u->bootloaderDateText = text;
        u->bootloaderDate = date;
    }
}

void RBData::SetBootloaderDetailsValid(unsigned char deviceId, bool valid)
{
    if (RBDataUnit *u = unit(deviceId))
        u->bootloaderDetailsValid = valid;
}

void RBData::SetHardwareConfig(unsigned char deviceId, unsigned char config)
{
    if (RBDataUnit *u = unit(deviceId))
        u->hardwareConfig = config;
}

void RBData::SetUserName(unsigned char deviceId, const QString &text)
{
    if (RBDataUnit *u = unit(deviceId))
        u->userName = text;
}

void RBData::SetTelephoneNumber(unsigned char deviceId, const QString &text)
{
    if (RBDataUnit *u = unit(deviceId))
        u->telephoneNumber = text;
}

void RBData::SetPostCode(unsigned char deviceId, const QString &text)
{
    if (RBDataUnit *u = unit(deviceId))
        u->postCode = text;
}

bool RBData::IsDisplaySerialValid() const
{
    // Only the serial text is checked, and IsSerialNumberText decides what counts as valid.
    return IsSerialNumberText(m_units[DisplayUnit].serialNumber);
}

bool RBData::IsC1SerialValid() const
{
    return IsSerialNumberText(m_units[C1Unit].serialNumber);
}

bool RBData::IsC2SerialValid() const
{
    return IsSerialNumberText(m_units[C2Unit].serialNumber);
}

// Writes one line per field, each label led by the prefix, for example "Display Present true". The
// EEPROM time is written only when asked for, because only the display's block uses it.
void RBData::dumpUnit(const QString &prefix, const RBDataUnit &u, bool withEepromTime) const
{
    const QString p = prefix + QLatin1Char(' ');
    line(p + QStringLiteral("Present"), flag(u.present));
    line(p + QStringLiteral("Code Version"), u.codeVersionText);
    line(p + QStringLiteral("Code Date"), u.codeDateText);
    line(p + QStringLiteral("Code Details Valid"), flag(u.codeDetailsValid));
    line(p + QStringLiteral("Code Validity"), flag(u.codeValidity));
    line(p + QStringLiteral("Bootloader Version"), u.bootloaderVersionText);
    line(p + QStringLiteral("Bootloader Date"), u.bootloaderDateText);
    line(p + QStringLiteral("Bootloader Details Valid"), flag(u.bootloaderDetailsValid));
    line(p + QStringLiteral("Serial Number"), u.serialNumber);
    if (withEepromTime)
        line(p + QStringLiteral("EEPROM Date Time"), u.eepromDateTime.toString(DateTimeFormat));
    line(p + QStringLiteral("Hardware Config"), QString::number(u.hardwareConfig));
}

void RBData::Dump() const
{
    qDebug().noquote() << "RBData Dump";
    line(QStringLiteral("RTCDateTime"), m_rtcDateTime.toString(DateTimeFormat));
    line(QStringLiteral("Display Device ID Valid"), flag(m_displayDeviceIdValid));
    // The format is written as its number, so an undefined format appears as 255.
    line(QStringLiteral("Display Logging Format"), QString::number(m_loggingFormat));
    line(QStringLiteral("Bridge Present"), flag(m_bridgePresent));
    line(QStringLiteral("CO2 Sensor Present"), flag(m_co2SensorPresent));
    line(QStringLiteral("ATE Present"), flag(m_atePresent));
    dumpUnit(QStringLiteral("Display"), m_units[DisplayUnit], true);
    dumpUnit(QStringLiteral("C1"), m_units[C1Unit], false);
    dumpUnit(QStringLiteral("C2"), m_units[C2Unit], false);
    qDebug().noquote() << "RBData Dump Complete";
}

void RBData::DumpUserInfo() const
{
    qDebug().noquote() << "RBData User Info";
    // The entries bind references to the unit blocks, so each line reads the current values
    // without copying the blocks.
    const struct
    {
        const char *label;
        const RBDataUnit &unit;
    } units[]
        = {{"Display", m_units[DisplayUnit]}, {"C1", m_units[C1Unit]}, {"C2", m_units[C2Unit]}};
    for (const auto &entry : units)
        qDebug().noquote() << QStringLiteral(
                                  "%1 Serial Number - %2, User Name - %3, Telephone Number - "
                                  "%4, Post Code - %5")
                                  .arg(QLatin1String(entry.label), entry.unit.serialNumber,
                                       entry.unit.userName, entry.unit.telephoneNumber,
                                       entry.unit.postCode);
}
