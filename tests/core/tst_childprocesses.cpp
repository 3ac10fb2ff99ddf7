// Tests start child processes (xmllint for the schema check, the program itself, the tools) from
// processes that already run threads. Under ThreadSanitizer (scripts/test --tsan) that needs
// tests/support/tsanchildren.cpp: without it, the first thread started after a child ends the
// test ("starting new threads after multi-threaded fork is not supported"), and the thread that
// started the child is no longer checked, so a race on it goes unreported. Here a child's output,
// exit code and failure to start come through as QProcess reports them, threads start after
// children, and a race after a child is still reported. In the other builds the same tests check
// that children started from several threads at once come through whole.

#include "tests/support/hangbound.h"
#include "tests/support/threadend.h"

#include <QtTest>

#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define VY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VY_THREAD_SANITIZER 1
#endif
#endif

namespace {

// What one child did, as its parent saw it.
struct ChildResult
{
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments` on the calling thread and waits for its end.
ChildResult runChild(const QString &program, const QStringList &arguments)
{
    ChildResult result;
    QProcess child;
    child.start(program, arguments);
    result.started = child.waitForStarted(HangBound::ms(60000));
    if (!result.started)
        return result;
    if (!child.waitForFinished(HangBound::ms(60000)) || child.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = child.exitCode();
    result.out = child.readAllStandardOutput();
    result.err = child.readAllStandardError();
    return result;
}

// A shell that writes its number to both channels and ends with it as exit code: each child's
// results are its own.
ChildResult runNumberedChild(int number)
{
    return runChild(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("echo out %1; echo err %1 >&2; exit %1").arg(number)});
}

bool isNumberedResult(const ChildResult &result, int number)
{
    return result.started && result.exitCode == number
        && result.out == QByteArray("out ") + QByteArray::number(number) + '\n'
        && result.err == QByteArray("err ") + QByteArray::number(number) + '\n';
}

// The role of the race check's child (see raceAfterAChildIsReported): another thread writes
// `unordered`, the main thread writes it too, with nothing ordering the two writes, before or
// after starting a child. ThreadSanitizer must report the race either way.
int unordered = 0;

int raceRole(const QByteArray &child)
{
    std::atomic<int> stage {0};
    // Relaxed atomics on purpose: they order nothing for ThreadSanitizer.
    std::thread other([&stage] {
        unordered = 1;
        stage.store(1, std::memory_order_relaxed);
        while (stage.load(std::memory_order_relaxed) != 2)
            std::this_thread::yield();
    });
    while (stage.load(std::memory_order_relaxed) != 1)
        std::this_thread::yield();
    // The other thread is joined whatever the child did: a thread still joinable at the return
    // would end the role with an abort instead of its result. Without the expected child there
    // is no race either, so that no report hides the result.
    bool childAsExpected = true;
    if (child == "started")
        childAsExpected = isNumberedResult(runNumberedChild(5), 5);
    else if (child == "missing")
        childAsExpected = !runChild(QStringLiteral("/nonexistent/vy-no-such-program"), {}).started;
    if (childAsExpected)
        unordered = 2;
    stage.store(2, std::memory_order_relaxed);
    other.join();
    return childAsExpected ? 0 : 3;
}

} // namespace

class tst_ChildProcesses : public QObject
{
    Q_OBJECT

private slots:
    void threadsStartAfterChildren_data();
    void threadsStartAfterChildren();
    void raceAfterAChildIsReported_data();
    void raceAfterAChildIsReported();
};

void tst_ChildProcesses::threadsStartAfterChildren_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("missingProgram");
    QTest::newRow("from the main thread") << 0 << false;
    QTest::newRow("from another thread") << 1 << false;
    QTest::newRow("from three threads at once") << 3 << false;
    QTest::newRow("a program that is not there") << 0 << true;
}

void tst_ChildProcesses::threadsStartAfterChildren()
{
    QFETCH(int, threads);
    QFETCH(bool, missingProgram);
    // A thread running while the children start, as a worker would: the process is
    // multi-threaded whatever Qt Test itself runs. It is ended whatever the checks find.
    QThread running;
    running.start();
    auto endRunning = qScopeGuard([&running] {
        running.quit();
        ThreadEnd::within(running, HangBound::ms(60000));
    });

    if (missingProgram) {
        QProcess child;
        child.start(QStringLiteral("/nonexistent/vy-no-such-program"), {});
        QVERIFY(!child.waitForStarted(HangBound::ms(60000)));
        QCOMPARE(child.error(), QProcess::FailedToStart);
        QCOMPARE(child.state(), QProcess::NotRunning);
    } else if (threads == 0) {
        QVERIFY(isNumberedResult(runNumberedChild(7), 7));
    } else {
        // Each thread starts its own children, several times, all at once. Plain threads, so that
        // ThreadSanitizer sees their starts and joins order the counts.
        constexpr int ChildrenEach = 4;
        std::vector<int> good(threads, 0);
        std::vector<std::thread> starters;
        for (int t = 0; t < threads; ++t) {
            starters.emplace_back([t, &good] {
                for (int i = 0; i < ChildrenEach; ++i) {
                    const int number = 10 + t * ChildrenEach + i;
                    if (isNumberedResult(runNumberedChild(number), number))
                        ++good[t];
                }
            });
        }
        for (std::thread &starter : starters)
            starter.join();
        for (int t = 0; t < threads; ++t)
            QCOMPARE(good[t], ChildrenEach);
    }

    // Threads start after the children, and work.
    bool ran = false;
    std::thread later([&ran] { ran = true; });
    later.join();
    QVERIFY(ran);
    QThread another;
    another.start();
    another.quit();
    QVERIFY(ThreadEnd::within(another, HangBound::ms(60000)));
    endRunning.dismiss();
    running.quit();
    QVERIFY(ThreadEnd::within(running, HangBound::ms(60000)));
}

void tst_ChildProcesses::raceAfterAChildIsReported_data()
{
    QTest::addColumn<QByteArray>("child");
    QTest::newRow("no child") << QByteArray("none");
    QTest::newRow("after a child") << QByteArray("started");
    QTest::newRow("after a child that did not start") << QByteArray("missing");
}

// This executable again, in the race role: the race it makes must be reported whether or not it
// started a child before it. A report ends it with ThreadSanitizer's exit code (66 unless
// TSAN_OPTIONS says otherwise), so only the report's text is relied on.
void tst_ChildProcesses::raceAfterAChildIsReported()
{
#ifndef VY_THREAD_SANITIZER
    QSKIP("a check of ThreadSanitizer's reports: scripts/test --tsan runs it");
#else
    QFETCH(QByteArray, child);
    QProcess role;
    role.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--race-role"), QString::fromLatin1(child)});
    QVERIFY(role.waitForFinished(HangBound::ms(120000)));
    const QByteArray err = role.readAllStandardError();
    QCOMPARE(role.exitStatus(), QProcess::NormalExit);
    QVERIFY2(role.exitCode() != 3, "the role's child did not come through");
    QVERIFY2(err.contains("WARNING: ThreadSanitizer: data race"), err.constData());
    QVERIFY2(err.contains("raceRole"), err.constData());
    QVERIFY(role.exitCode() != 0);
#endif
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--race-role") == 0) {
        QCoreApplication app(argc, argv);
        return raceRole(argv[2]);
    }
    QCoreApplication app(argc, argv);
    tst_ChildProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_childprocesses.moc"
