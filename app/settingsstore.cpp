#include "app/settingsstore.h"

#include "app/windowquestions.h"
#include "core/safefilewriter.h"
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
#include <cstdio>
#include <unistd.h>
#endif

namespace {

const QLatin1String LockSuffix(".lock");
// A lock that names no process is being written this moment, or was left by a process that died
// before it wrote it; after this long it is the latter.
constexpr qint64 UnreadableLockStaleMs = 30000;

// The keys the last sync wrote: those the store holds in memory, without the fallback stores that
// a default QSettings also reads. Not read from the file again, which would give the keys of a
// file cut short.
int storeKeys(QSettings &settings)
{
    // The keys below an open group would be too few; a store of its own sees them all.
    if (!settings.group().isEmpty())
        return int(QSettings(settings.fileName(), QSettings::IniFormat).allKeys().size());
    const bool fallbacks = settings.fallbacksEnabled();
    settings.setFallbacksEnabled(false);
    const int keys = int(settings.allKeys().size());
    settings.setFallbacksEnabled(fallbacks);
    return keys;
}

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
    // This process holds no lock yet, so a lock under its own number was left by an earlier run
    // that had the same number.
    return pid == QCoreApplication::applicationPid() || !processRuns(pid);
}

bool addSecondName(const QString &path, const QString &secondName)
{
#ifdef Q_OS_UNIX
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(secondName).constData())
        == 0;
#else
    Q_UNUSED(path)
    Q_UNUSED(secondName)
    return false;
#endif
}

bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    Q_UNUSED(from)
    Q_UNUSED(to)
    return false;
#endif
}

} // namespace

namespace SettingsStore {

bool isFileBacked(const QSettings &settings)
{
    return SettingsWriter::isFileBacked(settings);
}

bool isWrittenWhole(QSettings &settings)
{
    if (!isFileBacked(settings))
        return settings.status() == QSettings::NoError;
    const QString path = settings.fileName();
    const int keys = storeKeys(settings);
    QFile file(path);
    if (!file.exists())
        return keys == 0;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    return SettingsWriter::isWhole(bytes, keys);
}

bool syncWhole(QSettings &settings)
{
    const QString path = settings.fileName();
    // The second name is one of the writer's temporary names, which the clean-up at start knows.
    const QFileInfo store(path);
    const QString kept
        = QDir(store.path()).filePath(StaleTemporaries::newTemporaryName(store.fileName()));
    // A second name for a file with no other: a link elsewhere is not ours to move.
    const bool keeping = isFileBacked(settings) && SafeFileWriter::isSingleLinkRegularFile(path)
        && addSecondName(path, kept);
    // The status is kept from the store's start: one made without an organisation name starts
    // with an error and can only be judged by its file.
    const bool statusTells = settings.status() == QSettings::NoError;
    settings.sync();
    const bool whole = (!statusTells || settings.status() == QSettings::NoError)
        && isWrittenWhole(settings);
    if (keeping) {
        // A rename between two names of one file (the store was never replaced) does nothing
        // and leaves both, so the second name is removed after a rename too.
        if (whole || renameOver(kept, path))
            QFile::remove(kept);
        else
            qWarning().noquote() << "SettingsStore - the earlier store is kept as" << kept;
    }
    if (!whole)
        qWarning().noquote() << "SettingsStore - the settings store was not written whole" << path;
    return whole;
}

QString failureText(const QString &fileName)
{
    return QCoreApplication::translate("SettingsStore",
                                       "The settings could not be saved to %1.\n\nThe disk may "
                                       "be full. The settings changed in this session are lost.")
        .arg(QDir::toNativeSeparators(fileName));
}

void removeStaleFiles(const QString &fileName)
{
    const QString lockPath = fileName + LockSuffix;
    QLockFile lock(lockPath);
    if (QFileInfo::exists(lockPath) && lockIsStale(lock, lockPath))
        QFile::remove(lockPath);
    // While the lock is held no other process writes the store, so every temporary of ours
    // beside it is left over. Any other name is left alone: it may be the user's own copy.
    if (!lock.tryLock(0))
        return;
    const QFileInfo store(fileName);
    const QFileInfoList entries
        = QDir(store.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() && entry.isFile()
            && StaleTemporaries::isTemporaryOf(entry.fileName(), store.fileName())) {
            QFile::remove(entry.filePath());
        }
    }
    lock.unlock();
}

void tellFailures()
{
    SettingsWriter::setFailureHandler([](const QString &fileName) {
        QMetaObject::invokeMethod(
            qApp,
            [fileName] {
                WindowQuestions::tell(QApplication::activeWindow(), failureText(fileName));
            },
            Qt::QueuedConnection);
    });
}

} // namespace SettingsStore
