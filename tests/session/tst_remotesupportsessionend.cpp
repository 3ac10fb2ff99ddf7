// The end of a remote-support session, by each way it can end: the server closing, DISCONNECT,
// and the dialog closing. The server first queues slow write-and-verify requests; once the session
// has ended, the unit sees no frame beyond the one at work, and the next session receives no
// result of the ended one (proved by the sentinel request). What the server sent just before it
// closed is still handled, but not passed on.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"

#include "session/remotesupportlogreply.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace SupportRig;
using OskFrameCodec::BodyWriter;

namespace {

constexpr int Colour = SimBus::ColourDisplay;
constexpr int Requests = 30;
constexpr quint32 FirstNumber = 1000;
// Where the requests write, four bytes each, in the colour display's RAM.
constexpr quint32 BaseAddress = 0x300;
constexpr int BytesEach = 4;
// Each reply of the display's RAM is held back this long: a write-and-verify takes two.
constexpr int SlowReplyMs = 40;
constexpr int RamRead = 5;
constexpr int RamWrite = 6;
// The unit holds back its answers to writes this long, beyond the transport's wait, so that each
// write is tried three times and the session ends while one of those tries is at work.
constexpr int HeldWriteMs = 1500;
// The frame at work when the session ends may be followed by one that was already on its way
// to the line; a request that went on would send its further tries.
constexpr int FramesAfterTheEnd = 1;

// Frames the unit received for the session's requests.
int sessionFrames(DeviceSimulator &sim)
{
    int n = 0;
    for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In)) {
        if (frame.size() < 10 || quint8(frame.at(4)) != Colour)
            continue;
        const int command = quint8(frame.at(5)) & 0x3F;
        const quint32 address = quint32(quint8(frame.at(6))) << 16
            | quint32(quint8(frame.at(7))) << 8 | quint8(frame.at(8));
        if ((command == RamRead || command == RamWrite) && address >= BaseAddress
            && address < BaseAddress + Requests * BytesEach)
            ++n;
    }
    return n;
}

QByteArray slowRequests()
{
    QByteArray burst;
    for (int i = 0; i < Requests; ++i) {
        burst += FakeSupportServer::request(VyCmdWriteAndVerify, FirstNumber + i)
                     .int32(Colour)
                     .int32(SimBus::Ram)
                     .uint32(BaseAddress + quint32(i * BytesEach))
                     .int32(BytesEach)
                     .bytes(QByteArray(BytesEach, char('a' + i % 26)))
                     .frame();
    }
    return burst;
}

} // namespace

class tst_RemoteSupportSessionEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RemoteSupportDialog> newSession()
    {
        auto dialog = openSession();
        dialog->setWorker(m_harness.worker);
        return dialog;
    }

    // Ends whatever init() and the test started, however far they came: empty when the session
    // left the server and the worker's thread ended in time, else what did not (it is ended all
    // the same).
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

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        useHosts(8);
        QVERIFY(m_lookup.start());
        QVERIFY(m_server.listen(QHostAddress(configuredServer())));
    }
    void init()
    {
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        // Qt Test calls no cleanup() after a failed init(): what did start is ended here, and the
        // failed start costs this row alone.
        auto endUnlessStarted = qScopeGuard([this] { endSession(); });
        m_debug = std::make_unique<DebugLines>();
        m_sim = std::make_unique<DeviceSimulator>();
        SessionRig::seed(*m_sim, QStringLiteral("12A345678901"));
        const QString started = startSimulated(m_harness, *m_sim);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        for (const int command : {RamRead, RamWrite})
            m_sim->addFault(SimFault::delay(SlowReplyMs, -1).onDevice(Colour).onCommand(command));
        endUnlessStarted.dismiss();
    }
    void cleanup()
    {
        const QString late = endSession();
        QVERIFY2(late.isEmpty(), qPrintable(late));
    }

    void endedSessionLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the server closes") << "server";
        QTest::newRow("DISCONNECT") << "disconnect";
        QTest::newRow("the dialog closes") << "dialog";
    }
    void endedSessionLeavesNothingBehind()
    {
        QFETCH(QString, ending);
        m_sim->addFault(SimFault::delay(HeldWriteMs, -1).onDevice(Colour).onCommand(RamWrite));
        m_dialog = newSession();
        const QString joined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));

        m_server.sendRaw(slowRequests());
        // A request is at work on the line when the session ends.
        QTRY_VERIFY_WITH_TIMEOUT(sessionFrames(*m_sim) >= 1, 10000);

        if (ending == QLatin1String("server")) {
            m_server.closeClient();
            QTRY_VERIFY_WITH_TIMEOUT(messages(m_dialog.get()).endsWith("Connection closed."),
                                     10000);
        } else if (ending == QLatin1String("disconnect")) {
            QCOMPARE(widget(m_dialog.get(), "connectBtn")->text(), QStringLiteral("DISCONNECT"));
            QTest::mouseClick(widget(m_dialog.get(), "connectBtn"), Qt::LeftButton);
        } else {
            ModalResponder responder;
            responder.when("YesNo").clickButton("yesBtn");
            QTest::mouseClick(widget(m_dialog.get(), "closeBtn"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isVisible(), 10000);
            QVERIFY(responder.errors().isEmpty());
            m_dialog.reset();
        }
        const int framesAtEnd = sessionFrames(*m_sim);
        QVERIFY(m_server.waitForDisconnect());

        // The next session starts while the ended one's requests would still be at work.
        if (!m_dialog)
            m_dialog = newSession();
        const QString rejoined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(rejoined.isEmpty(), qPrintable(rejoined));
        const int mark = m_server.receivedCount();
        QVERIFY2(m_server.provesSilenceSince(mark),
                 "the next session received results it did not ask for");

        QVERIFY(m_harness.waitIdle());
        const int framesAfterEnd = sessionFrames(*m_sim) - framesAtEnd;
        // The request at work stops after its frame: no further try, no read-back.
        QVERIFY2(framesAfterEnd <= FramesAfterTheEnd,
                 qPrintable(QStringLiteral("%1 frames reached the unit after the session ended")
                                .arg(framesAfterEnd)));
        QCOMPARE(m_server.receivedCount(), mark + 1);
    }

    // What the server sent just before it closed is still handled: every chat shows, in order,
    // before the note that the connection closed. The session's clock runs a millisecond for each
    // look, so the chats take many slices whatever the machine, and the close arrives while most
    // of them wait.
    void chatsSentJustBeforeACloseAreShown()
    {
        constexpr int Chats = 3000;
        m_dialog = newSession();
        const auto now = std::make_shared<qint64>(0);
        m_dialog->setMonotonicClock([now] { return (*now)++; });
        const QString joined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        QByteArray chats;
        for (int i = 0; i < Chats; ++i) {
            chats += FakeSupportServer::request(VyText, 0)
                         .text(QByteArray("chat ") + QByteArray::number(i))
                         .boolean(false)
                         .frame();
        }
        m_server.sendRaw(chats);
        m_server.closeClient();
        QTRY_VERIFY_WITH_TIMEOUT(messages(m_dialog.get()).endsWith("Connection closed."),
                                 HangBoundMs);
        QCOMPARE(widget(m_dialog.get(), "connectBtn")->text(), QStringLiteral("CONNECT"));

        const QStringList lines = m_debug->lines();
        QStringList shown;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("Rcvd: ")))
                shown.append(line);
        }
        QCOMPARE(shown.size(), Chats);
        for (int i = 0; i < Chats; ++i)
            QCOMPARE(shown.at(i), QStringLiteral("Rcvd: chat %1").arg(i));
        QVERIFY(lines.lastIndexOf(QStringLiteral("Connection closed."))
                > lines.lastIndexOf(shown.last()));
    }

    // A switch of the detail logging that came just before the close is not passed on, though
    // what came with it is still handled: its session is over. A log files' request ahead of it
    // holds the frames behind it until the close has arrived, since its reply, held at its
    // listing, is still being built.
    void loggingSwitchSentJustBeforeACloseIsNotPassedOn()
    {
        m_dialog = newSession();
        QSignalSpy levels(m_dialog.get(), &RemoteSupportDialog::setMessageLevel);
        auto *builder = m_dialog->findChild<RemoteSupportLogReply *>();
        QVERIFY(builder);
        std::mutex mutex;
        std::condition_variable releasing;
        bool released = false;
        std::atomic<bool> listed {false};
        builder->setStageObserver([&](RemoteSupportLogReply::Stage stage, qint64) {
            if (stage != RemoteSupportLogReply::Listing)
                return;
            listed = true;
            std::unique_lock<std::mutex> lock(mutex);
            releasing.wait_for(lock, std::chrono::minutes(2), [&] { return released; });
        });
        // The reply's thread is let go, and has ended, before what it looks at goes.
        const auto release = qScopeGuard([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            releasing.notify_all();
            m_dialog.reset();
        });
        const QString joined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));

        m_server.sendRaw(
            FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1).frame()
            + FakeSupportServer::request(VyCmdEnhancedLogging, 0).boolean(true).frame()
            + FakeSupportServer::request(VyText, 0).text("after").boolean(false).frame());
        QTRY_VERIFY_WITH_TIMEOUT(listed.load(), 20000);
        m_server.closeClient();
        QTRY_VERIFY_WITH_TIMEOUT(messages(m_dialog.get()).endsWith("Connection closed."), 20000);
        QVERIFY(m_debug->contains(QStringLiteral("Rcvd: after")));
        QCOMPARE(levels.count(), 0);
    }

    // The session itself is unharmed: requests of the next one are answered as usual.
    void nextSessionIsAnswered()
    {
        m_dialog = newSession();
        const QString joined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
        m_server.sendRaw(slowRequests());
        QTRY_VERIFY_WITH_TIMEOUT(sessionFrames(*m_sim) >= 1, 10000);
        m_server.closeClient();
        QTRY_VERIFY_WITH_TIMEOUT(messages(m_dialog.get()).endsWith("Connection closed."), 10000);

        const QString rejoined = connectTo(m_dialog.get(), m_server);
        QVERIFY2(rejoined.isEmpty(), qPrintable(rejoined));
        const auto reply = m_server.ask(FakeSupportServer::request(VyCmdWriteAndVerify, 77)
                                            .int32(Colour)
                                            .int32(SimBus::Ram)
                                            .uint32(0x500)
                                            .int32(2)
                                            .bytes("ok"),
                                        77);
        QVERIFY(reply);
        QCOMPARE(reply->type, int(VyResultWriteAndVerify));
        QCOMPARE(reply->parameters.at(0).number, qint64(1));
        QCOMPARE(m_sim->peek(Colour, SimBus::Ram, 0x500, 2), QByteArray("ok"));
    }
};

QTEST_MAIN(tst_RemoteSupportSessionEnd)
#include "tst_remotesupportsessionend.moc"
