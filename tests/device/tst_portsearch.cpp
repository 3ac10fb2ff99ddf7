// The serial port search over injected ports, some silent and some with simulated rebreathers:
// the order of the ports, the connect / next / cancel question, and the accepted, cancelled,
// finished and aborted endings.

#include "device/serialportlister.h"
#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"

#include <QtTest>

namespace {

// The lister source installed in initTestCase reads the list from whichever thread lists ports.
// setPorts and that source lock the same mutex.
QMutex g_portsMutex;
QList<SerialPortEntry> g_ports;

void setPorts(const QList<SerialPortEntry> &ports)
{
    QMutexLocker lock(&g_portsMutex);
    g_ports = ports;
}

SerialPortEntry port(const QString &name, const QString &location)
{
    // The second field is the description and the third the location the worker opens.
    return {name, QStringLiteral("Test port"), location};
}

SerialPortEntry silentPort(const QString &name)
{
    // No simulator serves this location, so a probe of the port finds nothing.
    return port(name, QStringLiteral("/dev/vy-test-no-such-port-") + name);
}

void seedRebreather(DeviceSimulator &sim, SimRig::Kind kind, const QString &serial)
{
    // The serial number given here is what appears in the "ask" and "status 5" events.
    SimUnit unit;
    unit.serialNumber = serial;
    SimRig::seedStandard(sim, kind, unit);
}

} // namespace

class tst_PortSearch : public QObject
{
    Q_OBJECT

private:
    // Starts the worker and records the search's own signals next to the status codes. Each
    // question is recorded and answered with the next scripted answer.
    bool startWorker()
    {
        if (!m_harness.start())
            return false;
        WorkerC *worker = m_harness.worker;
        QObject *r = m_harness.receiver.get();
        WorkerHarness *h = &m_harness;
        // The lambdas are connected with the receiver as context, so they run in its thread and
        // record events in the order the worker emits them.
        connect(worker, &WorkerC::ComPortSearchMsg, r,
                [h](const QString &msg) { h->add(QStringLiteral("msg ") + msg); });
        connect(worker, &WorkerC::ComPortSearchCancelled, r, [h] { h->add("cancelled"); });
        connect(worker, &WorkerC::ComPortSearchFinished, r, [h] { h->add("finished"); });
        connect(worker, &WorkerC::ComPortSearchAborted, r, [h] { h->add("aborted"); });
        connect(worker, &WorkerC::ComPortSearchAccepted, r,
                [this, h](const QString &location, const QString &msg) {
                    m_acceptedLocation = location;
                    h->add(QStringLiteral("accepted ") + msg);
                });
        connect(worker, &WorkerC::AskCancelNextConnectQuestion, r,
                [this, h, worker](const QString &detail) {
                    h->add(QStringLiteral("ask ") + detail);
                    // Leaves the worker waiting on the question, as shutdownDuringTheQuestion
                    // needs.
                    if (m_leaveUnanswered)
                        return;
                    // Once the script runs out, the answer is cancel, so an unscripted question
                    // ends the search rather than holding the worker.
                    const int code
                        = m_answers.isEmpty() ? WorkerC::AnswerCancel : m_answers.takeFirst();
                    worker->answerQuestion(code);
                });
        return true;
    }

    // Invoked by name on the worker object, so the search starts in the worker's own thread rather
    // than in the test's.
    void search() { QMetaObject::invokeMethod(m_harness.worker, "ComPortSearchStart"); }

    QStringList searchEvents() const
    {
        // Keeps only the event kinds the search produces, so status codes from elsewhere do not
        // enter the comparisons.
        return m_harness.only(
            {"status", "msg", "ask", "accepted", "finished", "cancelled", "aborted"});
    }

    // Opens a port before the search, as an existing connection.
    bool connectFirst(DeviceSimulator &sim)
    {
        m_harness.open(sim.portPath());
        // Waits up to 20 s for the worker to report that the port opened. Clearing afterwards
        // makes the search's events start the recorded list.
        if (!QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000))
            return false;
        m_harness.clear();
        return true;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        // Installed once. Each test changes only the list the source returns.
        SerialPortLister::setSource([] {
            QMutexLocker lock(&g_portsMutex);
            return g_ports;
        });
    }
    void init()
    {
        m_answers.clear();
        m_leaveUnanswered = false;
    }
    void cleanup()
    {
        const bool stopped = m_harness.stop();
        // Clears the ports before checking the stop, so a failed stop still leaves an empty list
        // for the next test.
        setPorts({});
        QVERIFY(stopped);
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("tried");
        QTest::newRow("by number, then without")
            << QStringList {"COM10", "COM3", "ttyUSB"} << QStringList {"COM3", "COM10", "ttyUSB"};
        QTest::newRow("three digits compare as numbers")
            << QStringList {"COM100", "COM20", "COM2"} << QStringList {"COM2", "COM20", "COM100"};
        QTest::newRow("no number, by name")
            << QStringList {"rfcomm", "ACM", "COMx"} << QStringList {"ACM", "COMx", "rfcomm"};
        // With no ports the search goes straight from its opening message to "status 1" and
        // "finished".
        QTest::newRow("no ports") << QStringList {} << QStringList {};
    }
    void order()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, tried);
        QList<SerialPortEntry> ports;
        for (const QString &n : names)
            ports.append(silentPort(n));
        setPorts(ports);
        QVERIFY(startWorker());
        search();
        QStringList expected {"status 9", "msg Searching for valid connections to devices"};
        for (const QString &n : tried)
            expected.append(QStringLiteral("msg Checking ") + n);
        expected << "status 1"
                 << "finished";
        QTRY_COMPARE_WITH_TIMEOUT(searchEvents(), expected, 10000);
        QVERIFY(m_harness.waitIdle());
        // A search that finds nothing leaves no port open.
        QVERIFY(!WorkerCTestSeam(m_harness.worker).comms()->IsPortOpen());
    }

    // Silent, live, live without a display, live: "next" at the first rebreather, "connect" at
    // the second, and the port without a display passes without a question.
    void nextThenConnect()
    {
        DeviceSimulator colour, noDisplay, mono;
        seedRebreather(colour, SimRig::ColourRig, QStringLiteral("12A111111111"));
        // No display is present on either bus, so this port is checked without a question.
        noDisplay.setPresent(SimBus::ColourDisplay, false);
        noDisplay.setPresent(SimBus::MonoDisplay, false);
        seedRebreather(mono, SimRig::MonoRig, QStringLiteral("12B222222222"));
        QVERIFY(colour.start() && noDisplay.start() && mono.start());
        // Listed out of order. The search still visits COM1 to COM4 in turn.
        setPorts({port("COM4", mono.portPath()), silentPort("COM1"),
                  port("COM3", noDisplay.portPath()), port("COM2", colour.portPath())});
        m_answers = {WorkerC::AnswerNext, WorkerC::AnswerConnect};
        QVERIFY(startWorker());
        search();
        QTRY_VERIFY_WITH_TIMEOUT(!searchEvents().filter("accepted").isEmpty(), 20000);
        // "status 4" and "status 5" with the serial follow the connect answer, before "accepted".
        QCOMPARE(
            searchEvents(),
            QStringList({"status 9", "msg Searching for valid connections to devices",
                         "msg Checking COM1", "msg Checking COM2", "ask ORBIC 2020 / 12A111111111",
                         "msg Checking COM3", "msg Checking COM4", "ask ORBIC / 12B222222222",
                         "status 4", "status 5 12B222222222", "accepted Accepted port COM4"}));
        // The accepted location is the simulator's path, not the port name.
        QCOMPARE(m_acceptedLocation, mono.portPath());
        QVERIFY(m_harness.waitIdle());
        QVERIFY(WorkerCTestSeam(m_harness.worker).comms()->IsPortOpen());
        QCOMPARE(WorkerCTestSeam(m_harness.worker).comms()->GetPortName(), mono.portPath());
        QVERIFY(WorkerCTestSeam(m_harness.worker).rbData()->IsValid());
    }

    // Cancel ends the search and opens the former connection's port again; the next ping
    // identifies the rebreather on it.
    void cancelReopensTheFormerPort()
    {
        DeviceSimulator former, other;
        seedRebreather(former, SimRig::ColourRig, QStringLiteral("12C333333333"));
        seedRebreather(other, SimRig::ColourRig, QStringLiteral("12A111111111"));
        QVERIFY(former.start() && other.start());
        setPorts({port("COM1", other.portPath()), port("COM2", former.portPath())});
        m_answers = {WorkerC::AnswerCancel};
        QVERIFY(startWorker());
        QVERIFY(connectFirst(former));
        search();
        // The former serial only appears after the search, when a ping on the reopened port
        // identifies the rebreather.
        QTRY_VERIFY_WITH_TIMEOUT(searchEvents().contains("status 5 12C333333333"), 20000);
        QCOMPARE(searchEvents(),
                 QStringList({"status 9", "msg Searching for valid connections to devices",
                              "msg Checking COM1", "ask ORBIC 2020 / 12A111111111", "status 1",
                              "cancelled", "msg Restoring original com port", "status 4",
                              "status 5 12C333333333"}));
        QCOMPARE(WorkerCTestSeam(m_harness.worker).comms()->GetPortName(), former.portPath());
    }

    // An abort while a port is probed ends the search after that port, closes it and opens the
    // former connection's port again.
    void abortDuringTheSearch()
    {
        DeviceSimulator former, first, second;
        seedRebreather(former, SimRig::ColourRig, QStringLiteral("12C333333333"));
        seedRebreather(first, SimRig::ColourRig, QStringLiteral("12A111111111"));
        seedRebreather(second, SimRig::ColourRig, QStringLiteral("12A222222222"));
        QVERIFY(former.start() && first.start() && second.start());
        setPorts({port("COM1", first.portPath()), port("COM2", second.portPath())});
        m_answers = {WorkerC::AnswerNext};
        QVERIFY(startWorker());
        QVERIFY(connectFirst(former));
        WorkerC *worker = m_harness.worker;
        // Connected after startWorker, so the abort is requested while COM1 is being probed. The
        // question for COM1 is still asked afterwards.
        connect(worker, &WorkerC::ComPortSearchMsg, m_harness.receiver.get(),
                [worker](const QString &msg) {
                    if (msg == QLatin1String("Checking COM1"))
                        worker->ComPortSearchAbort();
                });
        search();
        QTRY_VERIFY_WITH_TIMEOUT(searchEvents().contains("aborted"), 20000);
        QCOMPARE(searchEvents(),
                 QStringList({"status 9", "msg Searching for valid connections to devices",
                              "msg Checking COM1", "status 10", "ask ORBIC 2020 / 12A111111111",
                              "msg Restoring original com port", "status 1", "aborted"}));
        QVERIFY(m_harness.waitIdle());
        QCOMPARE(WorkerCTestSeam(m_harness.worker).comms()->GetPortName(), former.portPath());
        QVERIFY(WorkerCTestSeam(m_harness.worker).comms()->IsPortOpen());
        QVERIFY(!WorkerCTestSeam(m_harness.worker).rbData()->IsValid());
        // The probed port was let go: the former rebreather is identified on the next ping.
        QTRY_VERIFY_WITH_TIMEOUT(searchEvents().contains("status 5 12C333333333"), 5000);
        // COM2's simulator received no request: the search ended after COM1.
        QVERIFY(second.requestsReceived() == 0);
    }

    // Shutting down while the question is open ends the search at once, without reopening the
    // former connection's port.
    void shutdownDuringTheQuestion()
    {
        DeviceSimulator former, other;
        seedRebreather(former, SimRig::ColourRig, QStringLiteral("12C333333333"));
        seedRebreather(other, SimRig::ColourRig, QStringLiteral("12A111111111"));
        QVERIFY(former.start() && other.start());
        setPorts({port("COM1", other.portPath())});
        m_leaveUnanswered = true;
        QVERIFY(startWorker());
        QVERIFY(connectFirst(former));
        search();
        QTRY_VERIFY_WITH_TIMEOUT(!searchEvents().filter("ask").isEmpty(), 10000);
        // Counted before the stop, so any reopening of the former port would show up as more
        // requests.
        const int formerRequests = former.requestsReceived();
        // A question nobody answers would hold the worker for ever; the stop's own limit bounds
        // that, not the machine's speed.
        QVERIFY(m_harness.stop());
        // The count is unchanged, so the former port was not used again.
        QCOMPARE(former.requestsReceived(), formerRequests);
    }

    void abortBeforeTheSearch()
    {
        setPorts({silentPort("COM1")});
        QVERIFY(startWorker());
        // Called directly before any search starts. The request stays pending and takes effect
        // when the search begins, which is why "status 10" comes first.
        m_harness.worker->ComPortSearchAbort();
        search();
        QTRY_VERIFY_WITH_TIMEOUT(searchEvents().contains("aborted"), 10000);
        QCOMPARE(searchEvents(), QStringList({"status 10", "status 9", "status 1", "aborted"}));
        // The request was used up: the next search runs.
        search();
        QTRY_VERIFY_WITH_TIMEOUT(searchEvents().contains("finished"), 10000);
        QVERIFY(searchEvents().contains("msg Checking COM1"));
    }

private:
    WorkerHarness m_harness;
    // The scripted answers, taken in order, one per question.
    QList<int> m_answers;
    bool m_leaveUnanswered = false;
    // Set by the accepted signal to the location of the chosen port.
    QString m_acceptedLocation;
};

QTEST_GUILESS_MAIN(tst_PortSearch)
#include "tests/support/workercseam.h"
#include "tst_portsearch.moc"
