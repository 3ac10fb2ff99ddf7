// Connection time: from the request to open the port to the connected status with the display's
// serial number, against a colour rig on the simulator paced at the real line rate (57600 baud,
// 8N1: 5760 bytes a second each way). The floor is the time the frames of that connection take
// on the line, summed from the simulator's recording of the same run; the worker should stay
// within 1.3 times that.

#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr double Target = 1.3;
constexpr int Runs = 5;

struct Run
{
    double toConnected = 0; // seconds to status 5
    double lineTime = 0; // seconds the frames before it take on the line
    int transactions = 0;
};

// The frames of the connection up to status 5: all of them but the clock comparison, the one
// transaction that follows the status.
Run lineTime(const QList<SimRecorder::Entry> &entries)
{
    Run run;
    int in = 0;
    for (const SimRecorder::Entry &e : entries)
        in += e.direction == SimRecorder::In ? 1 : 0;
    int seen = 0;
    for (const SimRecorder::Entry &e : entries) {
        if (e.direction == SimRecorder::In && ++seen == in)
            break;
        run.lineTime += e.bytes.size() / LineBytesPerSecond;
        run.transactions += e.direction == SimRecorder::In ? 1 : 0;
    }
    return run;
}

bool measure(Run *run, QTextStream &out)
{
    DeviceSimulator sim;
    SimRig::seedStandard(sim, SimRig::ColourRig);
    sim.setLink(SimLinkProfile::lineRate());
    WorkerHarness harness;
    if (!sim.start() || !harness.start()) {
        out << "cannot start the simulator or the worker\n";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    harness.open(sim.portPath());
    const QString connected = QStringLiteral("status 5 12A345678901");
    if (!QTest::qWaitFor([&] { return harness.events.contains(connected); }, 30000)) {
        out << "no connection: " << harness.events.join(QLatin1String(", ")) << "\n";
        return false;
    }
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (!QTest::qWaitFor([&] { return harness.events.contains(QLatin1String("open true")); },
                         30000)) {
        out << "no open result after the connection\n";
        return false;
    }
    harness.stop();
    *run = lineTime(sim.recorder().entries());
    run->toConnected = elapsed;
    return true;
}

// How soon the ping reports a Bridge that stopped answering: within one ping period (1 s) and
// the presence command's wait (0.5 s), or -1 on failure.
double lostBridgeMs(QTextStream &out)
{
    DeviceSimulator sim;
    SimRig::seedStandard(sim, SimRig::ColourRig);
    WorkerHarness harness;
    if (!sim.start() || !harness.start())
        return -1;
    harness.open(sim.portPath());
    if (!QTest::qWaitFor([&] { return harness.events.contains(QLatin1String("open true")); }, 30000)
        || !harness.waitIdle()) {
        out << "no connection for the lost Bridge\n";
        return -1;
    }
    harness.clear();
    QElapsedTimer clock;
    clock.start();
    sim.setBridgeLost(true);
    if (!QTest::qWaitFor([&] { return harness.events.contains(QLatin1String("status 1")); },
                         30000)) {
        out << "the lost Bridge was not reported\n";
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    QTextStream out(stdout);

    QList<Run> runs;
    for (int i = 0; i < Runs; ++i) {
        Run run;
        if (!measure(&run, out))
            return 1;
        runs.append(run);
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.toConnected < b.toConnected; });
    const Run &median = runs[Runs / 2];
    const double ratio = median.toConnected / median.lineTime;
    out << "connect_transactions: " << median.transactions << "\n";
    out << "connect_line_time_ms: " << median.lineTime * 1000 << "\n";
    out << "connect_to_status5_ms: " << median.toConnected * 1000 << "\n";
    out << "connect_ratio_to_line_time: " << ratio << "\n";
    out << "connect_target_ratio: " << Target << "\n";
    if (ratio > Target)
        out << "connect: above the target of " << Target << " times the line time\n";

    constexpr double LostBridgeBoundMs = 2000;
    const double lost = lostBridgeMs(out);
    out << "lost_bridge_reported_ms: " << lost << "\n";
    out << "lost_bridge_bound_ms: " << LostBridgeBoundMs << "\n";
    const bool lostInTime = lost >= 0 && lost <= LostBridgeBoundMs;
    return ratio <= Target && lostInTime ? 0 : 1;
}
