/*
 * Checks SampleLookup's index and sample lookups against lists built from sample times. Each case
 * builds a Samples holder, which owns the LogSample objects and also exposes them as a raw-pointer
 * list where a NaN time becomes a null entry. The indexAtTime test runs every row through both
 * indexAtTime and sampleAtTime. When a row has no gaps, it repeats the index check on the owning
 * vector. The sampleAt test covers null entries and out-of-range positions.
 */
#include "logmodel/logsample.h"
#include "logmodel/samplelookup.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

class tst_SampleLookup : public QObject
{
    Q_OBJECT

    // Owns the samples of one case; `list` is the session-style list of raw pointers.
    struct Samples
    {
        // Keeps the samples alive while list points at them, so the holder must outlive every
        // lookup made on list.
        std::vector<std::unique_ptr<LogSample>> owned;
        QList<LogSample *> list;

        explicit Samples(const QList<double> &times)
        {
            for (double t : times) {
                if (qIsNaN(t)) {
                    list << nullptr; // a gap in the list
                    continue;
                }
                owned.push_back(std::make_unique<LogSample>(2, 8002012, 6));
                // Only the time matters to the lookups, so it is set after construction.
                owned.back()->m_time = t;
                list << owned.back().get();
            }
        }
    };

private slots:
    // The rows expect the index just before the first non-null sample at or after the time. For
    // example, with {0, 10, 20}, 10.0 stops at index 1 and gives 0, while 10.5 stops at 2 and
    // gives 1. With no usable sample before the stop, the first usable index is expected: 0 for
    // -5, and 1 for {gap, 5, 10}.
    void indexAtTime_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("index");
        const QList<double> rising {0, 10, 20};
        QTest::newRow("exactly on a sample") << rising << 10.0 << 0;
        QTest::newRow("between samples") << rising << 10.5 << 1;
        QTest::newRow("after the last") << rising << 25.0 << 2;
        QTest::newRow("before the first") << rising << -5.0 << 0;
        QTest::newRow("at the first") << rising << 0.0 << 0;
        QTest::newRow("NaN") << rising << qQNaN() << 2;
        QTest::newRow("empty") << QList<double>() << 3.0 << 0;
        // Times that fall back (a clock reset): the scan stops at the first later sample.
        QTest::newRow("times fall back") << QList<double> {0, 20, 10, 30} << 15.0 << 0;
        QTest::newRow("times fall back, late") << QList<double> {0, 20, 10, 30} << 25.0 << 2;
        const double gap = qQNaN();
        QTest::newRow("null entry skipped") << QList<double> {0, gap, 20} << 15.0 << 0;
        QTest::newRow("null entries at the ends") << QList<double> {gap, 5, 10, gap} << 50.0 << 2;
        QTest::newRow("null entry first") << QList<double> {gap, 5, 10} << 1.0 << 1;
        QTest::newRow("only null entries") << QList<double> {gap, gap} << 1.0 << 0;
    }

    void indexAtTime()
    {
        QFETCH(QList<double>, times);
        QFETCH(double, seconds);
        QFETCH(int, index);
        const Samples samples(times);
        QCOMPARE(SampleLookup::indexAtTime(samples.list, seconds), index);
        LogSample *sample = SampleLookup::sampleAtTime(samples.list, seconds);
        // QList::value gives a null pointer out of range, so the empty row expects a null sample.
        QCOMPARE(sample, samples.list.value(index));
        // The same on a list that owns its samples (which has no gaps).
        if (std::none_of(times.begin(), times.end(), [](double t) { return qIsNaN(t); }))
            QCOMPARE(SampleLookup::indexAtTime(samples.owned, seconds), index);
    }

    void sampleAt()
    {
        const Samples samples({0, qQNaN(), 20});
        QCOMPARE(SampleLookup::sampleAt(samples.list, 0), samples.list[0]);
        QCOMPARE(SampleLookup::sampleAt(samples.list, 1), nullptr);
        QCOMPARE(SampleLookup::sampleAt(samples.list, 2), samples.list[2]);
        QCOMPARE(SampleLookup::sampleAt(samples.list, 3), nullptr);
        // Negative and past-the-end positions both give null.
        QCOMPARE(SampleLookup::sampleAt(samples.list, -1), nullptr);
        QCOMPARE(SampleLookup::sampleAt(samples.owned, 1), samples.owned[1].get());
        const QList<LogSample *> none;
        QCOMPARE(SampleLookup::sampleAtTime(none, 1.0), nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_SampleLookup)
#include "tst_samplelookup.moc"
