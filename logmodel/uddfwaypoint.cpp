/*
 * Turns one log sample into a UDDF waypoint in the document's units, and works out which diluent
 * mixes a document defines so that a waypoint refers only to those. fromSample converts bar to
 * pascal, Celsius to kelvin, percent to fractions and minutes to seconds. definedMixes and mixId
 * together decide the switchmix reference.
 */
#include "logmodel/uddfwaypoint.h"

#include "core/recordtypes.h"
#include "logmodel/logsample.h"
#include "logmodel/vyloggasmanagement.h"

namespace {

constexpr double PascalPerBar = 100000.0;
constexpr double KelvinAtZeroCelsius = 273.15;
constexpr double PercentPerFraction = 100.0;
// A CNS-style OTU percentage of the 300 OTU daily limit.
constexpr double DailyOtuLimit = 300.0;
constexpr double SecondsPerMinute = 60.0;
constexpr int ScrubberBits = 0x3F;
// Sample cell indices of C1 cells 1-3 and C2 cells 1-3 (3 and 7 are the controllers' averages).
constexpr int CellIndices[UddfWaypoint::Cells] = {0, 1, 2, 4, 5, 6};

} // namespace

unsigned UddfWaypoint::definedMixes(const VyLogGasManagement &gases)
{
    unsigned mixes = 0;
    // Gas slot j maps to bit j - 1, and the loop stops at 12 mixes or at the end of the gas table.
    // For example, slots 1 and 3 holding oxygen give 0b101 = 5.
    for (int gas = 1; gas <= Mixes && gas < VyLogGasManagement::GasCount; ++gas)
        if (gases.m_mixPresent[gas] && gases.m_o2Percent[gas] > 0)
            mixes |= 1u << (gas - 1);
    return mixes;
}

QString UddfWaypoint::mixId(int mix)
{
    // The mix number is padded to two digits, so mix 7 gives "diluent_07".
    return QStringLiteral("diluent_%1").arg(mix, 2, 10, QLatin1Char('0'));
}

UddfWaypoint UddfWaypoint::fromSample(const LogSample &sample, double windowStart,
                                      unsigned definedMixes)
{
    UddfWaypoint w;
    w.divemode
        = sample.isOpenCircuit() ? QStringLiteral("opencircuit") : QStringLiteral("closedcircuit");
    const int diluent = sample.diluentIndex();
    // The diluent index is zero-based here: index 2 tests bit 2 and refers to "diluent_03". A
    // negative or undefined index leaves switchmix empty.
    if (diluent >= 0 && diluent < Mixes && (definedMixes & (1u << diluent)))
        w.switchmix = mixId(diluent + 1);
    w.divetime = sample.m_time - windowStart;
    w.depth = sample.depth();
    // A setpoint of 1.3 bar becomes 130000 Pa.
    w.setpo2 = sample.m_setpoint * PascalPerBar;
    for (int i = 0; i < Cells; ++i)
        w.ppo2[std::size_t(i)] = sample.ppo2(CellIndices[i]) * PascalPerBar;
    for (int i = 0; i < Batteries; ++i)
        w.battery[std::size_t(i)] = sample.batteryVoltage(i);
    w.gradientfactor = sample.gradientFactorPercent() / PercentPerFraction;
    w.setgflow = sample.state().m_gfLow / PercentPerFraction;
    w.setgfhigh = sample.state().m_gfHigh / PercentPerFraction;
    w.cns = sample.cnsPercent() / PercentPerFraction;
    // An OTU percentage of 50 becomes 0.5 * 300 = 150 OTU.
    w.otu = sample.otuPercent() / PercentPerFraction * DailyOtuLimit;
    w.temperature = sample.m_ambientTemperature + KelvinAtZeroCelsius;
    const double ceiling = sample.decoCeiling();
    const double tts = sample.ttsMinutes() * SecondsPerMinute;
    // With a ceiling, the TTS counts as time to surface, with a stop at the ceiling lasting one
    // sample interval. Without one, the same value is no-deco time; for example, 4 minutes becomes
    // 240 s.
    if (ceiling > 0) {
        w.timetosurface = tts;
        w.decostopDuration = sample.m_sampleInterval;
        w.decostopDepth = ceiling;
    } else {
        w.nodecotime = tts;
    }
    w.errorFlags = sample.errorFlags();
    w.statusFlags = sample.statusFlags();
    // Only the low six bits of the probe activity are kept.
    w.scrubber = sample.m_probeActivity & ScrubberBits;
    w.measurement = sample.m_sourceRecordType == RecordType::Ppo2
        || sample.m_sourceRecordType == RecordType::Ppo2Booster;
    w.temperatureKnown = sample.loggingFormat() >= 2;
    w.gradientFactorsKnown = sample.state().m_gfLow > 0 || sample.state().m_gfHigh > 0;
    return w;
}
