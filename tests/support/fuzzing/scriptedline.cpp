/*
 * Serves the device end of a pseudo-terminal. start opens the master and slave pair, sets the
 * slave to raw mode and the master to non-blocking, makes an eventfd for waking the thread, and
 * runs run on a thread of its own. run waits on the eventfd and the master at once, feeds every
 * byte it can read into a frame parser, and answers each complete frame with the responder's
 * bytes. stop sets the stop flag, writes to the eventfd so that the waiting poll returns, joins
 * the thread and closes all three descriptors. A second start while the thread runs returns true
 * and opens nothing.
 */
#include "tests/support/fuzzing/scriptedline.h"

#include "tests/support/devicesim/simframeparser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ReadChunk = 4096;
// How long a write of a reply may wait for room on the line before the reply is given up.
constexpr int WriteWaitMs = 2000;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ScriptedLine::ScriptedLine(Responder responder) : m_responder(std::move(responder)) { }

ScriptedLine::~ScriptedLine()
{
    stop();
}

bool ScriptedLine::start(QString *error)
{
    if (m_thread.joinable())
        return true;
    // Puts the failing call's name and errno's text into error, then closes whatever was opened so
    // far (closeFd skips -1), so a failed start leaves every descriptor at -1.
    const auto fail = [this, error](const char *what) {
        if (error)
            *error = QLatin1String(what) + QStringLiteral(": ")
                + QString::fromLocal8Bit(std::strerror(errno));
        closeFd(m_master);
        closeFd(m_slave);
        closeFd(m_wake);
        return false;
    };
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        return fail("openpty");
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here as well, so that the program may close and reopen the port
    // without the line hanging up.
    termios tio {};
    // cfmakeraw turns off echo, line editing and CR/LF translation, so frame bytes pass through
    // unchanged in both directions.
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof(name)) != 0)
        return fail("ptsname");
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0)
        return fail("eventfd");
    m_path = QString::fromLocal8Bit(name);
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void ScriptedLine::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        const std::uint64_t one = 1;
        // Any value written makes the eventfd readable, which wakes run's poll; the write's result
        // is not needed.
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof(one));
        m_thread.join();
    }
    closeFd(m_master);
    closeFd(m_slave);
    closeFd(m_wake);
}

bool ScriptedLine::writeAll(const QByteArray &bytes)
{
    qsizetype sent = 0;
    // A full line (EAGAIN) or a write of 0 waits up to WriteWaitMs for room. A time-out, a poll
    // error or any other write error drops the rest of the reply and returns false. A stop request
    // ends the loop early.
    while (sent < bytes.size() && !m_stopping) {
        const ssize_t n = ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd fd = {m_master, POLLOUT, 0};
        if (::poll(&fd, 1, WriteWaitMs) <= 0)
            return false;
    }
    return sent == bytes.size();
}

void ScriptedLine::run()
{
    SimFrameParser parser;
    char buffer[ReadChunk];
    while (!m_stopping) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        // Waits with no time-out; only the eventfd, the line or a signal (EINTR, which loops back)
        // wakes it.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (m_stopping)
            return;
        // A wake without data on the line, such as a stop request, reads nothing.
        if (!(fds[1].revents & POLLIN))
            continue;
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            parser.feed(buffer, int(n));
        }
        SimFrame request;
        // One read may complete several frames, or none; frames are answered in the order they
        // arrived, and an empty reply sends nothing.
        while (parser.next(&request)) {
            ++m_requests;
            const QByteArray reply = m_responder(request);
            if (!reply.isEmpty())
                writeAll(reply);
        }
    }
}
