#include "logmodel/dandatafields.h"

#include "core/helpers.h"

namespace {

// "D0", the 3-byte segment identifier, the 2-byte field number, the value, the check pair.
constexpr int SegmentPos = 2;
constexpr int SegmentChars = 6;
constexpr int FieldNumberPos = 8;
constexpr int FieldNumberChars = 4;
constexpr int ValuePos = 12;
constexpr int CheckChars = 2;
constexpr int MinimumLength = ValuePos + CheckChars;

const char *const Segments[] = {"FSH", "ZRH", "ZPD", "ZPA", "ZDH", "ZDP", "ZDT", "ZDD", "ZSR"};

// The kept fields of each segment: a run of field numbers mapped onto consecutive slots, or a
// list of single fields.
struct SlotRule
{
    int segment;
    int firstField;
    int lastField;
    int firstSlot;
};

constexpr SlotRule SlotRules[] = {
    {0, 3, 5, 0}, // FSH 3-5
    {1, 3, 3, 3}, // ZRH 3
    {1, 5, 9, 4}, // ZRH 5-9
    {2, 1, 1, 9}, // ZPD 1
    {2, 3, 5, 10}, // ZPD 3-5
    {2, 8, 8, 13}, // ZPD 8
    {2, 10, 12, 14}, // ZPD 10-12
    {3, 1, 6, 17}, // ZPA 1-6
    {7, 3, 13, 23}, // ZDD 3-13
    {8, 3, 15, 34}, // ZSR 3-15
};

// The two Latin-1 characters of the field number as a decimal number; 0 unless both are digits.
int fieldNumber(const QString &line)
{
    const QString digits = HexToLatin1(line.mid(FieldNumberPos, FieldNumberChars));
    if (digits.size() != 2)
        return 0;
    int value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

void DanDataFields::clear()
{
    for (QString &text : m_fields)
        text.clear();
}

QString DanDataFields::field(int slot) const
{
    return slot >= 0 && slot < FieldCount ? m_fields[slot] : QString();
}

int DanDataFields::segmentIndex(const QString &line)
{
    const QString segment = HexToLatin1(line.mid(SegmentPos, SegmentChars));
    for (int i = 0; i < int(sizeof(Segments) / sizeof(Segments[0])); ++i) {
        if (segment == QLatin1String(Segments[i]))
            return i;
    }
    return -1;
}

int DanDataFields::slotOf(int segment, int fieldNumber)
{
    for (const SlotRule &rule : SlotRules) {
        if (rule.segment == segment && fieldNumber >= rule.firstField
            && fieldNumber <= rule.lastField)
            return rule.firstSlot + fieldNumber - rule.firstField;
    }
    return -1;
}

bool DanDataFields::parseLine(const QString &line)
{
    if (line.size() < MinimumLength)
        return false;
    const int slot = slotOf(segmentIndex(line), fieldNumber(line));
    if (slot < 0 || slot >= FieldCount)
        return false;
    m_fields[slot] = HexToLatin1(line.mid(ValuePos, line.size() - ValuePos - CheckChars));
    return true;
}
