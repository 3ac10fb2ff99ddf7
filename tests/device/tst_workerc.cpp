// The device worker's frame on its own thread: open and close with their status sequences, the
// question hand-shake, the ping with its port count, the busy flag and the timing settings.

#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/serialportlister.h"
#include "device/workerc.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simdivedisplay.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/hangbound.h"
#include "tests/support/threadend.h"
#include "tests/support/workercseam.h"

#include <QtTest>

namespace {

// Collects the worker's signals on the test thread (queued), in arrival order.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList events;

public slots:
    // The status and serial are joined with no separator, so a signal with an empty serial is
    // recorded as plain "status 2", which is the form every expected list in these tests compares
    // against.
    void status(int status, const QString &serial)
    {
        events.append(QStringLiteral("status %1%2").arg(status).arg(serial));
    }
    void opened(bool result) { events.append(result ? "open true" : "open false"); }
    void closed(bool result) { events.append(result ? "close true" : "close false"); }
    void portsChanged() { events.append(QStringLiteral("ports changed")); }
    void yesNoAnswer(int answer) { events.append(QStringLiteral("yes/no %1").arg(answer)); }
    void allAnswer(int answer) { events.append(QStringLiteral("all %1").arg(answer)); }
};

// Diagnostic lines from every thread.
QMutex g_logMutex;
// The message handler appends to this list from whichever thread logs, so every access to it goes
// through g_logMutex.
QStringList g_log;

// Installed once for the whole run. It keeps only the message text, dropping its type and context,
// and nothing is printed in its place.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(msg);
}

// Matches one whole logged line exactly, not a substring of a line.
bool logged(const QString &line)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.contains(line);
}

// The system's serial ports as the ping sees them.
QMutex g_portsMutex;
// The ping reads this list from the worker's thread through the lister source set in initTestCase,
// while tests rewrite it from the test thread, hence the mutex.
QList<SerialPortEntry> g_ports;

// Only the number of entries matters to the ping. For example, setPorts(3) yields ttyUSB0 to
// ttyUSB2, each at the matching /dev path.
void setPorts(int count)
{
    QMutexLocker lock(&g_portsMutex);
    g_ports.clear();
    for (int i = 0; i < count; ++i)
        g_ports.append({QStringLiteral("ttyUSB%1").arg(i), QStringLiteral("USB handset"),
                        QStringLiteral("/dev/ttyUSB%1").arg(i)});
}

// What the worker's results found, written on the worker's thread.
struct ResultProbe
{
    // The fields are atomics because the connected lambdas update them on the worker's thread
    // while the test thread reads them.
    std::atomic<int> results {0};
    std::atomic<int> busyAtResult {0};
    std::atomic<int> clockShown {0};
    std::atomic<int> followUpsRefused {0};
    std::atomic<bool> followUpAsked {false};
};

} // namespace

// Each test that needs a worker starts one of its own with startWorker, and cleanup shuts it down,
// so no worker state carries over from one test to the next.
class tst_WorkerC : public QObject
{
    Q_OBJECT

private:
    // The connections are made before the thread starts, so no signal sent during initialisation
    // is missed. The worker has no parent. It is deleted through deleteLater once the thread
    // finishes, which is why m_worker is never deleted here. The wait returns once the seam
    // reports no work in progress.
    void startWorker()
    {
        m_thread = std::make_unique<QThread>();
        m_worker = new WorkerC();
        m_worker->moveToThread(m_thread.get());
        connect(m_thread.get(), &QThread::started, m_worker, &WorkerC::InitialiseWorker);
        connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
        m_recorder = std::make_unique<Recorder>();
        // The recorder lives on the test thread and the worker on its own, so these connections
        // are queued. Events therefore only appear while the test thread processes events, as the
        // QTRY macros do.
        connect(m_worker, &WorkerC::ConnectionStatusResult, m_recorder.get(), &Recorder::status);
        connect(m_worker, &WorkerC::OpenComPortResult, m_recorder.get(), &Recorder::opened);
        connect(m_worker, &WorkerC::CloseComPortResult, m_recorder.get(), &Recorder::closed);
        connect(m_worker, &WorkerC::NumberOfComPortsChanged, m_recorder.get(),
                &Recorder::portsChanged);
        connect(m_worker, &WorkerC::ResponseYesNoQuestionLogBookV2, m_recorder.get(),
                &Recorder::yesNoAnswer);
        connect(m_worker, &WorkerC::ResponseYesYesToAllNoNoToAllQuestionLogBookV2, m_recorder.get(),
                &Recorder::allAnswer);
        m_thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(m_worker).workInProgress(), HangBoundMs);
    }

    // The tests that count pings drive them themselves: a loaded machine may hold the timer off
    // for seconds.
    void stopPingTimer()
    {
        // The timer belongs to the worker's thread, so it is stopped there. The blocking call
        // returns only after it has stopped.
        QMetaObject::invokeMethod(
            m_worker, [this] { WorkerCTestSeam(m_worker).pingTimer()->stop(); },
            Qt::BlockingQueuedConnection);
    }
    // One ping, finished on the worker thread; what it sent is delivered here on return.
    void ping()
    {
        // The blocking call returns once the ping has run on the worker's thread. Any signals it
        // sent are then waiting as posted events, and sendPostedEvents delivers them to the
        // recorder, so the caller can check events without QTRY.
        QMetaObject::invokeMethod(m_worker, "on_ping_timer", Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents();
    }

private slots:
    void initTestCase()
    {
        // These two names fix where an argument-less QSettings stores its values, which init
        // clears and timingSettings writes.
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        // Every port listing, including the worker's ping, returns a copy of g_ports taken under
        // its lock.
        SerialPortLister::setSource([] {
            QMutexLocker lock(&g_portsMutex);
            return g_ports;
        });
        qInstallMessageHandler(captureMessages);
    }
    void init()
    {
        // Every test starts with two ports, an empty log and no stored settings, so the timing
        // defaults apply unless a test writes values of its own.
        setPorts(2);
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        QSettings().clear();
    }
    void cleanup()
    {
        // ended stays true for tests that never started a worker, or that ended and reset the
        // thread themselves. The QVERIFY comes last, so that even a failed shutdown still resets
        // the thread and the recorder.
        bool ended = true;
        if (m_thread) {
            m_worker->requestShutdown();
            m_thread->quit();
            ended = ThreadEnd::within(*m_thread, 10000);
            m_thread.reset();
        }
        m_recorder.reset();
        QVERIFY(ended);
    }

    // The exact sequence must be two statuses followed by a failed open. Afterwards the busy flag
    // is clear and no port is open.
    void openOfAMissingPort()
    {
        startWorker();
        // Invoked by name across threads, so the call is queued and runs on the worker's thread.
        QMetaObject::invokeMethod(m_worker, "OpenComPort",
                                  Q_ARG(QString, QStringLiteral("/dev/vy-no-such-port")),
                                  Q_ARG(QString, QStringLiteral("nowhere")), Q_ARG(bool, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events,
                                  QStringList({"status 2", "status 1", "open false"}), HangBoundMs);
        QVERIFY(!WorkerCTestSeam(m_worker).workInProgress());
        QVERIFY(!WorkerCTestSeam(m_worker).comms()->IsPortOpen());
    }

    // Closing a port that was never opened still reports success, after the same two statuses as a
    // real close.
    void closeOfAClosedPort()
    {
        startWorker();
        QMetaObject::invokeMethod(m_worker, "CloseComPort");
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events,
                                  QStringList({"status 8", "status 1", "close true"}), HangBoundMs);
        QVERIFY(!WorkerCTestSeam(m_worker).workInProgress());
    }

    void openAndCloseTheSimulator()
    {
        // The simulator must start before the worker is told to open its port path.
        DeviceSimulator sim;
        QVERIFY(sim.start());
        startWorker();
        QMetaObject::invokeMethod(m_worker, "OpenComPort", Q_ARG(QString, sim.portPath()),
                                  Q_ARG(QString, QStringLiteral("simulator")), Q_ARG(bool, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->events.contains(QStringLiteral("open true")),
                                 HangBoundMs);
        // The first status matches the one a failed open sends first.
        QCOMPARE(m_recorder->events.first(), QStringLiteral("status 2"));
        QVERIFY(WorkerCTestSeam(m_worker).comms()->IsPortOpen());
        QVERIFY(WorkerCTestSeam(m_worker).comms()->IsBridgeDetailsValid());
        // The first frame the simulator received must equal this exact byte sequence.
        QCOMPARE(sim.recorder().frames(SimRecorder::In).value(0),
                 QByteArray::fromHex("AC4B656CB80C000000005A"));

        // Cleared so that the close's sequence is compared on its own.
        m_recorder->events.clear();
        QMetaObject::invokeMethod(m_worker, "CloseComPort");
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events,
                                  QStringList({"status 8", "status 1", "close true"}), HangBoundMs);
        QVERIFY(!WorkerCTestSeam(m_worker).comms()->IsPortOpen());
        // Closing also leaves the worker's rbData invalid.
        QVERIFY(!WorkerCTestSeam(m_worker).rbData()->IsValid());
    }

    // The direct connection answers inside the emit, on the worker's thread, before the worker
    // begins waiting. The answer must still be kept, and it comes out as answer 4. The worker
    // pointer is copied so that the lambda does not read a member of the test object.
    void answerBeforeTheWaitIsNotLost()
    {
        startWorker();
        WorkerC *worker = m_worker;
        connect(
            m_worker, &WorkerC::AskYesNoQuestion, m_worker,
            [worker] { worker->answerQuestion(WorkerC::AnswerYes); }, Qt::DirectConnection);
        QMetaObject::invokeMethod(m_worker, "AskYesNoQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite?")));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events, QStringList({"yes/no 4"}), HangBoundMs);
    }

    // The lambda's receiver is the recorder, so it runs queued on the test thread. The answer
    // comes 50 ms later from that thread, not from the worker's. The question text passed through
    // must be the one asked.
    void answerFromTheWindow()
    {
        startWorker();
        WorkerC *worker = m_worker;
        QString asked;
        // The window answers later, on its own thread, as a dialog would.
        connect(m_worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, m_recorder.get(),
                [worker, &asked](const QString &question) {
                    asked = question;
                    QTimer::singleShot(
                        50, [worker] { worker->answerQuestion(WorkerC::AnswerYesToAll); });
                });
        QMetaObject::invokeMethod(m_worker, "AskYesYesToAllNoNoToAllQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite them?")));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events, QStringList({"all 6"}), HangBoundMs);
        QCOMPARE(asked, QStringLiteral("Overwrite them?"));
    }

    // With no slot connected to the question signals, each question still yields a response. Both
    // carry answer 5, in the order the questions were asked.
    void nobodyToAnswerTakesEscape()
    {
        startWorker();
        QMetaObject::invokeMethod(m_worker, "AskYesNoQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite?")));
        QMetaObject::invokeMethod(m_worker, "AskYesYesToAllNoNoToAllQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite them?")));
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events, QStringList({"yes/no 5", "all 5"}),
                                  HangBoundMs);
    }

    // The window object is the only receiver of the question. While it exists the worker produces
    // no response. Destroying it must release the worker with answer 5.
    void windowClosingWithoutAnswerReleasesTheWorker()
    {
        startWorker();
        auto window = std::make_unique<QObject>();
        bool asked = false;
        connect(m_worker, &WorkerC::AskYesNoQuestion, window.get(), [&asked] { asked = true; });
        QMetaObject::invokeMethod(m_worker, "AskYesNoQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite?")));
        // asked is set on the test thread once the queued question arrives, which the QTRY loop
        // processes.
        QTRY_VERIFY_WITH_TIMEOUT(asked, 20000);
        // The worker waits while the window is there.
        QCoreApplication::processEvents();
        QVERIFY(m_recorder->events.isEmpty());
        window.reset(); // the dialog goes away unanswered
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->events, QStringList({"yes/no 5"}), HangBoundMs);
    }

    // The window stays alive to the end of the test, so the question remains open while the
    // shutdown is requested from the test thread. The thread is reset here, so cleanup has nothing
    // left to stop.
    void shutdownEndsAPendingQuestion()
    {
        startWorker();
        QObject window;
        bool asked = false;
        connect(m_worker, &WorkerC::AskYesNoQuestion, &window, [&asked] { asked = true; });
        QMetaObject::invokeMethod(m_worker, "AskYesNoQuestionLogBookV2",
                                  Q_ARG(QString, QStringLiteral("Overwrite?")));
        QTRY_VERIFY_WITH_TIMEOUT(asked, 20000);
        m_worker->requestShutdown();
        m_thread->quit();
        // A question nobody answers would hold the thread for ever; the limit only bounds that.
        QVERIFY(ThreadEnd::within(*m_thread, 30000));
        m_thread.reset();
    }

    // The ping runs by itself, once a second.
    void pingTimerRuns()
    {
        // The timer's interval and active state are read on the worker's thread, because the timer
        // belongs to that thread.
        startWorker();
        int interval = 0;
        bool active = false;
        QMetaObject::invokeMethod(
            m_worker,
            [&] {
                interval = WorkerCTestSeam(m_worker).pingTimer()->interval();
                active = WorkerCTestSeam(m_worker).pingTimer()->isActive();
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(interval, 1000);
        QVERIFY(active);
        // With the message level raised to 2, the timer-driven ping is expected to log its start
        // line within 30 s, without the test calling ping.
        QMetaObject::invokeMethod(m_worker, "SetMessageLevel", Q_ARG(int, 2));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("WorkerC::Ping() - Started")), 30000);
    }

    // Traced counts: the first ping stores 2 with no signal, the second sees 3 and sends one
    // change, and the third sees 3 again and sends nothing more.
    void pingWatchesThePortCount()
    {
        startWorker();
        stopPingTimer();
        // The first ping only stores the count.
        ping();
        QVERIFY(m_recorder->events.isEmpty());
        setPorts(3);
        ping();
        QCOMPARE(m_recorder->events, QStringList({"ports changed"}));
        ping();
        QCOMPARE(m_recorder->events, QStringList({"ports changed"}));
    }

    // No worker is needed here. The variable's colon-separated paths are appended after the two
    // ports from the source, giving 4 entries, and each extra entry carries its path as both the
    // system location and the port name. The variable is unset straight after the read, so later
    // tests are unaffected.
    void extraPortsComeFromTheEnvironment()
    {
        qputenv(SerialPortLister::ExtraPortsVariable, "/tmp/vy-a:/tmp/vy-b");
        const QList<SerialPortEntry> ports = SerialPortLister::availablePorts();
        qunsetenv(SerialPortLister::ExtraPortsVariable);
        QCOMPARE(ports.size(), 4);
        QCOMPARE(ports.at(2).systemLocation, QStringLiteral("/tmp/vy-a"));
        QCOMPARE(ports.at(3).portName, QStringLiteral("/tmp/vy-b"));
    }

    // SetWorkInProgress is called straight from the test thread. While the flag is set, the ping
    // logs the blocked line and does not count ports. Once it is cleared, the next ping compares 5
    // with the stored 2 and sends one change.
    void pingIsBlockedWhileBusy()
    {
        startWorker();
        stopPingTimer();
        ping(); // first count stored
        m_worker->SetWorkInProgress(true);
        setPorts(5);
        ping();
        QVERIFY(
            logged(QStringLiteral("WorkerC::on_timer() - Ping blocked due to work in progress")));
        QVERIFY(m_recorder->events.isEmpty()); // the ports were not counted
        m_worker->SetWorkInProgress(false);
        ping();
        QCOMPARE(m_recorder->events, QStringList({"ports changed"}));
    }

    // Each key that is absent falls back to its own default, as the "one stored" row shows: only
    // the last value changes, to 0.5.
    void timingSettings_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("defaults") << QVariantMap() << QList<double> {0.06, 0.285, 0.13, 0.13};
        QTest::newRow("stored values") << QVariantMap {{"Settings/Download Short Read Time", 0.07},
                                                       {"Settings/Download BT Read Time", 0.3},
                                                       {"Settings/Upload Short Write Time", 0.2},
                                                       {"Settings/Upload BT Write Time", 0.25}}
                                       << QList<double> {0.07, 0.3, 0.2, 0.25};
        QTest::newRow("one stored") << QVariantMap {{"Settings/Upload BT Write Time", 0.5}}
                                    << QList<double> {0.06, 0.285, 0.13, 0.5};
    }
    // The scoped QSettings is destroyed, and so writes its values, before the worker reads the
    // settings in its initialiser. QCOMPARE compares the doubles fuzzily.
    void timingSettings()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QList<double>, expected);
        {
            QSettings settings;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        // The settings live in the test's own sandbox.
        QVERIFY(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        startWorker();
        // The values are read from the test thread after startWorker has waited for the
        // initialiser.
        QCOMPARE(WorkerCTestSeam(m_worker).readTimeSingle(), expected[0]);
        QCOMPARE(WorkerCTestSeam(m_worker).readTimeBlock(), expected[1]);
        QCOMPARE(WorkerCTestSeam(m_worker).uploadShortWriteTime(), expected[2]);
        QCOMPARE(WorkerCTestSeam(m_worker).uploadBTWriteTime(), expected[3]);
    }

    // Both abort calls run directly on the test thread, not through the worker's queue.
    void abortsFromTheGuiThread()
    {
        startWorker();
        m_worker->ComPortSearchAbort();
        // Sent on the calling thread: the receiver has it at once.
        QCOMPARE(m_recorder->events, QStringList({"status 10"}));
        m_worker->DownloadAbort();
        // The flags are read under the worker's own mutex, and both must be set.
        QMutexLocker lock(&WorkerCTestSeam(m_worker).mutex());
        QVERIFY(WorkerCTestSeam(m_worker).comPortSearchAbort());
        QVERIFY(WorkerCTestSeam(m_worker).downloadAbort());
    }

    // Every result goes out when the worker is idle again: a window that answers a result at once
    // with another request (here made on the spot, on the worker's thread) is never refused as
    // busy.
    void resultsComeWhenIdle_data()
    {
        QTest::addColumn<QString>("request");
        for (const char *request :
             {"open", "identification", "connected", "close", "check with the Bridge lost",
              "clock read", "get colours", "set colours", "remote read", "remote port details",
              "log book read", "download plan", "download", "port search"}) {
            QTest::newRow(request) << QString::fromLatin1(request);
        }
    }
    // The simulator serves the colour rig and one dive. Every request except the three that are
    // about opening first needs an open port.
    void resultsComeWhenIdle()
    {
        QFETCH(QString, request);
        DeviceSimulator sim;
        SimRig::seedStandard(sim, SimRig::ColourRig);
        SimDiveDisplay display;
        display.addDive(
            SimDiveDisplay::makeDive(1, QDateTime(QDate(2024, 3, 17), QTime(9, 0)), 20));
        display.seed(sim);
        QVERIFY(sim.start());
        startWorker();
        const auto open = [this, &sim] {
            QMetaObject::invokeMethod(m_worker, "OpenComPort", Q_ARG(QString, sim.portPath()),
                                      Q_ARG(QString, QStringLiteral("simulator")),
                                      Q_ARG(bool, true));
        };
        if (request != QLatin1String("open") && request != QLatin1String("identification")
            && request != QLatin1String("connected")) {
            open();
            QTRY_VERIFY_WITH_TIMEOUT(m_recorder->events.contains("open true"), 30000);
        }

        // The probe is held by shared pointer in every lambda, so it stays alive as long as the
        // connections that use it.
        auto probe = std::make_shared<ResultProbe>();
        WorkerC *worker = m_worker;
        connect(
            m_worker, &WorkerC::ClockDisplayDateTime, m_worker, [probe] { ++probe->clockShown; },
            Qt::DirectConnection);
        // This runs in the thread that emits the watched signal. Only the first result makes a
        // follow-up clock read. If that read does not show the clock during the call, the
        // follow-up counts as refused. For the clock-read request, the follow-up shows the clock
        // again and re-enters here, but followUpAsked is already set, so it only adds to the
        // counts.
        const auto onResult = [probe, worker] {
            if (WorkerCTestSeam(worker).workInProgress())
                ++probe->busyAtResult;
            ++probe->results;
            if (!probe->followUpAsked.exchange(true)) {
                const int shown = probe->clockShown;
                worker->ClockReadRTCDateTime(); // refused when busy
                if (probe->clockShown == shown)
                    ++probe->followUpsRefused;
            }
        };
        // Generic, so that any of the worker's signals can be watched through the same result
        // handler.
        const auto watch = [&](auto signal) {
            connect(m_worker, signal, m_worker, onResult, Qt::DirectConnection);
        };
        // The unused arguments default to empty, so a slot can be invoked with up to three
        // arguments. Remote read needs five, so it calls invokeMethod itself.
        const auto invoke = [this](const char *slot, QGenericArgument a = {},
                                   QGenericArgument b = {}, QGenericArgument c = {}) {
            QMetaObject::invokeMethod(m_worker, slot, a, b, c);
        };

        if (request == QLatin1String("open")) {
            watch(&WorkerC::OpenComPortResult);
            open();
        } else if (request == QLatin1String("identification")) {
            watch(&WorkerC::DeviceStatusResult);
            open();
        } else if (request == QLatin1String("connected")) {
            // Only the status equal to StatusConnected counts as the result; the other statuses of
            // the open are ignored.
            connect(
                m_worker, &WorkerC::ConnectionStatusResult, m_worker,
                [onResult](int status) {
                    if (status == WorkerC::StatusConnected)
                        onResult();
                },
                Qt::DirectConnection);
            open();
        } else if (request == QLatin1String("close")) {
            watch(&WorkerC::CloseComPortResult);
            invoke("CloseComPort");
        } else if (request == QLatin1String("check with the Bridge lost")) {
            watch(&WorkerC::CloseComPortResult);
            stopPingTimer();
            sim.setBridgeLost(true);
            invoke("CheckForDevices");
        } else if (request == QLatin1String("clock read")) {
            watch(&WorkerC::ClockDisplayDateTime);
            invoke("ClockReadRTCDateTime");
        } else if (request == QLatin1String("get colours")) {
            watch(&WorkerC::GetCustomColorsResult);
            invoke("GetCustomColors");
        } else if (request == QLatin1String("set colours")) {
            watch(&WorkerC::SetCustomColorsResult);
            invoke("SetCustomColors", Q_ARG(bool, true), Q_ARG(bool, true),
                   Q_ARG(QByteArray, QByteArray(128, '\x11')));
        } else if (request == QLatin1String("remote read")) {
            watch(&WorkerC::RemoteSupportResultCmdRead);
            QMetaObject::invokeMethod(m_worker, "RemoteSupportProcessCmdRead", Q_ARG(uint, 7),
                                      Q_ARG(uchar, 0xB2), Q_ARG(uchar, 2), Q_ARG(uint, 0),
                                      Q_ARG(ushort, 4));
        } else if (request == QLatin1String("remote port details")) {
            watch(&WorkerC::RemoteSupportResultCmdGetPortDetails);
            invoke("RemoteSupportProcessCmdGetPortDetails", Q_ARG(uint, 8));
        } else if (request == QLatin1String("log book read")) {
            watch(&WorkerC::DownloadV2ReadLogBookResult);
            invoke("DownloadV2ReadLogBook", Q_ARG(bool, false));
        } else if (request == QLatin1String("download plan")) {
            watch(&WorkerC::DownloadV1PrepareDownloadResult);
            invoke("DownloadV1PrepareDownload", Q_ARG(QString, QDir::tempPath()),
                   Q_ARG(bool, true));
        } else if (request == QLatin1String("download")) {
            watch(&WorkerC::DownloadDownloadResult);
            invoke("DownloadV2DownloadData", Q_ARG(QString, QDir::tempPath()));
        } else if (request == QLatin1String("port search")) {
            watch(&WorkerC::ComPortSearchFinished);
            // With the port list emptied, the search's finish is the watched result.
            setPorts(0);
            invoke("ComPortSearchStart");
        } else {
            QFAIL("unknown request");
        }
        // At least one result must arrive. None may come while the worker is busy, and the
        // follow-up must not be refused.
        QTRY_VERIFY_WITH_TIMEOUT(probe->results > 0, 30000);
        QCOMPARE(probe->busyAtResult.load(), 0);
        QCOMPARE(probe->followUpsRefused.load(), 0);
    }

    // Every output is first set to a value that is not a default, so the checks prove that
    // GetDeviceDetails overwrites them. With no device opened, it returns true, with nothing
    // present, empty serials, no validity and every status entry 0.
    void deviceDetailsOfAnEmptyRecord()
    {
        startWorker();
        bool present[4] = {true, true, true, true};
        QString serials[3] = {"x", "x", "x"};
        bool serialValid[3];
        QString versions[3], dates[3];
        bool validity[3] = {true, true, true};
        int status[WorkerC::DeviceStatusEntries];
        std::fill(std::begin(status), std::end(status), 9);
        QVERIFY(m_worker->GetDeviceDetails(
            present[0], present[1], present[2], present[3], serials[0], serials[1], serials[2],
            serialValid[0], serialValid[1], serialValid[2], versions[0], versions[1], versions[2],
            dates[0], dates[1], dates[2], validity[0], validity[1], validity[2], status));
        for (bool p : present)
            QVERIFY(!p);
        for (const QString &s : serials)
            QVERIFY(s.isEmpty());
        for (bool v : validity)
            QVERIFY(!v);
        for (int s : status)
            QCOMPARE(s, 0);
    }

private:
    // This owns the thread. m_worker is not owned here: deleteLater frees it when the thread
    // finishes.
    std::unique_ptr<QThread> m_thread;
    WorkerC *m_worker = nullptr;
    std::unique_ptr<Recorder> m_recorder;
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(tst_WorkerC)
#include "tst_workerc.moc"
