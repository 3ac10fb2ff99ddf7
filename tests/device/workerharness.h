#pragma once

// Runs the real device worker on a thread of its own, as the main window does, and records its
// signals on the test thread through queued connections, in arrival order, as short texts
// ("status 5 12A345678901", "open true"). Shared by the worker tests of this folder.

#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/workerc.h"
#include "tests/support/failedstart.h"
#include "tests/support/threadend.h"
#include "tests/support/workercseam.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <memory>

class WorkerHarness
{
public:
    WorkerHarness() = default;
    ~WorkerHarness() { stop(); }
    WorkerHarness(const WorkerHarness &) = delete;
    WorkerHarness &operator=(const WorkerHarness &) = delete;

    // Starts the thread and waits until the worker's initialiser has run. A start that fails
    // leaves nothing running, and a start while a worker still runs (its test failed before the
    // stop) ends that one first.
    bool start()
    {
        stop();
        clear();
        m_thread = std::make_unique<QThread>();
        worker = new WorkerC();
        worker->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::started, worker, &WorkerC::InitialiseWorker);
        QObject::connect(m_thread.get(), &QThread::finished, worker, &QObject::deleteLater);
        receiver = std::make_unique<QObject>();
        QObject *r = receiver.get();
        QObject::connect(
            worker, &WorkerC::ConnectionStatusResult, r, [this](int status, const QString &serial) {
                add(serial.isEmpty() ? QStringLiteral("status %1").arg(status)
                                     : QStringLiteral("status %1 %2").arg(status).arg(serial));
            });
        QObject::connect(worker, &WorkerC::OpenComPortResult, r,
                         [this](bool ok) { add(ok ? "open true" : "open false"); });
        QObject::connect(worker, &WorkerC::CloseComPortResult, r,
                         [this](bool ok) { add(ok ? "close true" : "close false"); });
        QObject::connect(worker, &WorkerC::DeviceStatusResult, r, [this](int status) {
            add(QStringLiteral("device status %1").arg(status));
        });
        QObject::connect(worker, &WorkerC::ClockSynchRequired, r, [this](int diff) {
            lastClockDifference = diff;
            add(QStringLiteral("clock synch required"));
        });
        m_thread->start();
        if (!QTest::qWaitFor([this] { return !WorkerCTestSeam(worker).workInProgress(); }, 20000)
            || startMadeToFail()) {
            stop();
            return false;
        }
        return true;
    }

    // Shuts the worker down as the main window does; true when its thread ended within the time
    // that bounds only a hang. A thread that ends later is waited for all the same.
    bool stop()
    {
        if (!m_thread)
            return true;
        worker->requestShutdown();
        m_thread->quit();
        const bool ended = ThreadEnd::within(*m_thread, 20000);
        m_thread.reset();
        worker = nullptr;
        receiver.reset();
        return ended;
    }

    void add(const QString &event) { events.append(event); }
    // The recorded events of one kind ("status", "open", ...), in order.
    QStringList only(const QStringList &prefixes) const
    {
        QStringList out;
        for (const QString &e : events) {
            for (const QString &p : prefixes) {
                if (e.startsWith(p)) {
                    out.append(e);
                    break;
                }
            }
        }
        return out;
    }
    void clear() { events.clear(); }

    void open(const QString &port, bool identifyBridge = true)
    {
        QMetaObject::invokeMethod(worker, "OpenComPort", Q_ARG(QString, port),
                                  Q_ARG(QString, QStringLiteral("test port")),
                                  Q_ARG(bool, identifyBridge));
    }

    // Waits until the worker has taken every request queued so far and finished it.
    bool waitIdle(int timeoutMs = 20000)
    {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(worker, [reached] { *reached = true; });
        return QTest::qWaitFor(
            [&] { return reached->load() && !WorkerCTestSeam(worker).workInProgress(); },
            timeoutMs);
    }

    WorkerC *worker = nullptr;
    std::unique_ptr<QObject> receiver; // lives on the test thread: the worker's signals queue to it
    QStringList events;
    int lastClockDifference = 0;

private:
    std::unique_ptr<QThread> m_thread;
};
