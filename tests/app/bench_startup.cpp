// Start-up to the main window shown and the cost of one diagnostic record, each beside the best
// that could be had in the same run.
//
// The program's start: fresh processes of the real program on a virtual X display, from the
// process's start to its window mapped (seen by tests/support/xwindow.py, which polls every
// millisecond), taken in turn with fresh processes of a bare Qt Widgets window (this program run
// with --bare-window) measured the same way. The splash lies on top of the window after it is
// shown, so its five seconds are not part of the figure. A third kind of fresh process, the
// window's form alone on a plain main window (--bare-form: the program's look, fonts and splash
// bitmap, but no splash shown and no settings, workers, menus or pages of the window's own), shows
// how much of the figure the form's widgets take by themselves. Each run has a fresh HOME, as a
// first start has. Then, in this process on the offscreen platform, the window built again and
// again beside a window built from the bare form, and a diagnostic record beside a plain
// open-append-close of the same bytes.
//
// VY_STARTUP_COMPARE may name another build of the program (an older one, say): it is then
// measured in the same turns, and its figures printed beside.
//
// Prints "name: value" lines. Targets: the program's window at most 1.5 times the bare window's
// time (medians); a record at most 50 us.

#include "app/diagnosticlog.h"
#include "app/diveinformationpage.h"
#include "app/mainwindow.h"
#include "app/myapplication.h"
#include "core/bytescrambler.h"
#include "resources/vyresources.h"
#include "ui_mainwindow.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int WindowRuns = 11;
constexpr int ProcessRuns = 11;
constexpr double ProcessRatioTarget = 1.5;
constexpr int ProcessTimeoutMs = 60000;
const char *const ProgramTitle = "Vy LumiVane v2.0.6.1";
const char *const BareTitle = "Bare Qt Widgets window";
const char *const FormTitle = "Bare form window";
constexpr int RecordBatches = 7;
constexpr int RecordsPerBatch = 2000;
constexpr double StartupTargetMs = 800.0;
constexpr double RecordTargetUs = 50.0;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

// Every run's figure, in the order taken: a median hides how much a loaded machine spreads them.
void printRuns(const char *name, const std::vector<double> &values)
{
    std::printf("%s:", name);
    for (double value : values)
        std::printf(" %.1f", value);
    std::printf("\n");
    std::fflush(stdout);
}

// The machine's load averages (1, 5 and 15 minutes), for reading the figures beside others.
void printLoad(const char *name)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> fields = file.readLine().split(' ');
    if (fields.size() >= 3)
        std::printf("%s: %s %s %s\n", name, fields.at(0).constData(), fields.at(1).constData(),
                    fields.at(2).constData());
    std::fflush(stdout);
}

// The steps main() takes once per process before it builds the window.
void dressApplication()
{
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    VyResources::initialise();
    MyApplication::loadFonts(VyResources::fontFolder(), VyResources::fontFiles());
    VyResources::installFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Open Sans Light"), 10, QFont::Normal, false));
    MyApplication::logScreens();
    const QPixmap splash(
        MyApplication::splashFileFor(QGuiApplication::primaryScreen()->availableSize()));
    Q_UNUSED(splash);
}

// A Qt Widgets application with one plain main window and nothing else.
int runBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QString::fromLatin1(BareTitle));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}

// The next whole line from `process`, or an empty array when none comes within `ms`. A line may
// reach the pipe in pieces (a writer can send the text and its line feed apart), so one wait for
// readable bytes is not enough.
QByteArray readLineWithin(QProcess &process, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            return process.canReadLine() ? process.readLine() : QByteArray();
    }
    return process.readLine();
}

// The window's form alone, dressed as main() dresses the program.
int runBareForm(int argc, char **argv)
{
    QApplication app(argc, argv);
    dressApplication();
    QMainWindow window;
    Ui_MainWindow form;
    form.setupUi(&window);
    DiveInformationPage(form).showConditionChoices();
    window.setWindowTitle(QString::fromLatin1(FormTitle));
    window.show();
    return QApplication::exec();
}

// A virtual X display for the fresh-process runs; empty when Xvfb is missing.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(xvfb,
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (m_server.waitForStarted()) {
            const QByteArray number = readLineWithin(m_server, ProcessTimeoutMs).trimmed();
            if (!number.isEmpty())
                m_name = QLatin1Char(':') + QString::fromLatin1(number);
        }
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// Milliseconds from starting `program` to its window titled `title` being mapped; -1 on failure.
double timeProcessToWindow(const QString &display, const QString &program,
                           const QStringList &arguments, const char *title)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

    // The watcher keeps the caller's HOME: only the program starts afresh.
    QProcessEnvironment watcherEnv = QProcessEnvironment::systemEnvironment();
    watcherEnv.insert(QStringLiteral("DISPLAY"), display);
    QProcess watcher;
    watcher.setProcessEnvironment(watcherEnv);
    watcher.start(QStringLiteral("python3"),
                  {QStringLiteral(VY_XWINDOW), QStringLiteral("shown"), QString::fromLatin1(title),
                   QString::number(ProcessTimeoutMs / 1000)});
    if (!readLineWithin(watcher, ProcessTimeoutMs).startsWith("ready")) {
        std::fprintf(stderr, "window watcher did not start: %s\n",
                     watcher.readAllStandardError().constData());
        return -1;
    }

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool shown = readLineWithin(watcher, ProcessTimeoutMs).startsWith("shown");
    const double elapsed = msSince(timer);
    if (!shown)
        std::fprintf(stderr, "\"%s\" not seen shown: %s\n", title,
                     watcher.readAllStandardError().constData());
    watcher.waitForFinished(5000);
    process.kill();
    process.waitForFinished(5000);
    return shown ? elapsed : -1.0;
}

double timeMainWindow()
{
    QElapsedTimer timer;
    timer.start();
    MainWindow window;
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    const double elapsed = msSince(timer);
    return exposed ? elapsed : -1.0;
}

double timeBareForm()
{
    QElapsedTimer timer;
    timer.start();
    QMainWindow window;
    Ui_MainWindow form;
    form.setupUi(&window);
    DiveInformationPage(form).showConditionChoices();
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    return exposed ? msSince(timer) : -1.0;
}

// Microseconds per record for a batch of typical trace lines.
double timeRecords(DiagnosticLog &log)
{
    const QString message
        = QStringLiteral("WorkerC::CloseComPort() - emit ConnectionStatusResult - Disconnecting");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < RecordsPerBatch; ++i)
        log.write(QtDebugMsg, message);
    return double(timer.nsecsElapsed()) / 1e3 / RecordsPerBatch;
}

// The floor: the same scrambled bytes appended with the file opened and closed each time.
double timeRawAppends(const QString &path)
{
    const ByteScrambler scrambler;
    const QByteArray record = scrambler.ScrambleLine(DiagnosticLog::recordText(
        QtDebugMsg, QTime::currentTime(),
        QStringLiteral("WorkerC::CloseComPort() - emit ConnectionStatusResult - Disconnecting")));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < RecordsPerBatch; ++i) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(record);
    }
    return double(timer.nsecsElapsed()) / 1e3 / RecordsPerBatch;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--bare-form") == 0)
        return runBareForm(argc, argv);

    // Fresh processes first, before this process loads the machine with its own windows.
    bool processTargetMet = true;
    printLoad("load_average_at_start");
    {
        const VirtualDisplay display;
        const QString self = QString::fromLocal8Bit(argv[0]);
        const QString compare = qEnvironmentVariable("VY_STARTUP_COMPARE");
        std::vector<double> programRuns;
        std::vector<double> bareRuns;
        std::vector<double> formRuns;
        std::vector<double> compareRuns;
        for (int i = 0; !display.name().isEmpty() && i < ProcessRuns; ++i) {
            // In turn, so that a change of load touches all alike.
            programRuns.push_back(
                timeProcessToWindow(display.name(), QStringLiteral(VY_PROGRAM), {}, ProgramTitle));
            bareRuns.push_back(timeProcessToWindow(display.name(), self,
                                                   {QStringLiteral("--bare-window")}, BareTitle));
            formRuns.push_back(timeProcessToWindow(display.name(), self,
                                                   {QStringLiteral("--bare-form")}, FormTitle));
            if (!compare.isEmpty())
                compareRuns.push_back(
                    timeProcessToWindow(display.name(), compare, {}, ProgramTitle));
        }
        printRuns("startup_process_runs_ms", programRuns);
        printRuns("startup_reference_bare_window_process_runs_ms", bareRuns);
        printRuns("startup_form_alone_process_runs_ms", formRuns);
        if (std::count(formRuns.begin(), formRuns.end(), -1.0) == 0 && !formRuns.empty()) {
            print("startup_form_alone_process_median_ms", median(formRuns));
            print("startup_form_alone_process_ratio_to_bare", median(formRuns) / median(bareRuns));
        }
        if (!compareRuns.empty()) {
            printRuns("startup_compared_process_runs_ms", compareRuns);
            print("startup_compared_process_to_window_median_ms", median(compareRuns));
            print("startup_compared_process_ratio_to_bare", median(compareRuns) / median(bareRuns));
        }
        const auto failed = std::count(programRuns.begin(), programRuns.end(), -1.0)
            + std::count(bareRuns.begin(), bareRuns.end(), -1.0);
        if (programRuns.empty()) {
            std::printf("startup_process: not measured (needs Xvfb and python3)\n");
            processTargetMet = false;
        } else if (failed > 0) {
            std::printf("startup_process: not measured (%d runs saw no window)\n", int(failed));
            processTargetMet = false;
        } else {
            const double program = median(programRuns);
            const double bare = median(bareRuns);
            print("startup_process_to_window_median_ms", program);
            print("startup_reference_bare_window_process_median_ms", bare);
            print("startup_process_ratio_to_bare", program / bare);
            print("startup_process_ratio_target", ProcessRatioTarget);
            processTargetMet = program / bare <= ProcessRatioTarget;
        }
    }

    QElapsedTimer processTimer;
    processTimer.start();

    // Every message goes to the diagnostic file as in the program (the test sandbox's data
    // folder), so the start-up pays for its own log lines.
    qInstallMessageHandler(messageHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    MyApplication app(argc, argv);
    dressApplication();
    const double processSteps = msSince(processTimer);

    std::vector<double> windows;
    for (int i = 0; i < WindowRuns; ++i)
        windows.push_back(timeMainWindow());
    std::vector<double> bareForms;
    for (int i = 0; i < WindowRuns; ++i)
        bareForms.push_back(timeBareForm());

    print("startup_process_steps_ms", processSteps);
    print("startup_first_window_ms", processSteps + windows.front());
    print("startup_median_ms", processSteps + median(windows));
    print("startup_window_median_ms", median(windows));
    print("startup_reference_bare_form_median_ms", median(bareForms));
    print("startup_target_ms", StartupTargetMs);

    QTemporaryDir dir;
    DiagnosticLog log(dir.path());
    std::vector<double> records;
    std::vector<double> raw;
    for (int i = 0; i < RecordBatches; ++i) {
        records.push_back(timeRecords(log));
        raw.push_back(timeRawAppends(dir.filePath(QStringLiteral("raw.log"))));
    }
    print("diagnostic_record_median_us", median(records));
    print("diagnostic_reference_raw_append_median_us", median(raw));
    print("diagnostic_record_target_us", RecordTargetUs);

    printLoad("load_average_at_end");
    const bool met = processTargetMet && processSteps + median(windows) <= StartupTargetMs
        && median(records) <= RecordTargetUs;
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return met ? 0 : 1;
}
