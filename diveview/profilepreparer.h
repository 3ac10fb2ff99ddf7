#ifndef VY_DIVEVIEW_PROFILEPREPARER_H
#define VY_DIVEVIEW_PROFILEPREPARER_H

#include "diveview/profileseries.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ProfileSource;

// Works out the profile chart's data (ProfileSeries) on a thread of its own, so that the thread
// of the window only hands finished series to the chart: a twelve-hour dive takes tens of
// milliseconds to walk, and the pages its series fill are first touched there too.
//
// A request carries the source to read, what keeps that source's samples alive while they are
// read (the shared log), the plan, and other work on the same log to run after the series. Requests
// are worked in order, one at a time; a newer request drops the ones still waiting, so that
// stepping quickly through logs walks only the last. Every request that is worked ends in
// prepared() on the preparer's own thread (the window's), which is also where the keep-alive of a
// request is let go, so a log never ends on this thread.
//
// The hand-over in both directions goes through one mutex; the notice posted to the window's
// thread carries nothing.
class ProfilePreparer : public QObject
{
    Q_OBJECT

public:
    explicit ProfilePreparer(QObject *parent = nullptr);
    // Waits for a series being worked out, then ends the thread.
    ~ProfilePreparer() override;

    // Asks for the series of `plan` from `source` (none without a source), then runs
    // `alongside` (when given) on the same thread: other work on the same log that the caller
    // wants off its thread. Returns the request's ticket (never 0).
    quint64 prepare(std::shared_ptr<const ProfileSource> source,
                    std::shared_ptr<const void> keepAlive, const ProfileSeries::Plan &plan,
                    std::function<void()> alongside = {});

signals:
    // The series of request `ticket`; on the thread that made the preparer.
    void prepared(quint64 ticket, std::shared_ptr<const ProfileSeries> series);

private:
    struct Job
    {
        quint64 ticket = 0;
        std::shared_ptr<const ProfileSource> source;
        std::shared_ptr<const void> keepAlive;
        ProfileSeries::Plan plan;
        std::function<void()> alongside;
        std::shared_ptr<const ProfileSeries> series;
    };

    void run();
    void deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_waiting;
    std::deque<Job> m_done;
    quint64 m_lastTicket = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

#endif // VY_DIVEVIEW_PROFILEPREPARER_H
