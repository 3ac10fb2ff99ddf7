// The real program always ends when its window is closed, whatever moment of start-up the close
// lands in: each run starts the program on a virtual X display of its own and closes its window
// the way a window manager does, at a delay from the moment the window is mapped (while the
// splash's show and the first processEvents() handle events, as exec() starts, while the splash
// lies on top). Several runs go at once, so the programs load the machine for each other.
//
// VY_QUIT_CLOSES sets how many closes (default: one per delay), VY_QUIT_PARALLEL how many run at
// once (default 3) and VY_QUIT_HOGS how many busy threads load the machine besides (default 0).
// The bench entry of this program runs 200 closes with hogs on every core.
//
// A close is only as good as its delivery: a second test stops the X server while the window
// tool sends its close and lets it go again once the tool has finished, the way a server busy
// with a program's first paint on a loaded machine reads the close only after the tool is gone.

#include "app/diagnosticlog.h"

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
#include <future>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

const char *const WindowTitle = "Vy LumiVane v2.0.6.1";
// From the window's mapping up to 200 ms later, where start-up still handles its first events,
// in 10 ms steps; then moments while the splash lies on top.
constexpr int EarlyDelayStepMs = 10;
constexpr int EarlyDelayLastMs = 200;
const int SplashDelaysMs[] = {400, 1000, 2500};
// What a program may take to end after the close on a loaded machine; a lost close never ends.
constexpr int EndTimeoutMs = 45000;
constexpr int StartTimeoutMs = 120000;
// While the X server is stopped: how long the window tool may take to send its close and exit.
// A tool still running then is taken to wait for the server's answer, and the server goes on.
// Too short on a very loaded machine, it lets a tool that would not have waited be caught less
// often; it never fails a tool that waits.
constexpr int ToolExitWhileStoppedMs = 3000;
constexpr int BusyDisplayCloses = 12;
constexpr int BusyDisplayParallel = 4;

int environmentCount(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// What a program that does not end is doing: its threads' stacks (when gdb is there) and the last
// records of its diagnostic log.
QString describeHang(qint64 pid, const QString &home, const QProcessEnvironment &env)
{
    QString text;
    QProcess titles;
    titles.setProcessEnvironment(env);
    titles.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                 {QStringLiteral(VY_XWINDOW), QStringLiteral("titles"), QStringLiteral("--shown")});
    titles.waitForFinished(30000);
    text += QStringLiteral("windows on the display:\n")
        + QString::fromLocal8Bit(titles.readAllStandardOutput());
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (!gdb.isEmpty()) {
        QProcess debugger;
        debugger.start(gdb,
                       {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                        QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
        debugger.waitForFinished(120000);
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
// display ended when this goes.
class ProgramOnOwnDisplay
{
public:
    ~ProgramOnOwnDisplay()
    {
        continueServer();
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        m_server.terminate();
        m_server.waitForFinished(5000);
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
        m_server.start();
        if (!m_server.waitForStarted())
            return QStringLiteral("Xvfb does not start");
        QElapsedTimer serverWait;
        serverWait.start();
        while (!m_server.canReadLine() && serverWait.elapsed() < StartTimeoutMs)
            m_server.waitForReadyRead(1000);
        const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
        if (number.isEmpty())
            return QStringLiteral("Xvfb gives no display");
        m_env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);

        m_program.setProcessEnvironment(m_env);
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(VY_PROGRAM), QStringList());
        return {};
    }

    // The window tool (or Python with it at hand) on the program's display.
    void startTool(QProcess &tool, const QStringList &arguments) const
    {
        tool.setProcessEnvironment(m_env);
        tool.start(QStandardPaths::findExecutable(QStringLiteral("python3")), arguments);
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
        const bool ended = m_program.waitForFinished(EndTimeoutMs);
        if (endMs)
            *endMs = sinceClose.elapsed();
        if (!ended)
            return QStringLiteral("the program still runs %1 ms after its window closed\n%2")
                .arg(EndTimeoutMs)
                .arg(describeHang(m_program.processId(), m_home.path(), m_env));
        if (m_program.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("the program crashed");
        if (m_program.exitCode() != 0)
            return QStringLiteral("the program ended with %1").arg(m_program.exitCode());
        return {};
    }

private:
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
    ProgramOnOwnDisplay run;
    result.failure = run.start();
    if (!result.failure.isEmpty())
        return result;

    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    run.startTool(tool,
                  {QStringLiteral(VY_XWINDOW), QStringLiteral("closeshown"),
                   QString::fromLatin1(WindowTitle), QString::number(delayMs),
                   QString::number(StartTimeoutMs / 1000)});
    const bool closed = tool.waitForFinished(StartTimeoutMs + 10000)
        && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!closed) {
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

// One program closed while its X server is stopped; empty when it ends, else why not.
QString closeWhileServerStopped()
{
    ProgramOnOwnDisplay run;
    const QString failure = run.start();
    if (!failure.isEmpty())
        return failure;

    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.startTool(tool,
                  {QStringLiteral("-c"), QString::fromLatin1(CloseOnCue),
                   QFileInfo(QStringLiteral(VY_XWINDOW)).absolutePath(),
                   QString::fromLatin1(WindowTitle), QString::number(StartTimeoutMs / 1000)});
    QElapsedTimer shownWait;
    shownWait.start();
    while (!tool.canReadLine() && tool.state() != QProcess::NotRunning
           && shownWait.elapsed() < StartTimeoutMs)
        tool.waitForReadyRead(1000);
    if (tool.readLine().trimmed() != "shown")
        return QStringLiteral("the window was not shown");

    run.stopServer();
    tool.write("close\n");
    tool.closeWriteChannel();
    tool.waitForFinished(ToolExitWhileStoppedMs);
    run.continueServer();
    if (tool.state() != QProcess::NotRunning)
        tool.waitForFinished(StartTimeoutMs);
    if (tool.state() != QProcess::NotRunning || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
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
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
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
    int next = 0;
    while (next < closes) {
        std::vector<std::future<RunResult>> running;
        for (int i = 0; i < parallel && next < closes; ++i, ++next)
            running.push_back(std::async(std::launch::async, runAndClose,
                                         delays[std::size_t(next) % delays.size()]));
        for (std::future<RunResult> &run : running) {
            const RunResult result = run.get();
            if (result.failure.isEmpty())
                endTimes.push_back(result.endMs);
            else
                failures.append(QStringLiteral("closed %1 ms after the window appeared: %2")
                                    .arg(result.delayMs)
                                    .arg(result.failure));
        }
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
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QStringList failures;
    int next = 0;
    while (next < BusyDisplayCloses) {
        std::vector<std::future<QString>> running;
        for (int i = 0; i < BusyDisplayParallel && next < BusyDisplayCloses; ++i, ++next)
            running.push_back(std::async(std::launch::async, closeWhileServerStopped));
        for (std::future<QString> &run : running) {
            const QString failure = run.get();
            if (!failure.isEmpty())
                failures.append(failure);
        }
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
