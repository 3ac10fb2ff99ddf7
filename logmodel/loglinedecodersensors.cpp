// The decode column of logging formats 2 and 3, continued: the sample records (PPO2 and PPO2
// Booster), gas mixes, decompression and configuration, and the sensor and device records. Every
// field here sits at the same characters in both formats, after the counter at character 10.

#include "logmodel/loglinedecoder_p.h"

#include "core/recordtypes.h"

namespace LogLineDecoding {

namespace {

// Battery readings on the PPO2 record are counts of 1/40 volt, so a count of 148 shows as 3.7.
constexpr double BatteryVoltsPerCount = 40.0;

// PPO2 (type 6) and PPO2 Booster (type 70): the booster shows fewer error masks and its battery
// bytes as they stand.
void appendSample(DecodedText &out, const LineFields &f, bool booster)
{
    // Reads the byte at two characters from `first`: the booster shows it as a plain decimal, the
    // PPO2 record as volts with one decimal, for example 0x94 = 148 giving 148 / 40 = 3.7.
    const auto battery = [&f, booster](int first) {
        const quint32 value = f.dec(first, first + 1);
        return booster ? decText(value) : fixedText(value / BatteryVoltsPerCount, 1);
    };
    out += u"PAmb ";
    // PAmb is the four characters 10-13 read as one number and shown in decimal.
    appendFilled(out, booster ? u"%01 mBar" : u"%1 mBar", {decText(f.dec(10, 13))});
    if (!booster) {
        out += u", PSTemp ";
        // PSTemp shows the four raw characters 14-17 first, then their signed value in tenths, so
        // a signed value of -10 shows as -1.0.
        appendFilled(out, u" %1 %2", {f.field(14, 17), fixedText(f.signed16(14, 17) / 10.0, 1)});
    }
    // The error bytes are printed as their raw hex characters, with no conversion; characters
    // 32-43 between them hold battery bytes and other data.
    appendFilled(
        out, u", Errors C1 0x%1 C2 0x%2 Disp A 0x%3 Disp B 0x%4 Disp C 0x%5",
        {f.field(30, 31), f.field(44, 45), f.field(46, 47), f.field(48, 49), f.field(50, 51)});
    // Only the PPO2 record carries the three mask bytes at 52-57; the booster leaves them out.
    if (!booster)
        appendFilled(out, u" Mask C1 0x%1 Mask C2 0x%2 Mask Disp 0x%3",
                     {f.field(52, 53), f.field(54, 55), f.field(56, 57)});
    // C1's two battery bytes sit at 26-29 and C2's at 40-43.
    appendFilled(out, u", Battery C1B1 %1 C1B2 %2 C2B1 %3 C2B2 %4",
                 {battery(26), battery(28), battery(40), battery(42)});
}

// Every field is one byte (two characters) shown in decimal, except Opt and Backlight Setting,
// which keep their raw hex; characters 38-41, 44-45 and 48-53 are not shown.
void appendConfiguration(DecodedText &out, const LineFields &f)
{
    const auto dec = [&f](int first) { return decText(f.dec(first, first + 1)); };
    appendFilled(out,
                 u"Opt 0x%1, Sw H2L %2, Sw L2H %3, Backlight Setting 0x%4, Backlight Brightness "
                 u"High %5, Backlight Brightness Low %6, Colour Theme %7, HUD Intensity %8, GF "
                 u"RB Low %9, GF RB High %10, GF BO Low %11, GF BO High %12, GF OC Low %13, GF OC "
                 u"High %14, C1 Config %15, C2 Config %16, Conservatism %17",
                 {f.field(10, 11), dec(12), dec(14), f.field(16, 17), dec(18), dec(20), dec(22),
                  dec(24), dec(26), dec(28), dec(30), dec(32), dec(34), dec(36), dec(42), dec(46),
                  dec(54)});
}

void appendScrubberTemperatures(DecodedText &out, const LineFields &f)
{
    // Nine probes of two characters each fill characters 10-27, the last probe reading 26-27.
    constexpr int Probes = 9;
    constexpr double DegreesPerCount = 0.25;
    for (int k = 0; k < Probes; ++k) {
        const int first = 10 + 2 * k;
        if (k > 0)
            out += QLatin1Char(' ');
        // Each probe count is scaled by 0.25 degrees, so a count of 90 shows as 22.5.
        appendFilled(out, u"T%1 %2",
                     {decText(k), fixedText(f.toInt16(first, first + 1) * DegreesPerCount, 1)});
    }
    // After the probes come four one-byte flag fields at 28-35 shown as hex, and a four-character
    // CO2 value at 36-39 in tenths, so 25 shows as 2.5.
    appendFilled(out,
                 u", Activity 0x%1, TS1 Conn 0x%2, I2C Conn 0x%3, I2C Missing 0x%4, CO2 "
                 u"Concentration %5",
                 {hex2Text(f.toInt16(28, 29)), hex2Text(f.toInt16(30, 31)),
                  hex2Text(f.toInt16(32, 33)), hex2Text(f.toInt16(34, 35)),
                  shortestText(f.toInt16(36, 39) / 10.0)});
}

// Six tissue loadings, of which Tissue N3 and H3 show the first four.
void appendTissues(DecodedText &out, const LineFields &f, int type)
{
    // Both the four- and the six-loading records start at character 10: four loadings take 10-41,
    // six take 10-57.
    const int count = type == RecordType::TissueN3 || type == RecordType::TissueH3 ? 4 : 6;
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            out += QLatin1Char(' ');
        // Each loading is an eight-character device float, shown with one decimal.
        out += fixedText(f.deviceFloat(10 + 8 * k), 1);
    }
}

// A battery current byte: a sign and magnitude in units of 40 mA, negative values inverted.
double batteryCurrent(quint32 raw)
{
    constexpr quint32 NegativeFrom = 128;
    constexpr double MilliampsPerCount = 40.0;
    // Values from 128 up are inverted to get the magnitude: raw 5 gives 200 mA, raw 0xFE gives
    // 0xFE ^ 0xFF = 1, so -40 mA, and raw 0x80 gives 127, so -5080 mA.
    return raw < NegativeFrom ? raw * MilliampsPerCount : -double(raw ^ 0xFF) * MilliampsPerCount;
}

// One register of the gauge: an inclusive character range, read as a number, multiplied by factor,
// divided by divisor and printed with the given decimals between label and unit. The labels after
// the first carry their own leading comma, so the entries simply concatenate in table order.
struct GaugeField
{
    const char16_t *label;
    int first;
    int last;
    double factor;
    double divisor;
    int decimals;
    const char16_t *unit;
};

// The battery fuel gauge's registers and their scales.
const GaugeField GaugeFields[] = {
    {u"Avg Cell Volts ", 10, 13, 0.078125, 1000.0, 2, u" V"},
    {u", Avg Temp ", 14, 17, 0.00390625, 1.0, 1, u" \u00B0C"},
    {u", Full Cap ", 18, 21, 0.5, 1.0, 0, u" mAH"},
    {u", Cap ", 22, 25, 0.5, 1.0, 0, u" mAH"},
    {u", SOC ", 26, 29, 0.00390625, 1.0, 0, u" %"},
    {u", TTE ", 30, 33, 5.625, 60.0, 0, u" Mins"},
    {u", Time ", 34, 41, 0.1758, 3600.0, 1, u" Hours"},
    {u", Cycles ", 42, 45, 0.16, 1.0, 0, u""},
    {u", Resistance ", 46, 49, 0.000244140625, 1.0, 4, u""},
    {u", Temp Max ", 50, 51, 1.0, 1.0, 0, u""},
    {u", Temp Min ", 52, 53, 1.0, 1.0, 0, u""},
    {u", Volts Max ", 54, 55, 0.02, 1.0, 2, u""},
    {u", Volts Min ", 56, 57, 0.02, 1.0, 2, u""},
};

void appendBatteryGauge(DecodedText &out, const LineFields &f)
{
    for (const GaugeField &field : GaugeFields) {
        // For example Avg Cell Volts reading 48000 gives 48000 * 0.078125 / 1000 = 3.75 V, and TTE
        // reading 640 gives 640 * 5.625 / 60 = 60 Mins.
        const double value = f.dec(field.first, field.last) * field.factor / field.divisor;
        out += QStringView(field.label);
        out += fixedText(value, field.decimals);
        out += QStringView(field.unit);
    }
    // The two current bytes follow the last register at 58-61 and go through batteryCurrent's sign
    // handling, printed with no decimals.
    appendFilled(
        out, u", Current Max %1 mA, Current Min %2 mA",
        {fixedText(batteryCurrent(f.dec(58, 59)), 0), fixedText(batteryCurrent(f.dec(60, 61)), 0)});
}

void appendDpsCoefficients(DecodedText &out, const LineFields &f)
{
    // W1 to W4 are four raw hex characters each, at 10-25.
    for (int k = 0; k < 4; ++k) {
        const int first = 10 + 4 * k;
        appendFilled(out, u"W%1 0x%2, ", {decText(k + 1), f.field(first, first + 3)});
    }
    // C1 to C5 take four characters each at 26-45; C6 takes 46-47. Every item ends with ", " so
    // the list runs straight on into dT.
    for (int k = 0; k < 6; ++k) {
        const int first = 26 + 4 * k;
        // The sixth coefficient is one byte: dT follows it at character 48.
        const int last = k < 5 ? first + 3 : first + 1;
        appendFilled(out, u"C%1 %2, ", {decText(k + 1), decText(f.dec(first, last))});
    }
    // dT, Poff and Psens are four characters each at 48-59, shown in decimal.
    appendFilled(out, u"dT %1, Poff %2, Psens %3",
                 {decText(f.dec(48, 51)), decText(f.dec(52, 55)), decText(f.dec(56, 59))});
}

void appendDpsMeasurement(DecodedText &out, const LineFields &f)
{
    const auto dec = [&f](int first, int last) { return decText(f.dec(first, last)); };
    appendFilled(out, u"Error Code 0x%1, Error Count %2, ", {hex2Text(f.dec(10, 11)), dec(12, 13)});
    appendFilled(out, u"Raw Temp 0x%1, Temp Celsius %2, ",
                 {f.field(14, 17), fixedText(f.dec(18, 21) / 10.0, 2)});
    appendFilled(out, u"Raw Pressure 0x%1, Pressure mb %2, ", {f.field(22, 25), dec(26, 29)});
    // The pressure sums take six characters each (30-35, 38-43) and their counts two (36-37,
    // 44-45).
    appendFilled(out, u"Sum P %1, Sum Count %2, ", {dec(30, 35), dec(36, 37)});
    appendFilled(out, u"Glitch P %1, Glitch Count %2, ", {dec(38, 43), dec(44, 45)});
    appendFilled(out, u"Avg P mb %1, Surface P mb %2", {dec(46, 49), dec(50, 53)});
}

} // namespace

// Returns true when the type is one of the records decoded here, after appending its text; for any
// other type it returns false and appends nothing, so the caller can try another decoder.
bool decodeFormat23Sensors(DecodedText &out, const LineFields &f, int type)
{
    switch (type) {
    case RecordType::Ppo2:
        appendSample(out, f, false);
        return true;
    case RecordType::Ppo2Booster:
        appendSample(out, f, true);
        return true;
    case RecordType::GasMixes:
        out += u"Gas Mixes ";
        appendGasMixes(out, f, 1, 9, 10);
        return true;
    case RecordType::Deco:
        // After the deco fields, RN and RH are eight-character device floats at 46 and 54, shown
        // with six decimals.
        appendDeco(out, f, 10);
        appendFilled(out, u", RN %1, RH %2",
                     {fixedText(f.deviceFloat(46), 6), fixedText(f.deviceFloat(54), 6)});
        return true;
    case RecordType::Configuration:
        appendConfiguration(out, f);
        return true;
    case RecordType::ScrubberTemp:
        appendScrubberTemperatures(out, f);
        return true;
    // The six tissue records share one appender, which picks four or six loadings from the type.
    case RecordType::TissueN1:
    case RecordType::TissueN2:
    case RecordType::TissueN3:
    case RecordType::TissueH1:
    case RecordType::TissueH2:
    case RecordType::TissueH3:
        appendTissues(out, f, type);
        return true;
    // Both gauge records use the same register layout.
    case RecordType::BatteryGauge1:
    case RecordType::BatteryGauge2:
        appendBatteryGauge(out, f);
        return true;
    case RecordType::DpsCoeff:
        appendDpsCoefficients(out, f);
        return true;
    case RecordType::DpsMeas:
        appendDpsMeasurement(out, f);
        return true;
    default:
        return false;
    }
}

} // namespace LogLineDecoding
