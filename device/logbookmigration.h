#pragma once

#include <QByteArray>
#include <QtGlobal>

// The conversions a colour-display firmware upload makes when it crosses the logging change at
// code 7.00.03: the old EEPROM log book (48 entries of 16 bytes) into the new one (32-byte
// entries), and the system variables (256 EEPROM bytes) from the old layout to the new one and
// back. Pure functions on byte arrays; the worker reads and writes the unit.
namespace LogBookMigration {

constexpr int OldEntries = 48;
constexpr int OldEntrySize = 16;
constexpr int OldLogBookSize = OldEntries * OldEntrySize;
constexpr int NewEntrySize = 32;
constexpr int NewLogBookSize = OldEntries * NewEntrySize;
constexpr int SystemVariablesSize = 256;

// An old log book converted: its dives in ascending order as new entries in 1536 bytes (0xFF
// after them), their number and the last dive number (0 without dives).
struct MigratedLogBook
{
    QByteArray bytes;
    int count = 0;
    int lastDiveNumber = 0;
};
MigratedLogBook migrateLogBook(const QByteArray &oldLogBook);

// One old entry (16 bytes) of a reverted log book.
QByteArray oldEntry(int diveNumber, const int dateTime[6], int durationSeconds, int depthCm);

// The system variables in the new layout. With a migrated log book its pointer and last dive
// number are taken; otherwise the pointer is cleared and the dive number kept.
QByteArray migrateSystemVariables(const QByteArray &old, bool migrated, int lastDiveNumber,
                                  int logBookPointer);
// The system variables in the old layout. With a reverted log book its pointer (the offset of
// the newest entry) and last dive number are taken; otherwise they stay.
QByteArray revertSystemVariables(const QByteArray &current, bool reverted, int lastDiveNumber,
                                 int logBookPointer);

} // namespace LogBookMigration
