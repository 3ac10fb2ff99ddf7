#pragma once

// Counts how often a file, a folder or a device is opened, by anybody, through the kernel's
// inotify: a test shows with it that a reader refused something without opening it, or opened
// it only once. The kernel queues the event as the open happens, so the count is complete as
// soon as the opening call has returned; nothing needs to wait.
//
//     OpenWatch watch(path); // what the path names: a link is followed
//     QVERIFY(watch.isWatching());
//     ... the code under test ...
//     QCOMPARE(watch.opens(), 0);

#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>

class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0
            && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }

    // The opens of the watched object itself since the watch began. A folder's watch also
    // reports the opens of the files in it; those carry a name and are not counted.
    int opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
            if (n <= 0)
                break;
            for (std::size_t at = 0; at + sizeof(inotify_event) <= std::size_t(n);) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len == 0)
                    ++m_opens;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_opens;
    }

    // Blocks, from any thread, until the object has been opened `count` times since the watch
    // began, or `timeoutMs` have passed; false then.
    bool waitForOpens(int count, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (opens() < count) {
            if (m_fd < 0 || deadline.hasExpired())
                return false;
            pollfd ready {m_fd, POLLIN, 0};
            ::poll(&ready, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        }
        return true;
    }

private:
    int m_fd = -1;
    int m_opens = 0;
};
