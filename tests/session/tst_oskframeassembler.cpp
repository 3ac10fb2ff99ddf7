// Cutting the support server's byte stream into messages: frames split anywhere or packed
// together, lengths that cannot delimit a frame, frames that do not read or come from another
// sender, and what happens to everything after a rejection.

#include "session/oskframeassembler.h"
#include "session/oskmessage.h"
#include "tests/support/oskcodec/oskframecodec.h"

#include <QtTest>

namespace Codec = OskFrameCodec;

namespace {

// The rejection text expected whenever the bytes cannot be cut into a readable frame. The second
// text is expected only for well-formed frames whose sender kind is not the server, as the staff
// and end-user rows show.
const QString InvalidMessage = QStringLiteral("Invalid message, closing connection");
const QString InvalidClientType = QStringLiteral("Invalid client type, closing connection");

// Builds a sealed frame from the codec with a fixed type and four fixed parameters, so rows tell
// frames apart only by message number. Kind defaults to the server; passing another kind gives a
// frame that reads but must still be refused.
QByteArray serverFrame(quint32 number, int kind = OskServer)
{
    return Codec::BodyWriter(kind, VyCmdRead, number)
        .int32(0xB0)
        .int32(1)
        .uint32(0x100)
        .int32(16)
        .frame();
}

// Only the four bytes of a length field. Put in front of other bytes, it declares a frame size
// those bytes do not match; on its own, it is a frame whose body never arrives.
QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes;
    Codec::appendUInt32(bytes, length);
    return bytes;
}

// Taken by value, so flipping the lowest bit of the final byte leaves the caller's frame intact.
// Size and length field stay as they were, so the damage lies inside a frame that can still be
// delimited.
QByteArray damaged(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.back() ^ 0x01);
    return frame;
}

// Feeds the chunks one by one, taking out every message after each; the numbers of the
// messages handed out, in order.
QList<uint> feed(OskFrameAssembler &assembler, const QList<QByteArray> &chunks)
{
    QList<uint> numbers;
    for (const QByteArray &chunk : chunks) {
        assembler.append(chunk);
        OskMessage message;
        // Drains every message already complete before the next chunk is appended, so a chunk
        // carrying two frames yields both. The loop ends on NeedMoreData or on Rejected.
        while (assembler.next(&message) == OskFrameAssembler::MessageReady)
            numbers.append(message.messageNumber());
    }
    return numbers;
}

QList<QByteArray> split(const QByteArray &stream, qsizetype chunkSize)
{
    QList<QByteArray> chunks;
    // The last chunk may be shorter: a 10-byte stream at size 7 gives chunks of 7 and 3 bytes.
    for (qsizetype i = 0; i < stream.size(); i += chunkSize)
        chunks.append(stream.mid(i, chunkSize));
    return chunks;
}

} // namespace

class tst_OskFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void streams_data();
    void streams();
    void waitsForTheWholeFrame();
    void oversizedLengthIsRefusedAtOnce();
    void rejectionIsFinalUntilCleared();
    void clearDropsHalfAFrame();
    void frameAtTheBoundPasses();
};

void tst_OskFrameAssembler::streams_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<uint>>("numbers");
    QTest::addColumn<QString>("rejection");

    const QByteArray one = serverFrame(1);
    const QByteArray two = serverFrame(2);
    const QByteArray three = serverFrame(3);
    // A length of 40 followed by exactly 36 filler bytes, so all 40 declared bytes arrive and the
    // frame is complete yet cannot be read.
    QByteArray forty = lengthOnly(40);
    forty.append(QByteArray(36, 'x'));

    QTest::newRow("one frame") << QList<QByteArray> {one} << QList<uint> {1} << QString();
    QTest::newRow("1-byte chunks") << split(one + two, 1) << QList<uint> {1, 2} << QString();
    QTest::newRow("two frames in one write")
        << QList<QByteArray> {one + two} << QList<uint> {1, 2} << QString();
    QTest::newRow("frames across 7-byte chunks")
        << split(one + two + three, 7) << QList<uint> {1, 2, 3} << QString();
    QTest::newRow("length 0") << QList<QByteArray> {lengthOnly(0) + one} << QList<uint>()
                              << InvalidMessage;
    QTest::newRow("length 3") << QList<QByteArray> {lengthOnly(3) + one} << QList<uint>()
                              << InvalidMessage;
    QTest::newRow("length FF FF FF FF")
        << QList<QByteArray> {lengthOnly(0xFFFFFFFFu)} << QList<uint>() << InvalidMessage;
    QTest::newRow("length 2^31") << QList<QByteArray> {lengthOnly(0x80000000u)} << QList<uint>()
                                 << InvalidMessage;
    QTest::newRow("length over the bound")
        << QList<QByteArray> {lengthOnly(quint32(OskMessage::MaxFrameLength + 1))} << QList<uint>()
        << InvalidMessage;
    QTest::newRow("length 40, unreadable")
        << QList<QByteArray> {forty} << QList<uint>() << InvalidMessage;
    QTest::newRow("damaged digest")
        << QList<QByteArray> {damaged(one)} << QList<uint>() << InvalidMessage;
    QTest::newRow("staff sender") << QList<QByteArray> {serverFrame(1, OskSupportStaffClient)}
                                  << QList<uint>() << InvalidClientType;
    QTest::newRow("end-user sender") << QList<QByteArray> {serverFrame(1, OskEndUserClient)}
                                     << QList<uint>() << InvalidClientType;
    // The rejection of the damaged frame also stops the valid frame packed behind it in the same
    // chunk.
    QTest::newRow("valid frame after a bad one in the same write")
        << QList<QByteArray> {damaged(one) + two} << QList<uint>() << InvalidMessage;
    // Frame 1 is handed out before the staff frame is refused; frame 3 after it never is.
    QTest::newRow("valid frames around a staff frame")
        << QList<QByteArray> {one + serverFrame(7, OskSupportStaffClient) + three}
        << QList<uint> {1} << InvalidClientType;
    // The bad length arrives in its own write, and the valid frame in the following write is
    // dropped too.
    QTest::newRow("valid frame in a later write after a bad one")
        << QList<QByteArray> {one, lengthOnly(3), two} << QList<uint> {1} << InvalidMessage;
}

void tst_OskFrameAssembler::streams()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<uint>, numbers);
    QFETCH(QString, rejection);

    OskFrameAssembler assembler;
    QCOMPARE(feed(assembler, chunks), numbers);
    QCOMPARE(assembler.rejection(), rejection);
    OskMessage message;
    // After the stream, one more call must report NeedMoreData when nothing was refused and
    // Rejected again when something was. In both cases no bytes may remain buffered.
    const auto expected
        = rejection.isEmpty() ? OskFrameAssembler::NeedMoreData : OskFrameAssembler::Rejected;
    QCOMPARE(assembler.next(&message), expected);
    QCOMPARE(assembler.bufferedBytes(), 0);
}

void tst_OskFrameAssembler::waitsForTheWholeFrame()
{
    const QByteArray frame = serverFrame(9);
    OskFrameAssembler assembler;
    OskMessage message;
    // Every byte but the last arrives singly, and no prefix may yield a message, not even one
    // holding the whole length field.
    for (qsizetype i = 0; i + 1 < frame.size(); ++i) {
        assembler.append(frame.mid(i, 1));
        QCOMPARE(assembler.next(&message), OskFrameAssembler::NeedMoreData);
    }
    assembler.append(frame.right(1));
    QCOMPARE(assembler.next(&message), OskFrameAssembler::MessageReady);
    QCOMPARE(message.messageNumber(), 9u);
    QCOMPARE(message.type(), int(VyCmdRead));
    // The first of the four parameters serverFrame writes, showing that the body was read and not
    // just counted.
    QCOMPARE(message.parameter(0), QVariant(0xB0));
    QCOMPARE(assembler.next(&message), OskFrameAssembler::NeedMoreData);
}

void tst_OskFrameAssembler::oversizedLengthIsRefusedAtOnce()
{
    // Only the length has arrived: nothing is waited for.
    OskFrameAssembler assembler;
    assembler.append(lengthOnly(quint32(OskMessage::MaxFrameLength + 1)));
    OskMessage message;
    QCOMPARE(assembler.next(&message), OskFrameAssembler::Rejected);
    // Bytes arriving after the refusal are not kept either.
    assembler.append(QByteArray(4096, 'x'));
    QCOMPARE(assembler.bufferedBytes(), 0);
}

void tst_OskFrameAssembler::rejectionIsFinalUntilCleared()
{
    OskFrameAssembler assembler;
    QCOMPARE(feed(assembler, {lengthOnly(0)}), QList<uint>());
    QVERIFY(assembler.isRejected());
    // What still arrives on the closing connection is dropped.
    QCOMPARE(feed(assembler, {serverFrame(1), serverFrame(2)}), QList<uint>());
    QCOMPARE(assembler.bufferedBytes(), 0);

    // clear() lifts both the rejection and its text, and the same assembler then accepts a new
    // stream from its start.
    assembler.clear();
    QVERIFY(!assembler.isRejected());
    QVERIFY(assembler.rejection().isEmpty());
    QCOMPARE(feed(assembler, {serverFrame(3)}), QList<uint> {3});
}

void tst_OskFrameAssembler::clearDropsHalfAFrame()
{
    const QByteArray frame = serverFrame(4);
    OskFrameAssembler assembler;
    // Half a frame is buffered and produces nothing; clear() must throw those bytes away.
    QCOMPARE(feed(assembler, {frame.left(frame.size() / 2)}), QList<uint>());
    assembler.clear();
    QCOMPARE(assembler.bufferedBytes(), 0);
    // A reconnect starts with a whole frame, not with the rest of the old one.
    QCOMPARE(feed(assembler, {serverFrame(5), serverFrame(6)}), (QList<uint> {5, 6}));
}

void tst_OskFrameAssembler::frameAtTheBoundPasses()
{
    // The 5 subtracted is a byte array parameter's tag byte and four-byte count, so the frame
    // comes out at exactly MaxFrameLength, as the next check confirms.
    const qsizetype fill = OskMessage::MaxFrameLength - OskMessage::EmptyFrameLength - 5;
    const QByteArray frame
        = Codec::BodyWriter(OskServer, VyCmdWrite, 8).bytes(QByteArray(fill, 'y')).frame();
    QCOMPARE(qint64(frame.size()), OskMessage::MaxFrameLength);
    OskFrameAssembler assembler;
    // Cut into 64 KiB chunks, the bound-sized frame arrives in pieces whenever it is longer than
    // one chunk, and the frame after it must still follow.
    QCOMPARE(feed(assembler, split(frame + serverFrame(10), 64 * 1024)), (QList<uint> {8, 10}));
}

QTEST_GUILESS_MAIN(tst_OskFrameAssembler)
#include "tst_oskframeassembler.moc"
