#include "core/regularfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RegularFile {

Outcome open(const QString &path, qint64 maxBytes, QFile *file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so that a pipe without a writer cannot hold the open; the flag is taken off
    // again once the file has shown itself a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Outcome::OpenFailed;
    struct stat status;
    Outcome outcome = Outcome::Read;
    // A folder does not open as a file, as a plain open tells too.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))
        outcome = Outcome::OpenFailed;
    else if (!S_ISREG(status.st_mode))
        outcome = Outcome::NotRegular;
    else if (status.st_size > maxBytes)
        outcome = Outcome::TooLarge;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        outcome = Outcome::OpenFailed;
    if (outcome != Outcome::Read || !file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return outcome == Outcome::Read ? Outcome::OpenFailed : outcome;
    }
    return Outcome::Read;
#else
    const QFileInfo info(path);
    if (info.isDir())
        return Outcome::OpenFailed;
    if (info.exists() && !info.isFile())
        return Outcome::NotRegular;
    file->setFileName(path);
    if (!file->open(mode))
        return Outcome::OpenFailed;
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
