#pragma once

#include <QString>

#include <array>

class LogSample;
class VyLogGasManagement;

// The working record of one profile point of a UDDF export, filled from one sample. Values are
// in the document's units: seconds, metres, pascals, volts, kelvin, fractions (not percent).
struct UddfWaypoint
{
    static constexpr int Cells = 6;
    static constexpr int Batteries = 4;
    static constexpr int Mixes = 12;

    // Fills every field from the sample; divetime counts from windowStart. definedMixes has bit
    // j - 1 set for each mix j (1-12) the document defines: a diluent the document does not
    // define gets no switchmix reference.
    static UddfWaypoint fromSample(const LogSample &sample, double windowStart,
                                   unsigned definedMixes);

    // Bit j - 1 for each diluent gas j (1-12) whose mix is present and holds oxygen: the mixes a
    // document defines (a slot without oxygen is an unused one, not a gas).
    static unsigned definedMixes(const VyLogGasManagement &gases);

    // "diluent_01" to "diluent_12" for mix 1-12.
    static QString mixId(int mix);

    QString divemode;
    QString switchmix;
    double divetime = 0.0;
    double depth = 0.0;
    double setpo2 = 0.0;
    // C1 cells 1-3, then C2 cells 1-3.
    std::array<double, Cells> ppo2 {};
    // C1 battery 1 and 2, then C2 battery 1 and 2.
    std::array<double, Batteries> battery {};
    double gradientfactor = 0.0;
    double setgflow = 0.0;
    double setgfhigh = 0.0;
    double cns = 0.0;
    double otu = 0.0;
    double temperature = 0.0;
    double nodecotime = 0.0;
    double timetosurface = 0.0;
    double decostopDuration = 0.0;
    double decostopDepth = 0.0;
    quint64 errorFlags = 0;
    quint64 statusFlags = 0;
    int scrubber = 0;
    // A sample of a PPO2 record: the only samples that measured depth and the rest. Samples of
    // other records (start and end of dive, mode changes, configurations, clock records) repeat
    // or estimate them.
    bool measurement = false;
    // A format-1 sample takes its water temperature from the scrubber monitor's record: without
    // one its 0 is no reading. fromSample sets this for logging formats 2 and 3 only.
    bool temperatureKnown = true;
    // Gradient factors 0/0: none were logged.
    bool gradientFactorsKnown = true;
};
