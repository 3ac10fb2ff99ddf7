/*
 * Turns a list of record codes into the byte image kept in settings and back, and names a code for
 * display; read and write only pass settings values through encode and decode.
 */
#include "auxtabs/filteritems.h"

#include "core/helpers.h"

#include <QSettings>
#include <QtEndian>

namespace FilterItems {

namespace {
constexpr int WordSize = 4;
}

QByteArray encode(const QList<int> &codes)
{
    // One word for the count plus one per code: three codes give 16 bytes, and every byte is
    // written below.
    QByteArray bytes(WordSize * (codes.size() + 1), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    qToBigEndian<quint32>(quint32(codes.size()), out);
    for (int i = 0; i < codes.size(); ++i)
        qToBigEndian<qint32>(codes.at(i), out + WordSize * (i + 1));
    return bytes;
}

QList<int> decode(const QByteArray &bytes)
{
    if (bytes.size() < WordSize)
        return {};
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    // Widened so the check and loop index cannot overflow; for 12 bytes the limit is (12 - 4) / 4
    // = 2 codes, so an announced 3 yields an empty list.
    const quint64 count = qFromBigEndian<quint32>(in);
    // Checked against what is there before anything is allocated.
    if (count > quint64(bytes.size() - WordSize) / WordSize)
        return {};
    QList<int> codes;
    codes.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        codes.append(qFromBigEndian<qint32>(in + WordSize * (i + 1)));
    return codes;
}

QList<int> read(const QSettings &settings, const QString &key)
{
    return decode(settings.value(key).toByteArray());
}

void write(QSettings &settings, const QString &key, const QList<int> &codes)
{
    settings.setValue(key, encode(codes));
}

QString codeText(int code)
{
    if (code == Undefined)
        return QStringLiteral("Undefined");
    return QStringLiteral("0x%1").arg(ToHex(quint64(code), 2));
}

} // namespace FilterItems
