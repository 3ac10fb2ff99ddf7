#pragma once

#include <QDateTime>
#include <QString>

class BoundedBytes;

// One entry of the display's log book as the memory image decodes it. The first layout (16-byte
// entries, 48 of them) carries no data addresses; those stay 0 there.
struct LogBookEntry
{
    int diveNumber = 0;
    QDateTime startDateTime; // local time; invalid when the stored bytes make no date or time
    int durationSeconds = -1; // -1: the handset recorded none
    double maxDepth = -1.0; // metres; -1: the handset recorded none
    int startOfDiveAddress = 0;
    int endOfDiveAddress = 0;
    QString rawText; // every byte of the entry as two upper-case hex digits
};

namespace LogBookLayout {

constexpr int Layout1EntrySize = 16;
constexpr int Layout1Capacity = 48;
constexpr int Layout2EntrySize = 32;
constexpr int Layout2Capacity = 2048;

// Decodes the 16-byte entry that starts at `offset` of `bytes`. Returns whether the entry holds a
// dive (dive number not 0); the raw text is filled in either case, the dive fields only for a dive.
bool decodeLayout1(const BoundedBytes &bytes, int offset, LogBookEntry &entry);

// Decodes the 32-byte entry that starts at `offset`. Returns whether the entry is marked as used;
// the addresses and the raw text are filled in either case.
bool decodeLayout2(const BoundedBytes &bytes, int offset, LogBookEntry &entry);

// A date and time of the handset's clock as a local QDateTime. Invalid when the fields make no
// date or no time of day. A time that falls into a daylight-saving gap is read with the offset in
// force before the change, as later Qt versions do.
QDateTime localDateTime(int year, int month, int day, int hour, int minute, int second);

} // namespace LogBookLayout
