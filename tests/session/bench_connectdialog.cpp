// Connection time as the user meets it: from the Connect command (the connection dialog being
// made) to the dialog showing CONNECTED, against a colour rig on the simulator paced at the real
// line rate (57600 baud, 8N1). The floor is the time the frames exchanged until then take on the
// line, summed from the simulator's recording of the same run; the target is at most 1.3 times
// that.

#include "tests/session/sessionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace SessionRig;

namespace {

constexpr double Target = 1.3;
constexpr int Runs = 5;

struct Run
{
    double toConnected = 0; // seconds
    double lineTime = 0; // seconds the frames until then take on the line
    int requests = 0;
};

bool measure(Run *run, QTextStream &out)
{
    DeviceSimulator sim;
    seed(sim, QStringLiteral("12A345678901"));
    sim.setLink(SimLinkProfile::lineRate());
    WorkerHarness harness;
    if (!sim.start() || !harness.start()) {
        out << "cannot start the simulator or the worker\n";
        return false;
    }
    setPorts({simulatedPort(QStringLiteral("COM3"), sim)});
    rememberPort(sim.portPath(), QStringLiteral("COM3"));

    QElapsedTimer clock;
    clock.start();
    ConnectDialog dialog(harness.worker);
    dialog.show();
    if (!QTest::qWaitFor([&] { return statusText(&dialog) == QLatin1String("CONNECTED"); },
                         30000)) {
        out << "no connection: " << statusText(&dialog) << "\n";
        return false;
    }
    run->toConnected = clock.nsecsElapsed() / 1e9;
    const QList<SimRecorder::Entry> entries = sim.recorder().entries();
    for (const SimRecorder::Entry &e : entries) {
        run->lineTime += double(e.bytes.size()) / SimLinkProfile::LineBytesPerSecond;
        run->requests += e.direction == SimRecorder::In ? 1 : 0;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    prepareApplication();
    QTextStream out(stdout);

    // The run of median connection time stands for all.
    std::vector<Run> runs(Runs);
    for (Run &run : runs) {
        if (!measure(&run, out))
            return 1;
    }
    const auto middle = runs.begin() + Runs / 2;
    std::nth_element(runs.begin(), middle, runs.end(),
                     [](const Run &a, const Run &b) { return a.toConnected < b.toConnected; });
    const double ratio = middle->toConnected / middle->lineTime;
    out << "dialog_connect_transactions: " << middle->requests << "\n";
    out << "dialog_connect_line_time_ms: " << middle->lineTime * 1000 << "\n";
    out << "dialog_connect_to_connected_ms: " << middle->toConnected * 1000 << "\n";
    out << "dialog_connect_ratio_to_line_time: " << ratio << "\n";
    out << "dialog_connect_target_ratio: " << Target << "\n";
    if (ratio > Target)
        out << "dialog_connect: above the target of " << Target << " times the line time\n";
    return ratio <= Target ? 0 : 1;
}
