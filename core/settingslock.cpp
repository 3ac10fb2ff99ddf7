#include "core/settingslock.h"

#include "core/heldfile.h"
#include "core/safefilewriter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

enum class SettingsLock::Verdict {
    Gone, // nothing stands in the way (any more)
    Held, // a live process holds it, or it is not this machine's to judge
    Unreadable, // this account may not open it
    Kept, // left over, but this account may not remove it
};

struct SettingsLock::Judgement
{
    Verdict verdict = Verdict::Held;
    QString holder; // who holds it, for the message
    QString owner; // the account the file belongs to
    qint64 ageMs = 0;
};

namespace {

const QLatin1String Suffix(".lock");
// Between two tries for a lock held by another process; a little at random, so two waiting
// processes do not keep meeting.
constexpr int PollMinMs = 2;
constexpr int PollMaxMs = 12;
// A lock is a few short lines; more is not read.
constexpr int MaxLockBytes = 4096;
// The system keeps the first 15 bytes of a program's name for anybody to read.
constexpr int ShownNameBytes = 15;

// This process's turn: threads queue here rather than polling the lock file.
std::mutex g_turnMutex;
std::condition_variable g_turnFree;
bool g_turnTaken = false;

bool takeTurn(int waitMs)
{
    const QDeadlineTimer deadline(std::max(0, waitMs));
    std::unique_lock<std::mutex> lock(g_turnMutex);
    while (g_turnTaken) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        g_turnFree.wait_for(lock, std::chrono::milliseconds(left));
    }
    g_turnTaken = true;
    return true;
}

void giveTurn()
{
    {
        const std::lock_guard<std::mutex> lock(g_turnMutex);
        g_turnTaken = false;
    }
    // Every waiter looks: one whose time ran out meanwhile leaves the turn to the next.
    g_turnFree.notify_all();
}

#ifdef Q_OS_UNIX

// What a lock says of its maker, in the lines QLockFile writes: the process's number, the name of
// its program, the machine's name and (since Qt 5.10) the machine's id and the id of its boot.
struct LockInfo
{
    qint64 pid = 0;
    QByteArray program;
    bool otherMachine = false;
    bool earlierBoot = false;
};

// False when no number stands on a line of its own: the lock is still being written, or its
// maker died first.
bool parseLock(const QByteArray &bytes, LockInfo *info)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2)
        return false;
    bool ok = false;
    info->pid = lines.at(0).toLongLong(&ok);
    if (!ok || info->pid <= 0)
        return false;
    const QByteArray program = lines.value(1);
    info->program = program.mid(program.lastIndexOf('/') + 1);
    const QByteArray host = lines.value(2);
    const QByteArray machine = lines.value(3);
    const QByteArray boot = lines.value(4);
    const QByteArray ownMachine = QSysInfo::machineUniqueId();
    const QByteArray ownBoot = QSysInfo::bootUniqueId();
    info->otherMachine = (!host.isEmpty() && QString::fromUtf8(host) != QSysInfo::machineHostName())
        || (!machine.isEmpty() && !ownMachine.isEmpty() && machine != ownMachine);
    info->earlierBoot = !boot.isEmpty() && !ownBoot.isEmpty() && boot != ownBoot;
    return true;
}

// The name of the program process `pid` runs: the file name of its executable where this process
// may see it, else the shortened name the system shows to anybody (`shortened`); empty when
// neither can be read.
QByteArray programOf(qint64 pid, bool *shortened)
{
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    char target[4096];
    const ssize_t length = ::readlink((proc + "/exe").constData(), target, sizeof target);
    if (length > 0 && length < qint64(sizeof target)) {
        QByteArray path(target, length);
        const QByteArray deleted(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        *shortened = false;
        return path.mid(path.lastIndexOf('/') + 1);
    }
    QFile shown(QString::fromLatin1(proc + "/comm"));
    if (!shown.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray name = shown.readAll();
    if (name.endsWith('\n'))
        name.chop(1);
    *shortened = true;
    return name;
}

// Whether the process that made the lock has ended: it ran before the machine started again, no
// process has its number now, or the one that has runs another program.
bool makerHasEnded(const LockInfo &info)
{
    if (info.earlierBoot)
        return true;
    if (::kill(pid_t(info.pid), 0) != 0 && errno == ESRCH)
        return true;
    bool shortened = false;
    const QByteArray running = programOf(info.pid, &shortened);
    return !running.isEmpty()
        && running != (shortened ? info.program.left(ShownNameBytes) : info.program);
}

QString accountName(uid_t uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

qint64 ageMs(const struct stat &status)
{
    const qint64 changed = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return std::abs(QDateTime::currentMSecsSinceEpoch() - changed);
}

#endif

} // namespace

SettingsLock::SettingsLock(const QString &storeFile)
    : m_path(fileName(storeFile)), m_folder(QFileInfo(storeFile).absolutePath()), m_lock(m_path)
{
}

SettingsLock::~SettingsLock()
{
    m_lock.unlock();
    if (m_hasTurn)
        giveTurn();
}

QString SettingsLock::fileName(const QString &storeFile)
{
    return storeFile + Suffix;
}

bool SettingsLock::take(int turnWaitMs, int lockWaitMs, QString *error)
{
    const QDeadlineTimer deadline(std::max(0, lockWaitMs));
    if (!m_hasTurn) {
        if (!takeTurn(turnWaitMs)) {
            *error = inUseText(judge(false), turnWaitMs);
            return false;
        }
        m_hasTurn = true;
    }
    const QString folder = QDir::toNativeSeparators(m_folder);
    const QString file = QDir::toNativeSeparators(m_path);
    for (;;) {
        if (m_lock.tryLock(0))
            return true;
        switch (m_lock.error()) {
        case QLockFile::LockFailedError:
            break;
        case QLockFile::PermissionError:
            *error = tr("The settings folder %1 cannot be written (no permission, or a disk that "
                        "is read-only).")
                         .arg(folder);
            return false;
        default:
            *error = SafeFileWriter::diskIsFull(m_folder)
                ? qt_error_string(ENOSPC)
                : tr("The settings store's lock could not be made in %1.").arg(folder);
            return false;
        }
        const Judgement judged = judge(true);
        switch (judged.verdict) {
        case Verdict::Gone:
            continue;
        case Verdict::Kept:
            *error = tr("The settings cannot be saved: their lock %1 was left by a program that "
                        "has ended, and this account may not remove it (it belongs to the "
                        "account %2). Remove that file (for example: sudo rm \"%1\").")
                         .arg(file, judged.owner);
            return false;
        case Verdict::Unreadable:
            if (judged.ageMs > StaleMs || deadline.hasExpired()) {
                *error = tr("The settings cannot be saved: their lock %1 belongs to the account "
                            "%2, and this account may not open it, so whether it is in use cannot "
                            "be told. When no copy of the program runs as %2, remove that file "
                            "(for example: sudo rm \"%1\").")
                             .arg(file, judged.owner);
                return false;
            }
            break;
        case Verdict::Held:
            if (deadline.hasExpired()) {
                *error = inUseText(judged, lockWaitMs);
                return false;
            }
            break;
        }
        QThread::msleep(ulong(QRandomGenerator::global()->bounded(PollMinMs, PollMaxMs)));
    }
}

QString SettingsLock::inUseText(const Judgement &judged, int waitMs) const
{
    const int seconds = (waitMs + 999) / 1000;
    if (seconds <= 0)
        return tr("The settings store is in use by %1.").arg(judged.holder);
    if (seconds == 1)
        return tr("The settings store is in use by %1, which did not let go of it within a "
                  "second.")
            .arg(judged.holder);
    return tr("The settings store is in use by %1, which did not let go of it within %2 seconds.")
        .arg(judged.holder)
        .arg(seconds);
}

// What stands under the lock's name, and who holds it; with `takeOver`, a lock left over is
// removed (while this process holds it, and only while the name still names it).
SettingsLock::Judgement SettingsLock::judge(bool takeOver) const
{
    Judgement judged;
    judged.holder = tr("another process");
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_path);
    const int fd
        = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        struct stat status;
        if (cause == ENOENT) {
            judged.verdict = Verdict::Gone;
        } else if ((cause == EACCES || cause == EPERM) && ::lstat(path.constData(), &status) == 0) {
            judged.verdict = Verdict::Unreadable;
            judged.owner = accountName(status.st_uid);
            judged.ageMs = ageMs(status);
        }
        return judged;
    }
    struct stat status;
    QByteArray bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[MaxLockBytes];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) { }
        if (got > 0)
            bytes = QByteArray(buffer, got);
    } else {
        ::close(fd);
        return judged; // a folder or the like: not a lock to judge, nor to remove
    }
    LockInfo info;
    const bool named = parseLock(bytes, &info);
    if (named) {
        judged.holder = tr("%1 (process %2)")
                            .arg(info.program.isEmpty() ? tr("another program")
                                                        : QString::fromUtf8(info.program))
                            .arg(info.pid);
    }
    const qint64 age = ageMs(status);
    // A lock names this process only while a thread of it holds it, and the thread judging has
    // the turn: one that nobody holds was left by an earlier run under the same number. A live
    // process of another number may just be letting go of its lock (the toolkit lets go of the
    // hold before it removes the file): its lock counts as left over only when the process runs
    // another program, or when the lock is StaleMs old, as the toolkit's own judgement has it.
    // Where the file system keeps no locks, nothing tells whether a live process of this
    // program holds it.
    const bool own = named && info.pid == QCoreApplication::applicationPid();
    bool leftOver = false;
    if (takeOver && !(named && info.otherMachine)) {
        switch (HeldFile::hold(fd)) {
        case HeldFile::Hold::Taken:
            leftOver = named ? own || makerHasEnded(info) || age > StaleMs : age > StaleMs;
            break;
        case HeldFile::Hold::HeldElsewhere:
            break;
        case HeldFile::Hold::NoLocks:
            leftOver = named ? makerHasEnded(info) || (own && age > StaleMs) : age > StaleMs;
            break;
        }
    }
    if (leftOver) {
        if (!HeldFile::isNamed(fd, AT_FDCWD, path.constData()) || ::unlink(path.constData()) == 0
            || errno == ENOENT) {
            judged.verdict = Verdict::Gone;
        } else if (errno == EACCES || errno == EPERM) {
            judged.verdict = Verdict::Kept;
            judged.owner = accountName(status.st_uid);
        }
    }
    ::close(fd);
#else
    Q_UNUSED(takeOver)
    if (!QFileInfo::exists(m_path))
        judged.verdict = Verdict::Gone;
#endif
    return judged;
}
