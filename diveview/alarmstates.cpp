/*
 * Builds the alarm step series from the samples in one pass and answers which alarm bits are
 * active or suppressed at a chart time. Each PPO2 sample's error and status words are appended
 * twice, once just after the previous PPO2 sample and once at its own time, so the word covers
 * that interval. The other samples' error words go into the run-end series. Onset times come from
 * bits that rise between consecutive usable samples, and lookups are binary searches over the kept
 * run points.
 */
#include "diveview/alarmstates.h"

#include "diveview/profilesource.h"

#include <algorithm>
#include <cmath>

namespace {

// Gap placed after a PPO2 sample's time, so the next interval starts strictly later.
constexpr double timeStep = 1e-10;

constexpr quint64 formatOnePpo2Mask = 0xFF00FFFFFFull;
constexpr quint64 formatOneOtherMask = 0xFF000000ull;
constexpr quint64 allFlagsMask = 0xFFFFFFFFFFull;

// Bits 24 to 31 come from the samples between the regular ones in logging format 1.
constexpr int heldBitsFirst = 24;
constexpr int heldBitsLast = 31;
constexpr int flagWordBits = 40;

// The smallest time after `previous` that a series may take next.
double after(double previous)
{
    // Adding 1e-10 alone can round back to the same value for large times (near 1e7 the spacing
    // between doubles is about 1.9e-9); nextafter then gives the next representable value.
    return std::max(previous + timeStep, std::nextafter(previous, HUGE_VAL));
}

} // namespace

void AlarmStates::Series::append(double at, quint64 word)
{
    // The lookups need strictly rising times, whatever order the samples' own times take.
    if (m_appended > 0 && !(at > m_lastTime))
        at = after(m_lastTime);
    // The last time is kept even when the point is dropped, so a later forced time still moves
    // past it.
    m_lastTime = at;
    ++m_appended;
    // Example: A at 0, A at 5 and B at 6 keep times 0 and 6 with RunStarts, and 5 and 6 with
    // RunEnds.
    if (!m_words.isEmpty() && m_words.last() == word) {
        // Same word: a run start stays where it is, a run end moves on.
        if (m_keep == RunEnds)
            m_times.last() = at;
        return;
    }
    m_times.append(at);
    m_words.append(word);
}

quint64 AlarmStates::Series::held(double at) const
{
    if (m_times.isEmpty())
        return 0;
    // upper_bound finds the first time after `at`, so the point before it is the last at or
    // before. With times 0 and 6 holding A and B, held(6) is B, held(3) is A and held(-1) is A.
    const auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), at);
    if (it == m_times.cbegin())
        return m_words.first();
    return m_words.at(int(it - m_times.cbegin()) - 1);
}

quint64 AlarmStates::Series::heldBefore(double at) const
{
    if (m_times.isEmpty())
        return 0;
    // lower_bound stops on a point equal to `at`, so that point is excluded: with times 0 and 6,
    // heldBefore(6) is A.
    const auto it = std::lower_bound(m_times.cbegin(), m_times.cend(), at);
    if (it == m_times.cbegin())
        return m_words.first();
    return m_words.at(int(it - m_times.cbegin()) - 1);
}

quint64 AlarmStates::Series::next(double at) const
{
    if (m_times.isEmpty())
        return 0;
    // On run-end storage, the first kept time after `at` carries the same word as the first point
    // after it in the full series. Full points A at 0, A at 5 and B at 6 are kept as 5 and 6, so
    // next(3) gives A and next(5) gives B.
    const auto it = std::upper_bound(m_times.cbegin(), m_times.cend(), at);
    if (it == m_times.cend())
        return m_words.last();
    return m_words.at(int(it - m_times.cbegin()));
}

quint64 AlarmStates::ppo2Mask(int loggingFormat)
{
    // Format 2 and later take all 40 bits from PPO2 samples and nothing from the other samples.
    return loggingFormat <= 1 ? formatOnePpo2Mask : allFlagsMask;
}

quint64 AlarmStates::otherSampleMask(int loggingFormat)
{
    return loggingFormat <= 1 ? formatOneOtherMask : 0;
}

AlarmStates AlarmStates::fromSource(const ProfileSource &source, double diveStart)
{
    AlarmStates states;
    const int format = source.loggingFormat();
    const quint64 ppo2 = ppo2Mask(format);
    const quint64 other = otherSampleMask(format);
    // The first PPO2 interval starts just after session time 0.
    double lastPpo2Time = 0;
    quint64 previousError = 0;
    const int count = source.sampleCount();
    for (int i = 0; i < count; ++i) {
        // A skipped sample changes neither the last PPO2 time nor the word that onsets are
        // compared against.
        if (!source.hasSample(i) || !std::isfinite(source.sampleTime(i)))
            continue;
        const quint64 error = source.errorFlags(i);
        const quint64 status = source.statusFlags(i);
        const double time = source.sampleTime(i);
        const bool isPpo2 = source.isPpo2Sample(i);
        if (isPpo2) {
            // A PPO2 sample's flags hold from just after the previous PPO2 sample to its own time.
            const double from = lastPpo2Time + timeStep - diveStart;
            states.m_ppo2Error.append(from, error & ppo2);
            states.m_ppo2Error.append(time - diveStart, error & ppo2);
            // Status words are stored unmasked.
            states.m_ppo2Status.append(from, status);
            states.m_ppo2Status.append(time - diveStart, status);
        } else {
            states.m_otherError.append(time - diveStart, error & other);
        }

        // These are bits set here but not in the previous usable sample's error word, whichever
        // kind that sample was. The loop clears the lowest set bit on each pass, so 0b1010 gives
        // bit 1, then bit 3.
        quint64 rising = error & ~previousError;
        while (rising) {
            const int bit = qCountTrailingZeroBits(rising);
            rising &= rising - 1;
            const bool heldBit = bit >= heldBitsFirst && bit <= heldBitsLast;
            // A bit is dated at the previous PPO2 sample's time, the start of the interval its
            // word covers. The exceptions are the held bits in format 1 and bits 40 and above,
            // which take this sample's own time.
            const bool fromPpo2Sample = bit < flagWordBits && (!heldBit || format >= 2);
            states.m_onsetTimes.append((fromPpo2Sample ? lastPpo2Time : time) - diveStart);
        }

        if (isPpo2)
            lastPpo2Time = time;
        previousError = error;
    }
    return states;
}

void AlarmStates::masksAt(double x, quint64 *active, quint64 *suppressed) const
{
    // Errors use the PPO2 word held at x together with the other-sample word of the first point
    // after x; suppression uses the status word held strictly before x.
    if (active)
        *active = m_ppo2Error.held(x) | m_otherError.next(x);
    if (suppressed)
        *suppressed = m_ppo2Status.heldBefore(x);
}
