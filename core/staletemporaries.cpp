#include "core/staletemporaries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

// The names in the open folder that `isOurs` accepts, read whole before any is removed.
template<typename Accept>
std::vector<QByteArray> namesIn(int folderFd, Accept isOurs)
{
    std::vector<QByteArray> names;
    // A descriptor of its own: reading a folder moves the position of the descriptor read.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return names;
    DIR *folder = ::fdopendir(listFd);
    if (!folder) {
        ::close(listFd);
        return names;
    }
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (mayBeTemporary(entry->d_name) && isOurs(QFile::decodeName(entry->d_name)))
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return names;
}

// Removes `name` from the open folder when it is a regular file that no running writer holds and
// that was last changed before `beforeMs`; where the file system has no locks to tell by, only
// when it was last changed before `unlockedBeforeMs` as well. The file is locked while its name is
// checked and removed, so a writer that makes it meanwhile sees its name gone and makes another.
bool removeIfLeftOver(int folderFd, const QByteArray &name, qint64 beforeMs,
                      qint64 unlockedBeforeMs)
{
    struct stat seen;
    // Opened only when it is a regular file: opening a device can do something.
    if (::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(seen.st_mode) || changedMs(seen) >= beforeMs) {
        return false;
    }
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folderFd, name.constData(), O_RDONLY | Flags);
    // A temporary for a file that only its owner may write has no read permission.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folderFd, name.constData(), O_WRONLY | Flags);
    if (fd < 0)
        return false;
    bool remove = false;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && sameFile(opened, seen)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove = true;
        else if (errno != EWOULDBLOCK && errno != EINTR)
            remove = changedMs(opened) < unlockedBeforeMs;
    }
    if (remove) {
        remove = StaleTemporaries::namesFile(folderFd, name, fd)
            && ::unlinkat(folderFd, name.constData(), 0) == 0;
    }
    ::close(fd);
    return remove;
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
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // Without locks on this file system a clean-up goes by age alone.
    return errno != EWOULDBLOCK && errno != EINTR;
}

bool namesFile(int folderFd, const QByteArray &name, int fd)
{
    struct stat named;
    struct stat open;
    return ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

int removeLeftOver(int folderFd)
{
    const std::vector<QByteArray> names
        = namesIn(folderFd, [](const QString &name) { return !targetOf(name).isEmpty(); });
    if (names.empty())
        return 0;
    const qint64 unlockedBefore
        = QDateTime::currentMSecsSinceEpoch() - qint64(StaleAfterSeconds) * 1000;
    int removed = 0;
    for (const QByteArray &name : names) {
        if (removeIfLeftOver(folderFd, name, std::numeric_limits<qint64>::max(), unlockedBefore))
            ++removed;
    }
    return removed;
}

#endif

int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before)
{
    // An empty path would name the working folder.
    if (folder.isEmpty())
        return 0;
#ifdef Q_OS_UNIX
    const int folderFd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const std::vector<QByteArray> names = namesIn(
        folderFd, [&suffix](const QString &name) { return isTemporaryWithSuffix(name, suffix); });
    const qint64 beforeMs = before.toMSecsSinceEpoch();
    int removed = 0;
    for (const QByteArray &name : names) {
        if (removeIfLeftOver(folderFd, name, beforeMs, beforeMs))
            ++removed;
    }
    ::close(folderFd);
    return removed;
#else
    int removed = 0;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Only regular files: a link under such a name is not ours to remove.
        if (entry.isSymLink() || !entry.isFile() || !isTemporaryWithSuffix(entry.fileName(), suffix)
            || entry.lastModified() >= before) {
            continue;
        }
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
#endif
}

} // namespace StaleTemporaries
