// The dive download dialog over a line paced at the real rate (57600 baud, 8N1), with the real
// device worker on its thread against a simulated colour display with five dives:
// - the longest stall of the GUI thread while the download runs (a 1 ms timer's longest gap
//   beyond its interval; target at most one frame, 16 ms);
// - the time from the ABORT click to the aborting state on show (target at most 20 ms: a user
//   would notice 100 ms, and it takes about 1 ms here);
// - the whole download from the DOWNLOAD click to the last file written, against the time the
//   line alone needs for the reads it made (every request and reply byte); target at least 90 %
//   of the line's pace.

#include "session/connectdialog.h"
#include "session/downloadv2dialog.h"
#include "session/transferwiring.h"

#include "resources/vyresources.h"
#include "tests/device/downloadtestrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr int Dives = 5;
constexpr int SamplesPerDive = 200;
constexpr double StallTargetMs = 16;
constexpr double AbortTargetMs = 20;
constexpr double PaceTarget = 0.9;
constexpr int WaitMs = 300000;

QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// What the line alone needs for the transactions recorded: every request and every reply, byte
// by byte at the line's rate.
double lineSeconds(DeviceSimulator &sim)
{
    qint64 bytes = 0;
    for (const SimRecorder::Entry &entry : sim.recorder().entries())
        bytes += entry.bytes.size();
    return bytes / LineBytesPerSecond;
}

// Longest gap between the ticks of a 1 ms timer on the GUI thread, beyond its interval.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longestNs = std::max(m_longestNs, now - m_last - 1000000);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_longestNs = 0;
        m_timer.start(1);
    }
    double stop()
    {
        m_timer.stop();
        return m_longestNs / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longestNs = 0;
};

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > WaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A worker connected to a simulated colour display with five dives, and the dialog over it with
// every dive checked and the estimate for them received; the line is paced from then on.
struct Session
{
    DeviceSimulator sim;
    DownloadTestRig rig;
    QTemporaryDir folder;
    std::unique_ptr<DownloadV2Dialog> dialog;

    bool start()
    {
        if (!sim.start() || !rig.start(sim, SimBus::UsbHandset))
            return false;
        SimDiveDisplay display;
        const QDateTime first(QDate(2024, 6, 1), QTime(8, 0, 0));
        for (int i = 0; i < Dives; ++i)
            display.addDive(SimDiveDisplay::makeDive(i + 1, first.addDays(i), SamplesPerDive));
        display.seed(sim);
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), folder.path());
        dialog = std::make_unique<DownloadV2Dialog>();
        dialog->setWorker(rig.worker);
        dialog->m_siUnits = true;
        TransferWiring::connectToWorker(dialog.get(), rig.worker);
        dialog->show();
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("logBook"));
        if (!waitFor([&] { return tree->topLevelItemCount() == Dives; }))
            return false;
        const int estimates = int(rig.estimates.size());
        button(dialog.get(), "allDivesBtn")->click();
        if (!waitFor([&] { return rig.estimates.size() > estimates; }))
            return false;
        sim.setLink(SimLinkProfile::lineRate());
        sim.recorder().clear();
        return true;
    }
    QPushButton *download() const { return button(dialog.get(), "downloadBtn"); }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    VyResources::initialise();
    QSettings().clear();
    QTextStream out(stdout);

    // The whole download, with the GUI thread watched.
    auto whole = std::make_unique<Session>();
    if (!whole->start()) {
        out << "the rig did not start\n";
        return 1;
    }
    QElapsedTimer clock;
    qint64 lastFileNs = -1;
    QObject::connect(whole->rig.worker, &WorkerC::DownloadRefreshRequired, whole->dialog.get(),
                     [&] { lastFileNs = clock.nsecsElapsed(); });
    StallMeter stalls;
    stalls.start();
    clock.start();
    whole->download()->click();
    if (!waitFor([&] { return !whole->rig.downloadResults.isEmpty(); })
        || !whole->rig.downloadResults.last().first || whole->rig.refreshed.size() != Dives) {
        out << "the download failed\n";
        return 1;
    }
    const double longestStallMs = stalls.stop();
    const double wholeSeconds = lastFileNs / 1e9;
    const double line = lineSeconds(whole->sim);
    whole.reset();

    // ABORT in the middle of another such download.
    auto aborted = std::make_unique<Session>();
    if (!aborted->start()) {
        out << "the second rig did not start\n";
        return 1;
    }
    QPushButton *download = aborted->download();
    download->click();
    if (!waitFor([&] { return aborted->rig.progress.size() > 3; })) {
        out << "the second download did not start\n";
        return 1;
    }
    QElapsedTimer abortClock;
    abortClock.start();
    download->click();
    QCoreApplication::processEvents();
    const bool aborting = download->text() == QLatin1String("&ABORTING") && !download->isEnabled();
    const double abortMs = abortClock.nsecsElapsed() / 1e6;
    waitFor([&] { return download->text() == QLatin1String("&DOWNLOAD"); });

    out << "longest_gui_stall_ms: " << longestStallMs << "\n"
        << "abort_to_aborting_ms: " << abortMs << "\n"
        << "download_seconds: " << wholeSeconds << "\n"
        << "line_seconds: " << line << "\n"
        << "fraction_of_line_pace: " << line / wholeSeconds << "\n";
    bool ok = aborting;
    if (longestStallMs > StallTargetMs) {
        out << "the GUI thread stalled longer than " << StallTargetMs << " ms\n";
        ok = false;
    }
    if (abortMs > AbortTargetMs) {
        out << "ABORT took longer than " << AbortTargetMs << " ms to show\n";
        ok = false;
    }
    if (line / wholeSeconds < PaceTarget) {
        out << "the download ran below " << PaceTarget << " of the line's pace\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
