#pragma once

// A named pipe for tests of readers that must refuse one, with a guard that keeps a reader that
// does not from hanging the test.

#include "tests/support/hangbound.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A pipe under `path`. Held, it has a writer that has written `line` and stays open, so a read
// to its end waits; not held, an open for reading waits for a writer.
class HeldPipe
{
public:
    explicit HeldPipe(const QString &path, bool held = true,
                      const QByteArray &line = QByteArrayLiteral("VyLumiVane log\n"))
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made || !held)
            return;
        // Opened for reading and writing, which does not wait for a reader.
        m_fd = ::open(m_path.constData(), O_RDWR | O_NONBLOCK);
        if (m_fd >= 0 && ::write(m_fd, line.constData(), size_t(line.size())) != line.size())
            release();
    }
    ~HeldPipe() { release(); }
    HeldPipe(const HeldPipe &) = delete;
    HeldPipe &operator=(const HeldPipe &) = delete;

    bool isMade() const { return m_made; }
    bool isHeld() const { return m_fd >= 0; }

    // Closes the writer, so that a read ends, and lets an open that waits for a writer go on
    // (to an end of file at once).
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_made)
            return;
        const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }

    // Runs `work` on a thread of its own; when it has not ended within `limitMs`, the pipe is
    // released until it ends (each release lets one wait end), and false is returned.
    bool endsInTime(const std::function<void()> &work, int limitMs = 60000)
    {
        std::atomic<bool> done {false};
        std::thread thread([&] {
            work();
            done = true;
        });
        const bool inTime = QTest::qWaitFor([&] { return done.load(); }, HangBound::ms(limitMs));
        bool ended = done;
        while (!ended) {
            release();
            ended = QTest::qWaitFor([&] { return done.load(); }, 10);
        }
        thread.join();
        return inTime;
    }

private:
    QByteArray m_path;
    bool m_made = false;
    int m_fd = -1;
};
