// The block store that keeps a session's samples and solenoid samples: objects stay where they
// were made while the store grows, the pointer list shows them in order, and every object is
// destroyed once, also when filling a run fails half-way.

#include "logmodel/samplestore.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Counts the objects alive, to see that the store destroys each one once.
struct Counted
{
    static inline int alive = 0;
    static inline int made = 0;
    int value = 0;

    Counted() : value(made++) { ++alive; }
    explicit Counted(int v) : value(v)
    {
        ++made;
        ++alive;
    }
    Counted(const Counted &other) : value(other.value)
    {
        ++made;
        ++alive;
    }
    ~Counted() { --alive; }
};

} // namespace

class tst_BlockStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Counted::alive = 0;
        Counted::made = 0;
    }

    void objectsStayWhereTheyWereMade()
    {
        constexpr int Count = 40000; // many blocks of every size
        BlockStore<Counted> store;
        QList<const Counted *> seen;
        for (int i = 0; i < Count; ++i) {
            const Counted *made = i % 2 ? store.emplace(i) : store.append(Counted(i));
            QCOMPARE(made->value, i);
            seen << made;
        }
        QCOMPARE(store.size(), qsizetype(Count));
        QCOMPARE(Counted::alive, Count);
        for (int i = 0; i < Count; ++i) {
            QCOMPARE(store.at(i), seen.at(i));
            QCOMPARE(store.at(i)->value, i);
        }
        const QList<Counted *> &list = store;
        QCOMPARE(list.size(), qsizetype(Count));
        QCOMPARE(list.first()->value, 0);
        QCOMPARE(list.last()->value, Count - 1);
        // Objects and pointers, with room to grow but not a second copy of either.
        QVERIFY(store.heldBytes() >= Count * qsizetype(sizeof(Counted) + sizeof(Counted *)));
        QVERIFY(store.heldBytes() <= 2 * Count * qsizetype(sizeof(Counted) + sizeof(Counted *)));

        store.clear();
        QVERIFY(store.isEmpty());
        QCOMPARE(Counted::alive, 0);
        QCOMPARE(store.heldBytes(), qsizetype(0));
        // Usable again after clear().
        QCOMPARE(store.emplace(7)->value, 7);
        QCOMPARE(store.size(), qsizetype(1));
    }

    void runsKeepTheOrderOfTheirObjects()
    {
        BlockStore<Counted> store;
        store.emplace(-1);
        int next = 0;
        for (int run = 0; run < 300; ++run) {
            store.appendRun(run % 150, [&](Counted &item, int k) { item.value = next + k; });
            next += run % 150;
        }
        store.appendRun(0, [](Counted &, int) { QFAIL("an empty run fills nothing"); });
        QCOMPARE(store.size(), qsizetype(next + 1));
        for (int i = 0; i < next; ++i)
            QCOMPARE(store.at(i + 1)->value, i);
    }

    void failedRunShowsOnlyWhatWasMade()
    {
        {
            BlockStore<Counted> store;
            store.emplace(1);
            bool thrown = false;
            try {
                store.appendRun(10, [](Counted &item, int k) {
                    item.value = 100 + k;
                    if (k == 4)
                        throw std::runtime_error("fill failed");
                });
            } catch (const std::runtime_error &) {
                thrown = true;
            }
            QVERIFY(thrown);
            // The five objects made are kept (the fifth half-filled); no empty entry follows.
            QCOMPARE(store.size(), qsizetype(6));
            QCOMPARE(store.last()->value, 104);
            for (const Counted *item : store)
                QVERIFY(item);
            QCOMPARE(Counted::alive, 6);
        }
        QCOMPARE(Counted::alive, 0);
    }

    void solenoidSamplesReadAsTheirList()
    {
        BlockStore<VyLogSolenoidSample> store;
        store.appendRun(3,
                        [](VyLogSolenoidSample &sample, int k) { sample.set(k == 1, 10.0 + k); });
        const QList<VyLogSolenoidSample *> list = store;
        QCOMPARE(list.size(), qsizetype(3));
        QCOMPARE(list.at(0)->m_time, 10.0);
        QVERIFY(!list.at(0)->m_state);
        QVERIFY(list.at(1)->m_state);
        QCOMPARE(list.at(2)->m_time, 12.0);
    }
};

QTEST_GUILESS_MAIN(tst_BlockStore)
#include "tst_blockstore.moc"
