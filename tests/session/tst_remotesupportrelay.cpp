// The remote-support relay end to end: requests from the fake support server go through the
// session dialog to the real device worker and the simulated rebreather, and come back as replies
// with the request's number and the debug lines people read. Refused requests cause no device
// traffic and are answered as failed at once; malformed ones get no reply (proved by the sentinel
// request); however large a frame, its debug lines stay short; the log-file reply carries the
// diagnostic folder's own files; the connection dialog opens the session.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include <unistd.h>

using namespace SupportRig;
using OskFrameCodec::BodyWriter;

namespace {

// Unit id of the simulated colour display. Every device request here addresses it unless a row
// names another unit, and the debug lines expect it shown as "Device 0xBC".
constexpr int Colour = SimBus::ColourDisplay;

// Frames the worker sent to the units; it talks to the Bridge on its own.
qsizetype unitTraffic(DeviceSimulator &sim)
{
    // Counts the recorded incoming frames whose fifth byte is not the Bridge's id. Tests take this
    // count before and after a request: an unchanged count proves the request caused no unit
    // traffic.
    const QList<QByteArray> frames = sim.recorder().frames(SimRecorder::In);
    return std::count_if(frames.begin(), frames.end(), [](const QByteArray &frame) {
        return quint8(frame.at(4)) != SimBus::Bridge;
    });
}

// Starts a request body with its message type and number. Callers chain the parameters after it in
// the order the relay reads them.
BodyWriter request(qint32 type, quint32 number)
{
    return FakeSupportServer::request(type, number);
}

// Appends device, memory kind, address and length, in that order. The type defaults to VyCmdRead,
// so block reads reuse this with VyCmdReadBlocks. For example, read(103, Colour, SimBus::Flash,
// 0x1096, 12) asks for 12 bytes at 0x1096.
BodyWriter read(quint32 number, int device, int memory, quint32 address, int length,
                qint32 type = VyCmdRead)
{
    return request(type, number).int32(device).int32(memory).uint32(address).int32(length);
}

// Adds the data after read's four parameters. The declared length and the data's size are set
// independently, so rows can send a length of 10 with only 4 bytes.
BodyWriter write(quint32 number, int device, int memory, quint32 address, int length,
                 const QByteArray &data, qint32 type = VyCmdWrite)
{
    return read(number, device, memory, address, length, type).bytes(data);
}

// Writes each byte as " 0x" plus two upper-case hex digits, leading space included. For example,
// "abcd" gives " 0x61 0x62 0x63 0x64", the form expected after ", Data" in reply debug lines.
QString hexList(const QByteArray &data)
{
    QString text;
    for (const char byte : data)
        text += " 0x" + QByteArray(1, byte).toHex().toUpper();
    return text;
}

// Reads a parameter's bytes as Latin-1 text. The index must be below the frame's parameter count.
QString textAt(const OskFrameCodec::Frame &frame, int index)
{
    return QString::fromLatin1(frame.parameters.at(index).bytes);
}

// Holds the worker on a semaphore until released, and releases it whatever happens to the test.
// The worker shares the semaphore: it may come to it only after a failed test has returned.
struct HeldWorker
{
    // Held through a shared pointer because the lambda queued in hold() keeps its own copy. The
    // semaphore therefore outlives this object if the worker reaches acquire() late.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    void hold(WorkerC *worker)
    {
        // The lambda runs on the worker's thread and blocks it in acquire(). Until the gate is
        // released, nothing else queued to the worker runs.
        QMetaObject::invokeMethod(worker, [gate = gate] { gate->acquire(); });
    }
    // Releasing many permits unblocks the worker even if the test already released one, or if
    // hold() was called more than once.
    ~HeldWorker() { gate->release(1000); }
};

} // namespace

class tst_RemoteSupportRelay : public QObject
{
    Q_OBJECT

private:
    // The worker connected to a simulated colour rig, a session wired to it and connected to the
    // fake server. Empty when so, else the step that failed.
    QString startSession()
    {
        // A fresh simulator for every test row, since init() calls this before each one.
        m_sim = std::make_unique<DeviceSimulator>();
        // This serial is what later checks expect: the flash read at 0x1096 in everyRequestType
        // and the serial labels in unitButton and openedFromTheConnectionDialog.
        SessionRig::seed(*m_sim, QStringLiteral("12A345678901"));
        // 2048 profile bytes with value (i*7+3) mod 256: bytes 0, 1 and 2 are 3, 10 and 17. The
        // block reads therefore return content that differs from byte to byte.
        QByteArray profile(2048, '\0');
        for (int i = 0; i < profile.size(); ++i)
            profile[i] = char(i * 7 + 3);
        m_sim->poke(Colour, SimBus::Profile, 0x10000, profile);
        // Returns before any dialog exists. endSession() still ends whatever was started.
        if (const QString started = startSimulated(m_harness, *m_sim); !started.isEmpty())
            return started;
        m_dialog = openSession();
        // The worker is attached before the server connection, so requests arriving right after
        // connecting already have a device to go to.
        m_dialog->setWorker(m_harness.worker);
        return connectTo(m_dialog.get(), m_server);
    }

    // Ends whatever startSession() and init() started, however far they came: empty when the
    // session left the server and the worker's thread ended in time, else what did not (it is
    // ended all the same).
    QString endSession()
    {
        // Ends the dialog, the server link, the worker harness, the simulator and the debug
        // capture. It returns what did not end in time.
        return SupportRig::endSession(m_dialog, m_server, m_harness, m_sim, m_debug);
    }

    // The default replyType of -1 is what most callers use. logFiles passes a type so the wait
    // skips the in-progress reply that shares number 0 with the final one.
    std::optional<OskFrameCodec::Frame> ask(const BodyWriter &writer, quint32 number,
                                            int replyType = -1)
    {
        return m_server.ask(writer, number, replyType);
    }

    // Answers the name lookups that pointAtLoopback() redirects to this machine.
    LookupResponder m_lookup;
    WorkerHarness m_harness;
    // One server for the whole run. Each row's session connects to it and leaves it again.
    FakeSupportServer m_server;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<RemoteSupportDialog> m_dialog;
    // Created anew in each init(), so line counts such as countStarting() start from zero in every
    // row.
    std::unique_ptr<DebugLines> m_debug;

private slots:
    // Runs once: the lookup responder and the listening server stay up across all rows.
    void initTestCase()
    {
        SessionRig::prepareApplication();
        useHosts(4);
        QVERIFY(m_lookup.start());
        QVERIFY(m_server.listen(QHostAddress(configuredServer())));
    }
    void init()
    {
        // Clears remembered settings so no row sees what an earlier one stored, such as a
        // remembered port.
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        // Qt Test calls no cleanup() after a failed init(): a session that did not start is ended
        // here, and costs this row alone.
        auto endUnlessStarted = qScopeGuard([this] { endSession(); });
        // Created before the session starts, so the session's own lines are captured too.
        m_debug = std::make_unique<DebugLines>();
        const QString started = startSession();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Reached only when the session started; otherwise the guard ends it as init() returns.
        endUnlessStarted.dismiss();
    }
    void cleanup()
    {
        // Fails the row when the session or the worker's thread did not end in time, after ending
        // them anyway.
        const QString late = endSession();
        QVERIFY2(late.isEmpty(), qPrintable(late));
    }

    void everyRequestType_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyType");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("sentStart");

        // Command 0 to the colour unit. Message numbers show zero-padded to six digits: 101
        // becomes 000101.
        QTest::newRow("command") << request(VyCmdCommand, 101).int32(Colour).int32(0).frame()
                                 << int(VyResultCommand)
                                 << "Rcvd from Remote Support - (000101) VyCmdCommand: Device "
                                    "0xBC, Command 0x00"
                                 << "Sent to support server - (000101) VyResultCommand: ";
        // A command that returns data, sent to the Bridge as command 12, which the log shows as
        // 0x0C.
        QTest::newRow("command with data")
            << request(VyCmdCommandReturnData, 102).int32(SimBus::Bridge).int32(12).frame()
            << int(VyResultCommandReturnData)
            << "Rcvd from Remote Support - (000102) VyCmdCommandReturnData: Device 0xB8, Command "
               "0x0C"
            << "Sent to support server - (000102) VyCommandReturnData: ";
        // 0x1080 + 22 = 0x1096. The 12 bytes read from there are compared with the seeded serial
        // further down.
        QTest::newRow("read") << read(103, Colour, SimBus::Flash, 0x1080 + 22, 12).frame()
                              << int(VyResultRead)
                              << "Rcvd from Remote Support - (000103) VyCmdRead: Device 0xBC, "
                                 "Memory 0x01, Address 0x00001096, Length 12"
                              << "Sent to support server - (000103) VyResultRead: ";
        // Asks for 300 bytes, but the receipt line already shows Length 44, and the reply carries
        // 44 bytes.
        QTest::newRow("read, length 300 reads 44")
            << read(1103, Colour, SimBus::Flash, 0x1080, 300).frame() << int(VyResultRead)
            << "Rcvd from Remote Support - (001103) VyCmdRead: Device 0xBC, Memory 0x01, Address "
               "0x00001080, Length 44"
            << "Sent to support server - (001103) VyResultRead: ";
        // One block at the profile's base. The reply is compared with the first 64 profile bytes.
        QTest::newRow("read blocks")
            << read(104, Colour, SimBus::Profile, 0x10000, 1, VyCmdReadBlocks).frame()
            << int(VyResultReadBlocks)
            << "Rcvd from Remote Support - (000104) VyCmdReadBlocks: Device 0xBC, Memory 0x06, "
               "Address 0x00010000, Length 1"
            << "Sent to support server - (000104) VyResultReadBlocks: ";
        QTest::newRow("write") << write(105, Colour, SimBus::Ram, 0x100, 4, "abcd").frame()
                               << int(VyResultWrite)
                               << "Rcvd from Remote Support - (000105) VyCmdWrite: Device 0xBC, "
                                  "Memory 0x03, Address 0x00000100, Length 4, Data Data 0x61 "
                                  "0x62 0x63 0x64"
                               << "Sent to support server - (000105) VyResultWrite: ";
        QTest::newRow("write and verify")
            << write(106, Colour, SimBus::Ram, 0x200, 3, "xyz", VyCmdWriteAndVerify).frame()
            << int(VyResultWriteAndVerify)
            << "Rcvd from Remote Support - (000106) VyCmdWriteAndVerify: Device 0xBC, Memory "
               "0x03, Address 0x00000200, Length 3, Data  0x78 0x79 0x7A"
            << "Sent to support server - (000106) VyResultWriteAndVerify: ";
        // A presence test for unit C1, which the log shows as Device 0xB2.
        QTest::newRow("present") << request(VyCmdIsDevicePresent, 107).int32(SimBus::C1).frame()
                                 << int(VyResultIsDevicePresent)
                                 << "Rcvd from Remote Support - (000107) VyCmdIsDevicePresent: "
                                    "Device 0xB2"
                                 << "Sent to support server - (000107) VyResultIsDevicePresent: ";
        // Seven digits show unpadded, unlike the six-digit padding of smaller numbers.
        QTest::newRow("port details")
            << request(VyCmdGetPortDetails, 1234567).frame() << int(VyResultGetPortDetails)
            << "Rcvd from Remote Support - (1234567) VyCmdGetPortDetails:"
            << "Sent to support server - (1234567) VyResultGetPortDetails: Port Open - True, ";
    }
    void everyRequestType()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, replyType);
        QFETCH(QString, received);
        QFETCH(QString, sentStart);
        OskFrameCodec::Frame sent;
        QString error;
        // Decodes the row's own frame only to learn the message number to wait for.
        QVERIFY(OskFrameCodec::decode(frame, &sent, &error));

        // Sent byte for byte, without re-encoding, so the relay sees exactly the row's frame.
        m_server.sendRaw(frame);
        const auto reply = m_server.waitForReply(sent.messageNumber);
        QVERIFY(reply);
        QCOMPARE(reply->type, replyType);
        // Every reply must be marked as coming from the end-user client.
        QCOMPARE(reply->clientKind, int(OskEndUserClient));
        QVERIFY(m_debug->contains(received));

        QString expected;
        // Port details replies have four parameters. The expected line is built from the reply's
        // own values at 1 to 3, so the check does not depend on the simulated bridge's details.
        if (replyType == VyResultGetPortDetails) {
            QCOMPARE(reply->parameters.size(), 4);
            expected = sentStart
                + QStringLiteral("Bridge Details Valid - %1, Bridge Type - %2, Bridge Version - %3")
                      .arg(reply->parameters.at(1).number ? "True" : "False")
                      .arg(reply->parameters.at(2).number)
                      .arg(reply->parameters.at(3).number);
        } else {
            // Other replies carry the result at 0, its text at 1 and the status at 2. Replies with
            // data add the data's length, as an integer, at 3 and the bytes at 4; all others have
            // exactly three parameters.
            QVERIFY(reply->parameters.size() >= 3);
            QCOMPARE(reply->parameters.at(0).number, qint64(1));
            QCOMPARE(textAt(*reply, 1), QStringLiteral("Command succeded"));
            expected = sentStart
                + QStringLiteral("Response - True, Reply - Command succeded, Status - %1")
                      .arg(textAt(*reply, 2));
            if (reply->parameters.size() == 5) {
                const QByteArray data = reply->parameters.at(4).bytes;
                QCOMPARE(reply->parameters.at(3).tag, int(OskFrameCodec::TagInt));
                QCOMPARE(reply->parameters.at(3).number, qint64(data.size()));
                expected += QStringLiteral(", Data") + hexList(data);
            } else {
                QCOMPARE(reply->parameters.size(), 3);
            }
        }
        // Waits up to 10 seconds for the sent line instead of checking at once. On failure it
        // prints every captured line.
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_debug->contains(expected),
            qPrintable(expected + " not among\n" + m_debug->lines().join('\n')), 10000);

        // Row 103 reads back exactly the 12-character serial seeded at 0x1096.
        if (replyType == VyResultRead && sent.messageNumber == 103)
            QCOMPARE(reply->parameters.at(4).bytes, QByteArray("12A345678901"));
        if (replyType == VyResultRead && sent.messageNumber == 1103)
            QCOMPARE(reply->parameters.at(4).bytes.size(), 44);
        // One requested block comes back as 64 bytes of the profile poked in startSession().
        if (replyType == VyResultReadBlocks)
            QCOMPARE(reply->parameters.at(4).bytes,
                     m_sim->peek(Colour, SimBus::Profile, 0x10000, 64));
    }

    void writeThenReadRoundTrips()
    {
        // Eight bytes. "extra" is appended below while the length stays 8, so only these eight may
        // be written.
        const QByteArray data = QByteArray::fromHex("00ff10a55a0102fe");
        // The byte just past the written range, captured first. Peeking 9 bytes afterwards proves
        // the write stopped at 0x47.
        const QByteArray after = m_sim->peek(Colour, SimBus::Eeprom, 0x48, 1);
        const auto written = ask(write(201, Colour, SimBus::Eeprom, 0x40, 8, data + "extra"), 201);
        QVERIFY(written);
        QCOMPARE(written->parameters.at(0).number, qint64(1));
        QCOMPARE(m_sim->peek(Colour, SimBus::Eeprom, 0x40, 9), data + after);

        const auto back = ask(read(202, Colour, SimBus::Eeprom, 0x40, 8), 202);
        QVERIFY(back);
        QCOMPARE(back->type, int(VyResultRead));
        QCOMPARE(back->parameters.at(4).bytes, data);

        // Two requests with one number get two replies with it.
        const int mark = m_server.receivedCount();
        m_server.send(read(7, Colour, SimBus::Eeprom, 0x40, 1));
        m_server.send(read(7, Colour, SimBus::Eeprom, 0x41, 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + 2, 10000);
        QCOMPARE(m_server.received().at(mark).frame.messageNumber, 7u);
        QCOMPARE(m_server.received().at(mark + 1).frame.messageNumber, 7u);
        QCOMPARE(m_server.received().at(mark + 1).frame.parameters.at(4).bytes,
                 QByteArray::fromHex("ff"));
    }

    void writeAndVerifyMismatch()
    {
        // Writes to 0x400 through 0x40F are dropped by the simulator. The write at 0x404 then
        // reads back different data, and the verify step fails.
        m_sim->ignoreWrites(Colour, SimBus::Ram, 0x400, 0x40F);
        const auto reply
            = ask(write(301, Colour, SimBus::Ram, 0x404, 2, "ok", VyCmdWriteAndVerify), 301);
        QVERIFY(reply);
        QCOMPARE(reply->type, int(VyResultWriteAndVerify));
        QCOMPARE(reply->parameters.at(0).number, qint64(0));
        // A failed verify gives result 0. The text names the first address as six hex digits,
        // 0x000404.
        QVERIFY2(textAt(*reply, 1).startsWith(
                     "Command failed, Mismatch on Sent and Received data.\nAddress: 0x000404\n"),
                 qPrintable(textAt(*reply, 1)));
    }

    // Requests the worker cannot carry out never reach the line; each is answered at once as
    // failed, so the server does not wait for it.
    void refusedRequestsAnsweredAsFailed_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyType");
        QTest::addColumn<QString>("reason");
        // The three failure texts the relay adds after "Command failed, ".
        const QString length = "Request outside the allowed length";
        const QString kind = "Unknown memory kind";
        const QString range = "Address outside the unit's range";
        // 65 bytes is over the read limit, and a 0-byte read is refused the same way.
        QTest::newRow("read of 65 bytes")
            << read(11, Colour, SimBus::Eeprom, 0, 65).frame() << int(VyResultRead) << length;
        QTest::newRow("read of 0 bytes")
            << read(12, Colour, SimBus::Eeprom, 0, 0).frame() << int(VyResultRead) << length;
        // 33 blocks are refused. The 32-block read in debugLinesStayShort is answered.
        QTest::newRow("read of 33 blocks")
            << read(13, Colour, SimBus::Profile, 0x10000, 33, VyCmdReadBlocks).frame()
            << int(VyResultReadBlocks) << length;
        // A declared length larger than the data sent is refused like an overlong request.
        QTest::newRow("write of 10 with 4 bytes")
            << write(14, Colour, SimBus::Ram, 0x100, 10, "abcd").frame() << int(VyResultWrite)
            << length;
        QTest::newRow("write of 65 bytes")
            << write(15, Colour, SimBus::Ram, 0x100, 65, QByteArray(65, 'x')).frame()
            << int(VyResultWrite) << length;
        QTest::newRow("verified write of 10 with 4 bytes")
            << write(16, Colour, SimBus::Ram, 0x100, 10, "abcd", VyCmdWriteAndVerify).frame()
            << int(VyResultWriteAndVerify) << length;
        // Unknown kinds would fall back to the flash commands.
        QTest::newRow("read of memory kind 7")
            << read(21, Colour, 7, 0x100, 4).frame() << int(VyResultRead) << kind;
        QTest::newRow("write to memory kind 0")
            << write(22, Colour, 0, 0x100, 1, "z").frame() << int(VyResultWrite) << kind;
        // Refused as an unknown kind, as 7 itself is above.
        QTest::newRow("write to memory kind 0x107, low byte 7")
            << write(23, Colour, 0x107, 0x100, 1, "z").frame() << int(VyResultWrite) << kind;
        // A frame carries 26 address bits; higher ones would write to address 1.
        QTest::newRow("write to 0x04000001")
            << write(24, Colour, SimBus::Ram, 0x04000001, 1, "z").frame() << int(VyResultWrite)
            << range;
        QTest::newRow("verified write to 0xFFFFFFFF")
            << write(25, Colour, SimBus::Ram, 0xFFFFFFFF, 1, "z", VyCmdWriteAndVerify).frame()
            << int(VyResultWriteAndVerify) << range;
        // 0x03FFFFF0 + 17 = 0x04000001, so the last byte would fall past 0x03FFFFFF.
        QTest::newRow("read running past the last address")
            << read(26, Colour, SimBus::Eeprom, 0x03FFFFF0, 17).frame() << int(VyResultRead)
            << range;
        // 32 blocks of 64 bytes span 0x800 bytes: 0x03FFF801 + 0x800 = 0x04000001, one past the
        // range.
        QTest::newRow("blocks running past the last address")
            << read(27, Colour, SimBus::Profile, 0x03FFF801, 32, VyCmdReadBlocks).frame()
            << int(VyResultReadBlocks) << range;
    }
    void refusedRequestsAnsweredAsFailed()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, replyType);
        QFETCH(QString, reason);
        OskFrameCodec::Frame sent;
        QString error;
        QVERIFY(OskFrameCodec::decode(frame, &sent, &error));
        // A presence test first, so the traffic baseline below is taken after the session has used
        // the line.
        QVERIFY(ask(request(VyCmdIsDevicePresent, 1).int32(Colour), 1));
        const qsizetype traffic = unitTraffic(*m_sim);
        // The refused request's reply is the only frame allowed after this mark.
        // provesSilenceSince(mark + 1) checks that nothing else followed it.
        const int mark = m_server.receivedCount();

        m_server.sendRaw(frame);
        const auto reply = m_server.waitForReply(sent.messageNumber);
        QVERIFY(reply);
        QCOMPARE(reply->type, replyType);
        QCOMPARE(reply->parameters.at(0).number, qint64(0));
        QCOMPARE(textAt(*reply, 1), "Command failed, " + reason);
        // Refused requests with a data slot report length 0 and no bytes.
        if (reply->parameters.size() == 5) {
            QCOMPARE(reply->parameters.at(3).number, qint64(0));
            QVERIFY(reply->parameters.at(4).bytes.isEmpty());
        }
        QVERIFY(m_server.provesSilenceSince(mark + 1));
        QCOMPARE(unitTraffic(*m_sim), traffic);
        // Exactly one "Refused" line. The refused request itself logs no "Rcvd" line.
        QCOMPARE(m_debug->countStarting("Refused from Remote Support"), 1);
        // The presence test and the sentinel.
        QCOMPARE(m_debug->countStarting("Rcvd from Remote Support"), 2);
    }

    // Requests without the parameters they need are dropped without a word.
    void malformedRequestsStaySilent()
    {
        QVERIFY(ask(request(VyCmdIsDevicePresent, 1).int32(Colour), 1));
        const qsizetype traffic = unitTraffic(*m_sim);
        const int mark = m_server.receivedCount();
        // Each request lacks its last parameter: the read its length, the write its data, the
        // command its command number, the presence test its device.
        m_server.send(request(VyCmdRead, 17).int32(Colour).int32(2).uint32(0));
        m_server.send(request(VyCmdWrite, 18).int32(Colour).int32(3).uint32(0).int32(1));
        m_server.send(request(VyCmdCommand, 19).int32(Colour));
        m_server.send(request(VyCmdIsDevicePresent, 20));
        QVERIFY(m_server.provesSilenceSince(mark));
        QCOMPARE(unitTraffic(*m_sim), traffic);
        // None of the replies the server did get failed to decode.
        QVERIFY(m_server.errors().isEmpty());
    }

    // However large a frame, it writes a few short lines to the diagnostic log: data shows by the
    // bytes a request uses, at most 64 of them, and by its length.
    void debugLinesStayShort_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("line"); // one of the lines, from its start
        // A frame as large as the session takes.
        const int filler = int(OskMessage::MaxFrameLength) - 200;
        // Only the first four bytes fall within the request's length of 4, and only they may
        // appear in the log.
        const QByteArray data = "abcd" + QByteArray(filler, 'x');
        QTest::newRow("write of 4 bytes with a megabyte of data")
            << write(31, Colour, SimBus::Ram, 0x100, 4, data).frame()
            << "Rcvd from Remote Support - (000031) VyCmdWrite: Device 0xBC, Memory 0x03, Address "
               "0x00000100, Length 4, Data Data 0x61 0x62 0x63 0x64";
        QTest::newRow("verified write of 4 bytes with a megabyte of data")
            << write(32, Colour, SimBus::Ram, 0x100, 4, data, VyCmdWriteAndVerify).frame()
            << "Rcvd from Remote Support - (000032) VyCmdWriteAndVerify: Device 0xBC, Memory "
               "0x03, Address 0x00000100, Length 4, Data  0x61 0x62 0x63 0x64";
        // 32 blocks of 64 bytes, the whole 2048-byte profile, come back in one reply. Only the
        // start of its sent line is checked.
        QTest::newRow("read of 32 blocks")
            << read(33, Colour, SimBus::Profile, 0x10000, 32, VyCmdReadBlocks).frame()
            << "Sent to support server - (000033) VyResultReadBlocks: Response - True";
        // A chat text followed by the raw flag, false here. Its log line starts with "Rcvd: ".
        QTest::newRow("chat of a megabyte")
            << request(VyText, 34).text(QByteArray(filler, 'c')).boolean(false).frame()
            << "Rcvd: cccccccc";
        // Trailing bytes of value 9, declared as that many parameters. The relay must log one line
        // about the unhandled type rather than one per parameter.
        QTest::newRow("a megabyte of parameters of unknown types")
            << request(VyNull, 35).trailing(QByteArray(filler, char(9))).count(filler).frame()
            << "Unhandled type in byte array decoding";
    }
    void debugLinesStayShort()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, line);
        constexpr int MaxLineLength = 600;
        constexpr int MaxLines = 8;
        // Starts from an empty capture, so only this frame's lines and the sentinel's count.
        m_debug->clear();
        m_server.sendRaw(frame);
        // The port details reply comes after the large frame has been handled, so its lines are
        // all in by now.
        QVERIFY(ask(request(VyCmdGetPortDetails, 36), 36));
        // The large frame must not have cost the session its connection.
        QVERIFY(m_server.hasClient());
        const QStringList lines = m_debug->lines();
        QVERIFY2(lines.size() <= MaxLines, qPrintable(QString::number(lines.size())));
        bool found = false;
        for (const QString &logged : lines) {
            // On failure, only the first 200 characters of the long line are printed.
            QVERIFY2(logged.size() <= MaxLineLength, qPrintable(logged.left(200)));
            found = found || logged.startsWith(line);
        }
        QVERIFY2(found, qPrintable(lines.join('\n')));
    }

    // A server cannot queue more device work than a few requests; the rest is refused at once.
    void requestsInFlightAreBounded()
    {
        HeldWorker held;
        // Every presence request below stays queued, since the worker cannot take any while held.
        held.hold(m_harness.worker);
        QByteArray burst;
        const int sent = RemoteSupportDialog::MaxRequestsInFlight + 8;
        for (int i = 0; i < sent; ++i)
            burst += request(VyCmdIsDevicePresent, 500 + i).int32(Colour).frame();
        const int mark = m_server.receivedCount();
        m_server.sendRaw(burst);
        // The refused ones are answered at once, as failed, while the worker is held.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + 8, 10000);
        // The refusals come back in order: the eight numbers right after the first
        // MaxRequestsInFlight.
        for (int i = 0; i < 8; ++i) {
            const OskFrameCodec::Frame &refused = m_server.received().at(mark + i).frame;
            QCOMPARE(refused.type, int(VyResultIsDevicePresent));
            QCOMPARE(refused.messageNumber,
                     500u + RemoteSupportDialog::MaxRequestsInFlight + quint32(i));
            QCOMPARE(refused.parameters.at(0).number, qint64(0));
            QCOMPARE(textAt(refused, 1),
                     QStringLiteral("Command failed, Too many requests in progress"));
        }
        QCOMPARE(m_debug->countStarting("Refused from Remote Support"), 8);
        // Frees the worker. The destructor of held adds further permits, which do no harm.
        held.gate->release();
        QList<quint32> answered;
        // Rebuilds the list of message numbers received after the eight refusals on every try.
        // QTRY can then wait on its size.
        const auto collect = [&] {
            answered.clear();
            for (int i = mark + 8; i < m_server.receivedCount(); ++i)
                answered.append(m_server.received().at(i).frame.messageNumber);
            return answered.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(collect(), RemoteSupportDialog::MaxRequestsInFlight, 20000);
        // Once all queued requests are answered, nothing more may arrive.
        QVERIFY(m_server.provesSilenceSince(m_server.receivedCount()));
        QCOMPARE(answered.size(), RemoteSupportDialog::MaxRequestsInFlight);
        // The queued requests are answered from the oldest, 500, to the newest accepted, 500 +
        // MaxRequestsInFlight - 1.
        QCOMPARE(answered.first(), 500u);
        QCOMPARE(answered.last(), 500u + RemoteSupportDialog::MaxRequestsInFlight - 1);

        // Answered requests make room again.
        QVERIFY(ask(request(VyCmdIsDevicePresent, 600).int32(Colour), 600));
    }

    void logFiles_data()
    {
        // Selector -1 sends no selector parameter. The other rows send the number itself.
        QTest::addColumn<int>("selector"); // -1: none given
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no selector: the newest") << -1 << QStringList {"c.log"};
        QTest::newRow("0: the newest") << 0 << QStringList {"c.log"};
        QTest::newRow("1: all, newest first") << 1 << QStringList {"c.log", "b.log", "a.log"};
        QTest::newRow("2: none") << 2 << QStringList();
    }
    void logFiles()
    {
        QFETCH(int, selector);
        QFETCH(QStringList, names);
        // The application's local data folder serves as the diagnostic folder. It is emptied and
        // recreated so only the files made here are in it.
        const QString folderPath
            = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QDir folder(folderPath);
        QVERIFY(folder.removeRecursively());
        QVERIFY(QDir().mkpath(folderPath));
        // The modification times are set one minute apart from a day ago, so the order holds
        // whatever the clock says now.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        QHash<QString, QByteArray> contents;
        int age = 0;
        for (const char *name : {"a.log", "b.log", "c.log", "notes.txt"}) {
            QByteArray bytes;
            // age is still the pre-increment value here: a.log, b.log, c.log and notes.txt get
            // 300, 377, 454 and 531 bytes, each with its own byte pattern.
            for (int i = 0; i < 300 + age * 77; ++i)
                bytes.append(char((i * 31 + age) & 0xFF));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            QVERIFY(file.flush());
            // ++age makes the times base plus 60, 120, 180 and 240 seconds. notes.txt is the
            // newest file but not a .log, so c.log is the newest log.
            QVERIFY(file.setFileTime(base.addSecs(60 * ++age), QFileDevice::FileModificationTime));
            contents.insert(name, bytes);
        }
        // Newer than every file, yet a folder, a symbolic link, and a hard link to a file
        // elsewhere: never sent.
        QVERIFY(folder.mkdir("x.log"));
        // Gives the folder named x.log content, so it is not an empty folder.
        QFile(folder.filePath("x.log/inner.log")).open(QIODevice::WriteOnly);
        // Lies in the parent of the diagnostic folder, outside it.
        const QString elsewhere = QDir::cleanPath(folder.filePath("../not-a-log.txt"));
        {
            QFile secret(elsewhere);
            QVERIFY(secret.open(QIODevice::WriteOnly));
            QVERIFY(secret.write("the owner's private notes") > 0);
        }
        QVERIFY(QFile::link(elsewhere, folder.filePath("s.log")));
        // POSIX link() returns 0 on success. h.log and the outside file then share one inode.
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(folder.filePath("h.log")).constData()),
                 0);
        {
            QFile hardLink(folder.filePath("h.log"));
            QVERIFY(hardLink.open(QIODevice::ReadOnly));
            // At base + 3600 seconds, h.log is newer than c.log, so the newest-file rows would
            // pick it if hard links were sent.
            QVERIFY(hardLink.setFileTime(base.addSecs(3600), QFileDevice::FileModificationTime));
        }

        BodyWriter writer = request(VyCmdRequestLogs, 700);
        // Only rows with a selector add the parameter, so the first row tests the default.
        if (selector >= 0)
            writer.int32(selector);
        const int mark = m_server.receivedCount();
        // Both replies carry the number 0, not the request's.
        const auto reply = ask(writer, 0, VyResultRequestLogs);
        QVERIFY(reply);
        // The first frame after the mark is the in-progress notice, and the file reply follows it.
        QCOMPARE(m_server.received().at(mark).frame.type, int(VyResultRequestLogsInProgress));
        QCOMPARE(m_server.received().at(mark).frame.messageNumber, 0u);
        QCOMPARE(m_server.received().at(mark + 1).frame.messageNumber, 0u);
        if (names.isEmpty()) {
            QCOMPARE(reply->parameters.size(), 0);
        } else {
            // A count, then a name, size and contents for each file: three files give 1 + 3*3 = 10
            // parameters.
            QCOMPARE(reply->parameters.size(), 1 + 3 * names.size());
            QCOMPARE(reply->parameters.at(0).number, qint64(names.size()));
            for (int i = 0; i < names.size(); ++i) {
                QCOMPARE(textAt(*reply, 1 + 3 * i), names.at(i));
                const QByteArray expected = contents.value(names.at(i));
                QCOMPARE(reply->parameters.at(2 + 3 * i).number, qint64(expected.size()));
                QCOMPARE(reply->parameters.at(3 + 3 * i).bytes, expected);
            }
        }
        QVERIFY(m_debug->contains(
            QStringLiteral("Sent to Remote Support - VyResultRequestLogs: %1 Files")
                .arg(names.size())));
        // The outside file is removed on its own, since it lies outside the folder.
        QVERIFY(folder.removeRecursively());
        QVERIFY(QFile::remove(elsewhere));
    }

    void noLogFileAnswersInProgressOnly()
    {
        // No folder means no log file.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
            .removeRecursively();
        const int mark = m_server.receivedCount();
        m_server.send(request(VyCmdRequestLogs, 701).int32(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + 1, 10000);
        QCOMPARE(m_server.received().at(mark).frame.type, int(VyResultRequestLogsInProgress));
        // Only the in-progress notice comes back. No file reply follows it.
        QVERIFY(m_server.provesSilenceSince(mark + 1));
        QVERIFY(m_debug->contains("No log file available"));
    }

    // A flood of the longest chat messages leaves the message area within its bounds, with the
    // note of the removal as its first line and the latest messages after it, and a device request
    // sent after the flood is still answered. Messages may hold many lines each.
    void chatFloodKeepsTheMessageAreaBounded_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<int>("messages");
        // One message of this length is the longest chat text the area shows in full.
        const int longest = RemoteSupportDialog::MaxShownChatCharacters;
        QByteArray lines;
        // Lines of 63 characters plus a newline, 64 in all, repeated until they reach the longest
        // length. left() then trims them to exactly that length.
        while (lines.size() < longest)
            lines += QByteArray(63, 'l') + '\n';
        QTest::newRow("5000 of one long line") << QByteArray(longest, 'w') << false << 5000;
        // Past both bounds many times over, in less time.
        QTest::newRow("1000 of 64 lines") << lines.left(longest) << false << 1000;
        QTest::newRow("1000 raw of one long line") << QByteArray(longest, 'r') << true << 1000;
    }
    void chatFloodKeepsTheMessageAreaBounded()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, raw);
        QFETCH(int, messages);
        // Every flood message is this same frame, numbered 0.
        const QByteArray frame = request(VyText, 0).text(text).boolean(raw).frame();
        for (int i = 0; i < messages; ++i)
            m_server.sendRaw(frame);
        // A short marker after the flood. Seeing it last in the area shows the whole flood has
        // been handled.
        m_server.send(request(VyText, 0).text("after the flood").boolean(false));

        const QTextDocument *document
            = widget<QPlainTextEdit>(m_dialog.get(), "messagesEdit")->document();
        QTRY_VERIFY_WITH_TIMEOUT(document->lastBlock().text().endsWith("Rcvd: after the flood"),
                                 HangBound::tryMs(240000));
        QVERIFY2(document->blockCount() <= RemoteSupportDialog::MaxShownLines,
                 qPrintable(QString::number(document->blockCount())));
        QVERIFY2(document->characterCount() <= RemoteSupportDialog::MaxShownCharacters,
                 qPrintable(QString::number(document->characterCount())));
        const QString note = QStringLiteral(
            "[Earlier messages were removed: this area keeps the latest ones only.]");
        // The note heads the area once, however many times earlier messages were dropped.
        QCOMPARE(document->firstBlock().text(), note);
        QCOMPARE(document->toPlainText().count(note), 1);
        // The latest messages are there whole.
        const QString last = QString::fromLatin1(text);
        // Raw messages are shown without the "Rcvd: " prefix.
        QVERIFY(document->toPlainText().contains(raw ? last : QStringLiteral("Rcvd: ") + last));

        // A device read sent after the flood must still succeed, with result 1.
        const auto answer = m_server.ask(read(900, Colour, SimBus::Eeprom, 0, 16), 900, -1,
                                         HangBound::ms(120000));
        QVERIFY(answer);
        QCOMPARE(answer->parameters.at(0).number, qint64(1));
    }

    void linkLoggingAndOtherMessages()
    {
        QSignalSpy levels(m_dialog.get(), &RemoteSupportDialog::setMessageLevel);
        const int mark = m_server.receivedCount();
        // A link with flag true and staff 7, then an unlink without parameters. None of these five
        // messages may get a reply.
        m_server.send(request(VyResultRequestLink, 0).boolean(true).int32(7));
        m_server.send(request(VyResultRequestLink, 0));
        m_server.send(request(VyResultGetRemoteSupportStatus, 0).int32(3));
        m_server.send(request(VyResultCommand, 0));
        m_server.send(request(VyCmdEnhancedLogging, 0).boolean(true));
        QVERIFY(m_server.provesSilenceSince(mark));
        QCOMPARE(m_debug->count("Linked to Support Staff 7"), 1);
        QCOMPARE(m_debug->count("Unlinked"), 1);
        QCOMPARE(m_debug->count("Undefined message type - Not handled"), 1);
        // After the unlink, m_staffId is back at -1.
        QCOMPARE(m_dialog->m_staffId, -1);
        // Enabling detailed logging emits setMessageLevel once, with level 1, and disabling it
        // below emits level 0.
        QCOMPARE(levels.count(), 1);
        QCOMPARE(levels.first().at(0).toInt(), 1);

        // Detailed diagnostics: every later sent message shows in detail.
        QVERIFY(m_debug->contains("Message content: VyResultGetPortDetails"));
        m_server.send(request(VyCmdEnhancedLogging, 0).boolean(false));
        QTRY_COMPARE_WITH_TIMEOUT(levels.count(), 2, 10000);
        QCOMPARE(levels.last().at(0).toInt(), 0);
    }

    // The unit button shows the units while a rebreather is known, and asks for the link
    // otherwise.
    void unitButton()
    {
        QSignalSpy reconnects(m_dialog.get(), &RemoteSupportDialog::reconnect);
        QString serial;
        ModalResponder responder;
        // Two steps for the DeviceStatus window: read its serial label, then close it with its
        // button.
        responder.when("DeviceStatus").run([&serial](QWidget *status) {
            serial = widget<QLabel>(status, "displaySerial")->text();
        });
        responder.when("DeviceStatus").clickButton("closeBtn");
        QTest::mouseClick(widget(m_dialog.get(), "unitConnectBtn"), Qt::LeftButton);
        QVERIFY(responder.allStepsDone());
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
        QCOMPARE(serial, QStringLiteral("12A345678901"));
        // While the rebreather is known, the button does not ask for a reconnect.
        QCOMPARE(reconnects.count(), 0);

        // Invoked by name on the worker's object. The waits below allow for it to take effect
        // after some delay.
        QMetaObject::invokeMethod(m_harness.worker, "CloseComPort");
        QTRY_VERIFY_WITH_TIMEOUT(!m_harness.worker->isDeviceRecordValid(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(widget(m_dialog.get(), "unitConnectBtn")->text(),
                                  QStringLiteral("RECONNECT"), 20000);
        QTest::mouseClick(widget(m_dialog.get(), "unitConnectBtn"), Qt::LeftButton);
        // The reconnect signal is counted right after the click, with no wait.
        QCOMPARE(reconnects.count(), 1);
    }

    // The connection dialog opens the session with the link state it knows.
    void openedFromTheConnectionDialog()
    {
        // Ends this row's session, so the connection dialog opens its own session to the server.
        m_dialog.reset();
        QVERIFY(m_server.waitForDisconnect());
        SessionRig::setPorts({SessionRig::simulatedPort(QStringLiteral("COM5"), *m_sim)});
        // Restarts the worker so it picks up the simulated COM5 set just above.
        m_harness.stop();
        QVERIFY(m_harness.start());
        // The remembered port lets the connection dialog connect to COM5 by itself.
        SessionRig::rememberPort(m_sim->portPath(), QStringLiteral("COM5"));
        ConnectDialog connect(m_harness.worker);
        connect.show();
        QTRY_COMPARE_WITH_TIMEOUT(SessionRig::statusText(&connect), QStringLiteral("CONNECTED"),
                                  20000);

        QString shownStatus, shownDetails;
        ModalResponder responder;
        responder.when("RemoteSupportDialog").run([&](QWidget *dialog) {
            shownStatus = widget(dialog, "unitConnectBtn")->text();
            shownDetails = widget<QLabel>(dialog, "unitConnectionDetails")->text();
            // Queued, so the modal dialog closes after the responder's step returns.
            QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
        });
        responder.when("YesNo").clickButton("yesBtn");
        QTest::mouseClick(SessionRig::widget(&connect, "supportBtn"), Qt::LeftButton);
        QVERIFY(responder.allStepsDone());
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
        QCOMPARE(shownStatus, QStringLiteral("CONNECTED"));
        QCOMPARE(shownDetails, QStringLiteral("Serial Number 12A345678901"));
        // Clears the port list set at the start of this test.
        SessionRig::setPorts({});
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_RemoteSupportRelay)
#include "tst_remotesupportrelay.moc"
