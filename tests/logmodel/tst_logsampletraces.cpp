/*
 * Drives LogSample through table-driven Qt tests of its two chart accessors. valueByTraceId
 * returns a number for an id in metric or imperial units and reports validity through an
 * out-parameter. flagByTraceId fills two booleans, the first and second of a controller pair. Each
 * data function pairs an id with a Setup callback that writes fields of a fresh sample, and the
 * matching test builds that sample through makeSample and compares the results. Out-parameters are
 * seeded with the opposite of the expected value, so a call that leaves them untouched fails.
 */
#include "logmodel/logsample.h"

#include <QtTest>

#include <functional>

// The chart's view of a sample: numeric traces by id in metric and imperial units, and the flag
// traces with their controller pairs and firmware gates.

namespace {

using Setup = std::function<void(LogSample &)>;

// Firmware given to every sample; only the flag rows that test firmware gates pass another value.
constexpr int Firmware = 8001027;

// Constructs the sample with fixed arguments except firmware, then lets the row's callback fill
// fields; rows carrying an empty Setup skip the call and test the sample as constructed.
LogSample makeSample(const Setup &setup, int firmware = Firmware)
{
    LogSample s(2, firmware, 6);
    if (setup)
        setup(s);
    return s;
}

} // namespace

// Registers the callback type with Qt's meta-type system, which QTest::addColumn and QFETCH need
// in order to store and read a Setup column.
Q_DECLARE_METATYPE(Setup)

class TestLogSampleTraces : public QObject
{
    Q_OBJECT

private slots:
    void valueByTraceId_data();
    void valueByTraceId();
    void gasDensity_data();
    void gasDensity();
    void flagByTraceId_data();
    void flagByTraceId();
    void everyFlagIdReadsOnlyItsBits();
};

// Each row gives an id, the callback that prepares the sample, the expected metric and imperial
// values and the expected validity; ids outside every known trace must return 0 and still report
// valid.
void TestLogSampleTraces::valueByTraceId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<double>("metric");
    QTest::addColumn<double>("imperial");
    QTest::addColumn<bool>("valid");

    // Shared by many rows: ambient 2000 and surface 1000 give depth 10 in metric, and every cell
    // and measured value differs, so reading the wrong index shows up.
    const Setup ppo2 = [](LogSample &s) {
        s.m_hasPpo2Record = true;
        s.m_ambientPressure = 2000;
        s.m_surfacePressure = 1000;
        for (int i = 0; i < 3; ++i) {
            s.m_cellPpo2C1[i] = 1.1 + i / 100.0;
            s.m_cellPpo2C2[i] = 1.2 + i / 100.0;
        }
        s.m_measuredPpo2C1 = 1.15;
        s.m_measuredPpo2C2 = 1.25;
    };
    QTest::newRow("1 depth") << 1 << ppo2 << 10.0 << 32.568 << true;
    // Ambient below the surface value still expects depth 0, not a negative one, and stays valid
    // because the PPO2 record is present.
    QTest::newRow("1 depth above surface") << 1 << Setup([](LogSample &s) {
        s.m_hasPpo2Record = true;
        s.m_ambientPressure = 950;
    }) << 0.0 << 0.0 << true;
    // Without the PPO2 record the depth is still computed from ambient pressure, but it is
    // reported invalid.
    QTest::newRow("1 depth without PPO2 record")
        << 1 << Setup([](LogSample &s) { s.m_ambientPressure = 1500; }) << 5.0 << 5.0 * 3.2568
        << false;
    // Setpoint stays valid even with the PPO2 record absent, unlike depth and the cell readings.
    QTest::newRow("101 setpoint without PPO2 record")
        << 101 << Setup([](LogSample &s) { s.m_setpoint = 1.3; }) << 1.3 << 1.3 << true;
    // Ids 102 to 104 map to C1 cells 1 to 3 and ids 106 to 108 to C2 cells 1 to 3; 105 and 109 in
    // between are the measured values.
    for (int i = 0; i < 3; ++i) {
        QTest::newRow(qPrintable(QStringLiteral("%1 C1 cell %2").arg(102 + i).arg(i + 1)))
            << 102 + i << ppo2 << 1.1 + i / 100.0 << 1.1 + i / 100.0 << true;
        QTest::newRow(qPrintable(QStringLiteral("%1 C2 cell %2").arg(106 + i).arg(i + 1)))
            << 106 + i << ppo2 << 1.2 + i / 100.0 << 1.2 + i / 100.0 << true;
    }
    QTest::newRow("105 C1 measured") << 105 << ppo2 << 1.15 << 1.15 << true;
    QTest::newRow("109 C2 measured") << 109 << ppo2 << 1.25 << 1.25 << true;
    // The measured value reads 0 and invalid when the PPO2 record is absent.
    QTest::newRow("105 without PPO2 record") << 105 << Setup() << 0.0 << 0.0 << false;
    const Setup batteries = [](LogSample &s) {
        for (int i = 0; i < 4; ++i)
            s.m_batteryValue[i] = 4.0 + i / 4.0;
    };
    // Ids 201 to 204 return battery values 4.0, 4.25, 4.5 and 4.75 unchanged in both unit systems.
    for (int i = 0; i < 4; ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 battery").arg(201 + i)))
            << 201 + i << batteries << 4.0 + i / 4.0 << 4.0 + i / 4.0 << true;
    // 205 is accepted as a valid id but reads 0 even with all four batteries set.
    QTest::newRow("205 booster trace") << 205 << batteries << 0.0 << 0.0 << true;
    // Temperature converts as C × 1.8 + 32: 0 C gives 32 F and 20 C gives 68 F.
    QTest::newRow("401 at 0 C") << 401 << Setup() << 0.0 << 32.0 << true;
    QTest::newRow("401 at 20 C") << 401 << Setup([](LogSample &s) { s.m_ambientTemperature = 20; })
                                 << 20.0 << 68.0 << true;
    QTest::newRow("501 CNS") << 501 << Setup([](LogSample &s) { s.m_cns = 17; }) << 17.0 << 17.0
                             << true;
    QTest::newRow("502 OTU") << 502 << Setup([](LogSample &s) { s.m_otu = 33; }) << 33.0 << 33.0
                             << true;
    QTest::newRow("503 CO2") << 503 << Setup([](LogSample &s) { s.m_co2 = 4.5; }) << 4.5 << 4.5
                             << true;
    const Setup deco = [](LogSample &s) {
        s.m_hasDecoRecord = true;
        s.m_ceilingPressure = 1290;
        s.m_decoSurfacePressure = 1000;
    };
    QTest::newRow("601 ceiling") << 601 << deco << 3.2 << 3.2 * 3.2568 << true;
    // The ceiling is valid only with the Deco record flag set; the same pressures without it give
    // the same numbers but report invalid.
    QTest::newRow("601 without own Deco record") << 601 << Setup([](LogSample &s) {
        s.m_ceilingPressure = 1290;
        s.m_decoSurfacePressure = 1000;
    }) << 3.2 << 3.2 * 3.2568 << false;
    // Gradient factor is stored as a fraction and returned as a percent, so 0.8125 gives 81.25.
    QTest::newRow("602 gradient factor")
        << 602 << Setup([](LogSample &s) { s.m_gradientFactor = 0.8125; }) << 81.25 << 81.25
        << true;
    // Average depth uses the same scale as depth, (2500 − 1000) / 100 = 15, and needs no record
    // flag to be valid.
    QTest::newRow("603 average depth") << 603 << Setup([](LogSample &s) {
        s.m_averageAmbientPressure = 2500;
        s.m_surfacePressure = 1000;
    }) << 15.0 << 15.0 * 3.2568 << true;
    QTest::newRow("603 average depth above surface") << 603 << Setup() << 0.0 << 0.0 << true;
    // Ids 701 to 709 read scrubber temperatures 0 to 8 from mutable state, converted to Fahrenheit
    // for imperial; values start at −2.5 to cover negatives.
    for (int i = 0; i < 9; ++i) {
        const double celsius = -2.5 + i;
        QTest::newRow(qPrintable(QStringLiteral("%1 scrubber T%2").arg(701 + i).arg(i))) << 701
                + i << Setup([i, celsius](LogSample &s) {
            s.mutableState().m_scrubberTemperature[i] = celsius;
        }) << celsius << celsius * 1.8 + 32 << true;
    }
    // Ids just past each range's ends, plus zero, negative and large ids, must read 0 and valid
    // even when the sample holds data.
    for (int id : {0, 2, 100, 110, 200, 208, 402, 505, 604, 700, 710, 901, 2000, -1})
        QTest::newRow(qPrintable(QStringLiteral("%1 not a value trace").arg(id)))
            << id << ppo2 << 0.0 << 0.0 << true;
}

void TestLogSampleTraces::valueByTraceId()
{
    QFETCH(int, id);
    QFETCH(Setup, setup);
    QFETCH(double, metric);
    QFETCH(double, imperial);
    QFETCH(bool, valid);

    const LogSample s = makeSample(setup);
    // Seeding with the inverse of the expected flag proves the call writes isValid rather than
    // leaving it as it was.
    bool isValid = !valid;
    // A 1e-9 tolerance absorbs floating-point rounding in the unit conversions.
    QVERIFY(qAbs(s.valueByTraceId(id, true, isValid) - metric) < 1e-9);
    QCOMPARE(isValid, valid);
    isValid = !valid;
    QVERIFY(qAbs(s.valueByTraceId(id, false, isValid) - imperial) < 1e-9);
    QCOMPARE(isValid, valid);
}

void TestLogSampleTraces::gasDensity_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<double>("percent");

    // 28 x 2 bar x 100 / 2269.722 g/l as a share of 6.3 g/l.
    QTest::newRow("open circuit, no diluent, 2 bar") << Setup([](LogSample &s) {
        // Bit 3 of m_modeFlagsA selects the open-circuit rows, where each gas's partial pressure
        // is its fraction of ambient pressure.
        s.m_modeFlagsA = 0x08;
        s.m_ambientPressure = 2000;
    }) << 28.0 * 2 * 100 / 2269.722 / 6.3 * 100;
    // At 5 bar with 18% O2 and 45% He, the remaining 37% is nitrogen, giving terms 28 × 0.37 × 5,
    // 32 × 0.18 × 5 and 4 × 0.45 × 5.
    QTest::newRow("open circuit trimix 18/45 at 5 bar") << Setup([](LogSample &s) {
        s.m_modeFlagsA = 0x08;
        s.m_ambientPressure = 5000;
        s.m_diluentSelected = 2;
        s.mutableState().m_gasO2Percent[2] = 18;
        s.mutableState().m_gasHePercent[2] = 45;
    }) << (28 * 0.37 * 5 + 32 * 0.18 * 5 + 4 * 0.45 * 5) * 100 / 2269.722 / 6.3 * 100;
    // Closed circuit: 1.3 bar O2 from C1 (whose status is set), the rest shared 37:45.
    QTest::newRow("closed circuit, C1 reading") << Setup([](LogSample &s) {
        // 4 bar ambient less 1.3 bar O2 leaves 2.7 bar, split 37/82 to nitrogen and 45/82 to
        // helium from the diluent's 18/45 mix.
        s.m_ambientPressure = 4000;
        s.m_statusFlagsC1 = 0x20;
        s.m_measuredPpo2C1 = 1.3;
        s.m_measuredPpo2C2 = 0.7;
        s.m_diluentSelected = 0;
        s.mutableState().m_gasO2Percent[0] = 18;
        s.mutableState().m_gasHePercent[0] = 45;
    }) << (28 * 37 * 2.7 / 82 + 32 * 1.3 + 4 * 45 * 2.7 / 82) * 100 / 2269.722 / 6.3 * 100;
    // With the C1 status bit 0x20 clear, C2's 0.7 bar is used, and the remaining 0.3 bar at 1 bar
    // ambient is expected as nitrogen.
    QTest::newRow("closed circuit, C2 reading when C1 status is clear") << Setup([](LogSample &s) {
        s.m_ambientPressure = 1000;
        s.m_measuredPpo2C1 = 1.3;
        s.m_measuredPpo2C2 = 0.7;
    }) << (28 * 0.3 + 32 * 0.7) * 100 / 2269.722 / 6.3 * 100;
    // A diluent of 100% O2 leaves no inert share; the row expects 0, and the test also checks that
    // the result is finite.
    QTest::newRow("closed circuit, diluent without inert gas") << Setup([](LogSample &s) {
        s.m_ambientPressure = 2000;
        s.m_measuredPpo2C2 = 1.0;
        s.m_diluentSelected = 1;
        s.mutableState().m_gasO2Percent[1] = 100;
    }) << 0.0;
    // When PPO2 exceeds ambient no inert remainder is added, so only the 1.4 bar oxygen term
    // counts.
    QTest::newRow("closed circuit, PPO2 above ambient") << Setup([](LogSample &s) {
        s.m_ambientPressure = 1000;
        s.m_measuredPpo2C2 = 1.4;
    }) << 32 * 1.4 * 100 / 2269.722 / 6.3 * 100;
    QTest::newRow("diluent index out of range reads as pure nitrogen") << Setup([](LogSample &s) {
        s.m_modeFlagsA = 0x08;
        s.m_ambientPressure = 1000;
        s.m_diluentSelected = 12;
    }) << 28.0 * 100 / 2269.722 / 6.3 * 100;
}

void TestLogSampleTraces::gasDensity()
{
    QFETCH(Setup, setup);
    QFETCH(double, percent);

    const LogSample s = makeSample(setup);
    // Density is a percentage, so metric and imperial must agree and both must report valid.
    for (bool metric : {true, false}) {
        bool valid = false;
        const double value = s.valueByTraceId(504, metric, valid);
        QVERIFY2(qAbs(value - percent) < 1e-9,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(value).arg(percent)));
        QVERIFY(valid);
        QVERIFY(std::isfinite(value));
    }
}

// Each row gives an id, a callback, the firmware and the expected first and second outputs, which
// carry the C1 and C2 halves of paired traces; single traces must leave the second false.
void TestLogSampleTraces::flagByTraceId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");

    // Builds a callback that writes one byte field through a member pointer, so tables can name a
    // field and a bit.
    const auto field = [](quint8 LogSample::*member, int value) {
        return Setup([member, value](LogSample &s) { s.*member = quint8(value); });
    };
    // Ids 901 to 908 read bit n of each controller's error byte and ids 1001 to 1008 read bit n of
    // its status byte, C1 into the first output and C2 into the second.
    for (int bit = 0; bit < 8; ++bit) {
        QTest::newRow(qPrintable(QStringLiteral("%1 C1 error").arg(901 + bit)))
            << 901 + bit << field(&LogSample::m_errorsC1, 1 << bit) << Firmware << true << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 C2 error").arg(901 + bit)))
            << 901 + bit << field(&LogSample::m_errorsC2, 1 << bit) << Firmware << false << true;
        QTest::newRow(qPrintable(QStringLiteral("%1 C1 status").arg(1001 + bit)))
            << 1001 + bit << field(&LogSample::m_statusFlagsC1, 1 << bit) << Firmware << true
            << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 C2 status").arg(1001 + bit)))
            << 1001 + bit << field(&LogSample::m_statusFlagsC2, 1 << bit) << Firmware << false
            << true;
    }
    // Traces with one output, each reading one bit; ids do not follow bit order, so 913 reads bit
    // 4 of A while 914 reads bit 4 of B.
    const struct
    {
        int id;
        quint8 LogSample::*member;
        int bit;
    } single[] = {
        {909, &LogSample::m_displayErrorsA, 0}, {910, &LogSample::m_displayErrorsA, 1},
        {911, &LogSample::m_displayErrorsA, 2}, {912, &LogSample::m_displayErrorsA, 3},
        {913, &LogSample::m_displayErrorsA, 4}, {914, &LogSample::m_displayErrorsB, 4},
        {915, &LogSample::m_displayErrorsA, 6}, {916, &LogSample::m_displayErrorsB, 5},
        {917, &LogSample::m_displayErrorsA, 5}, {918, &LogSample::m_displayErrorsA, 7},
        {919, &LogSample::m_displayErrorsB, 1}, {920, &LogSample::m_displayErrorsB, 0},
        {921, &LogSample::m_displayErrorsB, 2}, {922, &LogSample::m_displayErrorsB, 3},
        {923, &LogSample::m_displayErrorsB, 6}, {924, &LogSample::m_displayErrorsB, 7},
        {925, &LogSample::m_displayErrorsC, 0}, {926, &LogSample::m_displayErrorsC, 1},
        {927, &LogSample::m_displayErrorsC, 2}, {928, &LogSample::m_displayErrorsC, 3},
        {929, &LogSample::m_displayErrorsC, 4}, {930, &LogSample::m_displayErrorsC, 5},
        {1101, &LogSample::m_modeFlagsA, 0},    {1102, &LogSample::m_modeFlagsA, 1},
        {1103, &LogSample::m_modeFlagsA, 2},    {1104, &LogSample::m_modeFlagsA, 3},
        {1106, &LogSample::m_modeFlagsA, 6},    {1107, &LogSample::m_modeFlagsA, 5},
        {1108, &LogSample::m_modeFlagsA, 7},    {1109, &LogSample::m_modeFlagsB, 0},
        {1110, &LogSample::m_modeFlagsB, 1},    {1111, &LogSample::m_modeFlagsB, 2},
        {1112, &LogSample::m_modeFlagsA, 4},    {1401, &LogSample::m_probeActivity, 6},
        {1402, &LogSample::m_probeActivity, 7},
    };
    for (const auto &row : single)
        QTest::newRow(qPrintable(QString::number(row.id)))
            << row.id << field(row.member, 1 << row.bit) << Firmware << true << false;

    // 1009 reads bit 0 of both controller config bytes, one per output.
    QTest::newRow("1009 B1 Master both") << 1009 << Setup([](LogSample &s) {
        s.m_controllerConfigC1 = 0x01;
        s.m_controllerConfigC2 = 0x01;
    }) << Firmware << true << true;
    // 1010 reads bit 1: only C2 has 0x02 set, so only the second output is set.
    QTest::newRow("1010 B2 Master C2 only") << 1010 << Setup([](LogSample &s) {
        s.m_controllerConfigC1 = 0x01;
        s.m_controllerConfigC2 = 0x02;
    }) << Firmware << false << true;

    // Bit 3 of mode flags B: "Manual Inject" before 3009022, "Gradual Setpoint Switch" from it.
    const Setup bit3 = field(&LogSample::m_modeFlagsB, 0x08);
    QTest::newRow("1105 manual inject on old firmware") << 1105 << bit3 << 3009021 << true << false;
    QTest::newRow("1105 manual inject on new firmware")
        << 1105 << bit3 << 3009022 << false << false;
    QTest::newRow("1113 gradual switch on old firmware")
        << 1113 << bit3 << 3009021 << false << false;
    QTest::newRow("1113 gradual switch on new firmware")
        << 1113 << bit3 << 3009022 << true << false;
    // Bits 5 to 7 of m_modeFlagsB, ids 1114 to 1116, read false below 3009022 and read their bit
    // from it.
    for (int bit = 5; bit <= 7; ++bit) {
        const Setup b = field(&LogSample::m_modeFlagsB, 1 << bit);
        QTest::newRow(qPrintable(QStringLiteral("%1 on old firmware").arg(1109 + bit)))
            << 1109 + bit << b << 3009021 << false << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 on new firmware").arg(1109 + bit)))
            << 1109 + bit << b << 3009022 << true << false;
    }

    // Each switch id is set by either of two bits: 1301 by 0x01 or 0x10, 1302 by 0x04 or 0x40,
    // 1303 by 0x02 or 0x20; the third row for each id sets other bits and must read false.
    const struct
    {
        int id;
        int switches;
        bool on;
    } switches[] = {{1301, 0x01, true}, {1301, 0x10, true}, {1301, 0x22, false},
                    {1302, 0x40, true}, {1302, 0x04, true}, {1302, 0x08, false},
                    {1303, 0x02, true}, {1303, 0x20, true}, {1303, 0x11, false}};
    for (const auto &row : switches)
        QTest::newRow(qPrintable(QStringLiteral("%1 switches %2").arg(row.id).arg(row.switches)))
            << row.id << field(&LogSample::m_switches, row.switches) << Firmware << row.on << false;

    // Sets every flag byte to 0xFF, so ids in the gaps between ranges prove they read no byte at
    // all.
    const Setup everything = [](LogSample &s) {
        for (quint8 LogSample::*member :
             {&LogSample::m_errorsC1, &LogSample::m_errorsC2, &LogSample::m_displayErrorsA,
              &LogSample::m_displayErrorsB, &LogSample::m_displayErrorsC,
              &LogSample::m_statusFlagsC1, &LogSample::m_statusFlagsC2, &LogSample::m_modeFlagsA,
              &LogSample::m_modeFlagsB, &LogSample::m_controllerConfigC1,
              &LogSample::m_controllerConfigC2, &LogSample::m_switches,
              &LogSample::m_probeActivity})
            s.*member = 0xFF;
    };
    for (int id : {0, 900, 931, 1000, 1011, 1100, 1117, 1300, 1304, 1403, 2000})
        QTest::newRow(qPrintable(QStringLiteral("%1 has no bits").arg(id)))
            << id << everything << Firmware << false << false;
}

void TestLogSampleTraces::flagByTraceId()
{
    QFETCH(int, id);
    QFETCH(Setup, setup);
    QFETCH(int, firmware);
    QFETCH(bool, first);
    QFETCH(bool, second);

    const LogSample s = makeSample(setup, firmware);
    // Seeding both outputs with the inverse proves flagByTraceId writes each of them.
    bool a = !first;
    bool b = !second;
    s.flagByTraceId(id, a, b);
    QCOMPARE(a, first);
    QCOMPARE(b, second);
}

void TestLogSampleTraces::everyFlagIdReadsOnlyItsBits()
{
    // With all flag bytes clear, no id reports a bit, and both outputs are always written.
    const LogSample s(2, Firmware, 6);
    // Starting both outputs true across ids 0 to 2000 checks that ids with no trace clear them as
    // well.
    for (int id = 0; id <= 2000; ++id) {
        bool a = true;
        bool b = true;
        s.flagByTraceId(id, a, b);
        QVERIFY2(!a && !b, qPrintable(QString::number(id)));
    }
}

QTEST_GUILESS_MAIN(TestLogSampleTraces)
#include "tst_logsampletraces.moc"
