#include "core/safefilewriter.h"

#include "core/staletemporaries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

QString systemError(int error)
{
    return qt_error_string(error);
}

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
            setErrorString(systemError(error));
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

bool SafeFileWriter::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    m_refused = !isReplaceable(m_path);
    if (m_refused)
        return failWith(refusedText(m_path));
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
    if (m_folder < 0)
        return failWith(systemError(errno));
    // A file that is there keeps its permissions; the temporary is private until it has them.
    struct stat existing;
    const bool replacing
        = ::fstatat(m_folder, m_targetName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(existing.st_mode);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < TemporaryNameTries; ++attempt) {
        m_temporaryName = QFile::encodeName(StaleTemporaries::newTemporaryName(target.fileName()));
        fd = ::openat(m_folder, m_temporaryName.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        m_temporaryName.clear();
        cancel();
        return failWith(systemError(error));
    }
    auto file = std::make_unique<TemporaryFile>(fd, m_mode == Mode::Buffered);
    m_file = std::move(file);
    if (replacing && ::fchmod(fd, existing.st_mode & 0777) != 0) {
        const int error = errno;
        cancel();
        return failWith(systemError(error));
    }
    m_file->open(openMode);
    return true;
#else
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

bool SafeFileWriter::commit()
{
    if (!m_file || !m_file->isOpen())
        return false;
#ifdef Q_OS_UNIX
    auto *file = static_cast<TemporaryFile *>(m_file.get());
    bool whole = !m_failed && file->flushAll();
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
    if (::renameat(m_folder, m_temporaryName.constData(), m_folder, m_targetName.constData())
        != 0) {
        const int error = errno;
        cancel();
        return failWith(systemError(error));
    }
    m_temporaryName.clear();
    cancel(); // closes the folder; the temporary is the target now
    return true;
#else
    auto *file = static_cast<QSaveFile *>(m_file.get());
    const bool flushed = file->flush() && file->error() == QFileDevice::NoError;
    if (m_failed || !flushed) {
        const QString error = file->errorString();
        cancel();
        return failWith(error);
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
    dropTemporary();
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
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

bool SafeFileWriter::isReplaceable(const QString &path)
{
    return targetKind(path) != TargetKind::NotRegular;
}

bool SafeFileWriter::isSingleLinkRegularFile(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
#else
    return targetKind(path) == TargetKind::RegularFile;
#endif
}

QString SafeFileWriter::refusedText(const QString &path)
{
    return QCoreApplication::translate("SafeFileWriter",
                                       "%1 is a link or a special file, not a regular file: it "
                                       "was not replaced")
        .arg(QDir::toNativeSeparators(path));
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
