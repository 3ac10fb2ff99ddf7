/*
 * Converts between the clock's seven BCD registers and QDateTime. Each field is decoded through
 * its register's tens mask, and a wall-clock time that falls in a daylight-saving gap is moved to
 * a real local time.
 */
#include "rtcregisters.h"

namespace {

enum Register { Seconds, Minutes, Hours, Day, Weekday, Month, Year };

// The tens bits each register uses, in register order (the weekday is not read).
constexpr unsigned char TensMask[RtcRegisters::Count] = {0x70, 0x70, 0x30, 0x30, 0x00, 0x10, 0xF0};

int fromBcd(unsigned char value, unsigned char tensMask)
{
    // The mask drops the flag bits above the tens digit. For example, a seconds byte of 0xD9 gives
    // 5 * 10 + 9 = 59, with bit 7 ignored.
    return ((value & tensMask) >> 4) * 10 + (value & 0x0F);
}

unsigned char toBcd(int value, unsigned char tensMask)
{
    // For example, 37 becomes 0x07 | 0x30 = 0x37. Tens bits outside the mask are dropped rather
    // than spilling into flag bits.
    return static_cast<unsigned char>((value % 10) | (((value / 10) << 4) & tensMask));
}

} // namespace

QDateTime RtcRegisters::decode(const unsigned char *registers, bool honourInvalidBit)
{
    if (!registers || (honourInvalidBit && (registers[Seconds] & InvalidBit)))
        return {};
    const auto field = [registers](Register r) { return fromBcd(registers[r], TensMask[r]); };
    // Fields out of range make an invalid QDate or QTime, which localDateTime turns into an
    // invalid result.
    const QDate date(2000 + field(Year), field(Month), field(Day));
    const QTime time(field(Hours), field(Minutes), field(Seconds), 0);
    return localDateTime(date, time);
}

QDateTime RtcRegisters::localDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // In a gap the wall time has no local meaning, so the previous day's offset is used. With +1 h
    // before the change and +2 h after, 02:30 becomes 01:30 UTC and then 03:30 local.
    const int offsetBefore = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

QByteArray RtcRegisters::encode(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const int year = d.year() - 2000;
    QByteArray bytes(Count, '\0');
    bytes[Seconds] = char(toBcd(t.second(), TensMask[Seconds]));
    bytes[Minutes] = char(toBcd(t.minute(), TensMask[Minutes]));
    bytes[Hours] = char(toBcd(t.hour(), TensMask[Hours]));
    bytes[Day] = char(toBcd(d.day(), TensMask[Day]));
    bytes[Weekday] = 0;
    bytes[Month] = char(toBcd(d.month(), TensMask[Month]));
    // The year is written without a mask, because years 0 to 99 need all four tens bits.
    bytes[Year] = char((year % 10) + (year / 10) * 16);
    return bytes;
}
