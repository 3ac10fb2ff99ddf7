#pragma once

class LogSample;
class VyLogGasManagement;

// Inert-gas loading of the 16 tissue compartments of the Buhlmann ZH-L16 model (the A set of
// half-times), carried from one sample to the next between the handset's own tissue records.
// Pressures are in mbar, times in seconds. The inspired pressures are held constant over a step
// (the instantaneous Haldane equation), which is what the handset's sampling allows.
class TissueTracker
{
public:
    static constexpr int CompartmentCount = 16;
    static constexpr double WaterVapourPressure = 56.0; // mbar
    // Out of a dive the diver breathes air.
    static constexpr double AirNitrogenPercent = 79.0;

    // Half-times in minutes of compartment 0-15; 0 outside that range.
    static double nitrogenHalfTime(int compartment);
    static double heliumHalfTime(int compartment);

    // What the diver breathed over one step.
    struct BreathingGas
    {
        double nitrogenFraction = 0; // share of the inert pressure that is nitrogen
        double heliumFraction = 0;
        double ppo2 = 0; // mbar taken off the ambient pressure before the inert shares
    };

    // The gas of a step. In a dive on the loop (closed circuit) the inert pressure is what the
    // oxygen leaves, shared as the diluent's nitrogen and helium; in open circuit the diluent's
    // fractions apply to the whole ambient pressure; out of a dive, air. `meanPpo2Bar` is the
    // step's mean measured PPO2. Percentages outside 0-100 are taken at the nearest limit, and a
    // diluent without inert gas gives no inert pressure.
    static BreathingGas breathingGas(double oxygenPercent, double heliumPercent, bool closedCircuit,
                                     bool inDive, double meanPpo2Bar);

    // Inspired inert pressure over a step, never below 0 (a PPO2 above the dry ambient pressure
    // leaves no room for inert gas).
    static double inertPressure(double meanAmbientPressure, const BreathingGas &gas);

    // Advances both arrays of 16 loadings over `seconds`, writing the result to `toNitrogen` and
    // `toHelium` (which may be the input arrays). False, with nothing written, for a negative or
    // non-finite time step; a zero step copies the loadings.
    static bool advance(const double *fromNitrogen, const double *fromHelium, double seconds,
                        double meanAmbientPressure, const BreathingGas &gas, double *toNitrogen,
                        double *toHelium);

    // One step of a session's tracking: carries the loadings of `previous` to `current`. The
    // diluent is the one of the session's gas table that matches the gas in use at `previous`,
    // else the diluent that sample had selected; the loop's PPO2 is controller 1's measured
    // value. False, with `current` untouched, when `current` is earlier than `previous`.
    static bool trackSample(const LogSample &previous, LogSample &current,
                            const VyLogGasManagement &gases);
};
