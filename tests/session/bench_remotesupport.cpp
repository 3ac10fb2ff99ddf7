// Remote reads through the whole chain: the fake support server sends a read request, the session
// dialog cuts it from the stream and passes it to the device worker, which reads from the
// simulated rebreather; the reply goes back the same way. 1,000 reads one after the other.
// Target: the 95th percentile at most 2 ms. A user would notice 20 ms; the chain runs at about
// 0.5 ms here, so the bench holds a figure that catches a slide early. The floor is the same read asked of the worker
// directly, without the network and the session: what the serial exchange alone costs.

#include "tests/device/workerharness.h"
#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace SupportRig;

namespace {

constexpr int Reads = 1000;
constexpr int ReadLength = 16;
constexpr double TargetP95Ms = 2;
constexpr int ReplyTimeoutMs = 5000;

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// Runs the event loop until `done` holds after one of `signal`'s emissions, or the time-out.
template<typename Sender, typename Signal, typename Done>
bool waitFor(Sender *sender, Signal signal, Done done)
{
    if (done())
        return true;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ReplyTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SessionRig::prepareApplication();
    useHosts(6);
    // The program's debug lines are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    DeviceSimulator sim;
    SessionRig::seed(sim, QStringLiteral("12A345678901"));
    WorkerHarness harness;
    LookupResponder lookup;
    FakeSupportServer server;
    if (!sim.start() || !harness.start() || !lookup.start() || !pointAtLoopback(lookup)
        || !server.listen(QHostAddress(configuredServer()))) {
        out << "remote_reads: the rig did not start\n";
        return 1;
    }
    if (!openSimulator(harness, sim)) {
        out << "remote_reads: the simulator did not connect\n";
        return 1;
    }

    // The floor: the worker alone.
    std::vector<double> direct;
    {
        int answered = 0;
        QObject receiver;
        QObject::connect(harness.worker, &WorkerC::RemoteSupportResultCmdRead, &receiver,
                         [&answered] { ++answered; });
        for (int i = 0; i < Reads; ++i) {
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(harness.worker, "RemoteSupportProcessCmdRead",
                                      Q_ARG(uint, uint(i)), Q_ARG(uchar, SimBus::ColourDisplay),
                                      Q_ARG(uchar, SimBus::Eeprom), Q_ARG(uint, uint(i % 64)),
                                      Q_ARG(ushort, ReadLength));
            if (!waitFor(harness.worker, &WorkerC::RemoteSupportResultCmdRead,
                         [&] { return answered == i + 1; })) {
                out << "remote_reads: the worker did not answer read " << i << "\n";
                return 1;
            }
            direct.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    auto dialog = openSession();
    dialog->setWorker(harness.worker);
    if (!connectTo(dialog.get(), server)) {
        out << "remote_reads: the session did not connect\n";
        return 1;
    }
    std::vector<double> chain;
    for (int i = 0; i < Reads; ++i) {
        const int from = server.receivedCount();
        const quint32 number = 1000 + quint32(i);
        QElapsedTimer timer;
        timer.start();
        server.send(FakeSupportServer::request(VyCmdRead, number)
                        .int32(SimBus::ColourDisplay)
                        .int32(SimBus::Eeprom)
                        .uint32(quint32(i % 64))
                        .int32(ReadLength));
        const auto replied = [&] {
            return server.receivedCount() > from
                && server.received().last().frame.messageNumber == number;
        };
        if (!waitFor(&server, &FakeSupportServer::frameReceived, replied)) {
            out << "remote_reads: no reply to read " << i << "\n";
            return 1;
        }
        chain.push_back(timer.nsecsElapsed() / 1e6);
        if (server.received().last().frame.parameters.value(4).bytes.size() != ReadLength) {
            out << "remote_reads: read " << i << " returned no data\n";
            return 1;
        }
    }

    const double p95 = percentile(chain, 0.95);
    const double floorP95 = percentile(direct, 0.95);
    out << "remote_reads: " << Reads << "\n";
    out << "remote_read_median_ms: " << percentile(chain, 0.5) << "\n";
    out << "remote_read_p95_ms: " << p95 << "\n";
    out << "remote_read_max_ms: " << percentile(chain, 1.0) << "\n";
    out << "worker_read_median_ms: " << percentile(direct, 0.5) << "\n";
    out << "worker_read_p95_ms: " << floorP95 << "\n";
    out << "remote_read_p95_ratio_to_worker: " << p95 / floorP95 << "\n";
    out << "remote_read_target_p95_ms: " << TargetP95Ms << "\n";
    if (p95 > TargetP95Ms)
        out << "remote_reads: above the target of " << TargetP95Ms << " ms\n";
    dialog.reset();
    harness.stop();
    return p95 <= TargetP95Ms ? 0 : 1;
}
