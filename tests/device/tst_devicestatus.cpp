// Identification on connection against the simulated rebreather: the status sequence, what the
// record learns of each unit, the device status table, the logging format, and the lost Bridge.

#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"

#include <QtTest>

namespace {

constexpr std::uint8_t Display[] = {SimBus::MonoDisplay, SimBus::ColourDisplay};
constexpr std::uint8_t C1 = SimBus::C1;
constexpr std::uint8_t C2 = SimBus::C2;

using Version = std::array<std::uint8_t, 5>;
const Version V070003 = {0x01, 0x00, 0x07, 0x00, 0x03};
const Version V070002 = {0x01, 0x00, 0x07, 0x00, 0x02};
const Version V070100 = {0x01, 0x00, 0x07, 0x01, 0x00};
const Version V050012 = {0x01, 0x00, 0x05, 0x00, 0x12};

// One unit of a scenario; an empty serial number means the unit does not answer.
struct UnitSetup
{
    QString serial = QStringLiteral("12A345678901");
    Version version = V070003;
    QDate date = QDate(2023, 6, 14);
    int validity = 0;
};

struct Scenario
{
    int display = 2; // 0 none, 1 mono, 2 colour
    UnitSetup units[3];
};

void seed(DeviceSimulator &sim, const Scenario &s)
{
    // Both display addresses are made absent first, so only the display the scenario picks can
    // answer.
    sim.setPresent(SimBus::MonoDisplay, false);
    sim.setPresent(SimBus::ColourDisplay, false);
    // Slot 0 takes the mono address only for display 1; with display 0 the slot is skipped below,
    // so the colour address it holds is never seeded.
    const std::uint8_t ids[3]
        = {s.display == 1 ? SimBus::MonoDisplay : SimBus::ColourDisplay, C1, C2};
    for (int u = 0; u < 3; ++u) {
        if (u == 0 && s.display == 0)
            continue;
        // An empty serial number makes that unit absent instead of seeding it, which is how the
        // "absent" rows of connection_data are built.
        if (s.units[u].serial.isEmpty()) {
            sim.setPresent(ids[u], false);
            continue;
        }
        SimUnit unit;
        unit.serialNumber = s.units[u].serial;
        unit.codeVersion = s.units[u].version;
        unit.codeDate = s.units[u].date;
        unit.codeValidity = std::uint8_t(s.units[u].validity);
        SimRig::seedUnit(sim, ids[u], unit);
    }
    // The clock is present and set to the current time, so a seeded rig always has a readable
    // clock unless a test overrides it afterwards, as erasedClockIsAbsent does.
    sim.setPresent(SimBus::Rtc, true);
    sim.withBus([](SimBus &bus) { bus.setRtc(QDateTime::currentDateTime()); });
}

// Reads the status table that the status dialog reads; GetDeviceDetails fills every detail through
// out-parameters, but only the WorkerC::DeviceStatusEntries table entries are returned.
QList<int> statusTable(WorkerC *worker)
{
    bool p[4], sv[3], validity[3];
    QString serials[3], versions[3], dates[3];
    int table[WorkerC::DeviceStatusEntries];
    worker->GetDeviceDetails(p[0], p[1], p[2], p[3], serials[0], serials[1], serials[2], sv[0],
                             sv[1], sv[2], versions[0], versions[1], versions[2], dates[0],
                             dates[1], dates[2], validity[0], validity[1], validity[2], table);
    return QList<int>(std::begin(table), std::end(table));
}

} // namespace

// Registers Scenario with the meta-type system, which QTest::addColumn<Scenario> and QFETCH need.
Q_DECLARE_METATYPE(Scenario)

class tst_DeviceStatus : public QObject
{
    Q_OBJECT

private:
    // Returns false without opening if either start fails, and the harness is not started when the
    // simulator fails; otherwise it waits up to 20 s for the "open true" event.
    bool connectTo(DeviceSimulator &sim)
    {
        if (!sim.start() || !m_harness.start())
            return false;
        m_harness.open(sim.portPath());
        return QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000);
    }

private slots:
    // Runs once before any test function, so every test runs under the same application identity.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    // Runs after every test function and data row, so each one starts with a stopped harness; a
    // failed stop fails that test.
    void cleanup() { QVERIFY(m_harness.stop()); }

    // Each row gives a scenario, the last status event before "open true", and the expected table;
    // the rows put display, C1 and C2 in groups of four entries (serial, version, date, validity),
    // with 1 for a good entry.
    void connection_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("connected");
        QTest::addColumn<QList<int>>("table");

        // A successful connection reports status 5 followed by the display's serial number.
        const QString serial = QStringLiteral("status 5 12A345678901");
        const QList<int> allGood(12, 1);
        Scenario s;
        QTest::newRow("all agree") << s << serial << allGood;

        // Resetting to the defaults before each row keeps one row's changes out of the next.
        s = {};
        s.display = 1;
        QTest::newRow("mono display, all agree") << s << serial << allGood;

        s = {};
        s.display = 0;
        // With no display, entry 0 is 3 and the display's version and date entries are 2, and the
        // connection ends on status 7 with no serial number.
        QTest::newRow("no display")
            << s << "status 7" << QList<int> {3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};

        s = {};
        s.units[2].version = V070002;
        // A controller version that differs marks the display's version entry 2 and both
        // controllers' version entries 3.
        QTest::newRow("C2 version differs")
            << s << serial << QList<int> {1, 2, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1};

        s = {};
        s.units[0].version = V050012;
        // A differing display version only raises the display's own version entry to 2; the
        // controllers stay at 1.
        QTest::newRow("display version differs")
            << s << serial << QList<int> {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

        s = {};
        s.units[1].version = V070002;
        s.units[2].version = V070100;
        QTest::newRow("all versions differ")
            << s << serial << QList<int> {1, 2, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1};

        s = {};
        s.units[0].date = QDate(2022, 1, 2);
        QTest::newRow("display date differs")
            << s << serial << QList<int> {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};

        s = {};
        s.units[1].date = QDate(2022, 1, 2);
        // A differing C1 date marks the display date 2 and both controllers' dates 3, matching the
        // version pattern.
        QTest::newRow("C1 date differs")
            << s << serial << QList<int> {1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 3, 1};

        s = {};
        s.units[1].validity = 16;
        // A nonzero validity byte marks only that unit's validity entry, here C1's entry 7.
        QTest::newRow("C1 code invalid")
            << s << serial << QList<int> {1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1};

        s = {};
        s.units[0].validity = 255;
        QTest::newRow("display code invalid")
            << s << serial << QList<int> {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1};

        s = {};
        s.units[0].serial = QStringLiteral("12M345678901");
        // A display serial number of the wrong form gives status 6 instead of 5, and only entry 0
        // is marked.
        QTest::newRow("display serial of the wrong form")
            << s << "status 6" << QList<int> {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

        s = {};
        s.units[1].serial = QStringLiteral("12A999999999");
        // A controller serial number that differs from the display's marks the serial entry of all
        // three units 3.
        QTest::newRow("C1 serial differs")
            << s << serial << QList<int> {3, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1};

        s = {};
        s.units[2].serial.clear();
        // An absent unit marks its serial, version and date entries 3 but leaves its validity
        // entry at 1.
        QTest::newRow("C2 absent")
            << s << serial << QList<int> {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 1};

        s = {};
        s.units[1].serial.clear();
        s.units[2].serial.clear();
        QTest::newRow("display alone")
            << s << serial << QList<int> {1, 1, 1, 1, 3, 3, 3, 1, 3, 3, 3, 1};
    }

    // The sequence of a connection, and the table the status dialog reads.
    void connection()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, connected);
        QFETCH(QList<int>, table);

        DeviceSimulator sim;
        seed(sim, scenario);
        QVERIFY(connectTo(sim));
        // The reported overall device status is the largest table entry: 1 for "all agree", 3 for
        // "C1 serial differs".
        const int overall = *std::max_element(table.begin(), table.end());
        // The event list must match exactly and in order, so any extra or reordered event fails
        // the row.
        QCOMPARE(
            m_harness.events,
            QStringList({"status 2", "status 4", QStringLiteral("device status %1").arg(overall),
                         connected, "open true"}));
        QCOMPARE(statusTable(m_harness.worker), table);
        QVERIFY(WorkerCTestSeam(m_harness.worker).rbData()->IsValid());
    }

    void unitDetails()
    {
        DeviceSimulator sim;
        SimUnit unit;
        unit.hardwareConfig = 0x2A;
        unit.userName = QStringLiteral("A. Diver");
        unit.telephoneNumber = QStringLiteral("+44 1234 5678");
        unit.postCode = QStringLiteral("PL1 1AA");
        SimRig::seedStandard(sim, SimRig::ColourRig, unit);
        // A serial number followed by blanks and a byte outside the text range.
        QByteArray serial("12A345678  \x7F");
        sim.poke(SimBus::C1, SimBus::Flash, 0x2000 + 22, serial);
        // C2's bootloader block with day 0.
        sim.poke(SimBus::C2, SimBus::Flash, 0x20, QByteArray(1, '\0'));
        QVERIFY(connectTo(sim));

        const RBData *rb = WorkerCTestSeam(m_harness.worker).rbData();
        const RBDataUnit *display = rb->unit(SimBus::ColourDisplay);
        QCOMPARE(display->serialNumber, QStringLiteral("12A345678901"));
        QCOMPARE(display->hardwareConfig, std::uint8_t(0x2A));
        QCOMPARE(display->userName, QStringLiteral("A. Diver"));
        QCOMPARE(display->telephoneNumber, QStringLiteral("+44 1234 5678"));
        QCOMPARE(display->postCode, QStringLiteral("PL1 1AA"));
        QCOMPARE(display->codeVersionText, QStringLiteral("01.00.07.00.03"));
        QCOMPARE(display->codeVersionNumber, 7000003);
        // The code date text is written day/month/two-digit year, beside the QDate it is read
        // into.
        QCOMPARE(display->codeDateText, QStringLiteral("14/06/23"));
        QCOMPARE(display->codeDate, QDate(2023, 6, 14));
        QCOMPARE(display->bootloaderDateText, QStringLiteral("20/01/20"));
        QCOMPARE(display->bootloaderVersionText, QStringLiteral("0B.00.03.00.01"));
        QVERIFY(display->bootloaderDetailsValid);
        QVERIFY(display->codeValidity);
        QVERIFY(rb->GetRtcDateTime().isValid());
        QVERIFY(rb->GetEepromDateTime().isValid());
        QVERIFY(rb->GetPresent(SimBus::Rtc));
        QCOMPARE(rb->GetDisplayDeviceId(), std::uint8_t(SimBus::ColourDisplay));

        QCOMPARE(rb->unit(C1)->serialNumber, QStringLiteral("12A345678"));
        QCOMPARE(rb->unit(C2)->bootloaderDateText, QStringLiteral("Unknown"));
        QVERIFY(!rb->unit(C2)->bootloaderDetailsValid);
    }

    // Every flash read of C1 after its serial number and code version fails: the bootloader
    // block is unreadable, and so is everything after it, yet identification completes.
    void unreadableDetails()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        // The fault applies only to C1 and command 1; the version read before it takes effect is
        // still expected in the record, while the bootloader fields read "Invalid" and the user
        // name stays empty.
        sim.addFault(SimFault::make(SimFault::OverrideStatus, -1, SimBus::StatusFailed)
                         .onDevice(C1)
                         .onCommand(1)
                         .after(2));
        QVERIFY(connectTo(sim));
        const RBData *rb = WorkerCTestSeam(m_harness.worker).rbData();
        const RBDataUnit *c1 = rb->unit(C1);
        QCOMPARE(c1->bootloaderDateText, QStringLiteral("Invalid"));
        QCOMPARE(c1->bootloaderVersionText, QStringLiteral("Invalid"));
        QCOMPARE(c1->userName, QString());
        QCOMPARE(c1->codeVersionText, QStringLiteral("01.00.07.00.03"));
        // Identification still completes with status 5 and the display's serial number despite
        // C1's failed reads.
        QVERIFY(m_harness.events.contains("status 5 12A345678901"));
    }

    void loggingFormat_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("format");
        // Turns a Version into the 5-byte QByteArray the column holds, since Version has no
        // meta-type registration here.
        const auto v = [](const Version &x) {
            return QByteArray(reinterpret_cast<const char *>(x.data()), 5);
        };
        // Mono displays give format 0 for both versions; colour gives 1 below 07.00.03 and 2 at or
        // above it.
        QTest::newRow("mono 07.00.03") << 1 << v(V070003) << 0;
        QTest::newRow("mono 05.00.12") << 1 << v(V050012) << 0;
        QTest::newRow("colour 07.00.02") << 2 << v(V070002) << 1;
        QTest::newRow("colour 07.00.03") << 2 << v(V070003) << 2;
        QTest::newRow("colour 07.01.00") << 2 << v(V070100) << 2;
        QTest::newRow("colour 05.00.12") << 2 << v(V050012) << 1;
    }
    void loggingFormat()
    {
        QFETCH(int, display);
        QFETCH(QByteArray, version);
        QFETCH(int, format);
        DeviceSimulator sim;
        Scenario s;
        s.display = display;
        for (UnitSetup &u : s.units)
            std::copy(version.begin(), version.end(), u.version.begin());
        seed(sim, s);
        QVERIFY(connectTo(sim));
        QCOMPARE(WorkerCTestSeam(m_harness.worker).rbData()->GetLoggingFormat(), format);
    }

    // A clock whose registers read all 0xFF (stopped, never set) counts as absent.
    void erasedClockIsAbsent()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        sim.withBus([](SimBus &bus) { bus.setRtc(QDateTime()); });
        QVERIFY(connectTo(sim));
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->GetPresent(SimBus::Rtc));
        QVERIFY(m_harness.events.contains("status 5 12A345678901"));
    }

    void lostBridge()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        // Waiting for idle and then clearing the events means later checks see only what the pings
        // cause.
        QVERIFY(m_harness.waitIdle());
        m_harness.clear();
        // The pings that follow only ask the Bridge whether it is there. (How soon a lost
        // Bridge is reported is measured by bench_connect.)
        sim.recorder().clear();
        // Waits for at least two answers from the simulator, so the check below covers at least
        // two pings.
        QTRY_VERIFY_WITH_TIMEOUT(sim.recorder().count(SimRecorder::Out) >= 2, 20000);
        const QList<QByteArray> pings = sim.recorder().frames(SimRecorder::In);
        for (const QByteArray &request : pings) // the Bridge presence command
            QCOMPARE(request.left(10), QByteArray::fromHex("ac4b656cb80000000000"));
        // Delivers any queued events before asserting that the pings produced none.
        QCoreApplication::processEvents();
        QCOMPARE(m_harness.events, QStringList());

        sim.setBridgeLost(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness.events,
                                  QStringList({"status 8", "close true", "status 1"}), 20000);
        QVERIFY(!WorkerCTestSeam(m_harness.worker).comms()->IsPortOpen());
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->IsValid());
        // After the loss every table entry is 0, not 1, so the dialog shows nothing known.
        QCOMPARE(statusTable(m_harness.worker), QList<int>(WorkerC::DeviceStatusEntries, 0));
    }

    // A port that vanishes while nothing runs is noticed by the next ping, and what was known
    // of the unit goes with it.
    void vanishedPort()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        QVERIFY(connectTo(sim));
        QVERIFY(m_harness.waitIdle());
        m_harness.clear();
        sim.disconnectNow();
        QTRY_COMPARE_WITH_TIMEOUT(m_harness.events,
                                  QStringList({"status 8", "close true", "status 1"}), 20000);
        QVERIFY(!WorkerCTestSeam(m_harness.worker).comms()->IsPortOpen());
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->IsValid());
        // The Bridge and clock presence flags are cleared too, not only the record's validity.
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->GetPresent(SimBus::Bridge));
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->GetPresent(SimBus::Rtc));
        QCOMPARE(statusTable(m_harness.worker), QList<int>(WorkerC::DeviceStatusEntries, 0));
    }

    // A Bridge that did not identify at opening is identified when a ping finds it answering.
    void bridgeArrivingLater()
    {
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        // The Bridge answers command 12 with "device not found", so the first open fails and a
        // later ping brings the expected connection.
        sim.addFault(SimFault::make(SimFault::OverrideStatus, 1, SimBus::StatusDeviceNotFound)
                         .onDevice(SimBus::Bridge)
                         .onCommand(12));
        QVERIFY(sim.start() && m_harness.start());
        m_harness.open(sim.portPath());
        // Only status and open events are compared; the sequence shows the failed open ("status
        // 1", "open false") before identification by a later ping ends on status 5.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness.only({"status", "open"}),
                                  QStringList({"status 2", "status 1", "open false", "status 4",
                                               "status 5 12A345678901"}),
                                  5000);
    }

    void compareCodeVersions_data()
    {
        // Each row gives the display, C1 and C2 version texts and the result for each; results use
        // 1 for agreement, 2 for a display that disagrees with the controllers, and 3 for a
        // mismatch or a missing text.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("results");
        QTest::newRow("all equal") << QStringList {"a", "a", "a"} << QList<int> {1, 1, 1};
        QTest::newRow("display differs") << QStringList {"b", "a", "a"} << QList<int> {3, 1, 1};
        // A controller that differs marks both controllers 3 and the display 2.
        QTest::newRow("C2 differs") << QStringList {"a", "a", "b"} << QList<int> {2, 3, 3};
        QTest::newRow("C1 differs") << QStringList {"a", "b", "a"} << QList<int> {2, 3, 3};
        QTest::newRow("all differ") << QStringList {"a", "b", "c"} << QList<int> {3, 3, 3};
        // An empty text is marked 3 even when the other texts agree.
        QTest::newRow("display missing, equal")
            << QStringList {"", "a", "a"} << QList<int> {3, 1, 1};
        QTest::newRow("C1 missing, differ") << QStringList {"a", "", "b"} << QList<int> {3, 3, 3};
        QTest::newRow("one text") << QStringList {"a", "", ""} << QList<int> {1, 3, 3};
        QTest::newRow("none") << QStringList {"", "", ""} << QList<int> {3, 3, 3};
        // Comparison is case-sensitive: "A" and "a" count as different.
        QTest::newRow("case matters") << QStringList {"A", "a", "a"} << QList<int> {3, 1, 1};
    }
    void compareCodeVersions()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, results);
        int r[3] = {0, 0, 0};
        // The comparison must report success for every row, including rows where all texts are
        // empty.
        QVERIFY(
            WorkerCTestSeam::CompareCodeVersions(texts[0], texts[1], texts[2], r[0], r[1], r[2]));
        QCOMPARE(QList<int>(std::begin(r), std::end(r)), results);
    }

private:
    // One harness serves every test function; cleanup stops it after each one.
    WorkerHarness m_harness;
};

// Uses a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(tst_DeviceStatus)
#include "tests/support/workercseam.h"
#include "tst_devicestatus.moc"
