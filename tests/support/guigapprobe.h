#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

// A 1 ms timer on the GUI thread that records the longest stretch between two of its ticks: by
// the wall clock (what a user feels, which on a loaded machine also counts the time the thread
// waited for a processor) and by the GUI thread's own processor time (the work done in that
// stretch, whatever the load). A step of the GUI that keeps the thread busy shows in both.
class GuiGapProbe
{
public:
    GuiGapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longestWallMs = 0;
        m_longestCpuMs = 0;
        m_wall.start();
        m_lastWallNs = 0;
        m_lastCpuNs = threadCpuNs();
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

    static qint64 threadCpuNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

private:
    void tick()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longestWallMs = std::max(m_longestWallMs, (wall - m_lastWallNs) / 1e6);
        m_longestCpuMs = std::max(m_longestCpuMs, (cpu - m_lastCpuNs) / 1e6);
        m_lastWallNs = wall;
        m_lastCpuNs = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    double m_longestWallMs = 0;
    double m_longestCpuMs = 0;
};
