// Floods from the support server, end to end: the session dialog, shown, wired to the real device
// worker on the simulated rebreather and connected to the fake support server. A server that
// sends requests and never reads its socket gets no more than a small bound of replies waiting
// for it, and loses the connection when it never reads again; a flood of short chat messages
// leaves the window its turns, so DISCONNECT works during it, and the request behind it is
// answered.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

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
    // fake server.
    bool startSession()
    {
        m_sim = std::make_unique<DeviceSimulator>();
        SessionRig::seed(*m_sim, QStringLiteral("12A345678901"));
        if (!m_sim->start() || !m_harness.start() || !openSimulator(m_harness, *m_sim))
            return false;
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
    // small, so that a short flood shows what the session itself holds.
    void stopReading()
    {
        m_server.pauseReading();
        m_dialog->m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16384);
    }
    // Floods the session (whose server does not read) until more than MaxUnsentBytes wait to be
    // sent. False if it never comes to that.
    bool floodUntilHeld(Flood &flood)
    {
        constexpr int MostRequests = 2000000;
        while (m_dialog->m_socket->bytesToWrite() <= RemoteSupportDialog::MaxUnsentBytes) {
            if (flood.sent >= MostRequests || !m_server.hasClient())
                return false;
            const int taken = m_debug->countStarting("Rcvd from Remote Support");
            if (flood.sent - taken < flood.ahead - flood.batch)
                sendAhead(flood, taken);
            QTest::qWait(1);
        }
        return true;
    }

    LookupResponder m_lookup;
    WorkerHarness m_harness;
    FakeSupportServer m_server;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<RemoteSupportDialog> m_dialog;
    std::unique_ptr<DebugLines> m_debug;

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
        m_debug = std::make_unique<DebugLines>();
        QVERIFY(startSession());
    }
    void cleanup()
    {
        m_dialog.reset();
        // A test that failed while the server was not reading leaves it reading again.
        m_server.resumeReading();
        const bool disconnected = m_server.waitForDisconnect();
        m_harness.stop();
        m_sim.reset();
        m_debug.reset();
        QVERIFY(disconnected);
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
        QVERIFY(floodUntilHeld(flood));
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
            QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + 2 * flood.sent, 240000);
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
            QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + flood.sent, 240000);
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

    // A server that takes none of what waits for it loses the connection after
    // UnsentStallTimeoutMs, with a message that says why; one that reads again before then keeps
    // it and gets every reply. The session's clock is the test's.
    void serverThatStopsReading_data()
    {
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("never reads again") << false;
        QTest::newRow("reads again in time") << true;
    }
    void serverThatStopsReading()
    {
        QFETCH(bool, readsAgain);
        const auto now = std::make_shared<qint64>(0);
        m_dialog->setMonotonicClock([now] { return *now; });
        const int mark = m_server.receivedCount();
        stopReading();
        Flood flood;
        QVERIFY(floodUntilHeld(flood));
        // Not before the time-out: a few of its checks pass without effect.
        *now += RemoteSupportDialog::UnsentStallTimeoutMs - 1;
        QTest::qWait(3 * RemoteSupportDialog::UnsentCheckMs);
        QCOMPARE(m_dialog->m_socket->state(), QAbstractSocket::ConnectedState);

        const QString stalled = QStringLiteral(
            "Vy Remote Support has stopped receiving: nothing sent to it was taken for 60 "
            "seconds, so the connection is closed.");
        if (!readsAgain) {
            *now += 1;
            QTRY_VERIFY_WITH_TIMEOUT(messages(m_dialog.get()).endsWith("Connection closed."),
                                     10000);
            const QStringList lines = messages(m_dialog.get()).split('\n');
            QVERIFY(lines.at(lines.size() - 2).endsWith(stalled));
            QCOMPARE(widget(m_dialog.get(), "connectBtn")->text(), QStringLiteral("CONNECT"));
            // What waited for the server went with the connection.
            QCOMPARE(m_dialog->m_socket->bytesToWrite(), 0);
            m_server.resumeReading();
            QVERIFY(m_server.waitForDisconnect());
            return;
        }
        m_server.resumeReading();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.receivedCount(), mark + flood.sent, 240000);
        *now += RemoteSupportDialog::UnsentStallTimeoutMs;
        QTest::qWait(3 * RemoteSupportDialog::UnsentCheckMs);
        QVERIFY(m_server.ask(request(VyCmdIsDevicePresent, 1).int32(Colour), 1));
        QVERIFY(!messages(m_dialog.get()).contains(stalled));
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
        QVERIFY(m_server.waitForDisconnect(120000));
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
        const auto reply = m_server.ask(read(951, Colour, SimBus::Eeprom, 0, 16), 951, -1, 600000);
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
