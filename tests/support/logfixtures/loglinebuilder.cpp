/*
 * Builds one record line as a string of hex digits. The constructor fills the body with '0' digits
 * and writes the record type into its first two characters. Every field writer ends in hex(),
 * which overwrites characters in place after asserting that the field fits. text() then appends
 * the check pair that checkPair() computes over the body.
 */
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QtGlobal>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// A single hex digit's value; anything else counts as 0, as in a damaged pair.
int digitValue(QChar c)
{
    // QString::toInt fails on any character that is not a hex digit, and the failure is turned
    // into 0 rather than an error.
    bool ok = false;
    const int v = QString(c).toInt(&ok, 16);
    return ok ? v : 0;
}

} // namespace

LogLineBuilder::LogLineBuilder(int recordType, int totalLength)
{
    // The length counts the two check-pair characters, so the body is two shorter: Format23Length
    // 66 gives a 64-character body, 32 bytes.
    Q_ASSERT(totalLength >= 4 && totalLength % 2 == 0);
    m_body = QString(totalLength - 2, QLatin1Char('0'));
    hex(0, std::uint64_t(recordType), 2);
}

LogLineBuilder LogLineBuilder::format1(int recordType)
{
    return LogLineBuilder(recordType, Format1Length);
}

LogLineBuilder LogLineBuilder::format23(int recordType, std::uint32_t frcTicks)
{
    LogLineBuilder builder(recordType, Format23Length);
    builder.frc(frcTicks);
    return builder;
}

LogLineBuilder &LogLineBuilder::hex(int position, std::uint64_t value, int digits)
{
    Q_ASSERT(position >= 0 && position + digits <= m_body.size());
    // Digits are filled from the field's last character back, one low nibble at a time. 0x12345 in
    // 4 digits therefore writes "2345".
    for (int i = digits - 1; i >= 0; --i) {
        m_body[position + i] = QLatin1Char(HexDigits[value & 0xF]);
        value >>= 4;
    }
    return *this;
}

LogLineBuilder &LogLineBuilder::word(int position, int value)
{
    // The mask makes a negative value wrap, so -1 writes "FFFF".
    return hex(position, std::uint64_t(value) & 0xFFFF, 4);
}

LogLineBuilder &LogLineBuilder::wordLE(int position, int value)
{
    // Each byte takes two characters, so the high byte goes two positions on: 0x1234 writes
    // "3412".
    byte(position, value & 0xFF);
    return byte(position + 2, (value >> 8) & 0xFF);
}

LogLineBuilder &LogLineBuilder::longLE(int position, std::uint32_t value)
{
    // 4096 * 10 = 0xA000 writes "00A00000".
    for (int i = 0; i < 4; ++i)
        byte(position + 2 * i, int((value >> (8 * i)) & 0xFF));
    return *this;
}

LogLineBuilder &LogLineBuilder::dateTime(int position, int year, int month, int day, int hour,
                                         int minute, int second)
{
    byte(position, day);
    byte(position + 2, month);
    // The year is one byte after 2000: 2024 writes "18".
    byte(position + 4, year - 2000);
    byte(position + 6, hour);
    byte(position + 8, minute);
    return byte(position + 10, second);
}

LogLineBuilder &LogLineBuilder::bytes(int position, const QByteArray &data)
{
    for (int i = 0; i < data.size(); ++i)
        byte(position + 2 * i, quint8(data.at(i)));
    return *this;
}

LogLineBuilder &LogLineBuilder::raw(int position, const QString &characters)
{
    Q_ASSERT(position >= 0 && position + characters.size() <= m_body.size());
    m_body.replace(position, characters.size(), characters);
    return *this;
}

QString LogLineBuilder::text() const
{
    return m_body + checkPair(m_body);
}

QString LogLineBuilder::checkPair(const QString &body)
{
    int x = 0;
    // A pair that does not parse as hex, such as one written by raw(), adds nothing to the XOR.
    for (int i = 0; i + 1 < body.size(); i += 2) {
        bool ok = false;
        const int pair = body.mid(i, 2).toInt(&ok, 16);
        if (ok && pair >= 0)
            x ^= pair & 0xFF;
    }
    // A lone last digit counts by its own value: for "0612F", 0x06 ^ 0x12 ^ 0xF gives "1B".
    if (body.size() % 2 == 1)
        x ^= digitValue(body.back());
    return QString(QLatin1Char(HexDigits[(x >> 4) & 0xF])) + QLatin1Char(HexDigits[x & 0xF]);
}
