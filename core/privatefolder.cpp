/*
 * Keeps one folder, or in its place one empty blocking file, under a fixed name beside a parent
 * path, and removes it when the object is destroyed. On Unix, make() and block() go through
 * place(), which creates the entry, holds it through HeldFile and keeps its descriptor in m_fd.
 * put, read, stamp and drop then resolve names relative to that descriptor with the *at calls,
 * never following a final symbolic link. On other systems the same methods work by path with QFile
 * and QDir, and nothing is held. remove() empties and deletes what is under the name, and
 * make/block call it first, so each object owns at most one entry at a time.
 */
#include "core/privatefolder.h"

#include "core/heldfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// How often a folder or file the cleaning at start-up took away before it was held is made again.
constexpr int TakenTries = 20;

// An empty run is not digits, so a name needs at least one digit.
bool isDigits(const char *text, std::size_t length)
{
    if (length == 0)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Only ASCII letters count, and an empty run passes.
bool isLetters(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

#ifdef Q_OS_UNIX

// Removes the regular files in the open folder `fd`; anything else stays.
void emptyFolder(int fd)
{
    // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is listed
    // and m_fd stays open.
    const int listed = ::dup(fd);
    if (listed < 0)
        return;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    ::rewinddir(dir);
    // Entries are checked without following links: only regular files are unlinked, while ".",
    // "..", subfolders and links stay, so a later rmdir fails if any remain.
    while (const dirent *entry = ::readdir(dir)) {
        struct stat status;
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode)) {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

#endif

} // namespace

// The encoded path is kept because every POSIX call below needs the local 8-bit bytes.
PrivateFolder::PrivateFolder(const QString &parent, const QString &name)
    : m_path(QDir(parent).filePath(name)), m_encoded(QFile::encodeName(m_path))
{
}

PrivateFolder::~PrivateFolder()
{
    remove();
}

QString PrivateFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

bool PrivateFolder::isHeld() const
{
#ifdef Q_OS_UNIX
    // A held blocking file is not held as a folder: this is true only for a descriptor that make()
    // opened on a folder.
    return m_fd >= 0 && m_isFolder;
#else
    return m_folder;
#endif
}

// On Unix the name is resolved inside the held folder, not through the path.
void PrivateFolder::drop(const QString &name)
{
#ifdef Q_OS_UNIX
    ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0);
#else
    QFile::remove(filePath(name));
#endif
}

bool PrivateFolder::nameWasTaken(const QString &error)
{
#ifdef Q_OS_UNIX
    // make() reports only text, so the cause is recognised by comparing it with the text of
    // EEXIST. On other systems every failure counts as a taken name.
    return error == qt_error_string(EEXIST);
#else
    Q_UNUSED(error)
    return true;
#endif
}

bool PrivateFolder::make(QString *error)
{
#ifdef Q_OS_UNIX
    return place(true, error);
#else
    // Without descriptors the old entry is removed by path and the folder is made unheld.
    remove();
    m_folder = QDir().mkdir(m_path);
    if (!m_folder)
        *error = tr("The folder %1 could not be made.").arg(QDir::toNativeSeparators(m_path));
    return m_folder;
#endif
}

bool PrivateFolder::block(QString *error)
{
#ifdef Q_OS_UNIX
    return place(false, error);
#else
    remove();
    QFile file(m_path);
    // NewOnly fails if anything already exists under the name.
    m_blocking = file.open(QIODevice::NewOnly);
    if (!m_blocking)
        *error = file.errorString();
    return m_blocking;
#endif
}

bool PrivateFolder::isWritersFileName(const char *name)
{
    // Examples: "store.conf.lock" leaves rest ".lock" and is accepted, and "store.conf.AbCdEf" has
    // length 10+1+6 and is accepted. "check-12.conf" has 13 bytes, more than 6+5, with digits
    // "12", so it is accepted; "check-.conf" is exactly 11 bytes and is refused.
    const std::size_t length = std::strlen(name);
    const std::size_t copy = sizeof CopyName - 1;
    if (length >= copy && std::memcmp(name, CopyName, copy) == 0) {
        const char *rest = name + copy;
        // The toolkit's save file: the name, a dot and six letters (QTemporaryFile's pattern).
        constexpr std::size_t TemporaryLetters = 6;
        return *rest == '\0' || std::strcmp(rest, ".lock") == 0
            || std::strcmp(rest, ".lock.rmlock") == 0
            || (length == copy + 1 + TemporaryLetters && rest[0] == '.'
                && isLetters(rest + 1, TemporaryLetters));
    }
    const std::size_t prefix = sizeof CheckPrefix - 1;
    const std::size_t suffix = sizeof CheckSuffix - 1;
    return length > prefix + suffix && std::memcmp(name, CheckPrefix, prefix) == 0
        && std::memcmp(name + length - suffix, CheckSuffix, suffix) == 0
        && isDigits(name + prefix, length - prefix - suffix);
}

bool PrivateFolder::put(const QString &name, const QByteArray &bytes, qint64 seconds, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray encoded = QFile::encodeName(name);
    // O_EXCL and O_NOFOLLOW make the call fail rather than overwrite an existing file or follow a
    // link, and the file is readable only by its owner.
    const int fd = ::openat(m_fd, encoded.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    int cause = 0;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write may store fewer bytes than asked, so the loop advances by what was written. An
    // interrupted call is retried, and a zero-byte write is treated as ENOSPC so the loop cannot
    // spin forever.
    while (left > 0 && !cause) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            cause = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= written;
    }
    // UTIME_OMIT leaves the access time as it is; only the modification time becomes `seconds`,
    // whole seconds.
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = 0;
    if (!cause && ::futimens(fd, times) != 0)
        cause = errno;
    // An interrupted close is not taken as a failure.
    if (::close(fd) != 0 && !cause && errno != EINTR)
        cause = errno;
    // Any failure unlinks the partial file, so no incomplete file stays in the folder.
    if (cause) {
        ::unlinkat(m_fd, encoded.constData(), 0);
        *error = qt_error_string(cause);
        return false;
    }
    return true;
#else
    QFile file(filePath(name));
    if (!file.open(QIODevice::NewOnly) || file.write(bytes) != bytes.size()
        || !file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds),
                             QFileDevice::FileModificationTime)) {
        *error = file.errorString();
        file.remove();
        return false;
    }
    return true;
#endif
}


bool PrivateFolder::read(const QString &name, QByteArray *bytes, QString *error) const
{
#ifdef Q_OS_UNIX
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    QFile file;
    // QFile adopts the descriptor and closes it itself; if adoption fails it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
#else
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
#endif
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray PrivateFolder::stamp(const QString &name) const
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::fstatat(m_fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW)
        != 0) {
        return QByteArray();
    }
    // For example, inode 42 with modification time 100 s and 5 ns gives "42 100.5".
    return QByteArray::number(qulonglong(status.st_ino)) + ' '
        + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(status.st_mtim.tv_nsec));
#else
    const QFileInfo info(filePath(name));
    return info.exists() ? info.lastModified().toString(Qt::ISODateWithMs).toUtf8()
                         : QByteArray();
#endif
}

void PrivateFolder::remove()
{
#ifdef Q_OS_UNIX
    // An entry not held by this object is opened without following a link. O_NONBLOCK keeps a FIFO
    // under the name from stalling the open. If another holder has it, it is left alone.
    if (m_fd < 0) {
        struct stat status;
        if (::lstat(m_encoded.constData(), &status) != 0)
            return;
        const int fd = ::open(m_encoded.constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK
                                  | (S_ISDIR(status.st_mode) ? O_DIRECTORY : 0));
        // A clean-up that holds it is removing it already.
        if (fd < 0 || HeldFile::hold(fd) == HeldFile::Hold::HeldElsewhere) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        m_fd = fd;
        m_isFolder = S_ISDIR(status.st_mode);
    }
    if (m_isFolder)
        emptyFolder(m_fd);
    // The entry is unlinked only while HeldFile::isNamed matches the name to the held descriptor,
    // so something else put under the name is not deleted.
    if (HeldFile::isNamed(m_fd, AT_FDCWD, m_encoded.constData())) {
        if (m_isFolder)
            ::rmdir(m_encoded.constData());
        else
            ::unlink(m_encoded.constData());
    }
    ::close(m_fd);
    m_fd = -1;
#else
    if (m_blocking)
        QFile::remove(m_path);
    else if (QFileInfo(m_path).isDir())
        QDir(m_path).removeRecursively();
    m_blocking = false;
    m_folder = false;
#endif
}

#ifdef Q_OS_UNIX

// Makes the folder, or the blocking file, under the name and holds it. A clean-up may take what
// is made before it is held (it takes whatever nobody holds): then it is made again. Where the
// file system keeps no locks, what is made stays unheld (a clean-up there takes only what is
// old).
bool PrivateFolder::place(bool folder, QString *error)
{
    // Up to TakenTries rounds, each 1 ms apart after the first, each removing and re-creating the
    // entry.
    for (int attempt = 0; attempt < TakenTries; ++attempt) {
        if (attempt > 0)
            QThread::msleep(1); // the cleaning is removing it
        remove();
        int fd = -1;
        if (folder) {
            if (::mkdir(m_encoded.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                *error = qt_error_string(errno);
                return false;
            }
            fd = ::open(m_encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd = ::open(m_encoded.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (fd < 0) {
            // ENOENT means the new folder vanished before it was opened; EEXIST means the name was
            // filled again. Both lead to another try.
            if (errno == ENOENT || errno == EEXIST)
                continue;
            *error = qt_error_string(errno);
            return false;
        }
        // The entry is kept only if no one else holds it and the name still refers to it;
        // otherwise it is closed and the round repeats.
        if (HeldFile::hold(fd) != HeldFile::Hold::HeldElsewhere
            && HeldFile::isNamed(fd, AT_FDCWD, m_encoded.constData())) {
            m_fd = fd;
            m_isFolder = folder;
            return true;
        }
        ::close(fd);
    }
    *error = qt_error_string(EEXIST);
    // After every try fails, the error is the EEXIST text, so nameWasTaken() reports true.
    return false;
}

#endif
