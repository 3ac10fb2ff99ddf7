#pragma once

// How long a test waits for another thread or process to answer before it calls it hung, and the
// steps that the report of a test whose time ran out names.
//
// An answer that comes takes a few seconds at most on a machine loaded three times over and under
// ThreadSanitizer (several times slower again); only an answer that never comes reaches a bound
// of a minute. A bound is never cut short because the test's own time is running out: a wait that
// fails on its bound blames its step, so only a step that took its whole bound may fail so. The
// test's time is watched apart from its waits (tests/support/testdeadline.cpp): once it runs out,
// the test is ended with a report that says so, naming the steps in progress and the times of the
// steps before them, before CTest kills it without a word.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>

namespace HangBound {

// The bound of a wait that only a hang reaches.
constexpr int FullMs = 60 * 1000;
// How long a test holds back what must not come first (a reply, a listing) when it proves that
// something else comes at once: beyond every bound here, QTRY's threefold included, so that an
// outcome that waited for it fails.
constexpr int BeyondEveryBoundMs = 10 * FullMs;

// The bound of a plain wait (a process's end, a line from a child, QTest::qWaitFor): `wantedMs`.
// Every bound of a wait that only a hang reaches is given here, so that one place says how they
// are sized.
inline int ms(int wantedMs)
{
    return wantedMs;
}

// The bound of a QTRY_*_WITH_TIMEOUT wait (one that times out goes on looking for twice its bound
// to report how late the outcome came).
inline int tryMs(int wantedMs = FullMs)
{
    return ms(wantedMs);
}

// The value HangBoundMs reads as.
struct Value
{
    operator int() const { return tryMs(); }
};

// What the steps of a test have done so far, for the report of a test whose time ran out.
class StepLog
{
public:
    static StepLog &instance()
    {
        static StepLog log;
        return log;
    }

    // The steps in progress, each with how long it has run, and the last ones that ended, each
    // with how long it took; one line each, the oldest first.
    QStringList report() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QStringList lines;
        for (const Entry &entry : m_ended)
            lines << QStringLiteral("  ended: %1 (%2), took %3 s")
                         .arg(entry.name, entry.thread)
                         .arg((entry.endMs - entry.startMs) / 1000.0, 0, 'f', 1);
        for (const Entry &entry : m_running)
            lines << QStringLiteral("  in progress: %1 (%2), for %3 s")
                         .arg(entry.name, entry.thread)
                         .arg((now - entry.startMs) / 1000.0, 0, 'f', 1);
        return lines;
    }

private:
    friend class Step;
    struct Entry
    {
        QString name;
        QString thread;
        qint64 startMs = 0;
        qint64 endMs = 0;
    };
    // The steps that ended that the report lists.
    static constexpr int Kept = 24;

    std::list<Entry>::iterator begin(const QString &name)
    {
        // Which thread of the test: the first to name a step is 1.
        static std::atomic<int> threads {0};
        thread_local const int thread = ++threads;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_running.push_back({name, QStringLiteral("thread %1").arg(thread),
                             QDateTime::currentMSecsSinceEpoch(), 0});
        return std::prev(m_running.end());
    }
    void end(std::list<Entry>::iterator entry)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        entry->endMs = QDateTime::currentMSecsSinceEpoch();
        m_ended.push_back(std::move(*entry));
        m_running.erase(entry);
        while (m_ended.size() > Kept)
            m_ended.pop_front();
    }

    mutable std::mutex m_mutex;
    std::list<Entry> m_running;
    std::deque<Entry> m_ended;
};

// A named step of a test (a child's start, a tool's run, a window's appearance), from its making
// to its end or the next step: what the report of a test whose time ran out lists.
class Step
{
public:
    explicit Step(const QString &name) : m_entry(StepLog::instance().begin(name)) { }
    ~Step() { StepLog::instance().end(m_entry); }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    // This step ends, and `name` begins.
    void next(const QString &name)
    {
        StepLog::instance().end(m_entry);
        m_entry = StepLog::instance().begin(name);
    }

private:
    std::list<StepLog::Entry>::iterator m_entry;
};

} // namespace HangBound

// The bound of a wait on another thread or process that only a hang reaches: a minute. Fit for
// QTRY_*_WITH_TIMEOUT and QTest::qWaitFor alike.
inline constexpr HangBound::Value HangBoundMs {};
