#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

// A 1 ms timer on the GUI thread that records the longest stretch between two of its ticks: by
// the wall clock (what a user feels, which on a loaded machine also counts the time the thread
// waited for a processor) and by the GUI thread's own processor time (the work done in that
// stretch, whatever the load). A step of the GUI that keeps the thread busy shows in both.
//
// The longest wall-clock stretch is also taken apart with the kernel's scheduler figures for the
// thread (/proc/thread-self/schedstat, on Linux): the time it ran, the time it stood ready while
// other threads held every processor, and the rest, in which it slept, that is, waited on another
// thread (a lock, a semaphore) or on the kernel. Where the figures are missing, those read -1.
class GuiGapProbe
{
public:
    GuiGapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // Opened on the thread that builds the probe, which is the thread it times.
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }
    ~GuiGapProbe()
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    GuiGapProbe(const GuiGapProbe &) = delete;
    GuiGapProbe &operator=(const GuiGapProbe &) = delete;

    void start()
    {
        m_longestWallMs = 0;
        m_longestCpuMs = 0;
        m_longestRanMs = m_longestQueuedMs = m_longestSleptMs = -1;
        m_wall.start();
        m_lastWallNs = 0;
        m_lastCpuNs = threadCpuNs();
        m_lastQueuedNs = queuedNs();
        m_timer.start();
    }
    // Counts the stretch up to now as well.
    void stop()
    {
        tick();
        m_timer.stop();
    }

    double longestWallMs() const { return m_longestWallMs; }
    double longestCpuMs() const { return m_longestCpuMs; }
    // The longest wall-clock stretch taken apart: ran + queued + slept = longestWallMs().
    double longestRanMs() const { return m_longestRanMs; }
    double longestQueuedMs() const { return m_longestQueuedMs; }
    double longestSleptMs() const { return m_longestSleptMs; }

    static qint64 threadCpuNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    // Nanoseconds the thread has stood ready to run without a processor; -1 when unknown.
    qint64 queuedNs() const
    {
        if (m_schedstat < 0)
            return -1;
        char text[128];
        const ssize_t size = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (size <= 0)
            return -1;
        text[size] = 0;
        unsigned long long ran = 0;
        unsigned long long queued = 0;
        if (std::sscanf(text, "%llu %llu", &ran, &queued) != 2)
            return -1;
        return qint64(queued);
    }

    void tick()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 queued = queuedNs();
        const double wallMs = (wall - m_lastWallNs) / 1e6;
        if (wallMs > m_longestWallMs) {
            m_longestWallMs = wallMs;
            m_longestRanMs = (cpu - m_lastCpuNs) / 1e6;
            if (queued >= 0 && m_lastQueuedNs >= 0) {
                m_longestQueuedMs = (queued - m_lastQueuedNs) / 1e6;
                m_longestSleptMs = std::max(0.0, wallMs - m_longestRanMs - m_longestQueuedMs);
            }
        }
        m_longestCpuMs = std::max(m_longestCpuMs, (cpu - m_lastCpuNs) / 1e6);
        m_lastWallNs = wall;
        m_lastCpuNs = cpu;
        m_lastQueuedNs = queued;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_lastQueuedNs = -1;
    double m_longestWallMs = 0;
    double m_longestCpuMs = 0;
    double m_longestRanMs = -1;
    double m_longestQueuedMs = -1;
    double m_longestSleptMs = -1;
    int m_schedstat = -1;
};
