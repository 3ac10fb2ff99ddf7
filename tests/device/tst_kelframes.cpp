// The command and reply frames on their own: bytes on the wire, collection of a reply from a
// device, and the status texts.

#include "device/kelcommandframe.h"
#include "device/kelreplyframe.h"

#include <QtTest>

#include <algorithm>

namespace {

// Appends the XOR of all bytes so far as the last byte, so the XOR over the whole frame comes out
// as zero.
QByteArray withChecksum(QByteArray bytes)
{
    unsigned char sum = 0;
    for (char c : qAsConst(bytes))
        sum ^= static_cast<unsigned char>(c);
    bytes.append(char(sum));
    return bytes;
}

// Builds a reply as the device sends it: the AC 4B 65 6C header, then the body bytes as given
// (device, command, three address bytes, length, then data), then fillCount copies of dataFill,
// then the checksum. A negative dataFill adds no fill, so reply({0xB2, 0, 0, 0, 0, 1, 0}) is 4 + 7
// + 1 = 12 bytes long.
QByteArray reply(std::initializer_list<int> body, int dataFill = -1, int fillCount = 0)
{
    QByteArray bytes("\xAC"
                     "Kel");
    for (int b : body)
        bytes.append(char(b));
    if (dataFill >= 0)
        bytes.append(QByteArray(fillCount, char(dataFill)));
    return withChecksum(bytes);
}

// A device that hands its bytes out in given chunks, one chunk per wait. With none left, a wait
// sleeps the time asked and finds nothing; the device counts those waits and adds up the time
// they asked for, which a loaded machine can only stretch, never add to.
class ScriptedDevice : public QIODevice
{
public:
    explicit ScriptedDevice(QList<QByteArray> chunks) : m_chunks(std::move(chunks))
    {
        open(QIODevice::ReadWrite);
    }
    // Each call moves the next chunk into the ready buffer, so the frame under test sees the bytes
    // arrive in exactly the given pieces. Once the chunks are used up, a call sleeps for real and
    // reports nothing, which lets the test compare wall time with the time-out.
    bool waitForReadyRead(int msecs) override
    {
        if (m_chunks.isEmpty()) {
            ++idleWaits;
            idleMs += msecs;
            longestWaitMs = std::max(longestWaitMs, msecs);
            QThread::msleep(msecs);
            return false;
        }
        m_ready += m_chunks.takeFirst();
        return true;
    }
    // The QIODevice base keeps its own read buffer. Bytes it has already pulled through readData
    // but not yet handed out are counted as well.
    qint64 bytesAvailable() const override { return m_ready.size() + QIODevice::bytesAvailable(); }
    QByteArray written;
    // These count the waits that found no chunk left, add up the milliseconds they asked for and
    // keep the longest single request. The receive test uses them to bound how far past its
    // time-out a frame may poll.
    int idleWaits = 0;
    qint64 idleMs = 0;
    int longestWaitMs = 0;

protected:
    // Returns 0 rather than -1 when nothing is ready, so an empty buffer means no data yet, not an
    // error.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_ready.size());
        memcpy(data, m_ready.constData(), size_t(n));
        m_ready.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char *data, qint64 len) override
    {
        written.append(data, int(len));
        return len;
    }

private:
    QList<QByteArray> m_chunks;
    QByteArray m_ready;
};

} // namespace

class tst_KelFrames : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives Build's arguments, with the address as one 24-bit number, and the frame
    // expected on the wire. That frame is the header, device, command, the address high byte
    // first, the length, any data and the checksum.
    void commandBytes_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");

        // The example of the protocol description, checksum worked out by hand.
        QTest::newRow("write 12 34 to C1 EEPROM 0x40")
            << 0xB2 << 4 << 0x40 << 2 << QByteArray("\x12\x34")
            << QByteArray::fromHex("AC4B656CB2040000400212343C");
        // QByteArray::fromHex skips characters that are not hex digits, so the space in this
        // string has no effect.
        QTest::newRow("presence") << 0xB4 << 0 << 0 << 0 << QByteArray()
                                  << withChecksum(QByteArray::fromHex("AC4B656CB400000000 00"));
        // A read (command 1) puts the length 64 on the wire but no data, even though data is
        // passed to Build. That leaves 10 bytes plus the checksum.
        QTest::newRow("read of 64 bytes has no data field")
            << 0xBC << 1 << 0x1080 << 64 << QByteArray(64, 'x')
            << withChecksum(QByteArray::fromHex("AC4B656CBC0100108040"));
        // The 10 header and field bytes, 64 data bytes and the checksum make 75.
        QTest::newRow("write of 64 bytes is 75 long")
            << 0xBC << 2 << 0x1380 << 64 << QByteArray(64, '\x5A')
            << withChecksum(QByteArray::fromHex("AC4B656CBC0200138040") + QByteArray(64, '\x5A'));
        // 29 | 0x40 goes out as 0x5D, and the length 32 as 0x20.
        QTest::newRow("profile block read at bit 24")
            << 0xBC << (29 | 0x40) << 0 << 32 << QByteArray()
            << withChecksum(QByteArray::fromHex("AC4B656CBC5D00000020"));
    }
    void commandBytes()
    {
        QFETCH(int, device);
        QFETCH(int, command);
        QFETCH(int, address);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);

        KelCommandFrame frame;
        QVERIFY(!frame.isBuilt());
        // The 24-bit address is split into its high, middle and low bytes, so 0x1080 gives 00 10
        // 80. An empty data column passes a null pointer, so Build gets no data at all.
        frame.Build(
            device, command, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF, length,
            data.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(data.constData()));
        QVERIFY(frame.isBuilt());
        ScriptedDevice port({});
        frame.Send(&port);
        // Compared as spaced hex so that a failure shows which byte differs.
        QCOMPARE(port.written.toHex(' '), expected.toHex(' '));
    }

    void sentTraceDropsLeadingZeros()
    {
        KelCommandFrame frame;
        frame.SetMessageLevel(2);
        frame.Build(0xB8, 12, 0, 0, 0, 0);
        // ignoreMessage also fails the test unless this exact debug line appears. The line shows
        // each byte in hex without a leading zero (0x0C as C, 0x00 as 0) and the frame length of
        // 11.
        QTest::ignoreMessage(QtDebugMsg, "Sent AC 4B 65 6C B8 C 0 0 0 0 5A, Length 11");
        ScriptedDevice port({});
        frame.Send(&port);
    }

    // Each row gives the chunks the device hands out and whether Receive should complete. For a
    // completed reply it also gives the data length and whether the checksum holds.
    void receive_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("dataLength");
        QTest::addColumn<bool>("valid");

        const QByteArray status = reply({0xB2, 0, 0, 0, 0, 1, 0});
        QTest::newRow("status in one chunk") << QList<QByteArray> {status} << true << 1 << true;
        QList<QByteArray> bytes;
        // The same 12 bytes come as one chunk per byte, so Receive must wait again and again and
        // assemble the frame.
        for (char c : status)
            bytes.append(QByteArray(1, c));
        QTest::newRow("status a byte at a time") << bytes << true << 1 << true;
        // With length 0 the frame is the header, six body bytes and the checksum: 4 + 6 + 1 = 11.
        QTest::newRow("length 0 completes after 11 bytes")
            << QList<QByteArray> {reply({0xB2, 3, 0, 0, 0, 0})} << true << 0 << true;
        // The row expects a length of 32 with command 29 to mean 2048 data bytes. The frame is
        // then 4 + 6 + 2048 + 1 = 2059 bytes, handed out as a chunk of 1000 and one of 1059.
        const QByteArray blocks = reply({0xBC, 29, 0, 0, 0, 32}, 0x11, 2048);
        QTest::newRow("32 blocks complete after 2059 bytes")
            << QList<QByteArray> {blocks.left(1000), blocks.mid(1000)} << true << 2048 << true;
        // Bytes after the checksum must neither join the frame nor keep it from completing.
        QTest::newRow("extra bytes are ignored")
            << QList<QByteArray> {status + QByteArray("junk")} << true << 1 << true;
        QByteArray badSum = status;
        // Byte 11 is the checksum of the 12-byte status reply. The XOR of the other bytes is 0x5D,
        // so 0x55 is wrong while the frame still has its full length.
        badSum[11] = 0x55;
        QTest::newRow("bad checksum still completes")
            << QList<QByteArray> {badSum} << true << 1 << false;
        QTest::newRow("33 blocks never complete")
            << QList<QByteArray> {reply({0xBC, 29, 0, 0, 0, 33}, 0, 2100)} << false << 0 << false;
        // Only the first 8 bytes ever come, so Receive must run until its time-out.
        QTest::newRow("short reply times out")
            << QList<QByteArray> {status.left(8)} << false << 0 << false;
        // The fourth header byte is wrong. The explicit length 4 keeps the array to exactly these
        // bytes.
        QTest::newRow("wrong header stops at once")
            << QList<QByteArray> {QByteArray("\xACKeX", 4)} << false << 0 << false;
    }
    // A row that fails without any idle wait skips the timing checks.
    void receive()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, complete);
        QFETCH(int, dataLength);
        QFETCH(bool, valid);

        ScriptedDevice port(chunks);
        KelReplyFrame frame;
        constexpr int TimeoutMs = 200;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(frame.Receive(&port, TimeoutMs), complete);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(frame.isComplete(), complete);
        if (complete) {
            QCOMPARE(frame.DataLength(), dataLength);
            QCOMPARE(frame.IsValid(), valid);
            // A completed frame must have got every byte it needed from the chunks, so no wait
            // came back empty.
            QCOMPARE(port.idleWaits, 0);
        } else if (port.idleWaits > 0) {
            // Ended by its time-out: not before it, and without asking to wait more than one
            // poll beyond it (the waits asked add up to no more than the time that passed).
            QVERIFY2(elapsed >= TimeoutMs, qPrintable(QString::number(elapsed)));
            QVERIFY2(port.idleMs <= TimeoutMs + port.longestWaitMs,
                     qPrintable(QString::number(port.idleMs)));
        }
    }

    void mismatchEndsBeforeTheTimeOut()
    {
        // The single byte cannot begin the AC header. With a 5000 ms time-out, any wait for more
        // bytes would show up in idleWaits.
        ScriptedDevice port({QByteArray("\x00", 1)});
        KelReplyFrame frame;
        QTest::ignoreMessage(QtDebugMsg, "Invalid due to mismatch");
        QVERIFY(!frame.Receive(&port, 5000));
        // Not a single wait for more bytes once the first one was wrong.
        QCOMPARE(port.idleWaits, 0);
    }

    void closedPortEndsAtOnce()
    {
        // A closed device: Receive must report it at once with its own message instead of polling
        // for 5000 ms.
        ScriptedDevice port({});
        port.close();
        KelReplyFrame frame;
        QTest::ignoreMessage(QtDebugMsg, "Invalid due to port closed");
        QVERIFY(!frame.Receive(&port, 5000));
    }

    void statusTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");

        // This table maps each status code to the text StatusText must give. Codes 3 and 255 share
        // the unknown-message text.
        const struct
        {
            int status;
            const char *text;
        } table[] = {
            {0, "Status Message: No error."},
            {1, "Status Message: RS232 - Checksum invalid."},
            {2, "Status Message: RS232 - Command invalid."},
            {3, "Status Message: Unknown message."},
            {4, "Status Message: RS232 - Data length invalid."},
            {8, "Status Message: RS232 - Timeout."},
            {16, "Status Message: I2C - Device not found."},
            {32, "Status Message: I2C - Communication error."},
            {64, "Status Message: I2C - Checksum invalid"},
            {128, "Status Message: Requested operation failed."},
            {255, "Status Message: Unknown message."},
        };
        // Each code travels as the single data byte of a length-1 reply from device 0xB8.
        // StatusCode must return the same number.
        for (const auto &row : table)
            QTest::newRow(qPrintable(QStringLiteral("status %1").arg(row.status)))
                << reply({0xB8, 0, 0, 0, 0, 1, row.status}) << QString::fromLatin1(row.text)
                << row.status;
        // A reply from device 0xB2 gets the data text and code 0, although its data byte is 7.
        QTest::newRow("data message") << reply({0xB2, 3, 0, 0, 0, 1, 7})
                                      << QStringLiteral("Data Message: Valid data returned") << 0;
        QByteArray broken = reply({0xB8, 0, 0, 0, 0, 1, 16});
        // Flipping the lowest bit of the checksum makes the frame invalid while it still
        // completes. Receive therefore returns true, and the text reports the invalid message with
        // code 0.
        broken[11] = char(broken.at(11) ^ 1);
        QTest::newRow("invalid") << broken << QStringLiteral("Invalid message.") << 0;
    }
    void statusTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, code);
        ScriptedDevice port({bytes});
        KelReplyFrame frame;
        QVERIFY(frame.Receive(&port, 200));
        QCOMPARE(frame.StatusText(), text);
        QCOMPARE(int(frame.StatusCode()), code);
    }

    void copyDataCopiesTheDataField()
    {
        ScriptedDevice port({reply({0xB2, 3, 0, 0, 0x40, 3, 1, 2, 3})});
        KelReplyFrame frame;
        QVERIFY(frame.Receive(&port, 200));
        // Filled with 9 so the test can see that CopyData writes the three data bytes and leaves
        // the fourth alone.
        unsigned char out[4] = {9, 9, 9, 9};
        frame.CopyData(out);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), QByteArray("\x01\x02\x03\x09"));
        // address24 joins the three address bytes 00 00 40 into 0x40.
        QCOMPARE(frame.address24(), 0x40u);
        QCOMPARE(int(frame.deviceId()), 0xB2);
    }
};

// QTEST_GUILESS_MAIN runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_KelFrames)
#include "tst_kelframes.moc"
