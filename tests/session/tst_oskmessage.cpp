// The remote-support frame: the program's writer checked against an independent codec (OpenSSL
// digest, field-by-field reading), the reader against frames that codec builds, every single-byte
// change refused, and malformed frames refused without a read outside the bytes given.

#include "session/oskmessage.h"
#include "tests/support/oskcodec/oskframecodec.h"

#include <QtTest>

#include <memory>

namespace Codec = OskFrameCodec;

// Registers the codec's parameter type so that lists of it can serve as a QTest data column and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(Codec::Parameter)

namespace {

// Collects the debug lines written while it lives.
class MessageCapture
{
public:
    // The static pointer is set before the handler is installed, so no line written in between is
    // lost. Because it is static, only one capture may be alive at a time. A capture also serves
    // to keep a test's debug output quiet.
    MessageCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        // Puts back whatever handler was there before, and only then clears the pointer the
        // handler writes through.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // Ignores the message type and context, so warnings are collected alongside debug lines.
    // Nothing captured reaches the previous handler.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    // Null outside a capture's lifetime, when the handler has nowhere to write.
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// A heap copy of exactly the frame's size, so that AddressSanitizer sees any read past its end.
class ExactBytes
{
public:
    // Allocates at least one byte so an empty frame still gets a buffer, and copies only when
    // there is something to copy.
    explicit ExactBytes(const QByteArray &bytes)
        : m_size(bytes.size()), m_data(new char[size_t(qMax<qsizetype>(m_size, 1))])
    {
        if (m_size > 0)
            memcpy(m_data.get(), bytes.constData(), size_t(m_size));
    }
    // fromRawData does not copy, so the returned array reads straight from the exact-size buffer
    // and must not outlive this object. There is no terminating zero past the data either.
    QByteArray view() const { return QByteArray::fromRawData(m_data.get(), m_size); }

private:
    qsizetype m_size;
    std::unique_ptr<char[]> m_data;
};

bool readExact(const QByteArray &frame, OskMessage *message)
{
    // The copy lives until fromByteArray returns, which is as long as the view is used.
    const ExactBytes exact(frame);
    return message->fromByteArray(exact.view());
}

QByteArray frameOf(const OskMessage &message)
{
    // toByteArray fills an out parameter; this returns it by value so tests can compare frames
    // directly.
    QByteArray frame;
    message.toByteArray(frame);
    return frame;
}

Codec::Parameter wireValue(int tag, qint64 number)
{
    // Only tag and number are set. The bytes field keeps Parameter's default, which the row
    // comparison also checks against the decoded parameter.
    Codec::Parameter p;
    p.tag = tag;
    p.number = number;
    return p;
}

Codec::Parameter wireBytes(int tag, const QByteArray &bytes)
{
    // Only tag and bytes are set. The number keeps Parameter's default, which the row comparison
    // also checks against the decoded parameter.
    Codec::Parameter p;
    p.tag = tag;
    p.bytes = bytes;
    return p;
}

// A reply with a few parameters, the same for every row of a table.
const QByteArray &referenceFrame()
{
    // Built once on first use, so every row of anyChangedByteIsRefused flips a byte of the same
    // frame and row positions stay stable.
    static const QByteArray frame = [] {
        OskMessage message(OskEndUserClient, VyResultCommand, 31);
        message.addParameter(true);
        message.addParameter(QStringLiteral("Command succeded"));
        message.addParameter(QByteArray("\x10\x20", 2));
        return frameOf(message);
    }();
    return frame;
}

// A frame with two parameters whose first, a byte array, swallows all of the digest but its last
// byte, so that the second parameter's tag is that last byte. The message number is searched
// until the digest ends in `tag`.
QByteArray frameWithTagInLastByte(quint8 tag)
{
    QByteArray count;
    // A byte array count one short of the digest length, so the array ends one byte before the
    // frame does.
    Codec::appendUInt32(count, Codec::DigestLength - 1);
    // The search has no upper bound; it returns the first message number whose digest ends in the
    // wanted byte.
    for (quint32 number = 0;; ++number) {
        // Declaring two parameters makes the reader look for a second tag once the byte array is
        // done.
        const QByteArray frame = Codec::BodyWriter(OskServer, VyCmdRead, number)
                                     .raw(Codec::TagBytes, count)
                                     .count(2)
                                     .frame();
        if (quint8(frame.back()) == tag)
            return frame;
    }
}

} // namespace

class tst_OskMessage : public QObject
{
    Q_OBJECT

private slots:
    void writerFramesReadIndependently_data();
    void writerFramesReadIndependently();
    void writerByteLayout();
    void writerLogsWhatTheWireCannotCarry();
    void writtenFramesReadBack();
    void readerAcceptsIndependentFrames();
    void anyChangedByteIsRefused_data();
    void anyChangedByteIsRefused();
    void malformedFramesAreRefused_data();
    void malformedFramesAreRefused();
    void frameSizeIsBounded();
    void maskingKeepsTheKind_data();
    void maskingKeepsTheKind();
    void headerFillerVaries();
    void kindAccessors_data();
    void kindAccessors();
    void typeNames();
    void parameterAccessorsStayInRange();
    void readUInt32LEReadsLittleEndian();
};

void tst_OskMessage::writerFramesReadIndependently_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("number");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<Codec::Parameter>>("expected");

    QTest::newRow("no parameters") << int(OskEndUserClient) << int(VyUserJoin) << 0u
                                   << QVariantList() << QList<Codec::Parameter>();
    QTest::newRow("user join") << int(OskEndUserClient) << int(VyUserJoin) << 0u
                               << QVariantList {QStringLiteral("diver")}
                               << QList<Codec::Parameter> {wireBytes(Codec::TagText, "diver")};
    QTest::newRow("command reply")
        << int(OskEndUserClient) << int(VyResultCommandReturnData) << 4711u
        << QVariantList {true, QStringLiteral("Command succeded"), QStringLiteral("OK"),
                         QVariant(qint64(3)), QByteArray("\x00\xFF\x7F", 3)}
        << QList<Codec::Parameter> {wireValue(Codec::TagBool, 1),
                                    wireBytes(Codec::TagText, "Command succeded"),
                                    wireBytes(Codec::TagText, "OK"), wireValue(Codec::TagInt, 3),
                                    wireBytes(Codec::TagBytes, QByteArray("\x00\xFF\x7F", 3))};
    // The qint64 4294967297 is 2^32 + 1 and is expected as an int of 1, its low 32 bits; the
    // qint64 -1 likewise arrives as int -1.
    QTest::newRow("numbers at their limits")
        << int(OskServer) << int(OskClientDisconnect) << 0xFFFFFFFFu
        << QVariantList {false, int(-2147483647 - 1), 0xFFFFFFFFu, QVariant(qint64(4294967297)),
                         QVariant(qint64(-1))}
        << QList<Codec::Parameter> {wireValue(Codec::TagBool, 0),
                                    wireValue(Codec::TagInt, -2147483647LL - 1),
                                    wireValue(Codec::TagUInt, 0xFFFFFFFFLL),
                                    wireValue(Codec::TagInt, 1), wireValue(Codec::TagInt, -1)};
    // Each UTF-16 unit becomes one byte. U+00E9 is written as E9, while U+20AC, which does not fit
    // in one byte, goes out as zero, giving a, 0, b.
    QTest::newRow("texts one byte per unit")
        << int(OskSupportStaffClient) << int(VyText) << 2u
        << QVariantList {QString(), QString(QChar(0xE9)),
                         QStringLiteral("a") + QChar(0x20AC) + QStringLiteral("b")}
        << QList<Codec::Parameter> {wireBytes(Codec::TagText, QByteArray()),
                                    wireBytes(Codec::TagText, "\xE9"),
                                    wireBytes(Codec::TagText, QByteArray("a\0b", 3))};
    QTest::newRow("empty byte array")
        << int(OskEndUserClient) << int(VyResultRead) << 9u << QVariantList {QByteArray()}
        << QList<Codec::Parameter> {wireBytes(Codec::TagBytes, {})};
}

void tst_OskMessage::writerFramesReadIndependently()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(uint, number);
    QFETCH(QVariantList, values);
    QFETCH(QList<Codec::Parameter>, expected);

    OskMessage message(kind, type, number);
    for (const QVariant &value : values)
        message.addParameter(value);
    // The writer logs while writing some values, such as 64-bit ones; the capture keeps that out
    // of the test output.
    const MessageCapture quiet;
    const QByteArray frame = frameOf(message);

    QVERIFY(Codec::digestMatches(frame));
    Codec::Frame decoded;
    QString error;
    QVERIFY2(Codec::decode(frame, &decoded, &error), qPrintable(error));
    QCOMPARE(qint64(decoded.length), qint64(frame.size()));
    // Only the low 16 bits of the kind are carried, so the decoded kind is compared masked.
    QCOMPARE(decoded.clientKind, kind & 0xFFFF);
    // Every written frame carries 1 in this field, which writerByteLayout pins to byte 12.
    QCOMPARE(decoded.flag, 1);
    QCOMPARE(decoded.messageNumber, number);
    QCOMPARE(decoded.type, type);
    QCOMPARE(decoded.parameterCount, quint32(values.size()));
    QCOMPARE(decoded.parameters.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(decoded.parameters.at(i).tag, expected.at(i).tag);
        QCOMPARE(decoded.parameters.at(i).number, expected.at(i).number);
        QCOMPARE(decoded.parameters.at(i).bytes, expected.at(i).bytes);
    }
    // The codec returns the raw header bytes. Formatted as uppercase hex with spaces, they must
    // equal what headerHex reports for the sent message.
    QCOMPARE(decoded.header.toHex(' ').toUpper(), message.headerHex().toLatin1());
}

void tst_OskMessage::writerByteLayout()
{
    const QByteArray empty = frameOf(OskMessage(OskEndUserClient, VyUserJoin, 0));
    // With no parameters, the first four bytes hold the frame size, least significant byte first:
    // 39 00 00 00 for 57 bytes.
    QCOMPARE(empty.size(), OskMessage::EmptyFrameLength);
    QCOMPARE(empty.left(4).toHex(), QByteArray("39000000"));
    QCOMPARE(empty.at(12), '\x01');

    const QByteArray disconnect
        = frameOf(OskMessage(OskEndUserClient, OskClientDisconnect, 0x01020304));
    // The message number sits at bytes 13 to 16, least significant byte first: 0x01020304 is
    // written as 04 03 02 01.
    QCOMPARE(disconnect.mid(13, 4).toHex(), QByteArray("04030201"));
    // The type follows at bytes 17 to 20 as a signed 32-bit value. The expected bytes are -4 in
    // two's complement, the value typeNames maps to OskClientDisconnect.
    QCOMPARE(disconnect.mid(17, 4).toHex(), QByteArray("fcffffff"));

    // Each text is a zero tag byte, then a four-byte unit count, then one byte per unit, so U+0100
    // is written as a single zero byte.
    struct
    {
        QString text;
        QByteArray wire;
    } const texts[] = {{QString(), "0000000000"},
                       {QString(QChar(0xE9)), "0001000000e9"},
                       {QString(QChar(0x0100)), "000100000000"}};
    for (const auto &entry : texts) {
        OskMessage message(OskEndUserClient, VyText, 0);
        message.addParameter(entry.text);
        const QByteArray frame = frameOf(message);
        // Bytes 21 to 24 hold the parameter count.
        QCOMPARE(frame.mid(21, 4).toHex(), QByteArray("01000000"));
        // Parameters start at byte 25 and 32 bytes follow them, hence the size minus 57: five
        // bytes for the empty text and six for the others.
        QCOMPARE(frame.mid(25, frame.size() - 57).toHex(), entry.wire);
    }
}

void tst_OskMessage::writerLogsWhatTheWireCannotCarry()
{
    OskMessage message(OskEndUserClient, VyResultRead, 1);
    message.addParameter(QVariant(qint64(4294967297)));
    message.addParameter(QVariant(2.5));
    message.addParameter(QVariant(7));
    // Installed after addParameter, so the lines caught come from writing the frame. The LongLong
    // line lists the four bytes written, which are the low 32 bits of 2^32 + 1.
    const MessageCapture capture;
    const QByteArray frame = frameOf(message);
    QCOMPARE(capture.lines(),
             QStringList({QStringLiteral("Handling LongLong: 4294967297 0x01 0x00 0x00 0x00"),
                          QStringLiteral("Unhandled type in byte array assembly")}));
    // The value that writes nothing still counts.
    QCOMPARE(frame.mid(21, 4).toHex(), QByteArray("03000000"));
    // The 64-bit value and the int each take a tag and four bytes, and the double adds nothing: 5
    // + 5 over the empty frame.
    QCOMPARE(frame.size(), OskMessage::EmptyFrameLength + 5 + 5);
    QVERIFY(Codec::digestMatches(frame));
}

void tst_OskMessage::writtenFramesReadBack()
{
    OskMessage sent(OskServer, VyCmdWrite, 123456);
    const QVariantList values {int(0xB0),
                               3u,
                               QVariant(qint64(-5)),
                               true,
                               QStringLiteral("caf") + QChar(0xE9),
                               QByteArray("\x01\x02", 2)};
    for (const QVariant &value : values)
        sent.addParameter(value);
    // Writing the qint64 logs a line; the capture keeps it out of the output.
    const MessageCapture quiet;

    OskMessage received;
    QVERIFY(readExact(frameOf(sent), &received));
    QCOMPARE(received.clientKind(), int(OskServer));
    QCOMPARE(received.type(), int(VyCmdWrite));
    QCOMPARE(received.messageNumber(), 123456u);
    QCOMPARE(received.headerHex(), sent.headerHex());
    QCOMPARE(received.parameterCount(), values.size());
    // The qint64 -5 goes out as a 32-bit int and comes back as an int, the only value whose type
    // changes on the round trip. The type id is compared as well as the value, so that change is
    // pinned.
    const QVariantList expected {int(0xB0),
                                 3u,
                                 int(-5),
                                 true,
                                 QStringLiteral("caf") + QChar(0xE9),
                                 QByteArray("\x01\x02", 2)};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.parameter(i).typeId(), expected.at(i).typeId());
        QCOMPARE(received.parameter(i), expected.at(i));
    }
}

void tst_OskMessage::readerAcceptsIndependentFrames()
{
    // Built by the codec rather than by OskMessage. A bool byte of 7 reads as true, and the
    // unsigned char 200 comes back as 200. Tag 9 is logged as unhandled, and the int after it is
    // still read. The bytes after the last parameter do not make the read fail.
    const QByteArray frame = Codec::BodyWriter(OskServer, VyCmdReadBlocks, 77, 0xFF)
                                 .text("ab")
                                 .boolean(true)
                                 .raw(Codec::TagBool, "\x07")
                                 .int32(-3)
                                 .uint32(0x80000000u)
                                 .bytes(QByteArray("\x00\x01", 2))
                                 .uchar8(200)
                                 .raw(9)
                                 .int32(42)
                                 .trailing("ignored")
                                 .frame();
    OskMessage message;
    const MessageCapture capture;
    QVERIFY(readExact(frame, &message));
    QCOMPARE(capture.lines(),
             QStringList {QStringLiteral("Unhandled type in byte array decoding")});
    QCOMPARE(message.clientKind(), int(OskServer));
    QCOMPARE(message.clientKindName(), QStringLiteral("OskServer"));
    QCOMPARE(message.type(), int(VyCmdReadBlocks));
    QCOMPARE(message.typeName(), QStringLiteral("VyCmdReadBlocks"));
    QCOMPARE(message.messageNumber(), 77u);
    // The unknown tag counted as a parameter but added none.
    const QVariantList expected {QStringLiteral("ab"),      true, true, -3, 0x80000000u,
                                 QByteArray("\x00\x01", 2), 200,  42};
    QCOMPARE(message.parameterCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(message.parameter(i), expected.at(i));
}

void tst_OskMessage::anyChangedByteIsRefused_data()
{
    QTest::addColumn<int>("position");
    for (int i = 0; i < referenceFrame().size(); ++i)
        QTest::addRow("byte %d", i) << i;
}

void tst_OskMessage::anyChangedByteIsRefused()
{
    QFETCH(int, position);
    const QByteArray frame = referenceFrame();
    OskMessage intact;
    QVERIFY(readExact(frame, &intact));
    // Each byte is flipped three ways: lowest bit, highest bit and all bits. No single-byte change
    // anywhere in the frame, length and digest included, may be accepted. Reading the intact frame
    // first shows that the refusal comes from the change.
    for (const char mask : {'\x01', '\x80', '\xFF'}) {
        QByteArray changed = frame;
        changed[position] = char(changed.at(position) ^ mask);
        OskMessage message;
        QVERIFY2(!readExact(changed, &message),
                 qPrintable(QStringLiteral("mask %1").arg(int(quint8(mask)))));
    }
}

void tst_OskMessage::malformedFramesAreRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    // The debug lines the reader must write, when they do not depend on the digest's bytes.
    QTest::addColumn<bool>("linesKnown");
    QTest::addColumn<QStringList>("lines");

    // A sealed body with no parameters; the rows that reseal it with another length field start
    // from it.
    const QByteArray plain = Codec::BodyWriter(OskServer, VyText, 1).body();
    QByteArray hugeCount;
    Codec::appendUInt32(hugeCount, 0xFFFFFFFFu);
    QByteArray wrappingCount; // 25 + 5 + count is 2^32: zero if added in 32 bits
    Codec::appendUInt32(wrappingCount, 0xFFFFFFE2u);
    QByteArray onePastEnd; // the digest is the only thing after the count
    Codec::appendUInt32(onePastEnd, Codec::DigestLength + 1);
    QByteArray toTheEnd;
    Codec::appendUInt32(toTheEnd, Codec::DigestLength);
    const auto none = QStringList();
    const auto only = [](const char *line) { return QStringList {QString::fromLatin1(line)}; };

    // The first 51 bytes of a valid frame, with the length field's first byte set to 51 so that it
    // claims the truncated size.
    QByteArray short51 = Codec::seal(plain).left(51);
    short51[0] = char(51);
    QTest::newRow("empty") << QByteArray() << true << none;
    QTest::newRow("51 bytes") << short51 << true << none;
    // Fifty-two bytes whose only nonzero byte declares 52.
    QTest::newRow("52 bytes of zero but the length")
        << QByteArray(1, char(52)) + QByteArray(51, '\0') << true << none;
    // Lengths one below and one above the sealed size: the length field must equal the size
    // exactly.
    QTest::newRow("length one short") << Codec::sealWithLength(plain, 56) << true << none;
    QTest::newRow("length one long") << Codec::sealWithLength(plain, 58) << true << none;
    QTest::newRow("length all ones") << Codec::sealWithLength(plain, 0xFFFFFFFFu) << true << none;
    // A text count of 0xFFFFFFFF, far past the bytes that follow it.
    QTest::newRow("text count past the end")
        << Codec::BodyWriter(OskServer, VyText, 1).raw(Codec::TagText, hugeCount).frame() << true
        << only("Insufficient bytes for string");
    QTest::newRow("text count wrapping 32 bits")
        << Codec::BodyWriter(OskServer, VyText, 1).raw(Codec::TagText, wrappingCount).frame()
        << true << only("Insufficient bytes for string");
    QTest::newRow("byte array count past the end")
        << Codec::BodyWriter(OskServer, VyCmdWrite, 1).raw(Codec::TagBytes, hugeCount).frame()
        << true << only("Insufficient bytes for byte array");
    // The count is the digest length plus one, one byte more than is left after it.
    QTest::newRow("byte array one byte past the end")
        << Codec::BodyWriter(OskServer, VyCmdWrite, 1).raw(Codec::TagBytes, onePastEnd).frame()
        << true << only("Insufficient bytes for byte array");
    // The array takes exactly the rest of the frame, so the second declared tag would lie beyond
    // the end; the reader must stop without writing a line.
    QTest::newRow("next tag beyond the frame") << Codec::BodyWriter(OskServer, VyCmdWrite, 1)
                                                      .raw(Codec::TagBytes, toTheEnd)
                                                      .count(2)
                                                      .frame()
                                               << true << none;
    // With a count this large, the lines written depend on the digest's bytes, so they are not
    // compared.
    QTest::newRow("huge parameter count")
        << Codec::BodyWriter(OskServer, VyCmdWrite, 1).count(0xFFFFFFFFu).frame() << false
        << QStringList();

    const struct
    {
        quint8 tag;
        const char *line;
    } lastByteTags[] = {{0, "Insufficient bytes to determine string length"},
                        {1, "Insufficient bytes for bool state"},
                        {2, "Insufficient bytes for int"},
                        {3, "Insufficient bytes for unsigned int"},
                        {4, "Insufficient bytes to determine byte array length"},
                        {5, "Insufficient bytes for unsigned char"}};
    // Each tag from 0 to 5 sits in the final byte with nothing after it. The expected line names
    // the read that ran short, whether of a count or of the value itself.
    for (const auto &entry : lastByteTags)
        QTest::addRow("tag %d in the last byte", entry.tag)
            << frameWithTagInLastByte(entry.tag) << true << only(entry.line);
}

void tst_OskMessage::malformedFramesAreRefused()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, linesKnown);
    QFETCH(QStringList, lines);
    OskMessage message;
    const MessageCapture capture;
    // The read goes through an exact-size copy, so any read past the frame's end would be reported
    // by AddressSanitizer.
    QVERIFY(!readExact(frame, &message));
    if (linesKnown)
        QCOMPARE(capture.lines(), lines);
}

void tst_OskMessage::frameSizeIsBounded()
{
    // A byte array that brings the frame to exactly the bound, then one byte more.
    const qsizetype fill = OskMessage::MaxFrameLength - OskMessage::EmptyFrameLength - 5;
    for (const qsizetype extra : {0, 1}) {
        OskMessage big(OskServer, VyResultReadBlocks, 5);
        big.addParameter(QByteArray(fill + extra, 'x'));
        const QByteArray frame = frameOf(big);
        // The writer produces and seals even the oversized frame; only the reader refuses it.
        QCOMPARE(qint64(frame.size()), OskMessage::MaxFrameLength + extra);
        QVERIFY(Codec::digestMatches(frame));
        OskMessage read;
        QCOMPARE(readExact(frame, &read), extra == 0);
        // At the bound, the whole byte array survives the read.
        if (extra == 0)
            QCOMPARE(read.parameter(0).toByteArray().size(), fill);
    }
}

void tst_OskMessage::maskingKeepsTheKind_data()
{
    QTest::addColumn<int>("kind");
    // Values beyond 16 bits and -1 check that only the low 16 bits come back: 0x12345 gives
    // 0x2345, and -1 gives 0xFFFF.
    for (const int kind : {0, 1, 10129, 18065, 37122, 0xFFFF, 0x12345, -1})
        QTest::addRow("%d", kind) << kind;
}

void tst_OskMessage::maskingKeepsTheKind()
{
    QFETCH(int, kind);
    KelKeyCode code;
    uchar header[KelKeyCode::HeaderLength];
    // The masked header must unmask to the same kind both through KelKeyCode and through the
    // codec's separate unmasking.
    QVERIFY(code.maskClientKind(kind, header));
    QCOMPARE(code.unmaskClientKind(header), kind & 0xFFFF);
    const QByteArray bytes(reinterpret_cast<const char *>(header), KelKeyCode::HeaderLength);
    QCOMPARE(Codec::unmaskKind(bytes), kind & 0xFFFF);
}

void tst_OskMessage::headerFillerVaries()
{
    QSet<QString> headers;
    // Eight messages with identical arguments must not all share one header, so some header bytes
    // do not follow from the arguments.
    for (int i = 0; i < 8; ++i)
        headers.insert(OskMessage(OskEndUserClient, VyText, 0).headerHex());
    QVERIFY2(headers.size() > 1, "the filler bytes never changed");
}

void tst_OskMessage::kindAccessors_data()
{
    QTest::addColumn<int>("built");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("undefined") << 0 << 0 << "OskUndefinedClient";
    QTest::newRow("end user") << 10129 << 10129 << "OskEndUserClient";
    QTest::newRow("staff") << 18065 << 18065 << "OskSupportStaffClient";
    QTest::newRow("server") << 37122 << 37122 << "OskServer";
    // The kind is masked to 16 bits, so 37122 + 0x30000 reads as the server. An unlisted kind such
    // as 4660 reports 0 and the name Undefined, not the undefined client's own name.
    QTest::newRow("server, high bits dropped") << 37122 + 0x30000 << 37122 << "OskServer";
    QTest::newRow("unknown") << 4660 << 0 << "Undefined";
}

void tst_OskMessage::kindAccessors()
{
    QFETCH(int, built);
    QFETCH(int, kind);
    QFETCH(QString, name);
    const OskMessage message(built, VyText, 0);
    QCOMPARE(message.clientKind(), kind);
    QCOMPARE(message.clientKindName(), name);
    OskMessage received;
    // The same kind and name must hold after a write and a read.
    QVERIFY(readExact(frameOf(message), &received));
    QCOMPARE(received.clientKind(), kind);
    QCOMPARE(received.clientKindName(), name);
}

void tst_OskMessage::typeNames()
{
    const QStringList names {"VyUserJoin",
                             "VyUserQuit",
                             "VyText",
                             "VyCmdCommand",
                             "VyCmdCommandReturnData",
                             "VyCmdRead",
                             "VyCmdReadBlocks",
                             "VyCmdWrite",
                             "VyCmdWriteAndVerify",
                             "VyCmdIsDevicePresent",
                             "VyResultCommand",
                             "VyResultCommandReturnData",
                             "VyResultRead",
                             "VyResultReadBlocks",
                             "VyResultWrite",
                             "VyResultWriteAndVerify",
                             "VyResultIsDevicePresent",
                             "VyFileTransfer",
                             "VyFileReceiveConfirm",
                             "VyCmdGetPortDetails",
                             "VyResultGetPortDetails",
                             "VyCmdGetRemoteSupportStatus",
                             "VyResultGetRemoteSupportStatus",
                             "VyCmdRequestLink",
                             "VyResultRequestLink",
                             "VyCmdRequestLogs",
                             "VyResultRequestLogs",
                             "VyResultRequestLogsInProgress",
                             "VyCmdEnhancedLogging",
                             "VyNotify",
                             "VyCmdRequestSafetyStatus",
                             "VyResultRequestSafetyStatus"};
    // Types 0 to 31 map to the names in order. 255 and -4 have their own names, and any other
    // value, including 32, 256 and -1, has an empty name.
    for (int type = 0; type < names.size(); ++type)
        QCOMPARE(OskMessage(OskServer, type, 0).typeName(), names.at(type));
    QCOMPARE(OskMessage(OskServer, 255, 0).typeName(), QStringLiteral("VyNull"));
    QCOMPARE(OskMessage(OskServer, -4, 0).typeName(), QStringLiteral("OskClientDisconnect"));
    for (const int unknown : {32, 254, 256, -1, -5})
        QVERIFY(OskMessage(OskServer, unknown, 0).typeName().isEmpty());
}

void tst_OskMessage::parameterAccessorsStayInRange()
{
    OskMessage message(OskEndUserClient, VyText, 0);
    message.addParameter(QStringLiteral("a"));
    message.addParameter(false);
    // Indexes past the end or below zero give an invalid QVariant. setParameter at such an index
    // changes nothing, so the count stays at two.
    QVERIFY(!message.parameter(2).isValid());
    QVERIFY(!message.parameter(-1).isValid());
    message.setParameter(2, 5);
    message.setParameter(-1, 5);
    QCOMPARE(message.parameterCount(), 2);
    QCOMPARE(message.parameter(0), QVariant(QStringLiteral("a")));
    QCOMPARE(message.parameter(1), QVariant(false));
    message.setParameter(1, 9);
    QCOMPARE(message.parameter(1), QVariant(9));

    // A copy keeps the header as well as the parameters, so both write the same bytes.
    const OskMessage copy(message);
    QCOMPARE(copy.parameter(1), QVariant(9));
    QCOMPARE(copy.headerHex(), message.headerHex());
    QCOMPARE(frameOf(copy), frameOf(message));
}

void tst_OskMessage::readUInt32LEReadsLittleEndian()
{
    // Only the first four bytes are read, least significant first, and the fifth is ignored; fewer
    // than four bytes give 0.
    QCOMPARE(readUInt32LE(QByteArray::fromHex("0102030405")), 0x04030201u);
    QCOMPARE(readUInt32LE(QByteArray::fromHex("ffffffff")), 0xFFFFFFFFu);
    QCOMPARE(readUInt32LE(QByteArray::fromHex("010203")), 0u);
}

QTEST_GUILESS_MAIN(tst_OskMessage)
#include "tst_oskmessage.moc"
