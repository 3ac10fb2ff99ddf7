// The log files' reply against the window's thread, end to end: the session dialog, shown, and a
// fake support server on a thread of its own (so that what it does to take the large replies, and
// check them, is not counted as the window's). Where the work of a reply runs is seen through the
// reply's stage observer, and what the window's thread does for each reply through that thread's
// own processor time within its steps, neither of which the load on the machine moves; how long the
// window goes without a turn, which load does move, is measured by bench_remotesupportlogs. A
// server that asks for all the log files again as soon as each reply has arrived gets every file
// each time, and the window's thread does none of the listing, reading, building or signing;
// DISCONNECT pressed while a reply is being built ends the session at once, and the reply never
// goes; closing the dialog stops the signing at its next chunk; a file too large for the room left
// is never opened.

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guigapprobe.h"
#include "tests/support/hangbound.h"
#include "tests/support/openwatch.h"

#include "session/remotesupportlogreply.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace SupportRig;

namespace {

// Log files in the diagnostic folder, and their size.
constexpr int LogFiles = 3;
constexpr int LogFileBytes = 2 * 1024 * 1024;
// All-log requests, each sent as soon as the reply to the one before has arrived.
constexpr int Requests = 4;
// The most processor time the window's thread may spend on the replies themselves (taking the
// requests, handing the built frames over and to the socket), as a part of what their building
// costs the thread that builds them. Were they built on the window's thread, it would spend all
// of that and more.
constexpr double MaxWindowShareOfBuilding = 0.5;
// The bound of a wait for a reply, or for the session's end, which only a hang reaches.
constexpr int ReplyTimeoutMs = 120000;
// The longest a stage observer holds a reply's thread for a test, so that a failing test ends.
constexpr auto HoldAtMost = std::chrono::minutes(2);

using Stage = RemoteSupportLogReply::Stage;
constexpr Stage Stages[] = {RemoteSupportLogReply::Listing, RemoteSupportLogReply::Reading,
                            RemoteSupportLogReply::Building, RemoteSupportLogReply::Signing};
const char *stageName(Stage stage)
{
    switch (stage) {
    case RemoteSupportLogReply::Listing:
        return "listing";
    case RemoteSupportLogReply::Reading:
        return "reading";
    case RemoteSupportLogReply::Building:
        return "building";
    case RemoteSupportLogReply::Signing:
        return "signing";
    default:
        return "?";
    }
}

QString logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// The log files, named "logN.log", N from 0, each of its own bytes. Empty on success, else what
// failed.
QString writeLogFiles(QList<QByteArray> *contents)
{
    const QString folderPath = logFolder();
    if (!QDir(folderPath).removeRecursively())
        return QStringLiteral("could not empty the log folder %1").arg(folderPath);
    if (!QDir().mkpath(folderPath))
        return QStringLiteral("could not make the log folder %1").arg(folderPath);
    for (int n = 0; n < LogFiles; ++n) {
        QByteArray log(LogFileBytes, Qt::Uninitialized);
        for (int i = 0; i < LogFileBytes; ++i)
            log[i] = char((i * (n + 3)) / 7);
        QFile file(QDir(folderPath).filePath(QStringLiteral("log%1.log").arg(n)));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("could not open %1: %2").arg(file.fileName(), file.errorString());
        const qint64 written = file.write(log);
        if (written != log.size())
            return QStringLiteral("wrote %1 of %2 bytes to %3: %4")
                .arg(written)
                .arg(log.size())
                .arg(file.fileName(), file.errorString());
        contents->append(log);
    }
    return {};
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
    // Clicks CONNECT: empty once the button offers DISCONNECT, else what it reads 20 s later and
    // what the dialog shows.
    QString connectSession(RemoteSupportDialog *dialog)
    {
        QTest::mouseClick(widget(dialog, "connectBtn"), Qt::LeftButton);
        if (QTest::qWaitFor([&] { return connectText(dialog) == QLatin1String("DISCONNECT"); },
                            20000))
            return {};
        return QStringLiteral("20 s after CONNECT the button reads \"%1\"; the dialog shows: %2")
            .arg(connectText(dialog), messages(dialog).right(400));
    }

private slots:
    void initTestCase()
    {
        SessionRig::prepareApplication();
        useHosts(14);
        QVERIFY(m_lookup.start());
        const QString written = writeLogFiles(&m_logs);
        QVERIFY2(written.isEmpty(), qPrintable(written));
    }
    void init()
    {
        QSettings().clear();
        QVERIFY(pointAtLoopback(m_lookup));
        m_debug = std::make_unique<DebugLines>();
    }
    void cleanup() { m_debug.reset(); }
    void cleanupTestCase() { QVERIFY(QDir(logFolder()).removeRecursively()); }

    // Each request's reply carries every file, whole; every step of building it (listing the
    // folder, reading the files, putting the frame together, signing it) runs on the reply's own
    // thread, never on the window's, and the window's thread spends little processor time on each
    // reply: in taking the request and in handing the built reply over, measured within those
    // steps alone, so that the rest of the session (timers, the socket writing the frames out as
    // the server takes them), which grows with the time the replies take, does not count. Neither
    // depends on how loaded the machine is.
    void allLogRepliesAreBuiltOffTheWindowsThread()
    {
        std::atomic<int> answered {0};
        QString fault;
        const QList<QByteArray> logs = m_logs;
        ServerThread server([&](FakeSupportServer &s) {
            for (int i = 0; i < Requests; ++i) {
                const auto reply = s.ask(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1),
                                         0, VyResultRequestLogs, HangBound::ms(ReplyTimeoutMs));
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
        auto *builder = dialog->findChild<RemoteSupportLogReply *>();
        QVERIFY(builder);

        // How often each building step ran, and how often on the window's thread; the processor
        // time the building thread spent from each reply's listing to its last signed chunk; and
        // the window's thread's own within its steps for the replies.
        const std::thread::id window = std::this_thread::get_id();
        std::mutex mutex;
        int ran[std::size(Stages)] = {};
        int ranOnWindow[std::size(Stages)] = {};
        qint64 buildingCpuNs = 0;
        qint64 lastStepCpuNs = 0;
        ReplyHandlingCpu handling;
        builder->setStageObserver([&](Stage stage, qint64) {
            const qint64 cpu = GuiGapProbe::threadCpuNs();
            std::lock_guard<std::mutex> lock(mutex);
            if (stage > RemoteSupportLogReply::Signing) {
                handling.observe(stage);
                return;
            }
            ++ran[stage];
            if (std::this_thread::get_id() == window)
                ++ranOnWindow[stage];
            if (stage != RemoteSupportLogReply::Listing)
                buildingCpuNs += cpu - lastStepCpuNs;
            lastStepCpuNs = cpu;
        });
        // The reply's thread, which reports to the observer, ends before what the observer counts
        // goes, whatever the checks find.
        const auto endDialog = qScopeGuard([&dialog] { dialog.reset(); });

        const QString connected = connectSession(dialog.get());
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(runUntil([&] { return server.scriptDone(); },
                         HangBound::ms(Requests * ReplyTimeoutMs)));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(answered.load(), Requests);
        dialog.reset();
        QVERIFY(runUntil([&] { return server.finished(); }, HangBound::ms(60000)));

        std::lock_guard<std::mutex> lock(mutex);
        const double buildingCpuMs = double(buildingCpuNs) / 1e6;
        const double windowCpuMs = handling.spentMs();
        qInfo("processor time a reply: %.1f ms of the window's thread on it, %.1f ms of building",
              windowCpuMs / Requests, buildingCpuMs / Requests);
        // Every request was taken, and every reply handed over, within the steps measured.
        QCOMPARE(handling.requestsTaken(), Requests);
        QCOMPARE(handling.handedOver(), Requests);
        for (const Stage stage : Stages) {
            QVERIFY2(ran[stage] > 0, stageName(stage));
            QVERIFY2(ranOnWindow[stage] == 0,
                     qPrintable(QStringLiteral("%1 ran on the window's thread %2 of %3 times")
                                    .arg(QLatin1String(stageName(stage)))
                                    .arg(ranOnWindow[stage])
                                    .arg(ran[stage])));
        }
        QVERIFY2(windowCpuMs <= buildingCpuMs * MaxWindowShareOfBuilding,
                 qPrintable(QStringLiteral("the window's thread spent %1 ms of processor time on "
                                           "each reply, whose building took %2 ms")
                                .arg(windowCpuMs / Requests, 0, 'f', 1)
                                .arg(buildingCpuMs / Requests, 0, 'f', 1)));
    }

    // DISCONNECT pressed while the reply is being built ends the session at once: the reply is
    // dropped and never reaches the server, whose next session is answered as usual.
    void disconnectWhileAReplyIsBuilt()
    {
        std::atomic<int> repliesAfterRequest {-1};
        ServerThread server([&](FakeSupportServer &s) {
            const int mark = s.receivedCount();
            s.send(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1));
            s.waitForDisconnect(HangBound::ms(ReplyTimeoutMs));
            // Whatever was on its way has arrived by the time the close has.
            int replies = 0;
            for (int i = mark; i < s.receivedCount(); ++i)
                replies += s.received().at(i).frame.type == VyResultRequestLogs ? 1 : 0;
            repliesAfterRequest = replies;
        });
        QVERIFY(server.waitListening());
        auto dialog = openSession();
        const QString connected = connectSession(dialog.get());
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QPushButton *button = widget<QPushButton>(dialog.get(), "connectBtn");
        // The press comes through the event loop, as the user's does, as soon as the request has
        // been taken.
        m_debug->watch([button](const QString &line) {
            if (line == QLatin1String("Rcvd from Remote Support - VyCmdRequestLogs:"))
                QMetaObject::invokeMethod(
                    button, [button] { QTest::mouseClick(button, Qt::LeftButton); },
                    Qt::QueuedConnection);
        });
        QVERIFY(runUntil([&] { return repliesAfterRequest.load() >= 0; },
                         HangBound::ms(ReplyTimeoutMs)));
        m_debug->watch(nullptr);
        QCOMPARE(repliesAfterRequest.load(), 0);
        QCOMPARE(connectText(dialog.get()), QStringLiteral("CONNECT"));
        QVERIFY(!m_debug->contains(
            QStringLiteral("Sent to Remote Support - VyResultRequestLogs: %1 Files")
                .arg(LogFiles)));
        dialog.reset();
        QVERIFY(runUntil([&] { return server.finished(); }, HangBound::ms(60000)));
    }

    // Closing the dialog while the reply is being signed stops the signing at its next chunk, so
    // the dialog's end, which waits for the reply's thread, waits for no more than that chunk. The
    // first chunk's report holds the signing until the server has seen the session go, which the
    // closing dialog does after dropping the reply; what is signed after that is counted.
    void closingTheDialogStopsTheSigning()
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool signing = false;
        bool sessionGone = false;
        qint64 frameBytes = 0;
        qint64 signedBytes = 0;
        ServerThread server([&](FakeSupportServer &s) {
            s.send(FakeSupportServer::request(VyCmdRequestLogs, 0).int32(1));
            s.waitForDisconnect(HangBound::ms(ReplyTimeoutMs));
            {
                std::lock_guard<std::mutex> lock(mutex);
                sessionGone = true;
            }
            changed.notify_all();
        });
        QVERIFY(server.waitListening());
        QVERIFY(server.listening());
        auto dialog = openSession();
        auto *builder = dialog->findChild<RemoteSupportLogReply *>();
        QVERIFY(builder);
        builder->setStageObserver([&](Stage stage, qint64 bytes) {
            std::unique_lock<std::mutex> lock(mutex);
            if (stage == RemoteSupportLogReply::Building)
                frameBytes = bytes;
            if (stage != RemoteSupportLogReply::Signing)
                return;
            signedBytes += bytes;
            if (!signing) {
                signing = true;
                changed.wait_for(lock, HoldAtMost, [&] { return sessionGone; });
            }
        });
        const QString connected = connectSession(dialog.get());
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        QVERIFY(runUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return signing;
            },
            HangBound::ms(ReplyTimeoutMs)));
        dialog.reset();
        QVERIFY(runUntil([&] { return server.scriptDone(); }, HangBound::ms(ReplyTimeoutMs)));
        QVERIFY(runUntil([&] { return server.finished(); }, HangBound::ms(60000)));

        std::lock_guard<std::mutex> lock(mutex);
        QVERIFY(sessionGone);
        const qint64 toSign = frameBytes - OskMessage::DigestLength;
        QVERIFY(toSign >= LogFiles * LogFileBytes);
        QVERIFY2(signedBytes < toSign,
                 qPrintable(QStringLiteral("the closed dialog's reply went on signing: %1 of %2 "
                                           "bytes signed")
                                .arg(signedBytes)
                                .arg(toSign)));
    }

    // A file larger than the room the frame has left is left out by its size, without being
    // opened, let alone read; the file that fits is sent.
    void fileTooLargeForTheRoomLeftIsNotOpened()
    {
        QList<std::shared_ptr<OpenWatch>> watches;
        for (int n = 0; n < LogFiles; ++n) {
            watches.append(std::make_shared<OpenWatch>(
                QDir(logFolder()).filePath(QStringLiteral("log%1.log").arg(n))));
            QVERIFY(watches.last()->isWatching());
        }
        // Room for one file and half of another.
        RemoteSupportLogReply builder(OskMessage::EmptyFrameLength + LogFileBytes * 3 / 2);
        std::optional<RemoteSupportLogReply::Reply> built;
        connect(&builder, &RemoteSupportLogReply::built, this,
                [&](const RemoteSupportLogReply::Reply &reply) { built = reply; });
        builder.request(RemoteSupportLogReply::AllFiles);
        QVERIFY(runUntil([&] { return built.has_value(); }, HangBound::ms(ReplyTimeoutMs)));
        const RemoteSupportLogReply::Reply reply = *built;
        QCOMPARE(reply.count, 1);
        QCOMPARE(reply.tooLarge.size(), LogFiles - 1);
        for (int n = 0; n < LogFiles; ++n) {
            const QString name = QStringLiteral("log%1.log").arg(n);
            const int opens = watches.at(n)->opens();
            if (reply.tooLarge.contains(name))
                QVERIFY2(opens == 0, qPrintable(name + QStringLiteral(" was opened")));
            else
                QCOMPARE(opens, 1);
        }
    }
};

QTEST_MAIN(tst_RemoteSupportLogReplies)
#include "tst_remotesupportlogreplies.moc"
