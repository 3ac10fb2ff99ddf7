// Identification and status: what answers behind the Bridge, each unit's serial number, code and
// bootloader details, validity, hardware configuration and owner, the display's logging format,
// and whether display and controllers agree. Runs on the worker thread with the busy flag set by
// the caller.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/rtcregisters.h"
#include "workerc.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The memory kind read at address 0 for the code validity marker.
constexpr unsigned char EepromKind = 2;
// The command sent to the Bridge as its presence test on each LocalCheckForDevices call.
constexpr unsigned char PresenceCommand = 0;
// The size of every buffer readItem fills, and the most it reads of an item.
constexpr int BlockBytes = 64;

// Catalogue items.
constexpr int SystemInformationItem = 0;
constexpr int UserInformationItem = 1;
constexpr int CodeVersionItem = 7;
constexpr int BootloaderItem = 18;

// Places inside the blocks: first byte and length.
struct Field
{
    int offset;
    int length;
};
// Bytes 22 to 33 of the system information block, so the item must be at least 34 bytes long to be
// read.
constexpr Field SerialNumberField {22, 12};
// Reading it needs a block of at least 36 bytes.
constexpr int HardwareConfigByte = 35;
// User information uses bytes 0-15, 18-33 and 36-51. ReadUserInfo asks for 52 bytes, the end of
// the post code.
constexpr Field UserNameField {0, 16};
constexpr Field TelephoneField {18, 16};
constexpr Field PostCodeField {36, 16};

// The code-version and bootloader blocks: date bytes, then five version bytes.
enum VersionByte { VersionDay = 0, VersionMonth = 1, VersionYear = 2, VersionFirst = 3 };
constexpr int VersionBytes = 5;
// 8 bytes: the three date bytes at 0-2 and the version bytes at 3-7.
constexpr int VersionBlockMinimum = VersionFirst + VersionBytes;

// A bootloader block is believed when its first version byte carries these bits and its third
// is this value.
constexpr unsigned char BootloaderMarkerMask = 0x0B;
constexpr unsigned char BootloaderMinorMarker = 3;

// Code validity: the EEPROM marker at address 0 says the code is valid up to this value.
constexpr unsigned char CodeValidMaximum = 15;

// The clean-text range: everything else reads as a blank.
constexpr char FirstTextChar = '!';
// So space, '}', '~' and any control byte or byte above 127 become blanks.
constexpr char LastTextChar = '|';

// Device status table: entry = unit * 4 + check, with the value a failed check gives.
enum Check {
    // Example entry: Controller1 is unit 1, so its date check sits at 1 * 4 + 2 = 6.
    CheckSerial = 0,
    CheckVersion = 1,
    CheckDate = 2,
    CheckValidity = 3,
    ChecksPerUnit = 4
};
// Ordered from best to worst, so the largest entry in a table is its overall status.
enum StatusValue { Consistent = 1, Warning = 2, Error = 3 };
// Unit 0 is the display, and it is looked up by the mono id.
constexpr unsigned char UnitIds[3]
    = {DeviceIds::MonoDisplay, DeviceIds::Controller1, DeviceIds::Controller2};
// Only the display's version and date mismatches are warnings; every other failed check is an
// error.
constexpr int FailedValue[WorkerC::DeviceStatusEntries] = {
    Error, Warning, Warning, Error, // display
    Error, Error,   Error,   Error, // C1
    Error, Error,   Error,   Error, // C2
};

// The code version text keeps its last three version bytes (and separators) from here on.
constexpr int VersionCompareFrom = 6;

// Bytes of a 64-byte block read from a device as a text. The field is always inside the block,
// whatever the device sent.
QString cleanText(const unsigned char *block, Field field)
{
    QString text;
    text.reserve(field.length);
    // The second bound stops at byte 63 even if a field ran past the block. Example: bytes
    // 'A','B',0,'C' give "AB C", and blanks at both ends are trimmed away.
    for (int i = 0; i < field.length && field.offset + i < BlockBytes; ++i) {
        const char c = char(block[field.offset + i]);
        text.append(c >= FirstTextChar && c <= LastTextChar ? QLatin1Char(c) : QLatin1Char(' '));
    }
    return text.trimmed();
}

QString twoDigits(int value)
{
    // Example: 7 gives "07", while 123 keeps its three digits.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dateText(const unsigned char *block)
{
    // Day, month and year in the order the block holds them; e.g. bytes 5, 3, 21 give 05/03/21.
    return twoDigits(block[VersionDay]) + QLatin1Char('/') + twoDigits(block[VersionMonth])
        + QLatin1Char('/') + twoDigits(block[VersionYear]);
}

QDate blockDate(const unsigned char *block)
{
    // The year byte counts from 2000, so 21 gives 2021. A day or month out of range yields an
    // invalid QDate.
    return QDate(2000 + block[VersionYear], block[VersionMonth], block[VersionDay]);
}

QString versionText(const unsigned char *block)
{
    // Each version byte goes through ToHex with width 2, and the parts are joined by dots; e.g.
    // bytes 7, 0, 3, 1, 0 give 07.00.03.01.00.
    QStringList parts;
    for (int i = 0; i < VersionBytes; ++i)
        parts.append(ToHex(block[VersionFirst + i], 2));
    return parts.join(QLatin1Char('.'));
}

} // namespace

// Reads one catalogue item of a unit, at most one 64-byte block of it, into a zeroed 64-byte
// buffer: the caller's fixed offsets then never reach past what it holds.
static bool readItem(KelComms *comms, unsigned char deviceId, int item, int minimumLength,
                     unsigned char (&block)[BlockBytes])
{
    // Zeroed before anything else, so a failed or short read leaves zeros.
    // IdentifyTargetLoggingFormat counts on this.
    std::fill(std::begin(block), std::end(block), 0);
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    // The device list gives the item's memory kind, start address and length. An unknown item
    // reads nothing.
    if (!GlobalDeviceList.FindItem(deviceId, item, kind, start, length))
        return false;
    length = qMin(length, BlockBytes);
    // Checked after the cap, so a field needing more than 64 bytes never reads. Example: an item
    // 20 bytes long cannot give the serial, which needs 34.
    if (length < minimumLength)
        return false;
    return comms->Read(deviceId, kind, unsigned(start), length, block);
}

// A closed port gives Disconnected, and a Bridge that fails the presence command ends the
// connection as lost. Once the Bridge is marked present, the call returns after that command. So
// the full identification runs once per Bridge arrival: probe every unit, read the details of each
// newly found one, evaluate the status table and report the connection state. It then compares
// clocks and checks what an upload left.
void WorkerC::LocalCheckForDevices()
{
    if (!m_comms->IsPortOpen()) {
        emitConnectionStatus("LocalCheckForDevices", StatusDisconnected);
        return;
    }
    if (!m_comms->Command(DeviceIds::Bridge, PresenceCommand)) {
        endLostConnection("LocalCheckForDevices");
        return;
    }
    if (m_rbData->GetPresent(DeviceIds::Bridge))
        return;

    emitConnectionStatus("LocalCheckForDevices", StatusVerifying);
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::LocalCheckForDevices() Bridge arrived";
    // Set before probing, so a later call does not identify again even when the probes below fail.
    m_rbData->SetPresent(DeviceIds::Bridge, true);

    const bool mono = m_comms->IsDevicePresent(DeviceIds::MonoDisplay);
    const bool colour = m_comms->IsDevicePresent(DeviceIds::ColourDisplay);
    // The clock's presence is its TestRTC result, which needs a register read, not only an answer
    // to the presence probe.
    m_rbData->SetPresent(RtcRegisters::DeviceId, TestRTC());
    const bool c2 = m_comms->IsDevicePresent(DeviceIds::Controller2);
    const bool c1 = m_comms->IsDevicePresent(DeviceIds::Controller1);

    // Each unit is marked present, under the mutex, only after its CheckDetails has run.
    const auto markPresent = [this](unsigned char id) {
        QMutexLocker lock(&m_mutex);
        m_rbData->SetPresent(id, true);
    };
    if (!m_rbData->GetPresent(DeviceIds::MonoDisplay) && (mono || colour)) {
        // When both displays answer, the mono one is taken.
        const unsigned char displayId = mono ? DeviceIds::MonoDisplay : DeviceIds::ColourDisplay;
        m_rbData->SetDisplayDeviceId(displayId);
        CheckDetails(displayId);
        markPresent(displayId);
    }
    if (!m_rbData->GetPresent(DeviceIds::Controller1) && c1) {
        CheckDetails(DeviceIds::Controller1);
        markPresent(DeviceIds::Controller1);
    }
    if (!m_rbData->GetPresent(DeviceIds::Controller2) && c2) {
        CheckDetails(DeviceIds::Controller2);
        markPresent(DeviceIds::Controller2);
    }

    // Uses the presence flags just set.
    EvaluateDeviceStatus();
    m_rbData->SetValid(true);
    if (traced())
        m_rbData->Dump();
    m_rbData->DumpUserInfo();

    if (!m_rbData->GetPresent(DeviceIds::MonoDisplay))
        emitConnectionStatus("LocalCheckForDevices", StatusConnectedNoDisplay);
    else if (m_rbData->IsDisplaySerialValid())
        emitConnectionStatus("LocalCheckForDevices", StatusConnected,
                             m_rbData->GetSerialNumber(DeviceIds::MonoDisplay));
    else
        emitConnectionStatus("LocalCheckForDevices", StatusConnectedSerialInvalid);

    CompareClocks();
    checkUploadAftermath();
}

// Runs in this order: serial, code and bootloader details, validity marker, hardware configuration
// and owner. For a display it then reads the clock times and logging format.
void WorkerC::CheckDetails(unsigned char deviceId)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << "WorkerC::CheckDetails() deviceid" << DeviceIdName(deviceId);
    ReadSerialNumber(deviceId);
    ReadCodeDetails(deviceId);

    // Starts above 15, so a failed read counts as invalid. A marker of 0 to 15 is valid; 16 or
    // more is not.
    unsigned char marker = 0xFF;
    const bool validity
        = m_comms->Read(deviceId, EepromKind, 0, 1, &marker) && marker <= CodeValidMaximum;
    {
        QMutexLocker lock(&m_mutex);
        m_rbData->SetCodeValidityFlag(deviceId, validity);
    }

    unsigned char block[BlockBytes];
    // Needs 36 bytes. On failure the hardware configuration stored before is left as it was,
    // unlike the serial and owner, which are cleared.
    if (readItem(m_comms.get(), deviceId, SystemInformationItem, HardwareConfigByte + 1, block))
        m_rbData->SetHardwareConfig(deviceId, block[HardwareConfigByte]);

    ReadUserInfo(deviceId);

    if (deviceId == DeviceIds::MonoDisplay || deviceId == DeviceIds::ColourDisplay) {
        ReadRtcDateTime();
        ReadEepromDateTime();
        IdentifyTargetLoggingFormat();
    }
}

// A failed read stores an empty serial. The result is always true; callers judge the serial
// through RBData's validity checks.
bool WorkerC::ReadSerialNumber(unsigned char deviceId)
{
    unsigned char block[BlockBytes];
    QString serial;
    if (readItem(m_comms.get(), deviceId, SystemInformationItem,
                 SerialNumberField.offset + SerialNumberField.length, block))
        serial = cleanText(block, SerialNumberField);
    QMutexLocker lock(&m_mutex);
    m_rbData->SetSerialNumber(deviceId, serial);
    return true;
}

// Needs 52 bytes to reach the post code, and any failure clears all three fields. Always returns
// true.
bool WorkerC::ReadUserInfo(unsigned char deviceId)
{
    unsigned char block[BlockBytes];
    QString name, telephone, postCode;
    if (readItem(m_comms.get(), deviceId, UserInformationItem,
                 PostCodeField.offset + PostCodeField.length, block)) {
        name = cleanText(block, UserNameField);
        telephone = cleanText(block, TelephoneField);
        postCode = cleanText(block, PostCodeField);
    }
    m_rbData->SetUserName(deviceId, name);
    m_rbData->SetTelephoneNumber(deviceId, telephone);
    m_rbData->SetPostCode(deviceId, postCode);
    return true;
}

// For code details, a failure stores empty texts and version -1 and flags the details invalid. For
// the bootloader, an unreadable block stores Invalid and returns false.
bool WorkerC::ReadCodeDetails(unsigned char deviceId)
{
    unsigned char block[BlockBytes];
    {
        const bool read
            = readItem(m_comms.get(), deviceId, CodeVersionItem, VersionBlockMinimum, block);
        QMutexLocker lock(&m_mutex);
        if (read) {
            m_rbData->SetCodeDate(deviceId, dateText(block), blockDate(block));
            m_rbData->SetCodeVersion(deviceId, versionText(block), CodeVersionNumber(block));
        } else {
            m_rbData->SetCodeDate(deviceId, QString(), QDate());
            m_rbData->SetCodeVersion(deviceId, QString(), -1);
        }
        m_rbData->SetCodeDetailsValid(deviceId, read);
    }

    if (!readItem(m_comms.get(), deviceId, BootloaderItem, VersionBlockMinimum, block)) {
        const QString invalid = QStringLiteral("Invalid");
        m_rbData->SetBootloaderDate(deviceId, invalid, QDate());
        m_rbData->SetBootloaderVersion(deviceId, invalid);
        m_rbData->SetBootloaderDetailsValid(deviceId, false);
        return false;
    }
    const int day = block[VersionDay];
    const int month = block[VersionMonth];
    const int year = block[VersionYear];
    // Only ranges are checked: day 1-31, month 1-12, year 0-99 (2000-2099).
    const bool dateOk = day >= 1 && day <= 31 && month >= 1 && month <= 12 && year <= 99;
    // Example: a first version byte of 0x0B or 0x0F passes the mask, but 0x0A does not. The third
    // version byte, block[5], must equal 3.
    const bool versionOk = (block[VersionFirst] & BootloaderMarkerMask) == BootloaderMarkerMask
        && block[VersionFirst + 2] == BootloaderMinorMarker;
    if (dateOk)
        m_rbData->SetBootloaderDate(deviceId, dateText(block), blockDate(block));
    else
        m_rbData->SetBootloaderDate(deviceId, QStringLiteral("Unknown"), QDate());
    // A failed date stores Unknown and a failed version an empty text. The details count as valid
    // only when both pass.
    m_rbData->SetBootloaderVersion(deviceId, versionOk ? versionText(block) : QString());
    m_rbData->SetBootloaderDetailsValid(deviceId, dateOk && versionOk);
    // True means the block was read, even if its contents failed the checks.
    return true;
}

// Mono is tested before colour. For colour, the code version number decides between the two colour
// formats. Always returns true.
bool WorkerC::IdentifyTargetLoggingFormat()
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::IdentifyTargetLoggingFormat()";
    if (!m_comms->IsPortOpen() || !m_comms->IsBridgeDetailsValid()) {
        m_rbData->SetLoggingFormat(RBData::LoggingUndefined);
        qDebug().noquote() << "IdentifyLoggingFormat() - Port closed or bridge details invalid, "
                              "Logging Format Undefined";
    } else if (m_comms->IsDevicePresent(DeviceIds::MonoDisplay)) {
        m_rbData->SetLoggingFormat(RBData::LoggingMono);
        qDebug().noquote() << "IdentifyLoggingFormat() - Logging Format Mono";
    } else if (m_comms->IsDevicePresent(DeviceIds::ColourDisplay)) {
        // A failed read leaves zeros, which is the older logging.
        unsigned char block[BlockBytes];
        readItem(m_comms.get(), DeviceIds::ColourDisplay, CodeVersionItem, VersionBlockMinimum,
                 block);
        if (CodeVersionNumber(block) >= FirmwareVersions::LoggingFormat2From) {
            qDebug().noquote() << "Display Code Version 07.00.03 or above";
            m_rbData->SetLoggingFormat(RBData::LoggingColourV2);
            qDebug().noquote() << "IdentifyLoggingFormat() - Logging Format Colour V2";
        } else {
            m_rbData->SetLoggingFormat(RBData::LoggingColourV1);
            qDebug().noquote() << "IdentifyLoggingFormat() - Logging Format Colour V1";
        }
    } else {
        m_rbData->SetLoggingFormat(RBData::LoggingUndefined);
        qDebug().noquote() << "IdentifyLoggingFormat() - Logging Format Undefined";
    }
    return true;
}

void WorkerC::DetectDisplayDevice()
{
    // Stays 0 when neither display answers; mono wins when both do.
    unsigned char id = 0;
    if (m_comms->IsDevicePresent(DeviceIds::MonoDisplay))
        id = DeviceIds::MonoDisplay;
    else if (m_comms->IsDevicePresent(DeviceIds::ColourDisplay))
        id = DeviceIds::ColourDisplay;
    m_rbData->SetDisplayDeviceId(id);
}

bool WorkerC::TestRTC()
{
    if (!m_comms->IsDevicePresent(RtcRegisters::DeviceId)) {
        qDebug().noquote() << "WorkerC::TestRTC - Device present failed";
        return false;
    }
    unsigned char registers[RtcRegisters::Count] = {};
    if (!m_comms->Read(RtcRegisters::DeviceId, RtcRegisters::MemoryKind, RtcRegisters::Address,
                       RtcRegisters::Count, registers)) {
        qDebug().noquote() << "WorkerC::TestRTC - RTC read failed";
        return false;
    }
    // Example: all bytes 0xFF read as unhealthy, while a single other byte makes the clock
    // healthy.
    const bool healthy = std::any_of(std::begin(registers), std::end(registers),
                                     [](unsigned char b) { return b != 0xFF; });
    if (traced())
        qCDebug(detailLogging).noquote()
            << (healthy ? "WorkerC::TestRTC - Bytes 2-9 are NOT all 0xFF, presumed "
                          "healthy"
                        : "WorkerC::TestRTC - All bytes 2-9 0xFF");
    return healthy;
}

bool WorkerC::EvaluateDeviceStatus()
{
    // Every entry starts Consistent; with no unit present the table stays so and the overall
    // status is Consistent. Each present unit with invalid code fails its validity check. In the
    // comparisons, an absent unit, or one with an invalid serial or invalid code details, gives an
    // empty text. CompareCodeVersions marks that as Error, so the unit's entry takes its failed
    // value.
    int table[DeviceStatusEntries];
    std::fill(std::begin(table), std::end(table), int(Consistent));

    bool present[3];
    for (int u = 0; u < 3; ++u)
        present[u] = m_rbData->GetPresent(UnitIds[u]);

    if (present[0] || present[1] || present[2]) {
        const auto fail = [&table](int unit, Check check) {
            const int entry = unit * ChecksPerUnit + check;
            table[entry] = FailedValue[entry];
        };
        for (int u = 0; u < 3; ++u) {
            if (present[u] && !m_rbData->GetCodeValidityFlag(UnitIds[u]))
                fail(u, CheckValidity);
        }

        // Each of the three comparisons: take a text per unit, compare, mark the disagreeing.
        const auto compare = [&](Check check, const auto &textOf) {
            QString texts[3];
            for (int u = 0; u < 3; ++u)
                texts[u] = textOf(u);
            int results[3];
            CompareCodeVersions(texts[0], texts[1], texts[2], results[0], results[1], results[2]);
            for (int u = 0; u < 3; ++u) {
                if (results[u] != Consistent)
                    fail(u, check);
            }
        };
        const bool serialValid[3] = {m_rbData->IsDisplaySerialValid(), m_rbData->IsC1SerialValid(),
                                     m_rbData->IsC2SerialValid()};
        compare(CheckSerial, [&](int u) {
            return present[u] && serialValid[u] ? m_rbData->GetSerialNumber(UnitIds[u]) : QString();
        });
        const auto detailed
            = [&](int u) { return present[u] && m_rbData->IsCodeDetailsValid(UnitIds[u]); };
        compare(CheckDate, [&](int u) {
            return detailed(u) ? m_rbData->GetCodeDateText(UnitIds[u]) : QString();
        });
        compare(CheckVersion, [&](int u) {
            // Example: 07.00.03.01.00 from offset 6 is 03.01.00, so the first two version bytes do
            // not take part.
            return detailed(u) ? m_rbData->GetCodeVersionText(UnitIds[u]).mid(VersionCompareFrom)
                               : QString();
        });
    }

    // Takes the worst entry; e.g. a single Warning among Consistent entries gives 2.
    const int overall = *std::max_element(std::begin(table), std::end(table));
    {
        QMutexLocker lock(&m_mutex);
        // The table and the overall value change together under the mutex.
        std::copy(std::begin(table), std::end(table), std::begin(m_deviceStatus));
        m_overallDeviceStatus = overall;
    }
    emitResult(&WorkerC::DeviceStatusResult, overall);
    return true;
}

// Before any comparing, an empty text gives Error and a given one Consistent. With all three
// given, the display is Consistent if it matches both, Warning if one and Error if none. The
// controllers are both Consistent when they match each other, else both Error. Example: A, A, B
// gives display Warning and both controllers Error. With two given, a mismatch makes all three
// Error. Always returns true.
bool WorkerC::CompareCodeVersions(const QString &displayText, const QString &c1Text,
                                  const QString &c2Text, int &displayResult, int &c1Result,
                                  int &c2Result)
{
    const QString *texts[3] = {&displayText, &c1Text, &c2Text};
    int *results[3] = {&displayResult, &c1Result, &c2Result};
    int filled = 0;
    for (int i = 0; i < 3; ++i) {
        *results[i] = texts[i]->isEmpty() ? Error : Consistent;
        filled += texts[i]->isEmpty() ? 0 : 1;
    }
    if (filled == 3) {
        const int matches = (displayText == c1Text ? 1 : 0) + (displayText == c2Text ? 1 : 0);
        displayResult = matches == 2 ? Consistent : matches == 1 ? Warning : Error;
        c1Result = c2Result = c1Text == c2Text ? Consistent : Error;
    } else if (filled == 2) {
        QStringList given;
        for (const QString *t : texts) {
            if (!t->isEmpty())
                given.append(*t);
        }
        if (given.at(0) != given.at(1)) {
            for (int *r : results)
                *r = Error;
        }
    }
    return true;
}
