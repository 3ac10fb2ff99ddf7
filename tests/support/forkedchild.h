#pragma once

#include "tests/support/hangbound.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A second process for a test that needs one (a writer another process runs, one killed in the
// middle of its work, one of another user): the test forks, and the child runs a function of the
// test and ends with its result. The two talk in lines over pipes: the child says where it is,
// and waits for the test's word to go on; the test kills it when it likes. Only forked while the
// test has no other thread running (what the child runs would otherwise find locks held by
// threads it does not have). Test support only.
class ForkedChild
{
public:
    using Body = std::function<int(ForkedChild &child)>;
    // A user and group to run as, for a test run as root.
    struct User
    {
        uid_t uid;
        gid_t gid;
    };
    // The user nobody's numbers on Debian.
    static constexpr User Nobody {65534, 65534};
    // The child ends with this when it cannot become the user asked for.
    static constexpr int NoSuchUser = 125;

    explicit ForkedChild(const Body &body, std::optional<User> user = std::nullopt)
    {
        int up[2];
        int down[2];
        if (::pipe2(up, O_CLOEXEC) != 0)
            return;
        if (::pipe2(down, O_CLOEXEC) != 0) {
            ::close(up[0]);
            ::close(up[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            m_write = up[1];
            m_read = down[0];
            if (user
                && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0
                    || ::setuid(user->uid) != 0)) {
                ::_exit(NoSuchUser);
            }
            ::_exit(body(*this));
        }
        ::close(up[1]);
        ::close(down[0]);
        m_read = up[0];
        m_write = down[1];
        m_started = m_pid > 0;
        if (!m_started)
            closePipes();
    }
    ~ForkedChild()
    {
        if (m_pid > 0)
            kill();
        closePipes();
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    bool isStarted() const { return m_started; }
    pid_t pid() const { return m_pid; }

    // In the test: the child's next line, without its end; empty when the child ended or said
    // nothing for `timeoutMs` (0: only what was said already).
    QByteArray readLine(int timeoutMs = 60000)
    {
        const int bound = HangBound::ms(timeoutMs);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const qsizetype end = m_input.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_input.left(end);
                m_input.remove(0, end + 1);
                return line;
            }
            const qint64 left = std::max<qint64>(0, bound - waited.elapsed());
            pollfd ready {m_read, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(left));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                return QByteArray();
            char buffer[256];
            const ssize_t got = ::read(m_read, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return QByteArray();
            m_input.append(buffer, got);
        }
    }
    // In the test: a line for the child.
    void tell(const QByteArray &line) { writeLine(m_write, line); }
    // In the test: kills the child and waits for its end; the signal that ended it.
    int kill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        const int status = wait();
        return status < 0 ? -status : 0;
    }
    // In the test: waits for the child's end; its exit code, or minus the signal that ended it.
    int wait()
    {
        if (m_pid <= 0)
            return m_result;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        m_result = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
        return m_result;
    }

    // In the child: a line for the test.
    void say(const QByteArray &line) { writeLine(m_write, line); }
    // In the child: waits for the test's next line (empty when the test closed its end).
    QByteArray listen()
    {
        QByteArray line;
        char c = 0;
        for (;;) {
            const ssize_t got = ::read(m_read, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || c == '\n')
                return line;
            line.append(c);
        }
    }

private:
    static void writeLine(int fd, QByteArray line)
    {
        line.append('\n');
        const char *data = line.constData();
        qsizetype left = line.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            data += written;
            left -= written;
        }
    }
    void closePipes()
    {
        for (int *fd : {&m_read, &m_write}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    pid_t m_pid = -1;
    bool m_started = false;
    int m_result = -1;
    int m_read = -1;
    int m_write = -1;
    QByteArray m_input;
};
