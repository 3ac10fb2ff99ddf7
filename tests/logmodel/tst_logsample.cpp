/*
 * Unit tests for LogSample, which decodes hex text log lines of several record types and logging
 * formats into numeric fields. Each test builds lines with LogLineBuilder and decodes them into a
 * new sample. It then compares a snapshot of every field, including the state a sample shares,
 * with a fresh sample's snapshot in which only the expected fields are changed, so a decode that
 * touches any other field fails. Table-driven slots pair a _data method that adds rows with a
 * method that fetches and checks them. Other slots check clamping setters, derived accessors,
 * packed flag words, reset with shared state, and decoding under a German locale.
 */
#include "logmodel/logsample.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QtTest>

#include <cstring>

namespace {

using Fields = QMap<QString, double>;

// Every field of a sample by name, arrays element by element, so that a test can check that a
// decode set exactly the fields it should and left all others alone.
Fields snapshot(const LogSample &s)
{
    // Values are stored as doubles so that ints, bools, bytes and floats all compare the same way
    // in differences().
    Fields f;
// #name turns the member into its key, so VY_FIELD(m_cns) inserts the key "m_cns".
#define VY_FIELD(name) f.insert(QStringLiteral(#name), double(s.name))
// Arrays become one key per element, such as "m_batteryValue[3]"; std::size ties the count to the
// member's declared length.
#define VY_ARRAY(name) \
    for (int i = 0; i < int(std::size(s.name)); ++i) \
    f.insert(QStringLiteral(#name "[%1]").arg(i), double(s.name[i]))
    // The state a sample shares with its neighbours is named like the sample's own fields.
#define VY_STATE_FIELD(name) f.insert(QStringLiteral(#name), double(s.state().name))
#define VY_STATE_ARRAY(name) \
    for (int i = 0; i < int(std::size(s.state().name)); ++i) \
    f.insert(QStringLiteral(#name "[%1]").arg(i), double(s.state().name[i]))
    // Firmware version and logging format are read through their accessors but still get
    // member-style keys, so change lists can name them like the rest.
    f.insert(QStringLiteral("m_firmwareVersion"), double(s.firmwareVersion()));
    VY_FIELD(m_sourceRecordType);
    VY_FIELD(m_surfacePressure);
    VY_FIELD(m_averageAmbientPressure);
    VY_FIELD(m_time);
    VY_FIELD(m_measuredPpo2C1);
    VY_FIELD(m_measuredPpo2C2);
    VY_FIELD(m_setpointState);
    // Shared-state keys carry no marker, so a change list names them exactly like the sample's own
    // fields.
    VY_STATE_ARRAY(m_scrubberTemperature);
    VY_FIELD(m_probeActivity);
    VY_FIELD(m_ambientTemperature);
    VY_FIELD(m_cns);
    VY_FIELD(m_otu);
    VY_FIELD(m_co2);
    VY_STATE_FIELD(m_ts1Connection);
    VY_STATE_FIELD(m_i2cConnection);
    VY_STATE_FIELD(m_i2cMissing);
    VY_FIELD(m_ambientPressure);
    VY_ARRAY(m_cellPpo2C1);
    VY_ARRAY(m_batteryValue);
    VY_FIELD(m_boosterBatteries);
    VY_FIELD(m_errorsC1);
    VY_ARRAY(m_cellPpo2C2);
    VY_FIELD(m_errorsC2);
    VY_FIELD(m_displayErrorsA);
    VY_FIELD(m_hasPpo2Record);
    VY_FIELD(m_displayErrorsC);
    VY_FIELD(m_gasInUseO2);
    VY_FIELD(m_gasInUseHe);
    VY_FIELD(m_gasInUseByte3);
    VY_FIELD(m_setpoint);
    VY_FIELD(m_modeFlagsA);
    VY_FIELD(m_modeFlagsB);
    VY_FIELD(m_controllerConfigC1);
    VY_FIELD(m_statusFlagsC1);
    VY_FIELD(m_controllerConfigC2);
    VY_FIELD(m_statusFlagsC2);
    VY_FIELD(m_errorMaskC1);
    VY_FIELD(m_errorMaskC2);
    VY_FIELD(m_errorMaskDisplay);
    VY_FIELD(m_switches);
    VY_FIELD(m_sampleInterval);
    VY_FIELD(m_displayErrorsB);
    VY_STATE_ARRAY(m_gasO2Percent);
    VY_STATE_ARRAY(m_gasHePercent);
    VY_STATE_FIELD(m_conservatism);
    VY_STATE_ARRAY(m_gasPressure);
    VY_STATE_FIELD(m_oxygenPressure);
    VY_FIELD(m_ttsMinutes);
    VY_FIELD(m_ceilingPressure);
    VY_FIELD(m_maxCeilingPressure);
    VY_FIELD(m_decoSurfacePressure);
    VY_FIELD(m_maxDepthPressure);
    VY_FIELD(m_gradientFactor);
    VY_FIELD(m_diluentSelected);
    VY_FIELD(m_hasDecoRecord);
    VY_STATE_FIELD(m_hasConfiguration);
    VY_STATE_FIELD(m_configOptions);
    VY_STATE_FIELD(m_switchHighToLowDepth);
    VY_STATE_FIELD(m_switchLowToHighDepth);
    VY_STATE_FIELD(m_backlightSetting);
    VY_STATE_FIELD(m_backlightBrightness);
    VY_STATE_FIELD(m_colourTheme);
    VY_STATE_FIELD(m_hudIntensity);
    VY_STATE_FIELD(m_gfLow);
    VY_STATE_FIELD(m_gfHigh);
    VY_STATE_FIELD(m_gfBailoutLow);
    VY_STATE_FIELD(m_gfBailoutHigh);
    VY_STATE_FIELD(m_gfOpenCircuitLow);
    VY_STATE_FIELD(m_gfOpenCircuitHigh);
    VY_STATE_ARRAY(m_co2Test);
    VY_FIELD(m_warmRestartMarker);
    VY_FIELD(m_coldRestartMarker);
    VY_STATE_ARRAY(m_tissueN2);
    VY_STATE_ARRAY(m_tissueHe);
    f.insert(QStringLiteral("m_loggingFormat"), double(s.loggingFormat()));
#undef VY_FIELD
#undef VY_ARRAY
#undef VY_STATE_FIELD
#undef VY_STATE_ARRAY
    return f;
}

// Names the fields whose values differ; empty when the two agree (doubles to 1e-9).
QStringList differences(const Fields &actual, const Fields &expected)
{
    QStringList out;
    // Only the keys of expected are walked; since both sides come from snapshot(), they hold the
    // same keys.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A key missing from actual reads as NaN, and every comparison with NaN is false, so the
        // negated test reports missing fields and NaN values as well as values that differ.
        const double a = actual.value(it.key(), qQNaN());
        if (!(qAbs(a - it.value()) <= 1e-9))
            out << QStringLiteral("%1: %2, expected %3").arg(it.key()).arg(a).arg(it.value());
    }
    return out;
}

// The fields a new sample holds, with some changed.
Fields expectedAfter(const LogSample &fresh, const Fields &changes)
{
    // Starting from a whole snapshot means every field not named in changes must keep its fresh
    // value.
    Fields f = snapshot(fresh);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // A misspelt key would otherwise add a field that actual lacks and fail the row with a
        // confusing difference; qFatal stops the run at once instead.
        if (!f.contains(it.key()))
            qFatal("unknown field %s", qPrintable(it.key()));
        f.insert(it.key(), it.value());
    }
    return f;
}

// An IEEE single as 8 hex digits, most significant byte first.
quint32 floatBits(float value)
{
    quint32 bits;
    // memcpy copies the bit pattern without reading the float through an integer pointer; for
    // example, 0.75f gives 0x3F400000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A device float (exponent in byte 3, sign in bit 7 of byte 2) as a 32-bit value whose bytes
// b0, b1, b2, b3 are written in that order.
QByteArray deviceFloatBytes(float value)
{
    // Worked example: 100.5f is IEEE 0x42C90000, with sign 0, exponent 0x85 and mantissa 0x490000,
    // so the bytes come out as 00 00 49 85.
    const quint32 ieee = floatBits(value);
    const quint8 sign = quint8(ieee >> 31);
    // The cast to quint8 drops the sign bit, which after the shift sits just above the exponent.
    const quint8 exponent = quint8(ieee >> 23);
    const quint32 mantissa = ieee & 0x7FFFFF;
    QByteArray b(4, '\0');
    b[0] = char(mantissa & 0xFF);
    b[1] = char((mantissa >> 8) & 0xFF);
    // The exponent takes all of byte 3, so byte 2 holds only the mantissa's top 7 bits, with the
    // sign in bit 7.
    b[2] = char(((mantissa >> 16) & 0x7F) | (sign << 7));
    b[3] = char(exponent);
    return b;
}

// Firmware passed to ordinary format-1 rows and format-2/3 rows. Rows that depend on a firmware
// threshold pass a literal version instead.
constexpr int OldFirmware = 3009035;
constexpr int NewFirmware = 8001027;

} // namespace

// Lets Fields travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Fields)

class TestLogSample : public QObject
{
    Q_OBJECT

private slots:
    void newSampleDefaults();
    void decodeLine_data();
    void decodeLine();
    void decodePpo2_data();
    void decodePpo2();
    void ppo2Vote_data();
    void ppo2Vote();
    void badHexReadsZeroForThatFieldOnly();
    void ppo2LineCharactersAnywhere_data();
    void ppo2LineCharactersAnywhere();
    void decoLineCharactersAnywhere();
    void linesAccumulate();
    void surfacePressure_data();
    void surfacePressure();
    void sampleInterval_data();
    void sampleInterval();
    void setpointState_data();
    void setpointState();
    void accessors();
    void flagWords();
    void resetRestoresDefaults();
    void germanLocaleDecodesAlike();
};

void TestLogSample::newSampleDefaults()
{
    // The third argument is kept as m_sourceRecordType. The defaults checked here, such as surface
    // pressure 1000, interval 10 and gas pressures of -1, are what other tests compare against.
    const LogSample s(1, 3009036, 6);
    QCOMPARE(s.loggingFormat(), 1);
    QCOMPARE(s.firmwareVersion(), 3009036);
    QCOMPARE(s.m_sourceRecordType, 6);
    QCOMPARE(s.depth(), 0.0);
    QCOMPARE(s.m_surfacePressure, 1000.0);
    QCOMPARE(s.m_sampleInterval, 10.0);
    QCOMPARE(s.state().m_conservatism, -1);
    QCOMPARE(s.m_diluentSelected, -1);
    QCOMPARE(s.diluentIndex(), -1);
    for (double pressure : s.state().m_gasPressure)
        QCOMPARE(pressure, -1.0);
    QCOMPARE(s.state().m_oxygenPressure, -1.0);
    QVERIFY(!s.m_hasPpo2Record);
    QVERIFY(!s.m_hasDecoRecord);
    QVERIFY(!s.state().m_hasConfiguration);
    QCOMPARE(s.errorFlags(), quint64(0));
}

void TestLogSample::decodeLine_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    // changes lists only the fields a line should alter; decodeLine() compares every other field
    // with a fresh sample.
    QTest::addColumn<Fields>("changes");

    // ---- Logging format 1 (34 characters) ----
    {
        // In these rows, byte() fills a two-character hex pair and word() fills four characters at
        // the given character position of a 34-character line.
        LogLineBuilder b = LogLineBuilder::format1(0x04);
        Fields c;
        for (int i = 0; i < 9; ++i) {
            // Nine temperatures sit in consecutive pairs from character 2; each reads as a quarter
            // of its byte, so 80 gives 20.0.
            b.byte(2 + 2 * i, 80 + i);
            c.insert(QStringLiteral("m_scrubberTemperature[%1]").arg(i), (80 + i) * 0.25);
        }
        // The word -25 reads as an ambient temperature of -2.5 and the byte 123 as CO2 12.3, both
        // in tenths; the probe-activity byte 0xC5 is kept raw.
        b.byte(20, 0xC5).word(22, -25).byte(26, 17).byte(28, 33).byte(30, 123);
        c.insert("m_probeActivity", 0xC5);
        c.insert("m_ambientTemperature", -2.5);
        c.insert("m_cns", 17);
        c.insert("m_otu", 33);
        c.insert("m_co2", 12.3);
        QTest::newRow("f1 Caloriq 1") << 1 << OldFirmware << 4 << b.text() << c;
        // The same body with leading pair "14", decoded as type 20, must give the same fields, so
        // both record types share one layout.
        QString caloriq1B = b.text();
        caloriq1B.replace(0, 2, "14");
        QTest::newRow("f1 Caloriq 1B") << 1 << OldFirmware << 20 << caloriq1B << c;
    }
    {
        // PPO2 in format 1: an ambient pressure word, then three cell bytes in hundredths, two
        // battery bytes and an error byte for each controller, then a display error byte.
        const QString line = LogLineBuilder::format1(0x06)
                                 .word(2, 2345)
                                 .byte(6, 100)
                                 .byte(8, 120)
                                 .byte(10, 130)
                                 .byte(12, 180)
                                 .byte(14, 175)
                                 .byte(16, 0x01)
                                 .byte(18, 90)
                                 .byte(20, 95)
                                 .byte(22, 140)
                                 .byte(24, 170)
                                 .byte(26, 165)
                                 .byte(28, 0x10)
                                 .byte(30, 0x81)
                                 .text();
        // Batteries read in fortieths, so 180 gives 4.5. Measured PPO2 is not in the line but
        // voted from the cells. Controller 1's errors 0x01 drop cell 1, so (1.2 + 1.3) / 2 = 1.25.
        // Controller 2's 0x10 sets no cell bit, so the closest pair, 0.9 and 0.95, averages to
        // 0.925.
        const Fields c {
            {"m_ambientPressure", 2345}, {"m_cellPpo2C1[0]", 1.0},    {"m_cellPpo2C1[1]", 1.2},
            {"m_cellPpo2C1[2]", 1.3},    {"m_batteryValue[0]", 4.5},  {"m_batteryValue[1]", 4.375},
            {"m_errorsC1", 0x01},        {"m_cellPpo2C2[0]", 0.9},    {"m_cellPpo2C2[1]", 0.95},
            {"m_cellPpo2C2[2]", 1.4},    {"m_batteryValue[2]", 4.25}, {"m_batteryValue[3]", 4.125},
            {"m_errorsC2", 0x10},        {"m_displayErrorsA", 0x81},  {"m_measuredPpo2C1", 1.25},
            {"m_measuredPpo2C2", 0.925}};
        QTest::newRow("f1 PPO2") << 1 << OldFirmware << 6 << line << c;
    }
    {
        // Mode Change: gas in use, setpoint in hundredths (130 gives 1.3), mode, controller and
        // error-mask bytes; the meaning of the byte at 30 depends on firmware.
        LogLineBuilder b = LogLineBuilder::format1(0x07);
        b.byte(2, 32).byte(4, 10).byte(6, 7).byte(8, 130).byte(10, 0x15).byte(12, 0x28);
        b.byte(14, 0x01).byte(16, 0x20).byte(18, 0x02).byte(20, 0x40);
        b.byte(22, 0x11).byte(24, 0x22).byte(26, 0x33).byte(28, 0x44);
        Fields c {
            {"m_gasInUseO2", 32},         {"m_gasInUseHe", 10},      {"m_gasInUseByte3", 7},
            {"m_setpoint", 1.3},          {"m_modeFlagsA", 0x15},    {"m_modeFlagsB", 0x28},
            {"m_controllerConfigC1", 1},  {"m_statusFlagsC1", 0x20}, {"m_controllerConfigC2", 2},
            {"m_statusFlagsC2", 0x40},    {"m_errorMaskC1", 0x11},   {"m_errorMaskC2", 0x22},
            {"m_errorMaskDisplay", 0x33}, {"m_switches", 0x44}};
        LogLineBuilder withInterval = b;
        withInterval.byte(30, 20);
        Fields interval = c;
        interval.insert("m_sampleInterval", 20);
        // At firmware 3009035 the byte at 30 is the sample interval in seconds.
        QTest::newRow("f1 Mode Change, interval")
            << 1 << 3009035 << 7 << withInterval.text() << interval;
        LogLineBuilder unset = b;
        unset.byte(30, 0xFF);
        Fields unsetInterval = c;
        unsetInterval.insert("m_sampleInterval", 10);
        // 0xFF in that byte leaves the interval at its 10 s default.
        QTest::newRow("f1 Mode Change, interval 255 means 10 s")
            << 1 << 3009035 << 7 << unset.text() << unsetInterval;
        Fields errorsB = c;
        errorsB.insert("m_displayErrorsB", 0xFF);
        // From 3009036 the same byte is display errors B instead, and the interval keeps its
        // default.
        QTest::newRow("f1 Mode Change, display errors B from 3009036")
            << 1 << 3009036 << 7 << unset.text() << errorsB;
    }
    {
        // Gas Mixes: six O2/He byte pairs four characters apart from position 2, then GF low, GF
        // high and conservatism, all stored raw.
        LogLineBuilder b = LogLineBuilder::format1(0x09);
        Fields c;
        for (int g = 0; g < 6; ++g) {
            b.byte(2 + 4 * g, 10 + g).byte(4 + 4 * g, 50 + g);
            c.insert(QStringLiteral("m_gasO2Percent[%1]").arg(g), 10 + g);
            c.insert(QStringLiteral("m_gasHePercent[%1]").arg(g), 50 + g);
        }
        b.byte(26, 30).byte(28, 85).byte(30, 2);
        c.insert("m_gfLow", 30);
        c.insert("m_gfHigh", 85);
        c.insert("m_conservatism", 2);
        QTest::newRow("f1 Gas Mixes") << 1 << OldFirmware << 9 << b.text() << c;
    }
    {
        // Gas Press.: six pressure words, then the oxygen pressure word, all stored unscaled
        // (0xBEEF reads as 48879).
        LogLineBuilder b = LogLineBuilder::format1(0x0A);
        Fields c;
        for (int g = 0; g < 6; ++g) {
            b.word(2 + 4 * g, 2000 + g);
            c.insert(QStringLiteral("m_gasPressure[%1]").arg(g), 2000 + g);
        }
        b.word(26, 0xBEEF);
        c.insert("m_oxygenPressure", 0xBEEF);
        QTest::newRow("f1 Gas Press.") << 1 << OldFirmware << 10 << b.text() << c;
    }
    {
        // Deco: the gradient factor is eight hex digits of an IEEE single; the other values are
        // raw words, and the diluent index is a byte.
        const QString line = LogLineBuilder::format1(0x0C)
                                 .word(2, 42)
                                 .word(6, 1290)
                                 .word(10, 1600)
                                 .word(14, 1013)
                                 .word(18, 4000)
                                 .hex(22, floatBits(0.75f), 8)
                                 .byte(30, 3)
                                 .text();
        const Fields c {{"m_ttsMinutes", 42},           {"m_ceilingPressure", 1290},
                        {"m_maxCeilingPressure", 1600}, {"m_decoSurfacePressure", 1013},
                        {"m_maxDepthPressure", 4000},   {"m_gradientFactor", 0.75},
                        {"m_diluentSelected", 3}};
        QTest::newRow("f1 Deco") << 1 << OldFirmware << 12 << line << c;
    }
    {
        const QString line
            = LogLineBuilder::format1(0x0D).byte(2, 0x0E).byte(4, 5).byte(6, 10).text();
        // A Configuration line also sets m_hasConfiguration, which setpoint switching depends on.
        const Fields c {{"m_hasConfiguration", 1},
                        {"m_configOptions", 0x0E},
                        {"m_switchHighToLowDepth", 5},
                        {"m_switchLowToHighDepth", 10}};
        QTest::newRow("f1 Configuration") << 1 << OldFirmware << 13 << line << c;
    }
    {
        // Gas Mixes Ex fills diluents 6 to 11 in the same O2 and He slots; in the 34-character
        // form the last He byte is never written and is expected as 0.
        LogLineBuilder full = LogLineBuilder::format1(0x19);
        // A 26-character builder, whose final pair is the check pair that the line ends with.
        LogLineBuilder mixesShort(0x19, 26);
        Fields c;
        for (int g = 0; g < 6; ++g) {
            full.byte(2 + 4 * g, 20 + g);
            mixesShort.byte(2 + 4 * g, 20 + g);
            c.insert(QStringLiteral("m_gasO2Percent[%1]").arg(6 + g), 20 + g);
            if (g < 5) {
                full.byte(4 + 4 * g, 40 + g);
                mixesShort.byte(4 + 4 * g, 40 + g);
                c.insert(QStringLiteral("m_gasHePercent[%1]").arg(6 + g), 40 + g);
            }
        }
        // The He of diluent 11 is the line's last pair in the short form (the check pair) and a
        // plain byte in the full form.
        Fields fullFields = c;
        fullFields.insert("m_gasHePercent[11]", 0);
        const QString shortLine = mixesShort.text();
        Fields shortFields = c;
        // In the short form, diluent 11's He is read from the last two characters, whatever the
        // builder put there.
        shortFields.insert("m_gasHePercent[11]", shortLine.right(2).toInt(nullptr, 16));
        QTest::newRow("f1 Gas Mixes Ex, 34 characters")
            << 1 << OldFirmware << 25 << full.text() << fullFields;
        QTest::newRow("f1 Gas Mixes Ex, 26 characters")
            << 1 << OldFirmware << 25 << shortLine << shortFields;
    }
    {
        LogLineBuilder shortForm(0x1A, 26);
        LogLineBuilder full = LogLineBuilder::format1(0x1A);
        Fields c;
        for (int g = 0; g < 5; ++g) {
            shortForm.word(2 + 4 * g, 1000 + g);
            full.word(2 + 4 * g, 1000 + g);
            c.insert(QStringLiteral("m_gasPressure[%1]").arg(6 + g), 1000 + g);
        }
        // Diluent 11's pressure ends in the short form's check pair.
        full.word(22, 0x1234);
        Fields fullFields = c;
        fullFields.insert("m_gasPressure[11]", 0x1234);
        // Only the first half of diluent 11's word is set, because its second half is the check
        // pair; the expected value is therefore read back from the last four characters.
        shortForm.byte(22, 0x56);
        const QString shortLine = shortForm.text();
        Fields shortFields = c;
        shortFields.insert("m_gasPressure[11]", shortLine.right(4).toInt(nullptr, 16));
        QTest::newRow("f1 Gas Press. Ex, 26 characters")
            << 1 << OldFirmware << 26 << shortLine << shortFields;
        QTest::newRow("f1 Gas Press. Ex, 34 characters")
            << 1 << OldFirmware << 26 << full.text() << fullFields;
    }
    {
        // CO2 Test: 123 gives 12.3, 456 gives 4.56 and 789 gives 78.9; the next three words are
        // raw; 444 gives 4.44; and the final byte is in quarters, so 10 gives 2.5.
        const QString line = LogLineBuilder::format1(0x40)
                                 .word(2, 123)
                                 .word(6, 456)
                                 .word(10, 789)
                                 .word(14, 11)
                                 .word(18, 22)
                                 .word(22, 33)
                                 .word(26, 444)
                                 .byte(30, 10)
                                 .text();
        const Fields c {{"m_co2Test[0]", 12.3}, {"m_co2Test[1]", 4.56}, {"m_co2Test[2]", 78.9},
                        {"m_co2Test[3]", 11},   {"m_co2Test[4]", 22},   {"m_co2Test[5]", 33},
                        {"m_co2Test[6]", 4.44}, {"m_co2Test[7]", 2.5}};
        QTest::newRow("f1 CO2 Test") << 1 << OldFirmware << 64 << line << c;
    }
    {
        // Format 1 decodes nothing from tissue records or unknown types. An empty change list
        // means every field must stay as in a fresh sample.
        const QString tissue = LogLineBuilder::format1(0x21).byte(10, 0x55).text();
        QTest::newRow("f1 ignores tissue records") << 1 << OldFirmware << 33 << tissue << Fields();
        const QString unknown = LogLineBuilder::format1(0x05).byte(10, 0x55).text();
        QTest::newRow("f1 unknown type") << 1 << OldFirmware << 5 << unknown << Fields();
    }

    // ---- Logging formats 2 and 3 (66 characters) ----
    for (int format : {2, 3}) {
        // Each row below is added once for format 2 and once for format 3, with a name prefix that
        // keeps the rows apart.
        const QString prefix = QStringLiteral("f%1 ").arg(format);
        {
            // format23 writes the type and the given value ahead of the body of a 66-character
            // line; data fields begin at character 10.
            LogLineBuilder b = LogLineBuilder::format23(0x09, 0x12345678);
            Fields c;
            // Nine O2/He pairs here, against six in format 1.
            for (int g = 0; g < 9; ++g) {
                b.byte(10 + 4 * g, 10 + g).byte(12 + 4 * g, 30 + g);
                c.insert(QStringLiteral("m_gasO2Percent[%1]").arg(g), 10 + g);
                c.insert(QStringLiteral("m_gasHePercent[%1]").arg(g), 30 + g);
            }
            QTest::newRow(qPrintable(prefix + "Gas Mixes"))
                << format << NewFirmware << 9 << b.text() << c;
        }
        {
            // Nine pressure words, then the oxygen word at 46.
            LogLineBuilder b = LogLineBuilder::format23(0x0A, 99);
            Fields c;
            for (int g = 0; g < 9; ++g) {
                b.word(10 + 4 * g, 3000 + g);
                c.insert(QStringLiteral("m_gasPressure[%1]").arg(g), 3000 + g);
            }
            b.word(46, 2900);
            c.insert("m_oxygenPressure", 2900);
            QTest::newRow(qPrintable(prefix + "Gas Press."))
                << format << NewFirmware << 10 << b.text() << c;
        }
        {
            // Deco in formats 2/3 adds the gas in use after the diluent byte.
            const QString line = LogLineBuilder::format23(0x0C, 4096)
                                     .word(10, 15)
                                     .word(14, 1500)
                                     .word(18, 1700)
                                     .word(22, 1005)
                                     .word(26, 3500)
                                     .hex(30, floatBits(0.5f), 8)
                                     .byte(38, 2)
                                     .byte(40, 21)
                                     .byte(42, 35)
                                     .byte(44, 9)
                                     .text();
            const Fields c {{"m_ttsMinutes", 15},           {"m_ceilingPressure", 1500},
                            {"m_maxCeilingPressure", 1700}, {"m_decoSurfacePressure", 1005},
                            {"m_maxDepthPressure", 3500},   {"m_gradientFactor", 0.5},
                            {"m_diluentSelected", 2},       {"m_gasInUseO2", 21},
                            {"m_gasInUseHe", 35},           {"m_gasInUseByte3", 9}};
            QTest::newRow(qPrintable(prefix + "Deco")) << format << NewFirmware << 12 << line << c;
        }
        {
            LogLineBuilder b = LogLineBuilder::format23(0x0D, 4096);
            b.byte(10, 0x0A).byte(12, 6).byte(14, 12).byte(16, 3).word(18, 0x1234);
            b.byte(22, 4).byte(24, 5).byte(26, 90).byte(28, 95).byte(30, 40).byte(32, 80);
            b.byte(34, 50).byte(36, 70).byte(38, 0x14).byte(40, 0x20).byte(42, 0x01);
            b.byte(44, 0x20).byte(46, 0x02).byte(48, 0x10).byte(50, 0xEE).byte(52, 0x11);
            b.byte(54, 2);
            // m_backlightBrightness is a word, and the byte at 54 carries the logged conservatism.
            Fields c {{"m_hasConfiguration", 1},
                      {"m_configOptions", 0x0A},
                      {"m_switchHighToLowDepth", 6},
                      {"m_switchLowToHighDepth", 12},
                      {"m_backlightSetting", 3},
                      {"m_backlightBrightness", 0x1234},
                      {"m_colourTheme", 4},
                      {"m_hudIntensity", 5},
                      {"m_gfLow", 90},
                      {"m_gfHigh", 95},
                      {"m_gfBailoutLow", 40},
                      {"m_gfBailoutHigh", 80},
                      {"m_gfOpenCircuitLow", 50},
                      {"m_gfOpenCircuitHigh", 70},
                      {"m_modeFlagsA", 0x14},
                      {"m_modeFlagsB", 0x20},
                      {"m_controllerConfigC1", 1},
                      {"m_statusFlagsC1", 0x20},
                      {"m_controllerConfigC2", 2},
                      {"m_statusFlagsC2", 0x10},
                      {"m_switches", 0x11},
                      {"m_conservatism", 2}};
            // From firmware 7001004, the logged byte at 54 becomes m_conservatism directly.
            QTest::newRow(qPrintable(prefix + "Configuration, logged conservatism"))
                << format << 7001004 << 13 << b.text() << c;
            c.insert("m_conservatism", 1);
            // At 7001003 the logged byte is not used and conservatism follows the GF pair. 90/95
            // gives preset 1, 65/85 gives preset 2 and 65/65 gives preset 3. Any other pair, such
            // as 64/65, gives 0.
            QTest::newRow(qPrintable(prefix + "Configuration, GF 90/95 is preset 1"))
                << format << 7001003 << 13 << b.text() << c;
            // other is a copy, so the GF bytes change without touching b; c is carried from row to
            // row, so each row changes only its differences.
            LogLineBuilder other = b;
            other.byte(26, 64).byte(28, 65);
            c.insert("m_gfLow", 64);
            c.insert("m_gfHigh", 65);
            c.insert("m_conservatism", 0);
            QTest::newRow(qPrintable(prefix + "Configuration, GF 64/65 is no preset"))
                << format << 7001003 << 13 << other.text() << c;
            other.byte(26, 65).byte(28, 85);
            c.insert("m_gfLow", 65);
            c.insert("m_gfHigh", 85);
            c.insert("m_conservatism", 2);
            QTest::newRow(qPrintable(prefix + "Configuration, GF 65/85 is preset 2"))
                << format << 7001003 << 13 << other.text() << c;
            other.byte(26, 65).byte(28, 65);
            c.insert("m_gfHigh", 65);
            c.insert("m_conservatism", 3);
            QTest::newRow(qPrintable(prefix + "Configuration, GF 65/65 is preset 3"))
                << format << 7001003 << 13 << other.text() << c;
        }
        {
            // Scrubber Temp: nine quarter-degree bytes, probe activity, three connection bytes
            // kept in the shared state, and a CO2 word in tenths, so 0xFFFF gives 6553.5.
            LogLineBuilder b = LogLineBuilder::format23(0x14, 4096);
            Fields c;
            for (int i = 0; i < 9; ++i) {
                b.byte(10 + 2 * i, 60 + i);
                c.insert(QStringLiteral("m_scrubberTemperature[%1]").arg(i), (60 + i) * 0.25);
            }
            b.byte(28, 0xBF).byte(30, 0x03).byte(32, 0x05).byte(34, 0x07).word(36, 0xFFFF);
            c.insert("m_probeActivity", 0xBF);
            c.insert("m_ts1Connection", 3);
            c.insert("m_i2cConnection", 5);
            c.insert("m_i2cMissing", 7);
            c.insert("m_co2", 6553.5);
            QTest::newRow(qPrintable(prefix + "Scrubber Temp"))
                << format << NewFirmware << 20 << b.text() << c;
        }
        // Types 0x21 to 0x26 carry six device floats each, eight characters apart. The first three
        // types fill N2 tissues from 0, 6 and 12; the last three fill He the same way.
        for (int record = 0; record < 6; ++record) {
            LogLineBuilder b = LogLineBuilder::format23(0x21 + record, 4096);
            Fields c;
            const bool helium = record >= 3;
            const int first = (record % 3) * 6;
            for (int k = 0; k < 6; ++k) {
                // Each slot and record gets a distinct value; for example, record 2 with k = 0
                // gives 100.5 - 14.5 = 86.0. These values are exact in a float, so double(value)
                // matches.
                const float value = 100.5f * (k + 1) - 7.25f * record;
                b.bytes(10 + 8 * k, deviceFloatBytes(value));
                // Only 16 tissues exist, so the last two floats of a record that starts at 12 are
                // written but expected nowhere.
                if (first + k < 16)
                    c.insert(QStringLiteral("%1[%2]")
                                 .arg(helium ? "m_tissueHe" : "m_tissueN2")
                                 .arg(first + k),
                             double(value));
            }
            QTest::newRow(
                qPrintable(prefix + QStringLiteral("Tissue record %1").arg(0x21 + record)))
                << format << NewFirmware << 0x21 + record << b.text() << c;
        }
        // Types that format 1 decodes (4, 7, 25, 26, 64), and type 5, must change nothing in
        // formats 2/3.
        for (int ignored : {4, 7, 25, 26, 64, 0x05}) {
            const QString line = LogLineBuilder::format23(ignored, 4096).byte(10, 0x55).text();
            QTest::newRow(qPrintable(prefix + QStringLiteral("ignores type %1").arg(ignored)))
                << format << NewFirmware << ignored << line << Fields();
        }
    }
}

void TestLogSample::decodeLine()
{
    QFETCH(int, format);
    QFETCH(int, firmware);
    QFETCH(int, type);
    QFETCH(QString, line);
    QFETCH(Fields, changes);

    // fresh is never decoded into; it supplies the defaults that every unchanged field is compared
    // with.
    const LogSample fresh(format, firmware, 6);
    LogSample sample(format, firmware, 6);
    sample.decodeLine(type, line);
    QStringList diff = differences(snapshot(sample), expectedAfter(fresh, changes));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));

    // Lower-case hex decodes alike.
    LogSample lower(format, firmware, 6);
    // toLower changes only the hex letters, since the line holds nothing else.
    lower.decodeLine(type, line.toLower());
    diff = differences(snapshot(lower), snapshot(sample));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));

    // A line one pair longer or shorter leaves the sample untouched.
    for (const QString &wrong : {line + "00", line.left(line.size() - 2)}) {
        // One extra pair or one missing pair, such as 36 or 32 characters instead of 34, must make
        // decodeLine ignore the line completely.
        LogSample untouched(format, firmware, 6);
        untouched.decodeLine(type, wrong);
        diff = differences(snapshot(untouched), snapshot(fresh));
        QVERIFY2(
            diff.isEmpty(),
            qPrintable(QString::number(wrong.size()) + QStringLiteral(": ") + diff.join("; ")));
    }
}

void TestLogSample::decodePpo2_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("booster");
    QTest::addColumn<QString>("line");
    QTest::addColumn<Fields>("changes");

    // Types 0x06 and 0x46 share a layout in formats 2/3, so both are expected to give the same
    // fields.
    for (int format : {2, 3}) {
        for (int type : {0x06, 0x46}) {
            // Unlike format 1, this line logs each controller's measured PPO2 (bytes 24 and 38),
            // display errors B and C, error masks, setpoint, CNS and OTU.
            const QString line = LogLineBuilder::format23(type, 4096 * 30)
                                     .word(10, 2500)
                                     .word(14, -15)
                                     .byte(18, 101)
                                     .byte(20, 102)
                                     .byte(22, 103)
                                     .byte(24, 104)
                                     .byte(26, 180)
                                     .byte(28, 90)
                                     .byte(30, 0x07)
                                     .byte(32, 111)
                                     .byte(34, 112)
                                     .byte(36, 113)
                                     .byte(38, 114)
                                     .byte(40, 170)
                                     .byte(42, 60)
                                     .byte(44, 0x08)
                                     .byte(46, 0x81)
                                     .byte(48, 0x42)
                                     .byte(50, 0x24)
                                     .byte(52, 0x11)
                                     .byte(54, 0x12)
                                     .byte(56, 0x13)
                                     .byte(58, 130)
                                     .byte(60, 45)
                                     .byte(62, 67)
                                     .text();
            // m_time comes from decodePpo2's first argument, not from the line. The word -15 gives
            // -1.5 degrees, and volts are fortieths, so 90 gives 2.25.
            Fields c {{"m_time", 42.5},
                      {"m_ambientPressure", 2500},
                      {"m_ambientTemperature", -1.5},
                      {"m_cellPpo2C1[0]", 1.01},
                      {"m_cellPpo2C1[1]", 1.02},
                      {"m_cellPpo2C1[2]", 1.03},
                      {"m_measuredPpo2C1", 1.04},
                      {"m_errorsC1", 0x07},
                      {"m_cellPpo2C2[0]", 1.11},
                      {"m_cellPpo2C2[1]", 1.12},
                      {"m_cellPpo2C2[2]", 1.13},
                      {"m_measuredPpo2C2", 1.14},
                      {"m_errorsC2", 0x08},
                      {"m_displayErrorsA", 0x81},
                      {"m_displayErrorsB", 0x42},
                      {"m_displayErrorsC", 0x24},
                      {"m_errorMaskC1", 0x11},
                      {"m_errorMaskC2", 0x12},
                      {"m_errorMaskDisplay", 0x13},
                      {"m_setpoint", 1.3},
                      {"m_cns", 45},
                      {"m_otu", 67},
                      {"m_batteryValue[0]", 4.5},
                      {"m_batteryValue[1]", 2.25},
                      {"m_batteryValue[2]", 4.25},
                      {"m_batteryValue[3]", 1.5}};
            const QString name = QStringLiteral("f%1 type %2").arg(format).arg(type);
            QTest::newRow(qPrintable(name + " volts")) << format << type << false << line << c;
            // With booster set, the same battery bytes stay raw percentages and m_boosterBatteries
            // is set.
            c.insert("m_batteryValue[0]", 180);
            c.insert("m_batteryValue[1]", 90);
            c.insert("m_batteryValue[2]", 170);
            c.insert("m_batteryValue[3]", 60);
            c.insert("m_boosterBatteries", 1);
            QTest::newRow(qPrintable(name + " booster percent"))
                << format << type << true << line << c;
        }
    }
}

void TestLogSample::decodePpo2()
{
    QFETCH(int, format);
    QFETCH(int, type);
    QFETCH(bool, booster);
    QFETCH(QString, line);
    QFETCH(Fields, changes);

    const LogSample fresh(format, NewFirmware, 6);
    LogSample sample(format, NewFirmware, 6);
    sample.decodePpo2(42.5, line, booster);
    QStringList diff = differences(snapshot(sample), expectedAfter(fresh, changes));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));

    // A wrong length still stores the time and nothing else.
    LogSample shortLine(format, NewFirmware, 6);
    // Cutting the last pair, from 66 to 64 characters, drops every line field while the time is
    // still set.
    shortLine.decodePpo2(42.5, line.left(64), booster);
    diff = differences(snapshot(shortLine), expectedAfter(fresh, {{"m_time", 42.5}}));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));
    // type serves only to name the row; both types go through the same call.
    Q_UNUSED(type);
}

void TestLogSample::ppo2Vote_data()
{
    QTest::addColumn<int>("errors");
    QTest::addColumn<QList<int>>("cells"); // hundredths of a bar
    QTest::addColumn<double>("measured");

    // Bits 0-2 of the errors byte mark cells 1-3 invalid. With one cell invalid, the other two are
    // averaged; with two invalid, the remaining cell is taken.
    QTest::newRow("cell 1 invalid") << 0x01 << QList<int> {100, 120, 130} << 1.25;
    QTest::newRow("cell 2 invalid") << 0x02 << QList<int> {100, 120, 130} << 1.15;
    QTest::newRow("cell 3 invalid") << 0x04 << QList<int> {100, 120, 130} << 1.10;
    QTest::newRow("cells 1, 2 invalid") << 0x03 << QList<int> {100, 120, 130} << 1.30;
    QTest::newRow("cells 1, 3 invalid") << 0x05 << QList<int> {100, 120, 130} << 1.20;
    QTest::newRow("cells 2, 3 invalid") << 0x06 << QList<int> {100, 120, 130} << 1.00;
    // With all or no cells invalid, the closest pair is averaged; for example, 1.00 and 1.02 give
    // 1.01, and 1.00 and 1.01 give 1.005.
    QTest::newRow("all invalid, 1 and 2 closest") << 0x07 << QList<int> {100, 102, 130} << 1.01;
    QTest::newRow("none invalid, 1 and 3 closest") << 0x00 << QList<int> {100, 130, 101} << 1.005;
    QTest::newRow("none invalid, 2 and 3 closest") << 0x00 << QList<int> {70, 120, 121} << 1.205;
    // When the two smallest pair distances tie (25 and 25 here), cell 1's own value is taken
    // rather than an average.
    QTest::newRow("tie takes cell 1") << 0x00 << QList<int> {100, 125, 150} << 1.00;
    QTest::newRow("all equal takes cell 1") << 0x00 << QList<int> {110, 110, 110} << 1.10;
    // Equally spaced readings whose doubles differ in the last bit still tie.
    QTest::newRow("tie at other values") << 0x00 << QList<int> {7, 17, 27} << 0.07;
    // 0xF8 sets only the bits above the three cell bits, so it acts like 0x00.
    QTest::newRow("higher bits ignored") << 0xF8 << QList<int> {100, 125, 150} << 1.00;
}

void TestLogSample::ppo2Vote()
{
    QFETCH(int, errors);
    QFETCH(QList<int>, cells);
    QFETCH(double, measured);

    // The same cells and error bits on controller 1 and controller 2.
    const QString line = LogLineBuilder::format1(0x06)
                             .byte(6, cells[0])
                             .byte(8, cells[1])
                             .byte(10, cells[2])
                             .byte(16, errors)
                             .byte(18, cells[0])
                             .byte(20, cells[1])
                             .byte(22, cells[2])
                             .byte(28, errors)
                             .text();
    // booster is passed as true on a format-1 line to show that the flag has no effect there.
    LogSample sample(1, OldFirmware, 6);
    sample.decodePpo2(0, line, true);
    // The 1e-12 tolerance allows for rounding in the average of hundredths.
    QVERIFY(qAbs(sample.m_measuredPpo2C1 - measured) < 1e-12);
    QVERIFY(qAbs(sample.m_measuredPpo2C2 - measured) < 1e-12);
    // Format 1 has no booster batteries.
    QVERIFY(!sample.m_boosterBatteries);
}

void TestLogSample::badHexReadsZeroForThatFieldOnly()
{
    // Raw characters replace whole fields: a leading space or plus sign in a word, or "0x" in a
    // byte, is not taken as hex, and that field reads as 0.
    const QString line = LogLineBuilder::format1(0x0C)
                             .word(2, 42)
                             .raw(6, " 1FF")
                             .word(10, 1600)
                             .raw(14, "+3F5")
                             .word(18, 4000)
                             .hex(22, floatBits(0.75f), 8)
                             .raw(30, "0x")
                             .text();
    LogSample sample(1, OldFirmware, 6);
    sample.decodeLine(12, line);
    // The neighbouring fields still decode, so one bad field does not stop the rest of the line.
    QCOMPARE(sample.m_ttsMinutes, 42);
    QCOMPARE(sample.m_ceilingPressure, 0.0);
    QCOMPARE(sample.m_maxCeilingPressure, 1600.0);
    QCOMPARE(sample.m_decoSurfacePressure, 0.0);
    QCOMPARE(sample.m_maxDepthPressure, 4000.0);
    QCOMPARE(sample.m_gradientFactor, 0.75);
    QCOMPARE(sample.m_diluentSelected, 0);
}

// A PPO2 line reads the same whatever its case, and a character that is no hex digit (also one
// beyond Latin-1 whose low byte is a digit) zeroes only the field it falls in, wherever it lies;
// one in the check pair changes nothing.
void TestLogSample::ppo2LineCharactersAnywhere_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("character");
    // The positions cover both words (10-13 and 14-17), the high and low digits of byte fields,
    // the last data pair 62-63, and the check pair 64-65.
    for (const int position : {10, 13, 15, 19, 33, 46, 47, 62, 63, 64, 65}) {
        // 'G' and space are not hex. U+0130 and U+8031 have low bytes 0x30 and 0x31, the digits 0
        // and 1, so a decoder that kept only the low byte would read them as digits.
        for (const QChar character :
             {QChar(u'G'), QChar(u' '), QChar(u'\u0130'), QChar(u'\u8031')}) {
            // Row names give the position and the code point as four hex digits, which keeps every
            // row name unique.
            QTest::newRow(qPrintable(QStringLiteral("%1 U+%2").arg(position).arg(
                character.unicode(), 4, 16, QLatin1Char('0'))))
                << position << character;
        }
    }
}

void TestLogSample::ppo2LineCharactersAnywhere()
{
    QFETCH(int, position);
    QFETCH(QChar, character);
    const auto line = [](int zeroed) {
        LogLineBuilder builder = LogLineBuilder::format23(0x06, 4096 * 30);
        builder.word(10, zeroed == 10 ? 0 : 0xAB12).word(14, zeroed == 14 ? 0 : 0xFFEC);
        // Each byte field gets a nonzero value, for example (18 * 37 + 11) & 0xFF = 165 for field
        // 18, so zeroing it shows; zeroed names the field to write as 0, and -1 zeroes none.
        for (int field = 18; field < 64; field += 2)
            builder.byte(field, field == zeroed ? 0 : (field * 37 + 11) & 0xFF);
        return builder.text();
    };
    const auto decoded = [](const QString &text) {
        LogSample sample(3, NewFirmware, 6);
        sample.decodePpo2(7, text, false);
        return snapshot(sample);
    };
    const QString clean = line(-1);
    // Case must not matter before any single character is changed.
    QCOMPARE(decoded(clean.toLower()), decoded(clean));

    QString odd = clean;
    odd[position] = character;
    // Maps a position to the start of its field: 10-13 to the word at 10, 14-17 to 14, and beyond
    // that to the even start of its pair, so 47 maps to 46. Positions 64 and 65 map to 64, which
    // line() never zeroes, so a bad check pair must change nothing.
    const int field = position < 14 ? 10 : position < 18 ? 14 : position - position % 2;
    // A bad character must decode exactly like the same line with only its field written as zero.
    const QStringList diff = differences(decoded(odd), decoded(line(field)));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));
}

// The same for a format-2/3 Deco line, whose fields are words, a float and bytes.
void TestLogSample::decoLineCharactersAnywhere()
{
    // The same zeroing scheme: words from 10 to 26, the float's eight digits at 30-37, and bytes
    // at 38-44.
    const auto line = [](int zeroed) {
        return LogLineBuilder::format23(0x0C, 4096 * 30)
            .word(10, zeroed == 10 ? 0 : 12)
            .word(14, zeroed == 14 ? 0 : 1350)
            .word(18, zeroed == 18 ? 0 : 1400)
            .word(22, zeroed == 22 ? 0 : 1013)
            .word(26, zeroed == 26 ? 0 : 3500)
            .hex(30, zeroed == 30 ? 0 : floatBits(0.85f), 8)
            .byte(38, zeroed == 38 ? 0 : 2)
            .byte(40, zeroed == 40 ? 0 : 21)
            .byte(42, zeroed == 42 ? 0 : 35)
            .byte(44, zeroed == 44 ? 0 : 7)
            .text();
    };
    const auto decoded = [](const QString &text) {
        LogSample sample(2, NewFirmware, 6);
        sample.decodeLine(0x0C, text);
        return snapshot(sample);
    };
    const QString clean = line(-1);
    QCOMPARE(decoded(clean.toLower()), decoded(clean));
    // Zeroing the float changes the result, so the float cases below really test something.
    QVERIFY(decoded(clean) != decoded(line(30)));
    // Position in the line, and the field it falls in.
    const QList<QPair<int, int>> cases
        = {{11, 10}, {16, 14}, {29, 26}, {30, 30}, {35, 30}, {37, 30}, {39, 38}, {45, 44}};
    // Each pair gives a position and the start of the field it falls in. Positions 30, 35 and 37
    // all lie in the float, so one bad digit anywhere zeroes the whole gradient factor.
    for (const auto &[position, field] : cases) {
        // 'x' is not hex, and U+0141 has low byte 0x41, the letter A.
        for (const QChar character : {QChar(u'x'), QChar(u'\u0141')}) {
            QString odd = clean;
            odd[position] = character;
            const QStringList diff = differences(decoded(odd), decoded(line(field)));
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QString::number(position) + ": " + diff.join("; ")));
        }
    }
}

void TestLogSample::linesAccumulate()
{
    LogSample sample(2, NewFirmware, 6);
    // Gas mix, deco and PPO2 lines fill one sample in turn, and later lines do not clear earlier
    // fields.
    sample.decodeLine(9, LogLineBuilder::format23(0x09).byte(10, 18).byte(12, 45).text());
    sample.decodeLine(12, LogLineBuilder::format23(0x0C).byte(38, 0).word(26, 3000).text());
    sample.decodePpo2(10, LogLineBuilder::format23(0x06).word(10, 3000).byte(58, 120).text(),
                      false);
    QCOMPARE(sample.oxygenPercent(0), 18);
    QCOMPARE(sample.heliumPercent(0), 45);
    QCOMPARE(sample.diluentIndex(), 0);
    // maxDepth is 3000 / 100 = 30.0, and depth is (3000 - 1000) / 100 = 20.0 over the default
    // surface of 1000; the setpoint byte 120 gives 1.2.
    QCOMPARE(sample.maxDepth(), 30.0);
    QCOMPARE(sample.depth(), 20.0);
    QCOMPARE(sample.m_setpoint, 1.2);
}

void TestLogSample::surfacePressure_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");

    // Values from 600 to 1080 inclusive are kept; anything outside that range, including zero and
    // NaN, falls back to 1000.
    QTest::newRow("1013") << 1013.0 << 1013.0;
    QTest::newRow("1080 kept") << 1080.0 << 1080.0;
    QTest::newRow("1080.5 replaced") << 1080.5 << 1000.0;
    QTest::newRow("600 kept") << 600.0 << 600.0;
    QTest::newRow("599.9 replaced") << 599.9 << 1000.0;
    QTest::newRow("zero replaced") << 0.0 << 1000.0;
    QTest::newRow("NaN replaced") << qQNaN() << 1000.0;
}

void TestLogSample::surfacePressure()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    LogSample sample(1, OldFirmware, 6);
    sample.setSurfacePressure(given);
    QCOMPARE(sample.m_surfacePressure, stored);
}

void TestLogSample::sampleInterval_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");

    // The interval is clamped to the range 1 to 120 rather than replaced with a default.
    QTest::newRow("within") << 4.0 << 4.0;
    QTest::newRow("1 kept") << 1.0 << 1.0;
    QTest::newRow("below 1") << 0.5 << 1.0;
    QTest::newRow("negative") << -10.0 << 1.0;
    QTest::newRow("120 kept") << 120.0 << 120.0;
    QTest::newRow("above 120") << 255.0 << 120.0;
}

void TestLogSample::sampleInterval()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    LogSample sample(1, OldFirmware, 6);
    sample.setSampleInterval(given);
    QCOMPARE(sample.m_sampleInterval, stored);
}

void TestLogSample::setpointState_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("depth");
    QTest::addColumn<int>("returned");
    QTest::addColumn<int>("stored");

    // Low-to-high at 10 m, high-to-low at 5 m.
    QTest::newRow("low at 10 m stays low") << true << 0 << 10.0 << 0 << 0;
    // Switching is strict: state 0 goes to 1 only when deeper than 10 m, and state 1 goes to 0
    // only when shallower than 5 m; any other state passes through.
    QTest::newRow("low at 10.1 m switches up") << true << 0 << 10.1 << 1 << 1;
    QTest::newRow("high at 5 m stays high") << true << 1 << 5.0 << 1 << 1;
    QTest::newRow("high at 4.9 m switches down") << true << 1 << 4.9 << 0 << 0;
    QTest::newRow("other state passes") << true << 7 << 20.0 << 7 << 7;
    // Without a configuration, the state is returned unchanged and m_setpointState is not written,
    // so it keeps the marker 9.
    QTest::newRow("no configuration, low") << false << 0 << 20.0 << 0 << 9;
    QTest::newRow("no configuration, high") << false << 1 << 0.0 << 1 << 9;
}

void TestLogSample::setpointState()
{
    QFETCH(bool, configured);
    QFETCH(int, state);
    QFETCH(double, depth);
    QFETCH(int, returned);
    QFETCH(int, stored);

    LogSample sample(1, OldFirmware, 6);
    sample.m_setpointState = 9; // marks "untouched"
    if (configured)
        sample.decodeLine(13, LogLineBuilder::format1(0x0D).byte(4, 5).byte(6, 10).text());
    sample.setSurfacePressure(1000);
    // 1000 + depth * 100 gives the ambient pressure for that many metres under a surface of 1000;
    // for example, 10.1 m gives 2010.
    sample.setAmbientPressure(1000 + depth * 100);
    QCOMPARE(sample.updateSetpointState(state), returned);
    QCOMPARE(int(sample.m_setpointState), stored);
}

void TestLogSample::accessors()
{
    LogSample s(2, NewFirmware, 6);
    s.m_ceilingPressure = 1290;
    s.m_decoSurfacePressure = 1000;
    // The checks expect 3.2 for a ceiling of 1290 over a deco surface of 1000, and 0 once the
    // ceiling is below that surface.
    QVERIFY(qAbs(s.decoCeiling() - 3.2) < 1e-12);
    s.m_ceilingPressure = 950;
    QCOMPARE(s.decoCeiling(), 0.0);
    // The deepest pressure is a word: its smallest value reads as the surface.
    s.m_maxDepthPressure = 0;
    QCOMPARE(s.maxDepth(), 0.0);
    // 65535 gives 655.35, so maxDepth divides the raw word by 100 with no surface subtracted.
    s.m_maxDepthPressure = 65535;
    QCOMPARE(s.maxDepth(), 655.35);
    // The controller logs the gradient factor as an IEEE single.
    s.m_gradientFactor = 0.875;
    QCOMPARE(s.gradientFactorPercent(), 87.5);

    // ppo2(i) covers C1 cells 0-2, C1 measured 3, C2 cells 4-6 and C2 measured 7. These values
    // make ppo2(i) equal i + 1, and any index outside 0-7 gives 0.
    for (int i = 0; i < 3; ++i) {
        s.m_cellPpo2C1[i] = 1 + i;
        s.m_cellPpo2C2[i] = 5 + i;
    }
    s.m_measuredPpo2C1 = 4;
    s.m_measuredPpo2C2 = 8;
    for (int i = 0; i < 8; ++i)
        QCOMPARE(s.ppo2(i), double(i + 1));
    QCOMPARE(s.ppo2(-1), 0.0);
    QCOMPARE(s.ppo2(8), 0.0);

    // batteryVoltage returns the stored value as it is, and 0 for indexes outside 0-3.
    for (int i = 0; i < 4; ++i)
        s.m_batteryValue[i] = 4 + i;
    QCOMPARE(s.batteryVoltage(0), 4.0);
    QCOMPARE(s.batteryVoltage(3), 7.0);
    QCOMPARE(s.batteryVoltage(-1), 0.0);
    QCOMPARE(s.batteryVoltage(4), 0.0);

    // Gas slots run from 0 to 11; mutableState() writes the shared state directly.
    s.mutableState().m_gasO2Percent[11] = 18;
    s.mutableState().m_gasHePercent[11] = 45;
    QCOMPARE(s.oxygenPercent(11), 18);
    QCOMPARE(s.heliumPercent(11), 45);
    QCOMPARE(s.oxygenPercent(12), 0);
    QCOMPARE(s.heliumPercent(-1), 0);

    const struct
    {
        quint8 config;
        int status;
    } statuses[] = {{0x00, 0}, {0x01, 1}, {0x02, 2}, {0x03, 3}, {0xFC, 0}};
    for (const auto &row : statuses) {
        s.m_controllerConfigC1 = row.config;
        s.m_controllerConfigC2 = row.config;
        QCOMPARE(s.controllerStatus(1), row.status);
        QCOMPARE(s.controllerStatus(2), row.status);
    }
    QCOMPARE(s.controllerStatus(0), -1);
    QCOMPARE(s.controllerStatus(3), -1);

    const struct
    {
        quint8 c1;
        quint8 c2;
        int inUse;
    } masters[] = {{0x00, 0x00, 1}, {0x20, 0x00, 1}, {0x00, 0x20, 2}, {0x20, 0x20, 1}};
    for (const auto &row : masters) {
        s.m_statusFlagsC1 = row.c1;
        s.m_statusFlagsC2 = row.c2;
        QCOMPARE(s.controllerInUse(), row.inUse);
    }

    // Bit 0x04 of mode flags A marks "in dive" and bit 0x08 marks open circuit, each independent
    // of the other.
    s.m_modeFlagsA = 0x04;
    QVERIFY(s.isInDive());
    QVERIFY(!s.isOpenCircuit());
    s.m_modeFlagsA = 0x08;
    QVERIFY(!s.isInDive());
    QVERIFY(s.isOpenCircuit());
}

void TestLogSample::flagWords()
{
    LogSample s(2, NewFirmware, 6);
    s.m_errorsC1 = 0xFF;
    s.m_errorsC2 = 0xFF;
    s.m_displayErrorsA = 0xFF;
    s.m_displayErrorsB = 0xFF;
    s.m_displayErrorsC = 0xFF;
    // With every byte at 0xFF, five bytes are packed lowest first. The C1 and C2 errors lose the
    // three cell bits (0xF8). Display A is kept whole. Display B loses 0x84 (0x7B), and display C
    // loses bits 6 and 7 (0x3F).
    QCOMPARE(s.errorFlags(), Q_UINT64_C(0x3F7BFFF8F8));
    s.m_errorsC1 = 0x08; // PPO2 warning, kept
    s.m_errorsC2 = 0x07; // cell-invalid bits, dropped
    s.m_displayErrorsA = 0x00;
    s.m_displayErrorsB = 0x84; // DPS Faults 1s and Depth Alarm HUD, dropped
    s.m_displayErrorsC = 0xC1; // bits 38-39 dropped
    // Only C1's 0x08 at bits 0-7 and display C's 0x01 at bit 32 survive.
    QCOMPARE(s.errorFlags(), Q_UINT64_C(0x0100000008));

    s.m_errorMaskC1 = 0x12;
    s.m_errorMaskC2 = 0x34;
    s.m_errorMaskDisplay = 0x56;
    // Status flags pack the three masks lowest first: C1, then C2, then display.
    QCOMPARE(s.statusFlags(), Q_UINT64_C(0x563412));
}

void TestLogSample::resetRestoresDefaults()
{
    // Record type 29 differs from the 6 used elsewhere, so that keeping it across reset is
    // visible.
    const LogSample fresh(3, NewFirmware, 29);
    LogSample sample(3, NewFirmware, 29);
    sample.decodePpo2(5, LogLineBuilder::format23(0x06).word(10, 2000).byte(26, 200).text(), true);
    sample.decodeLine(13, LogLineBuilder::format23(0x0D).byte(54, 3).text());
    sample.m_warmRestartMarker = true;
    sample.mutableState().m_tissueHe[15] = 3;
    // reset restores every snapshot field, including the shared state, to constructor values,
    // while keeping record type, firmware and format.
    sample.reset();
    const QStringList diff = differences(snapshot(sample), snapshot(fresh));
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));
    QCOMPARE(sample.m_sourceRecordType, 29);
    QCOMPARE(sample.firmwareVersion(), NewFirmware);

    // A state shared with another sample is left to that sample.
    sample.mutableState().m_tissueHe[15] = 4;
    // The copy refers to the same state as sample, which is why the next reset must not clear it.
    const LogSample sharing = sample;
    // With the state shared, reset gives sample a fresh state of its own and leaves the old one,
    // with its 4, to the copy.
    sample.reset();
    QCOMPARE(sharing.state().m_tissueHe[15], 4.0);
    QCOMPARE(sample.state().m_tissueHe[15], 0.0);
    QCOMPARE(sample.firmwareVersion(), NewFirmware);
    QCOMPARE(sample.loggingFormat(), 3);
}

void TestLogSample::germanLocaleDecodesAlike()
{
    // One PPO2 line, one Deco line and one Scrubber Temp line cover words, a signed word, a float
    // and bytes.
    const QString lines[] = {
        LogLineBuilder::format23(0x06).word(10, 2345).word(14, -15).byte(18, 101).text(),
        LogLineBuilder::format23(0x0C).hex(30, floatBits(0.85f), 8).word(14, 1234).text(),
        LogLineBuilder::format23(0x14).byte(10, 77).word(36, 55).text(),
    };
    const auto decodeAll = [&lines] {
        LogSample s(2, NewFirmware, 6);
        s.decodePpo2(1.5, lines[0], false);
        s.decodeLine(12, lines[1]);
        s.decodeLine(20, lines[2]);
        return snapshot(s);
    };
    const Fields english = decodeAll();
    // The previous default is restored before any check, so a failure here cannot leave the German
    // locale in place for later tests.
    const QLocale previous;
    // German uses a decimal comma, so any locale-dependent number handling in decoding would give
    // different fields here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Fields german = decodeAll();
    QLocale::setDefault(previous);
    const QStringList diff = differences(german, english);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));
    // A signed value is checked directly, since equal snapshots alone would also pass if both
    // decodes went wrong the same way.
    QCOMPARE(german.value("m_ambientTemperature"), -1.5);
}

// Runs without a GUI application, since the tests need no widgets.
QTEST_GUILESS_MAIN(TestLogSample)
#include "tst_logsample.moc"
