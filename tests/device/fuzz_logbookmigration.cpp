// The log-book conversions of a colour-display upload across the logging change, on whatever the
// unit's EEPROM holds. The input is the old log book (up to 48 entries of 16 bytes), then 256
// bytes of system variables, then a byte of flags and the numbers a reversion takes.
//
// The migrated log book holds exactly the old entries that name a dive, in ascending order of
// dive number, each with its date, duration and depth, and erased bytes after them; its count and
// last dive number say so. Both conversions of the system variables give 256 bytes and keep the
// bytes neither layout moves. An old entry written for a reversion reads back, migrated, as the
// dive it was written for.

#include "device/logbookmigration.h"
#include "tests/support/fuzzing/fuzzbytes.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace LogBookMigration;

constexpr quint8 NewEntryMark = 0x70;
constexpr int LastDiveNumber = 0xF000;
// System-variable bytes neither conversion touches.
constexpr int UntouchedFrom = 0x80;

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

int u16(const QByteArray &bytes, int at)
{
    return quint8(bytes.at(at)) << 8 | quint8(bytes.at(at + 1));
}

// What a migrated entry keeps of an old one: number, six date bytes, duration, depth.
QByteArray keptOfOld(const QByteArray &old, int entry)
{
    const QByteArray e = old.mid(entry * OldEntrySize, OldEntrySize);
    return e.left(2) + e.mid(2, 6) + e.mid(8, 4);
}

QByteArray keptOfNew(const QByteArray &entry)
{
    return entry.mid(1, 2) + entry.mid(4, 6) + entry.mid(18, 4);
}

void checkMigration(const QByteArray &old)
{
    const QByteArray padded = old.leftJustified(OldLogBookSize, char(0xFF), true);
    const MigratedLogBook book = migrateLogBook(old);
    require(book.bytes.size() == NewLogBookSize);
    require(book.count >= 0 && book.count <= OldEntries);

    std::vector<QByteArray> expected;
    for (int i = 0; i < OldEntries; ++i) {
        const int number = u16(padded, i * OldEntrySize);
        if (number >= 1 && number <= LastDiveNumber)
            expected.push_back(keptOfOld(padded, i));
    }
    require(int(expected.size()) == book.count);

    std::vector<QByteArray> got;
    int previous = 0;
    for (int i = 0; i < book.count; ++i) {
        const QByteArray entry = book.bytes.mid(i * NewEntrySize, NewEntrySize);
        require(quint8(entry.at(0)) == NewEntryMark);
        require(u16(entry, 1) >= previous);
        previous = u16(entry, 1);
        require(entry.mid(22) == QByteArray(NewEntrySize - 22, char(0xFF)));
        got.push_back(keptOfNew(entry));
    }
    require(book.lastDiveNumber == (book.count > 0 ? previous : 0));
    require(book.bytes.mid(book.count * NewEntrySize)
            == QByteArray(NewLogBookSize - book.count * NewEntrySize, char(0xFF)));
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    require(got == expected);
}

// An old log book of a few dives, one of them erased and one numbered 0; system variables of a
// unit in use.
QList<FuzzSeeds::Seed> seeds()
{
    QByteArray old;
    const int numbers[] = {12, 10, 0xFFFF, 11, 0, 13};
    for (int i = 0; i < 6; ++i) {
        const int when[6] = {3 + i, 5, 24, 10, 2 * i, 30};
        old += oldEntry(numbers[i], when, 1800 + 60 * i, 2300 + 10 * i);
    }
    QByteArray variables(SystemVariablesSize, '\0');
    for (int i = 0; i < SystemVariablesSize; ++i)
        variables[i] = char(i * 37 + 11);
    const QByteArray tail = QByteArray::fromHex("03002A00E0");
    return {
        {QStringLiteral("dives"), old.leftJustified(OldLogBookSize, char(0xFF)) + variables + tail},
        {QStringLiteral("short"), old.left(40)}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzBytes in(data, size);
    const QByteArray old = in.take(OldLogBookSize);
    const QByteArray variables = in.take(SystemVariablesSize);
    const quint8 flags = in.byte();
    const int lastDive = in.u16();
    const int pointer = in.u16();

    checkMigration(old);

    const bool migrated = flags & 1;
    const QByteArray up = migrateSystemVariables(variables, migrated, lastDive, pointer);
    const QByteArray down = revertSystemVariables(variables, migrated, lastDive, pointer);
    const QByteArray padded = variables.leftJustified(SystemVariablesSize, char(0xFF), true);
    require(up.size() == SystemVariablesSize && down.size() == SystemVariablesSize);
    require(up.mid(UntouchedFrom) == padded.mid(UntouchedFrom));
    require(down.mid(UntouchedFrom) == padded.mid(UntouchedFrom));

    // An entry written for a reversion migrates back to the dive it was written for.
    const int when[6] = {in.byte(), in.byte(), in.byte(), in.byte(), in.byte(), in.byte()};
    const int number = 1 + lastDive % LastDiveNumber;
    const QByteArray entry = oldEntry(number, when, pointer, lastDive);
    require(entry.size() == OldEntrySize);
    const MigratedLogBook back = migrateLogBook(entry);
    require(back.count == 1 && back.lastDiveNumber == number);
    require(keptOfNew(back.bytes.left(NewEntrySize)) == keptOfOld(entry, 0));
    return 0;
}
