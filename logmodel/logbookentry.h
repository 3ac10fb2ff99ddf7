#pragma once

#include <QDateTime>
#include <QString>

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

// A read-only view of some bytes in which every position outside the bytes reads 0, so that the
// decoders below never leave their buffer whatever index they are given.
class BoundedBytes
{
public:
    BoundedBytes(const unsigned char *data, int size) : m_data(data), m_size(data ? size : 0) { }

    int size() const { return m_size; }
    unsigned char at(int pos) const { return pos >= 0 && pos < m_size ? m_data[pos] : 0; }
    int u16(int pos) const { return (at(pos) << 8) | at(pos + 1); }
    quint32 u32(int pos) const
    {
        return (quint32(at(pos)) << 24) | (quint32(at(pos + 1)) << 16) | (quint32(at(pos + 2)) << 8)
            | quint32(at(pos + 3));
    }
    // `count` bytes from `pos` as upper-case hex pairs.
    QString hexText(int pos, int count) const;

private:
    const unsigned char *m_data;
    int m_size;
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
