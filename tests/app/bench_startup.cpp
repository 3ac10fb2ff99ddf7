// Start-up to the main window shown (the splash's five seconds excluded) and the cost of one
// diagnostic record, each beside the best that could be had in the same run: a window built from
// the bare form, and a plain open-append-close of the same bytes.
//
// Prints "name: value" lines. Targets: start-up median at most 800 ms; a record at most 50 us.

#include "app/diagnosticlog.h"
#include "app/mainwindow.h"
#include "app/myapplication.h"
#include "core/bytescrambler.h"
#include "resources/vyresources.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int WindowRuns = 11;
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

    const bool met
        = processSteps + median(windows) <= StartupTargetMs && median(records) <= RecordTargetUs;
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return met ? 0 : 1;
}
