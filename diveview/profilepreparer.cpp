/*
 * Runs one worker thread that turns requests into series. prepare() replaces whatever is still
 * waiting with the new job. run() works each job outside the mutex and moves it to the done list.
 * A queued call to deliver() then emits prepared() on the preparer's thread.
 */
#include "diveview/profilepreparer.h"

#include "diveview/profilesource.h"

#include <utility>

ProfilePreparer::ProfilePreparer(QObject *parent) : QObject(parent)
{
    m_thread = std::thread([this] { run(); });
}

ProfilePreparer::~ProfilePreparer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    m_thread.join();
    // What is left (finished or not) is let go here, on the preparer's own thread.
}

quint64 ProfilePreparer::prepare(std::shared_ptr<const ProfileSource> source,
                                 std::shared_ptr<const void> keepAlive,
                                 const ProfileSeries::Plan &plan, std::function<void()> alongside)
{
    Job job;
    job.source = std::move(source);
    job.keepAlive = std::move(keepAlive);
    job.plan = plan;
    job.alongside = std::move(alongside);
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job.ticket = ++m_lastTicket;
        // Dropped jobs leave the lock in `dropped` and end when prepare() returns, on the caller's
        // thread.
        dropped.swap(m_waiting);
        m_waiting.push_back(std::move(job));
    }
    m_wake.notify_one();
    return m_lastTicket;
}

void ProfilePreparer::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        // The work runs unlocked, so prepare() can queue a newer request meanwhile.
        lock.unlock();
        if (job.source)
            job.series = std::make_shared<const ProfileSeries>(
                ProfileSeries::compute(*job.source, job.plan));
        if (job.alongside)
            job.alongside();
        lock.lock();
        // The job keeps its keep-alive in m_done, so it is released when deliver()'s local copy
        // ends.
        m_done.push_back(std::move(job));
        // One notice per finished job; each takes whatever is done by then.
        QMetaObject::invokeMethod(this, &ProfilePreparer::deliver, Qt::QueuedConnection);
    }
}

void ProfilePreparer::deliver()
{
    std::deque<Job> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done.swap(m_done);
    }
    // Signals go out after the lock is released, so a slot may call prepare(), which takes the
    // same mutex.
    for (const Job &job : done)
        emit prepared(job.ticket, job.series);
}
