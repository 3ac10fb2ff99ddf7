// Floods from the support server, end to end: the session dialog, shown, wired to the real device
// worker on the simulated rebreather and connected to the fake support server. A server that
// sends requests and never reads its socket gets no more than a small bound of replies waiting
// for it, and loses the connection when it takes nothing for a while, whatever made the bytes
// wait; one that reads slowly keeps it, also when its system shows what it reads only once a
// minute or two; a flood of short chat messages leaves the window its turns, so DISCONNECT works
// during it, and the request behind it is answered.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/hangbound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#endif

using namespace SupportRig;
using OskFrameCodec::BodyWriter;

namespace {

constexpr int Colour = SimBus::ColourDisplay;
// The log file the floods of log-file requests ask for.
constexpr int LogFileBytes = 64 * 1024;
// How long a slow unit takes to answer (within the transport's wait).
constexpr int SlowUnitMs = 150;
// Chat messages of one character in a flood.
constexpr int ChatFlood = 200000;
// Those of the flood behind which a request waits.
constexpr int ChatFloodBeforeRequest = 20000;
// The system's receive buffer of a server that stops reading, fixed so that what the server's
// system takes for it stays bounded too.
constexpr int StoppedReceiveBufferBytes = 64 * 1024;
// A log file larger than every buffer between the session and a server that takes nothing.
constexpr int LargeLogFileBytes = 4 * 1024 * 1024;
// The session's system send buffer in front of a slow reader.
constexpr int LargeSendBufferBytes = 1024 * 1024;
// The slow reader's own receive buffer: its system opens the window again once half of it is
// free, so a small one makes what it reads show within seconds.
constexpr int SlowReaderReceiveBufferBytes = 8192;
// How much faster than the test's the session's clock runs in front of a slow reader.
constexpr qint64 ClockSpeedUp = 10;
// A server that reads a little at a time: what it takes for each second of the session's clock,
// for how long, and its receive buffer, fixed at what the system makes of it by default (128 KiB,
// the system doubling what it is asked for), so that what the test sees does not depend on the
// machine's settings.
constexpr qint64 TrickleBytes = 1024;
constexpr qint64 TrickleMs = 5 * 60 * 1000;
constexpr int TrickleReceiveBufferBytes = 64 * 1024;

BodyWriter request(qint32 type, quint32 number)
{
    return FakeSupportServer::request(type, number);
}

BodyWriter read(quint32 number, int device, int memory, quint32 address, int length,
                qint32 type = VyCmdRead)
{
    return request(type, number).int32(device).int32(memory).uint32(address).int32(length);
}

} // namespace

class tst_RemoteSupportFlood : public QObject
{
    Q_OBJECT

private:
    // The worker connected to a simulated colour rig, a session wired to it and connected to the
    // fake server. Empty when so, else the step that failed.
    QString startSession()
    {
        m_sim = std::make_unique<DeviceSimulator>();
        SessionRig::seed(*m_sim, QStringLiteral("12A345678901"));
        if (const QString started = startSimulated(m_harness, *m_sim); !started.isEmpty())
            return started;
        m_dialog = openSession();
        m_dialog->setWorker(m_harness.worker);
        return connectTo(m_dialog.get(), m_server);
    }

    // A server's flood of requests, numbered from 10000: kept `ahead` requests in front of what
    // the session has taken, topped up once it falls `batch` short.
    struct Flood
    {
        std::function<QByteArray(quint32)> make
            = [](quint32 n) { return request(VyCmdIsDevicePresent, n).int32(Colour).frame(); };
        int batch = 100;
        int ahead = 1000;
        int sent = 0;
    };
    void sendAhead(Flood &flood, int taken)
    {
        QByteArray frames;
        for (; flood.sent < taken + flood.ahead; ++flood.sent)
            frames += flood.make(10000 + quint32(flood.sent));
        m_server.sendRaw(frames);
    }
    // The server stops reading. The system's send buffer of the session's connection is made
    // small, so that a short flood shows what the session itself holds, and the server's receive
    // buffer is fixed, so that its system does not go on taking what its reader does not.
    void stopReading(int sendBufferBytes = 16384,
                     int receiveBufferBytes = StoppedReceiveBufferBytes)
    {
        m_server.pauseReading();
        m_server.setReceiveBufferSize(receiveBufferBytes);
        m_dialog->m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                            sendBufferBytes);
    }
    // What the session's connection holds that the server's end has not taken, by the test's own
    // count: the socket's bytes to write and the system's unacknowledged bytes.
    qint64 notTakenYet() const
    {
        qint64 queued = m_dialog->m_socket->bytesToWrite();
#ifdef Q_OS_LINUX
        int inSystem = 0;
        if (::ioctl(int(m_dialog->m_socket->socketDescriptor()), SIOCOUTQ, &inSystem) == 0)
            queued += inSystem;
#endif
        return queued;
    }
    // Whether the systems are done with what the server's last read let through, by the test's
    // own look at the session's: every byte its system sent has been acknowledged, or the server's
    // end has since said it has no room at all (it dropped what came, for want of memory).
    bool exchangeSettled() const
    {
#ifdef Q_OS_LINUX
        int queued = 0;
        int unsent = 0;
        tcp_info info {};
        socklen_t length = sizeof info;
        const int descriptor = int(m_dialog->m_socket->socketDescriptor());
        if (::ioctl(descriptor, SIOCOUTQ, &queued) != 0
            || ::ioctl(descriptor, SIOCOUTQNSD, &unsent) != 0)
            return true;
        if (queued == unsent)
            return true;
        return ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
            && length >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd
            && info.tcpi_snd_wnd == 0;
#else
        return true;
#endif
    }
    // The session's clock is the test's from here on.
    void takeClock()
    {
        m_now = std::make_shared<qint64>(0);
        m_dialog->setMonotonicClock([now = m_now] { return *now; });
    }
    // Sets the session's clock and has it look at what it sent (its own timer looks too, on the
    // same clock).
    void lookAt(qint64 at)
    {
        *m_now = at;
        m_dialog->checkUnsentProgress();
    }
    bool connected() const
    {
        return m_dialog->m_socket->state() == QAbstractSocket::ConnectedState;
    }
    // What the session knows of its sending, and what the systems hold, for a failure's message.
    QString sendingState() const
    {
        return QStringLiteral("session clock %1 ms, last progress at %2 ms, %3 of %4 bytes sent "
                              "taken by the server, %5 not taken by the test's count, the "
                              "server's end %6, the systems %7")
            .arg(*m_now)
            .arg(m_dialog->m_lastSendProgress)
            .arg(m_dialog->m_takenBytes)
            .arg(m_dialog->m_sentBytes)
            .arg(notTakenYet())
            .arg(m_dialog->m_noRoomSeen ? QStringLiteral("seen with no room")
                                        : QStringLiteral("not seen with no room"))
            .arg(exchangeSettled() ? QStringLiteral("settled") : QStringLiteral("not settled"));
    }
    // The last lines of the message area.
    QString lastMessages() const
    {
        const QStringList lines = messages(m_dialog.get()).split('\n');
        return lines.mid(qMax(0, int(lines.size()) - 2)).join(QStringLiteral(" | "));
    }
    // For a server that takes nothing more: once the systems are done with what the server's end
    // had room for (every byte the session's system sent is acknowledged, or the server's end has
    // said it has no room at all) and the session's own look finds that end with no room, the
    // connection stands until FullServerStallTimeoutMs after the server last took anything, and is
    // closed then, with a message that says why. The session's clock stands still while the
    // systems settle: they acknowledge in their own time, which on a loaded machine may come well
    // after the test's last turn of the event loop, and a clock that ran on meanwhile would count
    // that wait against the server. Should the server's system still take something later, the
    // time counts from then. Empty when the connection is cut so, else what happened instead.
    QString cutOnceNothingIsTaken()
    {
        constexpr int Attempts = 20;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            // Read once, and named as the bound that was waited.
            const int bound = HangBoundMs;
            const bool settled = QTest::qWaitFor(
                [&] {
                    lookAt(*m_now);
                    return !connected() || (exchangeSettled() && m_dialog->m_noRoomSeen);
                },
                bound);
            if (!connected())
                return QStringLiteral("the connection was closed before the server's end was "
                                      "full, at %1 ms on the session's clock: %2")
                    .arg(*m_now)
                    .arg(lastMessages());
            if (!settled)
                return QStringLiteral("the server's end was not seen full within %1 s: %2")
                    .arg(bound / 1000)
                    .arg(sendingState());
            const qint64 last = m_dialog->m_lastSendProgress;
            lookAt(last + RemoteSupportDialog::FullServerStallTimeoutMs - 1);
            if (m_dialog->m_lastSendProgress != last)
                continue;
            if (!connected())
                return QStringLiteral("cut %1 ms after the server last took something, before "
                                      "FullServerStallTimeoutMs (%2 ms): %3")
                    .arg(*m_now - last)
                    .arg(RemoteSupportDialog::FullServerStallTimeoutMs)
                    .arg(lastMessages());
            lookAt(last + RemoteSupportDialog::FullServerStallTimeoutMs);
            if (connected()) {
                if (m_dialog->m_lastSendProgress != last)
                    continue;
                return QStringLiteral("still connected FullServerStallTimeoutMs after the server "
                                      "last took something: %1")
                    .arg(sendingState());
            }
            const QString stalled = QStringLiteral(
                "Vy Remote Support has stopped receiving: it has made no room for anything more "
                "for 180 seconds, so the connection is closed.");
            const QStringList lines = messages(m_dialog.get()).split('\n');
            if (lines.size() < 2 || !lines.last().endsWith("Connection closed.")
                || !lines.at(lines.size() - 2).endsWith(stalled))
                return QStringLiteral("cut on time, but the message area ends \"%1\"")
                    .arg(lastMessages());
            const QString button = widget(m_dialog.get(), "connectBtn")->text();
            if (button != QLatin1String("CONNECT"))
                return QStringLiteral("cut on time, but the button reads \"%1\"").arg(button);
            // What waited for the server went with the connection.
            if (const qint64 waiting = m_dialog->m_socket->bytesToWrite(); waiting != 0)
                return QStringLiteral("cut on time, but %1 bytes still wait to be written")
                    .arg(waiting);
            return {};
        }
        return QStringLiteral("the server's end took something again in each of %1 attempts: %2")
            .arg(Attempts)
            .arg(sendingState());
    }
    // A log file of `bytes` alone in the diagnostic folder; empty on failure.
    QByteArray writeLogFile(int bytes)
    {
        const QString folderPath
            = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (!QDir(folderPath).removeRecursively() || !QDir().mkpath(folderPath))
            return {};
        QByteArray log;
        log.reserve(bytes);
        for (int i = 0; i < bytes; ++i)
            log.append(char(i * 13 / 7));
        QFile file(QDir(folderPath).filePath("big.log"));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            return {};
        return log;
    }
    // Floods the session (whose server does not read) until more than MaxUnsentBytes wait to be
    // sent. Empty when it comes to that, else why it did not.
    QString floodUntilHeld(Flood &flood)
    {
        constexpr int MostRequests = 2000000;
        while (m_dialog->m_socket->bytesToWrite() <= RemoteSupportDialog::MaxUnsentBytes) {
            if (flood.sent >= MostRequests)
                return QStringLiteral("%1 requests sent, and still only %2 bytes wait to be sent")
                    .arg(flood.sent)
                    .arg(m_dialog->m_socket->bytesToWrite());
            if (!m_server.hasClient())
                return QStringLiteral("the session left the server after %1 requests: %2")
                    .arg(flood.sent)
                    .arg(messages(m_dialog.get()).right(300));
            const int taken = m_debug->countStarting("Rcvd from Remote Support");
            if (flood.sent - taken < flood.ahead - flood.batch)
                sendAhead(flood, taken);
            QTest::qWait(1);
        }
        return {};
    }

    // Floods on (the session's clock being the test's) until the session's look finds the
    // server's end with no room and the systems are done with what it had room for. The session
    // can hold frames back before that: on a loaded machine its system may not have handed on, or
    // had acknowledged, what the server's end has room for by the time more than MaxUnsentBytes
    // wait. Empty when the end is full, else why it did not come to that.
    QString floodUntilServerEndFull(Flood &flood)
    {
        const int bound = HangBoundMs; // read once, and named as the bound that was waited
        const bool full = QTest::qWaitFor(
            [&] {
                lookAt(*m_now);
                if (!m_server.hasClient() || (m_dialog->m_noRoomSeen && exchangeSettled()))
                    return true;
                const int taken = m_debug->countStarting("Rcvd from Remote Support");
                if (flood.sent - taken < flood.ahead - flood.batch)
                    sendAhead(flood, taken);
                return false;
            },
            bound);
        if (!m_server.hasClient())
            return QStringLiteral("the session left the server after %1 requests: %2")
                .arg(flood.sent)
                .arg(lastMessages());
        if (!full)
            return QStringLiteral("after %1 requests the server's end was not seen full within "
                                  "%2 s: %3")
                .arg(flood.sent)
                .arg(bound / 1000)
                .arg(sendingState());
        return {};
    }

    // Ends whatever startSession() and init() started, however far they came: empty when the
    // session left the server and the worker's thread ended in time, else what did not (it is
    // ended all the same).
    QString endSession()
    {
        return SupportRig::endSession(m_dialog, m_server, m_harness, m_sim, m_debug);
    }

    LookupResponder m_lookup;
    WorkerHarness m_harness;
    FakeSupportServer m_server;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<RemoteSupportDialog> m_dialog;
    std::unique_ptr<DebugLines> m_debug;
    std::shared_ptr<qint64> m_now;

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        useHosts(10);
        QVERIFY(m_lookup.start());
        QVERIFY(m_server.listen(QHostAddress(configuredServer())));
    }
    void init()
    {
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        // Qt Test calls no cleanup() after a failed init(): a session that did not start is ended
        // here, and costs this row alone.
        auto endUnlessStarted = qScopeGuard([this] { endSession(); });
        m_debug = std::make_unique<DebugLines>();
        const QString started = startSession();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        endUnlessStarted.dismiss();
    }
    void cleanup()
    {
        const QString late = endSession();
        QVERIFY2(late.isEmpty(), qPrintable(late));
    }

    // A server that sends requests and never reads its socket gets no more than a small bound of
    // replies waiting for it, however long it goes on: the session stops taking its requests while
    // more than MaxUnsentBytes wait (so TCP holds the server back), and once the server reads again
    // every request is answered. The flood goes on until the system's socket buffers are full and
    // the session holds back, and then on; what may wait besides the bound is what one request
    // adds, and for device requests the results of those in flight.
    void unsentRepliesStayBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("allowance");
        const qint64 inFlight = RemoteSupportDialog::MaxRequestsInFlight + 1;
        QTest::newRow("block reads, most beyond the requests in flight")
            << "blocks" << inFlight * (32 * 64 + 256);
        QTest::newRow("reads of a slow unit, refused beyond the requests in flight")
            << "refusals" << inFlight * 256;
        QTest::newRow("log files") << "logs" << qint64(LogFileBytes + 512);
    }
    void unsentRepliesStayBounded()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, allowance);
        Flood flood;
        const QString folderPath
            = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QByteArray log;
        if (kind == QLatin1String("blocks")) {
            flood.make = [](quint32 n) {
                return read(n, Colour, SimBus::Profile, 0x10000, 32, VyCmdReadBlocks).frame();
            };
        } else if (kind == QLatin1String("refusals")) {
            // A slow unit: the worker gets through a few reads a second, so nearly all of them
            // are beyond the requests in flight and refused at once.
            m_sim->addFault(SimFault::delay(SlowUnitMs, -1).onDevice(Colour));
            flood.make = [](quint32 n) { return read(n, Colour, SimBus::Eeprom, 0, 16).frame(); };
        } else {
            QVERIFY(QDir(folderPath).removeRecursively());
            QVERIFY(QDir().mkpath(folderPath));
            for (int i = 0; i < LogFileBytes; ++i)
                log.append(char(i * 13 / 7));
            QFile file(QDir(folderPath).filePath("big.log"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(log), log.size());
            file.close();
            flood.make = [](quint32 n) { return request(VyCmdRequestLogs, n).int32(0).frame(); };
            flood.batch = 2;
            flood.ahead = 8;
        }

        const int mark = m_server.receivedCount();
        stopReading();
        // What waits to be sent, looked at after every step of the event loop.
        qint64 most = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, this,
                [&] { most = qMax(most, m_dialog->m_socket->bytesToWrite()); });
        look.start(0);
        const QString held = floodUntilHeld(flood);
        QVERIFY2(held.isEmpty(), qPrintable(held));
        // The server goes on sending a while longer, always ahead of what the session takes.
        QElapsedTimer sustained;
        sustained.start();
        while (sustained.elapsed() < 1000) {
            sendAhead(flood, m_debug->countStarting("Rcvd from Remote Support"));
            QTest::qWait(10);
        }
        look.stop();
        most = qMax(most, m_dialog->m_socket->bytesToWrite());
        QVERIFY2(most <= RemoteSupportDialog::MaxUnsentBytes + allowance,
                 qPrintable(QStringLiteral("%1 bytes waited to be sent").arg(most)));
        QVERIFY(m_debug->countStarting("Rcvd from Remote Support") < flood.sent);

        // Once the server reads, the rest of the flood is taken and answered.
        m_server.resumeReading();
        if (kind == QLatin1String("logs")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + 2 * flood.sent,
                                      HangBound::tryMs(240000));
            for (int i = mark; i < mark + 2 * flood.sent; ++i) {
                const OskFrameCodec::Frame &frame = m_server.received().at(i).frame;
                QCOMPARE(
                    frame.type,
                    int((i - mark) % 2 == 0 ? VyResultRequestLogsInProgress : VyResultRequestLogs));
                if (frame.type == VyResultRequestLogs)
                    QCOMPARE(frame.parameters.at(3).bytes, log);
            }
            QVERIFY(QDir(folderPath).removeRecursively());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + flood.sent,
                                      HangBound::tryMs(240000));
            QSet<quint32> answered;
            quint32 lastRefused = 0;
            int refused = 0;
            for (int i = mark; i < mark + flood.sent; ++i) {
                const OskFrameCodec::Frame &frame = m_server.received().at(i).frame;
                answered.insert(frame.messageNumber);
                // Refusals go out as their requests are taken, so in the requests' order.
                if (frame.parameters.at(0).number == 0) {
                    QVERIFY(frame.messageNumber > lastRefused);
                    lastRefused = frame.messageNumber;
                    ++refused;
                }
            }
            QCOMPARE(answered.size(), flood.sent);
            if (kind == QLatin1String("refusals"))
                QVERIFY2(refused > flood.sent / 2, qPrintable(QString::number(refused)));
        }
        QVERIFY(m_server.provesSilenceSince(m_server.receivedCount()));
    }

    // A server that takes none of what waits for it, its end seen with no room for more, loses the
    // connection FullServerStallTimeoutMs after it last took something, with a message that says
    // why; one that reads again before UnsentStallTimeoutMs has passed keeps it and gets every
    // reply. The session's clock is the test's.
    void serverThatStopsReading_data()
    {
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("never reads again") << false;
        QTest::newRow("reads again in time") << true;
    }
    void serverThatStopsReading()
    {
        QFETCH(bool, readsAgain);
        takeClock();
        const int mark = m_server.receivedCount();
        stopReading();
        Flood flood;
        const QString held = floodUntilHeld(flood);
        QVERIFY2(held.isEmpty(), qPrintable(held));
        if (!readsAgain) {
            const QString full = floodUntilServerEndFull(flood);
            QVERIFY2(full.isEmpty(), qPrintable(full));
            const QString cut = cutOnceNothingIsTaken();
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
            m_server.resumeReading();
            QVERIFY(m_server.waitForDisconnect());
            return;
        }
        // Not before the time-out.
        lookAt(*m_now + RemoteSupportDialog::UnsentStallTimeoutMs - 1);
        QVERIFY(connected());
        m_server.resumeReading();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + flood.sent,
                                  HangBound::tryMs(240000));
        // The server's system has acknowledged it all, which it may do a while after its reader
        // took the last reply: the session's looks below then find nothing waiting.
        QTRY_COMPARE_WITH_TIMEOUT(notTakenYet(), qint64(0), HangBoundMs);
        lookAt(*m_now + RemoteSupportDialog::UnsentStallTimeoutMs);
        lookAt(*m_now + RemoteSupportDialog::UnsentStallTimeoutMs);
        QVERIFY(connected());
        QVERIFY(m_server.ask(request(VyCmdIsDevicePresent, 1).int32(Colour), 1));
        QVERIFY(!messages(m_dialog.get()).contains("has stopped receiving"));
    }

    // The replies of the requests in flight can leave bytes waiting after the last frame was
    // taken, with no frame behind them to be held: a server that sends a few block reads, then
    // nothing, and takes nothing of their replies loses the connection all the same. The systems'
    // buffers are made as small as they go, so that the replies do not fit in them.
    void serverThatTakesNothingOfTheRepliesInFlight()
    {
        takeClock();
        stopReading(1, 1);
        QByteArray reads;
        for (int i = 0; i < RemoteSupportDialog::MaxRequestsInFlight; ++i)
            reads += read(100 + quint32(i), Colour, SimBus::Profile, 0x10000, 32, VyCmdReadBlocks)
                         .frame();
        m_server.sendRaw(reads);
        QTRY_COMPARE_WITH_TIMEOUT(m_debug->countStarting("Sent to support server - "),
                                  RemoteSupportDialog::MaxRequestsInFlight, HangBoundMs);
        QVERIFY(notTakenYet() > 0);
        const QString cut = cutOnceNothingIsTaken();
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        m_server.resumeReading();
        QVERIFY(m_server.waitForDisconnect());
    }

    // A server that reads 1 KiB a second through a large system send buffer keeps its session,
    // though the socket sees room again only once a third of that buffer is free; when it then
    // takes nothing it loses the connection a minute later. The session's clock runs
    // ClockSpeedUp times as fast as the test's, and the server reads as fast in proportion: what
    // the server's system acknowledges, and when, is the system's own doing, in real time.
    void serverThatReadsSlowly()
    {
        const QByteArray log = writeLogFile(LargeLogFileBytes);
        QVERIFY(!log.isEmpty());
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_dialog->setMonotonicClock([elapsed] { return elapsed->elapsed() * ClockSpeedUp; });
        stopReading(LargeSendBufferBytes, SlowReaderReceiveBufferBytes);
        // The reply and a request behind it, which waits while the reply is not taken.
        m_server.send(request(VyCmdRequestLogs, 0).int32(1));
        m_server.send(request(VyCmdIsDevicePresent, 1).int32(Colour));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_debug->contains("Sent to Remote Support - VyResultRequestLogs: 1 Files"),
            HangBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->m_framesHeld, 10000);

        // 1 KiB for each second of the session's clock, until twice the time-out has passed.
        const qint64 start = elapsed->elapsed() * ClockSpeedUp;
        const qint64 before = notTakenYet();
        qint64 read = 0;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            const qint64 due = (elapsed->elapsed() * ClockSpeedUp - start) / 1000 * 1024;
            if (due > read)
                read += m_server.takeSome(due - read);
        });
        reader.start(1000 / ClockSpeedUp);
        const qint64 readingEnd = start + 2 * RemoteSupportDialog::UnsentStallTimeoutMs;
        QVERIFY(QTest::qWaitFor(
            [&] { return !connected() || elapsed->elapsed() * ClockSpeedUp >= readingEnd; },
            int(readingEnd / ClockSpeedUp) + 60000));
        reader.stop();
        QVERIFY2(connected(), qPrintable(QStringLiteral("cut after %1 bytes read in %2 s")
                                             .arg(read)
                                             .arg((m_dialog->m_clock() - start) / 1000)));
        // The server took what it read, by the test's own count.
        QVERIFY(read > 0);
        QVERIFY(notTakenYet() < before);
        QVERIFY(m_dialog->m_framesHeld);

        // Now it takes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            !connected(),
            HangBound::tryMs(
                int(3 * RemoteSupportDialog::FullServerStallTimeoutMs / ClockSpeedUp)));
        QVERIFY(messages(m_dialog.get()).contains("has stopped receiving"));
        QVERIFY(messages(m_dialog.get()).endsWith("Connection closed."));
        m_server.resumeReading();
        QVERIFY(m_server.waitForDisconnect());
    }

    // A server that takes a little at a time, 1 KiB for each second of the session's clock, keeps
    // its session for minutes, and nothing says it took none; once it takes nothing more it loses
    // the connection. Its system holds what it acknowledged and makes room again only once its
    // reader has taken a whole piece of that (over loopback, nearly all it holds), so for a minute
    // and more at a time nothing of what it reads shows to the session. The session's system keeps
    // its own buffers, as a user's does. The clock goes on a second at a time once what the
    // server's read let through has been acknowledged.
    void serverThatTakesALittleAtATime()
    {
        QVERIFY(!writeLogFile(LargeLogFileBytes).isEmpty());
        takeClock();
        m_server.pauseReading();
        m_server.setReceiveBufferSize(TrickleReceiveBufferBytes);
        m_server.send(request(VyCmdRequestLogs, 0).int32(1));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_debug->contains("Sent to Remote Support - VyResultRequestLogs: 1 Files"),
            HangBoundMs);

        const qint64 start = *m_now;
        const qint64 before = notTakenYet();
        qint64 read = 0;
        qint64 lastProgress = m_dialog->m_lastSendProgress;
        qint64 longestWithoutProgress = 0;
        while (*m_now - start < TrickleMs && connected()) {
            read += m_server.takeSome(TrickleBytes);
            QCoreApplication::processEvents();
            QVERIFY(QTest::qWaitFor([&] { return exchangeSettled(); }, HangBound::ms(60000)));
            lookAt(*m_now + 1000);
            if (m_dialog->m_lastSendProgress != lastProgress) {
                longestWithoutProgress
                    = qMax(longestWithoutProgress, m_dialog->m_lastSendProgress - lastProgress);
                lastProgress = m_dialog->m_lastSendProgress;
            }
        }
        qInfo("%lld bytes read in %lld s; the session saw them taken %lld s apart at most", read,
              (*m_now - start) / 1000, qMax(longestWithoutProgress, *m_now - lastProgress) / 1000);
        QVERIFY2(connected(),
                 qPrintable(QStringLiteral("cut after %1 bytes read in %2 s")
                                .arg(read)
                                .arg((*m_now - start) / 1000)));
        QVERIFY(!messages(m_dialog.get()).contains("has stopped receiving"));
        QCOMPARE(m_debug->countStarting("Remote support: the server"), 0);
        // The server took what it read, by the test's own count.
        QVERIFY(read > 0);
        QVERIFY(notTakenYet() < before);

        // Now it takes nothing.
        const QString cut = cutOnceNothingIsTaken();
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        m_server.resumeReading();
        QVERIFY(m_server.waitForDisconnect());
    }

    // The frames of one read are handled a slice at a time, with the event loop's turn between
    // slices: DISCONNECT pressed during a flood of short chats takes effect within a slice or two,
    // and nothing of the flood after it, nor the request behind it, is acted on. The session's
    // clock runs a millisecond for each look, so a slice is a few frames whatever the machine.
    void disconnectDuringAChatFlood()
    {
        const auto now = std::make_shared<qint64>(0);
        m_dialog->setMonotonicClock([now] { return (*now)++; });
        const QByteArray chat = request(VyText, 0).text("c").boolean(false).frame();
        QByteArray flood;
        flood.reserve(chat.size() * ChatFlood + 256);
        for (int i = 0; i < ChatFlood; ++i)
            flood += chat;
        flood += read(950, Colour, SimBus::Eeprom, 0, 16).frame();

        // The press comes through the event loop, as the user's does, while a chat early in the
        // flood is being handled.
        constexpr int PressedAt = 10;
        std::atomic<int> shown {0};
        QPushButton *button = widget<QPushButton>(m_dialog.get(), "connectBtn");
        m_debug->watch([&](const QString &line) {
            if (line == QLatin1String("Rcvd: c") && ++shown == PressedAt)
                QMetaObject::invokeMethod(
                    button, [button] { QTest::mouseClick(button, Qt::LeftButton); },
                    Qt::QueuedConnection);
        });
        m_server.sendRaw(flood);
        QVERIFY(m_server.waitForDisconnect(HangBound::ms(120000)));
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("CONNECT"), 10000);
        m_debug->watch(nullptr);
        QVERIFY(m_debug->contains("User disconnected from the support server"));
        const int afterPress = shown - PressedAt;
        QVERIFY2(
            afterPress <= 2 * RemoteSupportDialog::FrameSliceMs + 2,
            qPrintable(QStringLiteral("%1 chats were handled after the press").arg(afterPress)));
        QCOMPARE(m_debug->countStarting("Rcvd from Remote Support - (000950)"), 0);
        for (const FakeSupportServer::Received &entry : m_server.received())
            QVERIFY(entry.frame.messageNumber != 950);
    }

    // The request behind a flood of short chats is answered, after every chat of the flood, in
    // order, and the message area keeps its bounds.
    void requestBehindAChatFloodIsAnswered()
    {
        const QByteArray chat = request(VyText, 0).text("c").boolean(false).frame();
        QByteArray flood;
        flood.reserve(chat.size() * ChatFloodBeforeRequest);
        for (int i = 0; i < ChatFloodBeforeRequest; ++i)
            flood += chat;
        m_server.sendRaw(flood);
        const auto reply = m_server.ask(read(951, Colour, SimBus::Eeprom, 0, 16), 951, -1,
                                        HangBound::ms(600000));
        QVERIFY(reply);
        QCOMPARE(reply->parameters.at(0).number, qint64(1));
        QCOMPARE(reply->parameters.at(4).bytes.size(), 16);
        const QStringList lines = m_debug->lines();
        const qsizetype request = lines.indexOf(QRegularExpression(
            QStringLiteral("^Rcvd from Remote Support - \\(000951\\) VyCmdRead:.*")));
        QVERIFY(request > 0);
        QCOMPARE(lines.mid(0, request).count(QStringLiteral("Rcvd: c")), ChatFloodBeforeRequest);
        const QTextDocument *document
            = widget<QPlainTextEdit>(m_dialog.get(), "messagesEdit")->document();
        QVERIFY(document->blockCount() <= RemoteSupportDialog::MaxShownLines);
        QVERIFY(document->lastBlock().text().endsWith("Rcvd: c"));
    }
};

QTEST_MAIN(tst_RemoteSupportFlood)
#include "tst_remotesupportflood.moc"
