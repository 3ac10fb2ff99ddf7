// Built into every test (cmake/VyTesting.cmake). runtest.sh gives a test the moment its time runs
// out (VY_TEST_DEADLINE_MS, nine tenths into its CTest time-out); a thread of the test waits for
// it. A test still running then is ended there, with a report that says that its time ran out
// (not that a step failed), which test function and row it was in (Qt Test's own prefix of the
// fatal message, and its "Function time" and "Total time" after it), the steps in progress and the
// times of the steps before them (tests/support/hangbound.h). Without it CTest would kill the test
// a moment later and the output would end without a line.
//
// Only the test runtest.sh started watches: the variable is taken out of the environment before
// main, so that a copy of the test it starts (a child, a second writer) ends with its parent.

#include "tests/support/hangbound.h"

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr char DeadlineVariable[] = "VY_TEST_DEADLINE_MS";
constexpr char TimeoutVariable[] = "VY_TEST_TIMEOUT";

[[noreturn]] void timeRanOut(qint64 startedMs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray timeout = qgetenv(TimeoutVariable);
    QString report
        = QStringLiteral("the test's time ran out: it has run %1 s (CTest's limit: %2 s) and is "
                         "ended here, %3 s before CTest would kill it. No step failed; the "
                         "steps were slow, or one hangs.")
              .arg((now - startedMs) / 1000.0, 0, 'f', 1)
              .arg(timeout.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(timeout))
              .arg(timeout.isEmpty() ? 0.0
                                     : (startedMs + timeout.toLongLong() * 1000 - now) / 1000.0,
                   0, 'f', 1);
    const QStringList steps = HangBound::StepLog::instance().report();
    report += steps.isEmpty() ? QStringLiteral(" It named no steps.")
                              : QStringLiteral(" Its steps:\n") + steps.join(QLatin1Char('\n'));
    qFatal("%s", qPrintable(report));
}

__attribute__((constructor)) void watchTheDeadline()
{
    const char *value = std::getenv(DeadlineVariable);
    if (!value)
        return;
    bool ok = false;
    const qint64 deadline = QByteArray(value).toLongLong(&ok);
    ::unsetenv(DeadlineVariable);
    if (!ok || deadline <= 0)
        return;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    std::thread([started, deadline] {
        const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(deadline));
        // A sleep may end early (a signal): it is slept again until the moment.
        while (std::chrono::system_clock::now() < at)
            std::this_thread::sleep_until(at);
        timeRanOut(started);
    }).detach();
}

} // namespace
