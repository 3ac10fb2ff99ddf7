#include "devicesimulator.h"

#include "simframeparser.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <deque>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A partial request that stalls this long is dropped, as the Bridge drops a broken frame.
constexpr std::int64_t InterFrameTimeoutUs = 200000;
constexpr int ReadChunk = 4096;
// A hang-up waits at least this long after the last reply byte, and then until the program has
// read what was sent (closing the master discards what the slave has not read yet): a program
// that a loaded machine runs late still gets the reply before the line goes. One that does not
// read at all loses it after HangUpUnreadLimitUs, as a real cut would lose it.
constexpr std::int64_t HangUpGraceUs = 50000;
constexpr std::int64_t HangUpUnreadLimitUs = 10000000;
// How often a hang-up that waits for the program to read looks again.
constexpr std::int64_t HangUpRecheckUs = 2000;
// How long before a paced reply's last byte is due the loop stops sleeping and waits awake.
constexpr std::int64_t LastByteLeadUs = 100;

// The line time of `bytes` bytes, rounded up: no byte is due before the line has carried it.
std::int64_t lineTimeUs(std::int64_t bytes, int bytesPerSecond)
{
    return (bytes * 1000000 + bytesPerSecond - 1) / bytesPerSecond;
}

std::int64_t nowUs(std::chrono::steady_clock::time_point origin)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                 - origin)
        .count();
}

// Bytes the program has not yet read from its end of the line.
int unreadBytes(int slave)
{
    int n = 0;
    if (slave < 0 || ::ioctl(slave, FIONREAD, &n) != 0)
        return 0;
    return n;
}

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

struct DeviceSimulator::Impl
{
    // One reply on its way out.
    struct Outgoing
    {
        QByteArray bytes;
        std::int64_t startUs = 0;
        int sent = 0;
        std::int64_t lastFragmentUs = 0;
        std::uint64_t recordId = 0;
    };

    int master = -1;
    int slave = -1;
    int wakeFd = -1;
    QString path;
    QString symlink;
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();

    SimBus bus;
    SimFaultPlan faults;
    SimLinkProfile link;
    int hangUpMark = -1; // requests answered before the line is cut; -1: no cut planned
    bool hangUpAtOnce = false; // cut without waiting for the replies on their way

    // Loop-thread state
    SimFrameParser parser;
    std::int64_t firstByteUs = 0;
    std::int64_t lastByteUs = 0;
    std::int64_t lineInFreeUs = 0;
    std::int64_t lineOutFreeUs = 0;
    QByteArray lastReply;
    std::deque<Outgoing> outgoing;
    std::int64_t lastWriteUs = 0;
    std::function<void(const QByteArray &)> requestWatcher; // under the simulator's lock
};

DeviceSimulator::DeviceSimulator() : d(std::make_unique<Impl>()) { }

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(QString *error)
{
    if (isRunning())
        return true;
    const auto fail = [error](const QString &what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };

    if (::openpty(&d->master, &d->slave, nullptr, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty"));
    ::fcntl(d->master, F_SETFD, FD_CLOEXEC);
    ::fcntl(d->slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);

    termios tio {};
    if (::tcgetattr(d->slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(d->slave, TCSANOW, &tio);
    }
    char name[128] = {};
    if (::ptsname_r(d->master, name, sizeof(name)) != 0) {
        closeFd(d->master);
        closeFd(d->slave);
        return fail(QStringLiteral("ptsname"));
    }
    d->path = QString::fromLocal8Bit(name);

    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakeFd < 0) {
        closeFd(d->master);
        closeFd(d->slave);
        return fail(QStringLiteral("eventfd"));
    }
    if (!d->symlink.isEmpty()) {
        QFile::remove(d->symlink);
        QFile::link(d->path, d->symlink);
    }
    m_stopping = false;
    m_disconnected = false;
    {
        // A new line: nothing of the old one (its hang-up mark, half a request, replies on
        // their way) carries over.
        std::lock_guard<std::mutex> lock(m_mutex);
        d->hangUpMark = -1;
        d->hangUpAtOnce = false;
        d->parser.reset();
    }
    d->outgoing.clear();
    d->lastReply.clear();
    d->firstByteUs = d->lastByteUs = d->lineInFreeUs = d->lineOutFreeUs = d->lastWriteUs = 0;
    d->origin = std::chrono::steady_clock::now();
    m_thread = std::thread([this] { run(); });
    return true;
}

void DeviceSimulator::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        wake();
        m_thread.join();
    }
    closeFd(d->master);
    closeFd(d->slave);
    closeFd(d->wakeFd);
    if (!d->symlink.isEmpty() && QFileInfo(d->symlink).isSymLink())
        QFile::remove(d->symlink);
}

void DeviceSimulator::wake()
{
    if (d->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(d->wakeFd, &one, sizeof(one));
    }
}

std::chrono::steady_clock::time_point DeviceSimulator::clockOrigin() const
{
    return d->origin;
}

QString DeviceSimulator::portPath() const
{
    return d->path;
}

bool DeviceSimulator::setSymlink(const QString &path, QString *error)
{
    d->symlink = path;
    if (!isRunning())
        return true;
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    if (!QFile::link(d->path, path)) {
        if (error)
            *error = QStringLiteral("cannot create the symlink %1").arg(path);
        return false;
    }
    return true;
}

void DeviceSimulator::setLink(const SimLinkProfile &profile)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        d->link = profile;
    }
    wake();
}

SimLinkProfile DeviceSimulator::link() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->link;
}

void DeviceSimulator::withBus(const std::function<void(SimBus &)> &f)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    f(d->bus);
}

void DeviceSimulator::poke(std::uint8_t deviceId, int kind, std::uint32_t address,
                           const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->bus.poke(deviceId, kind, address, bytes);
}

void DeviceSimulator::pokeAll(const std::vector<MemoryWrite> &writes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const MemoryWrite &write : writes)
        d->bus.poke(write.deviceId, write.kind, write.address, write.bytes);
}

QByteArray DeviceSimulator::peek(std::uint8_t deviceId, int kind, std::uint32_t address,
                                 int length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->bus.peek(deviceId, kind, address, length);
}

void DeviceSimulator::setPresent(std::uint8_t deviceId, bool present)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->bus.setPresent(deviceId, present);
}

void DeviceSimulator::setBridgeIdentity(int kind, int version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->bus.setBridgeIdentity(kind, version);
}

void DeviceSimulator::setBridgeLost(bool lost)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->bus.setBridgeLost(lost);
}

void DeviceSimulator::ignoreWrites(std::uint8_t deviceId, int kind, std::uint32_t first,
                                   std::uint32_t last)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->bus.ignoreWrites(deviceId, kind, first, last);
}

void DeviceSimulator::addFault(const SimFault &fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->faults.add(fault);
}

void DeviceSimulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->faults.clear();
}

void DeviceSimulator::seedFaults(std::uint32_t seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->faults.seed(seed);
}

void DeviceSimulator::setRequestWatcher(std::function<void(const QByteArray &)> watcher)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    d->requestWatcher = std::move(watcher);
}

void DeviceSimulator::disconnectAfter(int frames)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        d->hangUpMark = m_requests + frames;
        d->hangUpAtOnce = false;
    }
    wake();
}

void DeviceSimulator::disconnectNow()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        d->hangUpMark = m_requests;
        d->hangUpAtOnce = true;
    }
    wake();
}

int DeviceSimulator::bytesSkipped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->parser.skippedBytes();
}

// The simulator's loop: read requests, answer them, and release reply bytes when the link model
// says they are due.
void DeviceSimulator::run()
{
    Impl &s = *d;
    char buffer[ReadChunk];
    // A paced line hands over each byte when it is due. The kernel's default timer slack
    // (50 us) would wake this loop that much later for every byte, the last of every reply
    // included, and charge the delay to the program under test.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    while (!m_stopping) {
        const std::int64_t now = nowUs(s.origin);
        SimLinkProfile link;
        bool hangUpDue = false;
        bool atOnce = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            link = s.link;
            atOnce = s.hangUpAtOnce;
            hangUpDue
                = s.hangUpMark >= 0 && m_requests >= s.hangUpMark && (atOnce || s.outgoing.empty());
        }
        const std::int64_t sinceWrite = now - s.lastWriteUs;
        const bool graceOver = sinceWrite >= HangUpGraceUs;
        const bool replyTaken
            = graceOver && (sinceWrite >= HangUpUnreadLimitUs || unreadBytes(s.slave) == 0);
        const bool hangUp = hangUpDue && (atOnce || replyTaken);
        if (hangUpDue && !atOnce && graceOver && !replyTaken && !m_disconnected)
            ++m_hangUpsHeld;
        if (hangUp && !m_disconnected) {
            closeFd(s.master);
            closeFd(s.slave);
            s.outgoing.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            s.parser.reset();
            m_disconnected = true;
        }

        // When is something next due?
        std::int64_t waitUs = -1;
        bool wantWrite = false;
        if (!s.outgoing.empty()) {
            const Impl::Outgoing &o = s.outgoing.front();
            std::int64_t due = o.startUs;
            std::int64_t awakeFrom = due; // paced: from here on the loop waits awake
            if (link.paced) {
                due = o.startUs + lineTimeUs(o.sent + 1, link.bytesPerSecond);
                // The reply's last byte is what the program waits for, and a wake-up from the
                // poll comes tens of microseconds late: the loop sleeps until shortly before that
                // byte is due and waits out the rest awake.
                awakeFrom = o.startUs + lineTimeUs(o.bytes.size(), link.bytesPerSecond)
                    - LastByteLeadUs;
            } else if (o.sent > 0) {
                due = o.lastFragmentUs + link.fragmentGapUs;
            }
            if (link.paced && now >= awakeFrom) {
                while (nowUs(s.origin) < due) { }
                wantWrite = true;
            } else if (due <= now) {
                wantWrite = true;
            } else {
                waitUs = (link.paced ? std::min(due, awakeFrom) : due) - now;
            }
        }
        if (hangUpDue && !hangUp && !m_disconnected) {
            // Nothing signals the program's read: look again shortly.
            const std::int64_t left = sinceWrite < HangUpGraceUs ? HangUpGraceUs - sinceWrite
                                                                 : HangUpRecheckUs;
            waitUs = waitUs < 0 ? left : std::min(waitUs, left);
        }
        if (s.parser.hasPartialFrame()) {
            const std::int64_t left = s.lastByteUs + InterFrameTimeoutUs - now;
            waitUs = waitUs < 0 ? std::max<std::int64_t>(left, 0) : std::min(waitUs, left);
        }

        pollfd fds[2]
            = {{s.wakeFd, POLLIN, 0}, {s.master, short(wantWrite ? POLLIN | POLLOUT : POLLIN), 0}};
        const int nfds = s.master >= 0 ? 2 : 1;
        timespec ts {};
        timespec *timeout = nullptr;
        if (waitUs >= 0) {
            ts.tv_sec = waitUs / 1000000;
            ts.tv_nsec = (waitUs % 1000000) * 1000;
            timeout = &ts;
        }
        const int ready = ::ppoll(fds, nfds, timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        {
            // The profile may have changed while the loop waited.
            std::lock_guard<std::mutex> lock(m_mutex);
            link = s.link;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained;
            [[maybe_unused]] const ssize_t n = ::read(s.wakeFd, &drained, sizeof(drained));
        }
        if (s.master < 0)
            continue;

        // Requests from the program.
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const ssize_t n = ::read(s.master, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                const std::int64_t at = nowUs(s.origin);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!s.parser.hasPartialFrame())
                    s.firstByteUs = at;
                s.lastByteUs = at;
                s.parser.feed(buffer, int(n));
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            SimFrame request;
            while (s.parser.next(&request)) {
                const std::int64_t at = nowUs(s.origin);
                ++m_requests;
                m_recorder.record(SimRecorder::In, at, request.raw);
                if (s.requestWatcher)
                    s.requestWatcher(request.raw);
                // Past the hang-up mark the unit is already gone.
                if (s.hangUpMark >= 0 && m_requests > s.hangUpMark)
                    continue;

                // On a paced line the request itself takes time to arrive.
                std::int64_t arrival = at;
                if (link.paced) {
                    const std::int64_t start = std::max(s.firstByteUs, s.lineInFreeUs);
                    arrival = std::max(
                        at,
                        start + lineTimeUs(request.raw.size(), link.bytesPerSecond));
                    s.lineInFreeUs = arrival;
                }
                s.firstByteUs = at;

                const std::vector<SimFault> faults = s.faults.take(request);
                // A line cut as the request arrives leaves the unit as it was.
                const bool unseen
                    = std::any_of(faults.begin(), faults.end(), [](const SimFault &f) {
                          return f.action == SimFault::HangUpUnseen;
                      });
                QByteArray reply = unseen ? QByteArray() : s.bus.answer(request);
                std::int64_t delayUs = 0;
                for (const SimFault &fault : faults) {
                    switch (fault.action) {
                    case SimFault::Drop:
                        reply.clear();
                        break;
                    case SimFault::Delay:
                        delayUs += std::int64_t(fault.value) * 1000;
                        break;
                    case SimFault::CorruptChecksum:
                        if (!reply.isEmpty())
                            reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0xFF);
                        break;
                    case SimFault::CorruptHeader:
                        if (reply.size() > 1)
                            reply[1] = 'X';
                        break;
                    case SimFault::Truncate:
                        reply = reply.left(fault.value);
                        break;
                    case SimFault::Stale:
                        reply = s.lastReply;
                        break;
                    case SimFault::Different:
                        if (reply.size() >= SimFrame::Overhead) {
                            std::uint32_t a = (std::uint32_t(std::uint8_t(reply[6])) << 16)
                                | (std::uint32_t(std::uint8_t(reply[7])) << 8)
                                | std::uint8_t(reply[8]);
                            a = (a + 1) & 0xFFFFFF;
                            reply[6] = char(a >> 16);
                            reply[7] = char(a >> 8);
                            reply[8] = char(a);
                            reply[reply.size() - 1]
                                = char(SimFrame::checksumOf(reply.constData(), reply.size() - 1));
                        }
                        break;
                    case SimFault::ShortData:
                        if (reply.size() >= SimFrame::Overhead && reply.at(5) != 0) {
                            const int unit = SimFrame::isBlockReadCommand(std::uint8_t(reply.at(5)))
                                ? SimFrame::BlockSize
                                : 1;
                            const int keep = std::min(fault.value, int(std::uint8_t(reply.at(9))));
                            reply = SimFrame::encode(std::uint8_t(reply.at(4)),
                                                     std::uint8_t(reply.at(5)), request.address24,
                                                     std::uint8_t(keep),
                                                     reply.mid(SimFrame::HeaderSize, keep * unit));
                        }
                        break;
                    case SimFault::OverrideStatus:
                        reply = SimBus::statusReply(request.deviceId, request,
                                                    std::uint8_t(fault.value));
                        break;
                    case SimFault::HangUp:
                        reply = reply.left(fault.value);
                        s.hangUpMark = m_requests;
                        s.hangUpAtOnce = false;
                        break;
                    case SimFault::HangUpUnseen:
                        reply.clear();
                        s.hangUpMark = m_requests;
                        s.hangUpAtOnce = false;
                        break;
                    }
                }
                if (reply.isEmpty())
                    continue;
                s.lastReply = reply;

                Impl::Outgoing out;
                out.bytes = reply;
                out.startUs = arrival + std::int64_t(link.latencyMs) * 1000 + delayUs;
                if (link.paced)
                    out.startUs = std::max(out.startUs, s.lineOutFreeUs);
                if (link.paced)
                    s.lineOutFreeUs = out.startUs + lineTimeUs(reply.size(), link.bytesPerSecond);
                out.recordId = m_recorder.record(SimRecorder::Out, out.startUs, reply);
                s.outgoing.push_back(out);
            }
        }
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while our own slave is open; guard against a busy loop anyway.
            ::usleep(1000);
        }

        // A stalled partial request is dropped.
        if (s.parser.hasPartialFrame() && nowUs(s.origin) - s.lastByteUs >= InterFrameTimeoutUs) {
            std::lock_guard<std::mutex> lock(m_mutex);
            s.parser.reset();
            ++m_stalledFrames;
        }

        // Reply bytes that are due.
        while (!s.outgoing.empty()) {
            Impl::Outgoing &o = s.outgoing.front();
            const std::int64_t t = nowUs(s.origin);
            if (t < o.startUs)
                break;
            int allowed = o.bytes.size() - o.sent;
            if (link.paced) {
                const std::int64_t due = (t - o.startUs) * link.bytesPerSecond / 1000000;
                allowed = int(std::min<std::int64_t>(due, o.bytes.size())) - o.sent;
            } else if (o.sent > 0 && t < o.lastFragmentUs + link.fragmentGapUs) {
                allowed = 0;
            }
            if (link.fragmentSize > 0)
                allowed = std::min(allowed, link.fragmentSize);
            if (allowed <= 0)
                break;
            const ssize_t n = ::write(s.master, o.bytes.constData() + o.sent, size_t(allowed));
            if (n <= 0)
                break; // the pty is full: wait for POLLOUT
            o.sent += int(n);
            o.lastFragmentUs = t;
            s.lastWriteUs = t;
            if (o.sent >= o.bytes.size()) {
                m_recorder.released(o.recordId, t);
                s.outgoing.pop_front();
            } else if (link.fragmentSize > 0 && !link.paced)
                break; // let the gap pass
        }
    }
}
