// Floods from the support server against the session as the user has it: shown, wired to the
// device worker on the simulated rebreather, and writing the program's own diagnostic log.
//
// Chat flood: 5000 chat messages of 4096 characters, then a read request. Reported: the process's
// resident memory before and after, the time from sending the request (behind the flood) to its
// reply, the time of a read once all is quiet, and what the message area holds.
//
// Short chat flood: ShortChats chat messages of one character each, sent at once, then a read
// request. Reported: the longest stretch in which the window's thread did not get back to its
// event loop (GuiGapProbe: by the wall clock, taken apart, and by the thread's own processor time),
// the time from sending the request (behind the flood) to its reply, and what the message area
// holds.
//
// Request flood: with detailed logging on (the server's switch, and full tracing in the worker),
// the server keeps the session's requests in flight for a bounded time, sending a new one for each
// reply. Reported: the requests answered, the day's diagnostic log, its growth per minute, and the
// cut lines in it.
//
// Target: in the short chat flood, no stretch of the window thread's own processor time longer
// than two frames at 60 Hz (the processor time, as the wall clock on a loaded machine also counts
// the waits for a processor). The other figures are for comparing builds.
//
//   bench_remotesupportflood [seconds of the request flood, default 120; 0 leaves it out]

#include "app/diagnosticlog.h"
#include "tests/device/workerharness.h"
#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guigapprobe.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

using namespace SupportRig;

namespace {

constexpr int ChatMessages = 5000;
constexpr int ChatCharacters = 4096;
constexpr int ShortChats = 200000;
constexpr double TargetLongestCpuStretchMs = 2 * 1000.0 / 60;
constexpr int ReadLength = 16;
constexpr int ReplyTimeoutMs = 600000;
constexpr int RequestsKeptInFlight = 24;

double residentMiB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : -1;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

OskFrameCodec::BodyWriter readRequest(quint32 number)
{
    return FakeSupportServer::request(VyCmdRead, number)
        .int32(SimBus::ColourDisplay)
        .int32(SimBus::Eeprom)
        .uint32(number % 64)
        .int32(ReadLength);
}

// Milliseconds from sending a read to its reply, or -1. The event loop runs without pause, as
// the program's does (the server's own waits sleep between looks).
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
    server.send(readRequest(number));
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

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SessionRig::prepareApplication();
    useHosts(8);
    const int floodSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 120;
    qInstallMessageHandler(messageHandler);
    const QString logPath = DiagnosticLog::instance().filePath(QDate::currentDate());
    QFile::remove(logPath);

    DeviceSimulator sim;
    SessionRig::seed(sim, QStringLiteral("12A345678901"));
    WorkerHarness harness;
    LookupResponder lookup;
    FakeSupportServer server;
    if (!sim.start() || !harness.start() || !lookup.start() || !pointAtLoopback(lookup)
        || !server.listen(QHostAddress(configuredServer()))) {
        out << "flood: the rig did not start\n";
        return 1;
    }
    if (const QString opened = openSimulator(harness, sim); !opened.isEmpty()) {
        out << "flood: " << opened << "\n";
        return 1;
    }
    auto dialog = openSession();
    dialog->setWorker(harness.worker);
    if (const QString joined = connectTo(dialog.get(), server); !joined.isEmpty()) {
        out << "flood: the session did not connect: " << joined << "\n";
        return 1;
    }
    settle();
    quint32 number = 1;
    bool targetMet = true;
    if (readMilliseconds(server, number++) < 0) {
        out << "flood: no reply to the first read\n";
        return 1;
    }

    // Chat flood.
    const double before = residentMiB();
    const QByteArray chat = FakeSupportServer::request(VyText, 0)
                                .text(QByteArray(ChatCharacters, 'w'))
                                .boolean(false)
                                .frame();
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < ChatMessages; ++i)
        server.sendRaw(chat);
    const double nextMs = readMilliseconds(server, number++);
    const double floodMs = flood.nsecsElapsed() / 1e6;
    settle();
    const double after = residentMiB();
    const double quietMs = readMilliseconds(server, number++);
    const QTextDocument *area = widget<QPlainTextEdit>(dialog.get(), "messagesEdit")->document();
    out << "chat_flood_messages: " << ChatMessages << " of " << ChatCharacters << " characters\n";
    out << "chat_flood_rss_before_mib: " << before << "\n";
    out << "chat_flood_rss_after_mib: " << after << "\n";
    out << "chat_flood_next_read_ms: " << nextMs << "\n";
    out << "chat_flood_to_next_reply_ms: " << floodMs << "\n";
    out << "chat_flood_quiet_read_ms: " << quietMs << "\n";
    out << "chat_flood_area_lines: " << area->blockCount() << "\n";
    out << "chat_flood_area_characters: " << area->characterCount() << "\n";
    out << "chat_flood_log_bytes: " << fileSize(logPath) << "\n";

    // Short chat flood.
    {
        const QByteArray shortChat
            = FakeSupportServer::request(VyText, 0).text("c").boolean(false).frame();
        QByteArray burst;
        burst.reserve(shortChat.size() * ShortChats);
        for (int i = 0; i < ShortChats; ++i)
            burst += shortChat;
        settle();
        GuiGapProbe probe;
        probe.start();
        server.sendRaw(burst);
        const double shortNextMs = readMilliseconds(server, number++);
        probe.stop();
        out << "short_chat_flood_messages: " << ShortChats << "\n";
        out << "short_chat_flood_next_read_ms: " << shortNextMs << "\n";
        out << "short_chat_flood_longest_stretch_ms: " << probe.longestWallMs() << "\n";
        out << "short_chat_flood_longest_stretch_ran_ms: " << probe.longestRanMs() << "\n";
        out << "short_chat_flood_longest_stretch_queued_ms: " << probe.longestQueuedMs() << "\n";
        out << "short_chat_flood_longest_cpu_stretch_ms: " << probe.longestCpuMs() << "\n";
        out << "short_chat_flood_area_lines: " << area->blockCount() << "\n";
        out << "short_chat_flood_target_cpu_stretch_ms: " << TargetLongestCpuStretchMs << "\n";
        if (probe.longestCpuMs() > TargetLongestCpuStretchMs) {
            out << "flood: the window's thread worked " << probe.longestCpuMs()
                << " ms without a turn of its event loop, above the target\n";
            targetMet = false;
        }
        settle();
    }
    if (floodSeconds <= 0) {
        out << "load_average: " << loadAverage() << "\n";
        QFile::remove(logPath);
        dialog.reset();
        harness.stop();
        return targetMet ? 0 : 1;
    }

    // Request flood with detailed logging.
    QMetaObject::invokeMethod(harness.worker, "SetMessageLevel", Q_ARG(int, 2));
    server.send(FakeSupportServer::request(VyCmdEnhancedLogging, 0).boolean(true));
    QFile::remove(logPath);
    const qint64 logBefore = fileSize(logPath);
    int answered = 0;
    int seen = server.receivedCount();
    bool flooding = true;
    QEventLoop loop;
    QObject::connect(&server, &FakeSupportServer::frameReceived, &loop, [&] {
        const int now = server.receivedCount();
        for (; seen < now; ++seen) {
            ++answered;
            if (flooding)
                server.send(readRequest(number++));
        }
    });
    for (int i = 0; i < RequestsKeptInFlight; ++i)
        server.send(readRequest(number++));
    QTimer::singleShot(floodSeconds * 1000, &loop, [&] {
        flooding = false;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    loop.exec();
    const double minutes = timer.elapsed() / 60000.0;
    server.send(FakeSupportServer::request(VyCmdEnhancedLogging, 0).boolean(false));
    const double settledMs = readMilliseconds(server, number++);
    const qint64 logAfter = fileSize(logPath);
    QFile log(logPath);
    int cutLines = 0;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray &message : DiagnosticLog::decode(log.readAll()))
            cutLines += message.contains(" WRN Diagnostic log: ") ? 1 : 0;
    }
    out << "request_flood_seconds: " << minutes * 60 << "\n";
    out << "request_flood_replies: " << answered << "\n";
    out << "request_flood_log_bytes: " << logAfter << "\n";
    out << "request_flood_log_mib_per_minute: " << (logAfter - logBefore) / 1048576.0 / minutes
        << "\n";
    out << "request_flood_log_cut_lines: " << cutLines << "\n";
    out << "request_flood_next_read_ms: " << settledMs << "\n";
    out << "load_average: " << loadAverage() << "\n";
    QFile::remove(logPath);
    dialog.reset();
    harness.stop();
    return targetMet ? 0 : 1;
}
