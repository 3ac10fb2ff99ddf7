#include "logmodel/vylogbattery.h"
#include "logmodel/vylogdps.h"
#include "logmodel/vylogsolenoidsample.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QtTest>

// The records a session keeps beside its samples: battery gauge reports, solenoid seconds and
// the depth-pressure sensor's reports.

namespace {

constexpr int LittleEndianFirmware = 8001026;
constexpr int BigEndianFirmware = 8001027;

// A battery gauge line with the words written in the byte order of `firmware` and the limit
// pairs in its order (maximum first from 8001027, minimum first before).
QString batteryLine(int firmware, int type = 0x41)
{
    const bool bigEndian = firmware >= BigEndianFirmware;
    LogLineBuilder b = LogLineBuilder::format23(type, 4096 * 12);
    const auto word = [&](int position, int value) {
        if (bigEndian)
            b.word(position, value);
        else
            b.wordLE(position, value);
    };
    word(10, 51200); // 4.0 V
    word(14, 25 * 256 + 128); // 25.5 °C
    word(18, 6000); // 3000 mAh
    word(22, 3000); // 1500 mAh
    word(26, 80 * 256); // 80 %
    word(30, 640); // 60 min
    if (bigEndian)
        b.hex(34, 204800, 8);
    else
        b.longLE(34, 204800);
    word(42, 8192); // 2.0
    word(46, 250); // 40.0
    const int maxFirst = bigEndian ? 0 : 2;
    const int minFirst = bigEndian ? 2 : 0;
    b.byte(50 + maxFirst, 45).byte(50 + minFirst, 5);
    b.byte(54 + maxFirst, 210).byte(54 + minFirst, 150);
    b.byte(58 + maxFirst, 0x7F).byte(58 + minFirst, 0x80);
    b.byte(62, 0x9C);
    return b.text();
}

} // namespace

class TestVyLogSideRecords : public QObject
{
    Q_OBJECT

private slots:
    void solenoidSample();
    void battery_data();
    void battery();
    void batteryWordOrder_data();
    void batteryWordOrder();
    void batteryCurrents_data();
    void batteryCurrents();
    void batteryBadHex();
    void batteryWrongLength();
    void dpsCoefficients();
    void dpsMeasurement();
    void dpsOtherType();
    void dpsWrongLength();
};

void TestVyLogSideRecords::solenoidSample()
{
    VyLogSolenoidSample sample;
    QCOMPARE(sample.m_time, 0.0);
    QVERIFY(!sample.m_state);
    sample.set(true, 12.5);
    QVERIFY(sample.m_state);
    QCOMPARE(sample.m_time, 12.5);
    sample.set(false, 13.5);
    QVERIFY(!sample.m_state);
    QCOMPARE(sample.m_time, 13.5);
}

void TestVyLogSideRecords::battery_data()
{
    QTest::addColumn<int>("firmware");
    QTest::newRow("least significant byte first") << LittleEndianFirmware;
    QTest::newRow("most significant byte first") << BigEndianFirmware;
}

void TestVyLogSideRecords::battery()
{
    QFETCH(int, firmware);

    VyLogBattery battery(firmware);
    battery.setData(batteryLine(firmware));
    QCOMPARE(battery.m_firmwareVersion, firmware);
    QCOMPARE(battery.m_time, 12.0);
    QCOMPARE(battery.m_averageCellVoltage, 4.0);
    QCOMPARE(battery.m_averageTemperature, 25.5);
    QCOMPARE(battery.m_fullCapacity, 3000.0);
    QCOMPARE(battery.m_remainingCapacity, 1500.0);
    QCOMPARE(battery.m_stateOfCharge, 80.0);
    QCOMPARE(battery.m_timeToEmpty, 60.0);
    QVERIFY(qAbs(battery.m_ageTimer - 204800 * 0.1758 / 3600) < 1e-9);
    QCOMPARE(battery.m_word42, 2.0);
    QCOMPARE(battery.m_word46, 40.0);
    QCOMPARE(battery.m_temperatureMax, 45.0);
    QCOMPARE(battery.m_temperatureMin, 5.0);
    QCOMPARE(battery.m_voltageMax, 4.2);
    QCOMPARE(battery.m_voltageMin, 3.0);
    QCOMPARE(battery.m_currentMax, 5080.0);
    QCOMPARE(battery.m_currentMin, -5080.0);
    QCOMPARE(int(battery.m_lastDataByte), 0x9C);
}

void TestVyLogSideRecords::batteryWordOrder_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("raw");

    QTest::newRow("8001026 reads 34 12 as 0x1234") << LittleEndianFirmware << 0x1234;
    QTest::newRow("8001027 reads 34 12 as 0x3412") << BigEndianFirmware << 0x3412;
}

void TestVyLogSideRecords::batteryWordOrder()
{
    QFETCH(int, firmware);
    QFETCH(int, raw);

    VyLogBattery battery(firmware);
    battery.setData(LogLineBuilder::format23(0x42).byte(10, 0x34).byte(12, 0x12).text());
    QCOMPARE(battery.m_averageCellVoltage, raw * 0.000078125);
}

void TestVyLogSideRecords::batteryCurrents_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("milliamps");

    QTest::newRow("0x00") << 0x00 << 0.0;
    QTest::newRow("0x01") << 0x01 << 40.0;
    QTest::newRow("0x7F") << 0x7F << 5080.0;
    QTest::newRow("0x80") << 0x80 << -5080.0;
    QTest::newRow("0xFE") << 0xFE << -40.0;
    QTest::newRow("0xFF") << 0xFF << 0.0;
}

void TestVyLogSideRecords::batteryCurrents()
{
    QFETCH(int, byte);
    QFETCH(double, milliamps);

    VyLogBattery battery(BigEndianFirmware);
    battery.setData(LogLineBuilder::format23(0x41).byte(58, byte).byte(60, byte).text());
    QCOMPARE(battery.m_currentMax, milliamps);
    QCOMPARE(battery.m_currentMin, milliamps);
    if (milliamps == 0.0)
        QVERIFY(!std::signbit(battery.m_currentMax)); // 0xFF is not a negative zero
}

void TestVyLogSideRecords::batteryBadHex()
{
    QString line = batteryLine(BigEndianFirmware);
    line.replace(18, 4, QStringLiteral("17G0")); // full capacity
    line.replace(54, 2, QStringLiteral(" 1")); // voltage maximum
    VyLogBattery battery(BigEndianFirmware);
    QTest::ignoreMessage(QtWarningMsg, "VyLogBattery::setData - Failed to parse some hex values");
    battery.setData(line);
    QCOMPARE(battery.m_fullCapacity, 0.0);
    QCOMPARE(battery.m_voltageMax, 0.0);
    // The other groups are stored.
    QCOMPARE(battery.m_averageCellVoltage, 4.0);
    QCOMPARE(battery.m_remainingCapacity, 1500.0);
    QCOMPARE(battery.m_voltageMin, 3.0);
    QCOMPARE(int(battery.m_lastDataByte), 0x9C);
}

void TestVyLogSideRecords::batteryWrongLength()
{
    for (const QString &line :
         {batteryLine(BigEndianFirmware).left(64), batteryLine(BigEndianFirmware) + "00"}) {
        VyLogBattery battery(BigEndianFirmware);
        battery.setData(line);
        QCOMPARE(battery.m_time, 0.0);
        QCOMPARE(battery.m_averageCellVoltage, 0.0);
        QCOMPARE(battery.m_currentMin, 0.0);
        QCOMPARE(int(battery.m_lastDataByte), 0);
    }
}

void TestVyLogSideRecords::dpsCoefficients()
{
    LogLineBuilder b = LogLineBuilder::format23(0x58, 4096 * 3 / 2);
    for (int i = 0; i < 4; ++i)
        b.word(10 + 4 * i, 0x1000 + i);
    for (int i = 0; i < 5; ++i)
        b.word(26 + 4 * i, 0xC000 + i);
    b.byte(46, 0xAB).word(48, 0x1111).word(52, 0x2222).word(56, 0xFFFF);
    VyLogDPS dps;
    dps.parse(b.text());
    QCOMPARE(dps.m_recordType, 88);
    QCOMPARE(dps.m_time, 1.5);
    QCOMPARE(dps.m_w1, 0x1000);
    QCOMPARE(dps.m_w4, 0x1003);
    QCOMPARE(dps.m_c1, 0xC000);
    QCOMPARE(dps.m_c5, 0xC004);
    QCOMPARE(dps.m_c6, 0xAB);
    QCOMPARE(dps.m_dT, 0x1111);
    QCOMPARE(dps.m_pOff, 0x2222);
    QCOMPARE(dps.m_pSens, 0xFFFF);
    // Measurement fields stay zero.
    QCOMPARE(dps.m_errorCode, 0);
    QCOMPARE(dps.m_temperature, 0.0);
}

void TestVyLogSideRecords::dpsMeasurement()
{
    const QString line = LogLineBuilder::format23(0x59, 4096 * 100)
                             .byte(10, 3)
                             .byte(12, 7)
                             .word(14, 0x8123)
                             .word(18, 0x00FA)
                             .word(22, 0x7000)
                             .word(26, 1013)
                             .hex(30, 0xABCDEF, 6)
                             .byte(36, 16)
                             .hex(38, 0x123456, 6)
                             .byte(44, 2)
                             .word(46, 1011)
                             .word(50, 1009)
                             .text();
    VyLogDPS dps;
    dps.parse(line);
    QCOMPARE(dps.m_recordType, 89);
    QCOMPARE(dps.m_time, 100.0);
    QCOMPARE(dps.m_errorCode, 3);
    QCOMPARE(dps.m_errorCount, 7);
    QCOMPARE(dps.m_rawTemperature, 0x8123);
    QCOMPARE(dps.m_temperature, 25.0);
    QCOMPARE(dps.m_rawPressure, 0x7000);
    QCOMPARE(dps.m_pressure, 1013.0);
    QCOMPARE(dps.m_pressureSum, 0xABCDEF);
    QCOMPARE(dps.m_sumCount, 16);
    QCOMPARE(dps.m_glitchPressure, 0x123456);
    QCOMPARE(dps.m_glitchCount, 2);
    QCOMPARE(dps.m_averagePressure, 1011.0);
    QCOMPARE(dps.m_surfacePressure, 1009.0);
    QCOMPARE(dps.m_w1, 0);

    // A group that is not hex reads as 0, the others are kept.
    QString damaged = line;
    damaged.replace(18, 4, QStringLiteral("00FZ"));
    VyLogDPS partial;
    partial.parse(damaged);
    QCOMPARE(partial.m_temperature, 0.0);
    QCOMPARE(partial.m_pressure, 1013.0);
}

void TestVyLogSideRecords::dpsOtherType()
{
    VyLogDPS dps;
    dps.parse(LogLineBuilder::format23(0x5A, 4096 * 2).word(10, 0x1234).word(18, 0x00FA).text());
    QCOMPARE(dps.m_recordType, 0x5A);
    QCOMPARE(dps.m_time, 2.0);
    QCOMPARE(dps.m_w1, 0);
    QCOMPARE(dps.m_errorCode, 0);
    QCOMPARE(dps.m_temperature, 0.0);
}

void TestVyLogSideRecords::dpsWrongLength()
{
    VyLogDPS dps;
    dps.parse(LogLineBuilder::format23(0x59, 4096).word(18, 0x00FA).text().left(64));
    QCOMPARE(dps.m_recordType, 0);
    QCOMPARE(dps.m_time, 0.0);
    QCOMPARE(dps.m_temperature, 0.0);
}

QTEST_GUILESS_MAIN(TestVyLogSideRecords)
#include "tst_vylogsiderecords.moc"
