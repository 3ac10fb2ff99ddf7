#include "core/staletemporaries.h"

#include "core/heldfile.h"
#include "core/privatefolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include <time.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QLatin1String Marker(".vywrite-");
constexpr int RandomLength = 12;
// Most file systems take names of up to 255 bytes.
constexpr int MaxNameBytes = 255;
const int FixedBytes = 1 + int(Marker.size()) + RandomLength; // leading dot, marker, random part

bool isRandomPart(QStringView text)
{
    if (text.size() != RandomLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// The part of a target's name that a temporary's name holds: all of it, or as much as leaves
// the whole name within the file system's limit.
QString namePart(const QString &targetName)
{
    QString part = targetName;
    while (!part.isEmpty() && QFile::encodeName(part).size() > MaxNameBytes - FixedBytes) {
        part.chop(1);
        if (!part.isEmpty() && part.back().isHighSurrogate())
            part.chop(1);
    }
    return part;
}

// The target's name held by one of our temporaries, or an empty view when the name is none.
QStringView targetOf(const QString &fileName)
{
    const qsizetype markerAt = fileName.size() - RandomLength - Marker.size();
    if (markerAt <= 1 || !fileName.startsWith(QLatin1Char('.'))
        || QStringView(fileName).mid(markerAt, Marker.size()) != Marker
        || !isRandomPart(QStringView(fileName).mid(markerAt + Marker.size()))) {
        return QStringView();
    }
    return QStringView(fileName).mid(1, markerAt - 1);
}

#ifdef Q_OS_UNIX

qint64 changedMs(const struct stat &status)
{
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// A quick look at a name's bytes before it is decoded: most names in a folder of logs are not
// ours, and a folder may hold thousands.
bool mayBeTemporary(const char *name)
{
    const std::size_t length = std::strlen(name);
    const std::size_t tail = std::size_t(Marker.size()) + RandomLength;
    return name[0] == '.' && length > tail + 1
        && std::memcmp(name + length - tail, Marker.data(), std::size_t(Marker.size())) == 0;
}

// A listing of the open folder `fd` on a descriptor of its own (reading a folder moves the position
// of the descriptor read); null when it cannot be read.
DIR *listingOf(int fd)
{
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return nullptr;
    DIR *folder = ::fdopendir(listFd);
    if (!folder)
        ::close(listFd);
    return folder;
}

// The names in the open folder that `isOurs` accepts, read whole before any is removed: regular
// files and folders (a settings writer's private folder), nothing else.
template<typename Accept>
std::vector<QByteArray> namesIn(int folderFd, Accept isOurs)
{
    std::vector<QByteArray> names;
    DIR *folder = listingOf(folderFd);
    if (!folder)
        return names;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        if (mayBeTemporary(entry->d_name) && isOurs(QFile::decodeName(entry->d_name)))
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return names;
}

// Removes a private folder, open as `fd` under `name` in the open folder `folderFd`, whole or not
// at all: only when it holds nothing but regular files of a settings writer's own names that
// belong to this account, and this account may remove them and the folder (a sticky or read-only
// folder may refuse either; the folder's owner is checked by the caller). A folder holding
// anything else is no writer's (a user's folder that happens to have such a name).
bool removePrivateFolder(int folderFd, const QByteArray &name, int fd)
{
    DIR *folder = listingOf(fd);
    if (!folder)
        return false;
    std::vector<QByteArray> files;
    bool writers = true;
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status;
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
            || !PrivateFolder::isWritersFileName(entry->d_name)) {
            writers = false;
            break;
        }
        files.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    if (!writers || ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0
        || ::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    for (const QByteArray &file : files) {
        if (::unlinkat(fd, file.constData(), 0) != 0 && errno != ENOENT)
            return false;
    }
    return ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0;
}

// Removes `name` from the open folder when it is a leftover: a regular file, or a private folder
// (removePrivateFolder), of this account, that no running writer holds and that was last changed
// before `beforeMs`; where the file system has no locks to tell by, only when it was last changed
// before `unlockedBeforeMs` as well. It is locked while its name is checked and it is removed, so
// a writer that makes it meanwhile sees its name gone and makes another.
bool removeIfLeftOver(int folderFd, const QByteArray &name, qint64 beforeMs,
                      qint64 unlockedBeforeMs)
{
    struct stat seen;
    // Opened only when it is a regular file or a folder of this account: opening a device can do
    // something, and another account's file is never ours to remove (root may open any).
    if (::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0
        || !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode)) || seen.st_uid != ::geteuid()
        || changedMs(seen) >= beforeMs) {
        return false;
    }
    const bool isFolder = S_ISDIR(seen.st_mode);
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folderFd, name.constData(), O_RDONLY | (isFolder ? O_DIRECTORY : 0) | Flags);
    // A temporary for a file that only its owner may write has no read permission.
    if (fd < 0 && errno == EACCES && !isFolder)
        fd = ::openat(folderFd, name.constData(), O_WRONLY | Flags);
    if (fd < 0)
        return false;
    bool remove = false;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && HeldFile::sameFile(opened, seen)) {
        switch (HeldFile::hold(fd)) {
        case HeldFile::Hold::Taken:
            remove = true;
            break;
        case HeldFile::Hold::HeldElsewhere:
            break;
        case HeldFile::Hold::NoLocks:
            remove = changedMs(opened) < unlockedBeforeMs;
            break;
        }
    }
    remove = remove && HeldFile::isNamed(fd, folderFd, name.constData())
        && (isFolder ? removePrivateFolder(folderFd, name, fd)
                     : ::unlinkat(folderFd, name.constData(), 0) == 0);
    ::close(fd);
    return remove;
}

// Every leftover in the open folder whose name `isOurs` accepts, with the ages as for
// removeIfLeftOver.
template<typename Accept>
int removeLeftOvers(int folderFd, Accept isOurs, qint64 beforeMs, qint64 unlockedBeforeMs)
{
    int removed = 0;
    for (const QByteArray &name : namesIn(folderFd, isOurs)) {
        if (removeIfLeftOver(folderFd, name, beforeMs, unlockedBeforeMs))
            ++removed;
    }
    return removed;
}

qint64 unlockedBefore()
{
    return QDateTime::currentMSecsSinceEpoch() - qint64(StaleTemporaries::StaleAfterSeconds) * 1000;
}

// What this process knows of a folder it swept: when it swept it last, and the folder's time of
// change after this process's own last change in it, when no other change can hide behind it.
struct SweptFolder
{
    dev_t device;
    ino_t inode;
    qint64 sweptAt; // steady clock, ms
    timespec changed;
    bool changedKnown;
};

// The folders a process writes in are few; past this many the oldest is forgotten (and swept at
// its next write).
constexpr std::size_t MaxSweptFolders = 64;
std::mutex g_sweptMutex;
std::vector<SweptFolder> g_swept;

SweptFolder *sweptFolder(const struct stat &folder)
{
    for (SweptFolder &known : g_swept) {
        if (known.device == folder.st_dev && known.inode == folder.st_ino)
            return &known;
    }
    return nullptr;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether any change made to the folder from now on gets a time of change other than `changed`,
// the time of a change just made. A file system stamps a change with the clock as it stood at the
// last tick (CLOCK_REALTIME_COARSE): a change later in the same tick gets the same time, unless
// the file system stamps finer once a time was read (as recent Linux does): then the time read
// lies past the coarse clock, and every later change gets a later one. A time without a fraction
// tells of a file system that keeps whole seconds (or two): there only a time two seconds past.
bool laterChangesShow(const timespec &changed)
{
    timespec now;
#ifdef CLOCK_REALTIME_COARSE
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return false;
#else
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
#endif
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    const qint64 changedNs = qint64(changed.tv_sec) * 1000000000 + changed.tv_nsec;
    if (changed.tv_nsec == 0)
        return nowNs > changedNs + qint64(2000000000);
    return nowNs != changedNs;
}

#endif

} // namespace

namespace StaleTemporaries {

QString newTemporaryName(const QString &targetName)
{
    static const char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // From the system's source: a process forked from this one (which the global generator's
    // state would follow step by step) still makes names of its own.
    QString random(RandomLength, Qt::Uninitialized);
    for (QChar &c : random)
        c = QLatin1Char(Characters[QRandomGenerator::system()->bounded(36)]);
    return QLatin1Char('.') + namePart(targetName) + Marker + random;
}

bool isTemporaryOf(const QString &fileName, const QString &targetName)
{
    const QStringView target = targetOf(fileName);
    return !target.isEmpty() && target == namePart(targetName);
}

bool isTemporaryWithSuffix(const QString &fileName, const QString &suffix)
{
    const QStringView target = targetOf(fileName);
    return target.size() > suffix.size() && target.endsWith(suffix, Qt::CaseInsensitive);
}

#ifdef Q_OS_UNIX

bool holdAsRunning(int fd)
{
    // Without locks on this file system a clean-up goes by age alone.
    return HeldFile::hold(fd) != HeldFile::Hold::HeldElsewhere;
}

int removeLeftOver(int folderFd)
{
    return removeLeftOvers(
        folderFd, [](const QString &name) { return !targetOf(name).isEmpty(); },
        std::numeric_limits<qint64>::max(), unlockedBefore());
}

int removeLeftOverWhenDue(int folderFd)
{
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0)
        return removeLeftOver(folderFd);
    const qint64 now = steadyMs();
    {
        const std::lock_guard<std::mutex> lock(g_sweptMutex);
        const SweptFolder *known = sweptFolder(folder);
        if (known && known->changedKnown && sameTime(known->changed, folder.st_ctim)
            && now - known->sweptAt < qint64(SweepAgainAfterSeconds) * 1000) {
            return 0;
        }
    }
    const int removed = removeLeftOver(folderFd);
    const std::lock_guard<std::mutex> lock(g_sweptMutex);
    SweptFolder *known = sweptFolder(folder);
    if (!known) {
        if (g_swept.size() >= MaxSweptFolders)
            g_swept.erase(g_swept.begin());
        g_swept.push_back(SweptFolder {folder.st_dev, folder.st_ino, now, {}, false});
        known = &g_swept.back();
    }
    known->sweptAt = now;
    // Known again only after the writer's own change.
    known->changedKnown = false;
    return removed;
}

void noteOwnChange(int folderFd)
{
    struct stat folder;
    if (::fstat(folderFd, &folder) != 0)
        return;
    const std::lock_guard<std::mutex> lock(g_sweptMutex);
    if (SweptFolder *known = sweptFolder(folder)) {
        known->changed = folder.st_ctim;
        known->changedKnown = laterChangesShow(folder.st_ctim);
    }
}

#endif

namespace {

// Removes from `folder` the leftovers whose names `isOurs` accepts that were last changed before
// `before` (of any age when it is not valid).
template<typename Accept>
int sweepFolder(const QString &folder, Accept isOurs, const QDateTime &before)
{
    // An empty path would name the working folder.
    if (folder.isEmpty())
        return 0;
#ifdef Q_OS_UNIX
    const int folderFd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const qint64 beforeMs
        = before.isValid() ? before.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    const int removed = removeLeftOvers(folderFd, isOurs, beforeMs,
                                        before.isValid() ? beforeMs : unlockedBefore());
    ::close(folderFd);
    return removed;
#else
    // Without locks to tell a running writer by, only what is old enough goes.
    const QDateTime cutOff = before.isValid()
        ? before
        : QDateTime::currentDateTime().addSecs(-StaleTemporaries::StaleAfterSeconds);
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Only regular files and folders: a link under such a name is not ours to remove.
        if (entry.isSymLink() || !isOurs(entry.fileName()) || entry.lastModified() >= cutOff)
            continue;
        if (entry.isDir() ? QDir(entry.filePath()).removeRecursively()
                          : QFile::remove(entry.filePath())) {
            ++removed;
        }
    }
    return removed;
#endif
}

} // namespace

int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before)
{
    return sweepFolder(
        folder, [&suffix](const QString &name) { return isTemporaryWithSuffix(name, suffix); },
        before);
}

int removeLeftOverOf(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QString targetName = target.fileName();
    return sweepFolder(
        target.absolutePath(),
        [&targetName](const QString &name) { return isTemporaryOf(name, targetName); },
        QDateTime());
}

} // namespace StaleTemporaries
