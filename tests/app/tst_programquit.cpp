// The real program always ends when its window is closed, whatever moment of start-up the close
// lands in: each run starts the program on a virtual X display of its own and closes its window
// the way a window manager does, at a delay from the moment the window is mapped (while the
// splash's show and the first processEvents() handle events, as exec() starts, while the splash
// lies on top). Several runs go at once, so the programs load the machine for each other.
//
// VY_QUIT_CLOSES sets how many closes (default: one per delay), VY_QUIT_PARALLEL how many run at
// once (default 3) and VY_QUIT_HOGS how many busy threads load the machine besides (default 0).
// The bench entry of this program runs 200 closes with hogs on every core. A run starts as soon as
// another ends, so that as many run at once all along.
//
// A close is only as good as its delivery: a second test stops the X server while the window
// tool sends its close and lets it go again once the tool has finished, the way a server busy
// with a program's first paint on a loaded machine reads the close only after the tool is gone.
//
// Every wait is bounded by a hang (tests/support/hangbound.h), so that a run that hangs fails
// under the name of its step; each run names its steps, for the report of a test whose time ran
// out.

#include "app/diagnosticlog.h"
#include "tests/support/hangbound.h"
#include "tests/support/processline.h"
#include "tests/support/python.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/syscall.h>

namespace {

const char *const WindowTitle = "Vy LumiVane v2.0.6.1";
// From the window's mapping up to 200 ms later, where start-up still handles its first events,
// in 10 ms steps; then moments while the splash lies on top.
constexpr int EarlyDelayStepMs = 10;
constexpr int EarlyDelayLastMs = 200;
const int SplashDelaysMs[] = {400, 1000, 2500};
// Bounds that only a hang reaches (HangBound::ms): the program's end after the close (a lost
// close never ends it), Xvfb's display and the window's appearance.
constexpr int EndTimeoutMs = 45000;
constexpr int StartTimeoutMs = 120000;
// While the X server is stopped, the window tool sends its close and then either exits or waits
// for the server's answer; the server goes on once it is seen doing either. Where a tool's
// system call cannot be seen, a tool still running after this long is taken to wait. Too short on
// a very loaded machine, that lets a tool that would not have waited be caught less often; it
// never fails a tool that waits.
constexpr int ToolExitWhileStoppedMs = 3000;
constexpr int BusyDisplayCloses = 12;
constexpr int BusyDisplayParallel = 4;

int environmentCount(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Whether process `pid` is blocked in poll(), as Xlib is while it waits for the X server's
// answer; empty where its system call cannot be seen.
std::optional<bool> blockedInPoll(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    if (line.isEmpty())
        return std::nullopt;
    // "running" while it runs, else the number of the call it is blocked in.
    bool ok = false;
    const long number = line.left(line.indexOf(' ')).toLong(&ok);
#ifdef SYS_poll
    if (ok && number == SYS_poll)
        return true;
#endif
    return ok && number == SYS_ppoll;
}

// Runs jobs 0 to `count` - 1, `parallel` at once: the next starts as soon as one ends. The
// results by job.
template<typename Result>
std::vector<Result> runAll(int count, int parallel, const std::function<Result(int)> &job)
{
    std::vector<Result> results(std::size_t(std::max(0, count)));
    std::atomic<int> next {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < std::min(parallel, count); ++i) {
        threads.emplace_back([&] {
            for (int index = next++; index < count; index = next++)
                results[std::size_t(index)] = job(index);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return results;
}

// What a program that does not end is doing: its threads' stacks (when gdb is there) and the last
// records of its diagnostic log.
QString describeHang(qint64 pid, const QString &home, const QProcessEnvironment &env)
{
    QString text;
    QProcess titles;
    titles.setProcessEnvironment(env);
    titles.start(TestPython::executable(),
                 {QStringLiteral(VY_XWINDOW), QStringLiteral("titles"), QStringLiteral("--shown")});
    titles.waitForFinished(HangBound::ms(30000));
    text += QStringLiteral("windows on the display:\n")
        + QString::fromLocal8Bit(titles.readAllStandardOutput());
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (!gdb.isEmpty()) {
        QProcess debugger;
        debugger.start(gdb,
                       {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                        QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
        debugger.waitForFinished(HangBound::ms(120000));
        text += QString::fromLocal8Bit(debugger.readAllStandardOutput());
    }
    QFile log(home
              + QStringLiteral("/data/Vy/VyLumiVane/Vy_LumiVane_%1.log")
                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"))));
    if (log.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> records = DiagnosticLog::decode(log.readAll());
        text += QStringLiteral("\nlast diagnostic records:\n");
        for (qsizetype i = std::max<qsizetype>(0, records.size() - 20); i < records.size(); ++i)
            text += QString::fromUtf8(records.at(i)) + QLatin1Char('\n');
    }
    return text;
}

// The real program on a virtual X display of its own, with a home of its own. Stopped and its
// display ended when this goes. `run` names the run in its steps.
class ProgramOnOwnDisplay
{
public:
    explicit ProgramOnOwnDisplay(const QString &run)
        : m_run(run), m_step(run + QStringLiteral(": its home is made"))
    {
    }
    ~ProgramOnOwnDisplay()
    {
        continueServer();
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(HangBound::ms(5000));
        }
        m_server.terminate();
        m_server.waitForFinished(HangBound::ms(5000));
    }

    // Empty when the program runs, else what went wrong.
    QString start()
    {
        if (!m_home.isValid())
            return QStringLiteral("no temporary folder");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        m_server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        step(QStringLiteral("Xvfb starts"));
        m_server.start();
        if (!m_server.waitForStarted(HangBound::ms(30000)))
            return QStringLiteral("Xvfb does not start");
        const int displayBound = HangBound::ms(StartTimeoutMs);
        step(QStringLiteral("Xvfb gives its display"));
        if (!ProcessLine::waitFor(m_server, displayBound))
            return QStringLiteral("Xvfb gives no display within %1 ms").arg(displayBound);
        const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
        if (number.isEmpty())
            return QStringLiteral("Xvfb gives no display");
        m_env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);

        m_program.setProcessEnvironment(m_env);
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        step(QStringLiteral("the program starts and shows its window"));
        m_program.start(QStringLiteral(VY_PROGRAM), QStringList());
        return {};
    }

    // The run's next step.
    void step(const QString &name) { m_step.next(m_run + QStringLiteral(": ") + name); }

    // The window tool (or Python with it at hand) on the program's display.
    void startTool(QProcess &tool, const QStringList &arguments) const
    {
        tool.setProcessEnvironment(m_env);
        tool.start(TestPython::executable(), arguments);
    }

    // Stops the X server as a whole, as if it were too busy to read any client.
    void stopServer()
    {
        ::kill(pid_t(m_server.processId()), SIGSTOP);
        m_serverStopped = true;
    }

    void continueServer()
    {
        if (m_serverStopped)
            ::kill(pid_t(m_server.processId()), SIGCONT);
        m_serverStopped = false;
    }

    // Empty when the program ends by itself, with status 0, within the time a loaded machine
    // may take; else why not and, for a program still running, what it is doing.
    QString waitForEnd(qint64 *endMs = nullptr)
    {
        QElapsedTimer sinceClose;
        sinceClose.start();
        const int bound = HangBound::ms(EndTimeoutMs);
        step(QStringLiteral("the program ends after its close"));
        const bool ended = m_program.waitForFinished(bound);
        if (endMs)
            *endMs = sinceClose.elapsed();
        if (!ended)
            return QStringLiteral("the program still runs %1 ms after its window closed\n%2")
                .arg(bound)
                .arg(describeHang(m_program.processId(), m_home.path(), m_env));
        if (m_program.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("the program crashed");
        if (m_program.exitCode() != 0)
            return QStringLiteral("the program ended with %1").arg(m_program.exitCode());
        return {};
    }

private:
    QString m_run;
    HangBound::Step m_step;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_program;
    bool m_serverStopped = false;
};

struct RunResult
{
    int delayMs = 0;
    qint64 endMs = -1; // from the close to the program's end
    QString failure; // with what a program that did not end was doing
};

// One program on its own display, closed `delayMs` after its window is mapped.
RunResult runAndClose(int delayMs)
{
    RunResult result;
    result.delayMs = delayMs;
    ProgramOnOwnDisplay run(QStringLiteral("closed %1 ms after the window appeared").arg(delayMs));
    result.failure = run.start();
    if (!result.failure.isEmpty())
        return result;

    // The tool gives up on the window a little before the test gives up on the tool.
    const int toolBound = HangBound::ms(StartTimeoutMs + 10000);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    run.step(QStringLiteral("the window tool sees the window and closes it"));
    run.startTool(tool,
                  {QStringLiteral(VY_XWINDOW), QStringLiteral("closeshown"),
                   QString::fromLatin1(WindowTitle), QString::number(delayMs),
                   QString::number((toolBound - std::min(10000, toolBound / 4)) / 1000.0)});
    if (!tool.waitForFinished(toolBound)) {
        result.failure = QStringLiteral("the window tool still runs after %1 ms").arg(toolBound);
        return result;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        result.failure = QStringLiteral("the window was not shown, or the close not sent");
        return result;
    }
    result.failure = run.waitForEnd(&result.endMs);
    return result;
}

// The window tool's own close, driven from Python so that the X server can be stopped between
// finding the shown window and sending the close: prints "shown", then closes the window once
// a line comes in.
const char *const CloseOnCue = R"(
import sys, time
sys.path.insert(0, sys.argv[1])
import xwindow
display = xwindow.Display()
# What the close names is looked up now, while the server answers (Xlib keeps what it looked up),
# so that the close itself asks the server nothing before it sends.
display.x.XInternAtom(display.d, b"WM_PROTOCOLS", 0)
display.x.XInternAtom(display.d, b"WM_DELETE_WINDOW", 0)
deadline = time.monotonic() + float(sys.argv[3])
window = None
while window is None or not display.shown(window):
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.01)
    window = display.find(sys.argv[2])
print("shown", flush=True)
sys.stdin.readline()
display.close(window)
)";

// Waits until the window tool, cued to close while the X server is stopped, has ended or is seen
// waiting for the server's answer; false when neither came within `boundMs`.
bool endedOrWaitingForServer(QProcess &tool, int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    bool callSeen = true;
    while (waited.elapsed() < boundMs) {
        // Also writes the cue: without an event loop the tool's input is written only here.
        if (tool.waitForFinished(5) || tool.state() == QProcess::NotRunning)
            return true;
        // Before its cue the tool is blocked reading its input; after it, a tool that waits for
        // the server's answer is blocked in poll().
        const std::optional<bool> polling = blockedInPoll(tool.processId());
        if (polling.value_or(false))
            return true;
        callSeen = callSeen && polling.has_value();
        if (!callSeen && waited.elapsed() >= ToolExitWhileStoppedMs)
            return true;
    }
    return false;
}

// One program closed while its X server is stopped; empty when it ends, else why not.
QString closeWhileServerStopped(int index)
{
    ProgramOnOwnDisplay run(
        QStringLiteral("close %1 sent while the X server was stopped").arg(index + 1));
    const QString failure = run.start();
    if (!failure.isEmpty())
        return failure;

    const int shownBound = HangBound::ms(StartTimeoutMs);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.step(QStringLiteral("the window tool sees the window"));
    run.startTool(tool,
                  {QStringLiteral("-c"), QString::fromLatin1(CloseOnCue),
                   QFileInfo(QStringLiteral(VY_XWINDOW)).absolutePath(),
                   QString::fromLatin1(WindowTitle), QString::number(shownBound / 1000.0)});
    if (!ProcessLine::waitFor(tool, shownBound) || tool.readLine().trimmed() != "shown")
        return QStringLiteral("the window was not shown within %1 ms").arg(shownBound);

    run.step(QStringLiteral("the window tool sends its close to the stopped X server"));
    run.stopServer();
    tool.write("close\n");
    tool.closeWriteChannel();
    const int cueBound = HangBound::ms(HangBound::FullMs);
    const bool seen = endedOrWaitingForServer(tool, cueBound);
    run.continueServer();
    if (!seen)
        return QStringLiteral("the window tool neither ended nor waited for the stopped X server "
                              "within %1 ms of its cue")
            .arg(cueBound);
    const int endBound = HangBound::ms(StartTimeoutMs);
    run.step(QStringLiteral("the window tool ends"));
    if (tool.state() != QProcess::NotRunning && !tool.waitForFinished(endBound))
        return QStringLiteral("the window tool still runs %1 ms after the X server went on")
            .arg(endBound);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("the close was not sent");
    return run.waitForEnd();
}

// Threads that spin until stopped: load beside the programs.
class CpuHogs
{
public:
    explicit CpuHogs(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~CpuHogs()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop {false};
    std::vector<std::thread> m_threads;
};

} // namespace

class tst_ProgramQuit : public QObject
{
    Q_OBJECT

private slots:
    void closedAtAnyMomentOfStartUpTheProgramEnds();
    void aCloseTheServerReadsAfterTheToolIsGoneStillEndsTheProgram();
};

void tst_ProgramQuit::closedAtAnyMomentOfStartUpTheProgramEnds()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || TestPython::executable().isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    std::vector<int> delays;
    for (int ms = 0; ms <= EarlyDelayLastMs; ms += EarlyDelayStepMs)
        delays.push_back(ms);
    for (const int ms : SplashDelaysMs)
        delays.push_back(ms);

    const int closes = environmentCount("VY_QUIT_CLOSES", int(delays.size()));
    const int parallel = environmentCount("VY_QUIT_PARALLEL", 3);
    const CpuHogs hogs(qEnvironmentVariableIntValue("VY_QUIT_HOGS"));

    QStringList failures;
    std::vector<qint64> endTimes;
    const std::vector<RunResult> results
        = runAll<RunResult>(closes, parallel, [&delays](int index) {
              return runAndClose(delays[std::size_t(index) % delays.size()]);
          });
    for (const RunResult &result : results) {
        if (result.failure.isEmpty())
            endTimes.push_back(result.endMs);
        else
            failures.append(QStringLiteral("closed %1 ms after the window appeared: %2")
                                .arg(result.delayMs)
                                .arg(result.failure));
    }

    std::sort(endTimes.begin(), endTimes.end());
    qInfo("%d closes, %d at once, %d hogs: %d ended; from the close to the end: median %lld ms, "
          "longest %lld ms",
          closes, parallel, qEnvironmentVariableIntValue("VY_QUIT_HOGS"), int(endTimes.size()),
          endTimes.empty() ? -1LL : static_cast<long long>(endTimes[endTimes.size() / 2]),
          endTimes.empty() ? -1LL : static_cast<long long>(endTimes.back()));
    // In full, line by line: a failure message alone would be cut short.
    for (const QString &failure : std::as_const(failures))
        for (const QString &line : failure.split(QLatin1Char('\n')))
            qWarning().noquote() << line;
    QVERIFY2(
        failures.isEmpty(),
        qPrintable(
            QStringLiteral("%1 of %2 closes failed (above)").arg(failures.size()).arg(closes)));
}

void tst_ProgramQuit::aCloseTheServerReadsAfterTheToolIsGoneStillEndsTheProgram()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || TestPython::executable().isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QStringList failures;
    const std::vector<QString> results
        = runAll<QString>(BusyDisplayCloses, BusyDisplayParallel,
                          [](int index) { return closeWhileServerStopped(index); });
    for (const QString &failure : results) {
        if (!failure.isEmpty())
            failures.append(failure);
    }
    for (const QString &failure : std::as_const(failures))
        for (const QString &line : failure.split(QLatin1Char('\n')))
            qWarning().noquote() << line;
    QVERIFY2(failures.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 closes sent while the X server was stopped "
                                       "failed (above)")
                            .arg(failures.size())
                            .arg(BusyDisplayCloses)));
}

QTEST_GUILESS_MAIN(tst_ProgramQuit)

#include "tst_programquit.moc"
