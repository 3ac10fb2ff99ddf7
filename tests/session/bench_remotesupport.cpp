// Remote reads through the whole chain: the fake support server sends a read request, the session
// dialog (shown, as the user has it) cuts it from the stream and passes it to the device worker,
// which reads from the simulated rebreather; the reply goes back the same way. The reference is
// the same read asked directly of a second device worker on a simulator of its own, without the
// network and the session: what the serial exchange and the two thread hops alone cost. Remote and
// direct reads take turns one by one, so that a change of load on the machine falls on both alike.
//
// Target: the remote read's 95th percentile at most twice the direct read's.
//
// Also reported: what one of the worker's checks of the unit (every second while connected) costs
// the window's thread, which the server's requests wait for: the passing "verifying" status and
// the "connected" after it, shown and laid out (the drawing comes on top).

#include "tests/device/workerharness.h"
#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

using namespace SupportRig;

namespace {

constexpr int Reads = 1000;
constexpr int ReadLength = 16;
constexpr double TargetP95Ratio = 2;
constexpr int ReplyTimeoutMs = 5000;
constexpr int UnitChecks = 50;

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

// Lets the window draw and lay out what the last steps changed before anything is timed.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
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

    const QString serial = QStringLiteral("12A345678901");
    DeviceSimulator sim, directSim;
    SessionRig::seed(sim, serial);
    SessionRig::seed(directSim, serial);
    WorkerHarness harness, directHarness;
    LookupResponder lookup;
    FakeSupportServer server;
    if (!sim.start() || !directSim.start() || !harness.start() || !directHarness.start()
        || !lookup.start() || !pointAtLoopback(lookup)
        || !server.listen(QHostAddress(configuredServer()))) {
        out << "remote_reads: the rig did not start\n";
        return 1;
    }
    QString opened = openSimulator(harness, sim);
    if (opened.isEmpty())
        opened = openSimulator(directHarness, directSim);
    if (!opened.isEmpty()) {
        out << "remote_reads: a simulator did not connect: " << opened << "\n";
        return 1;
    }
    auto dialog = openSession();
    dialog->setWorker(harness.worker);
    if (const QString joined = connectTo(dialog.get(), server); !joined.isEmpty()) {
        out << "remote_reads: the session did not connect: " << joined << "\n";
        return 1;
    }
    settle();

    int directAnswered = 0;
    QObject receiver;
    QObject::connect(directHarness.worker, &WorkerC::RemoteSupportResultCmdRead, &receiver,
                     [&directAnswered] { ++directAnswered; });

    std::vector<double> direct;
    std::vector<double> chain;
    for (int i = 0; i < Reads; ++i) {
        const quint32 number = 1000 + quint32(i);
        const uint address = uint(i % 64);
        {
            const int from = server.receivedCount();
            QElapsedTimer timer;
            timer.start();
            server.send(FakeSupportServer::request(VyCmdRead, number)
                            .int32(SimBus::ColourDisplay)
                            .int32(SimBus::Eeprom)
                            .uint32(address)
                            .int32(ReadLength));
            // Read through a const list: a copy of a shared one would be taken for each look.
            const auto replied = [&] {
                return server.receivedCount() > from
                    && std::as_const(server).received().constLast().frame.messageNumber == number;
            };
            if (!waitFor(&server, &FakeSupportServer::frameReceived, replied)) {
                out << "remote_reads: no reply to read " << number << "\n";
                return 1;
            }
            chain.push_back(timer.nsecsElapsed() / 1e6);
            if (server.received().constLast().frame.parameters.value(4).bytes.size()
                != ReadLength) {
                out << "remote_reads: read " << number << " returned no data\n";
                return 1;
            }
        }
        {
            const int expected = directAnswered + 1;
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(directHarness.worker, "RemoteSupportProcessCmdRead",
                                      Q_ARG(uint, number), Q_ARG(uchar, SimBus::ColourDisplay),
                                      Q_ARG(uchar, SimBus::Eeprom), Q_ARG(uint, address),
                                      Q_ARG(ushort, ReadLength));
            if (!waitFor(directHarness.worker, &WorkerC::RemoteSupportResultCmdRead,
                         [&] { return directAnswered == expected; })) {
                out << "remote_reads: the worker did not answer read " << number << "\n";
                return 1;
            }
            direct.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    dialog->connectionStatusResult(WorkerC::StatusConnected, serial);
    settle();
    std::vector<double> unitCheck;
    for (int i = 0; i < UnitChecks; ++i) {
        QElapsedTimer timer;
        timer.start();
        dialog->connectionStatusResult(WorkerC::StatusVerifying, QString());
        dialog->connectionStatusResult(WorkerC::StatusConnected, serial);
        QCoreApplication::sendPostedEvents();
        unitCheck.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double p95 = percentile(chain, 0.95);
    const double directP95 = percentile(direct, 0.95);
    const double ratio = p95 / directP95;
    out << "remote_reads: " << chain.size() << "\n";
    out << "remote_read_median_ms: " << percentile(chain, 0.5) << "\n";
    out << "remote_read_p95_ms: " << p95 << "\n";
    out << "remote_read_max_ms: " << percentile(chain, 1.0) << "\n";
    out << "worker_read_median_ms: " << percentile(direct, 0.5) << "\n";
    out << "worker_read_p95_ms: " << directP95 << "\n";
    out << "remote_read_p95_ratio_to_worker: " << ratio << "\n";
    out << "remote_read_target_p95_ratio: " << TargetP95Ratio << "\n";
    out << "unit_check_window_median_ms: " << percentile(unitCheck, 0.5) << "\n";
    out << "load_average: " << loadAverage() << "\n";
    if (ratio > TargetP95Ratio)
        out << "remote_reads: above the target of " << TargetP95Ratio << " times the worker\n";
    dialog.reset();
    harness.stop();
    directHarness.stop();
    return ratio <= TargetP95Ratio ? 0 : 1;
}
