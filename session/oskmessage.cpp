/*
 * Builds and reads the framed messages of the remote-support link. A frame is a 4-byte
 * little-endian total length, then the 8-byte masked header from KelKeyCode and one flag byte. The
 * message number, type and parameter count follow as 32-bit little-endian values, then the tagged
 * parameters, then a trailer holding a keyed SHA-256 digest. toUnsignedByteArray lays out
 * everything and fills the trailer with zeros; signFrame then writes the digest over it, in chunks
 * and with an optional callback that can stop it. fromByteArray checks the size, the length field
 * and the digest before it decodes any field.
 */
#include "oskmessage.h"

#include "core/helpers.h"
#include "core/sha2.h"

#include <QDebug>
#include <QMetaType>

#include <cstring>
#include <iterator>

namespace {

// Both ends hold this key; it takes the digest's place while the digest is computed and never
// travels itself.
constexpr char SharedKey[] = "PlumTreeHarborOsloNorwayFiddlers";
// keyedDigest hashes DigestLength bytes of the key; this check guarantees the array holds exactly
// that many besides its terminating zero.
static_assert(sizeof(SharedKey) - 1 == OskMessage::DigestLength, "the key fills the trailer");

// Offsets of the fixed fields.
constexpr int LengthOffset = 0;
// The offsets follow from the field sizes: the 8 header bytes run from 4 to 12, the flag byte sits
// at 12, and the three 4-byte values sit at 13, 17 and 21, so the parameters start at 25.
constexpr int HeaderOffset = 4;
constexpr int FlagOffset = 12;
constexpr int NumberOffset = 13;
constexpr int TypeOffset = 17;
constexpr int CountOffset = 21;
constexpr int ParametersOffset = 25;
// Length field, header, flag, number, type and count are written before the length is known;
// the length field and the digest are what the writer adds around them.
constexpr int LengthFieldSize = 4;

struct NamedValue
{
    int value;
    const char *name;
};

// These names are used only for log text; findName scans the table in order and the first matching
// value wins.
constexpr NamedValue ClientKindNames[] = {
    {OskUndefinedClient, "OskUndefinedClient"},
    {OskEndUserClient, "OskEndUserClient"},
    {OskSupportStaffClient, "OskSupportStaffClient"},
    {OskServer, "OskServer"},
};

constexpr NamedValue TypeNames[] = {
    {VyUserJoin, "VyUserJoin"},
    {VyUserQuit, "VyUserQuit"},
    {VyText, "VyText"},
    {VyCmdCommand, "VyCmdCommand"},
    {VyCmdCommandReturnData, "VyCmdCommandReturnData"},
    {VyCmdRead, "VyCmdRead"},
    {VyCmdReadBlocks, "VyCmdReadBlocks"},
    {VyCmdWrite, "VyCmdWrite"},
    {VyCmdWriteAndVerify, "VyCmdWriteAndVerify"},
    {VyCmdIsDevicePresent, "VyCmdIsDevicePresent"},
    {VyResultCommand, "VyResultCommand"},
    {VyResultCommandReturnData, "VyResultCommandReturnData"},
    {VyResultRead, "VyResultRead"},
    {VyResultReadBlocks, "VyResultReadBlocks"},
    {VyResultWrite, "VyResultWrite"},
    {VyResultWriteAndVerify, "VyResultWriteAndVerify"},
    {VyResultIsDevicePresent, "VyResultIsDevicePresent"},
    {VyFileTransfer, "VyFileTransfer"},
    {VyFileReceiveConfirm, "VyFileReceiveConfirm"},
    {VyCmdGetPortDetails, "VyCmdGetPortDetails"},
    {VyResultGetPortDetails, "VyResultGetPortDetails"},
    {VyCmdGetRemoteSupportStatus, "VyCmdGetRemoteSupportStatus"},
    {VyResultGetRemoteSupportStatus, "VyResultGetRemoteSupportStatus"},
    {VyCmdRequestLink, "VyCmdRequestLink"},
    {VyResultRequestLink, "VyResultRequestLink"},
    {VyCmdRequestLogs, "VyCmdRequestLogs"},
    {VyResultRequestLogs, "VyResultRequestLogs"},
    {VyResultRequestLogsInProgress, "VyResultRequestLogsInProgress"},
    {VyCmdEnhancedLogging, "VyCmdEnhancedLogging"},
    {VyNotify, "VyNotify"},
    {VyCmdRequestSafetyStatus, "VyCmdRequestSafetyStatus"},
    {VyResultRequestSafetyStatus, "VyResultRequestSafetyStatus"},
    {VyNull, "VyNull"},
    {OskClientDisconnect, "OskClientDisconnect"},
};

// A linear scan; a value missing from the table gives nullptr, which each caller handles in its
// own way.
const char *findName(const NamedValue *begin, const NamedValue *end, int value)
{
    for (const NamedValue *entry = begin; entry != end; ++entry) {
        if (entry->value == value)
            return entry->name;
    }
    return nullptr;
}

// There is no bounds check here, so every caller first makes sure four bytes remain. The least
// significant byte comes first: 39 00 00 00 gives 57.
quint32 readUInt32At(const uchar *bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16
        | quint32(bytes[3]) << 24;
}

// Writes the least significant byte first, so 0x12345678 goes out as 78 56 34 12, the order
// readUInt32At reads.
void appendUInt32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    out.append(bytes, 4);
}

// SHA-256 over the frame with the shared key in the trailer's place, `chunkBytes` at a time (the
// frame itself is not changed); `goOn`, when given, is asked after each chunk with its length,
// and a false answer stops the digest and returns false.
bool keyedDigest(const QByteArray &frame, uchar *digest, qint64 chunkBytes,
                 const std::function<bool(qint64)> &goOn)
{
    // The body is everything before the trailer; the trailer's own bytes never enter the digest.
    const qint64 body = frame.size() - OskMessage::DigestLength;
    // The chunk size is clamped to at least one byte, because a zero or negative size would never
    // advance the loop.
    const qint64 chunk = qMax<qint64>(1, chunkBytes);
    Sha2State state;
    Sha2Init(256, state);
    for (qint64 done = 0; done < body;) {
        const qint64 n = qMin(chunk, body - done);
        Sha256Update(frame.constData() + done, std::uint32_t(n), state);
        done += n;
        // goOn is called after each chunk: a 100-byte body with 40-byte chunks calls it with 40,
        // 40 and 20.
        if (goOn && !goOn(n))
            return false;
    }
    // The key takes the trailer's place in the hash. Because of this, signing a frame whose
    // trailer is zeros and checking a frame that carries a digest give the same value.
    Sha256Update(SharedKey, OskMessage::DigestLength, state);
    Sha256Final(digest, state);
    return true;
}

// Gives the low byte as two lowercase hex digits, padded with a zero.
QString hexByte(quint64 value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

// Fewer than four bytes give 0, which the frame assembler refuses as a length below the field
// size.
quint32 readUInt32LE(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return 0;
    return readUInt32At(reinterpret_cast<const uchar *>(bytes.constData()));
}

OskMessage::OskMessage() = default;

OskMessage::OskMessage(int clientKind, int type, uint messageNumber)
    : m_type(type), m_messageNumber(messageNumber)
{
    // Masking and then unmasking leaves only the low 16 bits of the kind in m_clientKind, so
    // 0x10003 reads back as 3.
    KelKeyCode code;
    code.maskClientKind(clientKind, m_header);
    m_clientKind = code.unmaskClientKind(m_header);
}

OskMessage::~OskMessage() = default;

void OskMessage::addParameter(const QVariant &value)
{
    m_parameters.append(value);
}

QVariant OskMessage::parameter(int index) const
{
    // An index out of range gives an invalid QVariant; setParameter ignores such an index and
    // never grows the list.
    if (index < 0 || index >= m_parameters.size())
        return QVariant();
    return m_parameters.at(index);
}

void OskMessage::setParameter(int index, const QVariant &value)
{
    if (index < 0 || index >= m_parameters.size())
        return;
    m_parameters[index] = value;
}

int OskMessage::clientKind() const
{
    // Any kind other than these three is reported as OskUndefinedClient, so the frame assembler
    // refuses it as not coming from the server.
    switch (m_clientKind) {
    case OskEndUserClient:
    case OskSupportStaffClient:
    case OskServer:
        return m_clientKind;
    default:
        return OskUndefinedClient;
    }
}

QString OskMessage::clientKindName() const
{
    // Uses the raw unmasked value, so an unlisted kind shows as "Undefined" here rather than as
    // OskUndefinedClient.
    const char *name
        = findName(std::begin(ClientKindNames), std::end(ClientKindNames), m_clientKind);
    return QString::fromLatin1(name ? name : "Undefined");
}

QString OskMessage::typeName() const
{
    return typeName(m_type);
}

QString OskMessage::typeName(int type)
{
    // Unlike clientKindName, this has no fallback text for a type missing from the table.
    return QString::fromLatin1(findName(std::begin(TypeNames), std::end(TypeNames), type));
}

QString OskMessage::headerHex() const
{
    QStringList pairs;
    // Gives one ToHex text per stored, still-masked header byte, joined with spaces.
    for (uchar byte : m_header)
        pairs.append(ToHex(byte, 2));
    return pairs.join(QLatin1Char(' '));
}

void OskMessage::toByteArray(QByteArray &out) const
{
    toUnsignedByteArray(out);
    // The whole frame is hashed as one chunk, with no callback.
    signFrame(out, out.size());
}

bool OskMessage::signFrame(QByteArray &frame, qint64 chunkBytes,
                           const std::function<bool(qint64 bytes)> &goOn)
{
    // A frame that is too short is left unchanged and false is returned.
    if (frame.size() < MinimumFrameLength)
        return false;
    uchar digest[DigestLength];
    if (!keyedDigest(frame, digest, chunkBytes, goOn))
        return false;
    // Only the trailer is overwritten; the bytes before it stay as they were.
    std::memcpy(frame.data() + frame.size() - DigestLength, digest, DigestLength);
    return true;
}

void OskMessage::toUnsignedByteArray(QByteArray &out) const
{
    out.clear();
    out.append(reinterpret_cast<const char *>(m_header), KelKeyCode::HeaderLength);
    // Only the low 8 bits are sent; fromByteArray sign-extends them, so a flag of -1 travels as
    // 0xFF and reads back as -1.
    out.append(char(m_flag & 0xFF));
    appendUInt32(out, m_messageNumber);
    appendUInt32(out, quint32(m_type));
    appendUInt32(out, quint32(m_parameters.size()));

    for (const QVariant &value : m_parameters) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            out.append(char(OskTagBool));
            out.append(char(value.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
            out.append(char(OskTagInt));
            // The signed bits are sent as they are: -1 becomes FF FF FF FF and decodes back to -1.
            appendUInt32(out, quint32(value.toInt()));
            break;
        case QMetaType::UInt:
            out.append(char(OskTagUInt));
            appendUInt32(out, value.toUInt());
            break;
        case QMetaType::LongLong: {
            // The wire has no 64-bit integer: the low half travels as a signed 32-bit one.
            const qint64 wide = value.toLongLong();
            // Only the low 32 bits survive: 0x100000005 arrives as 5, and -1 stays -1.
            const quint64 bits = quint64(wide);
            // Logs the low four bytes least significant first, so -2 shows as fe ff ff ff.
            qDebug().noquote() << QStringLiteral("Handling LongLong: %1 0x%2 0x%3 0x%4 0x%5")
                                      .arg(wide)
                                      .arg(hexByte(bits), hexByte(bits >> 8), hexByte(bits >> 16),
                                           hexByte(bits >> 24));
            out.append(char(OskTagInt));
            appendUInt32(out, quint32(bits & 0xFFFFFFFFu));
            break;
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            out.append(char(OskTagText));
            // The length counts UTF-16 units at one byte each. Units above 0xFF become zero bytes,
            // so "é" is sent as E9 and "€" as 00; the reader decodes the bytes as Latin-1.
            appendUInt32(out, quint32(text.size()));
            QByteArray latin1(text.size(), '\0');
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t unit = text.at(i).unicode();
                latin1[i] = unit > 0xFF ? '\0' : char(unit);
            }
            out.append(latin1);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            out.append(char(OskTagByteArray));
            appendUInt32(out, quint32(bytes.size()));
            out.append(bytes);
            break;
        }
        default:
            qDebug().noquote() << "Unhandled type in byte array assembly";
            break;
        }
    }

    // The length counts its own field and the trailer. With no parameters, the fields after the
    // length take 21 bytes, so the length is 25 plus DigestLength.
    const quint32 length = quint32(out.size() + LengthFieldSize + DigestLength);
    QByteArray lengthField;
    appendUInt32(lengthField, length);
    out.prepend(lengthField);
    // A zero placeholder for the digest, which signFrame overwrites.
    out.append(QByteArray(DigestLength, '\0'));
}

// New parameters are appended to any already held; the frame assembler reads each frame into a
// fresh message.
bool OskMessage::fromByteArray(QByteArray frame)
{
    // Sizes and positions are 64-bit throughout, so no count from the frame can wrap a bound.
    const qint64 size = frame.size();
    if (size < MinimumFrameLength || size > MaxFrameLength)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
    // The length field must equal the frame's actual size exactly.
    if (qint64(readUInt32At(bytes + LengthOffset)) != size)
        return false;

    uchar expected[DigestLength];
    keyedDigest(frame, expected, size, {});
    // Every digest byte is compared before deciding; the loop does not stop at the first
    // difference.
    uchar difference = 0;
    for (int i = 0; i < DigestLength; ++i)
        difference |= uchar(expected[i]) ^ bytes[size - DigestLength + i];
    if (difference != 0)
        return false;

    std::memcpy(m_header, bytes + HeaderOffset, KelKeyCode::HeaderLength);
    m_clientKind = KelKeyCode().unmaskClientKind(m_header);
    m_flag = int(qint8(bytes[FlagOffset])); // kept sign-extended, as received
    m_messageNumber = readUInt32At(bytes + NumberOffset);
    // The type is read as signed, so FF FF FF FF gives -1.
    m_type = int(qint32(readUInt32At(bytes + TypeOffset)));
    const quint32 count = readUInt32At(bytes + CountOffset);

    // Every parameter takes at least its tag byte, so the loop ends at the frame's end whatever
    // the count says; the list grows only by what is actually read.
    qint64 p = ParametersOffset;
    // A frame may be made of nothing but unknown tags: the first is logged, the rest counted.
    quint32 unhandled = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (p >= size)
            return false;
        const uchar tag = bytes[p];
        switch (tag) {
        case OskTagText:
        case OskTagByteArray: {
            const bool text = tag == OskTagText;
            // One tag byte plus the 4-byte length must fit before the length is read.
            if (p + 5 > size) {
                qDebug().noquote() << (text ? "Insufficient bytes to determine string length"
                                            : "Insufficient bytes to determine byte array length");
                return false;
            }
            const qint64 n = readUInt32At(bytes + p + 1);
            if (p + 5 + n > size) {
                qDebug().noquote() << (text ? "Insufficient bytes for string"
                                            : "Insufficient bytes for byte array");
                return false;
            }
            const char *start = reinterpret_cast<const char *>(bytes + p + 5);
            if (text)
                m_parameters.append(QString::fromLatin1(start, qsizetype(n)));
            else
                m_parameters.append(QByteArray(start, qsizetype(n)));
            p += 5 + n;
            break;
        }
        case OskTagBool:
        case OskTagUChar:
            if (p + 2 > size) {
                qDebug().noquote() << (tag == OskTagBool ? "Insufficient bytes for bool state"
                                                         : "Insufficient bytes for unsigned char");
                return false;
            }
            // Any nonzero byte reads as true. An unsigned char tag is stored as an int from 0 to
            // 255, a tag the writer never produces.
            if (tag == OskTagBool)
                m_parameters.append(bytes[p + 1] != 0);
            else
                m_parameters.append(int(bytes[p + 1]));
            p += 2;
            break;
        case OskTagInt:
        case OskTagUInt:
            if (p + 5 > size) {
                qDebug().noquote() << (tag == OskTagInt ? "Insufficient bytes for int"
                                                        : "Insufficient bytes for unsigned int");
                return false;
            }
            // FF FF FF FF reads as -1 under the int tag and as 4294967295 under the unsigned tag.
            if (tag == OskTagInt)
                m_parameters.append(int(qint32(readUInt32At(bytes + p + 1))));
            else
                m_parameters.append(uint(readUInt32At(bytes + p + 1)));
            p += 5;
            break;
        default:
            if (unhandled++ == 0)
                qDebug().noquote() << "Unhandled type in byte array decoding";
            // An unknown tag skips only its own byte and uses up one count, so the byte after it
            // is read as the next tag.
            p += 1;
            break;
        }
    }
    // The total is logged only when more than the single logged occurrence happened.
    if (unhandled > 1)
        qDebug().noquote() << QStringLiteral("Unhandled type in byte array decoding: %1 times in "
                                             "one frame")
                                  .arg(unhandled);
    return true;
}
