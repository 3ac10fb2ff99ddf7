#pragma once

// Record lines for the session tests, built field by field with LogLineBuilder. Date-times are
// given as seconds after a fixed base (1 June 2020 10:00:00 local time; tests run in UTC), so
// that a test reads as a timeline.

#include "tests/support/logfixtures/loglinebuilder.h"
#include "logmodel/vylogsession.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace SessionLines {

// Format 1 from this firmware reads the interval from Time Stamp, Time Stamp UW and restarts.
constexpr int Format1Firmware = 5000040;
constexpr int Format2Firmware = 7001015;
constexpr int Format3Firmware = 8002012;
constexpr int InvalidDate = -1;

inline std::uint32_t ticks(double seconds)
{
    return std::uint32_t(std::llround(seconds * 4096.0));
}

// Writes the date-time `seconds` after the base at `position`; InvalidDate writes 31 February.
inline LogLineBuilder &dated(LogLineBuilder &b, int position, int seconds)
{
    if (seconds == InvalidDate)
        return b.dateTime(position, 2020, 2, 31, 10, 0, 0);
    const QDateTime t = QDateTime(QDate(2020, 6, 1), QTime(10, 0), Qt::LocalTime).addSecs(seconds);
    return b.dateTime(position, t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                      t.time().minute(), t.time().second());
}

// ---- format 1 ----

inline QString f1Stamp(int type, int seconds, int interval = 10)
{
    LogLineBuilder b = LogLineBuilder::format1(type);
    dated(b, 2, seconds);
    return b.byte(30, interval).text();
}

inline QString f1PowerOn(int seconds = 0)
{
    return f1Stamp(0x00, seconds);
}

inline QString f1Ppo2(int ambient = 1000, int cellsCentibar = 100)
{
    LogLineBuilder b = LogLineBuilder::format1(0x06);
    b.word(2, ambient);
    for (int i = 0; i < 3; ++i)
        b.byte(6 + 2 * i, cellsCentibar).byte(18 + 2 * i, cellsCentibar);
    return b.text();
}

inline QString f1ModeChange(int o2Percent, int setpointCentibar)
{
    return LogLineBuilder::format1(0x07).byte(2, o2Percent).byte(8, setpointCentibar).text();
}

inline QString f1Deco(int ceilingMbar)
{
    return LogLineBuilder::format1(0x0C).word(6, ceilingMbar).text();
}

inline QString f1Solenoid(int type, int lineSeconds, const QByteArray &states)
{
    return LogLineBuilder::format1(type).word(2, lineSeconds).bytes(6, states).text();
}

// ---- formats 2 and 3 ----

inline LogLineBuilder f23(int type, double seconds)
{
    return LogLineBuilder::format23(type, ticks(seconds));
}

// Power On, restarts and Power Off: in format 3 the counter's upper word follows the low one and
// the date-time moves four characters on.
inline QString f23Stamp(int format, int type, double seconds, int dateSeconds, int highWord = 0)
{
    LogLineBuilder b = f23(type, seconds);
    if (format == 3)
        b.wordLE(10, highWord);
    dated(b, format == 3 ? 14 : 10, dateSeconds);
    return b.text();
}

inline QString f23Ppo2(double seconds, int ambient, int ppo2Centibar = 130, int type = 0x06)
{
    LogLineBuilder b = f23(type, seconds);
    b.word(10, ambient);
    for (int i = 0; i < 3; ++i)
        b.byte(18 + 2 * i, ppo2Centibar).byte(32 + 2 * i, ppo2Centibar);
    return b.byte(24, ppo2Centibar).byte(38, ppo2Centibar).text();
}

// Mode flags A: 0x04 in a dive, 0x08 open circuit.
constexpr int InDive = 0x04;
constexpr int OpenCircuit = 0x08;

inline QString f23Configuration(double seconds, int modeFlagsA)
{
    return f23(0x0D, seconds).byte(38, modeFlagsA).text();
}

inline QString f23StartOfDive(double seconds, int diveNumber, int sequence, int dateSeconds,
                              int surfaceMbar = 1013)
{
    LogLineBuilder b = f23(0x03, seconds);
    b.word(10, diveNumber).byte(14, sequence);
    dated(b, 16, dateSeconds);
    return b.word(40, surfaceMbar).text();
}

inline QString f23EndOfDive(double seconds, int diveNumber, int sequence, int dateSeconds,
                            int durationSeconds, int maxDepthCm)
{
    LogLineBuilder b = f23(0x08, seconds);
    b.word(10, diveNumber).byte(14, sequence);
    dated(b, 16, dateSeconds);
    return b.word(28, durationSeconds).word(32, maxDepthCm).text();
}

inline QString f23GasMixes(double seconds, int o2Percent, int hePercent)
{
    return f23(0x09, seconds).byte(10, o2Percent).byte(12, hePercent).text();
}

inline QString f23Deco(double seconds, int diluent, int o2Percent, int hePercent)
{
    return f23(0x0C, seconds).byte(38, diluent).byte(40, o2Percent).byte(42, hePercent).text();
}

// A device float: exponent in the fourth byte, sign in bit 7 of the third.
inline QByteArray deviceFloat(float value)
{
    quint32 ieee;
    std::memcpy(&ieee, &value, sizeof ieee);
    QByteArray b(4, '\0');
    b[0] = char(ieee & 0xFF);
    b[1] = char((ieee >> 8) & 0xFF);
    b[2] = char(((ieee >> 16) & 0x7F) | ((ieee >> 31) << 7));
    b[3] = char((ieee >> 23) & 0xFF);
    return b;
}

// The six tissue records (33-38) giving every nitrogen compartment `n2` and every helium one `he`.
inline QStringList f23TissueSet(double seconds, float n2, float he)
{
    QStringList lines;
    for (int record = 0; record < 6; ++record) {
        LogLineBuilder b = f23(0x21 + record, seconds);
        for (int k = 0; k < 6; ++k)
            b.bytes(10 + 8 * k, deviceFloat(record < 3 ? n2 : he));
        lines << b.text();
    }
    return lines;
}

inline void feed(VyLogSession &session, const QStringList &lines, bool booster = false)
{
    int number = 0;
    for (const QString &line : lines)
        session.addLine(++number, line, booster);
}

} // namespace SessionLines
