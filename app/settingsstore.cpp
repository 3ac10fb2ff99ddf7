#include "app/settingsstore.h"

#include "app/windowquestions.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSettings>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A lock that names no process is being written this moment, or was left by a process that died
// before it wrote it; after this long it is the latter.
constexpr qint64 UnreadableLockStaleMs = 30000;

bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid)
    return true;
#endif
}

bool lockIsStale(QLockFile &lock, const QString &lockPath)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application)) {
        const QDateTime changed = QFileInfo(lockPath).lastModified();
        return changed.msecsTo(QDateTime::currentDateTime()) > UnreadableLockStaleMs;
    }
    // A process of another machine sharing this home folder is not ours to judge.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    // A lock under this process's own number that it does not hold was left by an earlier run
    // that had the same number (one this process holds is never removed: it holds it, below).
    return pid == QCoreApplication::applicationPid() || !processRuns(pid);
}

// Removes a lock that no live process holds: a lock QLockFile took is held (flock) by its process
// for as long as the lock exists, so one that can be held here is left over.
void removeUnheldLock(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat held;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
        && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino) {
        ::unlink(path.constData());
    }
    ::close(fd);
#else
    QFile::remove(lockPath);
#endif
}

} // namespace

namespace SettingsStore {

bool isFileBacked(const QSettings &settings)
{
    return SettingsWriter::isFileBacked(settings);
}

QString failureText(const QString &fileName, const QString &reason)
{
    return QCoreApplication::translate("SettingsStore",
                                       "The settings could not be saved to %1.\n\n%2\n\nThe "
                                       "earlier settings are kept; the settings changed in this "
                                       "session are lost.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

void removeStaleFiles(const QString &fileName)
{
    const QString lockPath = SettingsWriter::lockFileName(fileName);
    {
        QLockFile judged(lockPath);
        if (QFileInfo::exists(lockPath)) {
            if (!lockIsStale(judged, lockPath))
                return;
            removeUnheldLock(lockPath);
        }
    }
    // While the lock is held no other process reads, merges or replaces the store, so what is
    // beside it under the writer's names is left over, unless a live writer holds it (a private
    // folder goes down outside the lock). Any other name is left alone: it may be the user's own.
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return;
    StaleTemporaries::removeLeftOverOf(fileName);
    lock.unlock();
}

void tellFailures()
{
    SettingsWriter::setFailureHandler([](const QString &fileName, const QString &reason) {
        QMetaObject::invokeMethod(
            qApp,
            [fileName, reason] {
                WindowQuestions::tell(QApplication::activeWindow(), failureText(fileName, reason));
            },
            Qt::QueuedConnection);
    });
}

} // namespace SettingsStore
