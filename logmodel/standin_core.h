/*
 * When both core headers can be included, they supply everything and nothing below is compiled.
 * Otherwise the file defines the same helpers inline: hex text to number and back, hex pairs to
 * Latin-1 characters, an XOR checksum over hex pairs, degree and minute and second text for
 * positions and its reverse, and a DeviceList whose FindItem looks up a fixed table by device and
 * item id. Each helper is self-contained; only the hex readers share nibble.
 */
#pragma once

// Temporary: the conversion helpers and the device catalogue of the core library are being
// written at the same time as this folder. Until they are in the tree, these minimal private
// versions (same names and signatures) let the log model build; this header goes away then.

#if __has_include("core/helpers.h") && __has_include("core/devicelist.h")
#include "core/devicelist.h"
#include "core/helpers.h"
#else

#include <QObject>
#include <QString>

#include <cmath>

namespace VyStandIn {
// Takes a UTF-16 code unit and accepts both letter cases; -1 marks a non-hex character for the
// callers.
inline int nibble(ushort u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
} // namespace VyStandIn

inline quint32 HexToUInt(const QString &text)
{
    // At most 8 digits fit 32 bits. Empty, over-long or non-hex text gives 0, the same as the text
    // "0", so callers cannot tell a failure apart from a zero value.
    if (text.isEmpty() || text.size() > 8)
        return 0;
    quint32 v = 0;
    for (QChar c : text) {
        const int n = VyStandIn::nibble(c.unicode());
        if (n < 0)
            return 0;
        // Each digit shifts in four bits, so "1A" gives 1 * 16 + 10 = 26.
        v = (v << 4) | quint32(n);
    }
    return v;
}

inline QString ToHex(quint64 value, int width)
{
    if (width <= 0)
        return QString();
    QString s = QString::number(value, 16).toUpper();
    // Longer results keep only their lowest digits, so 0x1234 with width 2 gives "34"; shorter
    // ones are zero-padded, so 0xA with width 4 gives "000A".
    if (s.size() > width)
        s = s.right(width);
    return s.rightJustified(width, QLatin1Char('0'));
}

inline QString HexToLatin1(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); i += 2) {
        const int hi = VyStandIn::nibble(text[i].unicode());
        if (i + 1 >= text.size()) {
            // An odd last digit becomes a character of its own value, and an invalid one becomes
            // character 0.
            out += QChar(hi < 0 ? 0 : hi);
            break;
        }
        const int lo = VyStandIn::nibble(text[i + 1].unicode());
        // A pair with any non-hex digit becomes character 0 instead of stopping the conversion.
        out += QChar((hi < 0 || lo < 0) ? 0 : (hi << 4) | lo);
    }
    return out;
}

inline QString LineChecksumHex(const QString &text)
{
    int x = 0;
    for (int i = 0; i < text.size(); i += 2) {
        const QString pair = text.mid(i, 2);
        bool ok = false;
        const int v = pair.toInt(&ok, 16);
        // Pairs that do not parse add nothing. "0102FF" gives 01 ^ 02 ^ FF = FC, written as "FC".
        x ^= ok ? (v & 0xFF) : 0;
    }
    return ToHex(quint64(x), 2);
}

inline QString DegreesToDmsText(double v, const QString &pos, const QString &neg)
{
    // The sign only picks the hemisphere letter, and zero counts as positive. 51.5125 gives 51
    // degrees, 0.5125 * 60 = 30.75, so 30 minutes, and 0.75 * 60 = 45.0 seconds: "51° 30' 45.0''
    // N".
    const double a = std::fabs(v);
    const double d = std::floor(a);
    const double r = (a - d) * 60;
    const double m = std::floor(r);
    const double s = (r - m) * 60;
    return QString::fromUtf8("%1\u00B0 %2' %3'' %4")
        .arg(d, 0, 'f', 0)
        .arg(m, 0, 'f', 0)
        .arg(s, 0, 'f', 1)
        .arg(v >= 0 ? pos : neg);
}

inline bool LatLongText(double latitude, double longitude, QString &output)
{
    output = DegreesToDmsText(latitude, QStringLiteral("N"), QStringLiteral("S"))
        + QStringLiteral(", ")
        + DegreesToDmsText(longitude, QStringLiteral("E"), QStringLiteral("W"));
    // The formatting cannot fail, so the result is always true.
    return true;
}

inline double DmsToDegrees(double degrees, double minutes, double seconds,
                           const QString &hemisphere)
{
    // 51, 30 and 45 give about 51.5125, made negative for "S" or "W" after trimming; the match is
    // case-sensitive, and any other text leaves the value positive.
    double r = (minutes / 60 + degrees) + seconds / 3600;
    const QString h = hemisphere.trimmed();
    if (h == QLatin1String("S") || h == QLatin1String("W"))
        r *= -1;
    return r;
}

class DeviceList
{
public:
    // The parent argument is ignored.
    explicit DeviceList(QObject *) { }
    bool FindItem(int deviceId, int itemId, unsigned char &kind, int &start, int &length) const
    {
        struct Item
        {
            int device, item, kind, start, length;
        };
        static const Item items[] = {
            {0xB0, 0, 1, 0x4000, 0x40}, {0xB0, 3, 1, 0x40C0, 0x40},    {0xB0, 7, 1, 0x200000, 8},
            {0xB0, 18, 1, 0x20, 0x10},  {0xB0, 8, 2, 0, 0x400},        {0xBC, 0, 1, 0x1080, 0x80},
            {0xBC, 3, 1, 0x1200, 0x80}, {0xBC, 7, 1, 0x200000, 8},     {0xBC, 18, 1, 0x20, 0x10},
            {0xBC, 8, 2, 0, 0x100},     {0xBC, 9, 2, 0x120, 0x2E0},    {0xBC, 10, 2, 0x100, 0x300},
            {0xBC, 12, 2, 0x100, 0x20}, {0xBC, 11, 6, 0, 0x10000},     {0xB2, 0, 1, 0x2000, 0x40},
            {0xB2, 3, 1, 0x20C0, 0x40}, {0xB2, 7, 1, 0x200000, 8},     {0xB2, 18, 1, 0x20, 0x10},
            {0xB2, 8, 2, 0, 0x100},     {0xB2, 13, 1, 0x4800, 0x3800}, {0xB4, 0, 1, 0x2000, 0x40},
            {0xB4, 3, 1, 0x20C0, 0x40}, {0xB4, 7, 1, 0x200000, 8},     {0xB4, 18, 1, 0x20, 0x10},
            {0xB4, 8, 2, 0, 0x100},     {0xB4, 13, 1, 0x4800, 0x3800},
        };
        // The first entry matching both ids wins; without a match the output arguments are left
        // untouched.
        for (const Item &i : items) {
            if (i.device == deviceId && i.item == itemId) {
                kind = static_cast<unsigned char>(i.kind);
                start = i.start;
                length = i.length;
                return true;
            }
        }
        return false;
    }
};

#endif
