/*
 * Makes long format-3 logs for benchmarks. dive() takes DiveLogBuilder's multi-level dive and
 * rescales its timings and depths. text() puts a surface session and that many dives into one
 * builder and adds dive information. It can also add fullLogBook()'s memory block to the resulting
 * record file, and it returns the text form. write() stores any bytes to a path.
 */
#include "tests/support/logfixtures/longdivelogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int LoggingFormat = 3;
constexpr int MultiLevelSeconds = 90 * 60;
constexpr int SurfaceSeconds = 300;

constexpr int ColourDisplayId = 0xBC;
constexpr int ProfileMemoryKind = 6;
constexpr int LogBookEntrySize = 32;
constexpr char UsedEntryMark = 0x70;
constexpr int HoursBetweenDives = 36;

// Scales a time of the 90-minute template in proportion, in 64 bits so the product cannot
// overflow. For example, 2700 s in a 10800 s dive gives 5400, and integer division truncates.
int stretched(int second, int seconds)
{
    return int(qint64(second) * seconds / MultiLevelSeconds);
}

} // namespace

DiveLogBuilder::Dive LongDiveLogs::dive(int seconds, int variant)
{
    DiveLogBuilder::Dive dive = DiveLogBuilder::multiLevelDive(LoggingFormat);
    dive.durationSeconds = seconds;
    // The variant gives one of five factors, 1.00 to 1.20. Variant 7 gives 1.10, which applies to
    // the maximum and every level alike.
    const double deeper = 1.0 + 0.05 * (variant % 5);
    dive.maxDepth *= deeper;
    for (DiveLogBuilder::Level &level : dive.levels) {
        level.depth *= deeper;
        // Shrinking can round a level to 0 s, for example 30 s in a 60 s dive, so each level keeps
        // at least one second.
        level.seconds = std::max(1, stretched(level.seconds, seconds));
    }
    for (DiveLogBuilder::GasSwitch &change : dive.gasSwitches)
        change.second = stretched(change.second, seconds);
    for (DiveLogBuilder::Alarm &alarm : dive.alarms)
        alarm.startSecond = stretched(alarm.startSecond, seconds);
    return dive;
}

QByteArray LongDiveLogs::fullLogBook()
{
    // 2048 entries of 32 bytes give a 65536-byte image, zeroed so that every byte not set below
    // stays 0.
    QByteArray memory(LogBookEntries * LogBookEntrySize, '\0');
    const QDateTime last(QDate(2024, 3, 4), QTime(10, 15, 30));
    for (int i = 0; i < LogBookEntries; ++i) {
        char *entry = memory.data() + i * LogBookEntrySize;
        const int number = i + 1;
        // Entries run oldest first: entry 2047 is at the fixed time, and entry 0 is 2047 * 36
        // hours earlier.
        const QDateTime start
            = last.addSecs(-qint64(LogBookEntries - 1 - i) * HoursBetweenDives * 3600);
        // Durations stay within 1800-8999 s and depths within 900-9899 cm, and both vary by index.
        // Index 2 gives 1874 s and 1006 cm.
        const int duration = 1800 + (i * 37) % 7200;
        const int depthCm = 900 + (i * 53) % 9000;
        entry[0] = UsedEntryMark;
        // The number, the duration and the depth are each two bytes, high byte first.
        entry[1] = char(number >> 8);
        entry[2] = char(number);
        entry[4] = char(start.date().day());
        entry[5] = char(start.date().month());
        entry[6] = char(start.date().year() - 2000);
        entry[7] = char(start.time().hour());
        entry[8] = char(start.time().minute());
        entry[9] = char(start.time().second());
        entry[18] = char(duration >> 8);
        entry[19] = char(duration);
        entry[20] = char(depthCm >> 8);
        entry[21] = char(depthCm);
    }
    return memory;
}

QByteArray LongDiveLogs::text(int dives, int seconds, bool fullLogBook)
{
    DiveLogBuilder builder(LoggingFormat);
    builder.addSurfaceSession(SurfaceSeconds);
    for (int i = 0; i < dives; ++i)
        builder.addDive(dive(seconds, i));
    builder.addDiveInformation(QStringLiteral("Eddystone Reef"), QStringLiteral("MV Tamar"));
    RecordFixtureBuilder file = builder.recordFile();
    if (fullLogBook)
        file.addMemoryBlock(ColourDisplayId, ProfileMemoryKind, 0, LongDiveLogs::fullLogBook());
    return file.text();
}

bool LongDiveLogs::write(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // A short write or a failed flush returns false, and the file closes when it goes out of
    // scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}
