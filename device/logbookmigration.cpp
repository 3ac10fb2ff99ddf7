/*
 * Converts the display's EEPROM log book and system variables between the layouts before and after
 * the logging change. migrateLogBook reads each 16-byte old entry into nine numbers, sorts the
 * table with CompareInts and writes each entry whose dive number passes isDive as a 32-byte new
 * entry, one after another. Its count and last dive number are what migrateSystemVariables takes.
 * revertSystemVariables goes the other way, rebuilding the old byte positions from the new ones,
 * and oldEntry builds old entries. Every input is first padded with 0xFF or cut to its fixed size.
 */
#include "device/logbookmigration.h"

#include "device/compareints.h"

#include <cstdlib>

namespace LogBookMigration {

namespace {

constexpr char NewEntryMark = 0x70;
constexpr int OldBookBase = 0x100;
constexpr int GroupTotal = 100;
// Old bytes of the five (a, b) pairs the new layout keeps at 0x1A-0x23.
constexpr int OldPairBytes[10] = {0x1B, 0x1C, 0x1E, 0x1F, 0x21, 0x22, 0x24, 0x25, 0x27, 0x28};
constexpr int FirstMovedGroup = 0x1A;
constexpr int FirstOldGroup = 0x1B;
constexpr int Groups = 5;

// The dive number is fields[0], the first int of the entry.
struct Entry
{
    int fields[9]; // dive number, six date and time bytes, duration, depth
};

bool isDive(int number)
{
    // Accepts 1 to 0xF000; 0 is skipped, and so is 0xFFFF, which an entry of 0xFF bytes reads as.
    return number != 0 && number - 1 <= 0xEFFF;
}

void putBE16(QByteArray &bytes, int at, int value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void copyBytes(QByteArray &to, int toAt, const QByteArray &from, int fromAt, int count)
{
    for (int i = 0; i < count; ++i)
        to[toAt + i] = from.at(fromAt + i);
}

} // namespace

MigratedLogBook migrateLogBook(const QByteArray &oldLogBook)
{
    // Padding with 0xFF makes entries missing from a short input read as dive 0xFFFF, which isDive
    // skips.
    const QByteArray old = oldLogBook.leftJustified(OldLogBookSize, char(0xFF), true);
    Entry table[OldEntries];
    for (int i = 0; i < OldEntries; ++i) {
        // Byte k of entry i, read unsigned.
        const auto b = [&old, i](int k) { return int(quint8(old.at(i * OldEntrySize + k))); };
        table[i].fields[0] = (b(0) << 8) | b(1);
        for (int k = 0; k < 6; ++k)
            table[i].fields[1 + k] = b(2 + k);
        table[i].fields[7] = (b(8) << 8) | b(9);
        table[i].fields[8] = (b(10) << 8) | b(11);
    }
    std::qsort(table, OldEntries, sizeof(Entry), CompareInts);

    MigratedLogBook out;
    // The 0xFF fill stays in every slot after the last kept dive.
    out.bytes = QByteArray(NewLogBookSize, char(0xFF));
    for (const Entry &e : table) {
        if (!isDive(e.fields[0]))
            continue;
        QByteArray n(NewEntrySize, '\0');
        n[0] = NewEntryMark;
        putBE16(n, 1, e.fields[0]);
        for (int k = 0; k < 6; ++k)
            n[4 + k] = char(e.fields[1 + k]);
        putBE16(n, 18, e.fields[7]);
        putBE16(n, 20, e.fields[8]);
        // Bytes 3 and 10-17 keep the zero n was created with; 22 to the end become 0xFF.
        for (int k = 22; k < NewEntrySize; ++k)
            n[k] = char(0xFF);
        // The third kept dive lands at offset 64; at most 48 entries fit exactly into the 1536
        // bytes.
        out.bytes.replace(out.count * NewEntrySize, NewEntrySize, n);
        ++out.count;
        // Holds the number of the last kept entry in the sorted table.
        out.lastDiveNumber = e.fields[0];
    }
    return out;
}

QByteArray oldEntry(int diveNumber, const int dateTime[6], int durationSeconds, int depthCm)
{
    // Bytes 12-15 stay 0xFF.
    QByteArray e(OldEntrySize, char(0xFF));
    putBE16(e, 0, diveNumber);
    for (int k = 0; k < 6; ++k)
        e[2 + k] = char(dateTime[k]);
    putBE16(e, 8, durationSeconds);
    putBE16(e, 10, depthCm);
    return e;
}

QByteArray migrateSystemVariables(const QByteArray &old, bool migrated, int lastDiveNumber,
                                  int logBookPointer)
{
    const QByteArray o = old.leftJustified(SystemVariablesSize, char(0xFF), true);
    // Starting from a copy keeps every byte not rewritten below at its old value.
    QByteArray n = o;
    n.replace(1, 4, QByteArray::fromHex("00010000"));
    // Without a migrated log book the pointer is zeroed.
    putBE16(n, 5, migrated ? logBookPointer : 0);
    n[7] = o.at(0x15);
    n[8] = o.at(0x13);
    n[9] = o.at(0x14);
    n.replace(0x0A, 4, QByteArray(4, char(0x63)));
    n[0x0E] = o.at(0x16);
    n.replace(0x13, 5, QByteArray::fromHex("238CA0FFFF"));
    // The old pairs lie three bytes apart from 0x1B; the byte after each pair is not copied, and
    // the pairs are packed together from 0x1A.
    for (int i = 0; i < 10; ++i)
        n[FirstMovedGroup + i] = o.at(OldPairBytes[i]);
    n.replace(0x24, 6, QByteArray::fromHex("150015001500"));
    n.replace(0x3C, 4, QByteArray(4, char(0xFF)));
    // The old number is read low byte first, and the next number is stored the same way; last dive
    // 300 writes 0x2D at 0x4A and 0x01 at 0x4B.
    const int number = migrated ? lastDiveNumber : quint8(o.at(0x4A)) + 256 * quint8(o.at(0x4B));
    n[0x4A] = char(number + 1);
    n[0x4B] = char((number + 1) >> 8);
    // revertSystemVariables copies these two runs back to 0x09 and 0x07.
    copyBytes(n, 0x73, o, 0x09, 6);
    copyBytes(n, 0x79, o, 0x07, 2);
    n[0x7B] = 0x02;
    n[0x7C] = o.at(0x17);
    n.replace(0x7D, 3, QByteArray(3, char(0xFF)));
    return n;
}

QByteArray revertSystemVariables(const QByteArray &current, bool reverted, int lastDiveNumber,
                                 int logBookPointer)
{
    const QByteArray c = current.leftJustified(SystemVariablesSize, char(0xFF), true);
    QByteArray o = c;
    o.replace(1, 4, QByteArray::fromHex("00010000"));
    if (reverted)
        putBE16(o, 5, logBookPointer + OldBookBase);
    copyBytes(o, 0x07, c, 0x79, 2);
    copyBytes(o, 0x09, c, 0x73, 6);
    o[0x13] = c.at(0x08);
    o[0x14] = c.at(0x09);
    o[0x15] = c.at(0x07);
    o[0x16] = c.at(0x0E);
    o[0x17] = c.at(0x7C);
    // The third byte of each old triple is GroupTotal minus its pair; a = 30 and b = 50 give 20.
    o[0x1A] = char(GroupTotal - quint8(c.at(0x18)) - quint8(c.at(0x19)));
    for (int g = 0; g < Groups; ++g) {
        const int a = quint8(c.at(FirstMovedGroup + 2 * g));
        const int b = quint8(c.at(FirstMovedGroup + 2 * g + 1));
        // The triples start at 0x1B, 0x1E, 0x21, 0x24 and 0x27.
        o[FirstOldGroup + 3 * g] = char(a);
        o[FirstOldGroup + 3 * g + 1] = char(b);
        o[FirstOldGroup + 3 * g + 2] = char(GroupTotal - a - b);
    }
    if (reverted) {
        // Unlike migrateSystemVariables, which stores the number plus one, this stores
        // lastDiveNumber as given, low byte first.
        o[0x4A] = char(lastDiveNumber);
        o[0x4B] = char(lastDiveNumber >> 8);
    }
    // All reads come from c, the unchanged input, so this write to o's 0x73 does not disturb the
    // earlier copy of c's 0x73 to o's 0x09.
    copyBytes(o, 0x73, c, 0x24, 6);
    return o;
}

} // namespace LogBookMigration
