#include "core/settingslock.h"

#include "core/heldfile.h"
#include "core/safefilewriter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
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
    NotALock, // something no program makes as a lock: a pipe, a folder, a link...
};

struct SettingsLock::Judgement
{
    Verdict verdict = Verdict::Held;
    QString holder; // who holds it, for the message
    QString owner; // the account the file belongs to
    qint64 ageMs = 0;
    QString thing; // what stands under the name when it is no lock, for the message
    bool isFolder = false;
    bool isLink = false;
    // Removing it takes another account's rights (sudo): this account may not remove it, or
    // neither it nor its folder is this account's.
    bool needsOthersRights = true;
};

enum class SettingsLock::Made {
    Taken, // made, and held by this process
    Exists, // something stands under the name
    Again, // made, but held a moment by another process judging it: made again
    NoPermission, // the folder may not be written
    Failed, // errno tells why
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

// Whether this account may remove `entry` from `folder` itself, and it or the folder is its own:
// then the plain command is the one to tell. Anybody else's file in anybody else's folder is
// removed with sudo, whatever the folder's permissions.
bool removableByThisAccount(const struct stat &entry, const QByteArray &folder)
{
    const uid_t self = ::geteuid();
    if (self == 0)
        return true;
    struct stat status;
    if (::stat(folder.constData(), &status) != 0
        || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    // In a sticky folder, too, the owner of the file or of the folder may remove it.
    return entry.st_uid == self || status.st_uid == self;
}

// The lines QLockFile writes in a lock, so that the toolkit's judgement in another process reads
// ours as its own: this process's number, the file name of its program, the machine's name, the
// machine's id and the id of its boot.
QByteArray lockContents()
{
    const qint64 pid = QCoreApplication::applicationPid();
    bool shortened = false;
    QByteArray program = programOf(pid, &shortened);
    if (program.isEmpty())
        program = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8()
        + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

#endif

} // namespace

SettingsLock::SettingsLock(const QString &storeFile)
    : m_path(fileName(storeFile)), m_folder(QFileInfo(storeFile).absolutePath())
{
}

SettingsLock::~SettingsLock()
{
    release();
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
            const Judgement judged = judge(false);
            *error = judged.verdict == Verdict::NotALock ? notALockText(judged)
                                                         : inUseText(judged, turnWaitMs);
            return false;
        }
        m_hasTurn = true;
    }
    const QString folder = QDir::toNativeSeparators(m_folder);
    const QString file = QDir::toNativeSeparators(m_path);
    for (;;) {
        switch (make()) {
        case Made::Taken:
            return true;
        case Made::Again:
            continue;
        case Made::NoPermission:
            *error = tr("The settings folder %1 cannot be written (no permission, or a disk that "
                        "is read-only).")
                         .arg(folder);
            return false;
        case Made::Failed:
            *error = SafeFileWriter::diskIsFull(m_folder)
                ? qt_error_string(ENOSPC)
                : tr("The settings store's lock could not be made in %1.").arg(folder);
            return false;
        case Made::Exists:
            break;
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
        case Verdict::NotALock:
            *error = notALockText(judged);
            return false;
        case Verdict::Unreadable:
            if (judged.ageMs > StaleMs || deadline.hasExpired()) {
                *error = tr("The settings cannot be saved: their lock %1 belongs to the account "
                            "%2, and this account may not open it, so whether it is in use cannot "
                            "be told. When no copy of the program runs as %2, remove that file "
                            "(for example: %3).")
                             .arg(file, judged.owner, removeCommand(judged, false));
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

// Makes the lock as QLockFile makes it: created exclusively (never opening what stands under the
// name), held (flock) from the start, then the lines that name this process written in it.
SettingsLock::Made SettingsLock::make()
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        switch (errno) {
        case EEXIST:
            return Made::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return Made::NoPermission;
        default:
            return Made::Failed;
        }
    }
    // Another process judging what it found under the name may hold the new file a moment
    // (a judge that was stopped meanwhile holds it for as long as it is stopped): this one goes
    // again, and makes a file that nobody else has open.
    if (HeldFile::hold(fd) == HeldFile::Hold::HeldElsewhere) {
        if (HeldFile::isNamed(fd, AT_FDCWD, path.constData()))
            ::unlink(path.constData());
        ::close(fd);
        return Made::Again;
    }
    if (!writeAll(fd, lockContents())) {
        const int cause = errno;
        if (HeldFile::isNamed(fd, AT_FDCWD, path.constData()))
            ::unlink(path.constData());
        ::close(fd);
        errno = cause;
        return Made::Failed;
    }
    // Synced as QLockFile syncs it: after a crash of the machine the lock still names its maker.
    // (Without it, on a disk, a process that commits again and again took the lock back so fast
    // that another one waiting for it could miss it for seconds.)
    ::fdatasync(fd);
    m_fd = fd;
    return Made::Taken;
#else
    if (m_lock.tryLock(0))
        return Made::Taken;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return Made::Exists;
    case QLockFile::PermissionError:
        return Made::NoPermission;
    default:
        return Made::Failed;
    }
#endif
}

// Removes the lock while it is still held, so that no other process finds it let go of and still
// standing; only while the name still names it.
void SettingsLock::release()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return;
    const QByteArray path = QFile::encodeName(m_path);
    if (HeldFile::isNamed(m_fd, AT_FDCWD, path.constData()) && ::unlink(path.constData()) != 0
        && errno != ENOENT) {
        qWarning().noquote() << "SettingsLock - the lock could not be removed:" << m_path
                             << qt_error_string(errno);
    }
    ::close(m_fd);
    m_fd = -1;
#else
    m_lock.unlock();
#endif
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

QString SettingsLock::notALockText(const Judgement &judged) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    QString text = tr("The settings cannot be saved: their lock %1 cannot be made, as in its "
                      "place there is %2.")
                       .arg(file, judged.thing);
    if (judged.needsOthersRights && !judged.owner.isEmpty())
        text += QLatin1Char(' ') + tr("It belongs to the account %1.").arg(judged.owner);
    const QString command = removeCommand(judged, judged.isFolder);
    text += QLatin1Char(' ');
    if (judged.isFolder)
        text += tr("Remove that folder, with whatever it holds (for example: %1).").arg(command);
    else if (judged.isLink)
        text += tr("Remove the link (for example: %1); what it leads to stays.").arg(command);
    else
        text += tr("Remove it (for example: %1).").arg(command);
    return text;
}

// How the user removes what stands under the lock's name.
QString SettingsLock::removeCommand(const Judgement &judged, bool folder) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const QString command
        = folder ? QStringLiteral("rm -r \"%1\"").arg(file) : QStringLiteral("rm \"%1\"").arg(file);
    return judged.needsOthersRights ? QStringLiteral("sudo ") + command : command;
}

// What stands under the lock's name, and who holds it; with `takeOver`, a lock left over is
// removed (while this process holds it, and only while the name still names it). Only a regular
// file is opened, and without waiting: a pipe opened to read waits for a writer, and opening a
// device can do something.
SettingsLock::Judgement SettingsLock::judge(bool takeOver) const
{
    Judgement judged;
    judged.holder = tr("another process");
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_path);
    struct stat seen;
    if (::lstat(path.constData(), &seen) != 0) {
        if (errno == ENOENT)
            judged.verdict = Verdict::Gone;
        return judged;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    const auto notALock = [&judged, &path, &folder](const struct stat &status) {
        judged.verdict = Verdict::NotALock;
        judged.owner = accountName(status.st_uid);
        judged.needsOthersRights = !removableByThisAccount(status, folder);
        judged.isFolder = S_ISDIR(status.st_mode);
        judged.isLink = S_ISLNK(status.st_mode);
        if (judged.isFolder) {
            judged.thing = tr("a folder");
        } else if (S_ISFIFO(status.st_mode)) {
            judged.thing = tr("a named pipe (FIFO)");
        } else if (S_ISSOCK(status.st_mode)) {
            judged.thing = tr("a socket");
        } else if (S_ISCHR(status.st_mode)) {
            judged.thing = tr("a character device");
        } else if (S_ISBLK(status.st_mode)) {
            judged.thing = tr("a block device");
        } else if (judged.isLink) {
            char target[4096];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            const QString to = length > 0 && length < qint64(sizeof target)
                ? QFile::decodeName(QByteArray(target, length))
                : QStringLiteral("?");
            struct stat led;
            judged.thing
                = ::stat(path.constData(), &led) != 0 && (errno == ENOENT || errno == ENOTDIR)
                ? tr("a symbolic link to %1, which does not exist").arg(to)
                : tr("a symbolic link to %1").arg(to);
        } else {
            judged.thing = tr("a file of an unknown kind");
        }
    };
    if (!S_ISREG(seen.st_mode)) {
        notALock(seen);
        return judged;
    }
    const int fd
        = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT) {
            judged.verdict = Verdict::Gone;
        } else if (cause == EACCES || cause == EPERM) {
            judged.verdict = Verdict::Unreadable;
            judged.owner = accountName(seen.st_uid);
            judged.needsOthersRights = !removableByThisAccount(seen, folder);
            judged.ageMs = ageMs(seen);
        }
        // Anything else (a link put there since it was looked at) is judged at the next look.
        return judged;
    }
    struct stat status;
    QByteArray bytes;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return judged;
    }
    if (!S_ISREG(status.st_mode)) {
        // Put there since it was looked at.
        ::close(fd);
        notALock(status);
        return judged;
    }
    {
        char buffer[MaxLockBytes];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) { }
        if (got > 0)
            bytes = QByteArray(buffer, got);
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
