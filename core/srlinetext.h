#pragma once

// Building blocks of the log lines that the record classes produce, and of other hex text such as
// the controller-log CSV's cells: hex pairs and the closing check pair. Lines are built straight
// from the bytes, so a conversion never parses its own text; the XOR of the bytes equals the XOR
// of the pairs that the line checksum of a text reads.

#include <QString>

namespace SRLineText {

inline QChar hexDigit(unsigned value, bool upper)
{
    static const char upperDigits[] = "0123456789ABCDEF";
    static const char lowerDigits[] = "0123456789abcdef";
    return QLatin1Char((upper ? upperDigits : lowerDigits)[value & 0xF]);
}

// Appends the bytes as hex pairs; returns the XOR of the bytes.
inline unsigned char appendHex(QString &line, const unsigned char *bytes, qsizetype count,
                               bool upper = true)
{
    unsigned char check = 0;
    const qsizetype start = line.size();
    line.resize(start + 2 * count);
    QChar *out = line.data() + start;
    for (qsizetype i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        check ^= b;
        *out++ = hexDigit(b >> 4, upper);
        *out++ = hexDigit(b, upper);
    }
    return check;
}

// Appends one byte as an upper-case pair; returns it.
inline unsigned char appendHexByte(QString &line, unsigned char value)
{
    return appendHex(line, &value, 1);
}

// Appends the check pair (always upper case).
inline void appendCheck(QString &line, unsigned char check)
{
    line.append(hexDigit(check >> 4, true));
    line.append(hexDigit(check, true));
}

// A whole line of upper-case pairs and its check pair, built in one allocation.
inline QString checkedLine(const unsigned char *bytes, int count)
{
    QString line(2 * count + 2, Qt::Uninitialized);
    QChar *out = line.data();
    unsigned char check = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        check ^= b;
        *out++ = hexDigit(b >> 4, true);
        *out++ = hexDigit(b, true);
    }
    *out++ = hexDigit(check >> 4, true);
    *out = hexDigit(check, true);
    return line;
}

} // namespace SRLineText
