// The log files' reply against the window's thread, end to end: the session dialog, shown, and a
// fake support server on a thread of its own (so that what it does to take the large replies, and
// check them, is not counted as the window's). A server that asks for all the log files again as
// soon as each reply has arrived leaves the window its turns; DISCONNECT pressed while a reply is
// being built ends the session at once, and the reply never goes.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace SupportRig;

namespace {

// Log files in the diagnostic folder, and their size.
constexpr int LogFiles = 3;
constexpr int LogFileBytes = 2 * 1024 * 1024;
// All-log requests, each sent as soon as the reply to the one before has arrived.
constexpr int Requests = 4;
// The longest the window's thread may go without a turn of its event loop while the replies are
// built: a few frames at 60 Hz, with room for a loaded machine and a sanitizer build. Building one
// reply on the window's thread holds it for seconds.
constexpr qint64 MaxStretchMs = 150;
constexpr int ReplyTimeoutMs = 120000;

// The log files, named "logN.log", N from 0, each of its own bytes. False on failure.
bool writeLogFiles(QList<QByteArray> *contents)
{
    const QString folderPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!QDir(folderPath).removeRecursively() || !QDir().mkpath(folderPath))
        return false;
    for (int n = 0; n < LogFiles; ++n) {
        QByteArray log(LogFileBytes, Qt::Uninitialized);
        for (int i = 0; i < LogFileBytes; ++i)
            log[i] = char((i * (n + 3)) / 7);
        QFile file(QDir(folderPath).filePath(QStringLiteral("log%1.log").arg(n)));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            return false;
        contents->append(log);
    }
    return true;
}

} // namespace

class tst_RemoteSupportLogReplies : public QObject
{
    Q_OBJECT

private:
    LookupResponder m_lookup;
    std::unique_ptr<DebugLines> m_debug;
    QList<QByteArray> m_logs;

    static QString connectText(RemoteSupportDialog *dialog)
    {
        return widget<QPushButton>(dialog, "connectBtn")->text();
    }
    bool connectSession(RemoteSupportDialog *dialog)
    {
        QTest::mouseClick(widget(dialog, "connectBtn"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return connectText(dialog) == QLatin1String("DISCONNECT"); },
                               20000);
    }

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        useHosts(14);
        QVERIFY(m_lookup.start());
        QVERIFY(writeLogFiles(&m_logs));
    }
    void init()
    {
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        m_debug = std::make_unique<DebugLines>();
    }
    void cleanup() { m_debug.reset(); }
    void cleanupTestCase()
    {
        QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                    .removeRecursively());
    }

    // Each request's reply carries every file, newest first, whole; meanwhile the window's thread
    // never goes long without its turn.
    void repeatedAllLogRequestsLeaveTheWindowItsTurns()
    {
        std::atomic<int> answered {0};
        QString fault;
        const QList<QByteArray> logs = m_logs;
        ServerThread server([&](FakeSupportServer &s) {
            for (int i = 0; i < Requests; ++i) {
                const auto reply = s.ask(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1),
                                         0, VyResultRequestLogs, ReplyTimeoutMs);
                if (!reply) {
                    fault = QStringLiteral("request %1 was not answered").arg(i);
                    return;
                }
                if (reply->parameters.size() != 1 + 3 * LogFiles
                    || reply->parameters.at(0).number != LogFiles) {
                    fault = QStringLiteral("reply %1 does not carry every file").arg(i);
                    return;
                }
                // Files written together may share a time, so each is found by its name.
                for (int n = 0; n < LogFiles; ++n) {
                    const QByteArray name = reply->parameters.at(1 + 3 * n).bytes;
                    const int which = name.mid(3, name.size() - 7).toInt();
                    if (!name.startsWith("log") || which < 0 || which >= LogFiles
                        || reply->parameters.at(2 + 3 * n).number != LogFileBytes
                        || reply->parameters.at(3 + 3 * n).bytes != logs.at(which)) {
                        fault = QStringLiteral("reply %1 changed a file").arg(i);
                        return;
                    }
                }
                ++answered;
            }
        });
        QVERIFY(server.waitListening());
        QVERIFY(server.listening());
        auto dialog = openSession();
        QVERIFY(connectSession(dialog.get()));

        // The window's thread's longest stretch between two turns of a timer that asks for one
        // every millisecond.
        qint64 longest = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        connect(&tick, &QTimer::timeout, this, [&] {
            longest = qMax(longest, sinceTick.restart());
        });
        tick.start(1);
        QVERIFY(runUntil([&] { return server.scriptDone(); }, Requests * ReplyTimeoutMs));
        tick.stop();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(answered.load(), Requests);
        qInfo("longest stretch of the window's thread: %lld ms", longest);
        QVERIFY2(longest <= MaxStretchMs,
                 qPrintable(QStringLiteral("the window's thread went %1 ms without a turn")
                                .arg(longest)));
        dialog.reset();
        QVERIFY(runUntil([&] { return server.finished(); }, 60000));
    }

    // DISCONNECT pressed while the reply is being built ends the session at once: the reply is
    // dropped and never reaches the server, whose next session is answered as usual.
    void disconnectWhileAReplyIsBuilt()
    {
        std::atomic<int> repliesAfterRequest {-1};
        ServerThread server([&](FakeSupportServer &s) {
            const int mark = s.receivedCount();
            s.send(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1));
            s.waitForDisconnect(ReplyTimeoutMs);
            // Whatever was on its way has arrived by the time the close has.
            int replies = 0;
            for (int i = mark; i < s.receivedCount(); ++i)
                replies += s.received().at(i).frame.type == VyResultRequestLogs ? 1 : 0;
            repliesAfterRequest = replies;
        });
        QVERIFY(server.waitListening());
        auto dialog = openSession();
        QVERIFY(connectSession(dialog.get()));
        QPushButton *button = widget<QPushButton>(dialog.get(), "connectBtn");
        // The press comes through the event loop, as the user's does, as soon as the request has
        // been taken.
        m_debug->watch([button](const QString &line) {
            if (line == QLatin1String("Rcvd from Remote Support - VyCmdRequestLogs:"))
                QMetaObject::invokeMethod(
                    button, [button] { QTest::mouseClick(button, Qt::LeftButton); },
                    Qt::QueuedConnection);
        });
        QVERIFY(runUntil([&] { return repliesAfterRequest.load() >= 0; }, ReplyTimeoutMs));
        m_debug->watch(nullptr);
        QCOMPARE(repliesAfterRequest.load(), 0);
        QCOMPARE(connectText(dialog.get()), QStringLiteral("CONNECT"));
        QVERIFY(!m_debug->contains(QStringLiteral("Sent to Remote Support - VyResultRequestLogs: %1 Files")
                                       .arg(LogFiles)));
        dialog.reset();
        QVERIFY(runUntil([&] { return server.finished(); }, 60000));
    }
};

QTEST_MAIN(tst_RemoteSupportLogReplies)
#include "tst_remotesupportlogreplies.moc"
