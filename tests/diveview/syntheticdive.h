/*
 * Holds a rebreather dive in memory and serves it to the charts through the ProfileSource
 * interface. Each sample keeps its values in a fixed array whose index valueSlot() derives from a
 * trace id, and its two-bit flags in two pairs of 64-bit words whose bit flagSlot() derives.
 * generate() fills a whole dive and then marks alarm flags and error bits by time windows with
 * setFlagBetween() and setErrorBetween(). The overrides read the same slots back, so the setters
 * and readers must use ids from the two tables.
 */
#ifndef VY_TESTS_DIVEVIEW_SYNTHETICDIVE_H
#define VY_TESTS_DIVEVIEW_SYNTHETICDIVE_H

#include "diveview/profilesource.h"

#include <QHash>
#include <QVector>

#include <array>
#include <cmath>

// A session built in memory for the chart tests: samples with every trace value and flag bit,
// the two controllers' solenoid samples and the session's time marks. generate() makes a
// plausible rebreather dive; tests also set samples one by one.
class SyntheticDive : public ProfileSource
{
public:
    // One slot per id in the valueSlot() table, which lists 35 ids.
    static constexpr int valueSlots = 35;
    // Matches the 30 + 10 + 16 + 3 + 3 ids mapped by flagSlot(); every slot is below 64, so word 0
    // of first and second holds them all.
    static constexpr int flagSlots = 62;

    struct Sample
    {
        bool present = true;
        double time = 0;
        bool ppo2 = true;
        // Indexed by valueSlot(); slot 0 holds depth, trace id 1.
        std::array<double, valueSlots> values {};
        // One bit per value slot: the value is valid.
        quint64 valid = ~quint64(0);
        // Bits 0-63 and 64-127: the first and second bit of every flag slot.
        std::array<quint64, 2> first {};
        std::array<quint64, 2> second {};
        // Bits are only ever ORed in by setErrorBetween() and read back through errorFlags().
        quint64 error = 0;
        quint64 status = 0;
    };
    struct Solenoid
    {
        double time;
        bool fired;
    };

    // The table is built once, on the first call, and gives each id its position in the list: 1 →
    // 0, 101 → 1, 201 → 10, 709 → 34. Any other id gives -1.
    static int valueSlot(int traceId)
    {
        static const QHash<int, int> table = [] {
            QHash<int, int> map;
            const int ids[] = {1,   101, 102, 103, 104, 105, 106, 107, 108, 109, 201, 202,
                               203, 204, 205, 206, 207, 208, 401, 501, 502, 503, 504, 601,
                               602, 603, 701, 702, 703, 704, 705, 706, 707, 708, 709};
            for (int i = 0; i < int(std::size(ids)); ++i)
                map.insert(ids[i], i);
            return map;
        }();
        return table.value(traceId, -1);
    }

    // Ranges get consecutive slots: 901–930 → 0–29, 1001–1010 → 30–39, 1101–1116 → 40–55,
    // 1301–1303 → 56–58, 1401–1403 → 59–61; any other id gives -1.
    static int flagSlot(int traceId)
    {
        static const QHash<int, int> table = [] {
            QHash<int, int> map;
            int slot = 0;
            for (int id = 901; id <= 930; ++id)
                map.insert(id, slot++);
            for (int id = 1001; id <= 1010; ++id)
                map.insert(id, slot++);
            for (int id = 1101; id <= 1116; ++id)
                map.insert(id, slot++);
            for (int id = 1301; id <= 1303; ++id)
                map.insert(id, slot++);
            for (int id = 1401; id <= 1403; ++id)
                map.insert(id, slot++);
            return map;
        }();
        return table.value(traceId, -1);
    }

    // A new sample starts with every value zero, every value valid and no flags; only depth is set
    // here.
    void addSample(double time, bool ppo2, double depth)
    {
        Sample sample;
        sample.time = time;
        sample.ppo2 = ppo2;
        sample.values[0] = depth;
        samples.append(sample);
    }
    // hasSample() reports false for it, and its time stays 0.
    void addMissingSample()
    {
        Sample sample;
        sample.present = false;
        samples.append(sample);
    }
    void setValue(int index, int traceId, double value)
    {
        samples[index].values[valueSlot(traceId)] = value;
    }
    void setInvalid(int index, int traceId)
    {
        samples[index].valid &= ~(quint64(1) << valueSlot(traceId));
    }
    // Both bits are written, so passing false clears a bit. Overlapping calls therefore leave the
    // last call's values.
    void setFlag(int index, int traceId, bool firstBit, bool secondBit = false)
    {
        const int slot = flagSlot(traceId);
        const quint64 bit = quint64(1) << (slot % 64);
        Sample &sample = samples[index];
        sample.first[slot / 64]
            = firstBit ? (sample.first[slot / 64] | bit) : (sample.first[slot / 64] & ~bit);
        sample.second[slot / 64]
            = secondBit ? (sample.second[slot / 64] | bit) : (sample.second[slot / 64] & ~bit);
    }
    // Sets the flag on every sample whose time lies in [from, to).
    void setFlagBetween(int traceId, double from, double to, bool firstBit, bool secondBit = false)
    {
        for (int i = 0; i < samples.size(); ++i) {
            if (samples.at(i).time >= from && samples.at(i).time < to)
                setFlag(i, traceId, firstBit, secondBit);
        }
    }

    // A dive of `diveSeconds` with one sample per second, starting after a two-minute surface
    // interval and followed by one minute at the surface. Every 60th sample is a non-PPO2 sample
    // (a time stamp); the rest are the regular PPO2 samples.
    static SyntheticDive generate(int diveSeconds, int loggingFormat)
    {
        // For 3600 seconds: diveEnd 3720, lastSample 3780, so 3781 samples at t = 0, 1, ..., 3780.
        SyntheticDive dive;
        dive.format = loggingFormat;
        constexpr double surface = 120;
        dive.startOfDive = true;
        dive.diveStart = surface;
        dive.diveEnd = surface + diveSeconds;
        dive.lastSample = dive.diveEnd + 60;
        const int total = int(dive.lastSample) + 1;
        dive.samples.reserve(total);
        for (int s = 0; s < total; ++s) {
            const double t = s;
            const double d = depthAt(t - surface, diveSeconds);
            // Samples 59, 119, 179, ... are the non-PPO2 ones.
            dive.addSample(t, s % 60 != 59, d);
            Sample &sample = dive.samples.last();
            // The fraction of the dive elapsed, held at 0 before the dive and at 1 after it, so
            // the surface samples repeat the end values.
            const double tau = std::clamp((t - surface) / diveSeconds, 0.0, 1.0);
            // Deeper than 3 m the cells track 1.3; otherwise they track 0.7.
            const double setpoint = d > 3 ? 1.3 : 0.7;
            sample.values[valueSlot(101)] = setpoint;
            for (int cell = 0; cell < 8; ++cell) {
                // Slow drifts of a few hundredths of a bar, different for every cell.
                const double wobble = 0.03 * std::sin(t / (300.0 + 97 * cell) + cell)
                    + 0.01 * std::sin(t / (41.0 + 5 * cell));
                sample.values[valueSlot(102 + cell)] = setpoint + wobble - 0.01 * cell;
            }
            for (int b = 0; b < 4; ++b) {
                // Slots of 201–204 fall from 6.3 to 5.8 over the dive, less 0.05 per battery.
                // Slots of 205–208 fall from 98 to 63, less 3 per battery.
                sample.values[valueSlot(201 + b)] = 6.3 - 0.5 * tau - 0.05 * b;
                sample.values[valueSlot(205 + b)] = 98 - 35 * tau - 3 * b;
            }
            sample.values[valueSlot(401)] = 19 - 11 * std::min(1.0, d / 30);
            sample.values[valueSlot(501)] = 48 * tau;
            sample.values[valueSlot(502)] = 130 * tau;
            sample.values[valueSlot(503)] = 0.4 + 0.2 * std::sin(t / 300);
            sample.values[valueSlot(504)] = 1.2 * (1 + d / 10) * 0.9;
            // A half sine that peaks at 12 at tau 0.575 and is 0 outside 0.25–0.9.
            const double ceiling
                = tau > 0.25 && tau < 0.9 ? 12 * std::sin((tau - 0.25) / 0.65 * M_PI) : 0;
            sample.values[valueSlot(601)] = std::max(0.0, ceiling);
            sample.values[valueSlot(602)] = 30 + 50 * tau;
            sample.values[valueSlot(603)] = d * 0.6;
            for (int probe = 0; probe < 9; ++probe)
                sample.values[valueSlot(701 + probe)] = 20 + 15 * std::sin(tau * M_PI) - probe;
            sample.error = 0;
            sample.status = 0;
        }
        // Alarms at known fractions of the dive, with their error-flag bits.
        auto at = [&](double fraction) { return surface + fraction * diveSeconds; };
        // The second window overlaps the first, so 0.41–0.42 ends with both bits set, 0.40–0.41
        // with the first only and 0.42–0.43 with both.
        dive.setFlagBetween(904, at(0.40), at(0.42), true, false);
        dive.setFlagBetween(904, at(0.41), at(0.43), true, true);
        dive.setFlagBetween(906, at(0.80), at(0.95), false, true);
        dive.setFlagBetween(909, at(0.55), at(0.56), true);
        dive.setFlagBetween(909, at(0.70), at(0.705), true);
        dive.setFlagBetween(913, at(0.85), at(1.0), true);
        dive.setFlagBetween(918, at(0.62), at(0.64), true);
        // Error bits cover the same windows as the 904, 909 and 913 flags.
        dive.setErrorBetween(0x8, at(0.40), at(0.43));
        dive.setErrorBetween(0x800, at(0.55), at(0.56));
        dive.setErrorBetween(0x800, at(0.70), at(0.705));
        dive.setErrorBetween(0x10000, at(0.85), at(1.0));
        for (int c = 1; c <= 2; ++c) {
            // Controller 1 fires from surface+7 every 20 s, controller 2 from surface+14 every 23
            // s. An entry is unfired when int(t)/17 is a multiple of 3; t = 127 gives 7, so it
            // fired.
            for (double t = surface + 7 * c; t < dive.diveEnd; t += 17 + 3 * c)
                dive.solenoid[c].append({t, (int(t) / 17) % 3 != 0});
        }
        return dive;
    }

    // Half-open window [from, to); bits are added and never cleared.
    void setErrorBetween(quint64 bits, double from, double to)
    {
        for (Sample &sample : samples) {
            if (sample.time >= from && sample.time < to)
                sample.error |= bits;
        }
    }

    // A depth profile: descent, a bottom phase, a stepped ascent with stops, the surface.
    static double depthAt(double t, double length)
    {
        // t counts from the dive start. For length 3600 the descent takes min(288, 150) = 150 s to
        // 45 m, and the bottom lasts until 1260 s with a dip of up to 3 m.
        if (t < 0 || t > length)
            return 0;
        const double descent = std::min(length * 0.08, 45.0 / 18 * 60);
        const double bottomEnd = length * 0.35;
        if (t < descent)
            return 45 * t / descent;
        if (t < bottomEnd)
            return 45 - 3 * std::sin(M_PI * (t - descent) / (bottomEnd - descent));
        // The rest of the dive is seven stages. stop is capped at 6 so that u = 1 stays in the
        // last stage. For t = 2000 and length 3600: u ≈ 0.316, u*7 ≈ 2.21, stop 2, within ≈ 0.21 ≥
        // 0.15, giving the 12 m stop.
        const double u = (t - bottomEnd) / (length - bottomEnd);
        const double stops[] = {45, 21, 15, 12, 9, 6, 3, 0};
        const int stop = std::min(int(u * 7), 6);
        const double within = u * 7 - stop;
        const double from = stops[stop];
        const double to = stops[stop + 1];
        // Each stage: a short ascent, then a stop at its shallower depth.
        return within < 0.15 ? from + (to - from) * within / 0.15 : to;
    }

    // ProfileSource
    bool loaded() const override { return isLoaded; }
    int loggingFormat() const override { return format; }
    QStringList loadWarnings() const override { return warnings; }
    bool sawStartOfDive() const override { return startOfDive; }
    double diveStartTime() const override { return diveStart; }
    double diveEndTime() const override { return diveEnd; }
    double lastSampleTime() const override { return lastSample; }
    int sampleCount() const override { return int(samples.size()); }
    bool hasSample(int index) const override
    {
        return index >= 0 && index < samples.size() && samples.at(index).present;
    }
    double sampleTime(int index) const override { return samples.at(index).time; }
    bool isPpo2Sample(int index) const override { return samples.at(index).ppo2; }
    // Validity comes from the id's own slot, even when the value is read from another slot. Depth,
    // 601 and 603 are multiplied by 3.2568 when metric is false.
    double valueByTraceId(int index, int traceId, bool metric, bool *valid) const override
    {
        const int slot = valueSlot(traceId);
        if (slot < 0) {
            *valid = false;
            return 0;
        }
        const Sample &sample = samples.at(index);
        *valid = (sample.valid >> slot) & 1;
        // Booster batteries report their state of charge in the places of the voltages.
        const bool boosterValue = batteriesInPercent && traceId >= 201 && traceId <= 204;
        // With batteriesInPercent, id 201 reads slot 14 (id 205), so a generated sample at tau 0
        // gives 98 rather than 6.3.
        double value = sample.values[boosterValue ? valueSlot(traceId + 4) : slot];
        if (!metric && (traceId == 1 || traceId == 601 || traceId == 603))
            value *= 3.2568;
        return value;
    }
    // Both outputs are cleared first, so an unknown id reads as two unset bits.
    void flagByTraceId(int index, int traceId, bool *firstBit, bool *secondBit) const override
    {
        *firstBit = false;
        *secondBit = false;
        const int slot = flagSlot(traceId);
        if (slot < 0)
            return;
        const Sample &sample = samples.at(index);
        *firstBit = (sample.first[slot / 64] >> (slot % 64)) & 1;
        *secondBit = (sample.second[slot / 64] >> (slot % 64)) & 1;
    }
    quint64 errorFlags(int index) const override { return samples.at(index).error; }
    quint64 statusFlags(int index) const override { return samples.at(index).status; }
    // Only controllers 1 and 2 have entries. solenoidTime() and solenoidFired() expect one of them
    // and an index below this count.
    int solenoidCount(int controller) const override
    {
        return controller == 1 || controller == 2 ? int(solenoid[controller].size()) : 0;
    }
    double solenoidTime(int controller, int index) const override
    {
        return solenoid[controller].at(index).time;
    }
    bool solenoidFired(int controller, int index) const override
    {
        return solenoid[controller].at(index).fired;
    }

    QVector<Sample> samples;
    // Indexed by controller number; generate() leaves entry 0 empty.
    QVector<Solenoid> solenoid[3];
    bool isLoaded = true;
    // Defaults to true, so ids 201–204 report the 205–208 slots unless a test turns it off.
    bool batteriesInPercent = true;
    int format = 2;
    QStringList warnings;
    bool startOfDive = true;
    // -1 until generate() or a test sets them.
    double diveStart = -1;
    double diveEnd = -1;
    double lastSample = -1;
};

#endif // VY_TESTS_DIVEVIEW_SYNTHETICDIVE_H
