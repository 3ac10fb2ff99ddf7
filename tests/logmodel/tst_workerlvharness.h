#pragma once

#include "logmodel/workerlv.h"
#include "tests/support/threadend.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// Runs a WorkerLV the way the main window does: no parent, moved to a thread of its own,
// initialised by the thread's started signal and deleted when the thread finishes. Tests drive
// it without sleeping: run() executes a function on the worker's thread and returns when it is
// done, so every signal the worker emitted before is already queued to the test thread, and
// deliver() hands those to the recorders.
class WorkerLVHarness
{
public:
    explicit WorkerLVHarness(bool timers = false) : m_worker(new WorkerLV)
    {
        m_worker->setClock([this] { return m_clockMs.load(); });
        m_worker->moveToThread(&m_thread);
        if (timers)
            QObject::connect(&m_thread, &QThread::started, m_worker, &WorkerLV::onInitDialog);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    }
    ~WorkerLVHarness() { stop(); }

    WorkerLV *worker() const { return m_worker; }
    void start() { m_thread.start(); }
    // Shuts the worker down as the main window does; true when the thread ended in time. A
    // thread that ends later is waited for all the same.
    bool stop(unsigned long timeoutMs = 10000)
    {
        if (!m_thread.isRunning())
            return true;
        if (m_worker)
            m_worker->shutdown();
        m_thread.quit();
        return ThreadEnd::within(m_thread, timeoutMs);
    }
    bool workerDeleted() const { return m_worker.isNull(); }

    template<typename Function>
    void run(Function function)
    {
        QMetaObject::invokeMethod(m_worker, function, Qt::BlockingQueuedConnection);
    }
    template<typename Function>
    void post(Function function)
    {
        QMetaObject::invokeMethod(m_worker, function, Qt::QueuedConnection);
    }
    // Runs foreground ticks until no load is pending (bounded: a tick loads one log).
    void settleLoads(int maxTicks = 100)
    {
        bool pending = true;
        for (int i = 0; i < maxTicks && pending; ++i) {
            run([this, &pending] {
                m_worker->on_task_timer_foreground();
                pending = m_worker->hasPendingLoads();
            });
        }
        deliver();
    }
    void backgroundTick()
    {
        run([this] { m_worker->on_task_timer_background(); });
        deliver();
    }
    static void deliver() { QCoreApplication::processEvents(); }

    void setClock(qint64 ms) { m_clockMs = ms; }
    void advanceClock(qint64 ms) { m_clockMs += ms; }

private:
    QThread m_thread;
    QPointer<WorkerLV> m_worker;
    std::atomic<qint64> m_clockMs {1000000};
};

// Records the worker's signals on the test thread (queued connections).
class WorkerLVRecorder : public QObject
{
public:
    struct LoadResult
    {
        int result;
        QString fileName;
        bool inMemory;
    };

    explicit WorkerLVRecorder(WorkerLV *worker) : m_worker(worker)
    {
        connect(
            worker, &WorkerLV::loadFileResult, this,
            [this](int result, const QString &fileName, bool inMemory) {
                loads.append({result, fileName, inMemory});
            },
            Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::selectFileResult, this,
            [this](bool result) { selections.append(result); }, Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::reloadFileResult, this,
            [this](int result, const QString &name) {
                reloads.append({result, name, false});
            },
            Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::batchProcessUddfMessage, this,
            [this](const QString &msg) { batchMessages.append(msg); }, Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::batchProcessUddfProgress, this,
            [this](double p) { batchProgress.append(p); }, Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::batchProcessUddfCompleted, this, [this] { batchCompleted = true; },
            Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::verifyUddfMessage, this,
            [this](const QString &msg) { verifyMessages.append(msg); }, Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::verifyUddfProgress, this,
            [this](double p) { verifyProgress.append(p); }, Qt::QueuedConnection);
        connect(
            worker, &WorkerLV::verifyUddfCompleted, this, [this] { verifyCompleted = true; },
            Qt::QueuedConnection);
    }

    // Answers each overwrite question with the next code of `answers`; with none left, leaves
    // the question open (a window that does not answer).
    void answerQuestions(const QList<int> &answers)
    {
        m_answers = answers;
        m_questionConnection = connect(
            m_worker, &WorkerLV::askYesYesToAllNoNoToAllQuestion, this,
            [this](const QString &question) { onQuestion(question); }, Qt::QueuedConnection);
    }
    // The window goes away without answering.
    void stopAnswering() { disconnect(m_questionConnection); }

    QList<LoadResult> loads;
    QList<LoadResult> reloads;
    QList<bool> selections;
    QStringList batchMessages;
    QList<double> batchProgress;
    bool batchCompleted = false;
    QStringList verifyMessages;
    QList<double> verifyProgress;
    bool verifyCompleted = false;
    QStringList questions;

private:
    void onQuestion(const QString &question)
    {
        questions.append(question);
        if (!m_answers.isEmpty())
            m_worker->answerQuestion(m_answers.takeFirst());
    }

    WorkerLV *m_worker;
    QList<int> m_answers;
    QMetaObject::Connection m_questionConnection;
};
