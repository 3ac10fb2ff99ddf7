#pragma once

// A device worker on its own thread connected to a simulated colour display, for the tests and
// benchmark of the downloads: opens the simulator's port, fills the worker's device record as
// identification would, and records the worker's download signals on the test thread (queued).

#include "device/kelcomms.h"
#include "device/logbookv2.h"
#include "device/rbdata.h"
#include "device/workerc.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simdivedisplay.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/failedstart.h"
#include "tests/support/hangbound.h"
#include "tests/support/workercseam.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class DownloadTestRig
{
public:
    // The bound of a wait for the worker, which only a hang reaches.
    static constexpr int WaitMs = 120000;
    QString serialNumber = QStringLiteral("12C345678901");

    ~DownloadTestRig() { stop(); }

    // A colour display of the second logging generation unless told otherwise (a mono display
    // logs in the first generation). A start that fails leaves no worker running, and a start
    // while one still runs ends that one first.
    bool start(DeviceSimulator &simulator, int bridgeKind, bool c2Present = true,
               SimRig::Kind rigKind = SimRig::ColourRig,
               int loggingFormat = RBData::LoggingColourV2)
    {
        stop();
        m_opened = false;
        const auto failed = [this] {
            stop();
            return false;
        };
        simulator.setBridgeIdentity(bridgeKind, 1);
        SimUnit unit;
        unit.serialNumber = serialNumber;
        SimRig::seedStandard(simulator, rigKind, unit);
        if (!c2Present)
            simulator.setPresent(SimBus::C2, false);

        m_thread = std::make_unique<QThread>();
        worker = new WorkerC();
        worker->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::started, worker, &WorkerC::InitialiseWorker);
        QObject::connect(m_thread.get(), &QThread::finished, worker, &QObject::deleteLater);
        m_receiver = std::make_unique<QObject>();
        QObject *r = m_receiver.get();
        QObject::connect(worker, &WorkerC::DownloadDownloadMsg, r,
                         [this](const QString &msg, bool) { messages << msg; });
        QObject::connect(worker, &WorkerC::DownloadDownloadProgress, r,
                         [this](int p) { progress << p; });
        QObject::connect(
            worker, &WorkerC::DownloadV2ReadLogBookResult, r,
            [this](bool ok, const QString &msg) { logBookResults << qMakePair(ok, msg); });
        QObject::connect(
            worker, &WorkerC::DownloadDownloadResult, r,
            [this](bool ok, const QString &msg) { downloadResults << qMakePair(ok, msg); });
        QObject::connect(
            worker, &WorkerC::DownloadV1PrepareDownloadResult, r,
            [this](bool ok, const QString &msg) { prepareResults << qMakePair(ok, msg); });
        QObject::connect(worker, &WorkerC::DownloadDownloadTimeEstimate, r,
                         [this](int seconds) { estimates << seconds; });
        QObject::connect(worker, &WorkerC::DownloadRefreshRequired, r,
                         [this](const QString &path) { refreshed << path; });
        QObject::connect(
            worker, &WorkerC::ConnectionStatusResult, r, [this](int status, const QString &serial) {
                statuses << (serial.isEmpty()
                                 ? QStringLiteral("status %1").arg(status)
                                 : QStringLiteral("status %1 %2").arg(status).arg(serial));
            });
        QObject::connect(worker, &WorkerC::CloseComPortResult, r,
                         [this](bool ok) { statuses << (ok ? "close true" : "close false"); });
        QObject::connect(worker, &WorkerC::OpenComPortResult, r,
                         [this](bool ok) { statuses << (ok ? "open true" : "open false"); });
        // Whether the worker was still busy when it sent a result, seen on its own thread at
        // the moment of sending (a ping may make it busy again before the test thread looks).
        const auto checkIdle = [this] {
            if (WorkerCTestSeam(worker).workInProgress())
                ++resultsWhileBusy;
        };
        QObject::connect(worker, &WorkerC::DownloadV2ReadLogBookResult, worker, checkIdle,
                         Qt::DirectConnection);
        QObject::connect(worker, &WorkerC::DownloadDownloadResult, worker, checkIdle,
                         Qt::DirectConnection);
        QObject::connect(worker, &WorkerC::DownloadV1PrepareDownloadResult, worker, checkIdle,
                         Qt::DirectConnection);
        m_thread->start();
        if (!QTest::qWaitFor([this] { return !WorkerCTestSeam(worker).workInProgress(); },
                             HangBound::ms(WaitMs)))
            return failed();

        QObject::connect(worker, &WorkerC::OpenComPortResult, r,
                         [this](bool ok) { m_opened = ok; });
        QMetaObject::invokeMethod(worker, "OpenComPort", Q_ARG(QString, simulator.portPath()),
                                  Q_ARG(QString, QStringLiteral("simulator")), Q_ARG(bool, true));
        if (!QTest::qWaitFor([this] { return m_opened; }, HangBound::ms(WaitMs)))
            return failed();
        if (!QTest::qWaitFor([this] { return !WorkerCTestSeam(worker).workInProgress(); },
                             HangBound::ms(WaitMs)))
            return failed();

        // What identification finds on this rig.
        const QString serial = serialNumber;
        const unsigned char display = rigKind == SimRig::MonoRig ? 0xB0 : 0xBC;
        const int format = rigKind == SimRig::MonoRig ? int(RBData::LoggingMono) : loggingFormat;
        onWorker([this, serial, c2Present, display, format] {
            RBData *rb = WorkerCTestSeam(worker).rbData();
            rb->SetDisplayDeviceId(display);
            rb->SetLoggingFormat(format);
            for (unsigned char id : {display, (unsigned char)0xB2, (unsigned char)0xB4})
                rb->SetSerialNumber(id, serial);
            rb->SetPresent(display, true);
            rb->SetPresent(0xB2, true);
            rb->SetPresent(0xB4, c2Present);
            rb->SetValid(true);
        });
        return startMadeToFail() ? failed() : true;
    }

    void stop()
    {
        if (!m_thread)
            return;
        worker->requestShutdown();
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_receiver.reset();
        worker = nullptr;
    }

    template<typename F>
    void onWorker(F f)
    {
        QMetaObject::invokeMethod(worker, f, Qt::BlockingQueuedConnection);
    }

    bool readLogBook(bool full)
    {
        const int before = int(logBookResults.size());
        QMetaObject::invokeMethod(worker, "DownloadV2ReadLogBook", Q_ARG(bool, full));
        return QTest::qWaitFor([&] { return logBookResults.size() > before; },
                               HangBound::ms(WaitMs));
    }

    // The first generation's plan and download, each waited for.
    bool prepareV1(const QString &folder, bool full)
    {
        const int before = int(prepareResults.size());
        QMetaObject::invokeMethod(worker, "DownloadV1PrepareDownload", Q_ARG(QString, folder),
                                  Q_ARG(bool, full));
        return QTest::qWaitFor([&] { return prepareResults.size() > before; },
                               HangBound::ms(WaitMs))
            && prepareResults.last().first;
    }
    bool downloadV1(const QString &folder)
    {
        startDownload(folder, "DownloadV1DownloadData");
        return waitForDownload();
    }

    bool selectionChanged()
    {
        const int before = int(estimates.size());
        QMetaObject::invokeMethod(worker, "DownloadV2DownloadSelectionChanged");
        return QTest::qWaitFor([&] { return estimates.size() > before; }, HangBound::ms(WaitMs));
    }

    // Starts a download and waits for its result.
    bool download(const QString &folder)
    {
        startDownload(folder);
        return waitForDownload();
    }
    void startDownload(const QString &folder, const char *slot = "DownloadV2DownloadData")
    {
        m_downloadsBefore = int(downloadResults.size());
        QMetaObject::invokeMethod(worker, slot, Q_ARG(QString, folder));
    }
    bool waitForDownload()
    {
        return QTest::qWaitFor([&] { return downloadResults.size() > m_downloadsBefore; },
                               HangBound::ms(WaitMs));
    }

    // Opens another port, identifying what answers there as the connection dialog does, and
    // waits for the open result.
    bool reopen(const QString &port)
    {
        const int before = int(statuses.count(QStringLiteral("open true")));
        QMetaObject::invokeMethod(worker, "OpenComPort", Q_ARG(QString, port),
                                  Q_ARG(QString, QStringLiteral("simulator")), Q_ARG(bool, true));
        return QTest::qWaitFor([&] { return statuses.count(QStringLiteral("open true")) > before; },
                               HangBound::ms(WaitMs));
    }

    LogBookV2 *logBook() const { return worker->GetLogBook(); }

    WorkerC *worker = nullptr;
    QStringList messages;
    QList<int> progress;
    QList<int> estimates;
    QStringList refreshed;
    QStringList statuses; // connection statuses, open and close results
    std::atomic<int> resultsWhileBusy {0};
    QList<QPair<bool, QString>> logBookResults;
    QList<QPair<bool, QString>> downloadResults;
    QList<QPair<bool, QString>> prepareResults;

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_receiver;
    int m_downloadsBefore = 0;
    bool m_opened = false;
};

// Presses a download's ABORT on the worker's own thread as its `count`th progress goes out, that
// is between two reads, once: the abort lands at that step however the threads are scheduled.
// Disconnect the connection returned once the download has ended.
inline QMetaObject::Connection pressAbortAtProgress(WorkerC *worker, int count)
{
    auto seen = std::make_shared<int>(0);
    return QObject::connect(
        worker, &WorkerC::DownloadDownloadProgress, worker,
        [worker, seen, count](int) {
            if (++*seen == count)
                worker->DownloadAbort();
        },
        Qt::DirectConnection);
}

// Presses a download's ABORT on the worker's own thread as its first progress of 100 goes out,
// once: after the last read, before anything is written.
inline QMetaObject::Connection pressAbortAtFullBar(WorkerC *worker)
{
    auto pressed = std::make_shared<bool>(false);
    return QObject::connect(
        worker, &WorkerC::DownloadDownloadProgress, worker,
        [worker, pressed](int percent) {
            if (percent == 100 && !*pressed) {
                *pressed = true;
                worker->DownloadAbort();
            }
        },
        Qt::DirectConnection);
}

// Presses a download's ABORT on the worker's own thread as its `count`th file is told saved, that
// is between two files, once. Disconnect the connection returned once the download has ended.
inline QMetaObject::Connection pressAbortAtFileSaved(WorkerC *worker, int count)
{
    auto seen = std::make_shared<int>(0);
    return QObject::connect(
        worker, &WorkerC::DownloadRefreshRequired, worker,
        [worker, seen, count](const QString &) {
            if (++*seen == count)
                worker->DownloadAbort();
        },
        Qt::DirectConnection);
}
