// Runs a simulated rebreather on a pseudo-terminal until interrupted.
//
//   vy-devicesim [scenario-file] [--symlink PATH] [--trace]
//
// Prints the port path on the first line of standard output, then (with --trace) every frame in
// and out. Point the program at it with VY_EXTRA_SERIAL_PORTS=<path>. The scenarios folder next
// to this file holds ready-made rigs (colour-rig.scn, mono-rig.scn, bluetooth-flaky.scn,
// colour-line-cut.scn, mono-v1-ring.scn, colour-v1-break.scn, upload-rig.scn ...).

#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simscenario.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString scenario;
    QString symlink;
    bool trace = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--symlink") && i + 1 < args.size()) {
            symlink = args[++i];
        } else if (args[i] == QLatin1String("--trace")) {
            trace = true;
        } else if (args[i] == QLatin1String("--help") || args[i].startsWith(QLatin1Char('-'))) {
            err << "usage: vy-devicesim [scenario-file] [--symlink PATH] [--trace]\n";
            return args[i] == QLatin1String("--help") ? 0 : 2;
        } else {
            scenario = args[i];
        }
    }

    DeviceSimulator simulator;
    QString error;
    if (!symlink.isEmpty())
        simulator.setSymlink(symlink);
    if (!scenario.isEmpty() && !SimScenario::applyFile(scenario, simulator, &error)) {
        err << "vy-devicesim: " << scenario << ": " << error << "\n";
        return 2;
    }
    if (!simulator.start(&error)) {
        err << "vy-devicesim: " << error << "\n";
        return 1;
    }
    // Whoever reads the path may stop the simulator at once: the handlers come first.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    out << simulator.portPath() << "\n";
    out.flush();

    int shown = 0;
    while (!g_stop && !simulator.isDisconnected()) {
        ::usleep(50000);
        if (!trace)
            continue;
        const auto entries = simulator.recorder().entries();
        for (; shown < entries.size(); ++shown) {
            const auto &e = entries.at(shown);
            out << (e.direction == SimRecorder::In ? "<- " : "-> ") << e.bytes.toHex(' ').toUpper()
                << "\n";
        }
        out.flush();
    }
    simulator.stop();
    return 0;
}
