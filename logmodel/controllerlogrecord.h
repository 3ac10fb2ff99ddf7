#pragma once

#include <QDateTime>
#include <QString>

#include <array>

// One 16-byte record of an oxygen controller's logging memory. Byte 0 is the kind; the
// free-running counter (FRC, 1/4096 s) is stored least significant byte first, the dive number
// most significant byte first. Time-stamped records (start of dive, resynch, end of dive) carry
// a dive number and a date and time; sensor records the cell readings, batteries and flags; other
// kinds (erased slots among them) only the counter.
class ControllerLogRecord
{
public:
    static constexpr int Size = 16;
    static constexpr int StartOfDiveKind = 99;
    static constexpr int ResynchKind = 100;
    static constexpr int SensorKind = 102;
    static constexpr int EndOfDiveKind = 104;
    static constexpr int ErasedKind = 255;

    // A record of slot recordIndex (byte offset / 16) read with the layout of loggingFormat;
    // all bytes and fields zero, the date-time null.
    ControllerLogRecord(int recordIndex, int loggingFormat);

    // False for a position outside 0-15 (nothing changes).
    bool setByte(int position, quint8 value);
    // Fills the fields from the bytes; fields the kind does not carry are 0. Always true.
    bool decode();
    // The 16 bytes as 32 upper-case hex digits, byte 0 first.
    QString hexText() const;
    // Stores a date-time computed elsewhere (the logging view dates records from a neighbour).
    bool setDateTime(const QDateTime &dateTime);

    static bool isTimeStampedKind(int kind);
    bool isTimeStamped() const { return isTimeStampedKind(m_kind); }

    // 0 outside 0-15.
    quint8 byte(int position) const;
    // The 32-bit counter of bytes 1-4 in seconds, whatever the kind and logging format.
    double frc32Seconds() const;

    int recordIndex() const { return m_recordIndex; }
    int kind() const { return m_kind; }
    int diveNumber() const { return m_diveNumber; }
    int errors() const { return m_errors; }
    int configFlags() const { return m_configFlags; }
    int statusFlags() const { return m_statusFlags; }
    int cellValidation() const { return m_cellValidation; }
    int systemValidation() const { return m_systemValidation; }
    // The counter as the record's layout stores it (48 bits for a time-stamped record of
    // logging format 3, else 32 bits), in seconds.
    double frcSeconds() const { return m_frcSeconds; }
    double sensor1() const { return m_sensor1; }
    double sensor2() const { return m_sensor2; }
    double sensor3() const { return m_sensor3; }
    double o2Average() const { return m_o2Average; }
    double battery1() const { return m_battery1; }
    double battery2() const { return m_battery2; }
    QDateTime dateTime() const { return m_dateTime; }
    int loggingFormat() const { return m_loggingFormat; }

private:
    quint64 counter(int bytes) const;

    std::array<quint8, Size> m_bytes {};
    int m_recordIndex = 0;
    int m_kind = 0;
    int m_diveNumber = 0;
    int m_errors = 0;
    int m_configFlags = 0;
    int m_statusFlags = 0;
    int m_cellValidation = 0;
    int m_systemValidation = 0;
    double m_frcSeconds = 0.0;
    double m_sensor1 = 0.0;
    double m_sensor2 = 0.0;
    double m_sensor3 = 0.0;
    double m_o2Average = 0.0;
    double m_battery1 = 0.0;
    double m_battery2 = 0.0;
    QDateTime m_dateTime;
    int m_loggingFormat = 1;
};
