// The real-time clock's seven registers as the unit answers them, in a time zone with daylight
// saving (where a clock nobody set since the spring change shows a time that does not exist):
// a decoded date-time is either invalid or exactly the registers' fields, moved on by the gap's
// hour when it falls in one; a set invalid bit gives an invalid date-time when it is honoured;
// and a date-time of this century encodes to registers that decode to it again.

#include "device/rtcregisters.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QDate>
#include <QTime>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int FirstYear = 2000;
constexpr int LastEncodedYear = 2099;
constexpr int SecondsPerHour = 3600;

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

int bcd(unsigned char value, unsigned char tensMask)
{
    return ((value & tensMask) >> 4) * 10 + (value & 0x0F);
}

// Registers of a date-time, written here from the register layout: BCD pairs with the tens in
// the high nibble.
QByteArray registersOf(int second, int minute, int hour, int day, int month, int year)
{
    const auto pair = [](int v) { return char((v / 10) << 4 | (v % 10)); };
    return QByteArray() + pair(second) + pair(minute) + pair(hour) + pair(day) + char(0)
        + pair(month) + pair(year - FirstYear);
}

// A running clock, the clock in the spring gap and just after the autumn change, an unset clock
// (all 0xFF), one with the invalid bit, and the flags of the month register set.
QList<FuzzSeeds::Seed> seeds()
{
    const QByteArray honour(1, '\1');
    QByteArray flagged = registersOf(0, 0, 12, 15, 8, 2024);
    flagged[5] = char(flagged.at(5) | 0xE0);
    QByteArray invalidBit = registersOf(59, 59, 23, 31, 12, 2099);
    invalidBit[0] = char(invalidBit.at(0) | 0x80);
    return {
        {QStringLiteral("running"), registersOf(7, 41, 9, 12, 12, 2025) + honour},
        {QStringLiteral("springgap"), registersOf(30, 30, 1, 30, 3, 2025) + honour},
        {QStringLiteral("autumn"), registersOf(0, 30, 1, 26, 10, 2025) + honour},
        {QStringLiteral("unset"), QByteArray(RtcRegisters::Count, char(0xFF)) + honour},
        {QStringLiteral("invalidbit"), invalidBit + honour},
        {QStringLiteral("ignored"), invalidBit + QByteArray(1, '\0')},
        {QStringLiteral("flags"), flagged + QByteArray(1, '\0')},
    };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A zone with daylight saving: its spring gap is where a local time needs the rule.
    qputenv("TZ", "Europe/London");
    ::tzset();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < RtcRegisters::Count + 1)
        return 0;
    const bool honour = data[RtcRegisters::Count] & 1;
    const QDateTime decoded = RtcRegisters::decode(data, honour);
    if (honour && (data[0] & RtcRegisters::InvalidBit))
        require(!decoded.isValid());
    require(!RtcRegisters::decode(nullptr, honour).isValid());

    // The fields through the masks of the tens bits each register uses.
    const QDate date(FirstYear + bcd(data[6], 0xF0), bcd(data[5], 0x10), bcd(data[3], 0x30));
    const QTime time(bcd(data[2], 0x30), bcd(data[1], 0x70), bcd(data[0], 0x70));
    if (!decoded.isValid()) {
        require(!date.isValid() || !time.isValid()
                || (honour && (data[0] & RtcRegisters::InvalidBit)));
        return 0;
    }
    require(date.isValid() && time.isValid());
    require(decoded.timeSpec() == Qt::LocalTime);
    const QDateTime wall(date, time, Qt::UTC);
    const QDateTime shown(decoded.date(), decoded.time(), Qt::UTC);
    // Outside a gap the very fields; inside one, the hour the gap skips later.
    require(shown == wall || shown == wall.addSecs(SecondsPerHour));

    if (date.year() <= LastEncodedYear) {
        const QByteArray again = RtcRegisters::encode(decoded);
        require(again.size() == RtcRegisters::Count);
        const QDateTime redecoded = RtcRegisters::decode(
            reinterpret_cast<const unsigned char *>(again.constData()), true);
        require(redecoded == decoded);
    }
    return 0;
}
