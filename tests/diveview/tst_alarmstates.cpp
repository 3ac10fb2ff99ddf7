#include "diveview/alarmstates.h"
#include "syntheticdive.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

// The alarm states keep only the points where a flag word changes. Every lookup must give what
// the full step series (a point for every sample, as the chart's alarm graphs once held) gives:
// the full series is rebuilt here, independently, and both are asked at every sample's time,
// just before and after it, between samples and outside the dive.

namespace {

constexpr double timeStep = 1e-10;

// The full series of one flag word: every point, times forced to rise.
struct FullSeries
{
    QVector<double> x;
    QVector<quint64> value;

    void append(double at, quint64 word)
    {
        if (!x.isEmpty() && !(at > x.last()))
            at = std::max(x.last() + timeStep, std::nextafter(x.last(), HUGE_VAL));
        x.append(at);
        value.append(word);
    }
    // The last point at or before `at` (`before`: strictly before).
    quint64 held(double at, bool before) const
    {
        if (x.isEmpty())
            return 0;
        int found = -1;
        for (int i = 0; i < x.size(); ++i) {
            if (before ? x.at(i) < at : x.at(i) <= at)
                found = i;
        }
        return found < 0 ? value.first() : value.at(found);
    }
    // The first point after `at`.
    quint64 next(double at) const
    {
        if (x.isEmpty())
            return 0;
        for (int i = 0; i < x.size(); ++i) {
            if (x.at(i) > at)
                return value.at(i);
        }
        return value.last();
    }
};

struct FullStates
{
    FullSeries ppo2Error;
    FullSeries ppo2Status;
    FullSeries otherError;
};

FullStates fullStates(const ProfileSource &source, double diveStart)
{
    FullStates states;
    const quint64 ppo2 = AlarmStates::ppo2Mask(source.loggingFormat());
    const quint64 other = AlarmStates::otherSampleMask(source.loggingFormat());
    double lastPpo2Time = 0;
    for (int i = 0; i < source.sampleCount(); ++i) {
        if (!source.hasSample(i) || !std::isfinite(source.sampleTime(i)))
            continue;
        const double time = source.sampleTime(i);
        if (source.isPpo2Sample(i)) {
            const double from = lastPpo2Time + timeStep - diveStart;
            states.ppo2Error.append(from, source.errorFlags(i) & ppo2);
            states.ppo2Error.append(time - diveStart, source.errorFlags(i) & ppo2);
            states.ppo2Status.append(from, source.statusFlags(i));
            states.ppo2Status.append(time - diveStart, source.statusFlags(i));
            lastPpo2Time = time;
        } else {
            states.otherError.append(time - diveStart, source.errorFlags(i) & other);
        }
    }
    return states;
}

// A dive whose flag words change now and then, on both kinds of sample, with status words too.
SyntheticDive flaggedDive(int format)
{
    SyntheticDive dive = SyntheticDive::generate(1800, format);
    for (SyntheticDive::Sample &sample : dive.samples) {
        const int t = int(sample.time);
        if (!sample.ppo2 && (t / 60) % 4 == 1)
            sample.error |= 0x3000000; // bits 24 and 25: carried between PPO2 samples in format 1
        if (t > 400 && t < 520)
            sample.status |= 0x20;
        if (t > 900 && t < 905)
            sample.status |= 0x101;
    }
    return dive;
}

// Samples whose times repeat, run backwards, are missing or are not numbers.
SyntheticDive damagedDive(int format)
{
    SyntheticDive dive;
    dive.format = format;
    dive.startOfDive = true;
    dive.diveStart = 10;
    dive.diveEnd = 20;
    dive.lastSample = 22;
    const double times[] = {10, 11, 11, 12, 11.5, 13, qQNaN(), 14, 14, 15, 16};
    for (int i = 0; i < int(std::size(times)); ++i) {
        dive.addSample(times[i], i % 3 != 2, 5);
        dive.samples.last().error = (i == 3 || i == 4) ? 0x10 : (i >= 7 ? 0x3000000 : 0);
        dive.samples.last().status = i >= 5 ? 0x4 : 0;
        if (i == 8)
            dive.addMissingSample();
    }
    return dive;
}

QVector<double> queryTimes(const ProfileSource &source, double diveStart)
{
    QVector<double> times = {-1e6, -1, 0, 1e9};
    for (int i = 0; i < source.sampleCount(); ++i) {
        const double x = source.sampleTime(i) - diveStart;
        if (!std::isfinite(x))
            continue;
        for (double offset : {-0.5, -timeStep, 0.0, timeStep, 2 * timeStep, 0.5})
            times.append(x + offset);
    }
    return times;
}

} // namespace

class tst_AlarmStates : public QObject
{
    Q_OBJECT

private slots:
    void sameMasksAsTheFullSeries_data();
    void sameMasksAsTheFullSeries();
    void keepsOnlyTheChanges();
    void emptySession();
};

void tst_AlarmStates::sameMasksAsTheFullSeries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("format");
    for (int format = 1; format <= 3; ++format) {
        QTest::addRow("generated dive, format %d", format) << 0 << format;
        QTest::addRow("damaged times, format %d", format) << 1 << format;
    }
}

void tst_AlarmStates::sameMasksAsTheFullSeries()
{
    QFETCH(int, kind);
    QFETCH(int, format);
    const SyntheticDive dive = kind == 0 ? flaggedDive(format) : damagedDive(format);
    const double diveStart = dive.diveStartTime();
    const AlarmStates states = AlarmStates::fromSource(dive, diveStart);
    const FullStates full = fullStates(dive, diveStart);
    QCOMPARE(states.ppo2Errors().appended(), full.ppo2Error.x.size());
    QCOMPARE(states.otherErrors().appended(), full.otherError.x.size());

    for (double x : queryTimes(dive, diveStart)) {
        quint64 active = 0;
        quint64 suppressed = 0;
        states.masksAt(x, &active, &suppressed);
        const quint64 fullActive = full.ppo2Error.held(x, false) | full.otherError.next(x);
        const quint64 fullSuppressed = full.ppo2Status.held(x, true);
        QVERIFY2(active == fullActive,
                 qPrintable(QStringLiteral("active at %1: %2, full series %3")
                                .arg(x, 0, 'g', 17)
                                .arg(active, 0, 16)
                                .arg(fullActive, 0, 16)));
        QVERIFY2(suppressed == fullSuppressed,
                 qPrintable(QStringLiteral("suppressed at %1: %2, full series %3")
                                .arg(x, 0, 'g', 17)
                                .arg(suppressed, 0, 16)
                                .arg(fullSuppressed, 0, 16)));
    }
}

void tst_AlarmStates::keepsOnlyTheChanges()
{
    // A half-hour dive: two points per PPO2 sample on the full series, a handful of changes here.
    const SyntheticDive dive = flaggedDive(1);
    const AlarmStates states = AlarmStates::fromSource(dive, dive.diveStartTime());
    QVERIFY(states.ppo2Errors().appended() > 3000);
    QVERIFY2(states.ppo2Errors().times().size() < 20,
             qPrintable(QString::number(states.ppo2Errors().times().size())));
    QVERIFY(states.ppo2Status().times().size() < 10);
    QVERIFY(states.otherErrors().times().size() < 100);
    QVERIFY(
        std::is_sorted(states.ppo2Errors().times().cbegin(), states.ppo2Errors().times().cend()));
}

void tst_AlarmStates::emptySession()
{
    SyntheticDive dive;
    const AlarmStates states = AlarmStates::fromSource(dive, 0);
    quint64 active = 1;
    quint64 suppressed = 1;
    states.masksAt(5, &active, &suppressed);
    QCOMPARE(active, quint64(0));
    QCOMPARE(suppressed, quint64(0));
    QVERIFY(states.onsetTimes().isEmpty());
}

QTEST_APPLESS_MAIN(tst_AlarmStates)
#include "tst_alarmstates.moc"
