// How long the window's thread goes without handling an event while the real window shows a
// log, beside the same figure with the window idle: a 1 ms timer on the GUI thread records the
// longest stretch between two of its ticks (GuiGapProbe), by the wall clock and by the thread's
// own processor time. The longest wall-clock stretch is also told apart: how much of it the
// thread ran, stood ready without a processor, and slept waiting on another thread
// ("*_longest_ran/queued/slept_median_ms").
//
// Logs: one dive of one hour, of four hours and of twelve hours, and a 10 MB log (ten four-hour
// dives and a full log book of 2,048 entries), each at one sample a second with every kind of
// record a colour display writes (LongDiveLogs), the PPO2 trace group beside the depth. Each log
// is shown in fresh processes, as a user meets it after start-up: the window (1600 x 1000, the
// dive directory shown, dressed as the program) first sits idle for a second under the probe (the
// reference), then opens the log and is probed from the request until the log is on screen and
// a settling time later; then it opens a copy of the same log (the warm figure). Throughout, the
// window runs in an event loop like the program's own, which sleeps until an event comes.
//
// Target, per log, on the medians of the processes: no stretch of the GUI thread's own work
// above three quarters of a 60 Hz frame (12 ms of processor time), which leaves the rest of the
// frame to the paint and the input that wait behind it, and no wall-clock stretch more than that
// beyond the idle window's own. On a quiet machine the first open's longest stretch is about
// 8 ms. Prints "name: value" lines; exits 1 when a target is missed or a step fails.
//
//     bench_windowgap                  all logs, five processes each
//     bench_windowgap --child A B      one process: idle, then A (first), then B (warm)

#include "app/diagnosticlog.h"
#include "app/mainwindow.h"
#include "tests/support/benchtiming.h"
#include "tests/support/guigapprobe.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/logfixtures/longdivelogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr double TargetMs = 12.0;
constexpr int Processes = 5;
constexpr int WindowWidth = 1600;
constexpr int WindowHeight = 1000;
constexpr int PpO2Group = 0;
constexpr int IdleMs = 1000;
// After the log is on screen: the paints it caused and whatever follows them.
constexpr int AfterShownMs = 300;
constexpr int WaitTimeoutMs = 120000;
constexpr int ChildTimeoutMs = 600000;

struct Log
{
    const char *name;
    int dives;
    int seconds;
    bool fullLogBook;
};

constexpr Log Logs[] = {
    {"1h", 1, 3600, false},
    {"4h", 1, 4 * 3600, false},
    {"12h", 1, 12 * 3600, false},
    {"10mb", 10, 4 * 3600, true},
};

void print(const QString &name, double value)
{
    std::printf("%s: %.3f\n", qPrintable(name), value);
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// --- One process ------------------------------------------------------------------------------

struct Gap
{
    double wallMs = -1;
    double cpuMs = -1;
    double shownMs = -1;
    // The longest wall-clock stretch taken apart (GuiGapProbe).
    double ranMs = -1;
    double queuedMs = -1;
    double sleptMs = -1;
};

// Runs an event loop as the program's own (QApplication::exec) for `ms`. The loop sleeps
// until an event comes, as the program's does: a loop that polls, or one that sleeps between
// polls (QTest::qWait), would show gaps of its own making.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `ms` under the probe.
Gap idle(int ms)
{
    GuiGapProbe probe;
    probe.start();
    runEventLoop(ms);
    probe.stop();
    return {probe.longestWallMs(), probe.longestCpuMs(),    0,
            probe.longestRanMs(),  probe.longestQueuedMs(), probe.longestSleptMs()};
}

// Opens `path` and probes until it is on screen and AfterShownMs beyond. The window's title
// names the shown file once every view shows it.
Gap show(MainWindow &window, const QString &path)
{
    const QString title = QFileInfo(path).fileName() + QLatin1Char('[');
    GuiGapProbe probe;
    QElapsedTimer timer;
    Gap gap;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection titled
        = QObject::connect(&window, &QWidget::windowTitleChanged, &loop, [&] {
              if (gap.shownMs < 0 && window.windowTitle().startsWith(title)) {
                  gap.shownMs = timer.nsecsElapsed() / 1e6;
                  loop.quit();
              }
          });
    probe.start();
    timer.start();
    window.autoOpenFile(path);
    if (gap.shownMs < 0) {
        timeout.start(WaitTimeoutMs);
        loop.exec();
    }
    QObject::disconnect(titled);
    if (gap.shownMs < 0)
        return gap;
    runEventLoop(AfterShownMs);
    probe.stop();
    gap.wallMs = probe.longestWallMs();
    gap.cpuMs = probe.longestCpuMs();
    gap.ranMs = probe.longestRanMs();
    gap.queuedMs = probe.longestQueuedMs();
    gap.sleptMs = probe.longestSleptMs();
    return gap;
}

int runChild(const QString &first, const QString &warm)
{
    const QString failures = ProgramLook::apply();
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "bench_windowgap: %s\n", qPrintable(failures));
        return 1;
    }
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Settings/Dive Directory Visible"), true);
        settings.setValue(QStringLiteral("Settings/Dive Directory Floating"), false);
        settings.setValue(QStringLiteral("Settings/Secondary Trace Group"), PpO2Group);
    }
    MainWindow window;
    window.resize(WindowWidth, WindowHeight);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    runEventLoop(IdleMs / 2);

    const Gap rest = idle(IdleMs);
    const Gap cold = show(window, first);
    const Gap hot = show(window, warm);
    if (cold.shownMs < 0 || hot.shownMs < 0) {
        std::fprintf(stderr, "bench_windowgap: a log was not shown\n");
        return 1;
    }
    print(QStringLiteral("idle_wall_ms"), rest.wallMs);
    print(QStringLiteral("idle_cpu_ms"), rest.cpuMs);
    print(QStringLiteral("first_wall_ms"), cold.wallMs);
    print(QStringLiteral("first_cpu_ms"), cold.cpuMs);
    print(QStringLiteral("first_shown_ms"), cold.shownMs);
    print(QStringLiteral("warm_wall_ms"), hot.wallMs);
    print(QStringLiteral("warm_cpu_ms"), hot.cpuMs);
    print(QStringLiteral("warm_shown_ms"), hot.shownMs);
    for (const auto &[when, gap] : {std::pair<const char *, const Gap &> {"first", cold},
                                    std::pair<const char *, const Gap &> {"warm", hot}}) {
        const QString key = QLatin1String(when);
        print(key + QStringLiteral("_longest_ran_ms"), gap.ranMs);
        print(key + QStringLiteral("_longest_queued_ms"), gap.queuedMs);
        print(key + QStringLiteral("_longest_slept_ms"), gap.sleptMs);
    }
    return 0;
}

// --- The whole run ----------------------------------------------------------------------------

// The figures one child printed; empty when it failed.
QMap<QString, double> runProcess(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return {};
    QMap<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            figures.insert(QString::fromLatin1(line.left(colon)), line.mid(colon + 1).toDouble());
    }
    return figures;
}

int runAll()
{
    std::printf("machine_load_at_start: %s\n", qPrintable(loadAverage()));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bool met = true;
    for (const Log &log : Logs) {
        const QByteArray text = LongDiveLogs::text(log.dives, log.seconds, log.fullLogBook);
        // Each file alone in its folder: no neighbour preload competes with the request.
        const QString first = dir.filePath(QStringLiteral("%1/a/%1.ccl").arg(log.name));
        const QString warm = dir.filePath(QStringLiteral("%1/b/%1-again.ccl").arg(log.name));
        if (!LongDiveLogs::write(first, text) || !LongDiveLogs::write(warm, text))
            return 1;
        const QString name = QStringLiteral("gap_%1").arg(QLatin1String(log.name));
        print(name + QStringLiteral("_bytes"), double(text.size()));

        QMap<QString, std::vector<double>> figures;
        for (int i = 0; i < Processes; ++i) {
            const QMap<QString, double> one = runProcess({QStringLiteral("--child"), first, warm});
            if (one.isEmpty()) {
                std::fprintf(stderr, "bench_windowgap: the process for %s failed\n", log.name);
                return 1;
            }
            for (auto it = one.cbegin(); it != one.cend(); ++it)
                figures[it.key()].push_back(it.value());
        }
        const auto medianOf = [&figures](const char *key) {
            return BenchTiming::median(figures[QLatin1String(key)]);
        };
        const auto worstOf = [&figures](const char *key) {
            const std::vector<double> &values = figures[QLatin1String(key)];
            return values.empty() ? -1 : *std::max_element(values.cbegin(), values.cend());
        };
        const double idleWall = medianOf("idle_wall_ms");
        print(name + QStringLiteral("_idle_wall_median_ms"), idleWall);
        print(name + QStringLiteral("_idle_cpu_median_ms"), medianOf("idle_cpu_ms"));
        for (const char *when : {"first", "warm"}) {
            const QString key = QLatin1String(when);
            const double wall = medianOf(qPrintable(key + QStringLiteral("_wall_ms")));
            const double cpu = medianOf(qPrintable(key + QStringLiteral("_cpu_ms")));
            print(name + QLatin1Char('_') + key + QStringLiteral("_wall_median_ms"), wall);
            print(name + QLatin1Char('_') + key + QStringLiteral("_wall_worst_ms"),
                  worstOf(qPrintable(key + QStringLiteral("_wall_ms"))));
            print(name + QLatin1Char('_') + key + QStringLiteral("_wall_over_idle"),
                  idleWall > 0 ? wall / idleWall : -1);
            print(name + QLatin1Char('_') + key + QStringLiteral("_cpu_median_ms"), cpu);
            print(name + QLatin1Char('_') + key + QStringLiteral("_cpu_worst_ms"),
                  worstOf(qPrintable(key + QStringLiteral("_cpu_ms"))));
            print(name + QLatin1Char('_') + key + QStringLiteral("_shown_median_ms"),
                  medianOf(qPrintable(key + QStringLiteral("_shown_ms"))));
            // Where the longest wall-clock stretch went: the GUI thread's own work, waiting for
            // a processor, and sleeping on another thread.
            for (const char *part : {"ran", "queued", "slept"}) {
                const QString figure = key + QStringLiteral("_longest_") + QLatin1String(part)
                    + QStringLiteral("_ms");
                print(name + QLatin1Char('_') + figure.chopped(3) + QStringLiteral("_median_ms"),
                      medianOf(qPrintable(figure)));
            }
            const bool cpuMet = cpu >= 0 && cpu <= TargetMs;
            const bool wallMet = wall >= 0 && wall <= idleWall + TargetMs;
            std::printf("%s_%s_cpu_target_ms: %.0f (%s)\n", qPrintable(name), when, TargetMs,
                        cpuMet ? "met" : "missed");
            std::printf("%s_%s_wall_target_ms: idle + %.0f = %.1f (%s)\n", qPrintable(name), when,
                        TargetMs, idleWall + TargetMs, wallMet ? "met" : "missed");
            met = met && cpuMet && wallMet;
        }
    }
    std::printf("machine_load_at_end: %s\n", qPrintable(loadAverage()));
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every message goes to the diagnostic file as in the program (the sandbox's data folder), so
    // the window pays for its own log lines.
    qInstallMessageHandler(messageHandler);
    // The window opens a file named as the program's first argument: it sees none of these.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int programOnly = 1;
    QApplication app(programOnly, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--child"))
        return runChild(arguments.at(2), arguments.at(3));
    return runAll();
}
