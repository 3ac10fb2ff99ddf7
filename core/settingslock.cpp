#include "core/settingslock.h"

#include "core/heldfile.h"
#include "core/lockfacts.h"
#include "core/safefilewriter.h"
#include "core/settingslock_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

enum class SettingsLock::Takeover {
    Taken, // made, and held by this process
    Busy, // another process is taking the lock over, or what stands there cannot be taken
    NoPermission, // the folder may not be written
    Failed, // errno tells why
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
// The takeover file beside the lock, named as the toolkit names it.
const char TakeoverSuffix[] = ".rmlock";
// How often a takeover file that was gone again, or left over and removed, is tried for before
// the lock is looked at again.
constexpr int TakeoverTries = 4;
// Between two tries for a lock held by another process; a little at random, so two waiting
// processes do not keep meeting.
constexpr int PollMinMs = 2;
constexpr int PollMaxMs = 12;
// Where a commit is quick (a RAM file system, a fast disk), a process that commits again and
// again takes the lock back each time before another process waiting for it looks (every 2 to 12
// ms), until that one's wait runs out. So a process that has taken the lock back soon after letting
// go of it, time after time, for a stretch of `QuickRunMs`, first leaves the lock free for the
// others' longest poll. Only such a run waits: a single commit, or one after a pause, never does,
// and a run waits once a stretch, not once a commit (each wait costs a wake-up, which a busy
// machine makes late).
constexpr int QuickRunMs = 4 * PollMaxMs;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This process's takes and releases of the lock (steady clock, ms). Takes and releases follow one
// another within a process (it takes the lock only in its turn, below). The process is kept with
// them: a child forked since has taken and let go of nothing.
std::atomic<qint64> g_quickProcess {0};
std::atomic<qint64> g_releasedAt {0}; // 0: never
std::atomic<qint64> g_quickRunSince {0}; // the first take of the present run of quick takes

// Called as this process is about to take the lock: waits, when it has taken it back quickly for a
// whole stretch, until the others' longest poll has passed since it let go.
void letWaitersLook()
{
    const qint64 now = steadyMs();
    if (g_quickProcess.load() != QCoreApplication::applicationPid() || g_releasedAt.load() == 0)
        return;
    const qint64 since = now - g_releasedAt.load();
    if (since < 0 || since >= PollMaxMs) {
        g_quickRunSince = now; // after a pause: a new run
        return;
    }
    if (now - g_quickRunSince.load() < QuickRunMs)
        return;
    const qint64 waitMs = PollMaxMs - since;
    g_quickRunSince = now + waitMs;
    QThread::msleep(ulong(waitMs));
}

// Notes that this process let go of the lock.
void noteReleased()
{
    const qint64 now = std::max<qint64>(1, steadyMs());
    const qint64 process = QCoreApplication::applicationPid();
    if (g_quickProcess.load() != process) {
        g_quickProcess = process;
        g_quickRunSince = now;
    }
    g_releasedAt = now;
}

// A lock is a few short lines; more is not read.
constexpr int MaxLockBytes = 4096;
// A claim on a file of the lock's found left over, where the file system keeps no locks, made
// beside it: "<file>.claim-<its inode, in hex>-<level>".
const char ClaimInfix[] = ".claim-";
// How many levels of claims on one file left over are tried (each level's but the last left by a
// killed process) before it is removed without one.
constexpr int ClaimLevels = 8;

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

QByteArray claimName(const QByteArray &path, quint64 inode, int level)
{
    return path + ClaimInfix + QByteArray::number(inode, 16) + '-' + QByteArray::number(level);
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
            *error = refusalText(judge(false), turnWaitMs);
            return false;
        }
        m_hasTurn = true;
    }
    letWaitersLook();
    const QString folder = QDir::toNativeSeparators(m_folder);
    for (;;) {
        switch (make()) {
        case Made::Taken:
#ifdef Q_OS_UNIX
            removeTakeoverLeftOver();
            if (m_removedLeftOver) {
                removeClaimsLeftOver();
                m_removedLeftOver = false;
            }
#endif
            return true;
        case Made::Again:
            continue;
        case Made::NoPermission:
            *error = tr("The settings folder %1 cannot be written (no permission, or a disk that "
                        "is read-only).")
                         .arg(folder);
            return false;
        case Made::Failed:
            *error = failedText();
            return false;
        case Made::Exists:
            break;
        }
        const Judgement judged = judge(true);
        if (judged.verdict == Verdict::Gone)
            continue;
        // A lock that is held, or one that cannot be judged yet, is waited for: a commit holds
        // it for milliseconds. One of another account that cannot be opened to judge is told
        // at once when it is StaleMs old; anything else fails at once.
        const bool waitFor = judged.verdict == Verdict::Held
            || (judged.verdict == Verdict::Unreadable && judged.ageMs <= StaleMs);
        if (!waitFor || deadline.hasExpired()) {
            *error = refusalText(judged, lockWaitMs);
            return false;
        }
        QThread::msleep(ulong(QRandomGenerator::global()->bounded(PollMinMs, PollMaxMs)));
    }
}

QString SettingsLock::failedText() const
{
    return SafeFileWriter::diskIsFull(m_folder)
        ? qt_error_string(ENOSPC)
        : tr("The settings store's lock could not be made in %1.")
              .arg(QDir::toNativeSeparators(m_folder));
}

// Makes the lock as QLockFile makes it: created exclusively (never opening what stands under the
// name), held (flock) from the start, then the lines that name this process written in it.
SettingsLock::Made SettingsLock::make()
{
#ifdef Q_OS_UNIX
    return create(QFile::encodeName(m_path), &m_fd);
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

#ifdef Q_OS_UNIX

// Makes `path` as QLockFile makes a lock (the lock itself, or its takeover file) and holds it as
// `*fd`.
SettingsLock::Made SettingsLock::create(const QByteArray &path, int *fd)
{
    const int made = ::open(path.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (made < 0) {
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
    if (HeldFile::hold(made) == HeldFile::Hold::HeldElsewhere) {
        if (HeldFile::isNamed(made, AT_FDCWD, path.constData()))
            ::unlink(path.constData());
        ::close(made);
        return Made::Again;
    }
    if (!writeAll(made, LockFacts::linesOfThisProcess())) {
        const int cause = errno;
        if (HeldFile::isNamed(made, AT_FDCWD, path.constData()))
            ::unlink(path.constData());
        ::close(made);
        errno = cause;
        return Made::Failed;
    }
    // Synced as QLockFile syncs it: after a crash of the machine the lock still names its maker.
    // (Without it, on a disk, a process that commits again and again took the lock back so fast
    // that another one waiting for it could miss it for seconds.)
    ::fdatasync(made);
    *fd = made;
    return Made::Taken;
}

#endif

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
    noteReleased();
}

// What stands under the lock's name, and who holds it; with `takeOver`, a lock left over is
// removed: judged again and removed while this process holds the takeover file (and, where the
// file system keeps locks, the lock left over itself), and only while the name still names it.
SettingsLock::Judgement SettingsLock::judge(bool takeOver) const
{
#ifdef Q_OS_UNIX
    int fd = -1;
    const Judgement found = look(QFile::encodeName(m_path), takeOver, &fd);
    if (!found.leftOver)
        return found;
    ::close(fd);
    return removeLeftOver(found);
#else
    Q_UNUSED(takeOver)
    Judgement judged;
    judged.path = m_path;
    judged.holder = tr("another process");
    if (!QFileInfo::exists(m_path))
        judged.verdict = Verdict::Gone;
    return judged;
#endif
}

#ifdef Q_OS_UNIX

// What stands at `path` (the lock or its takeover file), judged as a lock; with `takeOver`, whether
// it is left over: then it stays open as `*fd`, held where the file system keeps locks. Only a
// regular file is opened, and without waiting: a pipe opened to read waits for a writer, and
// opening a device can do something.
SettingsLock::Judgement SettingsLock::look(const QByteArray &path, bool takeOver, int *fd) const
{
    Judgement judged;
    judged.path = QFile::decodeName(path);
    judged.holder = tr("another process");
    const QByteArray folder = QFile::encodeName(m_folder);
    struct stat seen;
    if (::lstat(path.constData(), &seen) != 0) {
        if (errno == ENOENT)
            judged.verdict = Verdict::Gone;
        return judged;
    }
    if (!S_ISREG(seen.st_mode))
        return notALock(seen, path);
    const int opened
        = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        const int cause = errno;
        if (cause == ENOENT) {
            judged.verdict = Verdict::Gone;
        } else if (cause == EACCES || cause == EPERM) {
            judged.verdict = Verdict::Unreadable;
            judged.owner = LockFacts::accountName(seen.st_uid);
            judged.needsOthersRights = LockFacts::howToRemove(seen, path, folder).othersRights;
            judged.ageMs = LockFacts::ageMs(seen);
        }
        // Anything else (a link put there since it was looked at) is judged at the next look.
        return judged;
    }
    struct stat status;
    if (::fstat(opened, &status) != 0) {
        ::close(opened);
        return judged;
    }
    if (!S_ISREG(status.st_mode)) {
        // Put there since it was looked at.
        ::close(opened);
        return notALock(status, path);
    }
    judged.ownerId = status.st_uid;
    QByteArray bytes;
    {
        char buffer[MaxLockBytes];
        ssize_t got = 0;
        while ((got = ::read(opened, buffer, sizeof buffer)) < 0 && errno == EINTR) { }
        if (got > 0)
            bytes = QByteArray(buffer, got);
    }
    LockFacts::Maker maker;
    const bool named = LockFacts::read(bytes, &maker);
    if (named)
        judged.holder = makerText(maker, true);
    const qint64 age = LockFacts::ageMs(status);
    // A lock names this process only while a thread of it holds it, and the thread judging has
    // the turn: one that nobody holds was left by an earlier run under the same number. A live
    // process of another number may just be letting go of its lock (the toolkit lets go of the
    // hold before it removes the file): its lock counts as left over only when the process runs
    // another program, or when the lock is StaleMs old, as the toolkit's own judgement has it.
    // The process of another machine's lock cannot be looked at from here: its lock's age alone
    // tells, once nobody holds it. Where the file system keeps no locks, nothing tells whether a
    // live process of this program holds it; of this machine, the process it names tells.
    const bool own = named && maker.pid == QCoreApplication::applicationPid();
    const bool thisMachines = named && !maker.otherMachine;
    if (takeOver) {
        switch (HeldFile::hold(opened)) {
        case HeldFile::Hold::Taken:
            judged.held = true;
            judged.leftOver
                = age > StaleMs || (thisMachines && (own || LockFacts::hasEnded(maker)));
            break;
        case HeldFile::Hold::HeldElsewhere:
            break;
        case HeldFile::Hold::NoLocks:
            judged.leftOver = thisMachines ? LockFacts::hasEnded(maker) || (own && age > StaleMs)
                                           : age > StaleMs;
            if (named && !thisMachines && !judged.leftOver) {
                judged.unjudged = true;
                judged.maker = makerText(maker, false);
                judged.needsOthersRights
                    = LockFacts::howToRemove(status, path, folder).othersRights;
            }
            break;
        }
    }
    if (judged.leftOver)
        *fd = opened;
    else
        ::close(opened);
    return judged;
}

// Removes the lock found left over, judged again while this process holds the takeover file: a
// process that found the same lock left over meanwhile either took it over already (and the lock
// found now is its own), or waits for the takeover file.
SettingsLock::Judgement SettingsLock::removeLeftOver(const Judgement &found) const
{
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray takeoverPath = path + TakeoverSuffix;
    int held = -1;
    Judgement busy;
    switch (holdTakeover(takeoverPath, &held, &busy)) {
    case Takeover::Taken:
        break;
    case Takeover::Busy:
        return busy;
    case Takeover::NoPermission: {
        // Where the takeover file cannot be made, the lock cannot be removed either.
        Judgement kept = found;
        kept.verdict = Verdict::Kept;
        kept.leftOver = false;
        kept.owner = LockFacts::accountName(found.ownerId);
        return kept;
    }
    case Takeover::Failed:
        busy.verdict = Verdict::Failed;
        return busy;
    }
    int fd = -1;
    Judgement judged = look(path, true, &fd);
    if (judged.leftOver) {
        remove(fd, path, &judged);
        ::close(fd);
    }
    // Removed while still held, as the lock is.
    if (HeldFile::isNamed(held, AT_FDCWD, takeoverPath.constData()))
        ::unlink(takeoverPath.constData());
    ::close(held);
    return judged;
}

// Makes the takeover file at `path` and holds it as `*fd`, as the lock is made; a takeover file
// that stands is judged as a lock, and removed when it is left over. Busy, with what stands there
// in `*busy`, while another process holds it or it cannot be taken.
SettingsLock::Takeover SettingsLock::holdTakeover(const QByteArray &path, int *fd,
                                                  Judgement *busy) const
{
    for (int attempt = 0; attempt < TakeoverTries; ++attempt) {
        switch (create(path, fd)) {
        case Made::Taken:
            return Takeover::Taken;
        case Made::Again:
            continue;
        case Made::NoPermission:
            return Takeover::NoPermission;
        case Made::Failed:
            return Takeover::Failed;
        case Made::Exists:
            break;
        }
        int standing = -1;
        Judgement judged = look(path, true, &standing);
        if (judged.leftOver) {
            remove(standing, path, &judged);
            ::close(standing);
        }
        if (judged.verdict == Verdict::Gone)
            continue;
        if (judged.verdict == Verdict::Held) {
            judged.takingOver = true;
            judged.unjudged = false;
        }
        *busy = judged;
        return Takeover::Busy;
    }
    busy->path = QFile::decodeName(path);
    busy->holder = tr("another process");
    busy->takingOver = true;
    return Takeover::Busy;
}

// Removes the file `judged` found left over, open as `fd`: while this process holds it, as long as
// the name still names it; where the file system keeps no locks, under a claim.
void SettingsLock::remove(int fd, const QByteArray &path, Judgement *judged) const
{
    judged->leftOver = false;
    if (!judged->held) {
        removeClaimed(fd, path, judged);
        return;
    }
    if (!HeldFile::isNamed(fd, AT_FDCWD, path.constData()) || ::unlink(path.constData()) == 0
        || errno == ENOENT) {
        judged->verdict = Verdict::Gone;
        m_removedLeftOver = true;
    } else if (errno == EACCES || errno == EPERM) {
        judged->verdict = Verdict::Kept;
        judged->owner = LockFacts::accountName(judged->ownerId);
    }
}

// Removes the file at `path` that `judged` found left over, open as `fd`, where the file system
// keeps no locks. Nothing holds the file meanwhile: another process that found it left over at the
// same moment may remove it first, and another make a new one in its place, which a look at the
// name followed by its removal would remove. So the removal is claimed: a claim beside it, named by
// the file's inode, is made exclusively, as a lock is, and only its maker, while the name still
// names the file it judged, removes the file (nobody else removes it while the claim stands), then
// its claim. A process that finds the claim made waits while its maker lives; a claim a killed
// process left is judged as a lock is (left over once its process has ended, or it is StaleMs
// old), and gives way to one of the next level, whose maker removes the ones below once the file
// is gone (a file gone is never claimed again).
void SettingsLock::removeClaimed(int fd, const QByteArray &path, Judgement *judged) const
{
    struct stat found;
    if (::fstat(fd, &found) != 0)
        return; // judged again at the next look
    const quint64 inode = quint64(found.st_ino);
    int level = 1;
    for (int tries = 0; level <= ClaimLevels && tries < ClaimLevels + TakeoverTries; ++tries) {
        const QByteArray claim = claimName(path, inode, level);
        int claimed = -1;
        switch (create(claim, &claimed)) {
        case Made::Taken: {
            const bool removed = !HeldFile::isNamed(fd, AT_FDCWD, path.constData())
                || ::unlink(path.constData()) == 0 || errno == ENOENT;
            const int cause = errno;
            if (removed) {
                judged->verdict = Verdict::Gone;
                m_removedLeftOver = true;
                for (int below = 1; below < level; ++below)
                    ::unlink(claimName(path, inode, below).constData());
            } else if (cause == EACCES || cause == EPERM) {
                judged->verdict = Verdict::Kept;
                judged->owner = LockFacts::accountName(judged->ownerId);
            }
            // This process's own claim, which nobody else removes while it lives.
            if (HeldFile::isNamed(claimed, AT_FDCWD, claim.constData()))
                ::unlink(claim.constData());
            ::close(claimed);
            return;
        }
        case Made::Again:
            continue;
        case Made::NoPermission:
            judged->verdict = Verdict::Kept;
            judged->owner = LockFacts::accountName(judged->ownerId);
            return;
        case Made::Failed:
            judged->verdict = Verdict::Failed;
            return;
        case Made::Exists:
            break;
        }
        int standing = -1;
        Judgement other = look(claim, true, &standing);
        if (other.leftOver) {
            // A killed process's claim.
            ::close(standing);
            ++level;
        } else if (other.verdict == Verdict::Held
                   || (other.verdict == Verdict::Unreadable && other.ageMs <= StaleMs)) {
            // Another process removes the file this moment (one of another account's, whose claim
            // this account may not read, as long as it may).
            other.verdict = Verdict::Held;
            other.takingOver = true;
            other.unjudged = false;
            *judged = other;
            return;
        } else if (other.verdict != Verdict::Gone) {
            // Something else under the claim's name: a claim of the next level.
            ++level;
        }
    }
    if (level <= ClaimLevels)
        return; // judged again at the next look
    // Every level claimed by processes that were killed: the file left over goes without a claim
    // rather than never.
    Judgement unclaimed = *judged;
    unclaimed.held = true;
    remove(fd, path, &unclaimed);
    *judged = unclaimed;
}

// A takeover file a killed taker left stays until the next takeover: while this process holds the
// lock, one left over goes.
void SettingsLock::removeTakeoverLeftOver() const
{
    const QByteArray path = QFile::encodeName(m_path) + TakeoverSuffix;
    int fd = -1;
    Judgement judged = look(path, true, &fd);
    if (judged.leftOver) {
        remove(fd, path, &judged);
        ::close(fd);
    }
}

// The claims killed processes left on files of the lock's that are gone since (a file gone is never
// claimed again): each one left over is removed, as a file of the lock's left over is. The claims
// on a file that still stands are left to its claims' levels; but the lock this process holds
// now is nobody's to claim, and a claim named by its inode was made on a file gone before it (an
// inode is used again once its file is gone).
void SettingsLock::removeClaimsLeftOver() const
{
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray lockName = QFile::encodeName(QFileInfo(m_path).fileName());
    struct stat held;
    const bool holding = m_fd >= 0 && ::fstat(m_fd, &held) == 0;
    QList<QByteArray> claims;
    if (DIR *listing = ::opendir(folder.constData())) {
        while (const struct dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith(lockName + '.') && name.contains(ClaimInfix))
                claims << name;
        }
        ::closedir(listing);
    }
    for (const QByteArray &name : std::as_const(claims)) {
        const qsizetype infix = name.lastIndexOf(ClaimInfix);
        const QByteArray numbers = name.mid(infix + qsizetype(sizeof ClaimInfix) - 1);
        const qsizetype dash = numbers.indexOf('-');
        bool known = false;
        const quint64 inode = numbers.left(dash).toULongLong(&known, 16);
        if (dash <= 0 || !known)
            continue;
        const QByteArray base = name.left(infix);
        struct stat standing;
        if (::lstat((folder + '/' + base).constData(), &standing) == 0
            && quint64(standing.st_ino) == inode
            && !(base == lockName && holding && HeldFile::sameFile(standing, held))) {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        int fd = -1;
        Judgement judged = look(path, true, &fd);
        if (judged.leftOver) {
            remove(fd, path, &judged);
            ::close(fd);
        }
    }
}

// Something no program makes as a lock: what it is, whose, and how this account may remove it.
SettingsLock::Judgement SettingsLock::notALock(const struct stat &status,
                                               const QByteArray &path) const
{
    Judgement judged;
    judged.verdict = Verdict::NotALock;
    judged.path = QFile::decodeName(path);
    const LockFacts::Removal removal
        = LockFacts::howToRemove(status, path, QFile::encodeName(m_folder));
    judged.needsOthersRights = removal.othersRights;
    judged.needsOwnRights = removal.ownRights;
    judged.tooLarge = removal.tooLarge;
    // A folder this account could remove but for what it holds: the one to ask is the owner of
    // that. This account is never told to ask itself.
    if (removal.othersRights && removal.blocker != ::geteuid()) {
        judged.owner = LockFacts::accountName(removal.blocker);
        judged.ownerInside = removal.blocker != status.st_uid;
    }
    if (S_ISDIR(status.st_mode)) {
        judged.thing = SettingsLockThing::Folder;
    } else if (S_ISFIFO(status.st_mode)) {
        judged.thing = SettingsLockThing::Pipe;
    } else if (S_ISSOCK(status.st_mode)) {
        judged.thing = SettingsLockThing::Socket;
    } else if (S_ISCHR(status.st_mode)) {
        judged.thing = SettingsLockThing::CharacterDevice;
    } else if (S_ISBLK(status.st_mode)) {
        judged.thing = SettingsLockThing::BlockDevice;
    } else if (S_ISLNK(status.st_mode)) {
        judged.thing = SettingsLockThing::Link;
        char target[4096];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        judged.linkTarget = length > 0 && length < qint64(sizeof target)
            ? QFile::decodeName(QByteArray(target, length))
            : QStringLiteral("?");
        struct stat led;
        judged.leadsNowhere
            = ::stat(path.constData(), &led) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    return judged;
}

#endif
