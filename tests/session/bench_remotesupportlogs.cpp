// The window's thread while a support server asks for all the log files again as soon as each
// reply has arrived: the session dialog, shown, against the fake support server on a thread of its
// own (so that its reading and checking of the replies is not the window's). A timer on the
// window's thread asks for a turn every millisecond; reported are the longest stretch between two
// turns, the time spent in stretches over 100 ms, the replies and their megabytes a second, the
// processor time the window's thread spends on each reply itself (taking the request and handing
// the built reply over, measured within those steps, so what it is whatever the load), and the
// share of a processor the window's thread used in all (the timer's turns, the socket writing the
// replies out and the rest of the session included, which grow with the time the run takes).
//
// Target: no stretch over 50 ms.
//
//   bench_remotesupportlogs [seconds, default 20] [log files, default 3] [MiB each, default 8]

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guigapprobe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <atomic>

using namespace SupportRig;

namespace {

constexpr qint64 TargetStretchMs = 50;
constexpr qint64 LongStretchMs = 100;

bool writeLogFiles(int files, qint64 bytesEach)
{
    const QString folderPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!QDir(folderPath).removeRecursively() || !QDir().mkpath(folderPath))
        return false;
    for (int n = 0; n < files; ++n) {
        QByteArray log(bytesEach, Qt::Uninitialized);
        for (qint64 i = 0; i < bytesEach; ++i)
            log[i] = char((i * (n + 3)) / 7);
        QFile file(QDir(folderPath).filePath(QStringLiteral("log%1.log").arg(n)));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SessionRig::prepareApplication();
    useHosts(16);
    // The program's debug lines are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 20;
    const int files = args.size() > 2 ? args.at(2).toInt() : 3;
    const qint64 bytesEach = (args.size() > 3 ? args.at(3).toLongLong() : 8) * 1024 * 1024;

    LookupResponder lookup;
    if (!writeLogFiles(files, bytesEach) || !lookup.start() || !pointAtLoopback(lookup)) {
        out << "log_replies: the rig did not start\n";
        return 1;
    }
    std::atomic<int> replies {0};
    std::atomic<qint64> replyBytes {0};
    ServerThread server([&](FakeSupportServer &s) {
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < seconds * 1000) {
            const int from = s.receivedCount();
            if (!s.ask(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1), 0,
                       VyResultRequestLogs, 300000))
                return;
            for (int i = from; i < s.receivedCount(); ++i)
                replyBytes += s.received().at(i).bytes.size();
            ++replies;
        }
    });
    if (!server.waitListening() || !server.listening()) {
        out << "log_replies: the server did not listen\n";
        return 1;
    }
    auto dialog = openSession();
    QTest::mouseClick(widget(dialog.get(), "connectBtn"), Qt::LeftButton);
    if (!QTest::qWaitFor(
            [&] { return widget(dialog.get(), "connectBtn")->text() == QLatin1String("DISCONNECT"); },
            20000)) {
        out << "log_replies: the session did not connect\n";
        return 1;
    }

    auto *builder = dialog->findChild<RemoteSupportLogReply *>();
    if (!builder) {
        out << "log_replies: the session has no log reply builder\n";
        return 1;
    }
    ReplyHandlingCpu handling;
    builder->setStageObserver([&handling](RemoteSupportLogReply::Stage stage, qint64) {
        // The building steps run on the reply's own thread; the rest on this one.
        if (stage > RemoteSupportLogReply::Signing)
            handling.observe(stage);
    });

    qint64 longest = 0;
    qint64 inLong = 0;
    QElapsedTimer sinceTick;
    QElapsedTimer whole;
    sinceTick.start();
    whole.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 stretch = sinceTick.restart();
        longest = qMax(longest, stretch);
        if (stretch > LongStretchMs)
            inLong += stretch;
    });
    const qint64 cpuAtStart = GuiGapProbe::threadCpuNs();
    tick.start(1);
    runUntil([&] { return server.scriptDone(); }, (seconds + 600) * 1000);
    tick.stop();
    const double took = double(whole.elapsed()) / 1000;
    const double windowCpuMs = double(GuiGapProbe::threadCpuNs() - cpuAtStart) / 1e6;
    dialog.reset();
    runUntil([&] { return server.finished(); }, 60000);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .removeRecursively();

    out << QStringLiteral("log_replies: %1 files of %2 MiB, %3 replies in %4 s (%5 MB/s)\n")
               .arg(files)
               .arg(bytesEach / (1024 * 1024))
               .arg(replies.load())
               .arg(took, 0, 'f', 1)
               .arg(double(replyBytes.load()) / 1e6 / took, 0, 'f', 1);
    out << QStringLiteral("log_replies: longest stretch of the window's thread %1 ms (target at "
                          "most %2 ms), %3 s in stretches over %4 ms\n")
               .arg(longest)
               .arg(TargetStretchMs)
               .arg(double(inLong) / 1000, 0, 'f', 1)
               .arg(LongStretchMs);
    out << QStringLiteral("log_replies: processor time of the window's thread on each reply %1 ms "
                          "(taking the request, handing the built reply over)\n")
               .arg(handling.spentMs() / qMax(1, handling.handedOver()), 0, 'f', 1);
    out << QStringLiteral("log_replies: the window's thread used %1 % of a processor in all (its "
                          "1 ms tick and the socket writing the replies out included)\n")
               .arg(100 * windowCpuMs / (took * 1000), 0, 'f', 1);
    return longest <= TargetStretchMs && replies.load() > 0 ? 0 : 1;
}
