/*
 * Decodes the record lines of a text log into LogSample values, and serves them to displays by
 * trace id. Per-sample readings such as pressures, PPO2 cells, batteries, errors and mode flags
 * are plain members that reset clears. Settings that persist between samples, such as gas mixes
 * and pressures, configuration, scrubber temperatures, CO2 test and tissues, live in a
 * reference-counted State block. Samples share that block through shareState and copy it on write
 * through mutableState. decodeLine and decodePpo2 dispatch on the session's logging format and on
 * line length. Format-2/3 lines go through PairFields when they are all hex digits and through
 * TextFields otherwise. Two tables then map trace ids to values and to flag bits.
 */
#include "logmodel/logsample.h"

#include "core/depthunits.h"
#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using LogLineFields::byteField;
using LogLineFields::hexField;
using LogLineFields::signed16Field;
using LogLineFields::wordField;

using LogLineFormat::Format1LineLength;
using LogLineFormat::Format23LineLength;

namespace {

// The Gas Press. Ex record is written short (26 characters) by the handset's log memory reader
// and full-length (34) by the record-file converter; both carry the same fields.
constexpr int ShortExLineLength = 26;

// In mbar. setSurfacePressure replaces any value outside 600–1080 with this default.
constexpr double DefaultSurfacePressure = 1000.0;
constexpr double MinSurfacePressure = 600.0;
constexpr double MaxSurfacePressure = 1080.0;
// In seconds. setSampleInterval clamps to 1–120; the format-1 Mode Change decode stores its byte
// without clamping.
constexpr double DefaultSampleInterval = 10.0;
constexpr double MinSampleInterval = 1.0;
constexpr double MaxSampleInterval = 120.0;
// Format-1 Mode Change: an interval byte of 255 means "not set".
constexpr double UnsetIntervalByte = 255.0;
// Added to the deco ceiling before it is turned into metres (0.3 m).
constexpr double CeilingAllowance = 30.0;
// For example, an ambient pressure of 2013 mbar over a surface of 1013 mbar gives (2013 − 1013) /
// 100 = 10 m.
constexpr double MbarPerMetre = 100.0;
// A booster battery byte of 30 is stored as 30 × 40 = 1200 raw steps.
constexpr int BatteryUnitsPerVolt = 40;

// Firmware from which format-1 Mode Change byte 30 holds display errors B (before: the interval).
constexpr int ModeChangeErrorsBFirmware = 3009036;
// Firmware from which the Configuration record logs the conservatism setting.
constexpr int ConservatismLoggedFirmware = 7001004;

using namespace RecordType;

// Older firmware logs no conservatism; it is recognised from the rebreather gradient factors of
// the three presets.
struct ConservatismPreset
{
    // The gradient factors must equal a preset's exactly; readFormat23 sets conservatism 0 when
    // none matches.
    double gfHigh;
    double gfLow;
    int conservatism;
};

// For example, GF high 85 with GF low 65 gives conservatism 2.
const ConservatismPreset ConservatismPresets[] = {
    {95, 90, 1},
    {85, 65, 2},
    {65, 65, 3},
};

// The controller's vote of its cells into `measured`: the mean of two cells, or the first alone,
// chosen on the raw (integer) readings so that equally spaced readings always tie in the same way.
void votePpo2(const int raw[LogSample::Cells], int errors, Ppo2Field &measured)
{
    // The pair's raw integers go to setMean, so any rounding happens inside Ppo2Field.
    const auto mean = [raw, &measured](int a, int b) { measured.setMean(raw[a], raw[b]); };

    // Bits 0–2 of the controller's error byte mark cells 1–3 invalid. When no cell or all three
    // are invalid, the code falls through to the distance vote below.
    const bool invalid[3] = {(errors & 0x01) != 0, (errors & 0x02) != 0, (errors & 0x04) != 0};
    const int invalidCount = int(invalid[0]) + int(invalid[1]) + int(invalid[2]);
    if (invalidCount == 1) {
        if (invalid[0])
            return mean(1, 2);
        if (invalid[1])
            return mean(0, 2);
        return mean(0, 1);
    }
    // Exactly one cell remains valid, and its reading stands alone.
    if (invalidCount == 2) {
        for (int i = 0; i < 3; ++i) {
            if (!invalid[i])
                return measured.setReading(raw[i]);
        }
    }
    // For example, raw readings 100, 102 and 110 give differences 2, 10 and 8, so cells 1 and 2
    // are averaged. Readings 100, 105 and 110 give 5, 10 and 5, with no single smallest
    // difference, so cell 1 (raw 100) is used alone.
    const int d12 = std::abs(raw[0] - raw[1]);
    const int d13 = std::abs(raw[0] - raw[2]);
    const int d23 = std::abs(raw[1] - raw[2]);
    if (d12 < d13 && d12 < d23)
        return mean(0, 1);
    if (d13 < d12 && d13 < d23)
        return mean(0, 2);
    if (d23 < d12 && d23 < d13)
        return mean(1, 2);
    measured.setReading(raw[0]);
}

// The fields of any line, through the field readers.
struct TextFields
{
    // A reference to the caller's line; instances are temporaries that live only for one decode
    // call.
    const QString &line;
    int byte(int position) const { return byteField(line, position); }
    int word(int position) const { return wordField(line, position); }
    int signed16(int position) const { return signed16Field(line, position); }
    // Passes ok through, so a non-hex digit makes singleFloatField return 0.
    quint32 hex32(int position, bool *ok) const { return hexField(line, position, 8, ok); }
};

// The fields of a full-length format-2/3 line of hex digits only, its pairs decoded in one sweep:
// at the even positions the decoders read, each field is what the field readers give.
struct PairFields
{
    // 33 pairs for a 66-character line.
    static constexpr int Pairs = Format23LineLength / 2;
    std::uint8_t bytes[Pairs];

    // False (and nothing to read) unless the line is Format23LineLength hex digits.
    bool read(const QString &line)
    {
        // Any non-hex pair makes readHexPairs report failure. The caller then falls back to
        // TextFields, which reads each field by itself.
        return line.size() == Format23LineLength
            && LogLineFields::readHexPairs(line.constData(), Pairs, bytes) >= 0;
    }
    // Positions are character offsets, as for TextFields. For example, byte(10) is bytes[5] and
    // word(10) is bytes[5] << 8 | bytes[6].
    int byte(int position) const { return bytes[position / 2]; }
    int word(int position) const { return bytes[position / 2] << 8 | bytes[position / 2 + 1]; }
    int signed16(int position) const
    {
        // Reinterprets the word as two's complement; for example, 0xFFFE gives −2.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(word(position)));
    }
    quint32 hex32(int position, bool *) const
    {
        // word(30) and word(34) together cover characters 30–37. The ok flag is ignored because
        // read already checked every pair.
        return quint32(word(position)) << 16 | quint32(word(position + 4));
    }
};

// An IEEE single written as eight hex digits, most significant byte first. Text logs may be
// written in either case, so lower-case digits read like upper-case ones; any other character
// gives 0.
template<typename Fields>
double singleFloatField(const Fields &fields, int position)
{
    bool ok = true;
    // For example, "3F800000" gives the bits 0x3F800000, which is 1.0.
    const quint32 bits = fields.hex32(position, &ok);
    if (!ok)
        return 0.0;
    float value;
    static_assert(sizeof value == sizeof bits, "IEEE single expected");
    // memcpy moves the bits into a float without reading through a pointer of another type.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

namespace {

// The state of a sample that has decoded no state line.
LogSample::State makeDefaultState()
{
    // Values of −1 for conservatism and for gas and oxygen pressures stay apart from the zeros
    // used elsewhere.
    LogSample::State st;
    st.m_firmwareVersion = 0;
    st.m_loggingFormat = 1;
    st.m_ts1Connection = 0;
    st.m_i2cConnection = 0;
    st.m_i2cMissing = 0;
    std::fill(std::begin(st.m_scrubberTemperature), std::end(st.m_scrubberTemperature), 0.0);
    std::fill(std::begin(st.m_gasO2Percent), std::end(st.m_gasO2Percent), quint8(0));
    std::fill(std::begin(st.m_gasHePercent), std::end(st.m_gasHePercent), quint8(0));
    // Format-1 Gas Mixes and format-2/3 Configuration records replace this value.
    st.m_conservatism = -1;
    std::fill(std::begin(st.m_gasPressure), std::end(st.m_gasPressure), -1.0);
    st.m_oxygenPressure = -1.0;
    st.m_hasConfiguration = false;
    st.m_configOptions = 0;
    st.m_switchHighToLowDepth = 0;
    st.m_switchLowToHighDepth = 0;
    st.m_backlightSetting = 0;
    st.m_backlightBrightness = 0;
    st.m_colourTheme = 0;
    st.m_hudIntensity = 0;
    st.m_gfLow = 0;
    st.m_gfHigh = 0;
    st.m_gfBailoutLow = 0;
    st.m_gfBailoutHigh = 0;
    st.m_gfOpenCircuitLow = 0;
    st.m_gfOpenCircuitHigh = 0;
    std::fill(std::begin(st.m_co2Test), std::end(st.m_co2Test), 0.0);
    std::fill(std::begin(st.m_tissueN2), std::end(st.m_tissueN2), 0.0);
    std::fill(std::begin(st.m_tissueHe), std::end(st.m_tissueHe), 0.0);
    return st;
}

// Element-by-element equality for two arrays of the same size.
template<typename T, std::size_t N>
bool sameArray(const T (&a)[N], const T (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

} // namespace

// Compares members one by one rather than the whole struct, so padding bytes play no part.
bool LogSample::State::operator==(const State &o) const
{
    // Doubles by their bits: samples that share a block must read exactly the values they
    // decoded, so -0.0 and 0.0 stay apart and a NaN matches only the same NaN.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto sameDoubles = [&same](const double *a, const double *b, int n) {
        for (int i = 0; i < n; ++i) {
            if (!same(a[i], b[i]))
                return false;
        }
        return true;
    };
    // Compares the bytes of a whole member, whether it is an array or a single value.
    const auto sameRaw
        = [](const auto &a, const auto &b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return m_firmwareVersion == o.m_firmwareVersion && m_loggingFormat == o.m_loggingFormat
        && m_ts1Connection == o.m_ts1Connection && m_i2cConnection == o.m_i2cConnection
        && m_i2cMissing == o.m_i2cMissing && sameRaw(m_scrubberTemperature, o.m_scrubberTemperature)
        && sameArray(m_gasO2Percent, o.m_gasO2Percent)
        && sameArray(m_gasHePercent, o.m_gasHePercent) && m_conservatism == o.m_conservatism
        && sameRaw(m_gasPressure, o.m_gasPressure) && sameRaw(m_oxygenPressure, o.m_oxygenPressure)
        && m_hasConfiguration == o.m_hasConfiguration && m_configOptions == o.m_configOptions
        && sameRaw(m_switchHighToLowDepth, o.m_switchHighToLowDepth)
        && sameRaw(m_switchLowToHighDepth, o.m_switchLowToHighDepth)
        && sameRaw(m_backlightSetting, o.m_backlightSetting)
        && sameRaw(m_backlightBrightness, o.m_backlightBrightness)
        && sameRaw(m_colourTheme, o.m_colourTheme) && sameRaw(m_hudIntensity, o.m_hudIntensity)
        && same(m_gfLow, o.m_gfLow) && same(m_gfHigh, o.m_gfHigh)
        && sameRaw(m_gfBailoutLow, o.m_gfBailoutLow) && sameRaw(m_gfBailoutHigh, o.m_gfBailoutHigh)
        && sameRaw(m_gfOpenCircuitLow, o.m_gfOpenCircuitLow)
        && sameRaw(m_gfOpenCircuitHigh, o.m_gfOpenCircuitHigh)
        && sameDoubles(m_co2Test, o.m_co2Test, Co2TestValues)
        && sameDoubles(m_tissueN2, o.m_tissueN2, Compartments)
        && sameDoubles(m_tissueHe, o.m_tissueHe, Compartments);
}

// Every sample starts on this one block. Because its count never falls to 1, mutableState always
// copies it rather than writing to it.
LogSample::StateRef LogSample::defaultState()
{
    // The block keeps a user of its own: it is never released.
    static const StateRef block(new SharedState {makeDefaultState(), {1}});
    return block;
}

// Both samples read the same block afterwards; the first write through either one copies it.
void LogSample::shareState(const LogSample &other)
{
    m_state = other.m_state;
}

LogSample::State &LogSample::mutableState()
{
    // Another user exists, so the state is copied into a new block counted at 1. Assigning the new
    // StateRef gives up this sample's hold on the old block. The returned reference stays valid
    // until m_state changes again.
    if (m_state.block()->users.load(std::memory_order_acquire) != 1)
        m_state = StateRef(new SharedState {m_state.block()->state, {1}});
    return m_state.block()->state;
}

// Starts on the default block; setSessionFacts copies it only if format or firmware differ from
// the defaults of 1 and 0.
LogSample::LogSample(int loggingFormat, int firmwareVersion, int sourceRecordType)
    : m_sourceRecordType(quint8(sourceRecordType)), m_state(defaultState())
{
    reset();
    setSessionFacts(loggingFormat, firmwareVersion);
}

void LogSample::setSessionFacts(int loggingFormat, int firmwareVersion)
{
    // Unchanged facts return early, so a sample that shares a block is not copied for nothing.
    if (state().m_loggingFormat == quint8(loggingFormat)
        && state().m_firmwareVersion == firmwareVersion)
        return;
    State &st = mutableState();
    st.m_loggingFormat = quint8(loggingFormat);
    st.m_firmwareVersion = firmwareVersion;
}

// Per-sample members return to their defaults here. State returns to the defaults too, except for
// logging format and firmware version.
void LogSample::reset()
{
    m_surfacePressure = DefaultSurfacePressure;
    m_averageAmbientPressure = 0;
    m_time = 0;
    m_measuredPpo2C1 = 0;
    m_measuredPpo2C2 = 0;
    m_setpointState = 0;
    m_probeActivity = 0;
    m_ambientTemperature = 0;
    m_cns = 0;
    m_otu = 0;
    m_co2 = 0;
    m_ambientPressure = 0;
    std::fill(std::begin(m_cellPpo2C1), std::end(m_cellPpo2C1), 0.0);
    std::fill(std::begin(m_batteryValue), std::end(m_batteryValue), 0.0);
    m_boosterBatteries = false;
    m_errorsC1 = 0;
    std::fill(std::begin(m_cellPpo2C2), std::end(m_cellPpo2C2), 0.0);
    m_errorsC2 = 0;
    m_displayErrorsA = 0;
    m_hasPpo2Record = false;
    m_displayErrorsC = 0;
    m_gasInUseO2 = 0;
    m_gasInUseHe = 0;
    m_gasInUseByte3 = 0;
    m_setpoint = 0;
    m_modeFlagsA = 0;
    m_modeFlagsB = 0;
    m_controllerConfigC1 = 0;
    m_statusFlagsC1 = 0;
    m_controllerConfigC2 = 0;
    m_statusFlagsC2 = 0;
    m_errorMaskC1 = 0;
    m_errorMaskC2 = 0;
    m_errorMaskDisplay = 0;
    m_switches = 0;
    m_displayErrorsB = 0;
    m_ttsMinutes = 0;
    m_ceilingPressure = 0;
    m_maxCeilingPressure = 0;
    m_decoSurfacePressure = 0;
    m_maxDepthPressure = 0;
    m_gradientFactor = 0;
    // −1 means no diluent selected; gasDensity then takes 0 % O2 and 0 % He.
    m_diluentSelected = -1;
    m_hasDecoRecord = false;
    m_warmRestartMarker = false;
    m_coldRestartMarker = false;
    m_sampleInterval = DefaultSampleInterval;
    m_tissueSource = TissuesOwn;
    m_trackedDiluent = -1;
    // The session's facts outlive a reset; everything else in the state returns to its default.
    const int loggingFormat = state().m_loggingFormat;
    const int firmwareVersion = state().m_firmwareVersion;
    const StateRef defaults = defaultState();
    // Only a sample whose facts equal the defaults can still be on the default block, since
    // setSessionFacts copies otherwise.
    if (m_state.block() == defaults.block())
        return;
    if (m_state.block()->users.load(std::memory_order_acquire) == 1) {
        // A block of its own is refilled in place rather than given up and made again.
        State &st = m_state.block()->state;
        st = defaults.block()->state;
        st.m_loggingFormat = quint8(loggingFormat);
        st.m_firmwareVersion = firmwareVersion;
        return;
    }
    // Shared with other samples: the sample returns to the default block, and setSessionFacts
    // copies it only when the facts differ.
    m_state = defaults;
    setSessionFacts(loggingFormat, firmwareVersion);
}

// The time is stored even when the line's length rejects it.
void LogSample::decodePpo2(const double &time, const QString &line, bool booster)
{
    m_time = time;
    if (state().m_loggingFormat == 1) {
        if (line.size() == Format1LineLength)
            decodePpo2Format1(line);
    } else if (line.size() == Format23LineLength) {
        decodePpo2Format23(line, booster);
    }
}

void LogSample::decodeLine(const int &recordType, const QString &line)
{
    if (state().m_loggingFormat == 1)
        decodeFormat1(recordType, line);
    else
        decodeFormat23(recordType, line);
}

// Format-1 PPO2 lines carry no measured PPO2, so each controller's value is voted from its raw
// cells. Format 2/3 reads the logged value instead.
void LogSample::decodePpo2Format1(const QString &line)
{
    int rawC1[Cells];
    int rawC2[Cells];
    m_ambientPressure = wordField(line, 2);
    for (int i = 0; i < Cells; ++i) {
        rawC1[i] = byteField(line, 6 + 2 * i);
        m_cellPpo2C1[i].setRaw(rawC1[i]);
    }
    m_batteryValue[0].setRaw(byteField(line, 12));
    m_batteryValue[1].setRaw(byteField(line, 14));
    m_errorsC1 = quint8(byteField(line, 16));
    for (int i = 0; i < Cells; ++i) {
        rawC2[i] = byteField(line, 18 + 2 * i);
        m_cellPpo2C2[i].setRaw(rawC2[i]);
    }
    m_batteryValue[2].setRaw(byteField(line, 24));
    m_batteryValue[3].setRaw(byteField(line, 26));
    m_errorsC2 = quint8(byteField(line, 28));
    m_displayErrorsA = quint8(byteField(line, 30));
    // Runs after both error bytes are read, since the vote needs them.
    votePpo2(rawC1, m_errorsC1, m_measuredPpo2C1);
    votePpo2(rawC2, m_errorsC2, m_measuredPpo2C2);
}

template<typename Fields>
void LogSample::readPpo2Format23(const Fields &fields, bool booster)
{
    // Booster batteries log their state of charge, kept in the field's 1/40 steps.
    const int batterySteps = booster ? BatteryUnitsPerVolt : 1;
    // Fields start at character 10 of a format-2/3 line.
    m_ambientPressure = fields.word(10);
    m_ambientTemperature.setRaw(fields.signed16(14));
    for (int i = 0; i < Cells; ++i)
        m_cellPpo2C1[i].setRaw(fields.byte(18 + 2 * i));
    m_measuredPpo2C1.setReading(fields.byte(24));
    // Without a booster the byte is stored as it is; with one it is multiplied by 40.
    m_batteryValue[0].setRaw(fields.byte(26) * batterySteps);
    m_batteryValue[1].setRaw(fields.byte(28) * batterySteps);
    // decodeFormat23 reuses this flag for Ppo2 records that arrive through decodeLine.
    m_boosterBatteries = booster;
    m_errorsC1 = quint8(fields.byte(30));
    for (int i = 0; i < Cells; ++i)
        m_cellPpo2C2[i].setRaw(fields.byte(32 + 2 * i));
    m_measuredPpo2C2.setReading(fields.byte(38));
    m_batteryValue[2].setRaw(fields.byte(40) * batterySteps);
    m_batteryValue[3].setRaw(fields.byte(42) * batterySteps);
    m_errorsC2 = quint8(fields.byte(44));
    m_displayErrorsA = quint8(fields.byte(46));
    m_displayErrorsB = quint8(fields.byte(48));
    m_displayErrorsC = quint8(fields.byte(50));
    m_errorMaskC1 = quint8(fields.byte(52));
    m_errorMaskC2 = quint8(fields.byte(54));
    m_errorMaskDisplay = quint8(fields.byte(56));
    m_setpoint.setRaw(fields.byte(58));
    m_cns.setRaw(fields.byte(60));
    m_otu.setRaw(fields.byte(62));
}

void LogSample::decodePpo2Format23(const QString &line, bool booster)
{
    // A line of hex digits only (as logs are written) is read pair by pair in one sweep.
    PairFields pairs;
    // Both paths read the same field positions through the same template, so they decode alike.
    if (pairs.read(line))
        readPpo2Format23(pairs, booster);
    else
        readPpo2Format23(TextFields {line}, booster);
}

void LogSample::decodeFormat1(int recordType, const QString &line)
{
    const int length = line.size();
    const bool fullLength = length == Format1LineLength;
    switch (recordType) {
    case Caloriq1:
    case Caloriq1B: {
        // A line of any other length leaves the sample and its state unchanged.
        if (!fullLength)
            return;
        State &st = mutableState();
        for (int i = 0; i < ScrubberProbes; ++i)
            st.m_scrubberTemperature[i] = byteField(line, 2 + 2 * i) * 0.25;
        m_probeActivity = quint8(byteField(line, 20));
        m_ambientTemperature.setRaw(signed16Field(line, 22));
        m_cns.setRaw(byteField(line, 26));
        m_otu.setRaw(byteField(line, 28));
        m_co2.setRaw(byteField(line, 30));
        return;
    }
    case Ppo2:
        if (fullLength)
            decodePpo2Format1(line);
        return;
    case ModeChange:
        if (!fullLength)
            return;
        m_gasInUseO2.setRaw(byteField(line, 2));
        m_gasInUseHe.setRaw(byteField(line, 4));
        m_gasInUseByte3.setRaw(byteField(line, 6));
        m_setpoint.setRaw(byteField(line, 8));
        m_modeFlagsA = quint8(byteField(line, 10));
        m_modeFlagsB = quint8(byteField(line, 12));
        m_controllerConfigC1 = quint8(byteField(line, 14));
        m_statusFlagsC1 = quint8(byteField(line, 16));
        m_controllerConfigC2 = quint8(byteField(line, 18));
        m_statusFlagsC2 = quint8(byteField(line, 20));
        m_errorMaskC1 = quint8(byteField(line, 22));
        m_errorMaskC2 = quint8(byteField(line, 24));
        m_errorMaskDisplay = quint8(byteField(line, 26));
        m_switches = quint8(byteField(line, 28));
        // The firmware version is compared as one integer, so 3009036 and above read byte 30 as
        // display errors B.
        if (state().m_firmwareVersion >= ModeChangeErrorsBFirmware) {
            m_displayErrorsB = quint8(byteField(line, 30));
        } else {
            // A byte of 255 gives the 10 s default; any other byte, such as 20, is taken as the
            // interval in seconds.
            const double interval = byteField(line, 30);
            m_sampleInterval
                = std::abs(interval - UnsetIntervalByte) < 0.001 ? DefaultSampleInterval : interval;
        }
        return;
    case GasMixes: {
        if (!fullLength)
            return;
        State &st = mutableState();
        // Six gases at a stride of four characters: O2 at 2, 6 … 22, He at 4, 8 … 24.
        for (int g = 0; g < 6; ++g) {
            st.m_gasO2Percent[g] = byteField(line, 2 + 4 * g);
            st.m_gasHePercent[g] = byteField(line, 4 + 4 * g);
        }
        st.m_gfLow = byteField(line, 26);
        st.m_gfHigh = byteField(line, 28);
        st.m_conservatism = byteField(line, 30);
        return;
    }
    case GasPress: {
        if (!fullLength)
            return;
        State &st = mutableState();
        // Six pressure words at characters 2, 6 … 22; the oxygen word follows at 26.
        for (int g = 0; g < 6; ++g)
            st.m_gasPressure[g] = wordField(line, 2 + 4 * g);
        st.m_oxygenPressure = wordField(line, 26);
        return;
    }
    case Deco:
        if (!fullLength)
            return;
        m_ttsMinutes = wordField(line, 2);
        m_ceilingPressure = wordField(line, 6);
        m_maxCeilingPressure.setRaw(wordField(line, 10));
        m_decoSurfacePressure.setRaw(wordField(line, 14));
        m_maxDepthPressure.setRaw(wordField(line, 18));
        // A format-1 Deco line is read through TextFields, so a non-hex digit in characters 22–29
        // gives a factor of 0.
        m_gradientFactor = singleFloatField(TextFields {line}, 22);
        m_diluentSelected = byteField(line, 30);
        return;
    case Configuration: {
        if (!fullLength)
            return;
        State &st = mutableState();
        st.m_hasConfiguration = true;
        st.m_configOptions = quint8(byteField(line, 2));
        st.m_switchHighToLowDepth = byteField(line, 4);
        st.m_switchLowToHighDepth = byteField(line, 6);
        return;
    }
    case GasMixesEx: {
        // The six extra gases end at character 26, so the short 26-character form carries every
        // field read here.
        if (!fullLength && length != ShortExLineLength)
            return;
        State &st = mutableState();
        for (int g = 0; g < 6; ++g) {
            // Fill gases 7–12; the first six come from the plain Gas Mixes record.
            st.m_gasO2Percent[6 + g] = byteField(line, 2 + 4 * g);
            st.m_gasHePercent[6 + g] = byteField(line, 4 + 4 * g);
        }
        return;
    }
    case GasPressEx: {
        if (!fullLength && length != ShortExLineLength)
            return;
        State &st = mutableState();
        for (int g = 0; g < 6; ++g)
            st.m_gasPressure[6 + g] = wordField(line, 2 + 4 * g);
        return;
    }
    case Co2Test: {
        if (!fullLength)
            return;
        State &st = mutableState();
        // Seven words and a final byte, each divided by its scale.
        static constexpr double Divisors[Co2TestValues] = {10, 100, 10, 1, 1, 1, 100, 4};
        // Words at 2, 6 … 26. For example, a first word of 1234 divided by 10 gives 123.4.
        for (int i = 0; i < Co2TestValues - 1; ++i)
            st.m_co2Test[i] = wordField(line, 2 + 4 * i) / Divisors[i];
        st.m_co2Test[7] = byteField(line, 30) / Divisors[7];
        return;
    }
    default:
        return;
    }
}

void LogSample::decodeFormat23(int recordType, const QString &line)
{
    // Every format-2/3 record, tissues included, must be exactly 66 characters.
    if (line.size() != Format23LineLength)
        return;
    switch (recordType) {
    case Ppo2:
    case Ppo2Booster:
        // decodeLine carries no booster flag: keep the battery scale this sample already has.
        decodePpo2Format23(line, m_boosterBatteries);
        return;
    case GasMixes:
    case GasPress:
    case Deco:
    case Configuration:
    case ScrubberTemp:
        break;
    default:
        // Assumes TissueN1 to TissueH3 are consecutive, which decodeTissues also needs for its 0–5
        // index.
        if (recordType >= TissueN1 && recordType <= TissueH3)
            decodeTissues(recordType, line);
        return;
    }
    // A line of hex digits only (as logs are written) is read pair by pair in one sweep.
    PairFields pairs;
    // Tissue lines never reach this point; decodeTissues reads them field by field.
    if (pairs.read(line))
        readFormat23(recordType, pairs);
    else
        readFormat23(recordType, TextFields {line});
}

template<typename Fields>
void LogSample::readFormat23(int recordType, const Fields &fields)
{
    switch (recordType) {
    case GasMixes: {
        State &st = mutableState();
        // Nine gases in format 2/3: O2 at 10, 14 … 42, He at 12, 16 … 44.
        for (int g = 0; g < 9; ++g) {
            st.m_gasO2Percent[g] = fields.byte(10 + 4 * g);
            st.m_gasHePercent[g] = fields.byte(12 + 4 * g);
        }
        return;
    }
    case GasPress: {
        State &st = mutableState();
        for (int g = 0; g < 9; ++g)
            st.m_gasPressure[g] = fields.word(10 + 4 * g);
        st.m_oxygenPressure = fields.word(46);
        return;
    }
    // Per-sample values only, so the shared state is neither touched nor copied.
    case Deco:
        m_ttsMinutes = fields.word(10);
        m_ceilingPressure = fields.word(14);
        m_maxCeilingPressure.setRaw(fields.word(18));
        m_decoSurfacePressure.setRaw(fields.word(22));
        m_maxDepthPressure.setRaw(fields.word(26));
        m_gradientFactor = singleFloatField(fields, 30);
        m_diluentSelected = fields.byte(38);
        m_gasInUseO2.setRaw(fields.byte(40));
        m_gasInUseHe.setRaw(fields.byte(42));
        m_gasInUseByte3.setRaw(fields.byte(44));
        return;
    case Configuration: {
        State &st = mutableState();
        st.m_hasConfiguration = true;
        st.m_configOptions = quint8(fields.byte(10));
        st.m_switchHighToLowDepth = fields.byte(12);
        st.m_switchLowToHighDepth = fields.byte(14);
        st.m_backlightSetting = fields.byte(16);
        st.m_backlightBrightness = fields.word(18);
        st.m_colourTheme = fields.byte(22);
        st.m_hudIntensity = fields.byte(24);
        st.m_gfLow = fields.byte(26);
        st.m_gfHigh = fields.byte(28);
        st.m_gfBailoutLow = fields.byte(30);
        st.m_gfBailoutHigh = fields.byte(32);
        st.m_gfOpenCircuitLow = fields.byte(34);
        st.m_gfOpenCircuitHigh = fields.byte(36);
        m_modeFlagsA = quint8(fields.byte(38));
        m_modeFlagsB = quint8(fields.byte(40));
        m_controllerConfigC1 = quint8(fields.byte(42));
        m_statusFlagsC1 = quint8(fields.byte(44));
        m_controllerConfigC2 = quint8(fields.byte(46));
        m_statusFlagsC2 = quint8(fields.byte(48));
        m_switches = quint8(fields.byte(52));
        // Later firmware logs conservatism in byte 54; older firmware has it derived from the GF
        // pair read just above.
        if (state().m_firmwareVersion >= ConservatismLoggedFirmware) {
            st.m_conservatism = fields.byte(54);
        } else {
            st.m_conservatism = 0;
            // The presets hold distinct pairs, so at most one matches.
            for (const ConservatismPreset &preset : ConservatismPresets) {
                if (st.m_gfHigh == preset.gfHigh && st.m_gfLow == preset.gfLow)
                    st.m_conservatism = preset.conservatism;
            }
        }
        return;
    }
    case ScrubberTemp: {
        State &st = mutableState();
        // Nine probes at characters 10, 12 … 26, in quarter degrees like the format-1 Caloriq
        // records.
        for (int i = 0; i < ScrubberProbes; ++i)
            st.m_scrubberTemperature[i] = fields.byte(10 + 2 * i) * 0.25;
        m_probeActivity = quint8(fields.byte(28));
        st.m_ts1Connection = quint8(fields.byte(30));
        st.m_i2cConnection = quint8(fields.byte(32));
        st.m_i2cMissing = quint8(fields.byte(34));
        m_co2.setRaw(fields.word(36));
        return;
    }
    default:
        return;
    }
}

void LogSample::decodeTissues(int recordType, const QString &line)
{
    // Each record holds six controller floats; the third record of a gas holds compartments 13-16
    // and two unused values.
    constexpr int ValuesPerRecord = 6;
    double values[ValuesPerRecord];
    for (int k = 0; k < ValuesPerRecord; ++k) {
        // Six 8-character floats at characters 10, 18 … 50, each passed to DeviceFloatToDouble as
        // four bytes.
        const int position = 10 + 8 * k;
        values[k] = DeviceFloatToDouble(
            quint8(byteField(line, position)), quint8(byteField(line, position + 2)),
            quint8(byteField(line, position + 4)), quint8(byteField(line, position + 6)));
    }
    const int index = recordType - TissueN1; // 0-2 nitrogen, 3-5 helium
    State &st = mutableState();
    double *tissues = index < 3 ? st.m_tissueN2 : st.m_tissueHe;
    // With 16 compartments, the first record of a gas fills 0–5, the second 6–11 and the third
    // 12–15. For example, TissueH3 gives index 5, helium, first 12 and count 4.
    const int first = (index % 3) * ValuesPerRecord;
    const int count = std::min(ValuesPerRecord, Compartments - first);
    std::copy(values, values + count, tissues + first);
}

void LogSample::setSurfacePressure(const double &mbar)
{
    // A NaN fails both comparisons and falls back to the default, as 500 would.
    const bool plausible = mbar >= MinSurfacePressure && mbar <= MaxSurfacePressure;
    m_surfacePressure = plausible ? mbar : DefaultSurfacePressure;
}

void LogSample::setSampleInterval(double seconds)
{
    // NaN becomes the 1 s minimum; otherwise 0.5 gives 1 and 300 gives 120.
    if (std::isnan(seconds))
        seconds = MinSampleInterval;
    m_sampleInterval = std::clamp(seconds, MinSampleInterval, MaxSampleInterval);
}

int LogSample::updateSetpointState(int state)
{
    const State &configuration = this->state();
    // Without a Configuration record the input is returned unchanged, and m_setpointState is not
    // updated.
    if (!configuration.m_hasConfiguration)
        return state;
    m_setpointState = quint8(state);
    // For example, with a low-to-high depth of 6 and a high-to-low depth of 3: state 0 at 10 m
    // becomes 1 and stays 1. State 1 at 2 m becomes 0. Any state other than 0 or 1 is stored and
    // returned as given.
    if (state == 0 && depth() > configuration.m_switchLowToHighDepth) {
        state = 1;
        m_setpointState = 1;
    }
    if (state == 1) {
        if (configuration.m_switchHighToLowDepth > depth()) {
            m_setpointState = 0;
            return 0;
        }
        return 1;
    }
    return state;
}

double LogSample::depth() const
{
    // Readings shallower than the surface pressure clamp to 0 m.
    return std::max(0.0, (m_ambientPressure - m_surfacePressure) / MbarPerMetre);
}

double LogSample::decoCeiling() const
{
    // For example, a ceiling of 1700 mbar over a deco surface of 1000 mbar gives (700 + 30) / 100
    // = 7.3 m.
    return std::max(0.0,
                    (m_ceilingPressure - m_decoSurfacePressure + CeilingAllowance) / MbarPerMetre);
}

double LogSample::maxDepth() const
{
    // Divides the logged pressure without subtracting any surface pressure.
    return std::max(0.0, m_maxDepthPressure / MbarPerMetre);
}

double LogSample::ppo2(const int &index) const
{
    // With three cells, indices 0–2 are C1's cells, 3 is C1's measured value, 4–6 are C2's cells
    // and 7 is C2's measured value; any other index gives 0.
    if (index >= 0 && index < Cells)
        return m_cellPpo2C1[index];
    if (index == 3)
        return m_measuredPpo2C1;
    if (index >= 4 && index < 4 + Cells)
        return m_cellPpo2C2[index - 4];
    if (index == 7)
        return m_measuredPpo2C2;
    return 0.0;
}

double LogSample::batteryVoltage(const int &index) const
{
    return index >= 0 && index < Batteries ? double(m_batteryValue[index]) : 0.0;
}

int LogSample::oxygenPercent(const int &gas) const
{
    return gas >= 0 && gas < Diluents ? state().m_gasO2Percent[gas] : 0;
}

int LogSample::heliumPercent(const int &gas) const
{
    return gas >= 0 && gas < Diluents ? state().m_gasHePercent[gas] : 0;
}

int LogSample::controllerStatus(const int &controller) const
{
    // Any controller other than 1 or 2 gives −1.
    quint8 config;
    if (controller == 1)
        config = m_controllerConfigC1;
    else if (controller == 2)
        config = m_controllerConfigC2;
    else
        return -1;
    // Bit 0 "B1 Master" gives 1, bit 1 "B2 Master" gives 2, both give 3.
    return config & 0x03;
}

int LogSample::controllerInUse() const
{
    constexpr quint8 MasterMode = 0x20;
    // C1 is tested first, and 1 is also the answer when neither controller reports master mode.
    if (m_statusFlagsC1 & MasterMode)
        return 1;
    if (m_statusFlagsC2 & MasterMode)
        return 2;
    return 1;
}

bool LogSample::isOpenCircuit() const
{
    return (m_modeFlagsA & 0x08) != 0;
}

bool LogSample::isInDive() const
{
    return (m_modeFlagsA & 0x04) != 0;
}

quint64 LogSample::errorFlags() const
{
    // Drops the cell-invalid flags of both controllers, "DPS Faults 1s", "Depth Alarm HUD" and the
    // two unused top bits.
    constexpr quint64 ReportedErrors = Q_UINT64_C(0x3F7BFFF8F8);
    // C1 errors take bits 0–7, C2 bits 8–15, display A 16–23, display B 24–31 and display C 32–39.
    // The mask clears bits 0–2 of each controller byte, bits 2 and 7 of display B and bits 6–7 of
    // display C.
    const quint64 flags = quint64(m_errorsC1) | (quint64(m_errorsC2) << 8)
        | (quint64(m_displayErrorsA) << 16) | (quint64(m_displayErrorsB) << 24)
        | (quint64(m_displayErrorsC) << 32);
    return flags & ReportedErrors;
}

quint64 LogSample::statusFlags() const
{
    // C1's mask in bits 0–7, C2's in 8–15 and the display's in 16–23.
    return quint64(m_errorMaskC1) | (quint64(m_errorMaskC2) << 8)
        | (quint64(m_errorMaskDisplay) << 16);
}

namespace {

enum class TraceUnit { Plain, Depth, Temperature };
enum class TraceValidity { Always, Ppo2Record, DecoRecord };

// One entry covers an inclusive range of trace ids. validity selects which record flag
// valueByTraceId reports for it.
struct ValueTrace
{
    int firstId;
    int lastId;
    TraceUnit unit;
    TraceValidity validity;
    // The metric value; `offset` is the id's distance from firstId.
    double (*value)(const LogSample &sample, int offset);
};

double averageDepth(const LogSample &s)
{
    // Uses the average ambient pressure over the surface pressure, clamped at 0 m like depth().
    return std::max(0.0, (s.m_averageAmbientPressure - s.m_surfacePressure) / MbarPerMetre);
}

// Declared ahead because the table below refers to it before its definition.
double gasDensity(const LogSample &s, int);

// For example, trace id 103 falls in 102–104 with offset 1, so it returns C1's second cell.
const ValueTrace ValueTraces[] = {
    {1, 1, TraceUnit::Depth, TraceValidity::Ppo2Record,
     [](const LogSample &s, int) -> double { return s.depth(); }},
    {101, 101, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.m_setpoint; }},
    {102, 104, TraceUnit::Plain, TraceValidity::Ppo2Record,
     [](const LogSample &s, int i) -> double { return s.m_cellPpo2C1[i]; }},
    {105, 105, TraceUnit::Plain, TraceValidity::Ppo2Record,
     [](const LogSample &s, int) -> double { return s.m_measuredPpo2C1; }},
    {106, 108, TraceUnit::Plain, TraceValidity::Ppo2Record,
     [](const LogSample &s, int i) -> double { return s.m_cellPpo2C2[i]; }},
    {109, 109, TraceUnit::Plain, TraceValidity::Ppo2Record,
     [](const LogSample &s, int) -> double { return s.m_measuredPpo2C2; }},
    {201, 204, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int i) -> double { return s.m_batteryValue[i]; }},
    {401, 401, TraceUnit::Temperature, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.m_ambientTemperature; }},
    {501, 501, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.m_cns; }},
    {502, 502, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.m_otu; }},
    {503, 503, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.m_co2; }},
    {504, 504, TraceUnit::Plain, TraceValidity::Always, gasDensity},
    {601, 601, TraceUnit::Depth, TraceValidity::DecoRecord,
     [](const LogSample &s, int) -> double { return s.decoCeiling(); }},
    {602, 602, TraceUnit::Plain, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return s.gradientFactorPercent(); }},
    {603, 603, TraceUnit::Depth, TraceValidity::Always,
     [](const LogSample &s, int) -> double { return averageDepth(s); }},
    {701, 709, TraceUnit::Temperature, TraceValidity::Always,
     [](const LogSample &s, int i) -> double { return s.state().m_scrubberTemperature[i]; }},
};

// Gas density of the breathing loop in percent of 6.3 g/l, the recommended limit.
double gasDensity(const LogSample &s, int)
{
    constexpr double DensityLimit = 6.3; // g/l
    // 8.314 J/(mol K) x 273 K; partial pressures in bar x 100 are kPa.
    constexpr double MolarVolumeFactor = 2269.722;
    constexpr double MolarMassN2 = 28;
    constexpr double MolarMassO2 = 32;
    constexpr double MolarMassHe = 4;

    // Ambient pressure converted from mbar to bar.
    const double pressure = s.m_ambientPressure / 1000.0;
    const int gas = s.m_diluentSelected;
    const bool known = gas >= 0 && gas < LogSample::Diluents;
    const double fO2 = known ? s.state().m_gasO2Percent[gas] : 0.0;
    const double fHe = known ? s.state().m_gasHePercent[gas] : 0.0;
    const double fN2 = 100.0 - fO2 - fHe;

    double pO2;
    double pN2;
    double pHe;
    // Open circuit splits ambient pressure by the gas's fractions. For example, 4 bar of 21/35 (44
    // % N2) gives 0.84, 1.76 and 1.40 bar. That is 81.76 × 100 / 2269.722 ≈ 3.60 g/l, or 57.2 % of
    // the limit.
    if (s.isOpenCircuit()) {
        pO2 = fO2 * pressure / 100.0;
        pN2 = fN2 * pressure / 100.0;
        pHe = fHe * pressure / 100.0;
    } else {
        // C1's measured value is used whenever C1 has any status flag set, otherwise C2's.
        const double loopPpo2
            = s.m_statusFlagsC1 != 0 ? double(s.m_measuredPpo2C1) : double(s.m_measuredPpo2C2);
        const double inertShare = fN2 + fHe;
        // A diluent without inert gas leaves nothing to share the rest of the pressure: report no
        // density rather than 0/0.
        if (inertShare <= 0.0)
            return 0.0;
        // A PPO2 reading above the ambient pressure leaves no room for inert gas.
        const double inertPressure = std::max(0.0, pressure - loopPpo2);
        pO2 = loopPpo2;
        // The diluent's inert gases share what the loop PPO2 leaves. For example, 4 bar, PPO2 1.3
        // and a 10/50 diluent give 2.7 bar split 40 : 50, that is 1.2 bar N2 and 1.5 bar He, for a
        // density of ≈ 3.58 g/l (56.8 %).
        pN2 = fN2 * inertPressure / inertShare;
        pHe = fHe * inertPressure / inertShare;
    }
    const double density
        = (MolarMassN2 * pN2 + MolarMassO2 * pO2 + MolarMassHe * pHe) * 100.0 / MolarVolumeFactor;
    return density / DensityLimit * 100.0;
}

// Firmware from which bit 3 of mode flags B means "Gradual Setpoint Switch" instead of "Manual
// Inject", and bits 5-7 carry flags.
constexpr int ModeFlagsBFirmware = 3009022;

// BeforeModeFlagsB entries report only below firmware 3009022 and FromModeFlagsB entries only from
// it on. Ids 1105 and 1113 read the same bit under opposite gates.
enum class FirmwareGate { None, BeforeModeFlagsB, FromModeFlagsB };

struct FlagTrace
{
    int firstId;
    int lastId;
    quint8 LogSample::*first;
    quint8 firstMask; // shifted left by the id's distance from firstId
    // When set, the same shifted mask is tested in this second byte too, reported through
    // flagByTraceId's second output.
    quint8 LogSample::*second; // nullptr: the trace has one bit only
    FirmwareGate gate;
};

// The shift gives each id in a range its own bit: id 903 is offset 2, so it tests 0x04 of both
// controllers' error bytes. Masks 0x11, 0x44 and 0x22 test two bits at once, and either bit set
// reports true.
const FlagTrace FlagTraces[] = {
    {901, 908, &LogSample::m_errorsC1, 0x01, &LogSample::m_errorsC2, FirmwareGate::None},
    {909, 913, &LogSample::m_displayErrorsA, 0x01, nullptr, FirmwareGate::None},
    {914, 914, &LogSample::m_displayErrorsB, 0x10, nullptr, FirmwareGate::None},
    {915, 915, &LogSample::m_displayErrorsA, 0x40, nullptr, FirmwareGate::None},
    {916, 916, &LogSample::m_displayErrorsB, 0x20, nullptr, FirmwareGate::None},
    {917, 917, &LogSample::m_displayErrorsA, 0x20, nullptr, FirmwareGate::None},
    {918, 918, &LogSample::m_displayErrorsA, 0x80, nullptr, FirmwareGate::None},
    {919, 919, &LogSample::m_displayErrorsB, 0x02, nullptr, FirmwareGate::None},
    {920, 920, &LogSample::m_displayErrorsB, 0x01, nullptr, FirmwareGate::None},
    {921, 922, &LogSample::m_displayErrorsB, 0x04, nullptr, FirmwareGate::None},
    {923, 924, &LogSample::m_displayErrorsB, 0x40, nullptr, FirmwareGate::None},
    {925, 930, &LogSample::m_displayErrorsC, 0x01, nullptr, FirmwareGate::None},
    {1001, 1008, &LogSample::m_statusFlagsC1, 0x01, &LogSample::m_statusFlagsC2,
     FirmwareGate::None},
    {1009, 1010, &LogSample::m_controllerConfigC1, 0x01, &LogSample::m_controllerConfigC2,
     FirmwareGate::None},
    {1101, 1104, &LogSample::m_modeFlagsA, 0x01, nullptr, FirmwareGate::None},
    {1105, 1105, &LogSample::m_modeFlagsB, 0x08, nullptr, FirmwareGate::BeforeModeFlagsB},
    {1106, 1106, &LogSample::m_modeFlagsA, 0x40, nullptr, FirmwareGate::None},
    {1107, 1107, &LogSample::m_modeFlagsA, 0x20, nullptr, FirmwareGate::None},
    {1108, 1108, &LogSample::m_modeFlagsA, 0x80, nullptr, FirmwareGate::None},
    {1109, 1111, &LogSample::m_modeFlagsB, 0x01, nullptr, FirmwareGate::None},
    {1112, 1112, &LogSample::m_modeFlagsA, 0x10, nullptr, FirmwareGate::None},
    {1113, 1113, &LogSample::m_modeFlagsB, 0x08, nullptr, FirmwareGate::FromModeFlagsB},
    {1114, 1116, &LogSample::m_modeFlagsB, 0x20, nullptr, FirmwareGate::FromModeFlagsB},
    {1301, 1301, &LogSample::m_switches, 0x11, nullptr, FirmwareGate::None},
    {1302, 1302, &LogSample::m_switches, 0x44, nullptr, FirmwareGate::None},
    {1303, 1303, &LogSample::m_switches, 0x22, nullptr, FirmwareGate::None},
    {1401, 1401, &LogSample::m_probeActivity, 0x40, nullptr, FirmwareGate::None},
    {1402, 1402, &LogSample::m_probeActivity, 0x80, nullptr, FirmwareGate::None},
};

} // namespace

double LogSample::valueByTraceId(int traceId, bool metric, bool &valid) const
{
    // An id found in no entry returns 0.0 with valid still true.
    valid = true;
    for (const ValueTrace &trace : ValueTraces) {
        if (traceId < trace.firstId || traceId > trace.lastId)
            continue;
        double value = trace.value(*this, traceId - trace.firstId);
        if (!metric) {
            // Imperial units convert depth by feet per metre and temperature to Fahrenheit; for
            // example, 20 °C gives 68 °F.
            if (trace.unit == TraceUnit::Depth)
                value *= DepthUnits::SeaWaterFeetPerMetre;
            else if (trace.unit == TraceUnit::Temperature)
                value = value * 1.8 + 32.0;
        }
        // Only entries marked Ppo2Record or DecoRecord depend on the sample having decoded that
        // record; the rest are always reported valid.
        if (trace.validity == TraceValidity::Ppo2Record)
            valid = m_hasPpo2Record;
        else if (trace.validity == TraceValidity::DecoRecord)
            valid = m_hasDecoRecord;
        return value;
    }
    return 0.0;
}

void LogSample::flagByTraceId(int traceId, bool &first, bool &second) const
{
    first = false;
    second = false;
    for (const FlagTrace &trace : FlagTraces) {
        if (traceId < trace.firstId || traceId > trace.lastId)
            continue;
        // An id whose firmware gate is closed leaves both outputs false.
        if ((trace.gate == FirmwareGate::BeforeModeFlagsB
             && state().m_firmwareVersion >= ModeFlagsBFirmware)
            || (trace.gate == FirmwareGate::FromModeFlagsB
                && state().m_firmwareVersion < ModeFlagsBFirmware))
            return;
        // Cast to eight bits, so a shift past bit 7 would test nothing. Every range in the table
        // stays within the byte.
        const quint8 mask = quint8(trace.firstMask << (traceId - trace.firstId));
        first = (this->*trace.first & mask) != 0;
        if (trace.second)
            second = (this->*trace.second & mask) != 0;
        return;
    }
}
