#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A second, independent reading and writing of the remote-support frame:
//
//   length (4) | masked kind (8) | flag (1) | number (4) | type (4) | count (4) | parameters |
//   digest (32)
//
// little-endian throughout, the digest being SHA-256 (OpenSSL) over the frame with the shared key
// in the digest's place. Tests check the program's frames against it and build the frames the
// program must accept or refuse with it, including malformed ones with a correct digest.
namespace OskFrameCodec {

constexpr int DigestLength = 32;
constexpr int LengthFieldSize = 4;
constexpr int HeaderLength = 8;
// Offset of the first parameter tag in a frame.
constexpr int ParametersOffset = 25;

enum Tag { TagText = 0, TagBool = 1, TagInt = 2, TagUInt = 3, TagBytes = 4, TagUChar = 5 };

// The 32-byte key both ends hold.
QByteArray sharedKey();
// SHA-256 over the frame with the key in place of its last 32 bytes; empty for a frame shorter
// than the key.
QByteArray keyedDigest(const QByteArray &frame);
// Whether the last 32 bytes of the frame are its keyed digest.
bool digestMatches(const QByteArray &frame);

// A frame around `body` (everything between the length field and the digest): the length field
// says `lengthField`, and the digest is correct for the bytes as written.
QByteArray sealWithLength(const QByteArray &body, quint32 lengthField);
// As above, with the true length.
QByteArray seal(const QByteArray &body);

// Eight header bytes that unmask to the kind's low 16 bits; `filler` varies the six filler bytes.
QByteArray maskedHeader(int kind, quint32 filler = 0);
int unmaskKind(const QByteArray &header);

// Little-endian helpers.
void appendUInt32(QByteArray &out, quint32 value);
quint32 uint32At(const QByteArray &bytes, qsizetype offset);

struct Parameter
{
    int tag = -1;
    // Tags 0 and 4: the bytes after the count.
    QByteArray bytes;
    // Tags 1, 2, 3 and 5: the value (bool as 0 or 1, tag 2 sign-extended).
    qint64 number = 0;
};

struct Frame
{
    quint32 length = 0;
    QByteArray header;
    int clientKind = 0;
    int flag = 0;
    quint32 messageNumber = 0;
    qint32 type = 0;
    quint32 parameterCount = 0;
    QList<Parameter> parameters;
};

// Strict reading of one whole frame: the length field, the digest, every parameter whole and of
// a known tag, and the parameters ending exactly where the digest starts. On failure returns
// false and says why in `error`.
bool decode(const QByteArray &frame, Frame *out, QString *error);

// Builds the body of a frame parameter by parameter; the count follows the parameters added
// unless overridden.
class BodyWriter
{
public:
    BodyWriter(int clientKind, qint32 type, quint32 messageNumber, quint8 flag = 1);

    BodyWriter &text(const QByteArray &latin1);
    BodyWriter &boolean(bool value);
    BodyWriter &int32(qint32 value);
    BodyWriter &uint32(quint32 value);
    BodyWriter &bytes(const QByteArray &value);
    BodyWriter &uchar8(quint8 value);
    // A tag and its bytes taken as they are; counts as one parameter.
    BodyWriter &raw(quint8 tag, const QByteArray &after = QByteArray());
    // Bytes that count as no parameter (padding, a truncated parameter).
    BodyWriter &trailing(const QByteArray &bytes);
    BodyWriter &count(quint32 parameterCount);

    QByteArray body() const;
    QByteArray frame() const { return seal(body()); }

private:
    BodyWriter &uint32Tagged(quint8 tag, quint32 value);

    QByteArray m_fixed;
    QByteArray m_parameters;
    quint32 m_added = 0;
    quint32 m_count = 0;
    bool m_countSet = false;
};

} // namespace OskFrameCodec
