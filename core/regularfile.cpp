#include "core/regularfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RegularFile {

namespace {

#ifdef Q_OS_UNIX
void setErrorText(QString *errorText, int error)
{
    if (errorText)
        *errorText = qt_error_string(error);
}

// What a file's status says of it: Read when it may be read.
Outcome judge(const struct stat &status, qint64 maxBytes)
{
    // A folder does not open as a file, as a plain open tells too.
    if (S_ISDIR(status.st_mode))
        return Outcome::OpenFailed;
    if (!S_ISREG(status.st_mode))
        return Outcome::NotRegular;
    if (status.st_size > maxBytes)
        return Outcome::TooLarge;
    return Outcome::Read;
}
#endif

} // namespace

Outcome open(const QString &path, qint64 maxBytes, QFile *file, QIODevice::OpenMode mode,
             QString *errorText)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a device can act on it (a serial port raises its
    // lines), and what is refused here is never opened.
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        setErrorText(errorText, errno);
        return Outcome::OpenFailed;
    }
    Outcome outcome = judge(status, maxBytes);
    if (outcome != Outcome::Read) {
        if (outcome == Outcome::OpenFailed)
            setErrorText(errorText, EISDIR);
        return outcome;
    }
    // Something else may have been put under the name since: non-blocking, so that a pipe
    // without a writer cannot hold the open, and no controlling terminal should a terminal be
    // there. What was opened is judged again; the non-blocking flag is taken off once it has
    // shown itself a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        setErrorText(errorText, errno);
        return Outcome::OpenFailed;
    }
    int error = 0;
    if (::fstat(fd, &status) != 0) {
        error = errno;
        outcome = Outcome::OpenFailed;
    } else {
        outcome = judge(status, maxBytes);
        if (outcome == Outcome::OpenFailed)
            error = EISDIR;
    }
    if (outcome == Outcome::Read && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
        outcome = Outcome::OpenFailed;
    }
    if (outcome == Outcome::Read && !file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (errorText)
            *errorText = file->errorString();
        outcome = Outcome::OpenFailed;
    } else if (outcome == Outcome::OpenFailed && error != 0) {
        setErrorText(errorText, error);
    }
    if (outcome != Outcome::Read)
        ::close(fd);
    return outcome;
#else
    const QFileInfo info(path);
    if (info.isDir()) {
        if (errorText)
            *errorText = QStringLiteral("Is a directory");
        return Outcome::OpenFailed;
    }
    if (info.exists() && !info.isFile())
        return Outcome::NotRegular;
    if (info.exists() && info.size() > maxBytes)
        return Outcome::TooLarge;
    file->setFileName(path);
    if (!file->open(mode)) {
        if (errorText)
            *errorText = file->errorString();
        return Outcome::OpenFailed;
    }
    if (file->isSequential()) {
        file->close();
        return Outcome::NotRegular;
    }
    if (file->size() > maxBytes) {
        file->close();
        return Outcome::TooLarge;
    }
    return Outcome::Read;
#endif
}

Outcome readAll(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    QFile file;
    const Outcome opened = open(path, maxBytes, &file);
    if (opened != Outcome::Read)
        return opened;
    // Room for the size the file has now and one byte more, which tells a file that grew; a
    // growing file is followed up to the bound and no further.
    QByteArray read;
    read.resize(qsizetype(file.size() + 1));
    qint64 total = 0;
    for (;;) {
        if (total == read.size()) {
            if (total > maxBytes)
                return Outcome::TooLarge;
            read.resize(qsizetype(qMin(maxBytes + 1, 2 * total)));
        }
        const qint64 n = file.read(read.data() + total, read.size() - total);
        if (n < 0)
            return Outcome::ReadFailed;
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxBytes)
        return Outcome::TooLarge;
    read.truncate(qsizetype(total));
    *bytes = std::move(read);
    return Outcome::Read;
}

QString refusedText(Outcome outcome, qint64 maxBytes)
{
    switch (outcome) {
    case Outcome::NotRegular:
        return QStringLiteral("Not a regular file: a device or a pipe is not read");
    case Outcome::TooLarge:
        return QStringLiteral("File too large: more than %1 MiB is not read")
            .arg(maxBytes / (1024 * 1024));
    default:
        return QString();
    }
}

} // namespace RegularFile
