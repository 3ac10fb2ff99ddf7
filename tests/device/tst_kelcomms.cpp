// The serial transport against the simulated rebreather, through a real QSerialPort on the
// simulator's pseudo-terminal.

#include "device/kelcomms.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/hangbound.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSerialPort>
#include <QtTest>

#include <functional>

namespace {

// Appends one byte, the XOR of every byte before it, and returns the longer copy. For example 0x01
// 0x02 becomes 0x01 0x02 0x03, and an empty array becomes the single byte 0x00.
QByteArray withChecksum(QByteArray bytes)
{
    unsigned char sum = 0;
    for (char c : qAsConst(bytes))
        sum ^= static_cast<unsigned char>(c);
    bytes.append(char(sum));
    return bytes;
}

// The request as it must appear on the wire, from hex digits of bytes 4 to 9 and the data.
QByteArray wire(const char *hex)
{
    // The checksum is taken over the fixed four-byte prefix as well as the given hex, so
    // wire("B20000000000") yields 4 + 6 + 1 = 11 bytes. A data payload is passed as more hex after
    // the six header bytes.
    return withChecksum(QByteArray::fromHex("AC4B656C") + QByteArray::fromHex(hex));
}

// Counts the entries under /proc/self/fd, so it works only on Linux. Callers compare a count
// before and after a run, so any descriptor the listing itself adds cancels out.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// The last error expected when no try got an accepted reply. The tests also expect it from a
// transport whose port was never opened.
const QString NoReply
    = QStringLiteral("GetMessage Failed - No valid reply received within timeout.");

using Operation = std::function<bool(KelComms &)>;

// Collects the messages written while it lives (one collector at a time), in order, and passes
// each on. Why a reply wait ended shows in them ("Invalid due to timeout", "... port closed").
class MessageLog
{
public:
    // Becomes the current log before the handler is installed, so the first message routed to
    // handle() already finds it. The handler it replaces is kept so messages are still passed on,
    // and it is restored later.
    MessageLog()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    // The previous handler is restored before the pointer is cleared. Only one log may live at a
    // time: a second one would take over current(), and destroying either clears it.
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // Returns a copy taken under the mutex, because handle() may append from whatever thread logs
    // while the test reads.
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The lines that start with `prefix`, in order.
    QStringList starting(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }

private:
    // A function-local static shared by every instance. The static handle() has no object, so it
    // finds its log through this.
    static MessageLog *&current()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    // Appends under the lock, then releases the lock before forwarding, so it is not held while
    // the previous handler prints. When no previous handler was saved, the message is only
    // collected.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        MessageLog *log = current();
        if (!log)
            return;
        {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(text);
        }
        if (log->m_previous)
            log->m_previous(type, context, text);
    }

    // Mutable so the const lines() can lock it.
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// How a reply wait ends when nothing, or not all of the reply, came in its time.
const QString EndedByTimeout = QStringLiteral("Invalid due to timeout");

} // namespace

// Registers the std::function type so QTest data columns can hold it and QFETCH can copy it out.
Q_DECLARE_METATYPE(Operation)

class tst_KelComms : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every row gets a fresh simulator, port
    // and transport, and frames recorded by one row never reach the next. Here the port is opened
    // with false as the second argument, unlike the tests that reopen with true.
    void init()
    {
        // Qt Test calls no cleanup() after a failed init(): what did start is ended here.
        auto endUnlessStarted = qScopeGuard([this] { cleanup(); });
        m_sim = std::make_unique<DeviceSimulator>();
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
        m_port = std::make_unique<QSerialPort>();
        m_comms = std::make_unique<KelComms>(m_port.get());
        QVERIFY(m_comms->OpenComPort(m_sim->portPath(), false));
        endUnlessStarted.dismiss();
    }
    // Destroys in dependency order. The transport goes first, since it was given a raw pointer to
    // the port. The simulator goes last, so its pseudo-terminal outlives the port opened on it.
    void cleanup()
    {
        m_comms.reset();
        m_port.reset();
        m_sim.reset();
    }

    // Each row pairs an operation with the first frame the simulator must record for it. The rows
    // are run later, by framesOnTheWire.
    void framesOnTheWire_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("expected");
        unsigned char buffer[2048];
        // The payloads are static because the lambdas read them after this function has returned.
        static const QByteArray one("\x5A");
        static const QByteArray sixtyFour(64, '\x33');
        // Turns a QByteArray's storage into the unsigned char pointer that Write takes.
        const auto u = [](const QByteArray &b) {
            return reinterpret_cast<const unsigned char *>(b.constData());
        };

        QTest::newRow("presence") << Operation([](KelComms &c) { return c.IsDevicePresent(0xB2); })
                                  << wire("B20000000000");
        QTest::newRow("identify Bridge")
            << Operation([](KelComms &c) { return c.IdentifyBridge(); }) << wire("B80C00000000");
        QTest::newRow("plain command")
            << Operation([](KelComms &c) { return c.Command(0xB2, 0); }) << wire("B20000000000");
        // Expected headers at address 0x1020 for each kind. For read kind 1, "BC0100102040" is
        // device BC, op 01, address 00 10 20 and length 0x40 (64). Write gives length 01 followed
        // by the data byte, and block read gives 02, the number of blocks.
        const struct
        {
            int kind;
            const char *read;
            const char *write;
            const char *block;
        } kinds[] = {
            {1, "BC0100102040", "BC0200102001", "BC1100102002"},
            {2, "BC0300102040", "BC0400102001", "BC1300102002"},
            {3, "BC0500102040", "BC0600102001", "BC1500102002"},
            {4, "BC0700102040", "BC0800102001", "BC1100102002"},
            {5, "BC0900102040", "BC0A00102001", "BC1100102002"},
            {6, "BC0D00102040", "BC0E00102001", "BC1D00102002"},
            {7, "BC0100102040", "BC0200102001", "BC1100102002"},
        };
        for (const auto &k : kinds) {
            const int kind = k.kind;
            QTest::addRow("read kind %d", kind) << Operation([kind, &buffer](KelComms &c) {
                unsigned char data[64];
                Q_UNUSED(buffer);
                return c.Read(0xBC, kind, 0x1020, 64, data);
            }) << wire(k.read);
            QTest::addRow("write kind %d", kind) << Operation([kind, u](KelComms &c) {
                return c.Write(0xBC, kind, 0x1020, 1, u(one));
            }) << wire((QByteArray(k.write) + "5A").constData());
            QTest::addRow("block read kind %d", kind) << Operation([kind](KelComms &c) {
                unsigned char data[128];
                return c.ReadBlocks(0xBC, kind, 0x1020, 2, data);
            }) << wire(k.block);
        }
        // Address 0x1000000 does not fit the three address bytes. The expected op is 0x4D where a
        // kind 6 read is otherwise 0x0D, so bit 24 shows as 0x40 in the op byte, and the address
        // bytes are 00 00 00.
        QTest::newRow("profile read at bit 24") << Operation([](KelComms &c) {
            unsigned char data[1];
            return c.Read(0xBC, 6, 0x1000000, 1, data);
        }) << wire("BC4D00000001");
        // For 0x3000040 the op becomes 0xDD instead of 0x1D: bits 24 and 25 add 0xC0. The
        // remaining address is 00 00 40, and 32 blocks is 0x20.
        QTest::newRow("profile block read at bits 24 and 25") << Operation([](KelComms &c) {
            // 32 blocks of 64 bytes need 2048 bytes, so the buffer is static and kept off the
            // stack.
            static unsigned char data[2048];
            return c.ReadBlocks(0xBC, 6, 0x3000040, 32, data);
        }) << wire("BCDD00004020");
        // Length 64 shows as 0x40, followed by all 64 data bytes in hex.
        QTest::newRow("write of 64 bytes")
            << Operation([u](KelComms &c) { return c.Write(0xBC, 1, 0x1380, 64, u(sixtyFour)); })
            << wire((QByteArray("BC0200138040") + sixtyFour.toHex()).constData());
    }
    // Only the first inbound frame is compared, not the operation's result. Hex with spaces gives
    // a byte-by-byte diff when the comparison fails.
    void framesOnTheWire()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, expected);
        operation(*m_comms);
        const QList<QByteArray> sent = m_sim->recorder().frames(SimRecorder::In);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().toHex(' '), expected.toHex(' '));
    }

    // The write must land in the simulator's memory, checked with peek, before the read brings the
    // same bytes back.
    void readAndWriteRoundTrip()
    {
        const QByteArray bytes("\x01\x02\x03\x04", 4);
        QVERIFY(m_comms->Write(0xB2, 2, 0x40, 4,
                               reinterpret_cast<const unsigned char *>(bytes.constData())));
        QCOMPARE(m_sim->peek(0xB2, 2, 0x40, 4), bytes);
        unsigned char back[4] = {};
        QVERIFY(m_comms->Read(0xB2, 2, 0x40, 4, back));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 4), bytes);

        // 0x1FFF800 + 2048 (0x800) ends exactly at 0x2000000, so this block read uses the topmost
        // kilobytes below bit 25.
        m_sim->poke(0xBC, 6, 0x1FFF800, QByteArray(2048, '\x42'));
        QByteArray blocks(2048, 0);
        QVERIFY(m_comms->ReadBlocks(0xBC, 6, 0x1FFF800, 32,
                                    reinterpret_cast<unsigned char *>(blocks.data())));
        QCOMPARE(blocks, QByteArray(2048, '\x42'));
    }

    // Every reply from device B2 is dropped, so all three tries of the read must time out.
    void silentDeviceFailsAfterThreeTries()
    {
        m_sim->addFault(SimFault::drop(-1).onDevice(0xB2));
        unsigned char data[4] = {7, 7, 7, 7};
        // Level 2 is needed for the per-try time-out traces that the log is searched for.
        m_comms->SetMessageLevel(2);
        MessageLog log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!m_comms->Read(0xB2, 2, 0x40, 4, data));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(m_comms->GetLastError(), NoReply);
        // Each try waited out a read's 500 ms (its trace names the time-out it waited for; that a
        // wait ends at its time-out is the reply frame's own test), with 100 ms pauses between:
        // at least 1.7 s in all, however fast the machine.
        QStringList waited;
        for (const QString &line : log.lines()) {
            const int at = line.indexOf(QLatin1String(": Timeout - timeout "));
            // mid(at + 2) skips the ": " so each entry starts at "Timeout". Three entries of 500
            // give 3 × 500 + 2 × 100 = 1700 ms.
            if (at > 0)
                waited.append(line.mid(at + 2));
        }
        QCOMPARE(waited, QStringList(3, QStringLiteral("Timeout - timeout 500")));
        QCOMPARE(log.starting(EndedByTimeout).size(), 3);
        QVERIFY2(elapsed >= 1700, qPrintable(QString::number(elapsed)));
        const QList<QByteArray> sent = m_sim->recorder().frames(SimRecorder::In);
        QCOMPARE(sent.size(), 3);
        // Each retry resends the identical frame, and the failed read leaves the caller's buffer
        // at its initial 7s.
        QCOMPARE(sent.at(1), sent.at(0));
        QCOMPARE(sent.at(2), sent.at(0));
        QCOMPARE(sent.at(0), wire("B20300004004"));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(data), 4), QByteArray(4, 7));
    }

    // The first two tries get no answer, and the third try's answer is taken. That is why three
    // inbound frames are recorded.
    void dropTwoThenAnswer()
    {
        m_sim->poke(0xB2, 2, 0x40, QByteArray("\xAA"));
        m_sim->addFault(SimFault::drop(2));
        unsigned char data[1] = {};
        QVERIFY(m_comms->Read(0xB2, 2, 0x40, 1, data));
        QCOMPARE(data[0], 0xAA);
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), 3);
    }

    // Lengths 65 and 0 are refused before anything is sent, and WriteAndVerify refuses 65 in the
    // same way.
    void refusedLengthsSendNothing_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("verify");
        QTest::newRow("write 65") << 65 << false;
        QTest::newRow("write 0") << 0 << false;
        QTest::newRow("write and verify 65") << 65 << true;
    }
    void refusedLengthsSendNothing()
    {
        QFETCH(int, length);
        QFETCH(bool, verify);
        // 65 bytes, so even the refused length-65 call points at a buffer that long.
        const QByteArray data(65, 'x');
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
        QVERIFY(!(verify ? m_comms->WriteAndVerify(0xB2, 2, 0, length, p)
                         : m_comms->Write(0xB2, 2, 0, length, p)));
        // A refusal leaves the last error empty, unlike a failed exchange.
        QVERIFY(m_comms->GetLastError().isEmpty());
        // A request after it is the first to arrive (the simulator takes frames in order).
        QVERIFY(m_comms->IsDevicePresent(0xB2));
        // The presence frame being the only one recorded proves the refused call put nothing on
        // the wire.
        QCOMPARE(m_sim->recorder().frames(SimRecorder::In),
                 QList<QByteArray>({wire("B20000000000")}));
    }

    // A QSerialPort that was never opened. Every call fails with the no-reply text, and no status
    // text is set.
    void readAndWriteNeedAnOpenedPort()
    {
        QSerialPort port;
        KelComms comms(&port);
        unsigned char data[1] = {0};
        QVERIFY(!comms.Read(0xB2, 2, 0, 1, data));
        QVERIFY(!comms.Write(0xB2, 2, 0, 1, data));
        QVERIFY(!comms.IsDevicePresent(0xB2));
        QCOMPARE(comms.GetLastError(), NoReply);
        QCOMPARE(comms.GetStatusText(), QString());
    }

    // Each row sets the identity the simulator reports and lists what the transport must derive
    // from it. A plain serial bridge answers with a status, which still counts as identified, with
    // kind 0 and version 0. An unknown kind 7 is reported as serial but keeps its version.
    void bridgeIdentification_data()
    {
        QTest::addColumn<int>("simKind");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reportedVersion");
        QTest::addColumn<bool>("bluetooth");
        QTest::newRow("plain serial answers status 2")
            << int(SimBus::PlainSerialBridge) << 5 << true << 0 << 0 << false;
        QTest::newRow("serial") << 0 << 4 << true << 0 << 4 << false;
        QTest::newRow("Bluetooth Bridge") << 1 << 6 << true << 1 << 6 << true;
        QTest::newRow("Bluetooth handset") << 2 << 7 << true << 2 << 7 << true;
        QTest::newRow("USB handset") << 3 << 8 << true << 3 << 8 << false;
        QTest::newRow("unknown kind 7 is serial") << 7 << 9 << true << 0 << 9 << false;
    }
    // Reopening with true identifies the bridge from the simulator's answer. The Bluetooth flag is
    // expected for kinds 1 and 2, the handset flag only for kind 2, and the serial flag only for
    // kind 0.
    void bridgeIdentification()
    {
        QFETCH(int, simKind);
        QFETCH(int, version);
        QFETCH(bool, identified);
        QFETCH(int, kind);
        QFETCH(int, reportedVersion);
        QFETCH(bool, bluetooth);
        m_sim->setBridgeIdentity(simKind, version);
        QCOMPARE(m_comms->OpenComPort(m_sim->portPath(), true), identified);
        QVERIFY(m_comms->IsBridgeDetailsValid());
        QCOMPARE(m_comms->GetBridgeKind(), kind);
        QCOMPARE(m_comms->GetBridgeVersion(), reportedVersion);
        QCOMPARE(m_comms->IsBluetooth(), bluetooth);
        QCOMPARE(m_comms->IsBluetoothHandset(), kind == 2);
        QCOMPARE(m_comms->IsSerialBridge(), kind == 0);
    }

    // Status 16 forced onto the bridge's reply makes identification fail. The error text is the
    // status message, and kind and version fall back to -1.
    void bridgeWithAnErrorStatusIsInvalid()
    {
        m_sim->addFault(SimFault::make(SimFault::OverrideStatus, 1, 16).onDevice(0xB8));
        QVERIFY(!m_comms->IdentifyBridge());
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("Status Message: I2C - Device not found."));
        QVERIFY(!m_comms->IsBridgeDetailsValid());
        QCOMPARE(m_comms->GetBridgeKind(), -1);
        QCOMPARE(m_comms->GetBridgeVersion(), -1);
        // The port stays open for the caller to close.
        QVERIFY(m_comms->IsPortOpen());
    }

    // Writes into 0x1380..0x13FF are ignored, so each read-back returns 0xFF where the bytes
    // 00..27 were sent.
    void writeAndVerifyReportsTheMismatch()
    {
        m_sim->ignoreWrites(0xBC, 1, 0x1380, 0x13FF);
        QByteArray data;
        for (int i = 0; i < 40; ++i)
            data.append(char(i));
        QVERIFY(!m_comms->WriteAndVerify(
            0xBC, 1, 0x1380, 40, reinterpret_cast<const unsigned char *>(data.constData())));
        // The expected text prints each byte as two uppercase hex digits and a space, with a line
        // break after the 32nd byte (i == 31). The address is printed as six hex digits, 0x001380.
        QString sent;
        QString received;
        for (int i = 0; i < 40; ++i) {
            sent += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            received += QStringLiteral("FF ");
            if (i == 31) {
                sent += QLatin1Char('\n');
                received += QLatin1Char('\n');
            }
        }
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("Mismatch on Sent and Received data.\nAddress: 0x001380\nSent:\n")
                     + sent + QStringLiteral("\nReceived:\n") + received);
        // Three tries of a write and a read-back each.
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), 6);
    }

    // 63 bytes from 0x13C0 reach 0x13FE. The byte at 0x13FF still reads 0xFF, showing the write
    // went no further.
    void writeAndVerifySucceeds()
    {
        const QByteArray data(63, '\x21');
        QVERIFY(m_comms->WriteAndVerify(0xBC, 1, 0x13C0, 63,
                                        reinterpret_cast<const unsigned char *>(data.constData())));
        QCOMPARE(m_sim->peek(0xBC, 1, 0x13C0, 64), data + QByteArray(1, '\xFF'));
    }

    // A stop check that answers true ends an operation before its next frame: the frame at work
    // is finished, no repeated try or read-back follows. Without a check nothing changes.
    void stopCheckEndsBeforeTheNextFrame_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("frames");
        QTest::newRow("silent read, stopped") << "read" << true << 1;
        QTest::newRow("silent read, not stopped") << "read" << false << 3;
        QTest::newRow("silent block read, stopped") << "blocks" << true << 1;
        QTest::newRow("silent write, stopped") << "write" << true << 1;
        QTest::newRow("write and verify, stopped before its read-back") << "verify" << true << 1;
        QTest::newRow("write and verify, not stopped") << "verify" << false << 6;
    }
    // The verify rows make every read-back mismatch, while the others drop every reply from B2, so
    // without a stop each would use all three tries.
    void stopCheckEndsBeforeTheNextFrame()
    {
        QFETCH(QString, operation);
        QFETCH(bool, stop);
        QFETCH(int, frames);
        if (operation == QLatin1String("verify"))
            m_sim->ignoreWrites(0xBC, 1, 0x1380, 0x13FF); // every read-back mismatches
        else
            m_sim->addFault(SimFault::drop(-1).onDevice(0xB2));
        // The check lives only as long as this object. The lambda captures the row's stop flag by
        // value.
        const KelComms::StopCheck check(m_comms.get(), [stop] { return stop; });
        // Sized for the largest block read, so any of the four operations stays inside the buffer.
        unsigned char data[KelComms::MaxBlocks * KelComms::BlockSize] = {1, 2, 3, 4};
        bool ok = true;
        if (operation == QLatin1String("read"))
            ok = m_comms->Read(0xB2, 2, 0x40, 4, data);
        else if (operation == QLatin1String("blocks"))
            ok = m_comms->ReadBlocks(0xB2, 2, 0x40, 1, data);
        else if (operation == QLatin1String("write"))
            ok = m_comms->Write(0xB2, 2, 0x40, 4, data);
        else
            ok = m_comms->WriteAndVerify(0xBC, 1, 0x1380, 4, data);
        QVERIFY(!ok);
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), frames);
        // StoppedText becomes the last error only when the check actually stopped the operation.
        QCOMPARE(m_comms->GetLastError() == KelComms::StoppedText, stop);
    }

    // The check belongs to its scope: once the scope ends, operations run their tries again.
    void stopCheckEndsWithItsScope()
    {
        m_sim->addFault(SimFault::drop(-1).onDevice(0xB2));
        unsigned char data[4] = {};
        {
            // The check is created and destroyed before any request, so the read below must behave
            // as if it never existed.
            const KelComms::StopCheck check(m_comms.get(), [] { return true; });
        }
        QVERIFY(!m_comms->Read(0xB2, 2, 0x40, 4, data));
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), 3);
        QCOMPARE(m_comms->GetLastError(), NoReply);
    }

    void statusRepliesFailReads()
    {
        unsigned char data[1] = {0x77};
        // A status reply fails the read and sets both the error and the status text to it, and the
        // buffer keeps 0x77.
        QVERIFY(!m_comms->Read(0xB6, 2, 0, 1, data)); // the CO2 sensor is absent
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("Status Message: I2C - Device not found."));
        QCOMPARE(m_comms->GetStatusText(),
                 QStringLiteral("Status Message: I2C - Device not found."));
        QCOMPARE(data[0], 0x77);
        // A failed write gets the status message with a "Writing: " prefix.
        QVERIFY(!m_comms->Write(0xB2, 2, 0x100, 1, data)); // past the controller's EEPROM
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("Writing: Status Message: Requested operation failed."));
    }

    // Replies that do not belong to the request count as failed tries, and a failed read never
    // touches the caller's buffer.
    void foreignRepliesAreNotAnswers_data()
    {
        // Each fault's count is 3, so it hits every try of the one request. The last row uses
        // NoReply because a truncated reply never completes.
        QTest::addColumn<SimFault>("fault");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("error");
        const QString mismatch
            = QStringLiteral("GetMessage Failed - Reply does not match the command.");
        QTest::newRow("read answered for another address")
            << SimFault::make(SimFault::Different, 3, 0) << false << mismatch;
        QTest::newRow("write answered by a stale presence status")
            << SimFault::make(SimFault::Stale, 3, 0) << true << mismatch;
        QTest::newRow("read answered by a stale presence status")
            << SimFault::make(SimFault::Stale, 3, 0) << false << mismatch;
        QTest::newRow("corrupted checksum")
            << SimFault::make(SimFault::CorruptChecksum, 3, 0) << false
            << QStringLiteral("GetMessage Failed - Invalid Checksum");
        QTest::newRow("short data reply")
            << SimFault::make(SimFault::ShortData, 3, 1) << false << mismatch;
        QTest::newRow("truncated reply")
            << SimFault::make(SimFault::Truncate, 3, 6) << false << NoReply;
    }
    void foreignRepliesAreNotAnswers()
    {
        QFETCH(SimFault, fault);
        QFETCH(bool, write);
        QFETCH(QString, error);
        // Known contents, so a read that took a foreign reply would show the wrong bytes.
        m_sim->poke(0xB2, 2, 0x40, QByteArray("\x11\x22"));
        QVERIFY(m_comms->IsDevicePresent(0xB2)); // leaves a status 0 to go stale
        m_sim->addFault(fault);
        unsigned char data[2] = {0x99, 0x99};
        const bool ok = write ? m_comms->Write(0xB2, 2, 0x40, 2, data)
                              : m_comms->Read(0xB2, 2, 0x40, 2, data);
        QVERIFY(!ok);
        QCOMPARE(m_comms->GetLastError(), error);
        QCOMPARE(data[0], 0x99);
        // A write's data still reaches the simulator's memory even though its reply is foreign. A
        // read leaves the memory as poked.
        QCOMPARE(m_sim->peek(0xB2, 2, 0x40, 2),
                 write ? QByteArray("\x99\x99") : QByteArray("\x11\x22"));

        // Once the fault is spent, the same request goes through.
        QVERIFY(m_comms->Read(0xB2, 2, 0x40, 2, data));
    }

    void lateReplyIsNotTakenForTheNext()
    {
        // The first try's reply arrives after its time-out, while the second try waits; the
        // second try must not take it, and the third gets the proper one.
        m_sim->poke(0xB2, 2, 0x40, QByteArray("\x11"));
        // The first reply comes 550 ms late, 50 ms past the 500 ms wait of a read.
        m_sim->addFault(SimFault::delay(550, 1));
        m_sim->addFault(SimFault::make(SimFault::Different, 1, 0).after(1));
        unsigned char data[1] = {0};
        QVERIFY(m_comms->Read(0xB2, 2, 0x40, 1, data));
        QCOMPARE(data[0], 0x11);
    }

    void reopeningTheSamePort()
    {
        // Opening an already open path with identification succeeds, both times, and the port
        // stays usable for the presence check.
        QVERIFY(m_comms->OpenComPort(m_sim->portPath(), true));
        QVERIFY(m_comms->OpenComPort(m_sim->portPath(), true));
        QCOMPARE(m_comms->GetPortName(), m_sim->portPath());
        QVERIFY(m_comms->IsDevicePresent(0xB8));
    }

    void hundredOpenCloseCycles()
    {
        // Closing first keeps the open port out of the baseline count.
        QVERIFY(m_comms->CloseComPort());
        const int before = openDescriptors();
        for (int i = 0; i < 100; ++i) {
            QVERIFY2(m_comms->OpenComPort(m_sim->portPath(), true),
                     qPrintable(m_port->errorString()));
            QVERIFY(m_comms->IsPortOpen());
            QVERIFY(m_comms->CloseComPort());
            QVERIFY(!m_comms->IsPortOpen());
        }
        // Equal counts show no descriptor leaks over the cycles. Exactly 100 outbound frames means
        // one reply per identifying open.
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(m_sim->recorder().count(SimRecorder::Out), 100);
    }

    void openFailureLeavesThePortClosed()
    {
        // A failed open must not leave the port open or keep the name of the path it tried.
        QVERIFY(!m_comms->OpenComPort(QStringLiteral("/dev/vy-no-such-port"), false));
        QVERIFY(!m_comms->IsPortOpen());
        QCOMPARE(m_comms->GetPortName(), QString());
    }

    void vanishedPortCountsAsClosed()
    {
        QVERIFY(m_comms->IsDevicePresent(0xB8));
        m_sim->disconnectNow();
        // Waits until the simulator has really dropped the link, bounded so a hang fails the test
        // instead of stalling it.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        unsigned char data[1];
        MessageLog log;
        QVERIFY(!m_comms->Read(0xB2, 2, 0, 1, data));
        QVERIFY(!m_comms->IsPortOpen());
        QVERIFY(!m_comms->IsBridgeDetailsValid());
        // The worker learns of the loss once; a new open starts afresh.
        QVERIFY(m_comms->takePortLost());
        QVERIFY(!m_comms->takePortLost());
        // No try waits out its time-out once the loss is seen: every wait after the first (which
        // may be the one that sees it) ends on the closed port.
        const QStringList endings = log.starting(QStringLiteral("Invalid due to "));
        // Three tries, each ending with an "Invalid due to" line. Only the first may end by
        // time-out.
        QCOMPARE(endings.size(), 3);
        QVERIFY2(!endings.mid(1).contains(EndedByTimeout), qPrintable(endings.join(" | ")));
    }

    void unpacedAnswersQuickly()
    {
        // Counts from the frames already recorded, so earlier traffic is excluded.
        const int sentBefore = m_sim->recorder().count(SimRecorder::In);
        MessageLog log;
        for (int i = 0; i < 10; ++i)
            QVERIFY(m_comms->IsDevicePresent(0xB2));
        // One frame each, answered in its first try: no wait ran out its time-out.
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), sentBefore + 10);
        QVERIFY2(log.starting(EndedByTimeout).isEmpty(), qPrintable(log.lines().join(" | ")));
    }

    // CommandReturnData hands back the reply's data bytes and their count without judging them:
    // the bridge's command 12 gives two bytes, the first being 3.
    void commandReturnDataIsRaw()
    {
        unsigned char data[64] = {};
        int length = 0;
        QVERIFY(m_comms->CommandReturnData(0xB8, 12, length, data));
        QCOMPARE(length, 2);
        QCOMPARE(data[0], 3);
        // Any valid reply counts, a status as well.
        QVERIFY(m_comms->CommandReturnData(0xB6, 0, length, data));
        QCOMPARE(length, 1);
        QCOMPARE(data[0], 16);
        m_sim->setBridgeLost(true);
        // With the bridge lost, Command's error lacks the "GetMessage Failed - " prefix that Read
        // gets.
        QVERIFY(!m_comms->Command(0xB2, 0));
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("No valid reply received within timeout."));
    }

    void presenceTest()
    {
        QVERIFY(m_comms->IsDevicePresent(0xB2));
        // A successful presence check clears the last error.
        QVERIFY(m_comms->GetLastError().isEmpty());
        QVERIFY(!m_comms->IsDevicePresent(0xB6));
        // A failed presence check prefixes the status message with "IsStatusOK Failed - ".
        QCOMPARE(m_comms->GetLastError(),
                 QStringLiteral("IsStatusOK Failed - Status Message: I2C - Device not found."));
    }

    void linkProfiles_data()
    {
        QTest::addColumn<SimLinkProfile>("link");
        QTest::newRow("a byte at a time") << SimLinkProfile::byteFragments();
        QTest::newRow("Bluetooth") << SimLinkProfile::bluetooth();
        QTest::newRow("line rate") << SimLinkProfile::lineRate();
    }
    // Two inbound frames in all, a block read and an identification, prove that each profile was
    // answered on the first try.
    void linkProfiles()
    {
        QFETCH(SimLinkProfile, link);
        m_sim->setLink(link);
        m_sim->poke(0xBC, 6, 0x10000, QByteArray(128, '\x3C'));
        QByteArray data(128, 0);
        QVERIFY(m_comms->ReadBlocks(0xBC, 6, 0x10000, 2,
                                    reinterpret_cast<unsigned char *>(data.data())));
        QCOMPARE(data, QByteArray(128, '\x3C'));
        QVERIFY(m_comms->IdentifyBridge());
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), 2);
    }

    // 11 bytes are sent (4 prefix + 6 header + checksum) and 2059 received (2048 data + 11). At
    // 5760 bytes a second that is 2070 / 5760 ≈ 0.359 s, and the 340 ms bound leaves slack.
    void pacedBlockReadTakesTheLineTime()
    {
        // 11 + 2059 bytes at 5760 bytes a second: 359 ms. The exact figure is checked by the
        // benchmark; here only that pacing happens at all and nothing waits out a time-out.
        m_sim->setLink(SimLinkProfile::lineRate());
        QByteArray data(2048, 0);
        const int sentBefore = m_sim->recorder().count(SimRecorder::In);
        MessageLog log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(
            m_comms->ReadBlocks(0xBC, 6, 0, 32, reinterpret_cast<unsigned char *>(data.data())));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 340, qPrintable(QString::number(elapsed)));
        // The reply was taken as it completed: one try, and no wait ran out its time-out.
        QCOMPARE(m_sim->recorder().count(SimRecorder::In), sentBefore + 1);
        QVERIFY2(log.starting(EndedByTimeout).isEmpty(), qPrintable(log.lines().join(" | ")));
    }

    void mutingKeepsFrameTraces()
    {
        // Static because the handler must be a capture-less lambda that converts to a function
        // pointer, so it can reach only statics.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &msg) { lines.append(msg); });
        // Clears the captured lines, makes one presence call, and tells whether the transport's
        // own trace line appeared.
        const auto transportTraced = [this] {
            lines.clear();
            m_comms->IsDevicePresent(0xB2);
            return lines.contains(QStringLiteral("KelComms::IsDevicePresent - DeviceID B2"));
        };
        // Tells whether any frame trace starting "Sent AC" was captured.
        const auto frameTraced = [] {
            return std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) {
                return l.startsWith(QLatin1String("Sent AC"));
            });
        };

        m_comms->SetMessageLevel(2);
        const bool tracedBefore = transportTraced();
        bool mutedTransport = true;
        bool mutedFrames = false;
        bool levelWhileMuted = false;
        {
            // While the mute lives, transport traces are expected to stop while frame traces stay.
            KelComms::LoggingMute mute(m_comms.get());
            mutedTransport = transportTraced();
            mutedFrames = frameTraced();
            // A level set while muted takes effect at once.
            m_comms->SetMessageLevel(2);
            levelWhileMuted = transportTraced();
            m_comms->SetMessageLevel(0);
        }
        // Unmuting restores the level saved when muting.
        const bool tracedAfter = transportTraced();
        // Results are only recorded until here and checked after the old handler is back. A
        // failing QVERIFY returns at once and would otherwise leave this handler installed.
        qInstallMessageHandler(previous);

        QVERIFY(tracedBefore);
        QVERIFY(!mutedTransport);
        QVERIFY(mutedFrames);
        QVERIFY(levelWhileMuted);
        QVERIFY(tracedAfter);
    }

private:
    // Members are destroyed in reverse order (transport, port, simulator), the same order
    // cleanup() uses.
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<QSerialPort> m_port;
    std::unique_ptr<KelComms> m_comms;
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(tst_KelComms)
#include "tst_kelcomms.moc"
