#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>

// What the worker knows of one unit (display, controller C1 or C2).
struct RBDataUnit
{
    int codeVersionNumber = 0; // a * 1000000 + b * 1000 + c of the code-version block
    bool present = false;
    bool codeDetailsValid = false;
    bool bootloaderDetailsValid = false;
    bool codeValidity = false;
    QString serialNumber;
    QString codeVersionText; // "aa.bb.cc.dd.ee"
    QString codeDateText; // "dd/MM/yy"
    QString bootloaderVersionText;
    QString bootloaderDateText;
    QString userName;
    QString telephoneNumber;
    QString postCode;
    QDate codeDate;
    QDate bootloaderDate;
    QDateTime eepromDateTime; // display only
    unsigned char hardwareConfig = 0;
};

// The device worker's record of the connected rebreather: which devices answered, the display's
// id and logging format, the real-time clock's time, and the details of the display and both
// controllers. Written on the worker thread only. The flags that dialogs read from the GUI thread
// (valid, presence, display id, logging format) are atomic; the texts and dates reach other
// threads only through the worker's mutex-guarded copy.
class RBData
{
public:
    enum LoggingFormat {
        LoggingMono = 0,
        LoggingColourV1 = 1,
        LoggingColourV2 = 2,
        LoggingUndefined = 255
    };

    RBData();

    void SetValid(bool valid);
    bool IsValid() const { return m_valid; }

    void SetPresent(unsigned char deviceId, bool present);
    bool GetPresent(unsigned char deviceId) const;

    void SetDisplayDeviceId(unsigned char deviceId);
    unsigned char GetDisplayDeviceId() const { return m_displayDeviceId; }
    bool IsDisplayDeviceIdValid() const { return m_displayDeviceIdValid; }

    void SetLoggingFormat(int format) { m_loggingFormat = format; }
    int GetLoggingFormat() const { return m_loggingFormat; }

    void SetRtcDateTime(const QDateTime &dateTime) { m_rtcDateTime = dateTime; }
    QDateTime GetRtcDateTime() const { return m_rtcDateTime; }

    void SetSerialNumber(unsigned char deviceId, const QString &text);
    QString GetSerialNumber(unsigned char deviceId) const;
    void SetCodeVersion(unsigned char deviceId, const QString &text, int number);
    QString GetCodeVersionText(unsigned char deviceId) const;
    int GetCodeVersionNumber(unsigned char deviceId) const;
    void SetCodeDate(unsigned char deviceId, const QString &text, const QDate &date);
    QString GetCodeDateText(unsigned char deviceId) const;
    QDate GetCodeDate(unsigned char deviceId) const;
    void SetCodeDetailsValid(unsigned char deviceId, bool valid);
    bool IsCodeDetailsValid(unsigned char deviceId) const;
    void SetCodeValidityFlag(unsigned char deviceId, bool valid);
    bool GetCodeValidityFlag(unsigned char deviceId) const;
    void SetBootloaderVersion(unsigned char deviceId, const QString &text);
    void SetBootloaderDate(unsigned char deviceId, const QString &text, const QDate &date);
    void SetBootloaderDetailsValid(unsigned char deviceId, bool valid);
    void SetHardwareConfig(unsigned char deviceId, unsigned char config);
    void SetUserName(unsigned char deviceId, const QString &text);
    void SetTelephoneNumber(unsigned char deviceId, const QString &text);
    void SetPostCode(unsigned char deviceId, const QString &text);
    void SetEepromDateTime(const QDateTime &dateTime)
    {
        m_units[DisplayUnit].eepromDateTime = dateTime;
    }
    QDateTime GetEepromDateTime() const { return m_units[DisplayUnit].eepromDateTime; }

    bool IsDisplaySerialValid() const;
    bool IsC1SerialValid() const;
    bool IsC2SerialValid() const;

    void Dump() const;
    void DumpUserInfo() const;

    // The unit block a device id addresses, or null for ids without one.
    const RBDataUnit *unit(unsigned char deviceId) const;

private:
    enum Unit { DisplayUnit = 0, C1Unit = 1, C2Unit = 2, UnitCount = 3 };
    RBDataUnit *unit(unsigned char deviceId);
    void dumpUnit(const QString &prefix, const RBDataUnit &unit, bool withEepromTime) const;

    QDateTime m_rtcDateTime;
    std::atomic<bool> m_displayDeviceIdValid {false};
    std::atomic<unsigned char> m_displayDeviceId {0};
    std::atomic<int> m_loggingFormat {LoggingUndefined};
    std::atomic<bool> m_bridgePresent {false};
    std::atomic<bool> m_co2SensorPresent {false};
    std::atomic<bool> m_atePresent {false};
    std::atomic<bool> m_rtcPresent {false};
    // The units' presence flags are read from the GUI thread as well.
    std::atomic<bool> m_unitPresent[UnitCount] = {};
    RBDataUnit m_units[UnitCount];
    std::atomic<bool> m_valid {false};
};
