// The real program always ends when its window is closed, whatever moment of start-up the close
// lands in: each run starts the program on a virtual X display of its own and closes its window
// the way a window manager does, at a delay from the moment the window is mapped (while the
// splash's show and the first processEvents() handle events, as exec() starts, while the splash
// lies on top). Several runs go at once, so the programs load the machine for each other.
//
// VY_QUIT_CLOSES sets how many closes (default: one per delay), VY_QUIT_PARALLEL how many run at
// once (default 3) and VY_QUIT_HOGS how many busy threads load the machine besides (default 0).
// The bench entry of this program runs 200 closes with hogs on every core.

#include "app/diagnosticlog.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

struct RunResult
{
    int delayMs = 0;
    bool ended = false;
    int exitCode = -1;
    qint64 endMs = -1; // from the close to the program's end
    QString failure;
    QString hang; // what a program that did not end was doing
};

// One program on its own display, closed `delayMs` after its window is mapped.
RunResult runAndClose(int delayMs)
{
    RunResult result;
    result.delayMs = delayMs;
    const auto fail = [&result](const QString &why) {
        result.failure = why;
        return result;
    };

    QTemporaryDir home;
    if (!home.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess server;
    server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    if (!server.waitForStarted())
        return fail(QStringLiteral("Xvfb does not start"));
    QElapsedTimer serverWait;
    serverWait.start();
    while (!server.canReadLine() && serverWait.elapsed() < StartTimeoutMs)
        server.waitForReadyRead(1000);
    const QString number = QString::fromLatin1(server.readLine()).trimmed();
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb gives no display"));
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VY_PROGRAM), QStringList());

    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
               {QStringLiteral(VY_XWINDOW), QStringLiteral("closeshown"),
                QString::fromLatin1(WindowTitle), QString::number(delayMs),
                QString::number(StartTimeoutMs / 1000)});
    const bool closed = tool.waitForFinished(StartTimeoutMs + 10000)
        && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    QElapsedTimer sinceClose;
    sinceClose.start();
    if (closed) {
        result.ended = program.waitForFinished(EndTimeoutMs);
        result.endMs = sinceClose.elapsed();
        result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        if (!result.ended)
            result.hang = describeHang(program.processId(), home.path(), env);
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
    server.terminate();
    server.waitForFinished(5000);
    if (!closed)
        return fail(QStringLiteral("the window was not shown, or the close not sent"));
    if (!result.ended)
        return fail(QStringLiteral("the program still runs %1 ms after its window closed")
                        .arg(EndTimeoutMs));
    if (result.exitCode != 0)
        return fail(QStringLiteral("the program ended with %1").arg(result.exitCode));
    return result;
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
                failures.append(QStringLiteral("closed %1 ms after the window appeared: %2\n%3")
                                    .arg(result.delayMs)
                                    .arg(result.failure, result.hang));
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

QTEST_GUILESS_MAIN(tst_ProgramQuit)

#include "tst_programquit.moc"
