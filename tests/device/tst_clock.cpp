// The clocks: the BCD registers of the real-time clock, reading for the clock dialog, the
// comparison at connection and the synchronisation with the PC clock, against the simulator.

#include "device/rtcregisters.h"
#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/devicesim/simscenario.h"
#include "tests/support/hangbound.h"
#include "tests/support/timezones.h"

#include <QtTest>

#include <chrono>
#include <ctime>

namespace {

constexpr std::uint8_t Display = SimBus::ColourDisplay;
constexpr std::uint32_t DisplayTimeAddress = 42;

QDateTime displayTime(const DeviceSimulator &sim)
{
    const QByteArray b = sim.peek(Display, SimBus::Eeprom, DisplayTimeAddress, 6);
    const auto u = [&b](int i) { return int(std::uint8_t(b.at(i))); };
    return QDateTime(QDate(2000 + u(2), u(1), u(0)), QTime(u(3), u(4), u(5)));
}

QDateTime simulatorClock(DeviceSimulator &sim)
{
    QDateTime now;
    sim.withBus([&now](SimBus &bus) { now = bus.rtcNow(); });
    return now;
}

// Whether `time` lies within [from, to], give or take a second: times read off the simulator's
// clock, whose time passes with the steady clock, against two looks at the computer's clock
// taken before and after. However long a loaded machine takes between the looks, a clock that
// is right lies between them.
bool between(const QDateTime &time, const QDateTime &from, const QDateTime &to)
{
    return time >= from.addSecs(-1) && time <= to.addSecs(1);
}

QString range(const QDateTime &time, const QDateTime &from, const QDateTime &to)
{
    return QStringLiteral("%1 not within %2 .. %3")
        .arg(time.toString(Qt::ISODateWithMs), from.toString(Qt::ISODateWithMs),
             to.toString(Qt::ISODateWithMs));
}

} // namespace

class tst_Clock : public QObject
{
    Q_OBJECT

private:
    enum ClockRuns { Running, Stopped };
    // Connects to a colour rig whose clock is set `offset` seconds off the PC clock. A stopped
    // clock keeps the time it was last set to, so what the worker wrote is read back as written.
    bool connectTo(DeviceSimulator &sim, qint64 offset, ClockRuns runs = Running)
    {
        SimRig::seedStandard(sim, SimRig::ColourRig);
        sim.withBus([offset, runs](SimBus &bus) {
            if (runs == Stopped)
                bus.setTimeSource([] { return std::chrono::steady_clock::time_point(); });
            bus.setRtc(QDateTime::currentDateTime().addSecs(offset));
        });
        if (!sim.start() || !m_harness.start())
            return false;
        m_harness.open(sim.portPath());
        return QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        qRegisterMetaType<QDateTime>();
    }
    void cleanup() { QVERIFY(m_harness.stop()); }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("registers");
        QTest::addColumn<bool>("honourInvalidBit");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime last(QDate(2099, 12, 31), QTime(23, 59, 59));
        QTest::newRow("end of 2099") << QByteArray::fromHex("59592331001299") << true << last;
        QTest::newRow("invalid bit, dialog read")
            << QByteArray::fromHex("D9592331001299") << true << QDateTime();
        QTest::newRow("invalid bit, connection check")
            << QByteArray::fromHex("D9592331001299") << false << last;
        QTest::newRow("month flags ignored") << QByteArray::fromHex("03050709008324") << true
                                             << QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3));
        QTest::newRow("month 13") << QByteArray::fromHex("00000001001324") << true << QDateTime();
        QTest::newRow("30 February")
            << QByteArray::fromHex("00000030000224") << true << QDateTime();
        QTest::newRow("hour bit 6 ignored") << QByteArray::fromHex("00004501000124") << true
                                            << QDateTime(QDate(2024, 1, 1), QTime(5, 0, 0));
        QTest::newRow("erased") << QByteArray(7, char(0xFF)) << false << QDateTime();
    }
    void decode()
    {
        QFETCH(QByteArray, registers);
        QFETCH(bool, honourInvalidBit);
        QFETCH(QDateTime, expected);
        const QDateTime t = RtcRegisters::decode(
            reinterpret_cast<const unsigned char *>(registers.constData()), honourInvalidBit);
        QCOMPARE(t.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(t, expected);
    }

    // A clock that shows a time inside the spring change's gap still gives a time.
    void timeInADaylightSavingGap()
    {
        VY_SKIP_WITHOUT_TIME_ZONE("Europe/Berlin");
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        // Local times convert with the zone in force when asked: convert before restoring it.
        const QDateTime t = RtcRegisters::localDateTime(QDate(2024, 3, 31), QTime(2, 30));
        const QDateTime inGap = t.toUTC();
        const QDateTime local = t;
        const QDateTime ordinary
            = RtcRegisters::localDateTime(QDate(2024, 3, 30), QTime(2, 30)).toUTC();
        qputenv("TZ", oldZone);
        ::tzset();
        QVERIFY(local.isValid());
        QCOMPARE(local.time(), QTime(3, 30));
        QCOMPARE(inGap, QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
        QCOMPARE(ordinary, QDateTime(QDate(2024, 3, 30), QTime(1, 30), Qt::UTC));
    }

    void encode_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("registers");
        QTest::newRow("9 March 2024") << QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3))
                                      << QByteArray::fromHex("03050709000324");
        QTest::newRow("end of 2099") << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))
                                     << QByteArray::fromHex("59592331001299");
        QTest::newRow("start of 2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))
                                       << QByteArray::fromHex("00000001000100");
    }
    void encode()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, registers);
        QCOMPARE(RtcRegisters::encode(time).toHex(), registers.toHex());
    }

    void readForTheDialog_data()
    {
        QTest::addColumn<bool>("invalidBit");
        QTest::newRow("running clock") << false;
        QTest::newRow("time not valid") << true;
    }
    void readForTheDialog()
    {
        QFETCH(bool, invalidBit);
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, -3600));
        sim.withBus([invalidBit](SimBus &bus) { bus.setRtcInvalid(invalidBit); });
        QList<QDateTime> shown;
        connect(m_harness.worker, &WorkerC::ClockDisplayDateTime, m_harness.receiver.get(),
                [&shown](const QDateTime &t) { shown.append(t); });
        const QDateTime before = QDateTime::currentDateTime();
        QMetaObject::invokeMethod(m_harness.worker, "ClockReadRTCDateTime");
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
        const QDateTime after = QDateTime::currentDateTime();
        if (invalidBit) {
            QVERIFY(!shown.first().isValid());
        } else {
            // An hour behind the computer's clock, at a moment while the read was on its way.
            const QDateTime from = before.addSecs(-3600);
            const QDateTime to = after.addSecs(-3600);
            QVERIFY2(between(shown.first(), from, to), qPrintable(range(shown.first(), from, to)));
        }
    }

    void readWhileBusyIsDropped()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, 0));
        int shown = 0;
        connect(m_harness.worker, &WorkerC::ClockDisplayDateTime, m_harness.receiver.get(),
                [&shown] { ++shown; });
        const int before = sim.requestsReceived();
        m_harness.worker->SetWorkInProgress(true);
        QMetaObject::invokeMethod(m_harness.worker, "ClockReadRTCDateTime");
        QMetaObject::invokeMethod(m_harness.worker, "ClockSynchronise");
        // Both requests have run once the worker reaches what was queued after them.
        auto reached = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(m_harness.worker, [reached] { *reached = true; });
        QTRY_VERIFY_WITH_TIMEOUT(reached->load(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(shown, 0);
        QCOMPARE(sim.requestsReceived(), before);
        m_harness.worker->SetWorkInProgress(false);
        QMetaObject::invokeMethod(m_harness.worker, "ClockReadRTCDateTime");
        QTRY_COMPARE_WITH_TIMEOUT(shown, 1, HangBoundMs);
    }

    void differenceAtConnection_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("raised");
        QTest::newRow("in step") << 0 << false;
        QTest::newRow("115 s ahead") << 115 << false;
        QTest::newRow("115 s behind") << -115 << false;
        QTest::newRow("125 s ahead") << 125 << true;
        QTest::newRow("125 s behind") << -125 << true;
        QTest::newRow("a day ahead") << 86400 << true;
    }
    void differenceAtConnection()
    {
        QFETCH(int, offset);
        QFETCH(bool, raised);
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, offset));
        QVERIFY(m_harness.waitIdle());
        QCoreApplication::processEvents();
        QCOMPARE(m_harness.events.contains("clock synch required"), raised);
        if (raised)
            QVERIFY2(qAbs(m_harness.lastClockDifference - offset) <= 2,
                     qPrintable(QString::number(m_harness.lastClockDifference)));
    }

    void synchronise_data()
    {
        QTest::addColumn<int>("clockOffset"); // clock against the PC clock, in seconds
        QTest::addColumn<int>("displayOffset"); // display against the clock; 9999: erased
        QTest::addColumn<bool>("clockInvalid");
        // The display afterwards, in seconds against the clock as newly set; or, where the old
        // clock was not valid and nothing tells how far the display is off, against the old one.
        QTest::addColumn<int>("expectedDisplayOffset");
        QTest::newRow("display 30 s behind the clock") << 500 << -30 << false << -30;
        QTest::newRow("display 10 s ahead of the clock") << -500 << 10 << false << 0;
        QTest::newRow("display erased") << 500 << 9999 << false << 0;
        QTest::newRow("clock not valid, display kept") << 0 << -4000 << true << -4000;
    }
    void synchronise()
    {
        QFETCH(int, clockOffset);
        QFETCH(int, displayOffset);
        QFETCH(bool, clockInvalid);
        QFETCH(int, expectedDisplayOffset);
        DeviceSimulator sim;
        // The unit's clock stands still, so it reads afterwards exactly what the worker set.
        QVERIFY(connectTo(sim, clockOffset, Stopped));
        QVERIFY(m_harness.waitIdle());

        const QDateTime clock = simulatorClock(sim);
        if (displayOffset == 9999)
            sim.poke(Display, SimBus::Eeprom, DisplayTimeAddress, QByteArray(6, char(0xFF)));
        else
            SimRig::seedDisplayTime(sim, Display, clock.addSecs(displayOffset));
        sim.withBus([clockInvalid](SimBus &bus) { bus.setRtcInvalid(clockInvalid); });

        const QDateTime before = QDateTime::currentDateTime();
        QMetaObject::invokeMethod(m_harness.worker, "ClockSynchronise");
        QVERIFY(m_harness.waitIdle());
        const QDateTime after = QDateTime::currentDateTime();

        // Set to the computer's time, a whole second, while the synchronisation ran.
        const QDateTime newClock = simulatorClock(sim);
        QCOMPARE(newClock.time().msec(), 0);
        QVERIFY2(between(newClock, before, after), qPrintable(range(newClock, before, after)));
        bool invalidAfter = true;
        sim.withBus([&invalidAfter](SimBus &bus) { invalidAfter = bus.isRtcInvalid(); });
        QVERIFY(!invalidAfter);

        const QDateTime display = displayTime(sim);
        QVERIFY(display.isValid());
        QVERIFY(display <= newClock);
        // The display was set from the second the clock was set to (within a second: the
        // correction is worked out from the old clock's whole seconds).
        const QDateTime oldClock = clock.addMSecs(-clock.time().msec());
        const qint64 off = (clockInvalid ? oldClock : newClock).secsTo(display);
        QVERIFY2(qAbs(off - expectedDisplayOffset) <= 1, qPrintable(QString::number(off)));
    }

    // A clock that refuses the write keeps the display's date-time as it was.
    void failedClockWriteLeavesTheDisplay()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, 500));
        QVERIFY(m_harness.waitIdle());
        const QByteArray before = sim.peek(Display, SimBus::Eeprom, DisplayTimeAddress, 6);
        sim.addFault(SimFault::make(SimFault::OverrideStatus, -1, SimBus::StatusFailed)
                         .onDevice(SimBus::Rtc)
                         .onCommand(10));
        QMetaObject::invokeMethod(m_harness.worker, "ClockSynchronise");
        QVERIFY(m_harness.waitIdle());
        QCOMPARE(sim.peek(Display, SimBus::Eeprom, DisplayTimeAddress, 6), before);
        // Not a single EEPROM write went to the display.
        for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In))
            QVERIFY(!(std::uint8_t(frame.at(4)) == Display && (frame.at(5) & 0x3F) == 4));
    }

    // The simulator's scenario sets a clock off the PC clock and its time-not-valid bit.
    void scenarioClock()
    {
        DeviceSimulator sim;
        QString error;
        QDateTime before = QDateTime::currentDateTime();
        QVERIFY2(
            SimScenario::applyText(QStringLiteral("rtc now+300\nrtc-invalid yes\n"), sim, &error),
            qPrintable(error));
        const QDateTime ahead = simulatorClock(sim);
        QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(between(ahead, before.addSecs(300), after.addSecs(300)),
                 qPrintable(range(ahead, before.addSecs(300), after.addSecs(300))));
        bool invalid = false;
        sim.withBus([&invalid](SimBus &bus) { invalid = bus.isRtcInvalid(); });
        QVERIFY(invalid);
        before = QDateTime::currentDateTime();
        QVERIFY(
            SimScenario::applyText(QStringLiteral("rtc now-60\nrtc-invalid no\n"), sim, &error));
        const QDateTime behind = simulatorClock(sim);
        after = QDateTime::currentDateTime();
        QVERIFY2(between(behind, before.addSecs(-60), after.addSecs(-60)),
                 qPrintable(range(behind, before.addSecs(-60), after.addSecs(-60))));
        QVERIFY(!SimScenario::applyText(QStringLiteral("rtc now+x\n"), sim, &error));
    }

private:
    WorkerHarness m_harness;
};

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
