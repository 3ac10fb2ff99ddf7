#pragma once

// Another process writing the settings store, for tests of what several processes do to one store:
// the test runs its own executable again with SettingsChild::Argument, and its main() hands those
// arguments to SettingsChild::run(). The child sets or removes keys, each by a SettingsWriter of
// its own with one commit, and reports how many commits failed and why the first did.

#include "core/settingswriter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <memory>
#include <thread>

#include <grp.h>
#include <unistd.h>

namespace SettingsChild {

constexpr char Argument[] = "--settings-child";
// Where the test counts the child's sleeps (tests/support/sleepcount.h), how many it slept, for
// the report; null where it does not count.
inline int (*sleepsSoFar)() = nullptr;
// The user and group "nobody": a root test reads as them what root could always read.
constexpr uid_t Nobody = 65534;

inline QString keyOf(const QString &prefix, int i)
{
    return QStringLiteral("Settings/%1/Key %2").arg(prefix).arg(i);
}

inline QString valueOf(const QString &prefix, int i)
{
    return QStringLiteral("%1 value %2").arg(prefix).arg(i);
}

// The changes of run(), each committed; how many commits failed and why the first did.
inline int commitAll(const QStringList &arguments, bool oneWriter, int *failed, QString *reason)
{
    const QString mode = arguments.at(0);
    const QString store = arguments.at(1);
    const QString prefix = arguments.at(2);
    const int count = arguments.at(3).toInt();
    std::unique_ptr<SettingsWriter> kept;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<SettingsWriter> own;
        if (!oneWriter)
            own = std::make_unique<SettingsWriter>(store);
        else if (!kept)
            kept = std::make_unique<SettingsWriter>(store);
        SettingsWriter &writer = own ? *own : *kept;
        if (mode == QLatin1String("remove"))
            writer.settings().remove(keyOf(prefix, i));
        else if (mode == QLatin1String("rewrite"))
            writer.settings().setValue(keyOf(prefix, i), writer.settings().value(keyOf(prefix, i)));
        else
            writer.settings().setValue(keyOf(prefix, i), valueOf(prefix, i));
        // The first change is made before the wait, so that the children's first commits meet.
        if (i == 0 && arguments.contains(QLatin1String("wait"))) {
            std::printf("ready\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 4;
        }
        if (!writer.commit(SettingsWriter::Notice::Caller) && (*failed)++ == 0)
            *reason = writer.errorString();
    }
    return 0;
}

// The child's work: arguments MODE STORE PREFIX COUNT [wait] [nobody] [one]. MODE "set",
// "remove" or "rewrite" (set to the value the writer read, as a window writing all its keys at
// close) is applied to COUNT keys under PREFIX, one key a commit, each by a writer of its own or,
// with "one", all by one writer (as a window that stays open). "wait" waits for a line on the
// input after the first change is made, so that the first commits of several children meet;
// "nobody" makes a root child the user nobody first. The writers live on a thread of their own,
// as a writer off the window's thread: a child committing over and over waits for the lock as
// long as such a writer does, not the window's short wait.
inline int run(const QStringList &arguments)
{
    if (arguments.size() < 4)
        return 2;
    if (arguments.contains(QLatin1String("nobody")) && ::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
        return 3;
    }
    const bool oneWriter = arguments.contains(QLatin1String("one"));
    int failed = 0;
    QString reason;
    int result = 0;
    std::thread writing([&] { result = commitAll(arguments, oneWriter, &failed, &reason); });
    writing.join();
    if (result != 0)
        return result;
    std::printf("failed %d\n%s\n", failed, qPrintable(reason));
    if (sleepsSoFar)
        std::printf("slept %d\n", sleepsSoFar());
    std::fflush(stdout);
    return 0;
}

// One child, started at once; killed if the test ends before it does.
class Child
{
public:
    explicit Child(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        QStringList {QLatin1String(Argument)} + arguments);
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Whether it still runs (its end is seen here, without an event loop).
    bool isRunning()
    {
        return !m_process.waitForFinished(0) && m_process.state() != QProcess::NotRunning;
    }
    // For a child started with "wait": true once it is ready to go, within `boundMs`.
    bool waitReady(int boundMs = 60000)
    {
        return QTest::qWaitFor([this] { return m_process.canReadLine(); }, boundMs)
            && m_process.readLine().trimmed() == "ready";
    }
    // Sent at once (within `boundMs`): without an event loop the process's input is written only
    // while it waits.
    bool go(int boundMs = 10000)
    {
        return m_process.write("go\n") == 3 && m_process.waitForBytesWritten(boundMs);
    }
    // Whether it ends within `ms` (one that does not is killed when the test ends).
    bool endsWithin(int ms)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
    }
    // Waits for the end: the number of failed commits (-1 when the child did not report), and
    // the first failure's reason.
    int failures(QString *reason = nullptr)
    {
        const QList<QByteArray> lines = report();
        if (lines.isEmpty() || !lines.first().startsWith("failed "))
            return -1;
        if (reason)
            *reason = QString::fromUtf8(lines.value(1));
        return lines.first().mid(7).toInt();
    }
    // Waits for the end: how often the child slept, where the test counts it; -1 otherwise.
    int sleeps()
    {
        const QByteArray line = report().value(2);
        return line.startsWith("slept ") ? line.mid(6).toInt() : -1;
    }

private:
    // The child's report, once it has ended; empty when it did not end well.
    const QList<QByteArray> &report()
    {
        if (!m_reported) {
            m_reported = true;
            // Bounded by the test's own time-out.
            if ((m_process.state() == QProcess::NotRunning || m_process.waitForFinished(-1))
                && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0) {
                m_report = m_process.readAllStandardOutput().split('\n');
            }
        }
        return m_report;
    }

    QProcess m_process;
    bool m_reported = false;
    QList<QByteArray> m_report;
};

} // namespace SettingsChild
