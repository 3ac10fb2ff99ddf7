/*
 * Builds and strictly parses remote-support frames for the tests, without using the program's own
 * code. A BodyWriter collects the masked kind header, the fixed fields and the tagged parameters,
 * and body() puts the parameter count between them. seal or sealWithLength then put the length
 * field in front and a keyed SHA-256 digest behind. decode walks a frame back field by field and
 * refuses it at the first check that fails. Every digest here is computed the same way: over the
 * frame as written, with the shared key in place of its last 32 bytes.
 */
#include "oskframecodec.h"

#include <openssl/sha.h>

namespace OskFrameCodec {

namespace {

constexpr char Key[] = "PlumTreeHarborOsloNorwayFiddlers";
// The shortest frame decode accepts is 57 bytes: the 25 bytes up to the first parameter tag plus
// the 32-byte digest. That is exactly a frame with no parameters.
constexpr int MinimumFrame = LengthFieldSize + HeaderLength + 1 + 4 + 4 + 4 + DigestLength;

} // namespace

QByteArray sharedKey()
{
    // Takes exactly DigestLength bytes of Key, which leaves out its terminating null.
    return QByteArray(Key, DigestLength);
}

QByteArray keyedDigest(const QByteArray &frame)
{
    // A frame shorter than the digest has no digest field to replace, so the result is empty.
    if (frame.size() < DigestLength)
        return QByteArray();
    QByteArray keyed = frame;
    // The key overwrites whatever the digest field holds. The result is therefore the same before
    // sealing, with the key still there, and after sealing, with the real digest there, so
    // sealWithLength and digestMatches can share this function.
    keyed.replace(keyed.size() - DigestLength, DigestLength, sharedKey());
    QByteArray digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(keyed.constData()), size_t(keyed.size()),
           reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

bool digestMatches(const QByteArray &frame)
{
    return frame.size() >= DigestLength && keyedDigest(frame) == frame.right(DigestLength);
}

void appendUInt32(QByteArray &out, quint32 value)
{
    // Writes the lowest byte first, so 0x04030201 appends 01 02 03 04.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

quint32 uint32At(const QByteArray &bytes, qsizetype offset)
{
    quint32 value = 0;
    // Shifts the bytes in from the highest down, so 01 02 03 04 at offset reads as 0x04030201. The
    // caller must keep offset + 3 inside bytes.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

QByteArray sealWithLength(const QByteArray &body, quint32 lengthField)
{
    QByteArray frame;
    appendUInt32(frame, lengthField);
    frame.append(body);
    // The key fills the digest's place as a placeholder, so keyedDigest sees the same bytes a
    // verifier sees after putting the key back.
    frame.append(sharedKey());
    frame.replace(frame.size() - DigestLength, DigestLength, keyedDigest(frame));
    return frame;
}

QByteArray seal(const QByteArray &body)
{
    // The length counts the whole frame: the body, the 4-byte field itself and the 32-byte digest.
    // An empty body gives 36.
    return sealWithLength(body, quint32(body.size() + LengthFieldSize + DigestLength));
}

QByteArray maskedHeader(int kind, quint32 filler)
{
    QByteArray header(HeaderLength, '\0');
    // The six filler bytes come from repeated multiply-and-add steps on a state seeded from
    // filler, keeping bits 16 to 23 of each state. The same filler always gives the same bytes.
    quint32 state = filler * 2654435761u + 12345u;
    for (int i = 1; i <= 6; ++i) {
        state = state * 1103515245u + 12345u;
        header[i] = char((state >> 16) & 0xFF);
    }
    const auto at = [&header](int i) { return quint8(header.at(i)); };
    // unmaskKind XORs bytes 0 to 3 into the high byte and bytes 4 to 7 into the low byte. Bytes 0
    // and 7 are therefore chosen to cancel the filler. For kind 0x0102, byte 0 is 0x01 ^ h1 ^ h2 ^
    // h3, which XORs back to 0x01. Kind bits above 16 are lost.
    const int high = ((kind >> 8) & 0xFF) ^ at(1) ^ at(2) ^ at(3);
    const int low = (kind & 0xFF) ^ at(4) ^ at(5) ^ at(6);
    header[0] = char(high);
    header[7] = char(low);
    return header;
}

int unmaskKind(const QByteArray &header)
{
    // Needs a header of at least 8 bytes.
    int high = 0;
    int low = 0;
    for (int i = 0; i < 4; ++i) {
        high ^= quint8(header.at(i));
        low ^= quint8(header.at(4 + i));
    }
    return (high << 8) | low;
}

bool decode(const QByteArray &frame, Frame *out, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    Frame result;
    // Checking the size first keeps every fixed-offset read below inside the frame.
    if (frame.size() < MinimumFrame)
        return fail(QStringLiteral("frame of %1 bytes is too short").arg(frame.size()));
    result.length = uint32At(frame, 0);
    // The field must equal the byte count exactly, and this is checked before the digest.
    if (qint64(result.length) != frame.size())
        return fail(
            QStringLiteral("length field %1, frame %2 bytes").arg(result.length).arg(frame.size()));
    if (!digestMatches(frame))
        return fail(QStringLiteral("digest does not match"));
    result.header = frame.mid(LengthFieldSize, HeaderLength);
    result.clientKind = unmaskKind(result.header);
    result.flag = qint8(frame.at(12));
    result.messageNumber = uint32At(frame, 13);
    result.type = qint32(uint32At(frame, 17));
    result.parameterCount = uint32At(frame, 21);

    // end is where the digest starts; every parameter must lie wholly before it.
    const qint64 end = frame.size() - DigestLength;
    qint64 p = ParametersOffset;
    // The loop trusts the announced count. A count larger than the parameters present fails at the
    // first parameter that would start at end.
    for (quint32 i = 0; i < result.parameterCount; ++i) {
        if (p >= end)
            return fail(QStringLiteral("parameter %1 starts at the digest").arg(i));
        Parameter parameter;
        parameter.tag = quint8(frame.at(p));
        qint64 width = 0;
        switch (parameter.tag) {
        case TagText:
        case TagBytes:
            // A text or bytes parameter is its tag, a 4-byte count and then count bytes; width
            // includes the count field. For "AB" at offset 25: count 2, width 6, bytes at 30 and
            // 31, next tag at 32.
            if (p + 5 > end)
                return fail(QStringLiteral("parameter %1: count cut off").arg(i));
            // Computed in 64 bits, so a count near 2^32 adds to p without wrapping and still fails
            // the end check.
            width = 4 + qint64(uint32At(frame, p + 1));
            if (p + 1 + width > end)
                return fail(QStringLiteral("parameter %1: %2 bytes announced past the end")
                                .arg(i)
                                .arg(width - 4));
            parameter.bytes = frame.mid(p + 5, width - 4);
            break;
        case TagBool:
        case TagUChar:
            width = 1;
            if (p + 2 > end)
                return fail(QStringLiteral("parameter %1: byte cut off").arg(i));
            // The byte is kept as it stands: a bool byte of 2 reads as 2.
            parameter.number = quint8(frame.at(p + 1));
            break;
        case TagInt:
        case TagUInt:
            width = 4;
            if (p + 5 > end)
                return fail(QStringLiteral("parameter %1: integer cut off").arg(i));
            // Tag 2 is reinterpreted as signed, so 0xFFFFFFFF reads as -1; tag 3 keeps 4294967295.
            parameter.number = parameter.tag == TagInt ? qint64(qint32(uint32At(frame, p + 1)))
                                                       : qint64(uint32At(frame, p + 1));
            break;
        default:
            // An unknown tag has no known width, so the rest of the frame cannot be walked.
            return fail(QStringLiteral("parameter %1: unknown tag %2").arg(i).arg(parameter.tag));
        }
        result.parameters.append(parameter);
        p += 1 + width;
    }
    // Fails on bytes left after the announced parameters, including parameter bytes in a frame
    // whose count is 0.
    if (p != end)
        return fail(QStringLiteral("%1 bytes between the parameters and the digest").arg(end - p));
    // out is written only on success, so a failed decode leaves the caller's Frame as it was.
    if (out)
        *out = result;
    return true;
}

BodyWriter::BodyWriter(int clientKind, qint32 type, quint32 messageNumber, quint8 flag)
    : m_fixed(maskedHeader(clientKind, messageNumber))
{
    // The filler bytes are seeded from messageNumber. The count goes in later, in body(), because
    // parameters and count() may still change it.
    m_fixed.append(char(flag));
    appendUInt32(m_fixed, messageNumber);
    appendUInt32(m_fixed, quint32(type));
}

BodyWriter &BodyWriter::text(const QByteArray &latin1)
{
    QByteArray after;
    appendUInt32(after, quint32(latin1.size()));
    return raw(TagText, after + latin1);
}

BodyWriter &BodyWriter::boolean(bool value)
{
    return raw(TagBool, QByteArray(1, value ? '\1' : '\0'));
}

BodyWriter &BodyWriter::int32(qint32 value)
{
    return uint32Tagged(TagInt, quint32(value));
}

BodyWriter &BodyWriter::uint32(quint32 value)
{
    return uint32Tagged(TagUInt, value);
}

BodyWriter &BodyWriter::bytes(const QByteArray &value)
{
    QByteArray after;
    appendUInt32(after, quint32(value.size()));
    return raw(TagBytes, after + value);
}

BodyWriter &BodyWriter::uchar8(quint8 value)
{
    return raw(TagUChar, QByteArray(1, char(value)));
}

BodyWriter &BodyWriter::raw(quint8 tag, const QByteArray &after)
{
    // Any tag and any bytes count as one parameter, which lets tests write unknown tags or
    // parameters whose count lies.
    m_parameters.append(char(tag));
    m_parameters.append(after);
    ++m_added;
    return *this;
}

BodyWriter &BodyWriter::trailing(const QByteArray &bytes)
{
    // Leaves m_added alone, so these bytes are invisible to the automatic count.
    m_parameters.append(bytes);
    return *this;
}

BodyWriter &BodyWriter::count(quint32 parameterCount)
{
    // Once set, this count is used however many parameters are added before or after.
    m_count = parameterCount;
    m_countSet = true;
    return *this;
}

BodyWriter &BodyWriter::uint32Tagged(quint8 tag, quint32 value)
{
    QByteArray after;
    appendUInt32(after, value);
    return raw(tag, after);
}

QByteArray BodyWriter::body() const
{
    QByteArray body = m_fixed;
    // The count lands at offset 21 of the sealed frame, between the fixed fields and the
    // parameters.
    appendUInt32(body, m_countSet ? m_count : m_added);
    return body + m_parameters;
}

} // namespace OskFrameCodec
