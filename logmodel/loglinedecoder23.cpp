// The decode column of logging formats 2 and 3: the power, restart, time-stamp, dive, log-book,
// check and calibration records. The caller has made sure that the line is a whole record (66
// characters); fields follow the 4-byte counter at character 10, except where noted.

#include "logmodel/loglinedecoder_p.h"

#include "core/helpers.h"
#include "core/recordtypes.h"

namespace LogLineDecoding {

namespace {

// "FCR Upper Bytes Val": characters 10-13 as the top 16 bits of a 48-bit counter, in seconds.
NumberText counterHighText(const LineFields &f)
{
    return fixedText(FrcHighToSeconds(f.field(10, 13).toString()), 0);
}

void appendPowerOn(DecodedText &out, const LineFields &f, int s)
{
    const auto pair = [&f](int first) { return dec2Text(f.dec(first, first + 1)); };
    appendDateTime(out, f, s, u"Power On Time ");
    appendFilled(
        out, u", FCR Upper Bytes Val %1, Deco Status 0x%2, Version %3/%4/%5",
        {counterHighText(f), f.field(s + 46, s + 47), pair(s + 30), pair(s + 32), pair(s + 34)});
    appendFilled(out, u" %1.%2.%3.%4.%5",
                 {f.field(s + 36, s + 37), f.field(s + 38, s + 39), f.field(s + 40, s + 41),
                  f.field(s + 42, s + 43), f.field(s + 44, s + 45)});
}

void appendRestartOrPowerOff(DecodedText &out, const LineFields &f, int s, QStringView prefix)
{
    appendDateTime(out, f, s, prefix);
    appendFilled(out, u", FCR Upper Bytes Val %1", {counterHighText(f)});
}

void appendFrcTimestamp(DecodedText &out, const LineFields &f)
{
    appendFilled(out, u"FRC 0x%1 0x%2 0x%3 0x%4 0x%5 0x%6, FCR Upper Bytes Val %7, DateTime ",
                 {f.field(2, 3), f.field(4, 5), f.field(6, 7), f.field(8, 9), f.field(10, 11),
                  f.field(12, 13), counterHighText(f)});
    appendDateTime(out, f, 14);
}

// Start of Dive, Continuation and End of Dive: dive number, sequence number, date and time.
void appendDive(DecodedText &out, const LineFields &f, int type)
{
    QStringView pattern = u"End of Dive %1, Sequence No %2, ";
    if (type == RecordType::StartOfDive)
        pattern = u"Start of Dive %1, Sequence No %2, ";
    else if (type == RecordType::Continuation)
        pattern = u"Continuation of Dive %1 Sequence No %2 ";
    appendFilled(out, pattern, {decText(f.dec(10, 13)), decText(f.dec(14, 15))});
    appendDateTime(out, f, 16);
    if (type == RecordType::EndOfDive)
        appendFilled(out, u", Dive Time %1, Max Depth %2",
                     {decText(f.dec(28, 31)), fixedText(f.dec(32, 35) / 100.0, 2)});
}

// The handset's log-book record: no counter, fields from character 2.
void appendLogRecord(DecodedText &out, const LineFields &f)
{
    constexpr int SecondsPerMinute = 60;
    const quint32 duration = f.dec(36, 39);
    appendFilled(out, u" Dive Number %1 Sequence %2 ",
                 {decText(f.dec(2, 5)), decText(f.dec(6, 7))});
    appendDateTime(out, f, 8);
    appendFilled(out, u" SOD 0x%1 EOD 0x%2 Duration %3:%4 Max Depth %5",
                 {hex8Text(f.dec(20, 27)), hex8Text(f.dec(28, 35)),
                  decText(duration / SecondsPerMinute), dec2Text(duration % SecondsPerMinute),
                  fixedText(f.dec(40, 43) / 100.0, 1)});
}

void appendPost(DecodedText &out, const LineFields &f)
{
    appendPostValidation(out, f, 12, 18);
    appendFilled(out, u", PAmb %1, PSTemp %2",
                 {shortestText(f.toInt16(26, 29)), fixedText(f.dec(30, 33) / 10.0, 1)});
}

// The oxygen calibration: ambient pressure, probe temperature, the oxygen percentage and the
// six cells' readings, then the calibration error byte.
void appendO2Calibration(DecodedText &out, const LineFields &f)
{
    const auto cell = [&f](int first) { return fixedText(f.dec(first, first + 1) / 100.0, 2); };
    appendFilled(out, u"PAmb %1 PS Temp %2 Percent Oxygen %3",
                 {fixedText(f.dec(10, 13), 1), fixedText(f.dec(14, 17) / 10.0, 1),
                  fixedText(f.dec(18, 19), 1)});
    appendFilled(out, u" C1S1 %1 C1S2 %2 C1S3 %3 C2S1 %4 C2S2 %5 C2S3 %6 Cal Error 0x%7",
                 {cell(20), cell(22), cell(24), cell(26), cell(28), cell(30), f.field(32, 33)});
}

// The CO2 sensor's calibration, from the acknowledge character at `first` on.
void appendCo2Calibration(DecodedText &out, const LineFields &f, int first, QStringView separator)
{
    out += separator;
    appendFilled(out, u"Ack Char 0x%1 Zero Offset %2 CO2 Cal Errors 0x%3",
                 {f.field(first, first + 1), decText(f.digits5(first + 2)),
                  f.field(first + 12, first + 13)});
    appendFilled(out, u" PCO2 Average %1 PCO2 Fast %2 PCO2 %3 PAmb CO2 %4",
                 {fixedText(f.dec(first + 14, first + 17), 1),
                  fixedText(f.dec(first + 18, first + 21), 1),
                  fixedText(f.dec(first + 22, first + 25) / 10.0, 1),
                  fixedText(f.dec(first + 26, first + 29), 1)});
}

} // namespace

void decodeFormat23(DecodedText &out, const LineFields &f, int type, int dateStart)
{
    switch (type) {
    case RecordType::PowerOn:
        appendPowerOn(out, f, dateStart);
        break;
    case RecordType::WarmRestart:
    case RecordType::ColdRestart:
        appendRestartOrPowerOff(out, f, dateStart, u"Time ");
        break;
    case RecordType::PowerOff:
        appendRestartOrPowerOff(out, f, dateStart, u"Power Off Time ");
        break;
    case RecordType::FrcTimestamp:
        appendFrcTimestamp(out, f);
        break;
    case RecordType::StartOfDive:
    case RecordType::Continuation:
    case RecordType::EndOfDive:
        appendDive(out, f, type);
        break;
    case RecordType::LogRecord:
        appendLogRecord(out, f);
        break;
    case RecordType::Post:
        appendPost(out, f);
        break;
    case RecordType::CalibComb:
        appendO2Calibration(out, f);
        appendCo2Calibration(out, f, 34, u" ");
        break;
    case RecordType::CalibO2:
        appendO2Calibration(out, f);
        break;
    case RecordType::CalibCo2:
        appendCo2Calibration(out, f, 10, {});
        appendFilled(out, u" Retries Remaining %1", {decText(f.dec(40, 41))});
        break;
    default:
        decodeFormat23Sensors(out, f, type);
        break;
    }
}

} // namespace LogLineDecoding
