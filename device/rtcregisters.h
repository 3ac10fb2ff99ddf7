#pragma once

#include <QByteArray>
#include <QDateTime>

// The real-time clock's seven registers (seconds, minutes, hours, day, weekday, month, year),
// each a BCD pair with tens in the high nibble. Bit 7 of the seconds register says the clock's
// time is not valid; the month register carries other flags in its high bits, so every register
// is decoded through the mask of the tens bits it really uses.
class RtcRegisters
{
public:
    static constexpr unsigned char DeviceId = 0xA2;
    static constexpr unsigned char MemoryKind = 5; // buffer
    static constexpr unsigned int Address = 2;
    static constexpr int Count = 7;
    static constexpr unsigned char InvalidBit = 0x80;

    // The local date-time the registers hold; invalid when the fields do not make one. With
    // `honourInvalidBit` a set bit 7 of the seconds register gives an invalid date-time too.
    static QDateTime decode(const unsigned char *registers, bool honourInvalidBit);
    // A wall-clock date and time as local time. A time inside a daylight-saving gap (which the
    // clocks show when nobody has set them since the change) is read with the offset in force
    // before the gap, so 02:30 on the spring change becomes 03:30 rather than no time at all.
    static QDateTime localDateTime(const QDate &date, const QTime &time);
    // The register bytes for a date-time from 2000 to 2099 (weekday written as 0).
    static QByteArray encode(const QDateTime &dateTime);
};
