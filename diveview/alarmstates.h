#ifndef VY_DIVEVIEW_ALARMSTATES_H
#define VY_DIVEVIEW_ALARMSTATES_H

#include <QVector>
#include <QtGlobal>

class ProfileSource;

// The alarm state of a session over chart time: the error-flag words of the PPO2 samples, their
// status-flag words and the error-flag words of the other samples as three step series, and the
// chart times where an alarm bit rises. Worked out from the samples alone (no widget), so it can
// be built on any thread and then handed to the chart.
//
// A session's flag words change a few times per dive while its samples come every second, so a
// series keeps only the points where its word changes: the first point of each run for the two
// series read "held" (the last point at or before a time), the last point of each run for the
// series read "next" (the first point after a time). Either lookup then gives what it gives on
// the full series of every sample's points; only the storage and the time to build it shrink.
class AlarmStates
{
public:
    // One step series: times strictly rising, a flag word per time.
    class Series
    {
    public:
        enum Keep { RunStarts, RunEnds };
        explicit Series(Keep keep = RunStarts) : m_keep(keep) { }

        // A point of the full series. Times are forced to rise as on the full series: a time not
        // after the last one appended (kept or not) moves just past it.
        void append(double at, quint64 word);

        // The value of the last point at or before `at` (held) or before it (held before), of
        // the first point after it (next); the first value before the first point, the last at
        // or after the last point; 0 with no point.
        quint64 held(double at) const;
        quint64 heldBefore(double at) const;
        quint64 next(double at) const;

        const QVector<double> &times() const { return m_times; }
        const QVector<quint64> &words() const { return m_words; }
        // The points the full series had: what the chart's step graph would have been fed.
        int appended() const { return m_appended; }

    private:
        Keep m_keep;
        QVector<double> m_times;
        QVector<quint64> m_words;
        double m_lastTime = 0;
        int m_appended = 0;
    };

    // Walks the samples once. `diveStart` turns session times into chart times.
    static AlarmStates fromSource(const ProfileSource &source, double diveStart);

    static quint64 ppo2Mask(int loggingFormat);
    static quint64 otherSampleMask(int loggingFormat);

    // The masks in force at chart time x: active from the error words, suppressed from the
    // status words.
    void masksAt(double x, quint64 *active, quint64 *suppressed) const;

    const Series &ppo2Errors() const { return m_ppo2Error; }
    const Series &ppo2Status() const { return m_ppo2Status; }
    const Series &otherErrors() const { return m_otherError; }
    const QVector<double> &onsetTimes() const { return m_onsetTimes; }

private:
    Series m_ppo2Error {Series::RunStarts};
    Series m_ppo2Status {Series::RunStarts};
    Series m_otherError {Series::RunEnds};
    QVector<double> m_onsetTimes;
};

#endif // VY_DIVEVIEW_ALARMSTATES_H
