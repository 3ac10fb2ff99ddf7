/*
 * Decodes one 16-byte controller log record. Callers fill the bytes with setByte, then call
 * decode, which resets every field and derives them again from the bytes and the logging format. A
 * time-stamped record in format 3 has a 6-byte counter, which moves its dive number and date two
 * bytes later.
 */
#include "logmodel/controllerlogrecord.h"

#include "core/deviceclock.h"
#include "core/helpers.h"

namespace {

constexpr int NarrowCounterBytes = 4;
constexpr int WideCounterBytes = 6;
// First byte of the dive number in a time-stamped record; the date and time follow it.
constexpr int TimeStampBase = 5;
constexpr int WideTimeStampBase = 7;
constexpr int WideCounterFormat = 3;
constexpr int FirstYear = 2000;

constexpr double CellScale = 100.0;
constexpr double BatteryScale = 40.0;

} // namespace

ControllerLogRecord::ControllerLogRecord(int recordIndex, int loggingFormat)
    : m_recordIndex(recordIndex), m_loggingFormat(loggingFormat)
{
}

bool ControllerLogRecord::setByte(int position, quint8 value)
{
    if (position < 0 || position >= Size)
        return false;
    m_bytes[std::size_t(position)] = value;
    return true;
}

quint8 ControllerLogRecord::byte(int position) const
{
    return position < 0 || position >= Size ? 0 : m_bytes[std::size_t(position)];
}

bool ControllerLogRecord::isTimeStampedKind(int kind)
{
    return kind == StartOfDiveKind || kind == ResynchKind || kind == EndOfDiveKind;
}

quint64 ControllerLogRecord::counter(int bytes) const
{
    quint64 value = 0;
    // Bytes are read from the highest position down to byte 1, so byte 1 is least significant.
    // Bytes 1-4 of 00 10 00 00 give 0x1000 ticks.
    for (int i = bytes; i >= 1; --i)
        value = (value << 8) | m_bytes[std::size_t(i)];
    return value;
}

double ControllerLogRecord::frc32Seconds() const
{
    return double(counter(NarrowCounterBytes)) / DeviceClock::TicksPerSecond;
}

bool ControllerLogRecord::decode()
{
    m_kind = m_bytes[0];
    m_diveNumber = 0;
    // Every field is cleared first, so decoding again after the bytes change keeps nothing from
    // the last kind.
    m_errors = m_configFlags = m_statusFlags = m_cellValidation = m_systemValidation = 0;
    m_sensor1 = m_sensor2 = m_sensor3 = m_o2Average = m_battery1 = m_battery2 = 0.0;

    // Only time-stamped records in format 3 use the wide layout. frc32Seconds still reads bytes
    // 1-4 for any layout.
    const bool wide = m_loggingFormat == WideCounterFormat && isTimeStamped();
    m_frcSeconds = double(counter(wide ? WideCounterBytes : NarrowCounterBytes))
        / DeviceClock::TicksPerSecond;

    if (isTimeStamped()) {
        const int base = wide ? WideTimeStampBase : TimeStampBase;
        m_diveNumber = m_bytes[base] * 256 + m_bytes[base + 1];
        // Day, month and year offset follow the dive number. A year byte of 24 gives 2024.
        const QDate date(FirstYear + m_bytes[base + 4], m_bytes[base + 3], m_bytes[base + 2]);
        QTime time(m_bytes[base + 5], m_bytes[base + 6], m_bytes[base + 7]);
        // A valid date with an impossible time is dated at midnight; an impossible date leaves
        // the date-time invalid.
        if (!time.isValid())
            time = QTime(0, 0);
        m_dateTime = date.isValid() ? QDateTime(date, time) : QDateTime();
    } else if (m_kind == SensorKind) {
        // Cells are hundredths and batteries fortieths: a byte of 105 gives 1.05, and a battery
        // byte of 150 gives 3.75.
        m_sensor1 = m_bytes[5] / CellScale;
        m_sensor2 = m_bytes[6] / CellScale;
        m_sensor3 = m_bytes[7] / CellScale;
        m_o2Average = m_bytes[8] / CellScale;
        m_battery1 = m_bytes[9] / BatteryScale;
        m_battery2 = m_bytes[10] / BatteryScale;
        m_errors = m_bytes[11];
        m_configFlags = m_bytes[12];
        m_statusFlags = m_bytes[13];
        m_cellValidation = m_bytes[14];
        m_systemValidation = m_bytes[15];
    }
    return true;
}

QString ControllerLogRecord::hexText() const
{
    QString text;
    text.reserve(2 * Size);
    for (const quint8 b : m_bytes)
        text += ToHex(b, 2);
    return text;
}

bool ControllerLogRecord::setDateTime(const QDateTime &dateTime)
{
    m_dateTime = dateTime;
    return true;
}
