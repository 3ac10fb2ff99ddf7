/*
 * Formats a run of bytes as upper-case hex; positions outside the bytes read 0 and so give "00".
 */
#include "logmodel/boundedbytes.h"

QString BoundedBytes::hexText(int pos, int count) const
{
    static const char digits[] = "0123456789ABCDEF";
    // A negative count gives an empty string.
    QString text(2 * qsizetype(qMax(count, 0)), Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < count; ++i) {
        const unsigned char b = at(pos + i);
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}
