/*
 * Checks LogDiveHeader, which decodes the fixed-position hex lines of a dive log (format 1, or
 * formats 2-3) into header fields by record type; the tests read those fields back directly. The
 * helpers build lines with LogLineBuilder at character offsets, where each byte takes two
 * characters, and decodeLine receives the record type and the line. The header's format and
 * firmware number choose the layout and some optional fields. Some records depend on earlier ones:
 * a Post line's fitted-equipment byte decides whether CO2 values are read from a later
 * calibration, and the calibration time is worked out from the Power On time and counter.
 */
#include "logmodel/logdiveheader.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A firmware number for the tests that do not depend on a firmware threshold.
constexpr int Firmware = 8001027;
// Counter ticks per second, so 100 * TicksPerSecond stands for 100 seconds on the counter.
constexpr quint32 TicksPerSecond = 4096;

// A Power On (type 0) or Power Off (type 0x7F) line of formats 2-3 whose later fields start at
// `base`: 10 in format 2, 14 in format 3 (after the counter's upper 16 bits at 10-13).
QString powerLine(int type, int format, quint32 frcTicks)
{
    const int base = format == 3 ? 14 : 10;
    LogLineBuilder b = LogLineBuilder::format23(type, frcTicks);
    if (format == 3)
        b.wordLE(10, 0x0001);
    // The date-time takes twelve characters, so the six-digit counters start at base + 12 and base
    // + 18.
    b.dateTime(base, 2021, 3, 5, 10, 0, 0)
        .hex(base + 12, 123456, 6)
        .hex(base + 18, 65432, 6)
        .word(base + 24, 4321)
        .byte(base + 28, 0x5A);
    // The eight bytes take two characters each, from base + 30 to base + 45, and the extra byte
    // follows at base + 46.
    for (int i = 0; i < 8; ++i)
        b.byte(base + 30 + 2 * i, 0x10 + i);
    b.byte(base + 46, 0x77);
    return b.text();
}

// A format-1 Power On line with its single setting byte at 30; firmware decides whether that byte
// is read as setting A or setting B.
QString format1PowerOn(int settingByte)
{
    return LogLineBuilder::format1(0x00)
        .dateTime(2, 2021, 3, 5, 10, 0, 0)
        .hex(14, 1000, 6)
        .hex(20, 500, 6)
        .word(26, 77)
        .byte(30, settingByte)
        .text();
}

// A formats 2-3 Post line; `equipment` is the fitted-equipment slot (bit 5: CO2 sensor).
QString format23Post(int equipment, int byte34 = 0)
{
    return LogLineBuilder::format23(0x01)
        .byte(10, 0xA0)
        .byte(12, 0xA1)
        .byte(14, 0xA2)
        .byte(16, 0xA3)
        .byte(18, 0xA4)
        .byte(20, 0xA5)
        .byte(22, equipment)
        .byte(24, 0xA8)
        .word(26, 1013)
        .word(30, -35)
        .byte(34, byte34)
        .text();
}

// A formats 2-3 Calib. Comb. (type 2) or Calib. O2 (type 0x52) line with CO2 values from 34.
QString format23Calibration(int type, quint32 frcTicks)
{
    // From 10 the line holds ambient pressure 1009, temperature 215 (read as 21.5), oxygen percent
    // 99, six cell bytes read as hundredths and an error byte at 32. From 34 it holds the CO2
    // acknowledgement, a five-digit zero offset, an error count, three readings and an ambient
    // pressure.
    return LogLineBuilder::format23(type, frcTicks)
        .word(10, 1009)
        .word(14, 215)
        .byte(18, 99)
        .byte(20, 101)
        .byte(22, 102)
        .byte(24, 103)
        .byte(26, 104)
        .byte(28, 105)
        .byte(30, 106)
        .byte(32, 0x02)
        .byte(34, 0x06)
        .bytes(36, "12345")
        .byte(46, 3)
        .word(48, 400)
        .word(52, 410)
        .word(56, 123)
        .word(60, 1011)
        .text();
}

// The diagnostic messages written while it lives, whatever their level.
class MessagesWritten
{
public:
    // Only one instance can collect at a time, because the handler is a plain function that
    // reaches the list through a single static pointer.
    MessagesWritten()
    {
        s_messages = &m_messages;
        // The handler installed before is kept so the destructor can reinstall it.
        m_previous = qInstallMessageHandler(collect);
    }
    ~MessagesWritten()
    {
        qInstallMessageHandler(m_previous);
        s_messages = nullptr;
    }
    QStringList containing(const QString &text) const { return m_messages.filter(text); }

private:
    // collect does not pass messages on, so while an instance lives they reach its list only and
    // not the console.
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_messages)
            s_messages->append(message);
    }

    static inline QStringList *s_messages = nullptr;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestLogDiveHeader : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void powerOnSameInFormats2And3();
    void powerOffSameInFormats2And3();
    void powerOnExtraFromFirmware();
    void format1PowerOnSetting_data();
    void format1PowerOnSetting();
    void format1PowerOff();
    void postFormat1();
    void postFormats23();
    void calibrationTime_data();
    void calibrationTime();
    void calibrationFormats23();
    void co2CalibrationWithCombinedRecord();
    void co2CalibrationRecord();
    void calibrationFormat1();
    void co2CalibrationFormat1();
    void startAndEndOfDiveFormat1();
    void startAndEndOfDiveFormats23();
    void previousDiveEnd_data();
    void previousDiveEnd();
    void firstDiveOfALogLoadsQuietly();
    void continuationReopensDive();
    void durationTexts_data();
    void durationTexts();
    void startTexts();
    void diverId();
    void scrubberAndPpo2Format1();
    void ppo2Formats23();
    void scrubberFormats23();
    void controllerConfiguration();
    void modeChangeDisplayErrors();
    void batteryCapture();
    void dpsMeasurementFirstOnly();
    void ignoredLines();
    void germanLocaleGivesSameTexts();
};

// A new header keeps its format and firmware and otherwise starts empty: setting A defaults to 10,
// times are invalid or null, no record is present and the start texts are empty.
void TestLogDiveHeader::defaults()
{
    const LogDiveHeader h(2, Firmware);
    QCOMPARE(h.m_loggingFormat, 2);
    QCOMPARE(h.m_firmwareVersion, Firmware);
    QCOMPARE(h.m_powerOnSettingA, 10);
    QVERIFY(h.m_calibrationTime.isNull());
    QVERIFY(!h.m_powerOnTime.isValid());
    QVERIFY(!h.m_startOfDiveTime.isValid());
    QVERIFY(h.m_diverId.isEmpty());
    QVERIFY(!h.hasRecord(8));
    QVERIFY(!h.hasRecord(127));
    QCOMPARE(h.maxDepth(), 0.0);
    QCOMPARE(h.startDateText(), QString());
    QCOMPARE(h.startTimeText(), QString());
}

// A counter of 100 * 4096 ticks reads as 100.0 seconds. Both formats give the same fields,
// although format 3 places them four characters later.
void TestLogDiveHeader::powerOnSameInFormats2And3()
{
    LogDiveHeader f2(2, Firmware);
    LogDiveHeader f3(3, Firmware);
    f2.decodeLine(0, powerLine(0, 2, 100 * TicksPerSecond));
    f3.decodeLine(0, powerLine(0, 3, 100 * TicksPerSecond));
    for (const LogDiveHeader *h : {&f2, &f3}) {
        QVERIFY(h->m_hasPowerOn);
        QCOMPARE(h->m_powerOnFrcSeconds, 100.0);
        QVERIFY(h->m_powerOnTime.isValid());
        QCOMPARE(h->m_powerOnTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 0)));
        QCOMPARE(h->m_totalTimeSwitchedOn, 123456);
        QCOMPARE(h->m_totalDiveTime, 65432);
        QCOMPARE(h->m_elapsedOnTime, 4321);
        QCOMPARE(h->m_powerOnSettingB, 0x5A);
        QCOMPARE(h->m_powerOnSettingA, 10);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(h->m_powerOnBytes[i]), 0x10 + i);
        QVERIFY(h->m_hasPowerOnExtra);
        QCOMPARE(h->m_powerOnExtra, 0x77);
    }
}

void TestLogDiveHeader::powerOffSameInFormats2And3()
{
    LogDiveHeader f2(2, Firmware);
    LogDiveHeader f3(3, Firmware);
    f2.decodeLine(127, powerLine(0x7F, 2, 0));
    f3.decodeLine(127, powerLine(0x7F, 3, 0));
    // A Power Off line fills its own set of fields and hasRecord(127), and does not mark a Power
    // On.
    for (const LogDiveHeader *h : {&f2, &f3}) {
        QVERIFY(h->m_hasPowerOff);
        QVERIFY(h->hasRecord(127));
        QCOMPARE(h->m_powerOffTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 0)));
        QCOMPARE(h->m_powerOffTotalTimeSwitchedOn, 123456);
        QCOMPARE(h->m_powerOffTotalDiveTime, 65432);
        QCOMPARE(h->m_powerOffElapsedOnTime, 4321);
        QCOMPARE(h->m_powerOffByte, 0x5A);
        QVERIFY(!h->m_hasPowerOn);
    }
    // Read with the other format's layout the same content gives other values.
    LogDiveHeader wrong(2, Firmware);
    // Read with format-2 positions, every field of a format-3 line is four characters off, so the
    // totals differ; the layout follows the header's format.
    wrong.decodeLine(127, powerLine(0x7F, 3, 0));
    QVERIFY(wrong.m_powerOffTotalTimeSwitchedOn != 123456);
}

// The extra byte is read only from firmware 7001015 on. On 7001014 the byte stays 0 and its flag
// stays false.
void TestLogDiveHeader::powerOnExtraFromFirmware()
{
    LogDiveHeader old(2, 7001014);
    old.decodeLine(0, powerLine(0, 2, 0));
    QVERIFY(!old.m_hasPowerOnExtra);
    QCOMPARE(old.m_powerOnExtra, 0);
    LogDiveHeader current(2, 7001015);
    current.decodeLine(0, powerLine(0, 2, 0));
    QVERIFY(current.m_hasPowerOnExtra);
    QCOMPARE(current.m_powerOnExtra, 0x77);
}

void TestLogDiveHeader::format1PowerOnSetting_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("settingA");
    QTest::addColumn<int>("settingB");

    // Up to 5000039 the byte at 30 is setting A and setting B stays 0. From 5000040 the byte is
    // setting B, while setting A keeps its default of 10.
    QTest::newRow("5000039") << 5000039 << 0x33 << 0;
    QTest::newRow("5000040") << 5000040 << 10 << 0x33;
}

void TestLogDiveHeader::format1PowerOnSetting()
{
    QFETCH(int, firmware);
    QFETCH(int, settingA);
    QFETCH(int, settingB);

    LogDiveHeader h(1, firmware);
    h.decodeLine(0, format1PowerOn(0x33));
    QVERIFY(h.m_hasPowerOn);
    QCOMPARE(h.m_powerOnTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 0)));
    QCOMPARE(h.m_totalTimeSwitchedOn, 1000);
    QCOMPARE(h.m_totalDiveTime, 500);
    QCOMPARE(h.m_elapsedOnTime, 77);
    QCOMPARE(h.m_powerOnSettingA, settingA);
    QCOMPARE(h.m_powerOnSettingB, settingB);
}

void TestLogDiveHeader::format1PowerOff()
{
    LogDiveHeader h(1, Firmware);
    h.decodeLine(127,
                 LogLineBuilder::format1(0x7F)
                     .dateTime(2, 2021, 3, 5, 11, 30, 0)
                     .hex(14, 1060, 6)
                     .hex(20, 530, 6)
                     .word(26, 80)
                     .byte(30, 9)
                     .text());
    QVERIFY(h.hasRecord(127));
    QCOMPARE(h.m_powerOffTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(11, 30)));
    QCOMPARE(h.m_powerOffTotalTimeSwitchedOn, 1060);
    QCOMPARE(h.m_powerOffTotalDiveTime, 530);
    QCOMPARE(h.m_powerOffElapsedOnTime, 80);
    QCOMPARE(h.m_powerOffByte, 9);
}

// Nine bytes at 2 to 18 fill Post slots 0-6, 8 and 9, and slot 7 stays 0 in format 1. The
// temperature word 215 is read in tenths as 21.5.
void TestLogDiveHeader::postFormat1()
{
    LogDiveHeader h(1, Firmware);
    LogLineBuilder post = LogLineBuilder::format1(0x01);
    for (int i = 0; i < 9; ++i)
        post.byte(2 + 2 * i, 0xB0 + i);
    post.word(20, 1005).word(24, 215).byte(28, 0x42);
    h.decodeLine(1, post.text());
    QVERIFY(h.m_hasPost);
    const int postSlots[] = {0, 1, 2, 3, 4, 5, 6, 8, 9};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(h.m_postBytes[postSlots[i]]), 0xB0 + i);
    QCOMPARE(int(h.m_postBytes[7]), 0);
    QCOMPARE(h.m_postAmbientPressure, 1005.0);
    QCOMPARE(h.m_atmosphericPressure, 1005.0);
    QCOMPARE(h.m_postTemperature, 21.5);
    QCOMPARE(int(h.m_postByte28), 0x42);

    // A second Post changes nothing; a later calibration still sets the atmospheric pressure.
    h.decodeLine(1, LogLineBuilder::format1(0x01).word(20, 900).word(24, 100).text());
    QCOMPARE(h.m_postAmbientPressure, 1005.0);
    QCOMPARE(h.m_postTemperature, 21.5);
    QCOMPARE(int(h.m_postBytes[0]), 0xB0);
    // A format-1 calibration line (type 2) moves the atmospheric pressure to its own value, while
    // the Post pressure stays at 1005.
    h.decodeLine(2, LogLineBuilder::format1(0x02).word(2, 998).text());
    QCOMPARE(h.m_atmosphericPressure, 998.0);
    QCOMPARE(h.m_postAmbientPressure, 1005.0);
}

// In formats 2-3 the six bytes at 10-20 fill slots 0-5, the equipment byte at 22 goes to
// PostFittedEquipment, the byte at 24 goes to slot 8, and temperature -35 reads as -3.5. Only
// format 3 reads the byte at 34, into slot 7.
void TestLogDiveHeader::postFormats23()
{
    for (int format : {2, 3}) {
        LogDiveHeader h(format, Firmware);
        h.decodeLine(1, format23Post(0x60, 0x5C));
        QVERIFY(h.m_hasPost);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(h.m_postBytes[i]), 0xA0 + i);
        QCOMPARE(int(h.m_postBytes[LogDiveHeader::PostFittedEquipment]), 0x60);
        QCOMPARE(int(h.m_postBytes[8]), 0xA8);
        QCOMPARE(int(h.m_postBytes[9]), 0);
        QCOMPARE(h.m_postAmbientPressure, 1013.0);
        QCOMPARE(h.m_atmosphericPressure, 1013.0);
        QCOMPARE(h.m_postTemperature, -3.5);
        QCOMPARE(h.m_hasPostByte34, format == 3);
        QCOMPARE(int(h.m_postBytes[7]), format == 3 ? 0x5C : 0);
    }
}

// The calibration time is the power-on wall time plus the counter seconds from power-on to
// calibration, with fractions cut. For example, 10:00 + (400 - 100) s gives 10:05, 23:59 + 120 s
// wraps to 00:01, and 10:00 + (100 - 400) s goes back to 9:55.
void TestLogDiveHeader::calibrationTime_data()
{
    QTest::addColumn<QTime>("powerOn");
    QTest::addColumn<int>("powerOnSeconds");
    QTest::addColumn<double>("calibrationSeconds");
    QTest::addColumn<QTime>("expected");

    QTest::newRow("five minutes") << QTime(10, 0) << 100 << 400.0 << QTime(10, 5);
    QTest::newRow("fractions are cut") << QTime(10, 0) << 100 << 400.9 << QTime(10, 5);
    QTest::newRow("wraps at midnight") << QTime(23, 59) << 0 << 120.0 << QTime(0, 1);
    QTest::newRow("calibration before power-on counter")
        << QTime(10, 0) << 400 << 100.0 << QTime(9, 55);
}

void TestLogDiveHeader::calibrationTime()
{
    QFETCH(QTime, powerOn);
    QFETCH(int, powerOnSeconds);
    QFETCH(double, calibrationSeconds);
    QFETCH(QTime, expected);

    LogDiveHeader h(2, Firmware);
    h.decodeLine(0,
                 LogLineBuilder::format23(0x00, quint32(powerOnSeconds) * TicksPerSecond)
                     .dateTime(10, 2021, 3, 5, powerOn.hour(), powerOn.minute(), 0)
                     .text());
    h.decodeLine(2, format23Calibration(0x02, quint32(calibrationSeconds * TicksPerSecond)));
    QCOMPARE(h.m_calibrationTime, expected);
}

// A combined calibration (type 2) sets its flag and the atmospheric pressure. The cell bytes
// 101-106 read as 1.01-1.06 in two sets of three.
void TestLogDiveHeader::calibrationFormats23()
{
    LogDiveHeader h(2, Firmware);
    h.decodeLine(1, format23Post(0x00));
    h.decodeLine(2, format23Calibration(0x02, 0));
    QVERIFY(h.m_hasCombinedCalibration);
    QVERIFY(!h.m_hasO2Calibration);
    QCOMPARE(h.m_calibrationAmbientPressure, 1009.0);
    QCOMPARE(h.m_atmosphericPressure, 1009.0);
    QCOMPARE(h.m_calibrationTemperature, 21.5);
    QCOMPARE(h.m_calibrationOxygenPercent, 99.0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(h.m_calibrationCellsC1[i], (101 + i) / 100.0);
        QCOMPARE(h.m_calibrationCellsC2[i], (104 + i) / 100.0);
    }
    QCOMPARE(int(h.m_calibrationError), 2);
    // Without a valid power-on time there is no calibration time.
    QVERIFY(h.m_calibrationTime.isNull());

    // An O2 calibration (0x52) reads none of the CO2 values from 34 on, even with the CO2 sensor
    // bit set in the Post.
    LogDiveHeader o2(3, Firmware);
    o2.decodeLine(1, format23Post(0x20));
    o2.decodeLine(0x52, format23Calibration(0x52, 0));
    QVERIFY(o2.m_hasO2Calibration);
    QVERIFY(!o2.m_hasCombinedCalibration);
    QVERIFY(!o2.m_hasCo2Calibration);
    QCOMPARE(o2.m_co2ZeroOffset, 0);
    QCOMPARE(o2.m_atmosphericPressure, 1009.0);
}

// The Post must be decoded first, because its fitted-equipment byte decides whether the CO2 part
// of the calibration is read. The readings are kept as logged except pco2, which is in tenths: 123
// gives 12.3.
void TestLogDiveHeader::co2CalibrationWithCombinedRecord()
{
    LogDiveHeader fitted(2, Firmware);
    fitted.decodeLine(1, format23Post(LogDiveHeader::Co2SensorFitted));
    fitted.decodeLine(2, format23Calibration(0x02, 0));
    QVERIFY(fitted.m_hasCo2Calibration);
    QCOMPARE(int(fitted.m_co2AckChar), 0x06);
    QCOMPARE(fitted.m_co2ZeroOffset, 12345);
    QCOMPARE(fitted.m_co2CalErrors, 3);
    QCOMPARE(fitted.m_pco2Average, 400.0);
    QCOMPARE(fitted.m_pco2Fast, 410.0);
    QCOMPARE(fitted.m_pco2, 12.3);
    QCOMPARE(fitted.m_pambCo2, 1011.0);

    // Without the sensor the values are not read and the flag is cleared.
    LogDiveHeader notFitted(2, Firmware);
    // The flag is set beforehand, so the test shows that decoding clears it rather than merely
    // leaving it unset.
    notFitted.m_hasCo2Calibration = true;
    notFitted.decodeLine(1, format23Post(LogDiveHeader::ScrubberMonitorFitted));
    notFitted.decodeLine(2, format23Calibration(0x02, 0));
    QVERIFY(notFitted.m_hasCombinedCalibration);
    QVERIFY(!notFitted.m_hasCo2Calibration);
    QCOMPARE(notFitted.m_co2ZeroOffset, 0);
    QCOMPARE(notFitted.m_pco2, 0.0);
}

// The separate CO2 calibration record (0x53) sets its own flag instead of m_hasCo2Calibration, and
// adds a count of retries. Its pco2 of 55 reads as 5.5.
void TestLogDiveHeader::co2CalibrationRecord()
{
    const QString line = LogLineBuilder::format23(0x53)
                             .byte(10, 0x15)
                             .bytes(12, "09876")
                             .byte(22, 1)
                             .word(24, 300)
                             .word(28, 310)
                             .word(32, 55)
                             .word(36, 1002)
                             .byte(40, 4)
                             .text();
    LogDiveHeader fitted(3, Firmware);
    fitted.decodeLine(1, format23Post(0x20));
    fitted.decodeLine(0x53, line);
    QVERIFY(fitted.m_hasCo2CalibrationRecord);
    QVERIFY(!fitted.m_hasCo2Calibration);
    QCOMPARE(int(fitted.m_co2AckChar), 0x15);
    QCOMPARE(fitted.m_co2ZeroOffset, 9876);
    QCOMPARE(fitted.m_co2CalErrors, 1);
    QCOMPARE(fitted.m_pco2Average, 300.0);
    QCOMPARE(fitted.m_pco2Fast, 310.0);
    QCOMPARE(fitted.m_pco2, 5.5);
    QCOMPARE(fitted.m_pambCo2, 1002.0);
    QCOMPARE(fitted.m_co2RetriesRemaining, 4.0);

    LogDiveHeader notFitted(3, Firmware);
    // With no sensor bit in the Post, this record clears its preset flag and reads none of its
    // values.
    notFitted.m_hasCo2CalibrationRecord = true;
    notFitted.decodeLine(1, format23Post(0x00));
    notFitted.decodeLine(0x53, line);
    QVERIFY(!notFitted.m_hasCo2CalibrationRecord);
    QCOMPARE(notFitted.m_co2ZeroOffset, 0);
    QCOMPARE(notFitted.m_co2RetriesRemaining, 0.0);
}

// Format 1 puts pressure at 2, temperature at 6 (-5 reads as -0.5), oxygen percent at 10 and six
// cell bytes at 12-22. The calibration time comes from the bytes at 24, 26 and 28 as hour, minute
// and second, here 9:41:07.
void TestLogDiveHeader::calibrationFormat1()
{
    LogDiveHeader h(1, Firmware);
    LogLineBuilder b = LogLineBuilder::format1(0x02);
    b.word(2, 1011).word(6, -5).byte(10, 98);
    for (int i = 0; i < 6; ++i)
        b.byte(12 + 2 * i, 95 + i);
    b.byte(24, 9).byte(26, 41).byte(28, 7).byte(30, 0x01);
    h.decodeLine(2, b.text());
    QVERIFY(h.m_hasCombinedCalibration);
    QCOMPARE(h.m_calibrationAmbientPressure, 1011.0);
    QCOMPARE(h.m_atmosphericPressure, 1011.0);
    QCOMPARE(h.m_calibrationTemperature, -0.5);
    QCOMPARE(h.m_calibrationOxygenPercent, 98.0);
    QCOMPARE(h.m_calibrationCellsC1[0], 0.95);
    QCOMPARE(h.m_calibrationCellsC2[2], 1.0);
    QCOMPARE(h.m_calibrationTime, QTime(9, 41, 7));
    QCOMPARE(int(h.m_calibrationError), 1);

    // An hour out of range leaves no time.
    b.byte(24, 24);
    // Decoding the line again with hour 24 also clears the 9:41:07 set by the first decode.
    h.decodeLine(2, b.text());
    QVERIFY(h.m_calibrationTime.isNull());
}

// Format 1 carries its CO2 calibration in type 0x42 (66), which is read here with no Post line
// before it. Its pco2 of 77 reads as 7.7.
void TestLogDiveHeader::co2CalibrationFormat1()
{
    LogDiveHeader h(1, Firmware);
    h.decodeLine(66,
                 LogLineBuilder::format1(0x42)
                     .byte(2, 0x06)
                     .bytes(4, "12345")
                     .byte(14, 2)
                     .word(16, 500)
                     .word(20, 510)
                     .word(24, 77)
                     .word(28, 1001)
                     .text());
    QVERIFY(h.m_hasCo2Calibration);
    QCOMPARE(int(h.m_co2AckChar), 6);
    QCOMPARE(h.m_co2ZeroOffset, 12345);
    QCOMPARE(h.m_co2CalErrors, 2);
    QCOMPARE(h.m_pco2Average, 500.0);
    QCOMPARE(h.m_pco2Fast, 510.0);
    QCOMPARE(h.m_pco2, 7.7);
    QCOMPARE(h.m_pambCo2, 1001.0);
}

// A format-1 Start of Dive carries its own date-time, the previous dive's end, the dive number and
// a byte at 30.
void TestLogDiveHeader::startAndEndOfDiveFormat1()
{
    LogDiveHeader h(1, Firmware);
    h.decodeLine(3,
                 LogLineBuilder::format1(0x03)
                     .dateTime(2, 2021, 3, 5, 9, 7, 5)
                     .dateTime(14, 2021, 3, 4, 16, 30, 0)
                     .word(26, 321)
                     .byte(30, 0x0F)
                     .text());
    QVERIFY(h.m_hasStartOfDive);
    QCOMPARE(h.m_startOfDiveTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(9, 7, 5)));
    QCOMPARE(h.m_previousDiveEndTime.dateTime(), QDateTime(QDate(2021, 3, 4), QTime(16, 30)));
    QCOMPARE(h.m_diveNumber, 321);
    QCOMPARE(h.m_startOfDiveByte30, 0x0F);

    // The End of Dive words hold the dive time in seconds, the maximum depth in hundredths (4567
    // is 45.67) and two durations stored times 60 (3 becomes 180 and 62 becomes 3720).
    h.decodeLine(8,
                 LogLineBuilder::format1(0x08)
                     .dateTime(2, 2021, 3, 5, 10, 7, 5)
                     .word(14, 3600)
                     .word(18, 4567)
                     .word(22, 3)
                     .word(26, 62)
                     .text());
    QVERIFY(h.hasRecord(8));
    QCOMPARE(h.m_endOfDiveTime.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(10, 7, 5)));
    QCOMPARE(h.m_diveTimeSeconds, 3600);
    QCOMPARE(h.m_maxDepth, 45.67);
    QCOMPARE(h.maxDepth(), 45.67);
    QCOMPARE(h.m_endOfDiveDuration1, qint64(180));
    QCOMPARE(h.m_endOfDiveDuration2, qint64(3720));
}

// Formats 2-3 add a sequence number after the dive number and a surface pressure at 40. The end
// record repeats the dive and sequence numbers, and its depth word 2210 reads as 22.1.
void TestLogDiveHeader::startAndEndOfDiveFormats23()
{
    LogDiveHeader h(3, Firmware);
    h.decodeLine(3,
                 LogLineBuilder::format23(0x03)
                     .word(10, 1234)
                     .byte(14, 2)
                     .dateTime(16, 2024, 7, 1, 8, 0, 0)
                     .dateTime(28, 2024, 6, 30, 17, 0, 0)
                     .word(40, 1012)
                     .text());
    QVERIFY(h.m_hasStartOfDive);
    QCOMPARE(h.m_diveNumber, 1234);
    QCOMPARE(h.m_sequenceNumber, 2);
    QCOMPARE(h.m_startOfDiveTime.dateTime(), QDateTime(QDate(2024, 7, 1), QTime(8, 0)));
    QCOMPARE(h.m_previousDiveEndTime.dateTime(), QDateTime(QDate(2024, 6, 30), QTime(17, 0)));
    QCOMPARE(h.m_startSurfacePressure, 1012.0);

    h.decodeLine(8,
                 LogLineBuilder::format23(0x08)
                     .word(10, 1234)
                     .byte(14, 3)
                     .dateTime(16, 2024, 7, 1, 9, 0, 0)
                     .word(28, 3605)
                     .word(32, 2210)
                     .text());
    QVERIFY(h.hasRecord(8));
    QCOMPARE(h.m_endDiveNumber, 1234);
    QCOMPARE(h.m_endSequenceNumber, 3);
    QCOMPARE(h.m_endOfDiveTime.dateTime(), QDateTime(QDate(2024, 7, 1), QTime(9, 0)));
    QCOMPARE(h.m_diveTimeSeconds, 3605);
    QCOMPARE(h.maxDepth(), 22.1);
}

// Every case runs for all three formats. An all-zero field passes without a message, while a field
// with only its seconds set is reported like any other date that does not exist.
void TestLogDiveHeader::previousDiveEnd_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("field"); // the twelve characters of the previous dive's end
    QTest::addColumn<QDateTime>("expected"); // null: not valid
    QTest::addColumn<QString>("message"); // the diagnostic message, or none
    for (const int format : {1, 2, 3}) {
        const QByteArray f = "format " + QByteArray::number(format) + ", ";
        // A unit's first dive has no dive before it: the field is left at zeros.
        QTest::newRow(f + "no previous dive") << format << "000000000000" << QDateTime() << "";
        QTest::newRow(f + "previous dive")
            << format << "1E0618110000" << QDateTime(QDate(2024, 6, 30), QTime(17, 0)) << "";
        // Dates that do not exist are still reported, in the words of any other date-time.
        QTest::newRow(f + "30 February")
            << format << "1E0218110000" << QDateTime() << "Invalid log datetime: 24 2 30 17 0 0";
        QTest::newRow(f + "day and month zero")
            << format << "000018110000" << QDateTime() << "Invalid log datetime: 24 0 0 17 0 0";
        QTest::newRow(f + "only the second set")
            << format << "000000000001" << QDateTime() << "Invalid log datetime: 0 0 0 0 0 1";
    }
}

void TestLogDiveHeader::previousDiveEnd()
{
    QFETCH(int, format);
    QFETCH(QString, field);
    QFETCH(QDateTime, expected);
    QFETCH(QString, message);
    LogLineBuilder line
        = format == 1 ? LogLineBuilder::format1(0x03) : LogLineBuilder::format23(0x03);
    // The previous dive's end starts at 14 in format 1 and at 28 in formats 2-3, twelve characters
    // after the dive's own start.
    const int position = format == 1 ? 14 : 28;
    line.dateTime(format == 1 ? 2 : 16, 2024, 7, 1, 8, 0, 0).raw(position, field);
    LogDiveHeader h(format, Firmware);
    // An earlier value goes whatever the line holds.
    h.m_previousDiveEndTime.set(20, 1, 1, 0, 0, 0);
    // Messages are captured only around the decode, and the filter keeps just the invalid-date
    // lines, so the check sees exactly one message or none.
    const MessagesWritten written;
    h.decodeLine(3, line.text());
    QCOMPARE(written.containing(QStringLiteral("Invalid log datetime")),
             message.isEmpty() ? QStringList() : QStringList {message});
    QCOMPARE(h.m_previousDiveEndTime.isValid(), expected.isValid());
    QCOMPARE(h.m_previousDiveEndTime.dateTime(), expected);
    // The dive's own start time must decode whatever the previous-end field holds.
    QCOMPARE(h.m_startOfDiveTime.dateTime(), QDateTime(QDate(2024, 7, 1), QTime(8, 0)));
}

void TestLogDiveHeader::firstDiveOfALogLoadsQuietly()
{
    // The first dive a unit logs, and a second one after it, loaded as any log is.
    for (const int format : {1, 3}) {
        DiveLogBuilder log(format);
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 600;
        dive.sampleInterval = 10;
        // Two equal dives are added so that the second one has a real previous end to compare with
        // the builder's record of the first.
        log.addDive(dive).addDive(dive);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dives.ccl"));
        QVERIFY(log.writeText(path));
        const MessagesWritten written;
        VyLog loaded;
        QCOMPARE(loaded.loadFile(path), 0);
        QCOMPARE(written.containing(QStringLiteral("Invalid log datetime")), QStringList());
        // Each dive loads as its own session, whose first header is checked.
        QCOMPARE(loaded.sessions().size(), 2);
        const LogDiveHeader *first = loaded.sessions().at(0)->diveHeaders().first();
        const LogDiveHeader *second = loaded.sessions().at(1)->diveHeaders().first();
        QVERIFY(!first->m_previousDiveEndTime.isValid());
        QCOMPARE(second->m_previousDiveEndTime.dateTime(), log.truth().at(0).endOfDive);
    }
}

// A continuation record (0x13, 19) after an End of Dive removes that record: hasRecord(8) turns
// false, the depth returns to 0 and the duration text to "Not logged". A later End of Dive
// restores them. The depth word 1500 reads as 15.0.
void TestLogDiveHeader::continuationReopensDive()
{
    for (int format : {1, 2}) {
        LogDiveHeader h(format, Firmware);
        const QString end = format == 1
            ? LogLineBuilder::format1(0x08).word(18, 1500).word(22, 3).text()
            : LogLineBuilder::format23(0x08).word(32, 1500).text();
        const QString continuation = format == 1 ? LogLineBuilder::format1(0x13).text()
                                                 : LogLineBuilder::format23(0x13).text();
        h.decodeLine(8, end);
        QVERIFY(h.hasRecord(8));
        QCOMPARE(h.maxDepth(), 15.0);
        h.decodeLine(19, continuation);
        QVERIFY(!h.hasRecord(8));
        QCOMPARE(h.maxDepth(), 0.0);
        QCOMPARE(h.endOfDiveDuration1Text(), QStringLiteral("Not logged"));
        h.decodeLine(8, end);
        QVERIFY(h.hasRecord(8));
        QCOMPARE(h.maxDepth(), 15.0);
    }
}

// The first duration prints as the stored value divided by 60, a colon and the remainder in two
// digits, so 0xFFFF gives 65535:00. A second duration of 0 prints "Invalid".
void TestLogDiveHeader::durationTexts_data()
{
    QTest::addColumn<int>("first"); // as logged (the header stores x 60)
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("secondText");

    QTest::newRow("3 and 0") << 3 << 0 << "3:00 hh:mm"
                             << "Invalid";
    QTest::newRow("125") << 125 << 1 << "125:00 hh:mm"
                         << "1:00 hh:mm";
    QTest::newRow("largest") << 0xFFFF << 0 << "65535:00 hh:mm"
                             << "Invalid";
}

void TestLogDiveHeader::durationTexts()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, firstText);
    QFETCH(QString, secondText);

    // Before any End of Dive, both texts read "Not logged".
    LogDiveHeader h(1, Firmware);
    QCOMPARE(h.endOfDiveDuration1Text(), QStringLiteral("Not logged"));
    QCOMPARE(h.endOfDiveDuration2Text(), QStringLiteral("Not logged"));
    h.decodeLine(8, LogLineBuilder::format1(0x08).word(22, first).word(26, second).text());
    QCOMPARE(h.endOfDiveDuration1Text(), firstText);
    QCOMPARE(h.endOfDiveDuration2Text(), secondText);

    // Minutes and seconds of a value that is not a whole number of minutes.
    h.m_endOfDiveDuration1 = 125;
    // A stored value of 125 is 2 * 60 + 5, so it prints as "2:05".
    QCOMPARE(h.endOfDiveDuration1Text(), QStringLiteral("2:05 hh:mm"));
}

// The date text uses the full month name, and the time has no leading zero on the hour. A second
// Start of Dive in 2003, below the lower limit, replaces the valid time, and both texts become
// empty.
void TestLogDiveHeader::startTexts()
{
    LogDiveHeader h(2, Firmware);
    h.decodeLine(3, LogLineBuilder::format23(0x03).dateTime(16, 2021, 3, 5, 9, 7, 5).text());
    QCOMPARE(h.startDateText(), QStringLiteral("5 March 2021"));
    QCOMPARE(h.startTimeText(), QStringLiteral("9:07:05"));

    h.decodeLine(3, LogLineBuilder::format23(0x03).dateTime(16, 2003, 3, 5, 9, 7, 5).text());
    QVERIFY(!h.m_startOfDiveTime.isValid());
    QCOMPARE(h.startDateText(), QString());
    QCOMPARE(h.startTimeText(), QString());
}

// A new Diver Id record replaces the earlier id instead of adding to it.
void TestLogDiveHeader::diverId()
{
    LogDiveHeader h(1, Firmware);
    h.m_diverId = QStringLiteral("old");
    h.decodeLine(32, LogLineBuilder::format1(0x20).bytes(2, QByteArray("AB")).text());
    QCOMPARE(h.m_diverId, QStringLiteral("AB"));

    // Bytes outside 0x20-0x7D are skipped, the others kept in order.
    const QByteArray bytes("\x1F J\x7E\x7D\xE9o-n\x80"
                           "e",
                           11);
    h.decodeLine(32, LogLineBuilder::format1(0x20).bytes(2, bytes).text());
    // 0x7D is the highest byte kept and 0x7E the lowest one dropped, as the result shows.
    QCOMPARE(h.m_diverId, QStringLiteral(" J}o-ne"));
}

// Scrubber temperatures are bytes in quarters: the ninth byte, 48, gives 12.0. Ambient temperature
// 123 reads as 12.3 and the CO2 byte 15 as 1.5, while CNS and OTU are taken as they are.
void TestLogDiveHeader::scrubberAndPpo2Format1()
{
    LogDiveHeader h(1, Firmware);
    LogLineBuilder scrubber = LogLineBuilder::format1(0x14);
    for (int i = 0; i < 9; ++i)
        scrubber.byte(2 + 2 * i, 40 + i);
    scrubber.byte(20, 0x3F).word(22, 123).byte(26, 5).byte(28, 6).byte(30, 15);
    h.decodeLine(20, scrubber.text());
    QVERIFY(h.m_hasScrubberRecord);
    QCOMPARE(h.m_scrubberTemperature[8], 12.0);
    QCOMPARE(int(h.m_probeActivity), 0x3F);
    QCOMPARE(h.m_ambientTemperature, 12.3);
    QCOMPARE(h.m_cns, 5.0);
    QCOMPARE(h.m_otu, 6.0);
    QCOMPARE(h.m_co2, 1.5);

    // A format-1 first PPO2 record (type 6) reads its cells as hundredths (21 gives 0.21), with an
    // error byte for each set of cells and a display error byte at 30.
    h.decodeLine(6,
                 LogLineBuilder::format1(0x06)
                     .word(2, 1010)
                     .byte(6, 21)
                     .byte(8, 22)
                     .byte(10, 23)
                     .byte(16, 0x01)
                     .byte(18, 24)
                     .byte(20, 25)
                     .byte(22, 26)
                     .byte(28, 0x02)
                     .byte(30, 0x40)
                     .text());
    QVERIFY(h.m_hasFirstPpo2);
    QCOMPARE(h.m_firstAmbientPressure, 1010.0);
    QCOMPARE(h.m_firstCellsC1[0], 0.21);
    QCOMPARE(h.m_firstCellsC2[2], 0.26);
    QCOMPARE(int(h.m_firstErrorsC1), 1);
    QCOMPARE(int(h.m_firstErrorsC2), 2);
    QCOMPARE(int(h.m_firstDisplayErrorsA), 0x40);
}

// Types 0x06 and 0x46 share one layout in formats 2-3. Cells and measured PPO2 are in hundredths,
// temperature 180 reads as 18.0 and setpoint 70 as 0.7.
void TestLogDiveHeader::ppo2Formats23()
{
    for (int type : {0x06, 0x46}) {
        LogDiveHeader h(2, Firmware);
        h.decodeLine(type,
                     LogLineBuilder::format23(type)
                         .word(10, 1008)
                         .word(14, 180)
                         .byte(18, 20)
                         .byte(20, 21)
                         .byte(22, 22)
                         .byte(24, 23)
                         .byte(30, 0x11)
                         .byte(32, 30)
                         .byte(34, 31)
                         .byte(36, 32)
                         .byte(38, 33)
                         .byte(44, 0x22)
                         .byte(46, 0xA1)
                         .byte(48, 0xB2)
                         .byte(50, 0xC3)
                         .byte(52, 0xD4)
                         .byte(54, 0xE5)
                         .byte(56, 0xF6)
                         .byte(58, 70)
                         .byte(60, 3)
                         .byte(62, 4)
                         .text());
        QCOMPARE(h.m_firstAmbientPressure, 1008.0);
        QCOMPARE(h.m_ambientTemperature, 18.0);
        QCOMPARE(h.m_firstCellsC1[0], 0.2);
        QCOMPARE(h.m_firstCellsC1[2], 0.22);
        QCOMPARE(h.m_firstMeasuredPpo2C1, 0.23);
        QCOMPARE(int(h.m_firstErrorsC1), 0x11);
        QCOMPARE(h.m_firstCellsC2[1], 0.31);
        QCOMPARE(h.m_firstMeasuredPpo2C2, 0.33);
        QCOMPARE(int(h.m_firstErrorsC2), 0x22);
        QCOMPARE(int(h.m_firstDisplayErrorsA), 0xA1);
        QCOMPARE(int(h.m_firstDisplayErrorsB), 0xB2);
        QCOMPARE(int(h.m_firstDisplayErrorsC), 0xC3);
        QCOMPARE(int(h.m_firstErrorMaskC1), 0xD4);
        QCOMPARE(int(h.m_firstErrorMaskC2), 0xE5);
        QCOMPARE(int(h.m_firstErrorMaskDisplay), 0xF6);
        QCOMPARE(h.m_firstSetpoint, 0.7);
        QCOMPARE(h.m_cns, 3.0);
        QCOMPARE(h.m_otu, 4.0);
        QVERIFY(!h.m_hasFirstPpo2); // a format-1 flag
    }
}

// In formats 2-3 the scrubber bytes start at 10 and the CO2 value is a word at 36 in tenths. The
// bytes 4 to 36, in steps of 4, give temperatures 1.0 to 9.0.
void TestLogDiveHeader::scrubberFormats23()
{
    LogDiveHeader h(3, Firmware);
    LogLineBuilder b = LogLineBuilder::format23(0x14);
    for (int i = 0; i < 9; ++i)
        b.byte(10 + 2 * i, 4 * (i + 1));
    b.byte(28, 0x81).word(36, 25);
    h.decodeLine(20, b.text());
    QVERIFY(h.m_hasScrubberRecord);
    QCOMPARE(h.m_scrubberTemperature[0], 1.0);
    QCOMPARE(h.m_scrubberTemperature[8], 9.0);
    QCOMPARE(int(h.m_probeActivity), 0x81);
    QCOMPARE(h.m_co2, 2.5);
}

// Each record ORs its two configuration bytes into the seen masks. Moving one bit per record
// through four positions builds 0x0F and 0xF0 over eight records.
void TestLogDiveHeader::controllerConfiguration()
{
    LogDiveHeader h(2, Firmware);
    for (int i = 0; i < 8; ++i)
        h.decodeLine(
            13,
            LogLineBuilder::format23(0x0D).byte(42, 1 << (i % 4)).byte(46, 0x10 << (i % 4)).text());
    QCOMPARE(h.m_configRecordCount, 8);
    QCOMPARE(int(h.m_controllerConfigSeenC1), 0x0F);
    QCOMPARE(int(h.m_controllerConfigSeenC2), 0xF0);
    // The ninth record no longer counts.
    h.decodeLine(13, LogLineBuilder::format23(0x0D).byte(42, 0xF0).byte(46, 0x0F).text());
    QCOMPARE(h.m_configRecordCount, 8);
    QCOMPARE(int(h.m_controllerConfigSeenC1), 0x0F);
    QCOMPARE(int(h.m_controllerConfigSeenC2), 0xF0);
}

// With firmware 3009035 the byte at 30 is not read as display errors B, while the bytes at 14 and
// 18 still add to the configuration masks. From 3009036 on, the byte at 30 is read on every
// record, even after the record count has stopped at 8.
void TestLogDiveHeader::modeChangeDisplayErrors()
{
    const QString line
        = LogLineBuilder::format1(0x07).byte(14, 0x01).byte(18, 0x02).byte(30, 0x5A).text();
    LogDiveHeader old(1, 3009035);
    old.decodeLine(7, line);
    QCOMPARE(int(old.m_firstDisplayErrorsB), 0);
    QCOMPARE(int(old.m_controllerConfigSeenC1), 1);
    QCOMPARE(int(old.m_controllerConfigSeenC2), 2);
    LogDiveHeader current(1, 3009036);
    for (int i = 0; i < 9; ++i)
        current.decodeLine(7, line);
    QCOMPARE(current.m_configRecordCount, 8);
    current.decodeLine(7, LogLineBuilder::format1(0x07).byte(30, 0x11).text());
    QCOMPARE(int(current.m_firstDisplayErrorsB), 0x11); // whatever the count
}

// Battery bytes are read in fortieths (180 is 4.5), and a line cut to 64 characters is not
// captured. On each side of the Post the first full line wins. After the Post, the second line
// comes first, so slot 0 is 2.5 and slot 1, which that line never sets, is 0.
void TestLogDiveHeader::batteryCapture()
{
    const QString first = LogLineBuilder::format23(0x06)
                              .byte(26, 180)
                              .byte(28, 176)
                              .byte(40, 172)
                              .byte(42, 168)
                              .text();
    const QString second = LogLineBuilder::format23(0x06).byte(26, 100).text();
    LogDiveHeader h(2, Firmware);
    h.captureBatteryValues(first.left(64), true);
    QVERIFY(!h.m_hasBatteriesBeforePost);
    h.captureBatteryValues(first, true);
    h.captureBatteryValues(second, true);
    QVERIFY(h.m_hasBatteriesBeforePost);
    QCOMPARE(h.m_batteriesBeforePost[0], 4.5);
    QCOMPARE(h.m_batteriesBeforePost[1], 4.4);
    QCOMPARE(h.m_batteriesBeforePost[2], 4.3);
    QCOMPARE(h.m_batteriesBeforePost[3], 4.2);
    QVERIFY(!h.m_hasBatteriesAfterPost);
    h.captureBatteryValues(second, false);
    h.captureBatteryValues(first, false);
    QVERIFY(h.m_hasBatteriesAfterPost);
    QCOMPARE(h.m_batteriesAfterPost[0], 2.5);
    QCOMPARE(h.m_batteriesAfterPost[1], 0.0);

    // Format 1 keeps its four battery bytes at 12, 14, 24 and 26: 160 gives 4.0 and 172 gives 4.3.
    LogDiveHeader f1(1, Firmware);
    f1.captureBatteryValues(LogLineBuilder::format1(0x06)
                                .byte(12, 160)
                                .byte(14, 164)
                                .byte(24, 168)
                                .byte(26, 172)
                                .text(),
                            false);
    QCOMPARE(f1.m_batteriesAfterPost[0], 4.0);
    QCOMPARE(f1.m_batteriesAfterPost[3], 4.3);
}

// Only the first DPS measurement (0x59, 89) is kept; a second record does not replace it.
void TestLogDiveHeader::dpsMeasurementFirstOnly()
{
    LogDiveHeader h(2, Firmware);
    h.decodeLine(89, LogLineBuilder::format23(0x59).byte(10, 0x21).text());
    h.decodeLine(89, LogLineBuilder::format23(0x59).byte(10, 0x42).text());
    QVERIFY(h.m_hasDpsMeasurement);
    QCOMPARE(h.m_dpsValue, 0x21);
}

void TestLogDiveHeader::ignoredLines()
{
    // Wrong lengths, types without a layout and types above 127 change nothing.
    LogDiveHeader h(2, Firmware);
    h.decodeLine(0, powerLine(0, 2, 0).left(64));
    h.decodeLine(0, powerLine(0, 2, 0) + "00");
    h.decodeLine(1, format23Post(0x20).left(34));
    h.decodeLine(9, LogLineBuilder::format23(0x09).byte(10, 50).text());
    h.decodeLine(0xA0, LogLineBuilder::format23(0xA0).byte(10, 50).text());
    // This line holds a valid Power On, but passed as type 0x100 it is ignored.
    h.decodeLine(0x100, powerLine(0, 2, 0));
    QVERIFY(!h.m_hasPowerOn);
    QVERIFY(!h.m_hasPost);
    QCOMPARE(h.m_totalTimeSwitchedOn, 0);

    LogDiveHeader f1(1, Firmware);
    // A formats 2-3 line given to a format-1 header is not read, and the 0x53 record has no
    // format-1 layout.
    f1.decodeLine(0, powerLine(0, 2, 0));
    f1.decodeLine(0x53, LogLineBuilder::format1(0x53).byte(10, 1).text());
    QVERIFY(!f1.m_hasPowerOn);
    QVERIFY(!f1.m_hasCo2CalibrationRecord);
}

// The lambda builds a fresh header on each call, so the second call runs wholly under the German
// default. The month name, time, durations and depth keep their English form, with a point as
// decimal separator.
void TestLogDiveHeader::germanLocaleGivesSameTexts()
{
    const auto texts = [] {
        LogDiveHeader h(1, Firmware);
        h.decodeLine(3, LogLineBuilder::format1(0x03).dateTime(2, 2021, 12, 5, 19, 7, 5).text());
        h.decodeLine(8, LogLineBuilder::format1(0x08).word(18, 1234).word(22, 95).text());
        return QStringList {h.startDateText(), h.startTimeText(), h.endOfDiveDuration1Text(),
                            h.endOfDiveDuration2Text(), QString::number(h.maxDepth())};
    };
    const QStringList english = texts();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = texts();
    QLocale::setDefault(previous);
    QCOMPARE(german, english);
    // The depth word 1234 reads as 12.34, and the first duration of 95 prints as "95:00 hh:mm".
    // The second duration is never set, so it prints "Invalid".
    QCOMPARE(german,
             (QStringList {"5 December 2021", "19:07:05", "95:00 hh:mm", "Invalid", "12.34"}));
}

QTEST_GUILESS_MAIN(TestLogDiveHeader)
#include "tst_logdiveheader.moc"
