#include "tests/support/logfixtures/divelogbuilder.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Record types written here.
enum : int {
    PowerOnRow = 0x00,
    PostRow = 0x01,
    StartOfDiveRow = 0x03,
    Caloriq1Row = 0x04, // format 1
    Ppo2Row = 0x06,
    ModeChangeRow = 0x07,
    EndOfDiveRow = 0x08,
    GasMixesRow = 0x09,
    TimeStampRow = 0x0B,
    DecoRow = 0x0C,
    ConfigurationRow = 0x0D,
    FrcTimestampRow = 0x10,
    TissueFirstRow = 0x21, // 0x21-0x26: N2 1-6, 7-12, 13-16, He 1-6, 7-12, 13-16
    SolenoidC1Row = 0x30,
    SolenoidC2Row = 0x31,
    SolenoidInjectionRow = 0x32,
    BatteryGauge1Row = 0x41,
    ScrubberRow = 0x14,
    WarmRestartRow = 0x1C,
    PowerOffRow = 0x7F,
};

constexpr int SurfaceMbar = 1013;
// The partial pressures of oxygen (bar) between which a gas can be breathed.
constexpr double BreathableOxygenLow = 0.18;
constexpr double BreathableOxygenHigh = 1.6;
constexpr int ScrubberMonitorFitted = 0x40;
constexpr int Co2SensorFitted = 0x20;
constexpr int CaloriqFittedBit = 0x40;
constexpr int InDiveFlag = 0x04;
constexpr int OpenCircuitFlag = 0x08;
constexpr int TicksPerSecond = 4096;
constexpr double DescentMetresPerMinute = 18.0;
constexpr double AscentMetresPerMinute = 9.0;
constexpr double StopDepth = 6.0;
constexpr int StopSeconds = 180;
constexpr int DecoEverySeconds = 60;
constexpr int SolenoidEverySeconds = 104;
constexpr int BatteryEverySeconds = 300;
constexpr int ColourDisplay = 0xBC;
constexpr int MonoDisplay = 0xB0;
constexpr int Controller1 = 0xB2;
constexpr int Controller2 = 0xB4;
constexpr int CodeVersionItem = 7;
constexpr int Format3HighWord = 5;

struct FirmwareOfFormat
{
    RecordFixtureBuilder::Bytes4 header; // header bytes 15-18
    int number;
};

FirmwareOfFormat firmwareOf(int format)
{
    switch (format) {
    case 1:
        return {{0x0F, 0x06, 0x00, 0x10}, 6000010};
    case 2:
        return {{0x0F, 0x07, 0x01, 0x15}, 7001015};
    default:
        return {{0x0F, 0x08, 0x02, 0x12}, 8002012};
    }
}

// One session row, written by the character positions of the line layouts (two characters per
// byte; the check pair is added when the row becomes a line).
class Row
{
public:
    Row(int type, int size) : m_bytes(size, '\0') { m_bytes[0] = char(type); }

    Row &byte(int position, int value)
    {
        const int index = position / 2;
        if (index >= 0 && index < m_bytes.size())
            m_bytes[index] = char(value & 0xFF);
        return *this;
    }
    Row &word(int position, int value)
    {
        return byte(position, value >> 8).byte(position + 2, value);
    }
    Row &wordLE(int position, int value)
    {
        return byte(position, value).byte(position + 2, value >> 8);
    }
    Row &triple(int position, int value)
    {
        return byte(position, value >> 16).byte(position + 2, value >> 8).byte(position + 4, value);
    }
    Row &longLE(int position, quint32 value)
    {
        for (int i = 0; i < 4; ++i)
            byte(position + 2 * i, int(value >> (8 * i)));
        return *this;
    }
    Row &date(int position, const QDateTime &t)
    {
        const QDate d = t.date();
        const QTime h = t.time();
        return byte(position, d.day())
            .byte(position + 2, d.month())
            .byte(position + 4, d.year() - 2000)
            .byte(position + 6, h.hour())
            .byte(position + 8, h.minute())
            .byte(position + 10, h.second());
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QString hexLine(const QByteArray &row)
{
    quint8 check = 0;
    for (char c : row)
        check ^= quint8(c);
    return QString::fromLatin1(row.toHex().toUpper())
        + QStringLiteral("%1").arg(check, 2, 16, QLatin1Char('0')).toUpper();
}

// A controller's 32-bit float: the IEEE single with its exponent moved to the fourth byte and
// the sign to bit 7 of the third.
std::array<int, 4> deviceFloat(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int i0 = bits & 0xFF;
    const int i1 = (bits >> 8) & 0xFF;
    const int i2 = (bits >> 16) & 0xFF;
    const int i3 = (bits >> 24) & 0xFF;
    return {i0, i1, (i2 & 0x7F) | (i3 & 0x80), ((i3 << 1) & 0xFF) | (i2 >> 7)};
}

// The gas of each diluent as the gas mixes record lists it (formats 2-3): 21/35, 50/0, 100/0.
// Format-1 dives start on air.
constexpr int DiluentO2[] = {21, 50, 100};
constexpr int DiluentHe[] = {35, 0, 0};
constexpr int Format1DiluentHe[] = {0, 0, 0};

// The water temperature in tenths of a degree at a depth: 18 degrees at the surface, a tenth
// colder per metre.
int waterTemperatureTenths(int depthCm)
{
    return 180 - depthCm / 100;
}

// The Caloriq gauge of `blocks` blocks (0-6), with the bit that tells the probe is fitted.
int caloriqActivity(int blocks)
{
    return ((1 << std::clamp(blocks, 0, 6)) - 1) | CaloriqFittedBit;
}

// Gas `index` of a dive (0-based), its own or the default table's.
DiveLogBuilder::Mix mixOf(const QList<DiveLogBuilder::Mix> &mixes, int index)
{
    const int gas = std::clamp(index, 0, 2);
    if (gas < mixes.size())
        return mixes.at(gas);
    return {DiluentO2[gas], DiluentHe[gas]};
}

// Oxygen exposure at a partial pressure of oxygen (bar): the CNS clock's share a minute, from
// the NOAA single-exposure limits (minutes), and the OTU a minute.
double cnsPercentPerMinute(double ppo2)
{
    constexpr struct
    {
        double ppo2;
        double minutes;
    } limits[] = {{0.6, 720}, {0.7, 570}, {0.8, 450}, {0.9, 360}, {1.0, 300}, {1.1, 240},
                  {1.2, 210}, {1.3, 180}, {1.4, 150}, {1.5, 120}, {1.6, 45}};
    if (ppo2 < limits[0].ppo2)
        return 0;
    for (size_t i = 1; i < std::size(limits); ++i) {
        if (ppo2 <= limits[i].ppo2) {
            const double f = (ppo2 - limits[i - 1].ppo2) / (limits[i].ppo2 - limits[i - 1].ppo2);
            return 100 / (limits[i - 1].minutes + f * (limits[i].minutes - limits[i - 1].minutes));
        }
    }
    return 100 / limits[std::size(limits) - 1].minutes;
}

double otuPerMinute(double ppo2)
{
    return ppo2 > 0.5 ? std::pow((ppo2 - 0.5) / 0.5, 0.83) : 0;
}

// The handset's tissue model: the sixteen compartments of Buhlmann's ZH-L16 (the A set of
// half-times, compartment 1 being the 4-minute one, not 1b), nitrogen and helium apart, in mbar.
// The water vapour in the lungs is that of the program's own tracking between records, so that
// the tracked loadings run on smoothly into the next recorded ones.
class TissueModel
{
public:
    static constexpr int Compartments = 16;
    static constexpr double WaterVapourMbar = 56;

    // Saturated at the surface with air, as a diver is before a first dive of the day.
    explicit TissueModel(double surfaceMbar)
    {
        m_nitrogen.fill(AirNitrogen * (surfaceMbar - WaterVapourMbar));
        m_helium.fill(0);
    }

    // What the diver breathes at one moment: the dry ambient pressure shared among the gases.
    // On the loop, the oxygen the cells read and the rest the diluent's inert gases in their own
    // proportion (nothing but oxygen where the dry ambient pressure is below the cells' reading);
    // bailed out, the gas itself at the depth's pressure.
    struct Inspired
    {
        double nitrogen = 0;
        double helium = 0;
    };
    static Inspired inspired(double ambientMbar, double loopPpo2Mbar,
                             const DiveLogBuilder::Mix &gas, bool openCircuit)
    {
        const double dry = std::max(0.0, ambientMbar - WaterVapourMbar);
        const double helium = std::clamp(gas.helium, 0, 100) / 100.0;
        const double nitrogen = std::max(0.0, 1 - std::clamp(gas.oxygen, 0, 100) / 100.0 - helium);
        if (openCircuit)
            return {dry * nitrogen, dry * helium};
        const double inert = nitrogen + helium;
        if (inert <= 0)
            return {};
        const double room = std::max(0.0, dry - loopPpo2Mbar);
        return {room * nitrogen / inert, room * helium / inert};
    }

    // Loads the compartments over `seconds` while the inspired pressures change steadily from
    // `from` to `to` (the diver moving at a constant rate between two readings): the Schreiner
    // equation, exact for such a change.
    void breathe(double seconds, const Inspired &from, const Inspired &to)
    {
        if (!(seconds > 0))
            return;
        for (int c = 0; c < Compartments; ++c) {
            m_nitrogen[c] = schreiner(m_nitrogen[c], from.nitrogen, to.nitrogen, seconds,
                                      NitrogenHalfTimes[c]);
            m_helium[c]
                = schreiner(m_helium[c], from.helium, to.helium, seconds, HeliumHalfTimes[c]);
        }
    }

    const std::array<double, Compartments> &nitrogen() const { return m_nitrogen; }
    const std::array<double, Compartments> &helium() const { return m_helium; }

private:
    static constexpr double AirNitrogen = 0.79;
    // Minutes.
    static constexpr double NitrogenHalfTimes[Compartments]
        = {4.0,   8.0,   12.5,  18.5,  27.0,  38.3,  54.3,  77.0,
           109.0, 146.0, 187.0, 239.0, 305.0, 390.0, 498.0, 635.0};
    static constexpr double HeliumHalfTimes[Compartments]
        = {1.51,  3.02,  4.72,  6.99,  10.21,  14.48,  20.53,  29.11,
           41.20, 55.19, 70.69, 90.34, 115.29, 147.42, 188.24, 240.03};

    static double schreiner(double tissue, double inspiredFrom, double inspiredTo, double seconds,
                            double halfTimeMinutes)
    {
        const double k = std::log(2.0) / (halfTimeMinutes * 60);
        const double rate = (inspiredTo - inspiredFrom) / seconds;
        return inspiredFrom + rate * (seconds - 1 / k)
            - (inspiredFrom - tissue - rate / k) * std::exp(-k * seconds);
    }

    std::array<double, Compartments> m_nitrogen {};
    std::array<double, Compartments> m_helium {};
};

// Depth in centimetres at `t` seconds into a dive: descent, a bottom stretch that swings up to
// 1.5 m above the maximum depth, ascent with a stop at 6 m when there is time for one.
// A multi-level profile: the stages in order, each reached at the descent or ascent rate, then
// the ascent to the surface.
double levelsMetres(const QList<DiveLogBuilder::Level> &levels, double t)
{
    double depth = 0;
    double at = 0;
    auto travel = [&](double to) {
        const double rate = to > depth ? DescentMetresPerMinute : AscentMetresPerMinute;
        const double seconds = std::abs(to - depth) / rate * 60;
        if (t < at + seconds)
            return depth + (to - depth) * (t - at) / seconds;
        at += seconds;
        depth = to;
        return -1.0;
    };
    for (const DiveLogBuilder::Level &level : levels) {
        const double moving = travel(std::max(0.0, level.depth));
        if (moving >= 0)
            return moving;
        if (t < at + level.seconds)
            return depth;
        at += level.seconds;
    }
    const double rising = travel(0);
    return rising >= 0 ? rising : 0;
}

int depthCentimetres(const DiveLogBuilder::Dive &dive, double t)
{
    if (!dive.levels.isEmpty()) {
        const double metres
            = t <= 0 || t >= dive.durationSeconds ? 0 : levelsMetres(dive.levels, t);
        return int(std::lround(std::max(0.0, metres) * 100));
    }
    const double duration = std::max(1, dive.durationSeconds);
    const double maxDepth = std::max(0.0, dive.maxDepth);
    double descent = maxDepth / DescentMetresPerMinute * 60;
    double ascent = maxDepth / AscentMetresPerMinute * 60;
    int stop = maxDepth > StopDepth ? StopSeconds : 0;
    if (descent + ascent + stop > duration) {
        descent = duration / 3;
        ascent = duration - descent;
        stop = 0;
    }
    double metres;
    if (t <= 0 || t >= duration) {
        metres = 0;
    } else if (t < descent) {
        metres = maxDepth * t / descent;
    } else if (t <= duration - ascent - stop) {
        const double swing = 1.5 * (1 - std::cos((t - descent) / 600.0 * 2 * M_PI)) / 2;
        metres = std::max(0.0, maxDepth - std::min(swing, maxDepth));
    } else {
        const double ascentStart = duration - ascent - stop;
        const double toStop = (maxDepth - StopDepth) / AscentMetresPerMinute * 60;
        const double s = t - ascentStart;
        if (stop == 0)
            metres = maxDepth * (1 - s / ascent);
        else if (s < toStop)
            metres = maxDepth - s / 60 * AscentMetresPerMinute;
        else if (s < toStop + stop)
            metres = StopDepth;
        else
            metres = StopDepth * (1 - (s - toStop - stop) / (ascent - toStop));
    }
    return int(std::lround(std::max(0.0, metres) * 100));
}

} // namespace

// Writes the rows of one power-on: keeps the session clock (seconds since the Power On), the
// free-running counter (formats 2-3) and the date-times in step.
class DiveLogBuilder::Session
{
public:
    Session(DiveLogBuilder &log, const QDateTime &powerOn, quint64 counterAtPowerOn)
        : m_log(log), m_powerOn(powerOn), m_counterBase(counterAtPowerOn)
    {
    }

    int format() const { return m_log.m_format; }
    bool format1() const { return format() == 1; }
    int size() const { return m_log.rowSize(); }
    QDateTime at(int second) const { return m_powerOn.addSecs(second); }

    quint64 counter(int second) const
    {
        return m_counterBase + quint64(second - m_counterSecond) * TicksPerSecond;
    }

    // A row of a format-2/3 record at `second`, with its counter.
    Row row(int type, int second) const
    {
        Row r(type, size());
        if (!format1())
            r.longLE(2, quint32(counter(second) & 0xFFFFFFFFu));
        return r;
    }

    // The upper counter word and the date of Power On, restarts, FRC Timestamp and Power Off.
    Row stampRow(int type, int second) const
    {
        Row r = row(type, second);
        if (format1())
            return r.date(2, at(second));
        if (format() == 3)
            r.wordLE(10, int((counter(second) >> 32) & 0xFFFF));
        return r.date(format() == 3 ? 14 : 10, at(second));
    }

    void add(const Row &r) { m_log.appendRow(r.bytes()); }

    // `fitted` adds bits to the self-test's fitted-equipment byte.
    void powerOn(int totalOn, int totalDive, int fitted = 0)
    {
        Row r = stampRow(PowerOnRow, 0);
        if (!format1()) {
            const int shift = format() == 3 ? 4 : 0;
            r.triple(22 + shift, totalOn).triple(28 + shift, totalDive).word(34 + shift, totalOn);
        }
        add(r);
        // Self-test with the surface pressure and air temperature.
        Row post = row(PostRow, 0);
        if (format1())
            post.byte(14, fitted).word(20, SurfaceMbar).word(24, 215);
        else
            post.byte(22, Co2SensorFitted | fitted).word(26, SurfaceMbar).word(30, 215);
        add(post);
        if (format1())
            add(Row(TimeStampRow, size()).date(2, at(0)).byte(30, m_interval1));
    }

    static constexpr int NoTemperature = -100000;

    // What a PPO2 record reports besides its depth and alarm bytes.
    struct Reading
    {
        double setpoint = 0.7;
        double cells = -1; // what the cells read before their drift; below 0: the setpoint
        double batteryVolts = 0; // 0: the fixed 4.0/3.95 V of older fixtures
        bool cellDrift = false;
        int cellDriftSeed = 0;
        int temperatureTenths = NoTemperature; // 18 degrees falling 0.1 a metre
        int cns = -1; // below 0: the minutes since the power-on
        int otu = -1; // below 0: the half minutes since the power-on
    };

    void configuration(int second, bool inDive, const Dive &dive, bool openCircuit = false)
    {
        const int modeFlags = (inDive ? InDiveFlag : 0) | (openCircuit ? OpenCircuitFlag : 0);
        if (format1()) {
            add(Row(ModeChangeRow, size())
                    .byte(2, 21)
                    .byte(8, int(std::lround(dive.setpoint * 100)))
                    .byte(10, modeFlags));
            return;
        }
        add(row(ConfigurationRow, second)
                .byte(10, 0x08)
                .byte(26, dive.gfLow)
                .byte(28, dive.gfHigh)
                .byte(38, modeFlags)
                .byte(54, 2));
        const Mix gas1 = mixOf(dive.mixes, 0);
        const Mix gas2 = mixOf(dive.mixes, 1);
        Row mixes = row(GasMixesRow, second)
                        .byte(10, gas1.oxygen)
                        .byte(12, gas1.helium)
                        .byte(14, gas2.oxygen)
                        .byte(16, gas2.helium);
        if (!dive.gasSwitches.isEmpty()) {
            const Mix gas3 = mixOf(dive.mixes, 2);
            mixes.byte(18, gas3.oxygen).byte(20, gas3.helium);
        }
        add(mixes);
    }

    // A change of mode alone, at `second`. In format 1 the record also carries the gas in use
    // and the second display error byte.
    void modeChange(int second, const Dive &dive, bool openCircuit, int diluent = 0,
                    int displayErrorsB = 0)
    {
        const int modeFlags = InDiveFlag | (openCircuit ? OpenCircuitFlag : 0);
        if (format1()) {
            const int gas = std::clamp(diluent, 0, 2);
            add(Row(ModeChangeRow, size())
                    .byte(2, DiluentO2[gas])
                    .byte(4, Format1DiluentHe[gas])
                    .byte(8, int(std::lround(dive.setpoint * 100)))
                    .byte(10, modeFlags)
                    .byte(30, displayErrorsB));
            return;
        }
        add(row(ConfigurationRow, second)
                .byte(10, 0x08)
                .byte(26, dive.gfLow)
                .byte(28, dive.gfHigh)
                .byte(38, modeFlags)
                .byte(54, 2));
    }

    // A PPO2 record at `second` at `depthCm` below the surface with the given alarm bytes.
    void ppo2(int second, int depthCm, const Reading &reading, const std::array<quint8, 5> &alarms)
    {
        const double setpoint = reading.setpoint;
        const double batteryVolts = reading.batteryVolts;
        const bool cellDrift = reading.cellDrift;
        const int cell = int(std::lround((reading.cells < 0 ? setpoint : reading.cells) * 100));
        // Cell i of controller c reads cell + drift(c, i) hundredths of a bar.
        auto drift = [&](int c, int i) {
            if (!cellDrift)
                return 0;
            const double period = 170.0 + 37 * i + 11 * c + 23 * reading.cellDriftSeed;
            return int(
                std::lround(3 * std::sin(second / period + i + c + 2.3 * reading.cellDriftSeed)));
        };
        const int battery = batteryVolts > 0 ? int(std::lround(batteryVolts * 40)) : 160;
        if (format1()) {
            Row r(Ppo2Row, size());
            r.word(2, SurfaceMbar + depthCm);
            for (int i = 0; i < 3; ++i)
                r.byte(6 + 2 * i, cell + drift(0, i)).byte(18 + 2 * i, cell + drift(1, i));
            r.byte(12, battery).byte(14, battery - 2).byte(24, battery + 1).byte(26, battery - 1);
            add(r.byte(16, alarms[0]).byte(28, alarms[1]).byte(30, alarms[2]));
            ++m_ppo2Records;
            return;
        }
        Row r = row(Ppo2Row, second);
        const int temperature = reading.temperatureTenths == NoTemperature
            ? waterTemperatureTenths(depthCm)
            : reading.temperatureTenths;
        r.word(10, SurfaceMbar + depthCm).word(14, temperature);
        for (int i = 0; i < 3; ++i)
            r.byte(18 + 2 * i, cell + drift(0, i)).byte(32 + 2 * i, cell + drift(1, i));
        r.byte(24, cell).byte(38, cell).byte(26, battery).byte(28, battery - 2);
        r.byte(40, battery + 1).byte(42, battery - 1);
        r.byte(30, alarms[0]).byte(44, alarms[1]).byte(46, alarms[2]).byte(48, alarms[3]);
        const int cns = reading.cns < 0 ? second / 60 : reading.cns;
        const int otu = reading.otu < 0 ? second / 30 : reading.otu;
        r.byte(50, alarms[4])
            .byte(58, int(std::lround(setpoint * 100)))
            .byte(60, std::min(255, cns));
        add(r.byte(62, std::min(255, otu)));
        ++m_ppo2Records;
    }

    // A Deco record; the ceiling in metres is written as its pressure (the log adds 30 mbar).
    void deco(int second, int maxDepthCm, int diluent = 0, int ttsMinutes = 0,
              double ceilingMetres = 0)
    {
        const int ceiling = SurfaceMbar + int(std::lround(ceilingMetres * 100)) - 30;
        if (format1()) {
            add(Row(DecoRow, size())
                    .word(2, ttsMinutes)
                    .word(6, ceiling)
                    .word(10, ceiling)
                    .word(14, SurfaceMbar)
                    .word(18, maxDepthCm)
                    .byte(30, diluent));
            return;
        }
        const Mix mix = mixOf(m_mixes, diluent);
        add(row(DecoRow, second)
                .word(10, ttsMinutes)
                .word(14, ceiling)
                .word(18, ceiling)
                .word(22, SurfaceMbar)
                .word(26, maxDepthCm)
                .byte(38, diluent)
                .byte(40, mix.oxygen)
                .byte(42, mix.helium));
    }

    // Formats 2-3: the six tissue records, nitrogen then helium, in mbar.
    void tissues(int second, const std::array<double, 16> &n2, const std::array<double, 16> &he)
    {
        for (int record = 0; record < 6; ++record) {
            const std::array<double, 16> &gas = record < 3 ? n2 : he;
            Row r = row(TissueFirstRow + record, second);
            for (int k = 0; k < 6; ++k) {
                const int compartment = (record % 3) * 6 + k;
                const float value = compartment < 16 ? float(gas[compartment]) : 0.0f;
                const std::array<int, 4> bytes = deviceFloat(value);
                for (int b = 0; b < 4; ++b)
                    r.byte(10 + 8 * k + 2 * b, bytes[b]);
            }
            add(r);
        }
    }

    // The solenoid states of the 104 seconds up to `second` (bit i: second - 103 + i), as the
    // injection record of both controllers (formats 2-3) or one record per controller with its
    // time since the start of the dive (format 1).
    void solenoids(int second, int diveSecond, const std::array<quint8, 13> &c1,
                   const std::array<quint8, 13> &c2)
    {
        if (format1()) {
            for (int controller = 0; controller < 2; ++controller) {
                Row r(controller == 0 ? SolenoidC1Row : SolenoidC2Row, size());
                r.word(2, diveSecond);
                for (int k = 0; k < 13; ++k)
                    r.byte(6 + 2 * k, (controller == 0 ? c1 : c2)[k]);
                add(r);
            }
            return;
        }
        Row r = row(SolenoidInjectionRow, second);
        for (int k = 0; k < 13; ++k)
            r.byte(10 + 2 * k, c1[k]).byte(36 + 2 * k, c2[k]);
        add(r);
    }

    // Formats 2-3: both fuel-gauge records with a state of charge in percent.
    void batteries(int second, double percent)
    {
        // From firmware 8.1.27 the gauge's words are written most significant byte first.
        const bool bigEndian = m_log.firmwareVersion() >= 8001027;
        for (int gauge = 0; gauge < 2; ++gauge) {
            Row r = row(BatteryGauge1Row + gauge, second);
            const int values[] = {3800 * 128 / 10, 22 * 256, 6000, int(6000 * percent / 100),
                                  int(std::lround((percent - gauge) * 256))};
            for (int k = 0; k < 5; ++k) {
                if (bigEndian)
                    r.word(10 + 4 * k, values[k]);
                else
                    r.wordLE(10 + 4 * k, values[k]);
            }
            add(r);
        }
    }

    // Formats 2-3: a scrubber record with the gauge's blocks (bits 0-5) of the activity byte.
    void scrubber(int second, int blocks)
    {
        Row r = row(ScrubberRow, second);
        for (int probe = 0; probe < 9; ++probe)
            r.byte(10 + 2 * probe, (20 + probe) * 4);
        // Bit 6: the Caloriq probe is fitted, so the handset draws the gauge as blocks.
        add(r.byte(28, caloriqActivity(blocks)));
    }

    // Format 1: the scrubber monitor's Caloriq record at `second` of the session: probe
    // temperatures, the gauge, the water temperature (tenths of a degree), CNS and OTU.
    void caloriq(int second, int temperatureTenths, int blocks)
    {
        Row r(Caloriq1Row, size());
        for (int probe = 0; probe < 9; ++probe)
            r.byte(2 + 2 * probe, (20 + probe) * 4);
        r.byte(20, caloriqActivity(blocks)).word(22, temperatureTenths);
        add(r.byte(26, std::min(255, second / 60)).byte(28, std::min(255, second / 30)));
    }

    // Surface PPO2 records every `interval` seconds in [from, to), on the low setpoint.
    void surface(int from, int to, int interval) { surface(from, to, interval, Reading()); }
    void surface(int from, int to, int interval, Reading reading)
    {
        reading.setpoint = 0.7;
        reading.cells = -1;
        for (int s = from; s < to; s += interval)
            ppo2(s, 0, reading, {});
    }

    void powerOff(int second, int totalOn, int totalDive)
    {
        Row r = stampRow(PowerOffRow, second);
        if (format1()) {
            r.triple(14, totalOn).triple(20, totalDive).word(26, totalOn);
        } else {
            const int shift = format() == 3 ? 4 : 0;
            r.triple(22 + shift, totalOn).triple(28 + shift, totalDive).word(34 + shift, totalOn);
        }
        add(r);
    }

    // The counter starts again at a restart (formats 2-3) one second after zero.
    void warmRestart(int second)
    {
        m_counterBase = TicksPerSecond;
        m_counterSecond = second;
        Row r = stampRow(WarmRestartRow, second);
        if (format1())
            r.byte(30, m_interval1);
        add(r);
    }

    // Format 3: moves the counter base so that the low word wraps at `second`.
    void planWrapAt(int second)
    {
        const quint64 wrap = (quint64(Format3HighWord) + 1) << 32;
        m_counterBase = wrap - quint64(second) * TicksPerSecond;
        m_counterSecond = 0;
    }

    int m_interval1 = 10; // format-1 logging interval
    int m_ppo2Records = 0;
    QList<Mix> m_mixes; // the dive's gases, for the Deco records

private:
    DiveLogBuilder &m_log;
    QDateTime m_powerOn;
    quint64 m_counterBase;
    int m_counterSecond = 0;
};

DiveLogBuilder::DiveLogBuilder(int loggingFormat, const QDateTime &firstPowerOn)
    : m_format(qBound(1, loggingFormat, 3)), m_clock(firstPowerOn)
{
}

int DiveLogBuilder::firmwareVersion() const
{
    return firmwareOf(m_format).number;
}

DiveLogBuilder &DiveLogBuilder::addControllerCodeVersions()
{
    m_controllerCode = true;
    return *this;
}

DiveLogBuilder DiveLogBuilder::shortDive(int surfaceSessions)
{
    DiveLogBuilder builder(3);
    for (int i = 0; i < surfaceSessions; ++i)
        builder.addSurfaceSession(120);
    Dive dive;
    dive.durationSeconds = 600;
    dive.sampleInterval = 10;
    builder.addDive(dive);
    return builder;
}

DiveLogBuilder::Dive DiveLogBuilder::multiLevelDive(int loggingFormat)
{
    Dive dive;
    dive.durationSeconds = 90 * 60;
    dive.maxDepth = 40;
    dive.levels = {{40, 900}, {30, 600}, {21, 600}, {15, 480}, {9, 420}, {6, 600}, {3, 780}};
    dive.decompression = true;
    dive.tissueRecords = true;
    dive.solenoidRecords = true;
    dive.batteryRecords = true;
    dive.scrubberRecords = true;
    dive.batteryVoltsStart = 6.3;
    dive.batteryVoltsEnd = 5.9;
    dive.cellDrift = true;
    // Diluent 2 at 30 m, a bail-out to open circuit at 21 m and back on the loop at 15 m.
    dive.gasSwitches = {{1300, 1, false}, {2000, 1, true}, {2600, 0, false}};
    dive.alarms = {{700, 40, ErrorsC1, 4},
                   {1500, 60, ErrorsC2, 5},
                   {2100, 90, DisplayErrorsA, 1},
                   {3300, 30, DisplayErrorsA, 4},
                   {3900, 120, DisplayErrorsB, 4}};
    if (loggingFormat >= 2)
        dive.alarms.append({4500, 60, DisplayErrorsC, 2});
    return dive;
}

namespace {

// Seconds a multi-level profile takes from the surface back to it.
int profileSeconds(const QList<DiveLogBuilder::Level> &levels)
{
    double depth = 0;
    double seconds = 0;
    for (const DiveLogBuilder::Level &level : levels) {
        const double rate = level.depth > depth ? DescentMetresPerMinute : AscentMetresPerMinute;
        seconds += std::abs(level.depth - depth) / rate * 60 + level.seconds;
        depth = level.depth;
    }
    return int(std::ceil(seconds + depth / AscentMetresPerMinute * 60));
}

// The five dives of DiveLogBuilder::logBookDive: where they go, the water and the gases.
struct LogBookPlan
{
    QList<DiveLogBuilder::Level> levels;
    double water; // degrees Celsius at the surface
    DiveLogBuilder::Mix diluent;
    double batteryVolts; // at the start of the dive
    int bailOutAt; // seconds into the dive, for two minutes
};

const LogBookPlan &logBookPlan(int index)
{
    static const LogBookPlan plans[DiveLogBuilder::LogBookDives] = {
        // A reef at 18 m with a safety stop.
        {{{18, 1500}, {12, 900}, {5, 240}}, 24, {21, 0}, 6.25, 1700},
        // A wreck at 32 m, with stops at 6 and 3 m.
        {{{32, 1200}, {24, 600}, {15, 420}, {6, 480}, {3, 300}}, 14, {21, 0}, 6.2, 1500},
        // A shallow drift along a wall.
        {{{12, 1800}, {8, 420}, {5, 180}}, 26, {21, 0}, 6.15, 1200},
        // A deep trimix dive with a long decompression.
        {{{45, 900}, {36, 420}, {27, 420}, {21, 480}, {12, 360}, {9, 420}, {6, 600}, {3, 540}},
         11,
         {18, 45},
         6.3,
         1400},
        // A channel at 25 m with a stop at 5 m.
        {{{25, 1500}, {20, 600}, {10, 300}, {5, 240}}, 19, {21, 0}, 6.1, 1300},
    };
    return plans[((index % DiveLogBuilder::LogBookDives) + DiveLogBuilder::LogBookDives)
                 % DiveLogBuilder::LogBookDives];
}

} // namespace

DiveLogBuilder::Dive DiveLogBuilder::logBookDive(int index)
{
    const LogBookPlan &plan = logBookPlan(index);
    Dive dive;
    dive.levels = plan.levels;
    dive.durationSeconds = (profileSeconds(plan.levels) + 9) / 10 * 10;
    dive.maxDepth = 0;
    for (const Level &level : plan.levels)
        dive.maxDepth = std::max(dive.maxDepth, level.depth);
    dive.sampleInterval = 10;
    dive.sequenceNumber = 0;
    dive.waterTemperature = plan.water;
    dive.oxygenExposure = true;
    dive.decompression = true;
    dive.tissueRecords = true;
    dive.solenoidRecords = true;
    dive.batteryRecords = true;
    dive.scrubberRecords = true;
    dive.cellDrift = true;
    dive.batteryVoltsStart = plan.batteryVolts;
    dive.batteryVoltsEnd = plan.batteryVolts - 0.3;
    // The low setpoint at the surface and on the way down, the high one at depth, the low one
    // again for the last minute.
    dive.setpoint = 0.7;
    dive.setpointChanges = {{90, 1.3}, {dive.durationSeconds - 60, 0.7}};
    // The diluent, a bail-out gas of 50 % and oxygen; a two-minute bail-out drill to open
    // circuit, on a gas the diver can breathe where the drill takes place: the 50 % while it
    // gives no more than 1.6 bar of oxygen there (above about 21 m), else the diluent, which
    // was chosen for the dive's depths.
    dive.mixes = {plan.diluent, {50, 0}, {100, 0}};
    dive.cellDriftSeed = index + 1;
    constexpr int DrillSeconds = 120;
    const auto breathable = [&dive, &plan](const Mix &mix) {
        for (int t = plan.bailOutAt; t <= plan.bailOutAt + DrillSeconds; t += dive.sampleInterval) {
            const double ppo2
                = mix.oxygen / 100.0 * (SurfaceMbar + depthCentimetres(dive, t)) / 1000.0;
            if (ppo2 < BreathableOxygenLow || ppo2 > BreathableOxygenHigh)
                return false;
        }
        return true;
    };
    const int bailOutGas = breathable(dive.mixes.at(1)) ? 1 : 0;
    dive.gasSwitches
        = {{plan.bailOutAt, bailOutGas, true}, {plan.bailOutAt + DrillSeconds, 0, false}};
    // A fast ascent warning for twenty seconds as the diver leaves the first level.
    const Level &first = plan.levels.first();
    const int leaving = int(first.depth / DescentMetresPerMinute * 60) + first.seconds + 10;
    dive.alarms = {{leaving, 20, DisplayErrorsA, 0}};
    dive.readingsInsideDive = true;
    return dive;
}

DiveLogBuilder &DiveLogBuilder::setNextPowerOn(const QDateTime &when)
{
    const QDateTime earliest = m_truth.isEmpty() ? m_clock : m_truth.last().powerOff;
    m_clock = std::max(when, earliest);
    return *this;
}

DiveLogBuilder &DiveLogBuilder::setNextDiveNumber(int number)
{
    m_diveNumber = number - 1;
    return *this;
}

DiveLogBuilder &DiveLogBuilder::setGapSeconds(int seconds)
{
    m_gapSeconds = std::max(0, seconds);
    // The next power-on moves with the gap.
    if (!m_truth.isEmpty())
        m_clock = m_truth.last().powerOff.addSecs(m_gapSeconds);
    return *this;
}

void DiveLogBuilder::padToPowerOnBoundary()
{
    // Format 1 writes a Power On only at the start of a group of four rows.
    if (m_format != 1)
        return;
    while (m_rows.size() % 4 != 0)
        m_rows.append(QByteArray(rowSize(), char(0xFF)));
}

DiveLogBuilder &DiveLogBuilder::addSurfaceSession(int seconds, int sampleInterval)
{
    padToPowerOnBoundary();
    SessionSpan span;
    span.first = int(m_rows.size());
    const int interval = std::max(1, sampleInterval);
    const QDateTime powerOnAt = m_clock;
    Session session(*this, powerOnAt, quint64(TicksPerSecond) * (1000 + 7 * m_truth.size()));
    session.m_interval1 = interval;
    session.powerOn(m_totalOnMinutes, m_totalDiveMinutes);
    session.configuration(0, false, Dive());
    session.surface(0, std::max(interval, seconds), interval);
    const int end = std::max(interval, seconds);
    m_totalOnMinutes += end / 60;
    session.powerOff(end, m_totalOnMinutes, m_totalDiveMinutes);

    SessionTruth truth;
    truth.ppo2Records = session.m_ppo2Records;
    truth.powerOn = powerOnAt;
    truth.powerOff = powerOnAt.addSecs(end);
    m_truth.append(truth);
    m_logRecords.append(QByteArray(32, char(0xFF)));
    span.end = int(m_rows.size());
    m_spans.append(span);
    m_clock = truth.powerOff.addSecs(m_gapSeconds);
    return *this;
}

DiveLogBuilder &DiveLogBuilder::addDive(const Dive &dive)
{
    padToPowerOnBoundary();
    SessionSpan span;
    span.first = int(m_rows.size());
    const bool format1 = m_format == 1;
    const int interval = std::clamp(dive.sampleInterval, 1, format1 ? 120 : 10);
    const int duration = std::max(interval, dive.durationSeconds / interval * interval);
    const int t0 = std::max(interval, dive.surfaceBeforeSeconds / interval * interval);
    const QDateTime powerOnAt = m_clock;
    const int diveNumber = ++m_diveNumber;

    Session session(*this, powerOnAt, quint64(TicksPerSecond) * (2000 + 11 * m_truth.size()));
    session.m_interval1 = interval;
    session.m_mixes = dive.mixes;
    const bool wrap = dive.frcWrap && m_format == 3;
    int wrapSecond = -1;
    if (wrap) {
        const int restart = dive.warmRestartAt > 0 ? dive.warmRestartAt : duration;
        wrapSecond = t0 + std::max(interval, restart / 2 / interval * interval);
        session.planWrapAt(wrapSecond);
    }
    session.powerOn(m_totalOnMinutes, m_totalDiveMinutes,
                    dive.scrubberMonitor ? ScrubberMonitorFitted : 0);
    session.configuration(0, false, dive);
    // The handset's state before the dive: the gas in use and the scrubber gauge.
    if (dive.decompression)
        session.deco(0, 0, 0);
    if (!format1 && dive.scrubberRecords)
        session.scrubber(0, 6);
    // What the handset reads at the surface; the water's temperature where one is given.
    Session::Reading atSurface;
    atSurface.batteryVolts = dive.batteryVoltsStart;
    atSurface.cellDrift = dive.cellDrift;
    atSurface.cellDriftSeed = dive.cellDriftSeed;
    const auto waterTenths = [&dive](int depthCm) {
        constexpr double DropPerMetre = 0.12;
        constexpr double Coldest = 4.0;
        return int(std::lround(
            10 * std::max(Coldest, dive.waterTemperature - DropPerMetre * depthCm / 100.0)));
    };
    // The water's temperature at a depth, as the PPO2 and Caloriq records carry it.
    const auto temperatureAt = [&dive, &waterTenths](int depthCm) {
        return dive.waterTemperature > 0 ? waterTenths(depthCm) : waterTemperatureTenths(depthCm);
    };
    if (dive.waterTemperature > 0)
        atSurface.temperatureTenths = waterTenths(0);
    if (dive.oxygenExposure) {
        atSurface.cns = 0;
        atSurface.otu = 0;
    }
    const bool caloriqRecords = format1 && dive.scrubberMonitor;
    if (caloriqRecords)
        session.caloriq(0, temperatureAt(0), 6);
    session.surface(0, t0, interval, atSurface);

    // Start of Dive, with the end of the previous dive for the surface interval.
    const QDateTime diveStart = powerOnAt.addSecs(t0);
    {
        Row r = format1 ? Row(StartOfDiveRow, rowSize()) : session.row(StartOfDiveRow, t0);
        if (format1) {
            r.date(2, diveStart).word(26, diveNumber);
            if (m_lastDiveEnd.isValid())
                r.date(14, m_lastDiveEnd);
        } else {
            r.word(10, diveNumber)
                .byte(14, dive.sequenceNumber)
                .date(16, diveStart)
                .word(40, SurfaceMbar);
            if (m_lastDiveEnd.isValid())
                r.date(28, m_lastDiveEnd);
        }
        span.startOfDive = int(m_rows.size());
        session.add(r);
    }
    session.configuration(t0, true, dive);

    SessionTruth truth;
    truth.dive = true;
    truth.diveNumber = diveNumber;
    truth.diveTimeSeconds = duration;
    truth.powerOn = powerOnAt;
    truth.startOfDive = diveStart;
    truth.warmRestart = dive.warmRestartAt >= 0;

    std::array<quint8, 5> previousFlags {};
    double integral = 0;
    int previousDepth = 0;
    int maxDepthCm = 0;
    bool restarted = false;
    int diluent = 0;
    bool openCircuit = false;
    int nextSwitch = 0;
    quint8 displayB = 0;
    double debt = 0;
    double ceiling = 0;
    // Formats 2-3: the tissue loadings the handset records every minute.
    const bool tissueRecords = !format1 && dive.tissueRecords;
    TissueModel tissues(SurfaceMbar);
    // What the diver breathed at the previous reading: where the next loading step starts from.
    TissueModel::Inspired breathed;
    // The loop's oxygen follows a change of setpoint with this time constant.
    constexpr double CellFollowSeconds = 20;
    int nextSetpoint = 0;
    double setpoint = dive.setpoint;
    double cells = setpoint;
    double cns = 0;
    double otu = 0;
    int coldestTenths = INT_MAX;
    for (int t = 0; t <= duration; t += interval) {
        const int second = t0 + t;
        if (wrap && second == wrapSecond)
            session.add(session.stampRow(FrcTimestampRow, second));
        if (!restarted && dive.warmRestartAt >= 0 && t >= dive.warmRestartAt) {
            session.warmRestart(second);
            restarted = true;
        }
        const bool readsNow = !dive.readingsInsideDive || (t > 0 && t < duration);
        std::array<quint8, 5> flags {};
        for (const Alarm &alarm : dive.alarms) {
            // Format 1 has no third display byte; its second comes with the Mode Change record.
            const int byteIndex = alarm.flagByte;
            if (m_format == 1 && byteIndex > DisplayErrorsB)
                continue;
            if (t >= alarm.startSecond && t < alarm.startSecond + alarm.durationSeconds
                && byteIndex >= 0 && byteIndex < 5 && alarm.bit >= 0 && alarm.bit < 8) {
                flags[byteIndex] |= quint8(1u << alarm.bit);
            }
        }
        // The readings carry the flags; the third display byte counts bits 0-5 only.
        const std::array<quint8, 5> counted
            = {flags[0], flags[1], flags[2], flags[3], quint8(flags[4] & 0x3F)};
        for (int g = 0; readsNow && g < 5; ++g) {
            const quint8 rising = counted[g] & quint8(~previousFlags[g]);
            for (int b = 0; b < 8; ++b) {
                if (rising & (1u << b))
                    ++truth.alarmCounts[8 * g + b];
            }
        }
        if (readsNow)
            previousFlags = counted;

        const int depth = depthCentimetres(dive, t);
        if (t > 0)
            integral += (depth + previousDepth) / 2.0 * interval;
        previousDepth = depth;
        maxDepthCm = std::max(maxDepthCm, depth);
        const double tau = double(t) / std::max(1, duration);
        const double volts = dive.batteryVoltsStart > 0
            ? dive.batteryVoltsStart + (dive.batteryVoltsEnd - dive.batteryVoltsStart) * tau
            : 0;
        Session::Reading reading = atSurface;
        reading.batteryVolts = volts;
        if (!dive.setpointChanges.isEmpty()) {
            while (nextSetpoint < dive.setpointChanges.size()
                   && dive.setpointChanges.at(nextSetpoint).second <= t) {
                setpoint = dive.setpointChanges.at(nextSetpoint++).setpoint;
            }
            cells += (setpoint - cells) * (1 - std::exp(-interval / CellFollowSeconds));
            reading.cells = cells;
        }
        reading.setpoint = setpoint;
        // On the loop the diver breathes the oxygen the cells read (the setpoint itself in a dive
        // that holds one throughout); the gas is the one in use since the previous reading.
        const double loopPpo2 = (dive.setpointChanges.isEmpty() ? setpoint : cells) * 1000;
        const auto inspiredNow = [&] {
            return TissueModel::inspired(SurfaceMbar + depth, loopPpo2, mixOf(dive.mixes, diluent),
                                         openCircuit);
        };
        if (tissueRecords && t > 0)
            tissues.breathe(interval, breathed, inspiredNow());
        if (dive.waterTemperature > 0)
            reading.temperatureTenths = waterTenths(depth);
        if (dive.oxygenExposure) {
            // On the loop the diver breathes what the cells read; bailed out, the gas itself.
            const double ppo2 = openCircuit
                ? mixOf(dive.mixes, diluent).oxygen / 100.0 * (SurfaceMbar + depth) / 1000.0
                : (reading.cells < 0 ? setpoint : reading.cells);
            if (t > 0) {
                cns += cnsPercentPerMinute(ppo2) * interval / 60;
                otu += otuPerMinute(ppo2) * interval / 60;
            }
            reading.cns = int(std::lround(cns));
            reading.otu = int(std::lround(otu));
            atSurface.cns = reading.cns;
            atSurface.otu = reading.otu;
        }
        // The monitor's record goes first, so that the PPO2 record of its second carries it.
        const bool caloriqNow = caloriqRecords && t % DecoEverySeconds == 0;
        if (caloriqNow)
            session.caloriq(second, temperatureAt(depth), 6 - int(tau * 6));
        if (!format1 || caloriqNow)
            coldestTenths = std::min(coldestTenths, temperatureAt(depth));
        if (readsNow)
            session.ppo2(second, depth, reading, flags);
        bool switched = false;
        bool modeChanged = false;
        while (nextSwitch < dive.gasSwitches.size()
               && dive.gasSwitches.at(nextSwitch).second <= t) {
            const GasSwitch &change = dive.gasSwitches.at(nextSwitch++);
            switched = switched || change.diluent != diluent;
            diluent = change.diluent;
            if (change.openCircuit != openCircuit) {
                openCircuit = change.openCircuit;
                modeChanged = true;
            }
        }
        // Format 1: a Mode Change record carries a change of mode, of gas or of the second
        // display error byte.
        if (modeChanged || (format1 && (switched || flags[DisplayErrorsB] != displayB)))
            session.modeChange(second, dive, openCircuit, diluent, flags[DisplayErrorsB]);
        displayB = flags[DisplayErrorsB];

        // The decompression debt: grows below 18 m, paid off while within 3 m of the ceiling.
        const double metres = depth / 100.0;
        if (metres > 18)
            debt += (metres - 18) / 4000.0 * interval;
        else if (metres <= ceiling + 3.5)
            debt = std::max(0.0, debt - 0.012 * interval);
        ceiling = debt > 0.2 ? std::ceil(debt / 3) * 3 : 0;
        const int tts
            = dive.decompression ? int(std::ceil(ceiling / 9 + debt / 0.72 / 60 + metres / 9)) : 0;
        if (switched || t % DecoEverySeconds == 0) {
            if (dive.decompression)
                session.deco(second, maxDepthCm, diluent, tts, ceiling);
            else
                session.deco(second, maxDepthCm, diluent);
        }
        // From here on the diver breathes the gas chosen at this second.
        if (tissueRecords)
            breathed = inspiredNow();
        if (tissueRecords && t % DecoEverySeconds == 0)
            session.tissues(second, tissues.nitrogen(), tissues.helium());
        if (dive.solenoidRecords && t > 0 && t % SolenoidEverySeconds == 0) {
            // Short firings every few seconds at depth, the two controllers out of step.
            std::array<quint8, 13> c1 {};
            std::array<quint8, 13> c2 {};
            for (int i = 0; i < 104; ++i) {
                const int at = second - 103 + i;
                if (depthCentimetres(dive, at - t0) < 150)
                    continue;
                if (at % 7 == 0 || at % 23 == 0)
                    c1[i / 8] |= quint8(1u << (i % 8));
                if (at % 9 == 4)
                    c2[i / 8] |= quint8(1u << (i % 8));
            }
            session.solenoids(second, t, c1, c2);
        }
        if (!format1 && dive.batteryRecords && t % BatteryEverySeconds == 0)
            session.batteries(second, 95 - 30 * tau);
        if (!format1 && dive.scrubberRecords && t % DecoEverySeconds == 0)
            session.scrubber(second, 6 - int(tau * 6));
    }
    truth.maxDepth = maxDepthCm / 100.0;
    truth.averageDepth = integral / duration / 100.0;
    if (coldestTenths != INT_MAX)
        truth.lowestTemperature = coldestTenths / 10.0;

    const int endSecond = t0 + duration;
    const QDateTime diveEnd = powerOnAt.addSecs(endSecond);
    if (dive.endOfDive) {
        Row r = format1 ? Row(EndOfDiveRow, rowSize()) : session.row(EndOfDiveRow, endSecond);
        if (format1) {
            r.date(2, diveEnd).word(14, duration).word(18, maxDepthCm).word(22, duration / 60);
            r.word(26, duration / 60);
        } else {
            r.word(10, diveNumber)
                .byte(14, dive.sequenceNumber)
                .date(16, diveEnd)
                .word(28, duration);
            r.word(32, maxDepthCm);
        }
        span.endOfDive = int(m_rows.size());
        session.add(r);
        truth.endOfDive = diveEnd;
    }
    session.configuration(endSecond, false, dive);
    const int after = std::max(interval, dive.surfaceAfterSeconds / interval * interval);
    atSurface.batteryVolts = dive.batteryVoltsEnd;
    session.surface(endSecond + interval, endSecond + interval + after, interval, atSurface);
    const int offSecond = endSecond + interval + after;
    m_totalOnMinutes += offSecond / 60;
    m_totalDiveMinutes += duration / 60;
    session.powerOff(offSecond, m_totalOnMinutes, m_totalDiveMinutes);

    truth.ppo2Records = session.m_ppo2Records;
    truth.powerOff = powerOnAt.addSecs(offSecond);
    m_truth.append(truth);
    m_lastDiveEnd = diveEnd;

    // The handset's log-book record of this dive.
    QByteArray record(32, '\0');
    Row logRecord(0x70, 32);
    logRecord.word(2, diveNumber)
        .byte(6, dive.sequenceNumber)
        .date(8, diveStart)
        .word(36, duration);
    logRecord.word(40, maxDepthCm);
    m_logRecords.append(logRecord.bytes());
    span.end = int(m_rows.size());
    m_spans.append(span);

    m_clock = truth.powerOff.addSecs(m_gapSeconds);
    return *this;
}

DiveLogBuilder &DiveLogBuilder::addDiveInformation(const QString &site, const QString &boat)
{
    const auto textLine = [](int type, const QString &text) {
        QByteArray row(1, char(type));
        row.append(text.toLatin1());
        return hexLine(row);
    };
    m_userLines << textLine(0x81, site) << textLine(0x84, boat);
    return *this;
}

DiveLogBuilder &DiveLogBuilder::addUserLine(const QString &line)
{
    m_userLines << line;
    return *this;
}

DiveLogBuilder &DiveLogBuilder::addGasRecord(int gas, double litres, double pressureIn,
                                             double pressureOut)
{
    // Five values x 100 in three bytes each: size in litres, size in cubic feet, working
    // pressure, pressure in, pressure out.
    const double values[5]
        = {litres, litres * 0.0353147 * 200, 200.0 * 14.5038, pressureIn, pressureOut};
    QByteArray row(1, char(0xA0 + qBound(0, gas, 12)));
    for (double value : values) {
        const quint32 raw = quint32(std::lround(value * 100)) & 0xFFFFFF;
        row.append(char(raw >> 16)).append(char(raw >> 8)).append(char(raw));
    }
    m_userLines << hexLine(row);
    return *this;
}

DiveLogBuilder &DiveLogBuilder::addDanEntry(quint32 segmentId, const QByteArray &data)
{
    m_dan.append({segmentId, data});
    return *this;
}

DiveLogBuilder &DiveLogBuilder::setLogRecordOf(int sessionIndex)
{
    m_logRecordSession = sessionIndex;
    return *this;
}

DiveLogBuilder::SessionRows DiveLogBuilder::sessionRows(int sessionIndex) const
{
    SessionRows rows;
    if (sessionIndex < 0 || sessionIndex >= m_spans.size())
        return rows;
    const SessionSpan &span = m_spans.at(sessionIndex);
    const int diveFirst = span.startOfDive >= 0 ? span.startOfDive : span.end;
    // A dive without its End of Dive runs to the Power Off.
    const int diveEnd = span.endOfDive >= 0 ? span.endOfDive + 1 : span.end;
    rows.before = m_rows.mid(span.first, diveFirst - span.first);
    rows.dive = m_rows.mid(diveFirst, diveEnd - diveFirst);
    rows.after = m_rows.mid(diveEnd, span.end - diveEnd);
    return rows;
}

QStringList DiveLogBuilder::sessionLines() const
{
    QStringList lines;
    lines.reserve(m_rows.size());
    for (const QByteArray &row : m_rows)
        lines << hexLine(row);
    return lines;
}

RecordFixtureBuilder DiveLogBuilder::recordFile() const
{
    const FirmwareOfFormat firmware = firmwareOf(m_format);
    QByteArray logRecord;
    if (m_logRecordSession >= 0 && m_logRecordSession < m_logRecords.size())
        logRecord = m_logRecords.at(m_logRecordSession);
    RecordFixtureBuilder file;
    file.setHeader(m_format == 1 ? 3 : 5, {2, 0, 6, 1}, m_clock, firmware.header, logRecord);
    if (!m_rows.isEmpty())
        file.addDiveLogRows(m_rows);
    if (!m_userLines.isEmpty())
        file.addUserLines(m_userLines);
    // The display's code version selects the logging format of a text log.
    const auto bcd = [](int value) { return char(((value / 10) << 4) | (value % 10)); };
    const int number = firmware.number;
    const char codeVersion[] = {5,
                                3,
                                24,
                                char(0xDC),
                                0,
                                bcd(number / 1000000),
                                bcd(number / 1000 % 1000),
                                bcd(number % 1000)};
    file.addCatalogueBlock(m_format == 1 ? MonoDisplay : ColourDisplay, CodeVersionItem,
                           QByteArray(codeVersion, sizeof codeVersion));
    if (m_controllerCode) {
        // Day, month, year - 2000, the code type, then the version bytes.
        file.addCatalogueBlock(Controller1, CodeVersionItem,
                               QByteArray::fromHex("060518CC00020107"));
        file.addCatalogueBlock(Controller2, CodeVersionItem,
                               QByteArray::fromHex("0B0617CC00020003"));
    }
    if (!m_dan.isEmpty())
        file.addDanEntries(m_dan);
    return file;
}

bool DiveLogBuilder::writeText(const QString &path) const
{
    return RecordFixtureBuilder::writeFile(path, text());
}

bool DiveLogBuilder::writeBinary(const QString &path) const
{
    return RecordFixtureBuilder::writeFile(path, binary());
}

bool DiveLogBuilder::writeSecured(const QString &path) const
{
    return RecordFixtureBuilder::writeFile(path, secured());
}
