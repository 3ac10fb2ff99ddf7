// What the session holds unsent when the support server stops reading its socket, and what a
// normal session gets through, against the session as the user has it: shown, wired to the device
// worker on the simulated rebreather.
//
// Normal session: the server keeps MaxRequestsInFlight block reads of 32 blocks in flight for a
// while, sending a new one for each reply. Reported: replies a second and their megabytes a second.
//
// A server that never reads: for a while each, on a fresh connection with small system buffers
// (SocketBufferBytes), the server stops reading and sends
//  - block reads of 32 blocks, 400 a second;
//  - reads, 2000 a second, while the worker is held as a slow unit would hold it, so that all but
//    the requests in flight are refused at once;
//  - log-file requests, 20 a second, with a log file of LogFileBytes in the diagnostic folder.
// Reported for each: the most unsent data seen (the session socket's bytes to write, looked at
// every 50 ms) and the unsent data at the end, the growth of the process's resident memory over
// the whole flood and over its second half (memory that grows with a flood's length shows there,
// after the system's socket buffers have filled), the requests the fake server holds at the end
// because the session does not take them (in this process too, so part of the growth), and, once
// the server reads again, the time until a read it sends then is answered (behind whatever the
// session held back) and the replies the server has by then (for the log files, those that carry
// the files).
//
// Target: in each flood, no more waits unsent than RemoteSupportDialog::MaxUnsentBytes and what
// one request adds besides, with the replies of the requests in flight (for the log files, one
// reply with the file). The other figures are for comparing builds.
//
//   bench_remotesupportunsent [seconds of each flood, default 30] [seconds of the normal session,
//                             default 15]

#include "tests/device/workerharness.h"
#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/benchtiming.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

#include <malloc.h>

using namespace SupportRig;

namespace {

constexpr int Blocks = 32;
constexpr int ReadLength = 16;
constexpr int ReplyTimeoutMs = 600000;
constexpr int SampleMs = 50;
// The server sends what is due every SendMs, a tenth of a second's requests at once. Written one or
// two at a time, while the session's small replies fill the server's receive buffer (each takes
// far more of it than its bytes), the system dropped segments and held the server's stream back
// for up to a minute in some runs, so that the flood did not arrive at its rate.
constexpr int SendMs = 100;
constexpr qint64 LogFileBytes = 256 * 1024;
// The system's buffers of the session's connection during a flood: the session's send buffer and
// the server's receive buffer. Left to itself Linux grows them over loopback to many MiB, even
// while the server does not read, which would hold a whole refusal flood and hide what the session
// itself keeps; small fixed ones, as a distant server's window would be, make the floods show that
// within their time.
constexpr int SocketBufferBytes = 64 * 1024;
// Room a reply takes besides its data.
constexpr qint64 ReplyOverhead = 256;
constexpr qint64 DeviceAllowance
    = (RemoteSupportDialog::MaxRequestsInFlight + 1) * (Blocks * 64 + ReplyOverhead);

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

OskFrameCodec::BodyWriter blockRead(quint32 number)
{
    return FakeSupportServer::request(VyCmdReadBlocks, number)
        .int32(SimBus::ColourDisplay)
        .int32(SimBus::Profile)
        .uint32(0x10000 + (number % 16) * Blocks * 64)
        .int32(Blocks);
}

OskFrameCodec::BodyWriter read(quint32 number)
{
    return FakeSupportServer::request(VyCmdRead, number)
        .int32(SimBus::ColourDisplay)
        .int32(SimBus::Eeprom)
        .uint32(number % 64)
        .int32(ReadLength);
}

// Milliseconds from sending a read to its reply, or -1.
double readMilliseconds(FakeSupportServer &server, quint32 number)
{
    int looked = server.receivedCount();
    const auto replied = [&] {
        const QList<FakeSupportServer::Received> &received = server.received();
        for (; looked < received.size(); ++looked) {
            const OskFrameCodec::Frame &frame = received.at(looked).frame;
            if (frame.type == VyResultRead && frame.messageNumber == number)
                return true;
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    server.send(read(number));
    QEventLoop loop;
    bool done = false;
    QObject::connect(&server, &FakeSupportServer::frameReceived, &loop, [&] {
        if (replied()) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(ReplyTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done ? timer.nsecsElapsed() / 1e6 : -1;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct FloodFigures
{
    qint64 mostUnsent = 0;
    qint64 endUnsent = 0;
    double residentGrowthMiB = 0;
    double residentSecondHalfGrowthMiB = 0;
    qint64 serverUnsent = 0;
    double resumeToReplyMs = -1;
    int replies = 0;
};

// Sends `perSecond` requests a second, made by `make`, for `seconds` to a server that does not
// read, looking at the session's unsent bytes meanwhile; then lets the server read again and
// times a read.
FloodFigures flood(FakeSupportServer &server, QTcpSocket *session, quint32 &number,
                   const std::function<QByteArray(quint32)> &make, int perSecond, int seconds,
                   const std::function<void()> &resumed = {})
{
    FloodFigures figures;
    const int mark = server.receivedCount();
    // What an earlier part freed goes back to the system, so that it does not hide this flood's
    // growth.
    malloc_trim(0);
    const qint64 residentBefore = BenchTiming::residentBytes();
    qint64 residentHalfway = -1;
    session->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SocketBufferBytes);
    server.setReceiveBufferSize(SocketBufferBytes);
    server.pauseReading();
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 sent = 0;
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, &loop, [&] {
        const qint64 due = elapsed.elapsed() * perSecond / 1000;
        QByteArray burst;
        for (; sent < due; ++sent)
            burst += make(number++);
        if (!burst.isEmpty())
            server.sendRaw(burst);
        if (residentHalfway < 0 && elapsed.elapsed() >= seconds * 500)
            residentHalfway = BenchTiming::residentBytes();
        if (elapsed.elapsed() >= seconds * 1000)
            loop.quit();
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        figures.mostUnsent = qMax(figures.mostUnsent, session->bytesToWrite());
    });
    sender.start(SendMs);
    sampler.start(SampleMs);
    loop.exec();
    sender.stop();
    sampler.stop();
    figures.endUnsent = session->bytesToWrite();
    figures.mostUnsent = qMax(figures.mostUnsent, figures.endUnsent);
    const qint64 residentAfter = BenchTiming::residentBytes();
    figures.residentGrowthMiB = double(residentAfter - residentBefore) / 1048576.0;
    figures.residentSecondHalfGrowthMiB
        = double(residentAfter - (residentHalfway < 0 ? residentBefore : residentHalfway))
        / 1048576.0;
    figures.serverUnsent = server.bytesToSend();
    server.resumeReading();
    if (resumed)
        resumed();
    figures.resumeToReplyMs = readMilliseconds(server, number++);
    const QList<FakeSupportServer::Received> received = server.received();
    for (int i = mark; i < received.size(); ++i) {
        const OskFrameCodec::Frame &frame = received.at(i).frame;
        figures.replies += frame.type == VyResultRequestLogsInProgress
                || (frame.type == VyResultRequestLogs && frame.parameters.isEmpty())
            ? 0
            : 1;
    }
    return figures;
}

// Reports the figures; false when more waited unsent than the target allows.
bool report(QTextStream &out, const char *name, const FloodFigures &figures, qint64 allowance)
{
    const qint64 target = RemoteSupportDialog::MaxUnsentBytes + allowance;
    out << name << "_most_unsent_bytes: " << figures.mostUnsent << "\n";
    out << name << "_end_unsent_bytes: " << figures.endUnsent << "\n";
    out << name << "_resident_growth_mib: " << figures.residentGrowthMiB << "\n";
    out << name << "_resident_growth_second_half_mib: " << figures.residentSecondHalfGrowthMiB
        << "\n";
    out << name << "_server_unsent_bytes: " << figures.serverUnsent << "\n";
    out << name << "_resume_to_reply_ms: " << figures.resumeToReplyMs << "\n";
    out << name << "_replies: " << figures.replies << "\n";
    out << name << "_target_most_unsent_bytes: " << target << "\n";
    if (figures.mostUnsent <= target)
        return true;
    out << "unsent: " << name << " left more unsent than the target\n";
    return false;
}

// Ends the session's connection and makes a new one, so that each flood meets empty socket
// buffers.
bool reconnect(RemoteSupportDialog *dialog, FakeSupportServer &server)
{
    QTest::mouseClick(widget(dialog, "connectBtn"), Qt::LeftButton);
    return server.waitForDisconnect() && connectTo(dialog, server).isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SessionRig::prepareApplication();
    useHosts(12);
    // The program's debug lines are not what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int floodSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 30;
    const int normalSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 15;

    DeviceSimulator sim;
    SessionRig::seed(sim, QStringLiteral("12A345678901"));
    WorkerHarness harness;
    LookupResponder lookup;
    FakeSupportServer server;
    if (!sim.start() || !harness.start() || !lookup.start() || !pointAtLoopback(lookup)
        || !server.listen(QHostAddress(configuredServer()))) {
        out << "unsent: the rig did not start\n";
        return 1;
    }
    if (const QString opened = openSimulator(harness, sim); !opened.isEmpty()) {
        out << "unsent: " << opened << "\n";
        return 1;
    }
    auto dialog = openSession();
    dialog->setWorker(harness.worker);
    if (const QString joined = connectTo(dialog.get(), server); !joined.isEmpty()) {
        out << "unsent: the session did not connect: " << joined << "\n";
        return 1;
    }
    auto *session = dialog->findChild<QTcpSocket *>();
    settle();
    quint32 number = 1;
    if (readMilliseconds(server, number++) < 0) {
        out << "unsent: no reply to the first read\n";
        return 1;
    }

    // Normal session: the requests in flight are kept at the bound.
    {
        int answered = 0;
        qint64 replyBytes = 0;
        int seen = server.receivedCount();
        bool running = true;
        QEventLoop loop;
        QObject::connect(&server, &FakeSupportServer::frameReceived, &loop, [&] {
            const int now = server.receivedCount();
            for (; seen < now; ++seen) {
                const FakeSupportServer::Received entry = server.received().at(seen);
                if (entry.frame.type != VyResultReadBlocks)
                    continue;
                ++answered;
                replyBytes += entry.bytes.size();
                if (running)
                    server.send(blockRead(number++));
            }
        });
        QElapsedTimer timer;
        for (int i = 0; i < RemoteSupportDialog::MaxRequestsInFlight; ++i)
            server.send(blockRead(number++));
        timer.start();
        QTimer::singleShot(normalSeconds * 1000, &loop, [&] {
            running = false;
            loop.quit();
        });
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        out << "normal_block_reads_per_second: " << answered / seconds << "\n";
        out << "normal_reply_mib_per_second: " << replyBytes / seconds / 1048576.0 << "\n";
        // The ones still in flight are answered before the next part starts.
        (void)readMilliseconds(server, number++);
    }

    if (!reconnect(dialog.get(), server)) {
        out << "unsent: the session did not connect again\n";
        return 1;
    }
    const FloodFigures blocks = flood(
        server, session, number, [](quint32 n) { return blockRead(n).frame(); }, 400, floodSeconds);
    bool targetMet = report(out, "block_read_flood", blocks, DeviceAllowance);

    if (!reconnect(dialog.get(), server)) {
        out << "unsent: the session did not connect again\n";
        return 1;
    }
    auto unit = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(harness.worker, [unit] { unit->acquire(); });
    const FloodFigures refusals = flood(
        server, session, number, [](quint32 n) { return read(n).frame(); }, 2000, floodSeconds,
        [unit] { unit->release(); });
    targetMet = report(out, "refusal_flood", refusals, DeviceAllowance) && targetMet;

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    const QString logFile = QDir(folder).filePath(QStringLiteral("bench-unsent.log"));
    {
        QFile file(logFile);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray(LogFileBytes, 'l')) != LogFileBytes) {
            out << "unsent: the log file could not be written\n";
            return 1;
        }
    }
    if (!reconnect(dialog.get(), server)) {
        out << "unsent: the session did not connect again\n";
        return 1;
    }
    const FloodFigures logs = flood(
        server, session, number,
        [](quint32 n) { return FakeSupportServer::request(VyCmdRequestLogs, n).int32(0).frame(); },
        20, floodSeconds);
    targetMet = report(out, "log_request_flood", logs, LogFileBytes + ReplyOverhead) && targetMet;
    QFile::remove(logFile);

    out << "flood_seconds: " << floodSeconds << "\n";
    out << "load_average: " << loadAverage() << "\n";
    dialog.reset();
    harness.stop();
    return targetMet ? 0 : 1;
}
