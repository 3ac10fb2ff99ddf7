/*
 * Formats bytes and numbers as upper-case hexadecimal text for the serial traces.
 */
#include "keltrace.h"

#include <QStringList>

QString KelTrace::bytesText(const char *bytes, int count)
{
    QString out;
    out.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += QString::number(static_cast<unsigned char>(bytes[i]), 16).toUpper();
    }
    return out;
}

QString KelTrace::hex(unsigned value, int width)
{
    // right(width) keeps only the low digits of a wider value, so hex(0x1234, 2) gives "34".
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper().right(width);
}
