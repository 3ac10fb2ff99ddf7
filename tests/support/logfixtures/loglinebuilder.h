#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Builds one record line of a ".ccl" log for tests. The line starts as the record type followed
// by "0" digits up to its total length; fields are written by the character position of their
// first digit, as the log layouts name them; text() appends the check pair (the XOR of all pairs
// before it), computed here independently of the program's own checksum helper.
//
//     const QString line = LogLineBuilder::format23(0x06, 4096 * 10)
//                                  .word(10, 2000)   // ambient pressure
//                                  .byte(18, 120)    // C1 cell 1, 1.20 bar
//                                  .text();
class LogLineBuilder
{
public:
    static constexpr int Format1Length = 34;
    static constexpr int Format23Length = 66;

    // A line of `totalLength` characters, check pair included.
    LogLineBuilder(int recordType, int totalLength);

    // A format-1 session line: 34 characters.
    static LogLineBuilder format1(int recordType);
    // A format-2/3 session line: 66 characters with the free-running counter (1/4096 s ticks,
    // least significant byte first) at characters 2-9.
    static LogLineBuilder format23(int recordType, std::uint32_t frcTicks = 0);

    // `digits` upper-case hex digits of `value`, most significant first (the field's last digits
    // when the value is wider).
    LogLineBuilder &hex(int position, std::uint64_t value, int digits);
    LogLineBuilder &byte(int position, int value) { return hex(position, std::uint64_t(value), 2); }
    // A 16-bit word, most significant byte first; negative values are written as two's complement.
    LogLineBuilder &word(int position, int value);
    // A 16-bit word, least significant byte first.
    LogLineBuilder &wordLE(int position, int value);
    // A 32-bit value, least significant byte first.
    LogLineBuilder &longLE(int position, std::uint32_t value);
    // The 32-bit free-running counter at characters 2-9.
    LogLineBuilder &frc(std::uint32_t ticks) { return longLE(2, ticks); }
    // Six date-time bytes: day, month, year - 2000, hour, minute, second.
    LogLineBuilder &dateTime(int position, int year, int month, int day, int hour, int minute,
                             int second);
    // Bytes as consecutive pairs (for texts and byte runs).
    LogLineBuilder &bytes(int position, const QByteArray &data);
    // Characters as given, for damaged fields such as "G1" or " 1".
    LogLineBuilder &raw(int position, const QString &characters);

    // The line with its check pair.
    QString text() const;
    // The line without the check pair (total length - 2 characters).
    QString body() const { return m_body; }

    // The XOR check pair of a text, as a log writes it.
    static QString checkPair(const QString &body);

private:
    QString m_body;
};
