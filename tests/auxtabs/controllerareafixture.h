#pragma once

#include "tests/support/logfixtures/divelogbuilder.h"

#include <QByteArray>
#include <QDateTime>
#include <QtEndian>

#include <cmath>

// Controller logging areas for tests, written byte by byte from the record layouts (counter least
// significant byte first, dive number most significant first), and logs that carry them.
namespace ControllerAreaFixture {

constexpr int AreaSize = 0x3800;
constexpr int Slots = AreaSize / 16;
constexpr int TicksPerSecond = 4096;

inline QByteArray erasedArea()
{
    return QByteArray(AreaSize, char(0xFF));
}

inline void putCounter(QByteArray &record, quint64 ticks, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        record[1 + i] = char((ticks >> (8 * i)) & 0xFF);
}

inline quint64 ticksOf(double seconds)
{
    return quint64(std::llround(seconds * TicksPerSecond));
}

// Start of dive (99), resynch (100) or end of dive (104).
inline QByteArray timeStamped(int kind, double frcSeconds, int dive, const QDateTime &when,
                              int loggingFormat = 2)
{
    QByteArray record(16, '\0');
    record[0] = char(kind);
    const int shift = loggingFormat == 3 ? 2 : 0;
    putCounter(record, ticksOf(frcSeconds), 4 + shift);
    record[5 + shift] = char(dive >> 8);
    record[6 + shift] = char(dive & 0xFF);
    const QDate date = when.date();
    const QTime time = when.time();
    const int fields[]
        = {date.day(), date.month(), date.year() - 2000, time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 6; ++i)
        record[7 + shift + i] = char(fields[i]);
    return record;
}

// A sensor record (102): cells and average in 1/100 bar, batteries in 1/40 V, five flag bytes.
inline QByteArray ppo2(double frcSeconds, int cell1 = 130, int cell2 = 128, int cell3 = 131,
                       int average = 130, int battery1 = 148, int battery2 = 146,
                       const QByteArray &flags = QByteArray::fromHex("0A0102030F"))
{
    QByteArray record(16, '\0');
    record[0] = char(102);
    putCounter(record, ticksOf(frcSeconds), 4);
    const int values[] = {cell1, cell2, cell3, average, battery1, battery2};
    for (int i = 0; i < 6; ++i)
        record[5 + i] = char(values[i]);
    record.replace(11, 5, flags.left(5));
    return record;
}

// A record of a kind the view does not name: only the counter.
inline QByteArray otherKind(int kind, double frcSeconds)
{
    QByteArray record(16, '\0');
    record[0] = char(kind);
    putCounter(record, ticksOf(frcSeconds), 4);
    return record;
}

inline void put(QByteArray &area, int slot, const QByteArray &record)
{
    area.replace(16 * slot, 16, record);
}

// A log of `format` with one short dive and the given areas (an empty area: none carried).
inline RecordFixtureBuilder logWithAreas(int format, const QByteArray &c1Area,
                                         const QByteArray &c2Area)
{
    DiveLogBuilder builder(format);
    builder.addSurfaceSession(60);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 300;
    dive.sampleInterval = 10;
    builder.addDive(dive);
    RecordFixtureBuilder records = builder.recordFile();
    if (!c1Area.isEmpty())
        records.addCatalogueBlock(0xB2, 13, c1Area);
    if (!c2Area.isEmpty())
        records.addCatalogueBlock(0xB4, 13, c2Area);
    return records;
}

// A plausible area: erased, with two dives' records from `firstSlot` on, wrapping past the end.
inline QByteArray twoDivesArea(int firstSlot, int format = 2)
{
    QByteArray area = erasedArea();
    int slot = firstSlot;
    double frc = 5000;
    QDateTime when(QDate(2024, 3, 5), QTime(9, 2, 0));
    for (int dive = 0; dive < 2; ++dive) {
        put(area, slot++ % Slots, timeStamped(99, frc, 101 + dive, when, format));
        for (int i = 1; i <= 20; ++i)
            put(area, slot++ % Slots, ppo2(frc + 10 * i, 120 + i, 118 + i, 121 + i, 120 + i));
        put(area, slot++ % Slots,
            timeStamped(104, frc + 215, 101 + dive, when.addSecs(215), format));
        frc += 3600;
        when = when.addSecs(3600);
    }
    return area;
}

} // namespace ControllerAreaFixture
