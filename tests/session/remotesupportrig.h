#pragma once

// What the remote-support tests share: the lookup stand-in and the loopback addresses the session
// is pointed at, the fake support server, a session dialog connected to it, and the debug lines
// the program writes, collected in order.

#include "session/oskmessage.h"
#include "session/remotesupportdialog.h"
#include "session/remotesupportendpoints.h"
#include "session/remotesupportlogreply.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guigapprobe.h"
#include "tests/support/hangbound.h"
#include "tests/support/supportserver/fakesupportserver.h"
#include "tests/support/supportserver/lookupresponder.h"

#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QLockFile>
#include <QMutex>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace SupportRig {

// The loopback addresses of one test program: the configured server at 127.0.0.N and the
// stand-in for the fixed local-network server at 127.0.0.N+1, N even and 2 or more, both on the
// support port. A program takes a pair only when it can claim it for the whole machine and the
// support port is free on both addresses:
// - the claim is a lock named after N that the program holds for as long as it runs (on Linux a
//   socket in the abstract namespace, which belongs to no file and goes with the process however
//   it ends), so programs running at the same time (the suite's own, or a second run of the suite
//   in another folder) never compete for a pair: each asks for an N of its own and takes the
//   next one when another program holds it;
// - a pair whose support port somebody else holds, on either address (a support server started
//   by hand, a program listening on every address), is passed over.
// The claim is not a port of its own: whatever listens elsewhere cannot stop the tests.
inline QString hostAddress(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n);
}

// A machine-wide lock on the pair N, held until release; invalid when another program holds it.
class HostsLock
{
public:
    explicit HostsLock(int n)
    {
        const QByteArray name = "vy-lumivane-support-tests-" + QByteArray::number(n);
#ifdef Q_OS_LINUX
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // A leading zero byte puts the name in the abstract namespace.
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
#else
        m_file = std::make_unique<QLockFile>(QDir::temp().filePath(QString::fromLatin1(name)));
        if (!m_file->tryLock(0))
            m_file.reset();
#endif
    }
    ~HostsLock()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    HostsLock(const HostsLock &) = delete;
    HostsLock &operator=(const HostsLock &) = delete;

    bool isHeld() const
    {
#ifdef Q_OS_LINUX
        return m_fd >= 0;
#else
        return m_file != nullptr;
#endif
    }

private:
#ifdef Q_OS_LINUX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_file;
#endif
};

// Whether a support server can listen on 127.0.0.N, asked by listening there for a moment the
// way the test servers do.
inline bool supportPortFree(int n)
{
    QTcpServer probe;
    return probe.listen(QHostAddress(hostAddress(n)), FakeSupportServer::DefaultPort);
}

// Claims the first free even N from `wanted` on (wrapping round below 254) and lets go of the
// pair claimed before; asked again for the same `wanted`, keeps the pair it has.
inline int claimHosts(int wanted)
{
    static std::unique_ptr<HostsLock> claim;
    static int claimed = 0;
    static int claimedFor = 0;
    const int first = qBound(2, wanted - wanted % 2, 252);
    if (claim && claimedFor == first)
        return claimed;
    claim.reset();
    constexpr int Pairs = 126; // N = 2, 4, ... 252
    for (int i = 0; i < Pairs; ++i) {
        const int n = 2 + (first - 2 + 2 * i) % (2 * Pairs);
        auto lock = std::make_unique<HostsLock>(n);
        if (lock->isHeld() && supportPortFree(n) && supportPortFree(n + 1)) {
            claim = std::move(lock);
            claimed = n;
            claimedFor = first;
            return n;
        }
    }
    qFatal("No pair of loopback hosts is free for the remote-support tests: other test programs "
           "claim them, or something else holds the support port on them");
}
inline int &claimedHost()
{
    static int n = 0;
    return n;
}
inline int firstHost()
{
    if (claimedHost() == 0)
        claimedHost() = claimHosts(2);
    return claimedHost();
}
inline void useHosts(int first)
{
    claimedHost() = claimHosts(first);
}
inline QString configuredServer()
{
    return hostAddress(firstHost());
}
inline QString localServer()
{
    return hostAddress(firstHost() + 1);
}

// Collects the program's debug lines while it lives (one at a time).
class DebugLines
{
public:
    DebugLines()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return int(lines().count(line)); }
    int countStarting(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    // Also hands every line, as it is written, to `watcher`, on the thread that writes it (inside
    // the program's step that logs it).
    void watch(std::function<void(const QString &)> watcher)
    {
        QMutexLocker lock(&m_mutex);
        m_watcher = std::move(watcher);
    }

private:
    static DebugLines *&instance()
    {
        static DebugLines *current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (DebugLines *self = instance()) {
            std::function<void(const QString &)> watcher;
            {
                QMutexLocker lock(&self->m_mutex);
                self->m_lines.append(text);
                watcher = self->m_watcher;
            }
            if (watcher)
                watcher(text);
        }
        if (type != QtDebugMsg && instance() && instance()->m_previous)
            instance()->m_previous(type, context, text);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    std::function<void(const QString &)> m_watcher;
    QtMessageHandler m_previous = nullptr;
};

// Points every session of the process at the lookup stand-in and the loopback servers; no
// request of a test ever leaves the machine.
inline bool pointAtLoopback(const LookupResponder &lookup)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QSettings().setValue(QStringLiteral("Settings/Connect/Remote Support IP Address"),
                         configuredServer());
    return RemoteSupportEndpoints::setLoopbackOverride(lookup.url(), localServer());
}

using SessionRig::widget;

inline QString messages(QWidget *dialog)
{
    return widget<QPlainTextEdit>(dialog, "messagesEdit")->toPlainText();
}

// Opens the running simulator's port in the harness's worker and waits until the unit is known.
// Empty when it is, else what did not happen.
inline QString openSimulator(WorkerHarness &harness, const DeviceSimulator &sim)
{
    harness.open(sim.portPath());
    // Each bound is read once, and named as the bound that was waited.
    const int openBound = HangBoundMs;
    if (!QTest::qWaitFor([&] { return harness.events.contains("open true"); }, openBound))
        return QStringLiteral("the worker did not open %1 within %2 s; it reported: %3")
            .arg(sim.portPath())
            .arg(openBound / 1000)
            .arg(harness.events.join(QStringLiteral(", ")));
    const int idleBound = HangBoundMs;
    if (!harness.waitIdle(idleBound))
        return QStringLiteral("the worker opened %1 but was still busy %2 s later")
            .arg(sim.portPath())
            .arg(idleBound / 1000);
    return {};
}

// Starts the simulator and the harness's worker, and opens the one in the other. Empty when the
// unit is known, else the step that failed.
inline QString startSimulated(WorkerHarness &harness, DeviceSimulator &sim)
{
    if (!sim.start())
        return QStringLiteral("the simulator did not start");
    if (!harness.start())
        return QStringLiteral("the worker did not start");
    return openSimulator(harness, sim);
}

// A shown session whose address lookup has answered.
inline std::unique_ptr<RemoteSupportDialog> openSession(int timeoutMs = 10000)
{
    auto dialog = std::make_unique<RemoteSupportDialog>();
    dialog->show();
    if (!QTest::qWaitFor([&] { return widget(dialog.get(), "connectBtn")->isEnabled(); },
                         timeoutMs))
        qWarning() << "the address lookup did not answer";
    return dialog;
}

// Ends a test's session however far it came, in the order the window ends one: the dialog goes,
// the server (reading again, if the test had paused it) waits for the session to leave, the
// worker's thread ends, then the simulator and the debug lines go. Empty when the session left
// the server and the worker's thread ended in time, else what did not (all is ended the same).
template<typename Harness, typename Simulator>
QString endSession(std::unique_ptr<RemoteSupportDialog> &dialog, FakeSupportServer &server,
                   Harness &harness, std::unique_ptr<Simulator> &simulator,
                   std::unique_ptr<DebugLines> &debug)
{
    dialog.reset();
    server.resumeReading();
    const bool left = server.waitForDisconnect();
    const bool stopped = harness.stop();
    simulator.reset();
    debug.reset();
    QStringList late;
    if (!left)
        late << QStringLiteral("the session did not leave the server");
    if (!stopped)
        late << QStringLiteral("the worker's thread did not end in time");
    return late.join(QStringLiteral("; "));
}

// Clicks CONNECT and waits until the server has the session's join and the button offers
// DISCONNECT. Empty when so, else which step did not come, with what the dialog showed.
inline QString connectTo(RemoteSupportDialog *dialog, FakeSupportServer &server)
{
    QTest::mouseClick(widget(dialog, "connectBtn"), Qt::LeftButton);
    const auto shown = [dialog] { return messages(dialog).right(400); };
    if (!server.waitForClient())
        return QStringLiteral("no connection reached the server within 10 s of CONNECT; the "
                              "dialog shows: %1")
            .arg(shown());
    if (!server.waitForJoin().has_value())
        return QStringLiteral("the session connected but sent no join within 10 s; the dialog "
                              "shows: %1")
            .arg(shown());
    const auto text = [dialog] { return widget(dialog, "connectBtn")->text(); };
    if (!QTest::qWaitFor([&] { return text() == QLatin1String("DISCONNECT"); }, 10000))
        return QStringLiteral("the server has the join, but 10 s later the button still reads "
                              "\"%1\"; the dialog shows: %2")
            .arg(text(), shown());
    return {};
}

// The fake server on a thread of its own, running `script` once the session has joined; it ends
// when the session has gone. What the script finds is its own to report (not through QtTest's
// checks, which belong to the test's thread).
class ServerThread
{
public:
    using Script = std::function<void(FakeSupportServer &)>;

    explicit ServerThread(Script script) : m_script(std::move(script))
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
    // The flag read after the join shows ThreadSanitizer that the thread's work is over: the
    // join itself happens inside Qt, out of its sight.
    ~ServerThread()
    {
        m_thread->wait();
        m_ended.load();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    bool waitListening()
    {
        return QTest::qWaitFor([this] { return m_listening.load() != 0; }, HangBoundMs);
    }
    bool listening() const { return m_listening.load() > 0; }
    bool scriptDone() const { return m_scriptDone; }
    bool finished() const { return m_ended.load() && m_thread->isFinished(); }

private:
    void run()
    {
        serve();
        m_ended = true;
    }
    void serve()
    {
        FakeSupportServer server;
        if (!server.listen(QHostAddress(configuredServer()))) {
            m_listening = -1;
            return;
        }
        m_listening = 1;
        if (server.waitForClient(20000) && server.waitForJoin(20000))
            m_script(server);
        m_scriptDone = true;
        server.waitForDisconnect(HangBound::ms(60000));
    }

    Script m_script;
    std::unique_ptr<QThread> m_thread;
    std::atomic<int> m_listening {0};
    std::atomic<bool> m_scriptDone {false};
    std::atomic<bool> m_ended {false};
};

// The processor time the window's thread spends on the log files' replies themselves: taking each
// request and handing each built reply over (the dialog's sending of it included), summed from
// where the reply's builder tells its stage observer that each begins and ends. Nothing else the
// thread does meanwhile counts: timers, drawing, the socket writing the frame out as the server
// takes it, which all grow with the time the replies take and so with the machine's load. Feed
// it every stage the observer is told of; the building steps, on the reply's own thread, are
// left alone, so it is read on the window's thread only.
class ReplyHandlingCpu
{
public:
    void observe(RemoteSupportLogReply::Stage stage)
    {
        switch (stage) {
        case RemoteSupportLogReply::RequestBegins:
        case RemoteSupportLogReply::HandOverBegins:
            m_begunNs = GuiGapProbe::threadCpuNs();
            break;
        case RemoteSupportLogReply::RequestQueued:
        case RemoteSupportLogReply::HandedOver:
            if (m_begunNs >= 0)
                m_spentNs += GuiGapProbe::threadCpuNs() - m_begunNs;
            m_begunNs = -1;
            if (stage == RemoteSupportLogReply::HandedOver)
                ++m_handedOver;
            else
                ++m_requestsTaken;
            break;
        default:
            break;
        }
    }
    double spentMs() const { return double(m_spentNs) / 1e6; }
    int requestsTaken() const { return m_requestsTaken; }
    int handedOver() const { return m_handedOver; }

private:
    qint64 m_begunNs = -1;
    qint64 m_spentNs = 0;
    int m_requestsTaken = 0;
    int m_handedOver = 0;
};

// Runs the event loop until `done` holds (looked at every few milliseconds) or the time-out.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace SupportRig
