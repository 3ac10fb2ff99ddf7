#include "core/safefilewriter.h"

#include "core/heldfile.h"
#include "core/staletemporaries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>
#else
#include <QSaveFile>
#endif

namespace {

#ifdef Q_OS_UNIX

// How many names are tried for a temporary before the folder is taken as unwritable.
constexpr int TemporaryNameTries = 100;
// What Buffered mode gathers before it writes.
constexpr qsizetype BufferBytes = 64 * 1024;

// The open temporary file. A write either takes every byte or fails, and the first failure
// sticks: every later write and the final flush fail too, so no short write goes unseen, not even
// one that a stream writer makes and does not check.
class TemporaryFile : public QIODevice
{
public:
    TemporaryFile(int fd, bool buffered) : m_fd(fd), m_buffered(buffered) { }
    ~TemporaryFile() override { closeFile(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isSequential() const override { return true; }
    int fd() const { return m_fd; }
    bool failed() const { return m_error != 0; }

    // Writes what is gathered; false after any failure.
    bool flushAll()
    {
        if (m_error)
            return false;
        const QByteArray pending = std::exchange(m_buffer, QByteArray());
        return writeAll(pending.constData(), pending.size());
    }

    // Closes the file; false when the system reports an error on the way (some report a write
    // failure only there).
    bool closeFile()
    {
        if (m_fd < 0)
            return true;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR)
            return fail(errno);
        return true;
    }

    bool fail(int error)
    {
        if (!m_error) {
            m_error = error;
            setErrorString(qt_error_string(error));
        }
        return false;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 length) override
    {
        if (m_error || m_fd < 0)
            return -1;
        if (m_buffered && length < BufferBytes) {
            if (m_buffer.size() + length > BufferBytes && !flushAll())
                return -1;
            m_buffer.append(data, length);
            return length;
        }
        if (!flushAll() || !writeAll(data, length))
            return -1;
        return length;
    }

private:
    bool writeAll(const char *data, qint64 length)
    {
        while (length > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(length));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            if (written == 0)
                return fail(ENOSPC);
            data += written;
            length -= written;
        }
        return true;
    }

    int m_fd;
    bool m_buffered;
    QByteArray m_buffer;
    int m_error = 0;
};

// Whether a regular file (found as `status`) is one the user marked read-only: no write
// permission for anybody, or none for this process. The system's check alone lets the
// administrator write anything.
bool isWriteProtected(int folder, const char *name, const struct stat &status)
{
    if ((status.st_mode & 0222) == 0)
        return true;
    if (::faccessat(folder, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    // A read-only file system or a file gone meanwhile is left to the steps that follow, which
    // fail with their own reason or write a new file.
    return errno == EACCES || errno == EPERM;
}

// Whether what stands under `name` in the folder would be refused, and why; `status` gets what
// stands there (st_mode 0 when nothing does).
SafeFileWriter::Refusal refusalAt(int folder, const char *name, struct stat *status)
{
    if (::fstatat(folder, name, status, AT_SYMLINK_NOFOLLOW) != 0) {
        status->st_mode = 0;
        return SafeFileWriter::Refusal::None;
    }
    if (!S_ISREG(status->st_mode))
        return SafeFileWriter::Refusal::NotRegular;
    return isWriteProtected(folder, name, *status) ? SafeFileWriter::Refusal::WriteProtected
                                                   : SafeFileWriter::Refusal::None;
}

// A folder sync that the file system does not offer is no failure.
bool cannotSyncFolders(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EBADF;
}

#endif

} // namespace

SafeFileWriter::SafeFileWriter(const QString &path, Mode mode) : m_path(path), m_mode(mode) { }

SafeFileWriter::~SafeFileWriter()
{
    cancel();
}

bool SafeFileWriter::failWith(const QString &error)
{
    if (!m_failed)
        m_error = error;
    m_failed = true;
    return false;
}

bool SafeFileWriter::refuse(Refusal refusal)
{
    m_refusal = refusal;
    return failWith(refusedText(m_path, refusal));
}

bool SafeFileWriter::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    m_refusal = Refusal::None;
    m_keptMode = -1;
    QIODevice::OpenMode openMode = QIODevice::WriteOnly;
    if (m_mode == Mode::Unbuffered)
        openMode |= QIODevice::Unbuffered;
    if (m_textMode)
        openMode |= QIODevice::Text;
#ifdef Q_OS_UNIX
    const QFileInfo target(m_path);
    m_targetName = QFile::encodeName(target.fileName());
    m_folder = ::open(QFile::encodeName(target.absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        const int error = errno;
        // A refusal says more than the folder's error (a link to a missing folder, say).
        const Refusal refusal = refusalOf(m_path);
        return refusal != Refusal::None ? refuse(refusal) : failWith(qt_error_string(error));
    }
    struct stat existing;
    const Refusal refusal = refusalAt(m_folder, m_targetName.constData(), &existing);
    if (refusal != Refusal::None) {
        cancel();
        return refuse(refusal);
    }
    // A file that is there keeps its permissions; the temporary is private until it has them.
    const bool replacing = S_ISREG(existing.st_mode);
    if (replacing)
        m_keptMode = int(existing.st_mode & 0777);
    StaleTemporaries::removeLeftOverWhenDue(m_folder);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < TemporaryNameTries; ++attempt) {
        const QByteArray name
            = QFile::encodeName(StaleTemporaries::newTemporaryName(target.fileName()));
        fd = ::openat(m_folder, name.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno != EEXIST && errno != EINTR)
                break;
            continue;
        }
        // Until it is held, a clean-up may take the new file for a killed save's and remove it:
        // then another is made.
        if (!StaleTemporaries::holdAsRunning(fd)
            || !HeldFile::isNamed(fd, m_folder, name.constData())) {
            ::close(fd);
            fd = -1;
            errno = EEXIST;
            continue;
        }
        m_temporaryName = name;
    }
    m_changedFolder = fd >= 0;
    if (fd < 0) {
        const int error = errno;
        cancel();
        return failWith(qt_error_string(error));
    }
    m_file = std::make_unique<TemporaryFile>(fd, m_mode == Mode::Buffered);
    m_hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_hold < 0) {
        const int error = errno;
        cancel();
        return failWith(qt_error_string(error));
    }
    m_file->open(openMode);
    return true;
#else
    const Refusal refusal = refusalOf(m_path);
    if (refusal != Refusal::None)
        return refuse(refusal);
    auto file = std::make_unique<QSaveFile>(m_path);
    if (!file->open(openMode))
        return failWith(file->errorString());
    m_file = std::move(file);
    return true;
#endif
}

bool SafeFileWriter::write(const QByteArray &bytes)
{
    if (!m_file || !m_file->isOpen() || m_failed)
        return false;
    if (m_file->write(bytes) != bytes.size())
        return failWith(m_file->errorString());
    return true;
}

QIODevice *SafeFileWriter::device() const
{
    return m_file.get();
}

QString SafeFileWriter::temporaryPath() const
{
#ifdef Q_OS_UNIX
    if (!m_file || m_hold < 0)
        return QString();
    // The kernel's name of the open file: it reaches the file this writer made and holds, even
    // when the name in the folder is removed or replaced meanwhile.
    const QByteArray open = "/proc/self/fd/" + QByteArray::number(m_hold);
    struct stat named;
    struct stat held;
    if (::stat(open.constData(), &named) == 0 && ::fstat(m_hold, &held) == 0
        && HeldFile::sameFile(named, held)) {
        return QString::fromLatin1(open);
    }
    return QFileInfo(m_path).absolutePath() + QLatin1Char('/') + QFile::decodeName(m_temporaryName);
#else
    return QString();
#endif
}

bool SafeFileWriter::commit()
{
    if (!m_file || !m_file->isOpen())
        return false;
#ifdef Q_OS_UNIX
    auto *file = static_cast<TemporaryFile *>(m_file.get());
    if (m_failed || !file->flushAll()) {
        const QString error = file->errorString();
        cancel();
        return failWith(error);
    }
    // What stands under the name now: a file protected since open() is not replaced either, and
    // a file there keeps its permissions.
    struct stat now;
    Refusal refusal = refusalAt(m_folder, m_targetName.constData(), &now);
    if (refusal == Refusal::WriteProtected) {
        cancel();
        return refuse(refusal);
    }
    const int mode = S_ISREG(now.st_mode) ? int(now.st_mode & 0777) : m_keptMode;
    bool whole = true;
    if (mode >= 0 && ::fchmod(file->fd(), mode_t(mode)) != 0)
        whole = file->fail(errno);
    // On the disk before it takes the target's name, so a crash leaves the old file or the new
    // one. A file system that cannot sync says so with EINVAL; that is no failure.
    if (whole && ::fsync(file->fd()) != 0 && errno != EINVAL && errno != ENOTSUP)
        whole = file->fail(errno);
    whole = file->closeFile() && whole;
    if (!whole) {
        const QString error = file->errorString();
        cancel();
        return failWith(error);
    }
    // Once more just before the rename: the sync may have taken a while.
    refusal = refusalAt(m_folder, m_targetName.constData(), &now);
    if (refusal == Refusal::WriteProtected) {
        cancel();
        return refuse(refusal);
    }
    if (::renameat(m_folder, m_temporaryName.constData(), m_folder, m_targetName.constData())
        != 0) {
        const int error = errno;
        cancel();
        return failWith(qt_error_string(error));
    }
    m_temporaryName.clear();
    // The new name is on the disk only once the folder is: until then a power loss may bring
    // back the old file, or no file where there was none. The new file is in place whatever
    // happens here; a folder that could not be synced is still told as a failure, so that nothing
    // is reported saved that may not last.
    const int syncError = ::fsync(m_folder) == 0 ? 0 : errno;
    cancel(); // lets go of the file and closes the folder
    if (syncError != 0 && !cannotSyncFolders(syncError))
        return failWith(qt_error_string(syncError));
    return true;
#else
    auto *file = static_cast<QSaveFile *>(m_file.get());
    const bool flushed = file->flush() && file->error() == QFileDevice::NoError;
    if (m_failed || !flushed) {
        const QString error = file->errorString();
        cancel();
        return failWith(error);
    }
    // A file protected since open() is not replaced either.
    if (refusalOf(m_path) == Refusal::WriteProtected) {
        cancel();
        return refuse(Refusal::WriteProtected);
    }
    if (!file->commit())
        return failWith(file->errorString());
    return true;
#endif
}

void SafeFileWriter::cancel()
{
#ifdef Q_OS_UNIX
    if (m_file) {
        static_cast<TemporaryFile *>(m_file.get())->closeFile();
        m_file.reset();
    }
    // Removed while still held, so no clean-up takes it meanwhile.
    dropTemporary();
    if (m_hold >= 0) {
        ::close(m_hold);
        m_hold = -1;
    }
    if (m_folder >= 0) {
        if (m_changedFolder)
            StaleTemporaries::noteOwnChange(m_folder);
        ::close(m_folder);
        m_folder = -1;
    }
    m_changedFolder = false;
#else
    if (m_file && m_file->isOpen()) {
        auto *file = static_cast<QSaveFile *>(m_file.get());
        file->cancelWriting();
        file->commit(); // closes the cancelled file; the temporary is removed
    }
    m_file.reset();
#endif
}

void SafeFileWriter::dropTemporary()
{
#ifdef Q_OS_UNIX
    if (m_folder >= 0 && !m_temporaryName.isEmpty())
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
#endif
}

QString SafeFileWriter::errorString() const
{
    return m_error;
}

SafeFileWriter::TargetKind SafeFileWriter::targetKind(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return TargetKind::Missing;
    return S_ISREG(status.st_mode) ? TargetKind::RegularFile : TargetKind::NotRegular;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isShortcut() || info.isJunction())
        return TargetKind::NotRegular;
    if (!info.exists())
        return TargetKind::Missing;
    return info.isFile() ? TargetKind::RegularFile : TargetKind::NotRegular;
#endif
}

SafeFileWriter::Refusal SafeFileWriter::refusalOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return refusalAt(AT_FDCWD, QFile::encodeName(path).constData(), &status);
#else
    switch (targetKind(path)) {
    case TargetKind::Missing:
        return Refusal::None;
    case TargetKind::NotRegular:
        return Refusal::NotRegular;
    case TargetKind::RegularFile:
        break;
    }
    return QFileInfo(path).isWritable() ? Refusal::None : Refusal::WriteProtected;
#endif
}

bool SafeFileWriter::isReplaceable(const QString &path)
{
    return refusalOf(path) == Refusal::None;
}

QString SafeFileWriter::refusedText(const QString &path)
{
    return refusedText(path,
                       refusalOf(path) == Refusal::WriteProtected ? Refusal::WriteProtected
                                                                  : Refusal::NotRegular);
}

QString SafeFileWriter::refusedText(const QString &path, Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::NotRegular:
        return QCoreApplication::translate("SafeFileWriter",
                                           "%1 is a link or a special file, not a regular file: "
                                           "it was not replaced.")
            .arg(QDir::toNativeSeparators(path));
    case Refusal::WriteProtected:
        return QCoreApplication::translate("SafeFileWriter",
                                           "%1 is write-protected: it was not replaced.")
            .arg(QDir::toNativeSeparators(path));
    }
    return QString();
}

bool SafeFileWriter::diskIsFull(const QString &path)
{
#ifdef Q_OS_UNIX
    struct statvfs status;
    return ::statvfs(QFile::encodeName(path).constData(), &status) == 0 && status.f_bavail == 0;
#else
    Q_UNUSED(path)
    return false;
#endif
}

bool SafeFileWriter::writeFile(const QString &path, const QByteArray &bytes, QString *errorString)
{
    SafeFileWriter writer(path);
    const bool written = writer.open() && writer.write(bytes) && writer.commit();
    if (!written) {
        writer.cancel();
        if (errorString)
            *errorString = writer.errorString();
    }
    return written;
}
