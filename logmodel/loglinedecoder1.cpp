// The decode column of logging format 1: 16-byte records without a counter, fields from
// character 2. No length test: a short line shows its missing fields as 0 or empty.

#include "logmodel/loglinedecoder_p.h"

#include "core/recordtypes.h"

namespace LogLineDecoding {

namespace {

// A pair of 0xA0 (160) shows as 4.0.
constexpr double BatteryVoltsPerCount = 40.0;

// Pairs a record type with the label written before its date and time.
struct TimeRecord
{
    int type;
    const char16_t *prefix;
};

// Records that carry only a date and time, from character 2.
const TimeRecord TimeRecords[] = {
    {RecordType::PowerOn, u"Power On Time "},
    {RecordType::StartOfDive, u"Start of Dive Time "},
    {RecordType::EndOfDive, u"End of Dive Time "},
    {RecordType::TimeStamp, u"Time Stamp "},
    {RecordType::Continuation, u"Time Stamp "},
    {RecordType::TimeStampUw, u"Time Stamp "},
    {RecordType::WarmRestart, u"Time Stamp "},
    {RecordType::ColdRestart, u"Time Stamp "},
    {RecordType::PowerOff, u"Power Off Time "},
};

void appendPpo2(DecodedText &out, const LineFields &f)
{
    // Each battery pair is divided by 40 and shown with one decimal.
    const auto battery
        = [&f](int first) { return fixedText(f.dec(first, first + 1) / BatteryVoltsPerCount, 1); };
    out += u"PAmb ";
    // The ambient pressure is the four characters at 2, shown in decimal. The error and display
    // bytes that follow are shown as raw hex text.
    appendFilled(out, u"%1 mBar", {decText(f.dec(2, 5))});
    appendFilled(out, u", Errors C1 0x%1", {f.field(16, 17)});
    appendFilled(out, u" C2 0x%1", {f.field(28, 29)});
    appendFilled(out, u" Disp A 0x%1", {f.field(30, 31)});
    appendFilled(out, u", Battery C1B1 %1", {battery(12)});
    appendFilled(out, u" C1B2 %1", {battery(14)});
    appendFilled(out, u" C2B1 %1", {battery(24)});
    appendFilled(out, u" C2B2 %1", {battery(26)});
}

void appendModeChange(DecodedText &out, const LineFields &f)
{
    // A setpoint pair of 0x82 (130) shows as "1.30".
    appendFilled(out, u"PPO2 Setpoint %1", {fixedText(f.dec(8, 9) / 100.0, 2)});
    appendFilled(out, u", Switches 0x%1", {f.field(28, 29)});
    appendFilled(out, u", OpModeB 0x%1", {f.field(12, 13)});
    appendFilled(out, u", C1Status 0x%1", {f.field(16, 17)});
    appendFilled(out, u", C2Status 0x%1", {f.field(20, 21)});
    appendFilled(out, u", DisplayErrorMask 0x%1", {f.field(26, 27)});
    appendFilled(out, u", DisplayErrorsB 0x%1", {f.field(30, 31)});
}

void appendConfiguration(DecodedText &out, const LineFields &f)
{
    // Every numeric setting is one pair; the option and backlight-mode bytes stay as raw hex.
    const auto dec = [&f](int first) { return decText(f.dec(first, first + 1)); };
    appendFilled(out,
                 u"Opt 0x%1, Sw H2L %2, Sw L2H %3, GFLow %4, GFHigh %5, Backlight Mode 0x%6, "
                 u"Backlight Brightness %7, LCD Contrast %8, HUD Brightness %9",
                 {f.field(2, 3), dec(4), dec(6), dec(8), dec(10), f.field(12, 13), dec(14), dec(16),
                  dec(18)});
}

// The diver's name as printable characters; other bytes are left out, not replaced.
void appendDiverId(DecodedText &out, const LineFields &f)
{
    // Fifteen pairs, characters 2 to 31.
    constexpr int MaxCharacters = 15;
    constexpr int FirstPrintable = 0x20;
    constexpr int LastPrintable = 0x7D;
    out += u" Diver ID ";
    for (int k = 0; k < MaxCharacters; ++k) {
        const int first = 2 + 2 * k;
        // A pair that is not hex gives 0, which falls below 0x20 and is dropped. "4A" gives 'J',
        // while 0x7E lies outside the kept range.
        const int byte = f.toInt16(first, first + 1) & 0xFF;
        if (byte >= FirstPrintable && byte <= LastPrintable)
            out += QChar(char16_t(byte));
    }
}

} // namespace

void decodeFormat1(DecodedText &out, const LineFields &f, int type)
{
    // The table is searched first, so a type listed there never reaches the switch. Its date
    // starts at character 2.
    for (const TimeRecord &record : TimeRecords) {
        if (record.type == type) {
            appendDateTime(out, f, 2, record.prefix);
            return;
        }
    }
    switch (type) {
    case RecordType::Post:
        appendPostValidation(out, f, 4, 10);
        break;
    case RecordType::CalibComb:
        // Hour, minute and second pairs sit at 24, 26 and 28.
        appendFilled(out, u"Calibration Time %1:%2:%3",
                     {dec2Text(f.dec(24, 25)), dec2Text(f.dec(26, 27)), dec2Text(f.dec(28, 29))});
        break;
    case RecordType::Ppo2:
        appendPpo2(out, f);
        break;
    case RecordType::ModeChange:
        appendModeChange(out, f);
        break;
    case RecordType::GasMixes:
        out += u"Gas Mixes ";
        // Mixes 1 to 6 take characters 2 to 25, so the gradient factors follow at 26 and 28.
        appendGasMixes(out, f, 1, 6, 2);
        appendFilled(out, u", GF Low %1, GF High %2",
                     {dec2Text(f.dec(26, 27)), dec2Text(f.dec(28, 29))});
        break;
    case RecordType::GasMixesEx:
        out += u"Gas Mixes Extended ";
        // The extended record numbers its six mixes 7 to 12.
        appendGasMixes(out, f, 7, 6, 2);
        break;
    case RecordType::Deco:
        appendDeco(out, f, 2);
        break;
    case RecordType::Configuration:
        appendConfiguration(out, f);
        break;
    case RecordType::Caloriq1B:
        // A pair of 0x0F (15) shows as "1.5".
        appendFilled(out, u"CO2 Concentration %1", {fixedText(f.dec(30, 31) / 10.0, 1)});
        break;
    case RecordType::DiverId:
        appendDiverId(out, f);
        break;
    case RecordType::SolenoidC1:
    case RecordType::SolenoidC2:
    case RecordType::SolenoidInjt:
    case RecordType::SolenoidC2P:
        // The four characters at 2 are shown as a decimal number.
        appendFilled(out, u"Time Stamp %1", {decText(f.dec(2, 5))});
        break;
    // Types without a format-1 layout append nothing, so the decode column stays empty.
    default:
        break;
    }
}

} // namespace LogLineDecoding
