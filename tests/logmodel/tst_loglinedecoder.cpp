/*
 * Tests LogLineDecoder's three static columns (recordColumn, frcColumn, decode), its fixed-point
 * formatter, VyLog's per-log wrappers and InformationText::of. Each test line is built with
 * LogLineBuilder or written by hand, and each is paired with the exact text expected in each
 * logging format. decodeCases() is the one case table: decode_data expands it into one row per
 * format, and fixtureLines() reuses its lines for the sweeps over prefixes and percent markers.
 * initTestCase_data makes every test function run once per locale row. init() switches both the Qt
 * default locale and the C library locale before each run, and cleanupTestCase puts both back to
 * C.
 */
#include "logmodel/loglinedecoder.h"
#include "logmodel/loglinedecoder_p.h"
#include "logmodel/vylog.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/loglinebuilder.h"
#include "tools/logdecode/informationtext.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

// The raw record view's three columns of a log line: the time stamp, the record name and the
// decoded fields, in every logging format; and vy-logdecode's own reading of the dive
// information's text, which the view leaves out. Every test runs once in the C locale and once
// with a German default locale: the texts must not change.
class TestLogLineDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Global data: its rows multiply the rows of every other test function, so each one runs under
    // both locales.
    void initTestCase_data();
    void init();
    void cleanupTestCase();

    void recordColumn_data();
    void recordColumn();
    void frcColumn_data();
    void frcColumn();
    void decode_data();
    void decode();
    void fixedNumbersAsQtWritesThem();
    void everyPrefixDecodesSafely();
    void percentSignsStayAsTheyStand();
    void noLayoutFromType128Up();
    void batteryGaugeInItsFirmwaresByteOrder_data();
    void batteryGaugeInItsFirmwaresByteOrder();
    void logMembersUseTheLogsFormat_data();
    void logMembersUseTheLogsFormat();
    void textRecordsShowTheirText_data();
    void textRecordsShowTheirText();
};

namespace {

// One line and its decoded text in the logging formats listed ("1", "23", "123", ...).
struct DecodeCase
{
    // Row-name stem; decode_data appends ", format N" to it.
    const char *name;
    // One digit per logging format the case applies to; decode_data turns each digit into a row
    // with that format number.
    const char *formats;
    QString line;
    // The exact decode output; an empty string means the decoder gives no text for the line in
    // that format.
    QString expected;
};

// Builds a format-1 line of the given type. Non-empty digits overwrite the builder's characters
// from position, which counts characters of the line, so position 2 is the first character after
// the type pair.
QString f1(int type, int position = 2, const QString &digits = QString())
{
    LogLineBuilder builder = LogLineBuilder::format1(type);
    if (!digits.isEmpty())
        builder.raw(position, digits);
    return builder.text();
}

// Builds a format-2/3 line whose counter is 4096, which frcColumn shows as 1.0. The default
// position 10 is the first field after the type pair and the eight counter digits that format 2
// reads. Format 3 reads its fields four characters later, at 14, which is what f3Wide is for.
QString f23(int type, int position = 10, const QString &digits = QString())
{
    LogLineBuilder builder = LogLineBuilder::format23(type, 4096);
    if (!digits.isEmpty())
        builder.raw(position, digits);
    return builder.text();
}

// A format-3 line whose six-byte counter (top bytes 01 00) is followed by `digits` at 14.
QString f3Wide(int type, const QString &digits)
{
    // The counter bytes 00 10 00 00 01 00 hold 4096 in the low word and 1 in the fifth byte; the
    // format-3 rows expect this to show as FCR Upper Bytes Val 1048576.
    return LogLineBuilder(type, LogLineBuilder::Format23Length)
        .raw(2, QStringLiteral("001000000100"))
        .raw(14, digits)
        .text();
}

// A dive-information line as the log holds it, in every logging format: the type, the text's
// bytes and a check pair (which no decoder reads).
QString information(int type, const QByteArray &bytes)
{
    // The type becomes two upper-case hex digits, so 0x8D gives "8D". Each text byte adds two more
    // digits and the check pair comes last, so "Boat" gives 2 + 8 + 2 = 12 characters.
    return QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0')).toUpper()
        + QString::fromLatin1(bytes.toHex().toUpper()) + QStringLiteral("5A");
}

// A text longer than a format-2/3 record, so that its line has the length of a whole one.
const QByteArray LongText = "Cold. Saw a turtle near the wall, 18 m";

const QString DateTime = QStringLiteral("050318090F1E"); // 5 March 2024 09:15:30
// The text every layout prints for DateTime: the six bytes are read in order as day, month, year,
// hour, minute and second, with 0x18 giving 24 and 0x1E giving 30, each written with two digits.
const QString DateText = QStringLiteral("05/03/24 09:15:30");

// 03F5 = 1013 is the PAmb of the expected text. The line keeps the builder's format-1 length, too
// short for a format-2/3 record, so the same line decodes to nothing in those formats.
const QString F1Ppo2 = LogLineBuilder::format1(0x06)
                           .raw(2, QStringLiteral("03F5"))
                           .raw(12, QStringLiteral("807801"))
                           .raw(24, QStringLiteral("648C0204"))
                           .text();
// The bytes map one to one onto the configuration text: 0x81 gives Opt, and 0x0A, 0x14, 0x1E, 0x55
// give 10, 20, 30, 85. The marker row later puts %3 into the Opt pair of this line.
const QString F1Configuration = f1(0x0D, 2, QStringLiteral("810A141E5502324005"));
// Format-2 Power On: the date sits at 10, and the version and deco-status bytes at 40, where 0C 08
// 17 print as 12/08/23 and the last byte 07 as Deco Status. Read as format 3, the fields start
// four characters later, so 18 09 0F 1E 00 00 give the time 24/09/15 30:00:00 that the "read as
// format 3" row expects.
const QString F2PowerOn = LogLineBuilder::format23(0x00, 4096)
                              .raw(10, DateTime)
                              .raw(40, QStringLiteral("0C081708020C000107"))
                              .text();
// The date fills 14 to 26 and the 18 zero digits bridge to 44, so the version lands four
// characters after its place in F2PowerOn, just as every format-3 field does.
const QString F3PowerOn
    = f3Wide(0x00, DateTime + QString(18, QLatin1Char('0')) + QStringLiteral("0C081708020C000107"));
// FFF6 is -10 as a signed word and prints as PSTemp -1.0. The error bytes 01, 02, 04 ... 80 each
// set exactly one flag of the expected text, in order.
const QString F23Ppo2 = LogLineBuilder::format23(0x06, 4096)
                            .raw(10, QStringLiteral("03F5FFF6"))
                            .raw(26, QStringLiteral("807801"))
                            .raw(40,
                                 QStringLiteral("648C020408102040"
                                                "80"))
                            .text();
// 03F5 and 00FA give PAmb 1013.0 and PS Temp 25.0, and 0x62 = 98 and 0x64 = 100 give Percent
// Oxygen 98.0 and C1S1 1.00. The Calib. O2 row reuses the 24 digits from position 10 of this line.
const QString F23Calibration
    = f23(0x02, 10, QStringLiteral("03F500FA62646566676869010630313233340200100011006403F5"));
// Dive number 0x0065 = 101, sequence 2, then the date: the start shared by Start of Dive,
// Continuation and End of Dive. End of Dive appends 0x0E10 = 3600 for Dive Time and 0x0CB2 = 3250
// for Max Depth 32.50.
const QString F23Dive = QStringLiteral("0065") + QStringLiteral("02") + DateTime;
// Six four-byte floats; the N3 and H3 rows expect only the first four of them.
const QString F23Tissues = QStringLiteral("0000007F000040800000007E0000807F000000800000407F");
// Dive 101 and sequence 3 come first, then the date, then the start and end addresses; the
// lower-case a2b3 comes out upper-case after 0x. The duration 0x0E10 = 3600 shows as 60:00. The
// short-dive row writes 0041 = 65 over the duration at 36 and expects 1:05.
const QString LogRecordFields
    = QStringLiteral("006503") + DateTime + QStringLiteral("0001a2b30001C3D40E100CB2");

QList<DecodeCase> decodeCases()
{
    const QString ppo2F23Text = QStringLiteral(
        "PAmb 1013 mBar, PSTemp  FFF6 -1.0, Errors C1 0x01 C2 0x02 Disp A 0x04 Disp B 0x08 "
        "Disp C 0x10 Mask C1 0x20 Mask C2 0x40 Mask Disp 0x80, Battery C1B1 3.2 C1B2 3.0 "
        "C2B1 2.5 C2B2 3.5");
    const QString o2CalibrationText = QStringLiteral(
        "PAmb 1013.0 PS Temp 25.0 Percent Oxygen 98.0 C1S1 1.00 C1S2 1.01 C1S3 1.02 C2S1 1.03 "
        "C2S2 1.04 C2S3 1.05 Cal Error 0x01");
    // The Zero Offset bytes 39 38 37 36 35 are the characters 9 8 7 6 5 and read as 98765. The
    // rows built from this line show the same arithmetic on other bytes: each byte minus 48, times
    // its decimal place. So A to E (65 to 69) give 17*10000 + 18*1000 + 19*100 + 20*10 + 21 =
    // 190121, and five zero bytes give -48*11111 = -533328.
    const QString co2CalibrationLine
        = f23(0x53, 10, QStringLiteral("0639383736350200100011006403F503"));
    // Words most significant byte first. The Battery Gge 2 row copies 62 digits of this line into
    // a type-0x42 line, so both gauge types decode one payload.
    const QString gaugeLine = f23(0x41, 10,
                                  QStringLiteral("D00019001770"
                                                 "0BB8640006400001000000640200"
                                                 "2D0AD2960585"));
    const QString gaugeText = QString::fromUtf8(
        "Avg Cell Volts 4.16 V, Avg Temp 25.0 °C, Full Cap 3000 mAH, Cap 1500 mAH, SOC 100 %, "
        "TTE 150 Mins, Time 3.2 Hours, Cycles 16, Resistance 0.1250, Temp Max 45, Temp Min "
        "10, Volts Max 4.20, Volts Min 3.00, Current Max 200 mA, Current Min -4880 mA");
    const QString configurationText = QStringLiteral(
        "Sw H2L 10, Sw L2H 20, GFLow 30, GFHigh 85, Backlight Mode 0x02, Backlight "
        "Brightness 50, LCD Contrast 64, HUD Brightness 5");
    // 0x0078 = 120 is the TTS, and 3F400000 is the single-precision 0.75 that prints as Gradient
    // Factor 75.0. The f1 lower-case row replaces these eight digits, at line position 22, with
    // lower-case ones and expects 0.0.
    const QString decoF1Fields = QStringLiteral("00780003000603F50FA03F40000002");

    // Readings the rows rely on: gas pairs are O2/He, so 15 00 gives 21/00 and 64 00 gives 100/00;
    // 0x82 = 130 gives PPO2 Setpoint 1.30. Scrubber temperatures step by a quarter, 0x50 = 80
    // giving 20.0, and Solenoid 1234 reads as 4660. Diver ID keeps 20 25 7D 4A 31 and drops 7E and
    // 1F, giving " %}J1". In format 1 a four-character line already decodes, with cut fields left
    // blank, while formats 2 and 3 need 66 characters and ignore any extra ones.
    QList<DecodeCase> cases = {
        // Logging format 1: every layout.
        {"f1 Power On", "1", f1(0x00, 2, DateTime), "Power On Time " + DateText},
        {"f1 Start of Dive", "1", f1(0x03, 2, DateTime), "Start of Dive Time " + DateText},
        {"f1 End of Dive", "1", f1(0x08, 2, DateTime), "End of Dive Time " + DateText},
        {"f1 Time Stamp", "1", f1(0x0B, 2, DateTime), "Time Stamp " + DateText},
        {"f1 Continuation", "1", f1(0x13, 2, DateTime), "Time Stamp " + DateText},
        {"f1 Time Stamp UW", "1", f1(0x1B, 2, DateTime), "Time Stamp " + DateText},
        {"f1 Warm Restart", "1", f1(0x1C, 2, DateTime), "Time Stamp " + DateText},
        {"f1 Cold Restart", "1", f1(0x1D, 2, DateTime), "Time Stamp " + DateText},
        {"f1 Power Off", "1", f1(0x7F, 2, DateTime), "Power Off Time " + DateText},
        {"f1 Post", "1", f1(0x01, 4, QStringLiteral("AABB11CCDD")),
         "C1 Cell Validation 0xAA ,C1 System Validation 0xBB ,C2 Cell Validation 0xCC ,C2 "
         "System Validation 0xDD"},
        {"f1 Calib. Comb", "1", f1(0x02, 24, QStringLiteral("0A1E05")),
         "Calibration Time 10:30:05"},
        {"f1 PPO2", "1", F1Ppo2,
         "PAmb 1013 mBar, Errors C1 0x01 C2 0x02 Disp A 0x04, Battery C1B1 3.2 C1B2 3.0 C2B1 "
         "2.5 C2B2 3.5"},
        {"f1 Mode Change", "1",
         LogLineBuilder::format1(0x07)
             .raw(8, QStringLiteral("82"))
             .raw(12, QStringLiteral("22"))
             .raw(16, QStringLiteral("33"))
             .raw(20, QStringLiteral("44"))
             .raw(26, QStringLiteral("551166"))
             .text(),
         "PPO2 Setpoint 1.30, Switches 0x11, OpModeB 0x22, C1Status 0x33, C2Status 0x44, "
         "DisplayErrorMask 0x55, DisplayErrorsB 0x66"},
        {"f1 Gas Mixes", "1",
         f1(0x09, 2,
            QStringLiteral("150012230A32640032000846"
                           "1E55")),
         "Gas Mixes 1 21/00, 2 18/35, 3 10/50, 4 100/00, 5 50/00, 6 08/70, GF Low 30, GF High "
         "85"},
        {"f1 Gas Mixes Ex", "1", f1(0x19, 2, QStringLiteral("150012230A32640032000846")),
         "Gas Mixes Extended 7 21/00, 8 18/35, 9 10/50, 10 100/00, 11 50/00, 12 08/70"},
        {"f1 Deco", "1", f1(0x0C, 2, decoF1Fields),
         "TTS 120, Ceiling 3, Max Ceiling 6, Surface Pressure 1013, Max Depth Pressure 4000, "
         "Gradient Factor 75.0, Diluent Selected 2"},
        {"f1 Configuration", "1", F1Configuration, "Opt 0x81, " + configurationText},
        {"f1 Caloriq 1B", "1", f1(0x14, 30, QStringLiteral("1F")), "CO2 Concentration 3.1"},
        {"f1 Diver ID", "1", f1(0x20, 2, QStringLiteral("41427E43")), " Diver ID ABC"},
        {"f1 Diver ID fifteen characters", "1",
         f1(0x20, 2, QStringLiteral("4142434445464748494A4B4C4D4E4F")),
         " Diver ID ABCDEFGHIJKLMNO"},
        {"f1 Diver ID printable range", "1", f1(0x20, 2, QStringLiteral("20257D7E1F4A31")),
         " Diver ID  %}J1"},
        {"f1 Solenoid C1", "1", f1(0x30, 2, QStringLiteral("1234")), "Time Stamp 4660"},
        {"f1 Solenoid C2", "1", f1(0x31, 2, QStringLiteral("1234")), "Time Stamp 4660"},
        {"f1 Solenoid C1 P", "1", f1(0x32, 2, QStringLiteral("1234")), "Time Stamp 4660"},
        {"f1 Solenoid C2 P", "1", f1(0x33, 2, QStringLiteral("1234")), "Time Stamp 4660"},

        // Logging formats 2 and 3: power, restart, time-stamp, dive, log-book, check and
        // calibration records.
        {"f2 Power On", "2", F2PowerOn,
         "Power On Time " + DateText
             + ", FCR Upper Bytes Val 810549248, Deco Status 0x07, Version 12/08/23 "
               "08.02.0C.00.01"},
        {"f3 Power On", "3", F3PowerOn,
         "Power On Time " + DateText
             + ", FCR Upper Bytes Val 1048576, Deco Status 0x07, Version 12/08/23 "
               "08.02.0C.00.01"},
        {"f2 Power On read as format 3", "3", F2PowerOn,
         "Power On Time 24/09/15 30:00:00, FCR Upper Bytes Val 810549248, Deco Status 0x00, "
         "Version 23/08/02 0C.00.01.07.00"},
        {"f2 Warm Restart", "2", f23(0x1C, 10, DateTime),
         "Time " + DateText + ", FCR Upper Bytes Val 810549248"},
        {"f3 Warm Restart", "3", f3Wide(0x1C, DateTime),
         "Time " + DateText + ", FCR Upper Bytes Val 1048576"},
        {"f2 Cold Restart", "2", f23(0x1D, 10, DateTime),
         "Time " + DateText + ", FCR Upper Bytes Val 810549248"},
        {"f3 Cold Restart", "3", f3Wide(0x1D, DateTime),
         "Time " + DateText + ", FCR Upper Bytes Val 1048576"},
        {"f2 Power Off", "2", f23(0x7F, 10, DateTime),
         "Power Off Time " + DateText + ", FCR Upper Bytes Val 810549248"},
        {"f3 Power Off", "3", f3Wide(0x7F, DateTime),
         "Power Off Time " + DateText + ", FCR Upper Bytes Val 1048576"},
        {"FRC Timestamp", "23", f3Wide(0x10, DateTime),
         "FRC 0x00 0x10 0x00 0x00 0x01 0x00, FCR Upper Bytes Val 1048576, DateTime " + DateText},
        {"Start of Dive", "23", f23(0x03, 10, F23Dive),
         "Start of Dive 101, Sequence No 2, " + DateText},
        {"Continuation", "23", f23(0x13, 10, F23Dive),
         "Continuation of Dive 101 Sequence No 2 " + DateText},
        {"End of Dive", "23", f23(0x08, 10, F23Dive + QStringLiteral("0E100CB2")),
         "End of Dive 101, Sequence No 2, " + DateText + ", Dive Time 3600, Max Depth 32.50"},
        {"Log Record", "23", LogLineBuilder(0x70, 66).raw(2, LogRecordFields).text(),
         " Dive Number 101 Sequence 3 " + DateText
             + " SOD 0x0001A2B3 EOD 0x0001C3D4 Duration 60:00 Max Depth 32.5"},
        {"Log Record short dive", "23",
         LogLineBuilder(0x70, 66).raw(2, LogRecordFields).raw(36, QStringLiteral("0041")).text(),
         " Dive Number 101 Sequence 3 " + DateText
             + " SOD 0x0001A2B3 EOD 0x0001C3D4 Duration 1:05 Max Depth 32.5"},
        {"Post", "23",
         LogLineBuilder::format23(0x01, 4096)
             .raw(12, QStringLiteral("AABB11CCDD"))
             .raw(26, QStringLiteral("03F500FA"))
             .text(),
         "C1 Cell Validation 0xAA ,C1 System Validation 0xBB ,C2 Cell Validation 0xCC ,C2 "
         "System Validation 0xDD, PAmb 1013, PSTemp 25.0"},
        {"Calib. Comb.", "23", F23Calibration,
         o2CalibrationText
             + " Ack Char 0x06 Zero Offset 1234 CO2 Cal Errors 0x02 PCO2 Average 16.0 PCO2 "
               "Fast 17.0 PCO2 10.0 PAmb CO2 1013.0"},
        {"Calib. O2", "23", f23(0x52, 10, F23Calibration.mid(10, 24)), o2CalibrationText},
        {"Calib. CO2", "23", co2CalibrationLine,
         "Ack Char 0x06 Zero Offset 98765 CO2 Cal Errors 0x02 PCO2 Average 16.0 PCO2 Fast 17.0 "
         "PCO2 10.0 PAmb CO2 1013.0 Retries Remaining 3"},

        // Logging formats 2 and 3: sample, gas, decompression, configuration, sensor and device
        // records.
        {"PPO2", "23", F23Ppo2, ppo2F23Text},
        {"PPO2 Booster", "23",
         LogLineBuilder::format23(0x46, 4096).raw(2, F23Ppo2.mid(2, 62)).text(),
         "PAmb 1013 mBar, Errors C1 0x01 C2 0x02 Disp A 0x04 Disp B 0x08 Disp C 0x10, Battery "
         "C1B1 128 C1B2 120 C2B1 100 C2B2 140"},
        {"Gas Mixes", "23", f23(0x09, 10, QStringLiteral("150012230A326400320008461E000F37055A")),
         "Gas Mixes 1 21/00, 2 18/35, 3 10/50, 4 100/00, 5 50/00, 6 08/70, 7 30/00, 8 15/55, 9 "
         "05/90"},
        {"Deco", "23",
         LogLineBuilder::format23(0x0C, 4096)
             .raw(10, QStringLiteral("00780003000603F50FA03F40000002"))
             .raw(46, QStringLiteral("0000007F00004080"))
             .text(),
         "TTS 120, Ceiling 3, Max Ceiling 6, Surface Pressure 1013, Max Depth Pressure 4000, "
         "Gradient Factor 75.0, Diluent Selected 2, RN 1.000000, RH 3.000000"},
        {"Configuration", "23",
         f23(0x0D, 10,
             QStringLiteral("810A140250140305"
                            "1E55285A325FFFFF07EE09DDDDDD02")),
         "Opt 0x81, Sw H2L 10, Sw L2H 20, Backlight Setting 0x02, Backlight Brightness High 80, "
         "Backlight Brightness Low 20, Colour Theme 3, HUD Intensity 5, GF RB Low 30, GF RB High "
         "85, GF BO Low 40, GF BO High 90, GF OC Low 50, GF OC High 95, C1 Config 7, C2 Config 9, "
         "Conservatism 2"},
        {"Scrubber Temp", "23", f23(0x14, 10, QStringLiteral("5052585C6064686C700F011F000123")),
         "T0 20.0 T1 20.5 T2 22.0 T3 23.0 T4 24.0 T5 25.0 T6 26.0 T7 27.0 T8 28.0, Activity 0x0F, "
         "TS1 Conn 0x01, I2C Conn 0x1F, I2C Missing 0x00, CO2 Concentration 29.1"},
        {"Tissue N1", "23", f23(0x21, 10, F23Tissues), "1.0 3.0 0.5 -1.0 2.0 1.5"},
        {"Tissue N2", "23", f23(0x22, 10, F23Tissues), "1.0 3.0 0.5 -1.0 2.0 1.5"},
        {"Tissue N3", "23", f23(0x23, 10, F23Tissues), "1.0 3.0 0.5 -1.0"},
        {"Tissue H1", "23", f23(0x24, 10, F23Tissues), "1.0 3.0 0.5 -1.0 2.0 1.5"},
        {"Tissue H2", "23", f23(0x25, 10, F23Tissues), "1.0 3.0 0.5 -1.0 2.0 1.5"},
        {"Tissue H3", "23", f23(0x26, 10, F23Tissues), "1.0 3.0 0.5 -1.0"},
        {"Battery Gge 1", "23", gaugeLine, gaugeText},
        {"Battery Gge 2", "23", LogLineBuilder::format23(0x42).raw(2, gaugeLine.mid(2, 62)).text(),
         gaugeText},
        {"DPS Coeff", "23",
         f23(0x58, 10,
             QStringLiteral("1A2B3C4D5E6F7081000100020003000400"
                            "05FF100020000300")),
         "W1 0x1A2B, W2 0x3C4D, W3 0x5E6F, W4 0x7081, C1 1, C2 2, C3 3, C4 4, C5 5, C6 255, dT "
         "4096, Poff 8192, Psens 768"},
        {"DPS Meas", "23",
         f23(0x59, 10,
             QStringLiteral("0A031F4000FAABCD03F500C3500A00006401"
                            "03F403F3")),
         "Error Code 0x0A, Error Count 3, Raw Temp 0x1F40, Temp Celsius 25.00, Raw Pressure "
         "0xABCD, Pressure mb 1013, Sum P 50000, Sum Count 10, Glitch P 100, Glitch Count 1, Avg "
         "P mb 1012, Surface P mb 1011"},

        // Short lines, types without a layout and fields that are not hex.
        {"empty line", "123", QString(), QString()},
        {"one character", "123", QStringLiteral("0"), QString()},
        {"f1 Power On pairs of the example", "1", QStringLiteral("000C03140A1E05"),
         "Power On Time 12/03/20 10:30:05"},
        {"f1 Power On of 8 characters", "1", QStringLiteral("000C0314"),
         "Power On Time 12/03/20 00:00:00"},
        {"f1 field cut by the line's end", "1", QStringLiteral("0612"),
         "PAmb 18 mBar, Errors C1 0x C2 0x Disp A 0x, Battery C1B1 0.0 C1B2 0.0 C2B1 0.0 C2B2 0.0"},
        {"f1 Caloriq 1", "1", f1(0x04), QString()},
        {"f1 Gas Press.", "1", f1(0x0A), QString()},
        {"f1 Gas Press. Ex", "1", f1(0x1A), QString()},
        {"f1 CO2 Test", "1", f1(0x40), QString()},
        {"f1 Location", "1", f1(0x80), QString()},
        {"f1 Weather (a code, no text)", "1", f1(0x86), QString()},
        {"f1 Oxygen", "1", f1(0xA0), QString()},
        {"f1 Sys Data", "1", f1(0xB1), QString()},
        {"f1 unnamed type", "1", f1(0x05), QString()},
        {"f1 format-2 layout of FRC Timestamp", "1", f1(0x10), QString()},
        {"f1 Deco lower-case gradient factor", "1",
         f1(0x0C, 2, decoF1Fields).replace(22, 8, QStringLiteral("3f400000")),
         "TTS 120, Ceiling 3, Max Ceiling 6, Surface Pressure 1013, Max Depth Pressure 4000, "
         "Gradient Factor 0.0, Diluent Selected 2"},
        {"f1 type pair not hex", "1", QStringLiteral("ZZ") + DateTime, "Power On Time " + DateText},
        {"format-1 line too short for format 2", "23", F1Ppo2, QString()},
        {"65 characters", "23", F23Ppo2.left(65), QString()},
        {"66 characters of garbage after the type", "23",
         QStringLiteral("06") + QString(64, QLatin1Char('G')),
         "PAmb 0 mBar, PSTemp  GGGG 0.0, Errors C1 0xGG C2 0xGG Disp A 0xGG Disp B 0xGG Disp C "
         "0xGG Mask C1 0xGG Mask C2 0xGG Mask Disp 0xGG, Battery C1B1 0.0 C1B2 0.0 C2B1 0.0 C2B2 "
         "0.0"},
        {"longer than a record", "23", F23Ppo2 + QStringLiteral("0000"), ppo2F23Text},
        {"Gas Press.", "23", f23(0x0A), QString()},
        {"Solenoid Injt", "23", f23(0x32), QString()},
        {"CO2 Test", "23", f23(0x40), QString()},
        {"Location", "23", f23(0x80), QString()},
        {"Weather (a code, no text)", "23", f23(0x86), QString()},
        {"Dive Site holding its text", "123", information(0x81, "Reef 100%"), QString()},
        {"Notes longer than a record", "123", information(0x8D, LongText), QString()},
        {"Dive Number holding its text", "123", information(0x8E, LongText.left(29) + "42"),
         QString()},
        {"Sys Data Addr", "23", f23(0xB0), QString()},
        {"Caloriq 1 has no newer layout", "23", f23(0x04), QString()},
        {"dive number not hex", "23", f23(0x03, 10, QStringLiteral("ZZ6502") + DateTime),
         "Start of Dive 0, Sequence No 2, " + DateText},
        {"Deco lower-case gradient factor", "23", f23(0x0C, 30, QStringLiteral("3f400000")),
         "TTS 0, Ceiling 0, Max Ceiling 0, Surface Pressure 0, Max Depth Pressure 0, Gradient "
         "Factor 0.0, Diluent Selected 0, RN 0.000000, RH 0.000000"},
        {"PPO2 positive probe temperature", "23", f23(0x06, 14, QStringLiteral("00FA")),
         "PAmb 0 mBar, PSTemp  00FA 25.0, Errors C1 0x00 C2 0x00 Disp A 0x00 Disp B 0x00 Disp C "
         "0x00 Mask C1 0x00 Mask C2 0x00 Mask Disp 0x00, Battery C1B1 0.0 C1B2 0.0 C2B1 0.0 "
         "C2B2 0.0"},
        {"Zero Offset of letters", "23",
         LogLineBuilder::format23(0x53)
             .raw(2, co2CalibrationLine.mid(2, 62))
             .raw(12, QStringLiteral("4142434445"))
             .text(),
         "Ack Char 0x06 Zero Offset 190121 CO2 Cal Errors 0x02 PCO2 Average 16.0 PCO2 Fast 17.0 "
         "PCO2 10.0 PAmb CO2 1013.0 Retries Remaining 3"},
        {"Zero Offset of zero bytes", "23",
         LogLineBuilder::format23(0x53)
             .raw(2, co2CalibrationLine.mid(2, 62))
             .raw(12, QStringLiteral("0000000000"))
             .text(),
         "Ack Char 0x06 Zero Offset -533328 CO2 Cal Errors 0x02 PCO2 Average 16.0 PCO2 Fast 17.0 "
         "PCO2 10.0 PAmb CO2 1013.0 Retries Remaining 3"},

        // Place markers that come from the line are shown, never filled.
        {"f1 marker in a raw field", "1",
         LogLineBuilder::format1(0x0D)
             .raw(2, F1Configuration.mid(2, 30))
             .raw(2, QStringLiteral("%3"))
             .text(),
         "Opt 0x%3, " + configurationText},
        {"marker in a counter pair", "23",
         f3Wide(0x10, DateTime).replace(2, 2, QStringLiteral("%7")),
         "FRC 0x%7 0x10 0x00 0x00 0x01 0x00, FCR Upper Bytes Val 1048576, DateTime " + DateText},
        {"marker in the version", "2", QString(F2PowerOn).replace(46, 2, QStringLiteral("%1")),
         "Power On Time " + DateText
             + ", FCR Upper Bytes Val 810549248, Deco Status 0x07, Version 12/08/23 "
               "%1.02.0C.00.01"},
    };
    return cases;
}

// Every line of the case table, for the tests that run all of them through every decoder.
QStringList fixtureLines()
{
    QStringList lines;
    for (const DecodeCase &c : decodeCases())
        lines.append(c.line);
    // Several cases share a line, such as F1Ppo2 in both the f1 PPO2 row and the
    // too-short-for-format-2 row; removing duplicates keeps the sweeps from running one line
    // twice.
    lines.removeDuplicates();
    return lines;
}

} // namespace

void TestLogLineDecoder::initTestCase_data()
{
    // init() reads this column with QFETCH_GLOBAL.
    QTest::addColumn<QString>("localeName");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("German") << QStringLiteral("de_DE");
}

// Runs before every row of every test function, with the global locale row in effect.
void TestLogLineDecoder::init()
{
    QFETCH_GLOBAL(QString, localeName);
    // A default-constructed QLocale now formats in German, with a decimal comma, so any decoder
    // text formatted through it would differ from the unchanged expected strings.
    QLocale::setDefault(QLocale(localeName));
    // The C library's number format follows the locale too. A system without the German locale
    // would leave it in C and run the German row as the first one: there the row is skipped.
    if (!std::setlocale(LC_ALL, localeName == QLatin1String("C") ? "C" : "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale is not installed (scripts/setup installs it)");
}

void TestLogLineDecoder::cleanupTestCase()
{
    // Resets both settings so that code run after the suite in this process does not inherit the
    // German locale of the last row.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

void TestLogLineDecoder::recordColumn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << 2 << QString();
    QTest::newRow("one character") << QStringLiteral("0") << 1 << QString();
    // Two characters are enough for a name, unlike decode in formats 2 and 3.
    QTest::newRow("type pair only") << QStringLiteral("06") << 2 << QStringLiteral("PPO2");
    // A type pair that is not hex reads as type 0, Power On, in both format 1 and format 3.
    QTest::newRow("not hex, format 1")
        << QStringLiteral("ZZ0102") << 1 << QStringLiteral("Power On");
    QTest::newRow("not hex, format 3") << QStringLiteral("ZZ") << 3 << QStringLiteral("Power On");
    // One type number can be named per format: 0x04 has a name only in format 1, while 0x14 and
    // 0x02 have different names in format 1 and in formats 2 and 3.
    QTest::newRow("Caloriq 1, format 1") << f1(0x04) << 1 << QStringLiteral("Caloriq 1");
    QTest::newRow("Caloriq 1, format 2") << f23(0x04) << 2 << QString();
    QTest::newRow("type 20, format 1") << f1(0x14) << 1 << QStringLiteral("Caloriq 1B");
    QTest::newRow("type 20, format 3") << f23(0x14) << 3 << QStringLiteral("Scrubber Temp");
    QTest::newRow("type 2, format 1") << f1(0x02) << 1 << QStringLiteral("Calib. Comb");
    QTest::newRow("type 2, format 2") << f23(0x02) << 2 << QStringLiteral("Calib. Comb.");
    QTest::newRow("Continuation ends in a blank")
        << f23(0x13) << 3 << QStringLiteral("Continuation ");
    QTest::newRow("Sys Data Addr")
        << QStringLiteral("B0B0010000400041") << 2 << QStringLiteral("Sys Data Addr");
    QTest::newRow("Sys Data") << QStringLiteral("B1FF") << 1 << QStringLiteral("Sys Data");
    QTest::newRow("Diluent 11") << QStringLiteral("AC") << 3 << QStringLiteral("Diluent 11");
    // 0xD0 has no name in this table, so the column is empty.
    QTest::newRow("DAN line") << QStringLiteral("D0") << 2 << QString();
    QTest::newRow("lower-case type") << QStringLiteral("7f") << 2 << QStringLiteral("Power Off");
    // Format 0 uses the format-1 names (0x07 is Mode Change there), and format 4 uses the format-3
    // names.
    QTest::newRow("format 0 reads as format 1") << f1(0x07) << 0 << QStringLiteral("Mode Change");
    QTest::newRow("format 4 reads as format 3") << f23(0x70) << 4 << QStringLiteral("Log Record");
}

void TestLogLineDecoder::recordColumn()
{
    QFETCH(QString, line);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(LogLineDecoder::recordColumn(line, format), expected);
}

void TestLogLineDecoder::frcColumn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    const QString ppo2 = QStringLiteral("06001000000000"); // counter 4096: one second
    const QString powerOn = QStringLiteral("00000000000001"); // top counter byte 1
    const QString restart = QStringLiteral("000000000100000000"); // counter byte 4 is 1
    QTest::newRow("empty") << QString() << 2 << QString();
    // Format 1 has no counter column, even for a line long enough to hold one.
    QTest::newRow("format 1") << f1(0x06, 2, QStringLiteral("00100000")) << 1 << QString();
    QTest::newRow("format 1, long line") << F23Ppo2 << 1 << QString();
    // Fourteen characters, the type pair and six counter bytes, is the shortest line with a
    // counter; 13 gives nothing.
    QTest::newRow("13 characters") << ppo2.left(13) << 2 << QString();
    QTest::newRow("14 characters") << ppo2 << 2 << QStringLiteral(" 1.0 ");
    QTest::newRow("PPO2, format 3") << ppo2 << 3 << QStringLiteral(" 1.0 ");
    QTest::newRow("whole line") << F23Ppo2 << 2 << QStringLiteral(" 1.0 ");
    // With the sixth counter byte set, the counter is 2^40, and 2^40 / 4096 = 268435456.0 in
    // format 3. Format 2 reads only the first four counter bytes and shows 0.0.
    QTest::newRow("Power On, format 3") << powerOn << 3 << QStringLiteral(" 268435456.0 ");
    QTest::newRow("Power On, format 2") << powerOn << 2 << QStringLiteral(" 0.0 ");
    // The fifth counter byte set gives 2^32 / 4096 = 1048576.0 in format 3; format 2 does not read
    // that byte.
    for (const char *type : {"10", "1C", "1D", "7F"}) {
        QTest::addRow("type %s, format 3", type)
            << QLatin1String(type) + restart << 3 << QStringLiteral(" 1048576.0 ");
        QTest::addRow("type %s, format 2", type)
            << QLatin1String(type) + restart << 2 << QStringLiteral(" 0.0 ");
    }
    // Log Record (0x70), Location (0x80) and Sys Data (0xB1) lines give no counter column.
    QTest::newRow("Log Record") << f23(0x70) << 2 << QString();
    QTest::newRow("Log Record, format 3") << f23(0x70) << 3 << QString();
    QTest::newRow("Location") << f23(0x80) << 2 << QString();
    QTest::newRow("Sys Data") << f23(0xB1) << 3 << QString();
    // A counter pair that is not hex gives -1.0.
    QTest::newRow("counter not hex")
        << QStringLiteral("06ZZ1000000000") << 2 << QStringLiteral(" -1.0 ");
    QTest::newRow("type not hex reads as Power On")
        << QStringLiteral("ZZ000000000001") << 3 << QStringLiteral(" 268435456.0 ");
    // 0xFFFFFFFF / 4096 = 1048575.99976, which rounds to 1048576.0 at one decimal.
    QTest::newRow("largest counter")
        << QStringLiteral("06FFFFFFFF0000") << 2 << QStringLiteral(" 1048576.0 ");
}

// The column is the counter divided by 4096 with one decimal, framed by single spaces, as the rows
// show.
void TestLogLineDecoder::frcColumn()
{
    QFETCH(QString, line);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(LogLineDecoder::frcColumn(line, format), expected);
}

void TestLogLineDecoder::decode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    for (const DecodeCase &c : decodeCases()) {
        // c.formats is walked one character at a time, and *format - '0' turns '2' into 2. A case
        // listed as "23" thus becomes two rows, "..., format 2" and "..., format 3".
        for (const char *format = c.formats; *format; ++format)
            QTest::addRow("%s, format %c", c.name, *format)
                << c.line << (*format - '0') << c.expected;
    }
}

void TestLogLineDecoder::decode()
{
    QFETCH(QString, line);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(LogLineDecoder::decode(line, format), expected);
}

// The decoders write fixed-point numbers with their own formatter; it must write what
// QString::number(value, 'f', decimals) writes, halves, signs and zeros included.
void TestLogLineDecoder::fixedNumbersAsQtWritesThem()
{
    // Edge values: signed zeros; exact halves at several decimals, such as 0.125 and 2.5; values
    // not exact in binary, such as 0.15; 4294967295/40; magnitudes near and past 4.5e15; the
    // largest floats; and the non-finite values.
    QList<double> values = {0.0,    -0.0,    0.25,   -0.25,  2.5,
                            -2.5,   0.125,   0.05,   0.15,   -0.04,
                            1e-300, 20.25,   3.175,  1013.0, 4294967295.0 / 40,
                            1e15,   4.5e15,  1e22,   3e38,   -3e38,
                            qInf(), -qInf(), qQNaN()};
    // Every quotient of a byte or word by the divisors and factors the layouts use.
    for (int raw = 0; raw <= 0xFFFF; raw += 7) {
        // Stepping by 7 still spans the whole word range with about 9400 raws, each adding 20
        // values.
        for (double divisor : {10.0, 40.0, 100.0, 1000.0, 3600.0, 60.0})
            values << raw / divisor << -raw / divisor;
        for (double factor : {0.25, 0.5, 0.00390625, 0.02, 0.16, 0.078125, 5.625, 0.1758})
            values << raw * factor;
    }
    // Single-precision numbers of every size, as the device floats give them.
    quint32 bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A linear congruential step from the fixed seed 12345, so every run tests the same 20000
        // bit patterns. memcpy reinterprets each pattern as a float, which can give tiny, huge,
        // negative, infinite and NaN values.
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values << double(f) << double(f) * 100;
    }
    for (const double value : values) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            // The returned NumberText converts to a QStringView, which is compared as a QString or
            // read back as a double.
            const LogLineDecoding::NumberText text = LogLineDecoding::fixedText(value, decimals);
            const QStringView written = text;
            const QString byQt = QString::number(value, 'f', decimals);
            // fabs(value) * 10^decimals measures the digits before rounding. From 4.5e15, just
            // under 2^52, the comparison falls back to numeric equality.
            const bool huge
                = std::isfinite(value) && std::fabs(value) * std::pow(10.0, decimals) >= 4.5e15;
            if (huge) // far beyond any field: the same number, halves may round to even
                QCOMPARE(written.toDouble(), byQt.toDouble());
            else
                QCOMPARE(written.toString(), byQt);
        }
    }
}

// Every prefix of every fixture line, in every format: nothing reads outside the line (the
// sanitizer build checks that), and short lines give what the columns give for them.
void TestLogLineDecoder::everyPrefixDecodesSafely()
{
    // Format-1 types, in decimal, that have a layout; they match the f1 rows that expect text. For
    // example, 11 is 0x0B Time Stamp, 48 to 51 are the four Solenoid types and 127 is 0x7F Power
    // Off.
    const QList<int> format1Layouts
        = {0, 1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 19, 20, 25, 27, 28, 29, 32, 48, 49, 50, 51, 127};
    for (const QString &line : fixtureLines()) {
        for (int length = 0; length <= line.size(); ++length) {
            const QString prefix = line.left(length);
            // For lengths under 2 the type is read but never used: each check that uses it first
            // requires at least 2, 14 or 66 characters.
            const int type = LogLineDecoder::recordType(prefix);
            for (int format = 1; format <= 3; ++format) {
                const QString record = LogLineDecoder::recordColumn(prefix, format);
                const QString frc = LogLineDecoder::frcColumn(prefix, format);
                const QString text = LogLineDecoder::decode(prefix, format);
                if (length < 2)
                    QVERIFY(record.isEmpty());
                // The counter column needs 14 characters and format 2 or 3. For types below 0x70
                // it is then a number framed by single spaces, even for prefixes cut inside later
                // fields.
                if (format == 1 || length < 14)
                    QVERIFY2(frc.isEmpty(), qPrintable(prefix));
                else if (type < 0x70)
                    QVERIFY2(frc.startsWith(QLatin1Char(' ')) && frc.endsWith(QLatin1Char(' ')),
                             qPrintable(prefix));
                if (format == 1) {
                    // In format 1, text appears exactly when the type has a layout, from two
                    // characters on.
                    QCOMPARE(!text.isEmpty(), length >= 2 && format1Layouts.contains(type));
                } else if (length < 66 || type > 0x7F) {
                    // In formats 2 and 3, a prefix shorter than a whole 66-character record, or
                    // any type above 0x7F, gives no text; longer prefixes of other types are not
                    // checked here.
                    QVERIFY2(text.isEmpty(), qPrintable(prefix));
                }
            }
        }
    }
}

// A "%" followed by digits in the line is shown as it stands, wherever it sits, and otherwise
// reads like any other character that is not a hex digit: the line decodes as it does with a
// letter in its place that the decoded text does not hold otherwise.
void TestLogLineDecoder::percentSignsStayAsTheyStand()
{
    // At least one of these letters must be missing from the plain decode, so that swapping it
    // back to '%' afterwards touches only the substituted characters.
    const QString candidates = QStringLiteral("JKQWXY");
    for (const QString &line : fixtureLines()) {
        for (int format = 1; format <= 3; ++format) {
            const QString plain = LogLineDecoder::decode(line, format);
            const auto letter = std::find_if(candidates.cbegin(), candidates.cend(),
                                             [&plain](QChar c) { return !plain.contains(c); });
            // Fails if every candidate already occurs in the decoded text, since the swap back
            // would then be ambiguous.
            QVERIFY(letter != candidates.cend());
            // Starting after the type pair keeps the record type, and with it the layout,
            // unchanged; position + 1 < size keeps both marker characters inside the line.
            for (int position = 2; position + 1 < line.size(); position += 2) {
                for (const QString &marker : {QStringLiteral("%1"), QStringLiteral("%7"),
                                              QStringLiteral("%9"), QStringLiteral("%%")}) {
                    QString withMarker = line;
                    withMarker.replace(position, 2, marker);
                    QString withLetter = withMarker;
                    withLetter.replace(QLatin1Char('%'), *letter);
                    // The letter is not a hex digit either, so it takes the same path through
                    // every field. Mapping it back to '%' gives the text that the marker line must
                    // produce if no marker is ever filled; "%%" becomes two letters and turns back
                    // into "%%".
                    QString expected = LogLineDecoder::decode(withLetter, format);
                    expected.replace(*letter, QLatin1Char('%'));
                    QCOMPARE(LogLineDecoder::decode(withMarker, format), expected);
                    // The counter column must read the marker exactly as it reads the letter.
                    QCOMPARE(LogLineDecoder::frcColumn(withMarker, format),
                             LogLineDecoder::frcColumn(withLetter, format));
                }
            }
        }
    }
}

// No type from 128 up has a layout, in any logging format and whatever the line's length: the
// dive information, gas and memory lines have an empty decode column although the record column
// names most of them. The firmware's byte order changes nothing there.
void TestLogLineDecoder::noLayoutFromType128Up()
{
    for (int type = 0x80; type <= 0xFF; ++type) {
        const QString text = information(type, LongText);
        for (const QString &line : {f1(type), f23(type), text, text.toLower()}) {
            // Formats 0 and 4 are tried along with 1 to 3, and the call with a firmware of 0 must
            // be empty too.
            for (int format = 0; format <= 4; ++format) {
                QVERIFY2(LogLineDecoder::decode(line, format).isEmpty(), qPrintable(line));
                QVERIFY2(LogLineDecoder::decode(line, format, 0).isEmpty(), qPrintable(line));
            }
        }
    }
    // The record column still names these types: 0x80 is Location in format 1 and 0x8D is Notes in
    // format 3.
    QCOMPARE(LogLineDecoder::recordColumn(information(0x80, LongText), 1),
             QStringLiteral("Location"));
    QCOMPARE(LogLineDecoder::recordColumn(information(0x8D, LongText), 3), QStringLiteral("Notes"));
}

void TestLogLineDecoder::logMembersUseTheLogsFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
    QTest::newRow("format 3") << 3;
}

// A loaded log decodes its own lines in the logging format it was loaded with.
void TestLogLineDecoder::logMembersUseTheLogsFormat()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.ccl"));
    // The builder writes a log in the given format with one surface session. Its lines are not
    // checked one by one here, only that each agrees with the static decoders.
    DiveLogBuilder builder(format);
    builder.addSurfaceSession(60);
    QVERIFY(builder.writeText(path));

    VyLog log;
    // After a successful load, loggingFormat must report the builder's format, the one the log's
    // members must decode with.
    QCOMPARE(log.loadFile(path), int(VyLog::LoadOk));
    QCOMPARE(log.loggingFormat(), format);
    QVERIFY(!log.lines().isEmpty());
    int decoded = 0;
    // Each of the log's three columns must equal the static call with the log's format. decoded
    // counts the lines with text, so the test fails if every line of the log decodes to nothing.
    for (const QString &line : log.lines()) {
        QCOMPARE(log.decodeRecordFrc(line), LogLineDecoder::frcColumn(line, format));
        QCOMPARE(log.decodeRecordType(line), LogLineDecoder::recordColumn(line, format));
        QCOMPARE(log.decodeRecord(line), LogLineDecoder::decode(line, format));
        decoded += log.decodeRecord(line).isEmpty() ? 0 : 1;
    }
    QVERIFY(decoded > 0);
    // recordTypeName follows the format too: 0x04 is named only in format 1, 0x21 only in formats
    // 2 and 3.
    QCOMPARE(log.recordTypeName(0x04), format == 1 ? QStringLiteral("Caloriq 1") : QString());
    QCOMPARE(log.recordTypeName(0x21), format == 1 ? QString() : QStringLiteral("Tissue N1"));
    // A 34-character row is a whole record in format 1 only.
    QCOMPARE(log.decodeRecord(F1Ppo2).isEmpty(), format != 1);
}

// The fuel gauge's words are logged least significant byte first, and each limit pair minimum
// first, by firmware before 8.1.27: the same gauge reads the same whichever firmware wrote it.
void TestLogLineDecoder::batteryGaugeInItsFirmwaresByteOrder_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("digits");

    // 4.16 V, 25 degrees, 3000 of 3000 mAh... as in the decode table, most significant first.
    const QString bigEndian = QStringLiteral("D000190017700BB8640006400001000000640200"
                                             "2D0AD2960585");
    // The same gauge with each 16-bit word's two bytes swapped, so D000 becomes 00D0, and each
    // one-byte limit pair swapped, so 2D0A (45 and 10) becomes 0A2D.
    const QString littleEndian = QStringLiteral("00D000197017B80B006440060000010064000002"
                                                "0A2D96D28505");
    // Firmware is passed as major * 1000000 + minor * 1000 + patch, so 8.1.27 is 8001027. The rows
    // on both sides of that number show the change of byte order; format 3 is read most
    // significant first.
    QTest::newRow("format 3, 8.2.12") << 3 << 8002012 << bigEndian;
    QTest::newRow("format 2, 8.1.27") << 2 << 8001027 << bigEndian;
    QTest::newRow("format 2, 8.1.26") << 2 << 8001026 << littleEndian;
    QTest::newRow("format 2, 7.0.3") << 2 << 7000003 << littleEndian;
}

void TestLogLineDecoder::batteryGaugeInItsFirmwaresByteOrder()
{
    QFETCH(int, format);
    QFETCH(int, firmware);
    QFETCH(QString, digits);
    const QString text = QString::fromUtf8(
        "Avg Cell Volts 4.16 V, Avg Temp 25.0 °C, Full Cap 3000 mAH, Cap 1500 mAH, SOC 100 %, "
        "TTE 150 Mins, Time 3.2 Hours, Cycles 16, Resistance 0.1250, Temp Max 45, Temp Min "
        "10, Volts Max 4.20, Volts Min 3.00, Current Max 200 mA, Current Min -4880 mA");
    // Both gauge types take the firmware's order. The decode table's Battery Gge rows show the
    // two-argument decode reading the big-endian digits.
    for (const int type : {0x41, 0x42})
        QCOMPARE(LogLineDecoder::decode(f23(type, 10, digits), format, firmware), text);
    // Other records read the same whatever the firmware.
    const QString scrubber = f23(0x14, 10, digits);
    QCOMPARE(LogLineDecoder::decode(scrubber, format, firmware),
             LogLineDecoder::decode(scrubber, format));
}

// vy-logdecode prints the dive information as the Dive Information form shows it, the same in
// every logging format: a typed text one byte a Latin-1 character, on one line (control
// characters are written out), a chosen condition as the entry of the form's list. Other lines
// are left to the raw record view's decoder, whose decode column is empty for every information
// line.
void TestLogLineDecoder::textRecordsShowTheirText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("expected");
    // Text types hold one byte per Latin-1 character; the check pair appended by information()
    // never shows up in the result.
    QTest::newRow("Location") << information(0x80, "Blue Hole, Dahab") << true
                              << "Blue Hole, Dahab";
    QTest::newRow("Dive Site, a percent marker")
        << information(0x81, "Reef %1 100%") << true << "Reef %1 100%";
    QTest::newRow("Visibility") << information(0x82, "15 m") << true << "15 m";
    QTest::newRow("Partner, Latin-1 letters")
        << information(0x83, "Zo\xEB M\xFCller") << true << QStringLiteral("Zo\u00EB M\u00FCller");
    QTest::newRow("Dive Boat") << information(0x84, "Boat") << true << "Boat";
    QTest::newRow("Lat/Long") << information(0x85, "51\xB0 30' 12.3'' N") << true
                              << QStringLiteral("51\u00B0 30' 12.3'' N");
    QTest::newRow("Other dive type") << information(0x8C, "Ice") << true << "Ice";
    // CR, LF and tab are written as \r, \n and \t. The next row shows other control bytes, such as
    // 01, 85 and 7F, written as \x with two upper-case digits.
    QTest::newRow("Notes over lines") << information(0x8D, "Cold.\r\nSaw a turtle\tnear the wall")
                                      << true << "Cold.\\r\\nSaw a turtle\\tnear the wall";
    QTest::newRow("Notes with other control bytes")
        << information(0x8D, QByteArray::fromHex("61016285637F")) << true << "a\\x01b\\x85c\\x7F";
    QTest::newRow("Notes longer than a record")
        << information(0x8D, LongText) << true << QString::fromLatin1(LongText);
    QTest::newRow("Dive Number") << information(0x8E, "42") << true << "42";
    // Lower-case digits are accepted for both the type pair and the text bytes.
    QTest::newRow("lower-case type") << information(0x8E, "42").toLower() << true << "42";
    QTest::newRow("empty text") << information(0x80, "") << true << "";
    // A bare type pair still counts as a text line, with an empty text.
    QTest::newRow("type only") << "80" << true << "";
    // Seven characters leave one digit without a partner; the expected text shows it written out
    // as \x04 after the A.
    QTest::newRow("odd digit left over") << "804145A" << true << "A\\x04";
    // Condition types hold one code byte that indexes the form's list: code 2 of Weather is Mist /
    // Fog, code 7 of Wind Dir is NW, and code 0 of Wind Speed is the list's first entry.
    QTest::newRow("Weather") << information(0x86, "\x02") << true << "Mist / Fog";
    QTest::newRow("Wind Dir") << information(0x87, "\x07") << true << "NW";
    QTest::newRow("Wind Speed") << information(0x88, QByteArray(1, '\0')) << true
                                << "Force 0        0 - 1 Knots";
    QTest::newRow("Sea State") << information(0x89, "\x06") << true << "High";
    // A code past the list's end still counts as text but gives an empty string, whereas a code
    // line holding two bytes is not text at all.
    QTest::newRow("a code beyond the list") << information(0x89, "\x07") << true << "";
    QTest::newRow("a code line of the wrong length")
        << information(0x86, "\x01\x02") << false << "";
    // Dive-type flags, gas records and a format-1 Power On line are not text lines, so of() gives
    // no value.
    QTest::newRow("dive-type flags") << information(0x8B, QByteArray(20, '\x01')) << false << "";
    QTest::newRow("gas record") << information(0xA0, "Oxygen") << false << "";
    QTest::newRow("Power On") << f1(0x00) << false << "";
    // A type pair that is not hex is rejected here, unlike recordColumn, which reads it as Power
    // On.
    QTest::newRow("type pair not hex")
        << information(0x80, "Reef").replace(0, 2, QStringLiteral("ZZ")) << false << "";
    QTest::newRow("one character") << "8" << false << "";
}

void TestLogLineDecoder::textRecordsShowTheirText()
{
    QFETCH(QString, line);
    QFETCH(bool, isText);
    QFETCH(QString, expected);
    // of() returns std::nullopt for lines it does not treat as information text, so expected is
    // compared only when a value is present.
    const std::optional<QString> text = InformationText::of(line);
    QCOMPARE(text.has_value(), isText);
    if (isText)
        QCOMPARE(*text, expected);
    // Every row whose type pair reads above 0x7F must also give an empty decode column in formats
    // 1 to 3.
    if (line.size() >= 2 && LogLineDecoder::recordType(line) > 0x7F) {
        for (int format = 1; format <= 3; ++format)
            QCOMPARE(LogLineDecoder::decode(line, format), QString());
    }
}

// QTEST_GUILESS_MAIN runs the suite under a QCoreApplication without a GUI; the moc include
// supplies the meta-object for this class, which is declared in this file.
QTEST_GUILESS_MAIN(TestLogLineDecoder)
#include "tst_loglinedecoder.moc"
