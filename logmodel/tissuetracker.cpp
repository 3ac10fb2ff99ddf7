#include "logmodel/tissuetracker.h"

#include "logmodel/logsample.h"
#include "logmodel/vyloggasmanagement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VY_TISSUE_AVX
#include <immintrin.h>
#endif

namespace {

struct HalfTimes
{
    double nitrogen; // minutes
    double helium;
};

// Buhlmann ZH-L16 A half-times (compartment 1 at 4 min, not the 5 min of the 1b set).
constexpr HalfTimes HalfTimeTable[TissueTracker::CompartmentCount] = {
    {4.0, 1.51},     {8.0, 3.02},     {12.5, 4.72},    {18.5, 6.99},
    {27.0, 10.21},   {38.3, 14.48},   {54.3, 20.53},   {77.0, 29.11},
    {109.0, 41.20},  {146.0, 55.19},  {187.0, 70.69},  {239.0, 90.34},
    {305.0, 115.29}, {390.0, 147.42}, {498.0, 188.24}, {635.0, 240.03},
};

constexpr double SecondsPerMinute = 60.0;
constexpr double MbarPerBar = 1000.0;

// A gas-in-use percentage as the gas table compares it: truncated, or -1 (no match) when it is
// no usable number.
int truncatedPercent(double value)
{
    return std::isfinite(value) && std::fabs(value) < 1000.0 ? static_cast<int>(value) : -1;
}

double percent(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
}

// The share of the way to the inspired pressure that a compartment covers in `seconds`.
double approach(double seconds, double halfTimeMinutes)
{
    return 1.0 - std::exp2(-seconds / (SecondsPerMinute * halfTimeMinutes));
}

// The shares of the way to the inspired pressures that the compartments cover in one step.
struct Shares
{
    double seconds = -1;
    double nitrogen[TissueTracker::CompartmentCount];
    double helium[TissueTracker::CompartmentCount];
};

// Moves every compartment's loading its share of the way to the inspired pressure:
// to[i] = from[i] + (inspired - from[i]) * shares[i]. `to` may be `from`.
void approachPortable(const double *from, double inspired, const double *shares, double *to)
{
    double result[TissueTracker::CompartmentCount];
    for (int i = 0; i < TissueTracker::CompartmentCount; ++i)
        result[i] = from[i] + (inspired - from[i]) * shares[i];
    std::copy(std::begin(result), std::end(result), to);
}

#if defined(VY_TISSUE_AVX)
// The same four compartments at a time, on processors with AVX: the same operations in the same
// order (no fused multiply-add), so the same results to the bit.
__attribute__((target("avx"))) void approachAvx(const double *from, double inspired,
                                                const double *shares, double *to)
{
    constexpr int Lanes = 4;
    const __m256d target = _mm256_set1_pd(inspired);
    for (int k = 0; k < TissueTracker::CompartmentCount; k += Lanes) {
        const __m256d loading = _mm256_loadu_pd(from + k);
        const __m256d rise = _mm256_sub_pd(target, loading);
        // Every input of these four lanes is read before they are written.
        _mm256_storeu_pd(to + k,
                         _mm256_add_pd(loading, _mm256_mul_pd(rise, _mm256_loadu_pd(shares + k))));
    }
}

bool hasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

} // namespace

double TissueTracker::nitrogenHalfTime(int compartment)
{
    if (compartment < 0 || compartment >= CompartmentCount)
        return 0;
    return HalfTimeTable[compartment].nitrogen;
}

double TissueTracker::heliumHalfTime(int compartment)
{
    if (compartment < 0 || compartment >= CompartmentCount)
        return 0;
    return HalfTimeTable[compartment].helium;
}

TissueTracker::BreathingGas TissueTracker::breathingGas(double oxygenPercent, double heliumPercent,
                                                        bool closedCircuit, bool inDive,
                                                        double meanPpo2Bar)
{
    double helium = percent(heliumPercent);
    double nitrogen = std::max(0.0, 100.0 - percent(oxygenPercent) - helium);
    if (!inDive) {
        nitrogen = AirNitrogenPercent;
        helium = 0;
    }
    BreathingGas gas;
    if (closedCircuit && inDive) {
        // The loop holds the set PPO2; the rest is diluent inert gas in the diluent's ratio.
        const double inert = nitrogen + helium;
        if (inert > 0) {
            gas.nitrogenFraction = nitrogen / inert;
            gas.heliumFraction = helium / inert;
        }
        gas.ppo2 = std::isfinite(meanPpo2Bar) ? meanPpo2Bar * MbarPerBar : 0.0;
    } else {
        gas.nitrogenFraction = nitrogen / 100.0;
        gas.heliumFraction = helium / 100.0;
    }
    return gas;
}

double TissueTracker::inertPressure(double meanAmbientPressure, const BreathingGas &gas)
{
    const double inert = meanAmbientPressure - WaterVapourPressure - gas.ppo2;
    return std::isfinite(inert) ? std::max(0.0, inert) : 0.0;
}

bool TissueTracker::advance(const double *fromNitrogen, const double *fromHelium, double seconds,
                            double meanAmbientPressure, const BreathingGas &gas, double *toNitrogen,
                            double *toHelium)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return false;
    const double inert = inertPressure(meanAmbientPressure, gas);
    const double nitrogen = inert * gas.nitrogenFraction;
    const double helium = inert * gas.heliumFraction;
    // A log steps by one fixed interval nearly always: the 32 shares of a step length are
    // computed once and kept for the following steps of the same length.
    struct Shares
    {
        double seconds = -1;
        double nitrogen[CompartmentCount];
        double helium[CompartmentCount];
    };
    thread_local Shares shares;
    if (shares.seconds != seconds) {
        for (int i = 0; i < CompartmentCount; ++i) {
            shares.nitrogen[i] = approach(seconds, HalfTimeTable[i].nitrogen);
            shares.helium[i] = approach(seconds, HalfTimeTable[i].helium);
        }
        shares.seconds = seconds;
    }
#if defined(VY_TISSUE_AVX)
    if (hasAvx()) {
        approachAvx(fromNitrogen, nitrogen, shares.nitrogen, toNitrogen);
        approachAvx(fromHelium, helium, shares.helium, toHelium);
        return true;
    }
#endif
    approachPortable(fromNitrogen, nitrogen, shares.nitrogen, toNitrogen);
    approachPortable(fromHelium, helium, shares.helium, toHelium);
    return true;
}

bool TissueTracker::trackSample(const LogSample &previous, LogSample &current,
                                const VyLogGasManagement &gases)
{
    constexpr int Controller1MeasuredPpo2 = 3;
    int diluent = gases.findDiluent(truncatedPercent(previous.m_gasInUseO2),
                                    truncatedPercent(previous.m_gasInUseHe));
    if (diluent < 0)
        diluent = previous.diluentIndex();
    const BreathingGas gas = breathingGas(
        previous.oxygenPercent(diluent), previous.heliumPercent(diluent), !previous.isOpenCircuit(),
        current.isInDive(),
        (current.ppo2(Controller1MeasuredPpo2) + previous.ppo2(Controller1MeasuredPpo2)) / 2);
    const double ambient = (current.m_ambientPressure + previous.m_ambientPressure) / 2;
    LogSample::State &to = current.mutableState();
    return advance(previous.state().m_tissueN2, previous.state().m_tissueHe,
                   current.m_time - previous.m_time, ambient, gas, to.m_tissueN2, to.m_tissueHe);
}
