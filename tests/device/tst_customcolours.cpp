// The colour display's custom colours against the simulator: reading the 128-byte block, and
// writing the enabled halves while the display keeps the rest, bytes 63 and 127 above all.

#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/hangbound.h"

#include <QtTest>

namespace {

// The colour display's device id. flashReads matches it against byte 4 of each frame the simulator
// received.
constexpr std::uint8_t Colour = SimBus::ColourDisplay;
constexpr std::uint32_t BlockAddress = 0x1380; // the display's custom-colour block
constexpr int BlockSize = 128;

// Fills the 128-byte block so that byte i is seed + 3·i, truncated to a char. For pattern(1), byte
// 63 is 190 and byte 127 is 382 mod 256 = 126. For pattern(100), they are 289 mod 256 = 33 and 481
// mod 256 = 225, so every test's block differs from the display at both kept bytes.
QByteArray pattern(int seed)
{
    QByteArray b(BlockSize, '\0');
    for (int i = 0; i < BlockSize; ++i)
        b[i] = char(seed + i * 3);
    return b;
}

// Reads of the colour display's flash that went over the line.
int flashReads(DeviceSimulator &sim)
{
    int n = 0;
    for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In))
        n += std::uint8_t(frame.at(4)) == Colour && frame.at(5) == 1 ? 1 : 0;
    return n;
}

} // namespace

class tst_CustomColours : public QObject
{
    Q_OBJECT

private:
    // The display's block is poked in before start, so the display holds m_display from the first
    // request on. The result connections are made before open, so no result can arrive unobserved.
    bool connectTo(DeviceSimulator &sim)
    {
        SimRig::seedStandard(sim, SimRig::ColourRig);
        sim.poke(Colour, SimBus::Flash, BlockAddress, m_display);
        if (!sim.start() || !m_harness.start())
            return false;
        connect(m_harness.worker, &WorkerC::GetCustomColorsResult, m_harness.receiver.get(),
                [this](const QByteArray &c) { m_read.append(c); });
        connect(m_harness.worker, &WorkerC::SetCustomColorsResult, m_harness.receiver.get(),
                [this](bool ok) { m_written.append(ok); });
        m_harness.open(sim.portPath());
        if (!QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000)
            || !m_harness.waitIdle())
            return false;
        // Clears the recorder once the harness is idle after opening, so flashReads counts only
        // the traffic the test itself causes.
        sim.recorder().clear();
        return true;
    }

    void set(bool custom1, bool custom2, const QByteArray &colors)
    {
        // Invokes the worker's slot by name. Its answer comes back through the
        // SetCustomColorsResult connection and lands in m_written.
        QMetaObject::invokeMethod(m_harness.worker, "SetCustomColors", Q_ARG(bool, custom1),
                                  Q_ARG(bool, custom2), Q_ARG(QByteArray, colors));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init()
    {
        // Every test function, and every data row, starts from the same display contents and empty
        // result lists.
        m_display = pattern(1);
        m_read.clear();
        m_written.clear();
    }
    void cleanup() { QVERIFY(m_harness.stop()); }

    void read()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim));
        QMetaObject::invokeMethod(m_harness.worker, "GetCustomColors");
        QTRY_COMPARE_WITH_TIMEOUT(m_read.size(), 1, HangBoundMs);
        QCOMPARE(m_read.first(), m_display);
    }

    void failedReadSendsNothing()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim));
        // after(1) lets the first flash read of the colour display through. drop(-1) then drops
        // every later one, so the first half arrives and the second half never does.
        sim.addFault(SimFault::drop(-1).onDevice(Colour).onCommand(1).after(1));
        QMetaObject::invokeMethod(m_harness.worker, "GetCustomColors");
        QVERIFY(m_harness.waitIdle());
        // Lets any queued result reach m_read before the emptiness check.
        QCoreApplication::processEvents();
        QVERIFY(m_read.isEmpty());
        QCOMPARE(flashReads(sim), 4); // the first half, then three tries at the second
    }

    void write_data()
    {
        QTest::addColumn<bool>("custom1");
        QTest::addColumn<bool>("custom2");
        QTest::addColumn<int>("reads");
        // reads is the number of flash reads the worker makes before writing. It is 2 unless both
        // halves are written. For example, "custom 1 only" expects 2 + 2 = 4 counted reads in all.
        QTest::newRow("custom 1 only") << true << false << 2;
        QTest::newRow("custom 2 only") << false << true << 2;
        QTest::newRow("both") << true << true << 0;
        QTest::newRow("neither") << false << false << 2;
    }
    void write()
    {
        QFETCH(bool, custom1);
        QFETCH(bool, custom2);
        QFETCH(int, reads);
        DeviceSimulator sim;
        QVERIFY(connectTo(sim));
        const QByteArray block = pattern(100); // its bytes 63 and 127 differ from the display's
        set(custom1, custom2, block);
        QTRY_COMPARE_WITH_TIMEOUT(m_written, QList<bool>({true}), HangBoundMs);

        // Only bytes 0 to 62 and 64 to 126 are ever taken from the new block. For "custom 2 only",
        // bytes 64 to 126 come from pattern(100) and everything else, bytes 63 and 127 included,
        // stays pattern(1).
        QByteArray expected = m_display;
        if (custom1)
            expected.replace(0, 63, block.left(63));
        if (custom2)
            expected.replace(64, 63, block.mid(64, 63));
        const QByteArray now = sim.peek(Colour, SimBus::Flash, BlockAddress, BlockSize);
        // Hex makes a failure show which byte differs.
        QCOMPARE(now.toHex(), expected.toHex());
        QCOMPARE(now.at(63), m_display.at(63));
        QCOMPARE(now.at(127), m_display.at(127));
        // Each half written once with read-back: the pre-reads plus two verification reads.
        QCOMPARE(flashReads(sim), reads + 2);
    }

    // The first half does not verify: false, and the second half is left alone.
    void firstHalfNotVerified()
    {
        DeviceSimulator sim;
        // The display accepts but drops writes to 0x1380 to 0x13BE, the first half. The whole
        // block must therefore be unchanged, so the second half was never written either.
        sim.ignoreWrites(Colour, SimBus::Flash, BlockAddress, BlockAddress + 62);
        QVERIFY(connectTo(sim));
        set(true, true, pattern(100));
        QTRY_COMPARE_WITH_TIMEOUT(m_written, QList<bool>({false}), HangBoundMs);
        QCOMPARE(sim.peek(Colour, SimBus::Flash, BlockAddress, BlockSize), m_display);
    }

    void secondHalfNotVerified()
    {
        DeviceSimulator sim;
        // Drops writes to 0x13C0 to 0x13FE. The first half lands, and from byte 63 on the display
        // keeps its old bytes.
        sim.ignoreWrites(Colour, SimBus::Flash, BlockAddress + 64, BlockAddress + 126);
        QVERIFY(connectTo(sim));
        const QByteArray block = pattern(100);
        set(true, true, block);
        QTRY_COMPARE_WITH_TIMEOUT(m_written, QList<bool>({false}), HangBoundMs);
        const QByteArray now = sim.peek(Colour, SimBus::Flash, BlockAddress, BlockSize);
        QCOMPARE(now.left(63), block.left(63));
        QCOMPARE(now.mid(63), m_display.mid(63));
    }

    void failedPreReadWritesNothing()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim));
        // With no after(), every flash read is dropped, the pre-read included. The 10 s bound
        // leaves room for the worker's retries.
        sim.addFault(SimFault::drop(-1).onDevice(Colour).onCommand(1));
        set(true, false, pattern(100));
        QTRY_COMPARE_WITH_TIMEOUT(m_written, QList<bool>({false}), 10000);
        QCOMPARE(sim.peek(Colour, SimBus::Flash, BlockAddress, BlockSize), m_display);
    }

    // A block too short for a half it should supply is refused before anything is written.
    void shortBlockIsRefused()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim));
        set(false, true, QByteArray(100, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(m_written, QList<bool>({false}), HangBoundMs);
        QCOMPARE(sim.peek(Colour, SimBus::Flash, BlockAddress, BlockSize), m_display);
    }

private:
    // m_harness owns the worker and the receiver the result lambdas run on. m_read and m_written
    // gather results in arrival order.
    WorkerHarness m_harness;
    QByteArray m_display;
    QList<QByteArray> m_read;
    QList<bool> m_written;
};

QTEST_GUILESS_MAIN(tst_CustomColours)
#include "tst_customcolours.moc"
