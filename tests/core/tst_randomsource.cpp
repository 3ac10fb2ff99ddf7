#include "core/randomsource.h"

#include <QtTest>

#include <set>
#include <thread>
#include <vector>

class tst_RandomSource : public QObject
{
    Q_OBJECT

private slots:
    void init() { VyRandom::seed(1); }

    void startsLikeTheCStandardExample()
    {
        // The C standard's sample generator seeded with 1 begins 16838, 5758, 10113.
        QCOMPARE(VyRandom::next(), 16838);
        QCOMPARE(VyRandom::next(), 5758);
        QCOMPARE(VyRandom::next(), 10113);
    }

    void staysInFifteenBits()
    {
        int low = VyRandom::Max;
        int high = 0;
        for (int i = 0; i < 200000; ++i) {
            const int v = VyRandom::next();
            QVERIFY(v >= 0 && v <= VyRandom::Max);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        QVERIFY(low < 100);
        QVERIFY(high > VyRandom::Max - 100);
    }

    void concurrentCallersShareOneSequence()
    {
        // Four threads draw together; every step of the sequence is handed out exactly once,
        // so the multiset of values equals that of one thread drawing them all.
        constexpr int perThread = 20000;
        std::vector<std::vector<int>> drawn(4);
        std::vector<std::thread> threads;
        for (auto &out : drawn)
            threads.emplace_back([&out] {
                out.reserve(perThread);
                for (int i = 0; i < perThread; ++i)
                    out.push_back(VyRandom::next());
            });
        for (auto &t : threads)
            t.join();
        std::multiset<int> together;
        for (const auto &out : drawn)
            together.insert(out.begin(), out.end());

        VyRandom::seed(1);
        std::multiset<int> alone;
        for (int i = 0; i < 4 * perThread; ++i)
            alone.insert(VyRandom::next());
        QVERIFY(together == alone);
    }
};

QTEST_GUILESS_MAIN(tst_RandomSource)
#include "tst_randomsource.moc"
