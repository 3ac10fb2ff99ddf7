#include "core/lockfacts.h"

#ifdef Q_OS_UNIX

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace LockFacts {

namespace {

// The system keeps the first 15 bytes of a program's name for anybody to read.
constexpr int ShownNameBytes = 15;
// How much of a folder under a lock's name is looked through to tell how this account may remove
// it with all it holds; past that, it is told too large to judge.
constexpr int MostEntriesLookedAt = 10000;
constexpr int DeepestFolder = 64;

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

// A look through a folder under a lock's name, down to the last of what it holds.
struct Walk
{
    uid_t self;
    int budget; // entries still to be looked at
    Removal removal;
    // An entry of another account seen (one that chmod -R could not change), and its account.
    bool othersSeen = false;
    uid_t other = 0;
};

// What cannot be opened, read or changed, belonging to `owner`: this account's own it gives itself
// the rights to, and the look goes on; another account's stops the look (true).
bool blocks(Walk *walk, uid_t owner)
{
    if (owner == walk->self) {
        walk->removal.ownRights = true;
        return false;
    }
    walk->removal.othersRights = true;
    walk->removal.blocker = owner;
    return true;
}

// Looks through the open folder `fd` (which this call closes): each folder in it that holds
// anything must be one this account may write (in a sticky one, each entry must be its own, or the
// folder), and each must be read through. False when the look stops: another account's entry is
// in the way, or it reached its bounds.
bool lookThrough(int fd, int depth, Walk *walk)
{
    struct stat folder;
    if (::fstat(fd, &folder) != 0) {
        ::close(fd);
        return !blocks(walk, walk->self);
    }
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return !blocks(walk, folder.st_uid);
    }
    const int at = ::dirfd(listing);
    const bool writable = ::faccessat(at, ".", W_OK | X_OK, AT_EACCESS) == 0;
    bool goOn = true;
    bool writeChecked = false;
    while (goOn) {
        errno = 0;
        const struct dirent *entry = ::readdir(listing);
        if (!entry) {
            // A folder that cannot be read through to its end cannot be told empty.
            if (errno != 0)
                goOn = !blocks(walk, folder.st_uid);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (--walk->budget < 0 || depth >= DeepestFolder) {
            walk->removal.tooLarge = true;
            goOn = false;
            break;
        }
        if (!writable && !writeChecked) {
            writeChecked = true;
            if (blocks(walk, folder.st_uid)) {
                goOn = false;
                break;
            }
        }
        struct stat inside;
        if (::fstatat(at, entry->d_name, &inside, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            goOn = !blocks(walk, folder.st_uid);
            // Nothing more of this folder can be looked at.
            break;
        }
        if (inside.st_uid != walk->self && !S_ISLNK(inside.st_mode)) {
            walk->othersSeen = true;
            walk->other = inside.st_uid;
        }
        if ((folder.st_mode & S_ISVTX) && inside.st_uid != walk->self
            && folder.st_uid != walk->self) {
            goOn = !blocks(walk, inside.st_uid);
            if (!goOn)
                break;
        }
        if (S_ISDIR(inside.st_mode)) {
            const int sub = ::openat(at, entry->d_name,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            goOn = sub < 0 ? !blocks(walk, inside.st_uid) : lookThrough(sub, depth + 1, walk);
        }
    }
    ::closedir(listing);
    return goOn;
}

} // namespace

bool read(const QByteArray &bytes, Maker *maker)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2)
        return false;
    bool ok = false;
    maker->pid = lines.at(0).toLongLong(&ok);
    if (!ok || maker->pid <= 0)
        return false;
    const QByteArray program = lines.value(1);
    maker->program = program.mid(program.lastIndexOf('/') + 1);
    maker->host = QString::fromUtf8(lines.value(2));
    maker->machineId = lines.value(3);
    const QByteArray boot = lines.value(4);
    const QByteArray ownBoot = QSysInfo::bootUniqueId();
    // A host renamed since (after a crash, say) is another host name all the same: only the age
    // of an unheld lock tells then, as it tells the toolkit. Two machines cloned from one image
    // can share a machine id, so the id alone never makes a lock this machine's. A machine that
    // has no id (a minimal root, many containers) writes an empty line in its place: on it, a
    // lock that names an id is another machine's, as it is on a machine of another id. A lock
    // without one (this machine's, or an older toolkit's) tells by its host name alone.
    maker->otherMachine = (!maker->host.isEmpty() && maker->host != QSysInfo::machineHostName())
        || (!maker->machineId.isEmpty() && maker->machineId != QSysInfo::machineUniqueId());
    // Another machine's boots are not this one's: its boot id tells nothing here.
    maker->earlierBoot
        = !maker->otherMachine && !boot.isEmpty() && !ownBoot.isEmpty() && boot != ownBoot;
    return true;
}

QByteArray linesOfThisProcess()
{
    const qint64 pid = QCoreApplication::applicationPid();
    bool shortened = false;
    QByteArray program = programOf(pid, &shortened);
    if (program.isEmpty())
        program = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8()
        + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

bool hasEnded(const Maker &maker)
{
    if (maker.earlierBoot)
        return true;
    if (::kill(pid_t(maker.pid), 0) != 0 && errno == ESRCH)
        return true;
    bool shortened = false;
    const QByteArray running = programOf(maker.pid, &shortened);
    return !running.isEmpty()
        && running != (shortened ? maker.program.left(ShownNameBytes) : maker.program);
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

Removal howToRemove(const struct stat &entry, const QByteArray &path, const QByteArray &folder)
{
    Removal removal;
    removal.blocker = entry.st_uid;
    const uid_t self = ::geteuid();
    if (self == 0)
        return removal;
    struct stat status;
    if (::stat(folder.constData(), &status) != 0
        || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0
        // In a sticky folder, too, the owner of the file or of the folder may remove it.
        || (entry.st_uid != self && status.st_uid != self)) {
        removal.othersRights = true;
        return removal;
    }
    if (!S_ISDIR(entry.st_mode))
        return removal;
    Walk walk {self, MostEntriesLookedAt, removal};
    const int fd
        = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        blocks(&walk, entry.st_uid);
    else
        lookThrough(fd, 0, &walk);
    // Giving itself the rights to all of it fails at another account's entry: then only that
    // account's rights remove it all.
    if (walk.removal.ownRights && walk.othersSeen && !walk.removal.othersRights) {
        walk.removal.othersRights = true;
        walk.removal.blocker = walk.other;
    }
    return walk.removal;
}

} // namespace LockFacts

#endif
