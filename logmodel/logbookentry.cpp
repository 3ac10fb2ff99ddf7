/*
 * Decodes one log-book entry of either memory layout from a BoundedBytes image into a
 * LogBookEntry. Both decoders fill the raw hex text before they decide whether the entry holds a
 * dive. Both build the start time through LogDateTime::localDateTime, so hours in a gap or
 * repeated at a daylight-saving change resolve the same way for either layout.
 */
#include "logmodel/logbookentry.h"

#include "logmodel/boundedbytes.h"
#include "logmodel/logdatetime.h"

namespace {

constexpr unsigned char UsedEntryMark = 0x70;
// A 16-bit duration or depth that reads 0xFFFF is reported as -1 instead of as a value.
constexpr int NotRecorded = 0xFFFF;
constexpr double CentimetresPerMetre = 100.0;
constexpr int BaseYear = 2000;

} // namespace

namespace LogBookLayout {

QDateTime localDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return LogDateTime::localDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

bool decodeLayout1(const BoundedBytes &bytes, int offset, LogBookEntry &entry)
{
    entry.rawText = bytes.hexText(offset, Layout1EntrySize);
    entry.diveNumber = bytes.u16(offset);
    entry.startOfDiveAddress = 0;
    entry.endOfDiveAddress = 0;
    if (entry.diveNumber == 0)
        return false;
    // The bytes run day, month, year offset, then hour, minute, second; for example, 15, 3 and 18
    // at offsets 2-4 give 15 March 2018.
    entry.startDateTime
        = localDateTime(BaseYear + bytes.at(offset + 4), bytes.at(offset + 3), bytes.at(offset + 2),
                        bytes.at(offset + 5), bytes.at(offset + 6), bytes.at(offset + 7));
    entry.durationSeconds = bytes.u16(offset + 8);
    // Depth is stored in centimetres, so a stored 4523 gives 45.23 m.
    entry.maxDepth = bytes.u16(offset + 10) / CentimetresPerMetre;
    return true;
}

bool decodeLayout2(const BoundedBytes &bytes, int offset, LogBookEntry &entry)
{
    // Both addresses are read before the used-entry check, so an unused entry still reports them.
    entry.startOfDiveAddress = static_cast<int>(bytes.u32(offset + 10));
    entry.endOfDiveAddress = static_cast<int>(bytes.u32(offset + 14));
    entry.rawText = bytes.hexText(offset, Layout2EntrySize);
    // Only an entry whose first byte carries the used mark is decoded further; the other fields
    // keep what the caller passed in.
    if (bytes.at(offset) != UsedEntryMark)
        return false;
    entry.diveNumber = bytes.u16(offset + 1);
    entry.startDateTime
        = localDateTime(BaseYear + bytes.at(offset + 6), bytes.at(offset + 5), bytes.at(offset + 4),
                        bytes.at(offset + 7), bytes.at(offset + 8), bytes.at(offset + 9));
    const int duration = bytes.u16(offset + 18);
    entry.durationSeconds = duration == NotRecorded ? -1 : duration;
    const int depth = bytes.u16(offset + 20);
    entry.maxDepth = depth == NotRecorded ? -1.0 : depth / CentimetresPerMetre;
    return true;
}

} // namespace LogBookLayout
