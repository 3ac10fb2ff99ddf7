#pragma once

// How long a test waits for another thread or process to answer before it calls it hung.
//
// An answer that comes takes a few seconds at most on a machine loaded three times over and under
// ThreadSanitizer (several times slower again); only an answer that never comes reaches a bound
// of a minute. A test's waits must also fail before CTest kills the test, or the output never
// says which step hung: runtest.sh tells the test when its own bounds must have fired
// (VY_TEST_DEADLINE_MS, nine tenths into its CTest time-out, leaving the rest to report and clean
// up), and every bound here shrinks to fit what is left of that. A test run by hand has no such
// deadline and keeps the full bounds.

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <algorithm>

namespace HangBound {

// The bound of a wait that only a hang reaches, when time is not short.
constexpr int FullMs = 60 * 1000;
// The shortest bound given, even past the deadline: the wait still looks once or twice.
constexpr int ShortestMs = 1000;
// How long a test holds back what must not come first (a reply, a listing) when it proves that
// something else comes at once: beyond every bound here, QTRY's threefold included, so that an
// outcome that waited for it fails.
constexpr int BeyondEveryBoundMs = 10 * FullMs;

// Milliseconds until the test's own bounds must have fired; -1 when no deadline was set.
inline qint64 leftMs()
{
    static const qint64 deadline = [] {
        bool ok = false;
        const qint64 at = qgetenv("VY_TEST_DEADLINE_MS").toLongLong(&ok);
        return ok && at > 0 ? at : qint64(-1);
    }();
    if (deadline < 0)
        return -1;
    return std::max<qint64>(0, deadline - QDateTime::currentMSecsSinceEpoch());
}

// `wantedMs`, or less where the deadline comes sooner: the bound of a plain wait (a process's end,
// a line from a child, QTest::qWaitFor). `share` divides what is left, for a wait that may run on
// past its bound.
inline int ms(int wantedMs, int share = 1)
{
    const qint64 left = leftMs();
    if (left < 0)
        return wantedMs;
    return int(std::clamp<qint64>(left / share, std::min(ShortestMs, wantedMs), wantedMs));
}

// The bound of a QTRY_*_WITH_TIMEOUT wait: one that times out goes on looking for twice its bound
// to report how late the outcome came, so it may take three times its bound in all.
inline int tryMs(int wantedMs = FullMs)
{
    return ms(wantedMs, 3);
}

// The value HangBoundMs reads as each time it is used.
struct Value
{
    operator int() const { return tryMs(); }
};

} // namespace HangBound

// The bound of a wait on another thread or process that only a hang reaches: a minute, or a third
// of the test's time left when that is less. Fit for QTRY_*_WITH_TIMEOUT and QTest::qWaitFor alike.
// It is worked out each time it is read: where a failure message names the bound, read it once.
inline constexpr HangBound::Value HangBoundMs {};
