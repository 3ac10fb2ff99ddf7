// The remote-support relay against the simulated rebreather: each request is one transport
// operation whose result echoes the message number; failures carry the transport's texts; a
// request outside the transport's limits (length, memory kind, address range) sends nothing at
// all; a session's requests left queued when it ends are dropped.

#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/hangbound.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Memory kinds as the relay requests carry them: 1 flash, 3 RAM, 6 profile. The refused rows use
// 0, 7 and 255 as kinds the relay turns away.
constexpr uchar Colour = SimBus::ColourDisplay;
constexpr uchar FlashKind = 1;
constexpr uchar RamKind = 3;
constexpr uchar ProfileKind = 6;

// One emitted result of any relay signal in a common form. kind names the signal and response is
// its success flag. For port details, response holds the open flag and reply packs the remaining
// fields as text.
struct Result
{
    QString kind;
    uint msgNumber = 0;
    bool response = false;
    QString reply;
    QString status;
    QByteArray data;
};

// Requests to anything but the Bridge: the pings only ask the Bridge whether it is there.
int framesToUnits(DeviceSimulator &sim)
{
    int n = 0;
    for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In))
        n += std::uint8_t(frame.at(4)) != SimBus::Bridge ? 1 : 0;
    return n;
}

} // namespace

// Drives WorkerC's remote-support slots by call-by-name against a DeviceSimulator and gathers
// every result signal into m_results in the order emitted. Each test connects a fresh simulator,
// and cleanup stops the harness.
class tst_RemoteRelay : public QObject
{
    Q_OBJECT

private:
    // Connects all eight result signals with the harness's receiver as the context object. Qt then
    // runs each lambda in the receiver's thread and drops the connection when the receiver is
    // destroyed.
    bool startWorker()
    {
        if (!m_harness.start())
            return false;
        WorkerC *w = m_harness.worker;
        QObject *r = m_harness.receiver.get();
        // Each factory returns a new lambda for one signal shape, tagged with the kind text the
        // checks compare against.
        const auto plain = [this](const char *kind) {
            return [this, kind](uint n, bool ok, const QString &reply, const QString &status) {
                m_results.append({QLatin1String(kind), n, ok, reply, status, {}});
            };
        };
        const auto withData = [this](const char *kind) {
            return [this, kind](uint n, bool ok, const QString &reply, const QString &status,
                                const QByteArray &data) {
                m_results.append({QLatin1String(kind), n, ok, reply, status, data});
            };
        };
        connect(w, &WorkerC::RemoteSupportResultCmdCommand, r, plain("command"));
        connect(w, &WorkerC::RemoteSupportResultCmdCommandReturnData, r, withData("return data"));
        connect(w, &WorkerC::RemoteSupportResultCmdRead, r, withData("read"));
        connect(w, &WorkerC::RemoteSupportResultCmdReadBlocks, r, withData("read blocks"));
        connect(w, &WorkerC::RemoteSupportResultCmdWrite, r, plain("write"));
        connect(w, &WorkerC::RemoteSupportResultCmdWriteAndVerify, r, plain("write and verify"));
        connect(w, &WorkerC::RemoteSupportResultCmdIsDevicePresent, r, plain("present"));
        // Port details has its own signal shape: open goes into response, and valid, kind and
        // version are joined into reply. A connected colour rig gives "1 3 1"; a closed port gives
        // "0 -1 -1".
        connect(w, &WorkerC::RemoteSupportResultCmdGetPortDetails, r,
                [this](uint n, bool open, bool valid, int kind, int version) {
                    m_results.append({QStringLiteral("port details"),
                                      n,
                                      open,
                                      QStringLiteral("%1 %2 %3").arg(valid).arg(kind).arg(version),
                                      {},
                                      {}});
                });
        return true;
    }

    // Opens the simulator's port and waits up to 20 s for the harness to log "open true", then for
    // the worker to go idle. A false return fails the caller's QVERIFY.
    bool connectTo(DeviceSimulator &sim)
    {
        if (!sim.start() || !startWorker())
            return false;
        m_harness.open(sim.portPath());
        return QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000)
            && m_harness.waitIdle();
    }

    // Called by name, so the Q_ARG types must match the slot's parameters exactly; on a mismatch
    // invokeMethod fails and no result ever arrives, leaving the test to time out.
    void read(uint n, uchar device, uchar memory, uint address, ushort length)
    {
        QMetaObject::invokeMethod(m_harness.worker, "RemoteSupportProcessCmdRead", Q_ARG(uint, n),
                                  Q_ARG(uchar, device), Q_ARG(uchar, memory), Q_ARG(uint, address),
                                  Q_ARG(ushort, length));
    }
    void readBlocks(uint n, uchar device, uchar memory, uint address, ushort blocks)
    {
        QMetaObject::invokeMethod(m_harness.worker, "RemoteSupportProcessCmdReadBlocks",
                                  Q_ARG(uint, n), Q_ARG(uchar, device), Q_ARG(uchar, memory),
                                  Q_ARG(uint, address), Q_ARG(ushort, blocks));
    }
    // Length and data are passed separately so rows can make them disagree. A length below the
    // data size is accepted and only that many bytes are written.
    void write(const char *slot, uint n, uchar device, uchar memory, uint address, ushort length,
               const QByteArray &data)
    {
        QMetaObject::invokeMethod(m_harness.worker, slot, Q_ARG(uint, n), Q_ARG(uchar, device),
                                  Q_ARG(uchar, memory), Q_ARG(uint, address), Q_ARG(ushort, length),
                                  Q_ARG(QByteArray, data));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    // Both run around every test, including portDetailsOfAClosedPort, which never opens a port.
    void init() { m_results.clear(); }
    void cleanup() { QVERIFY(m_harness.stop()); }

    // One request of each of the eight kinds, expected back in the same order with its own message
    // number. This includes 0xFFFFFFFF, the top of the uint range.
    void eachSlotEchoesItsMessageNumber()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        // A non-repeating byte pattern, so the 32-block read can be compared byte for byte: 32
        // blocks of 64 bytes give these 2048 bytes.
        QByteArray profile(2048, '\0');
        for (int i = 0; i < profile.size(); ++i)
            profile[i] = char(i * 7 + 3);
        sim.poke(Colour, SimBus::Profile, 0x10000, profile);
        QVERIFY(connectTo(sim));

        WorkerC *w = m_harness.worker;
        QMetaObject::invokeMethod(w, "RemoteSupportProcessCmdCommand", Q_ARG(uint, 101),
                                  Q_ARG(uchar, Colour), Q_ARG(uchar, 0));
        QMetaObject::invokeMethod(w, "RemoteSupportProcessCmdCommandReturnData", Q_ARG(uint, 102),
                                  Q_ARG(uchar, 0xB8), Q_ARG(uchar, 12));
        // Reads 12 bytes from seeded flash; the expected text below is what the standard colour
        // rig holds at this offset.
        read(103, Colour, FlashKind, 0x1080 + 22, 12);
        readBlocks(104, Colour, ProfileKind, 0x10000, 32);
        // Length 4 with nine bytes of data. Only "abcd" is written, and the five-byte peek shows
        // the byte after it still at 0xFF.
        write("RemoteSupportProcessCmdWrite", 105, Colour, RamKind, 0x100, 4, "abcdEXTRA");
        write("RemoteSupportProcessCmdWriteAndVerify", 106, Colour, RamKind, 0x200, 3, "xyz");
        QMetaObject::invokeMethod(w, "RemoteSupportProcessCmdIsDevicePresent", Q_ARG(uint, 107),
                                  Q_ARG(uchar, SimBus::C1));
        QMetaObject::invokeMethod(w, "RemoteSupportProcessCmdGetPortDetails",
                                  Q_ARG(uint, 0xFFFFFFFFu));
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 8, HangBoundMs);

        const QStringList kinds {"command", "return data",      "read",    "read blocks",
                                 "write",   "write and verify", "present", "port details"};
        const QList<uint> numbers {101, 102, 103, 104, 105, 106, 107, 0xFFFFFFFFu};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(m_results[i].kind, kinds[i]);
            QCOMPARE(m_results[i].msgNumber, numbers[i]);
            QVERIFY(m_results[i].response);
            // Port details has no success text; its reply holds the packed fields checked at the
            // end.
            if (i < 7)
                QCOMPARE(m_results[i].reply, QStringLiteral("Command succeded"));
        }
        QCOMPARE(m_results[0].status, QStringLiteral("Status Message: No error."));
        QCOMPARE(m_results[1].data, QByteArray::fromHex("0301"));
        QCOMPARE(m_results[1].status, QStringLiteral("Data Message: Valid data returned"));
        QCOMPARE(m_results[2].data, QByteArray("12A345678901"));
        QCOMPARE(m_results[3].data, profile);
        QCOMPARE(sim.peek(Colour, SimBus::Ram, 0x100, 5), QByteArray("abcd\xFF"));
        QCOMPARE(sim.peek(Colour, SimBus::Ram, 0x200, 3), QByteArray("xyz"));
        QCOMPARE(m_results[7].reply, QStringLiteral("1 3 1"));
    }

    // A refused transport operation still gives exactly one result. The device's status text
    // appears both after "Command failed, " in reply and alone in status, and no data comes back.
    void failingRead()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        // Between the flash ranges: the device refuses the address.
        read(7, Colour, FlashKind, 0x100000, 64);
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, HangBoundMs);
        const Result &r = m_results.first();
        QCOMPARE(r.msgNumber, 7u);
        QVERIFY(!r.response);
        QCOMPARE(r.reply,
                 QStringLiteral("Command failed, Status Message: Requested operation failed."));
        QCOMPARE(r.status, QStringLiteral("Status Message: Requested operation failed."));
        QVERIFY(r.data.isEmpty());
    }

    // For a presence check of a unit that is not found, the reply adds "IsStatusOK Failed - "
    // before the status text.
    void absentDevice()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        QMetaObject::invokeMethod(m_harness.worker, "RemoteSupportProcessCmdIsDevicePresent",
                                  Q_ARG(uint, 9), Q_ARG(uchar, SimBus::Co2Sensor));
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, HangBoundMs);
        QVERIFY(!m_results[0].response);
        QCOMPARE(m_results[0].reply,
                 QStringLiteral("Command failed, IsStatusOK Failed - Status "
                                "Message: I2C - Device not found."));
        QCOMPARE(m_results[0].status, QStringLiteral("Status Message: I2C - Device not found."));
    }

    // Rows cover each limit the relay checks before sending. Reads of 0 or 65 bytes are refused,
    // as are block reads of 0 or 33 blocks, writes of length 0, 65, or more than their data, and
    // kinds 0, 7 and 255. So is any range whose last byte passes 0x03FFFFFF: 0x03FFF801 + 32 × 64
    // − 1 = 0x04000000.
    void refusedWithoutTraffic_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<int>("memory");
        QTest::addColumn<uint>("address");
        QTest::newRow("read of 0 bytes") << "read" << 0 << 0 << 3 << 0u;
        QTest::newRow("read of 65 bytes") << "read" << 65 << 0 << 3 << 0u;
        QTest::newRow("read of 65535 bytes") << "read" << 65535 << 0 << 3 << 0u;
        QTest::newRow("block read of 0 blocks") << "read blocks" << 0 << 0 << 3 << 0u;
        QTest::newRow("block read of 33 blocks") << "read blocks" << 33 << 0 << 3 << 0u;
        QTest::newRow("write of 10 with 4 bytes") << "write" << 10 << 4 << 3 << 0u;
        QTest::newRow("write of 65 bytes") << "write" << 65 << 65 << 3 << 0u;
        QTest::newRow("write of 0 bytes") << "write" << 0 << 4 << 3 << 0u;
        QTest::newRow("verified write of 10 with 4 bytes")
            << "write and verify" << 10 << 4 << 3 << 0u;
        QTest::newRow("verified write of 65 bytes") << "write and verify" << 65 << 65 << 3 << 0u;
        QTest::newRow("read of memory kind 0") << "read" << 1 << 0 << 0 << 0u;
        QTest::newRow("write to memory kind 7") << "write" << 1 << 1 << 7 << 0u;
        QTest::newRow("block read of memory kind 255") << "read blocks" << 1 << 0 << 255 << 0u;
        QTest::newRow("write to 0x04000001") << "write" << 1 << 1 << 3 << 0x04000001u;
        QTest::newRow("verified write to 0x80000000")
            << "write and verify" << 1 << 1 << 3 << 0x80000000u;
        QTest::newRow("read ending past 0x03FFFFFF") << "read" << 2 << 0 << 3 << 0x03FFFFFFu;
        QTest::newRow("32 blocks ending past 0x03FFFFFF")
            << "read blocks" << 32 << 0 << 3 << 0x03FFF801u;
    }
    void refusedWithoutTraffic()
    {
        QFETCH(QString, slot);
        QFETCH(int, length);
        QFETCH(int, dataSize);
        QFETCH(int, memory);
        QFETCH(uint, address);
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        // Counted before the request so the last check can show that only the follow-up read
        // reached a unit. Bridge pings are left out of the count.
        const int before = framesToUnits(sim);

        // The narrowing casts keep every row's value exact: 65535 fits a ushort and 255 fits a
        // uchar.
        const ushort len = ushort(length);
        const uchar kind = uchar(memory);
        if (slot == QLatin1String("read"))
            read(11, Colour, kind, address, len);
        else if (slot == QLatin1String("read blocks"))
            readBlocks(11, Colour, kind, address, len);
        else if (slot == QLatin1String("write"))
            write("RemoteSupportProcessCmdWrite", 11, Colour, kind, address, len,
                  QByteArray(dataSize, 'x'));
        else
            write("RemoteSupportProcessCmdWriteAndVerify", 11, Colour, kind, address, len,
                  QByteArray(dataSize, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, HangBoundMs);
        QCOMPARE(m_results[0].kind, slot);
        QCOMPARE(m_results[0].msgNumber, 11u);
        QVERIFY(!m_results[0].response);
        QVERIFY(m_results[0].reply.startsWith(QLatin1String("Command failed, ")));
        QVERIFY(m_results[0].data.isEmpty());
        // A proper read after it is the first frame to reach a unit (the simulator takes frames
        // in order).
        read(12, Colour, RamKind, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 2, 20000);
        QVERIFY(m_results[1].response);
        QCOMPARE(framesToUnits(sim), before + 1);
    }

    // Requests of a session still queued when it ends are dropped unanswered, the one in progress
    // sends no result, and requests queued after the end run as before while no session is live;
    // the start mark of a session follows every result of what was queued before it.
    void endedSessionDropsItsQueue()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        WorkerC *w = m_harness.worker;
        // Each session start goes into m_results as a kind named after its id, so its place among
        // the read results can be checked.
        connect(w, &WorkerC::remoteSessionStarted, m_harness.receiver.get(), [this](quint64 s) {
            m_results.append({QStringLiteral("started %1").arg(s), 0, true, {}, {}, {}});
        });
        // A frame counts as a read when it goes to the colour display and the low six bits of byte
        // 5, with the top two address-extension bits masked off, hold command 5.
        const auto isRead = [](const QByteArray &frame) {
            return frame.size() > 5 && std::uint8_t(frame.at(4)) == Colour
                && (std::uint8_t(frame.at(5)) & 0x3F) == 5;
        };
        const auto reads = [&sim, isRead] {
            int n = 0;
            for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In))
                n += isRead(frame);
            return n;
        };

        read(1, Colour, RamKind, 0, 1); // before any session: runs
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, HangBoundMs);
        const quint64 first = w->beginRemoteSession();
        // The session ends the moment the unit sees its second read, before that read is
        // answered: one read of the session has run, one is in progress, eight are queued,
        // however fast or slow each side runs.
        auto readsAtEnd = std::make_shared<std::atomic<int>>(0);
        // seen starts from the reads recorded so far, read 1 among them, so the third count is the
        // session's second read. readsAtEnd is shared and atomic because the watcher sets it while
        // the test thread polls it; once set, it also stops the watcher firing again.
        sim.setRequestWatcher([w, first, readsAtEnd, isRead, seen = reads()](
                                  const QByteArray &frame) mutable {
            if (!isRead(frame) || *readsAtEnd > 0 || ++seen < 3)
                return;
            w->endRemoteSession(first);
            *readsAtEnd = seen;
        });
        // The worker is held until all ten are queued: a test thread held off its processor
        // between two of them would queue the rest after the end, outside the session.
        const auto gate = std::make_shared<QSemaphore>();
        // This blocking call is queued first and holds the worker's thread until release. By then
        // reads 10 to 19 all sit in its queue behind it, inside the first session.
        QMetaObject::invokeMethod(w, [gate] { gate->acquire(); });
        for (uint n = 10; n < 20; ++n)
            read(n, Colour, RamKind, 0, 1);
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(*readsAtEnd > 0, HangBoundMs);
        sim.setRequestWatcher({});
        // Waiting for read 1 and then for read 2 makes each start mark follow the results queued
        // before it.
        read(2, Colour, RamKind, 0, 1); // after the end, outside any session: runs
        QTRY_COMPARE_WITH_TIMEOUT(m_results.last().msgNumber, 2u, HangBoundMs);
        // The second session begins after read 2's result and before read 30 is queued, so its
        // mark must fall between them.
        const quint64 second = w->beginRemoteSession();
        read(30, Colour, RamKind, 0, 1);
        QVERIFY(m_harness.waitIdle());
        QTRY_VERIFY_WITH_TIMEOUT(!m_results.isEmpty() && m_results.last().msgNumber == 30,
                                 HangBoundMs);

        // Reads of the session finished before its end may have answered; none after it.
        QStringList seen;
        int answeredInSession = 0;
        for (const Result &r : m_results) {
            if (r.msgNumber >= 10 && r.msgNumber < 20)
                ++answeredInSession;
            else
                seen.append(r.kind.startsWith(QLatin1String("started"))
                                ? r.kind
                                : QString::number(r.msgNumber));
        }
        // Outside reads 10 to 19 only these five entries appear, in this order; the dropped reads
        // add no result of any kind.
        QCOMPARE(seen,
                 (QStringList {"1", QStringLiteral("started %1").arg(first), "2",
                               QStringLiteral("started %1").arg(second), "30"}));
        // The read finished before the end answered; the one in progress did not.
        QCOMPARE(answeredInSession, 1);
        // After the end the unit saw only reads 2 and 30: the queued reads were dropped and the
        // one in progress was not tried again.
        QCOMPARE(reads() - *readsAtEnd, 2);
        // An end for a session that is over leaves the live one alone.
        w->endRemoteSession(first);
        // Read 31 being answered shows that the stale end left the second session running.
        read(31, Colour, RamKind, 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_results.last().msgNumber, 31u, HangBoundMs);
    }

    // No port was ever opened: response is false, and the reply "0 -1 -1" means not valid, with
    // kind and version both -1.
    void portDetailsOfAClosedPort()
    {
        QVERIFY(startWorker());
        QMetaObject::invokeMethod(m_harness.worker, "RemoteSupportProcessCmdGetPortDetails",
                                  Q_ARG(uint, 5));
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, HangBoundMs);
        QCOMPARE(m_results[0].msgNumber, 5u);
        QVERIFY(!m_results[0].response);
        QCOMPARE(m_results[0].reply, QStringLiteral("0 -1 -1"));
    }

    // Each row gives the order the keep-alive asks the displays. The colour display is asked once
    // if it answers. Otherwise it is tried three times, then the mono display is asked, and that
    // is tried three times too when it does not answer either.
    void keepAlive_data()
    {
        QTest::addColumn<bool>("colourPresent");
        QTest::addColumn<bool>("monoPresent");
        QTest::addColumn<QByteArray>("devices"); // the devices asked, in order
        QTest::newRow("colour display") << true << false << QByteArray("\xBC");
        QTest::newRow("mono display") << false << true << QByteArray("\xBC\xBC\xBC\xB0");
        QTest::newRow("no display") << false << false << QByteArray("\xBC\xBC\xBC\xB0\xB0\xB0");
    }
    void keepAlive()
    {
        QFETCH(bool, colourPresent);
        QFETCH(bool, monoPresent);
        QFETCH(QByteArray, devices);
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        // Presence changes only after connecting, so connectTo still sees the standard rig. The
        // recorder is then cleared so only the keep-alive's frames are counted.
        sim.setPresent(SimBus::ColourDisplay, colourPresent);
        sim.setPresent(SimBus::MonoDisplay, monoPresent);
        sim.recorder().clear();
        QMetaObject::invokeMethod(m_harness.worker, "RemoteSupportKeepAlive");
        QVERIFY(m_harness.waitIdle());
        QByteArray asked;
        for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In)) {
            if (std::uint8_t(frame.at(4)) == SimBus::Bridge)
                continue; // a ping after the request
            QCOMPARE(int(frame.at(5)), 3); // one EEPROM byte at address 0
            QCOMPARE(frame.mid(6, 4), QByteArray::fromHex("00000001"));
            asked.append(frame.at(4));
        }
        QCOMPARE(asked.toHex(), devices.toHex());
        // The keep-alive emits no result signal, whatever the displays answer.
        QVERIFY(m_results.isEmpty());
    }

private:
    // Owns the worker and the receiver object that the result connections use. cleanup stops it
    // after every test.
    WorkerHarness m_harness;
    // Every relay result in emission order, together with session start marks where a test adds
    // them. init clears it.
    QList<Result> m_results;
};

QTEST_GUILESS_MAIN(tst_RemoteRelay)
#include "tst_remoterelay.moc"
