#include "core/safefilewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

SafeFileWriter::SafeFileWriter(const QString &path, Mode mode) : m_path(path), m_mode(mode) { }

SafeFileWriter::~SafeFileWriter()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
}

bool SafeFileWriter::open()
{
    m_failed = false;
    m_error.clear();
    m_refused = !isReplaceable(m_path);
    if (m_refused) {
        m_failed = true;
        m_error = refusedText(m_path);
        return false;
    }
    m_file = std::make_unique<QSaveFile>(m_path);
    QIODevice::OpenMode openMode = QIODevice::WriteOnly;
    if (m_mode == Mode::Unbuffered)
        openMode |= QIODevice::Unbuffered;
    if (m_textMode)
        openMode |= QIODevice::Text;
    if (!m_file->open(openMode)) {
        m_failed = true;
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

bool SafeFileWriter::write(const QByteArray &bytes)
{
    if (!m_file || !m_file->isOpen() || m_failed)
        return false;
    if (m_file->write(bytes) != bytes.size()) {
        m_failed = true;
        m_error = m_file->errorString();
        return false;
    }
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
    const bool flushed = m_file->flush() && m_file->error() == QFileDevice::NoError;
    if (m_failed || !flushed) {
        if (!m_failed)
            m_error = m_file->errorString();
        m_failed = true;
        m_file->cancelWriting();
        m_file->commit(); // closes the cancelled file; the temporary is removed
        return false;
    }
    if (!m_file->commit()) {
        m_failed = true;
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

void SafeFileWriter::cancel()
{
    if (m_file && m_file->isOpen()) {
        m_file->cancelWriting();
        m_file->commit();
    }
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
