#include "core/settingswriter.h"

#include "core/deferredsettings.h"
#include "core/privatefolder.h"
#include "core/safefilewriter.h"
#include "core/settingslock.h"
#include "core/staletemporaries.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QThread>
#include <QVariant>

#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The copy of the store in the private folder, which settings() reads and the toolkit writes.
const QLatin1String CopyName(PrivateFolder::CopyName);
// Each copy the writer puts down gets a time of change of its own, long past and one second
// after the one before, so the toolkit, which reads its file again only when the size or the time
// differs from what it read last, always reads the copy (two stores of one size are common).
constexpr qint64 FirstCopySeconds = 946684800; // 2000-01-01
// A settings store is a few kilobytes; a file past this is no store of ours.
constexpr qint64 MaxStoreBytes = qint64(64) * 1024 * 1024;
constexpr int FolderNameTries = 100;

std::mutex g_noticeMutex;
SettingsWriter::FailureHandler g_failureHandler;
bool g_failureTold = false;

// Lines that hold a key: neither blank nor a section's name.
int keyLines(const QByteArray &bytes)
{
    int count = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(start, end - start).trimmed();
        if (!line.isEmpty() && !line.startsWith('['))
            ++count;
        start = end + 1;
    }
    return count;
}

QMap<QString, QVariant> keysOf(QSettings &settings)
{
    QMap<QString, QVariant> keys;
    const QStringList names = settings.allKeys();
    for (const QString &name : names)
        keys.insert(name, settings.value(name));
    return keys;
}

// When a file was last changed, to the millisecond, without following a link; -1 when there is
// none.
qint64 changedMs(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
#else
    Q_UNUSED(path)
    return -1;
#endif
}

// Every QSettings of this process reads the store again only when its size or its time of change
// (to the millisecond) differs from what it read last. A store rewritten within the millisecond of
// the one before, with as many bytes, would go unseen; so the new store's time is always later
// than the earlier one's, moved on past it where the clock alone does not (a store whose time lies
// ahead of the clock, or one written twice within a millisecond).
void makeChangeSeen(const QString &path, qint64 earlierMs)
{
#ifdef Q_OS_UNIX
    if (earlierMs < 0 || changedMs(path) > earlierMs)
        return;
    const qint64 ms = earlierMs + 1;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1000000;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
#else
    Q_UNUSED(path)
    Q_UNUSED(earlierMs)
#endif
}

// The file that holds the store: its own name, or where a link under that name leads (a user who
// keeps the store elsewhere links it into place; the toolkit always wrote through such a link).
QString storeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

enum class StoreRead { Read, Missing, Failed };

// The store's bytes as they are now. A pipe or a device under the name is refused, never waited
// on; a store that exists but cannot be read is a failure with its cause, never an empty store.
StoreRead readStore(const QString &path, QByteArray *bytes, QString *error)
{
    switch (SafeFileWriter::targetKind(path)) {
    case SafeFileWriter::TargetKind::Missing:
        bytes->clear();
        return StoreRead::Missing;
    case SafeFileWriter::TargetKind::NotRegular:
        *error = SafeFileWriter::refusedText(path);
        return StoreRead::Failed;
    case SafeFileWriter::TargetKind::RegularFile:
        break;
    }
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT) {
            bytes->clear();
            return StoreRead::Missing;
        }
        *error = SettingsWriter::tr("The settings store cannot be read: %1.")
                     .arg(qt_error_string(cause));
        return StoreRead::Failed;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxStoreBytes) {
        ::close(fd);
        *error = SafeFileWriter::refusedText(path);
        return StoreRead::Failed;
    }
    QByteArray read;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            *error = SettingsWriter::tr("The settings store cannot be read: %1.")
                         .arg(qt_error_string(cause));
            return StoreRead::Failed;
        }
        if (n == 0)
            break;
        read.append(buffer, n);
        if (read.size() > MaxStoreBytes) {
            ::close(fd);
            *error = SafeFileWriter::refusedText(path);
            return StoreRead::Failed;
        }
    }
    ::close(fd);
    *bytes = std::move(read);
    return StoreRead::Read;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error
            = SettingsWriter::tr("The settings store cannot be read: %1.").arg(file.errorString());
        return StoreRead::Failed;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error
            = SettingsWriter::tr("The settings store cannot be read: %1.").arg(file.errorString());
        return StoreRead::Failed;
    }
    return StoreRead::Read;
#endif
}

// How long a commit on this thread waits for the lock: the window's thread is not held for long.
int lockWaitMs()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread()
        ? SettingsWriter::WindowLockWaitMs
        : SettingsWriter::LockWaitMs;
}

} // namespace

SettingsWriter::SettingsWriter()
{
    const QSettings store;
    start(store.fileName(), isFileBacked(store));
}

SettingsWriter::SettingsWriter(const QString &iniFile)
{
    start(QFileInfo(iniFile).absoluteFilePath(), true);
}

SettingsWriter::~SettingsWriter()
{
    // A change whose commit failed was told as not written: it is not written behind the user's
    // back as the writer goes.
    if (m_settings)
        m_settings->takeUpdateRequests();
    if (!m_settings || m_failedAt != m_settings->changes)
        commit();
    // Nothing is left for the toolkit to sync when settings() goes.
    if (m_settings)
        holdChanges();
    m_settings.reset();
    m_folder.reset();
}

void SettingsWriter::start(const QString &path, bool fileBacked)
{
    m_path = path;
    if (!fileBacked) {
        m_plain = std::make_unique<QSettings>();
        return;
    }
    const QFileInfo store(path);
    const QString folder = store.absolutePath();
    // Read without the lock: the store is only ever replaced whole, by a rename.
    QByteArray bytes;
    QString readError;
    const StoreRead read = readStore(storeFile(path), &bytes, &readError);
    QString copyError;
    bool copied = false;
    if (read == StoreRead::Read) {
        for (int attempt = 0; attempt < FolderNameTries && !m_folder; ++attempt) {
            auto candidate = std::make_unique<PrivateFolder>(
                folder, StaleTemporaries::newTemporaryName(store.fileName()));
            if (candidate->make(&copyError))
                m_folder = std::move(candidate);
            else if (!PrivateFolder::nameWasTaken(copyError))
                break;
        }
        copied = m_folder && m_folder->put(CopyName, bytes, FirstCopySeconds, &copyError);
    }
    // A store that is missing or cannot be read needs no copy; the folder's name is kept all the
    // same, as the toolkit's file has its fixed place.
    if (!m_folder)
        m_folder = std::make_unique<PrivateFolder>(
            folder, StaleTemporaries::newTemporaryName(store.fileName()));
    m_settings = std::make_unique<DeferredSettings>(m_folder->filePath(CopyName));
    // The keys as read are parsed at the first commit that needs them: a writer that only reads
    // never pays for it.
    if (copied) {
        m_seenBytes = bytes;
        m_knownUnread = true;
    }
    m_folder->remove();
    if (read != StoreRead::Read || copied)
        return;
    // No copy could be made (a folder that cannot be written, a full disk): the keys are set one
    // by one, so they are there to read; a commit would take each for a change, so it is refused.
    m_startError = tr("A working copy of the settings could not be made in %1: %2")
                       .arg(QDir::toNativeSeparators(folder), copyError);
    const QSettings stored(storeFile(path), QSettings::IniFormat);
    const QStringList keys = stored.allKeys();
    for (const QString &key : keys)
        m_settings->setValue(key, stored.value(key));
    // Synced at once (writing nothing), so the caller's first change is seen as one.
    holdChanges();
    m_settings->changed = false;
}

QSettings &SettingsWriter::settings()
{
    if (m_plain)
        return *m_plain;
    return *m_settings;
}

QString SettingsWriter::fileName() const
{
    return m_path;
}

QString SettingsWriter::errorString() const
{
    return m_error;
}

bool SettingsWriter::commit(Notice notice)
{
    Outcome outcome = Outcome::Written;
    if (m_settings) {
        outcome = writeStore();
        m_failedAt = outcome == Outcome::Failed ? m_settings->changes : -1;
    } else {
        m_plain->sync();
        outcome = m_plain->status() == QSettings::NoError ? Outcome::Written : Outcome::Failed;
        if (outcome == Outcome::Failed)
            m_error = tr("The settings could not be written.");
    }
    if (outcome == Outcome::Unchanged)
        return true;
    if (outcome == Outcome::Written) {
        m_error.clear();
        const std::lock_guard<std::mutex> lock(g_noticeMutex);
        g_failureTold = false;
        return true;
    }
    qWarning().noquote() << "SettingsWriter - the settings store was not written, the earlier "
                            "one is kept:"
                         << m_path << "-" << m_error;
    if (notice == Notice::Handler) {
        FailureHandler handler;
        {
            const std::lock_guard<std::mutex> lock(g_noticeMutex);
            handler = g_failureHandler;
        }
        if (handler && claimFailureNotice())
            handler(m_path, m_error);
    }
    return false;
}

SettingsWriter::Outcome SettingsWriter::fail(const QString &reason)
{
    m_error = reason;
    holdChanges();
    m_folder->remove();
    return Outcome::Failed;
}

// Changes the toolkit has not synced stay in memory for the next commit, and are never synced by
// the toolkit itself when settings() goes: the sync is made here, against a file under the private
// folder's name, where it can write nothing and so keeps them.
void SettingsWriter::holdChanges()
{
    m_settings->takeUpdateRequests();
    if (!m_settings->unsynced)
        return;
    QString error;
    if (!m_folder->block(&error))
        qWarning().noquote() << "SettingsWriter - nothing could be put in the way of a sync:"
                             << error;
    m_settings->syncNow();
    m_folder->remove();
}

// What the toolkit makes of `bytes` as a store: its status, and the keys when `keys` is given. The
// bytes are read from a file of their own in the private folder, under a name never read before,
// so nothing the toolkit remembers of another file counts.
QSettings::Status SettingsWriter::readCopy(const QByteArray &bytes, QMap<QString, QVariant> *keys,
                                           QString *error)
{
    if (!m_folder->isHeld() && !m_folder->make(error))
        return QSettings::AccessError;
    const QString name = QLatin1String(PrivateFolder::CheckPrefix) + QString::number(++m_checks)
        + QLatin1String(PrivateFolder::CheckSuffix);
    if (!m_folder->put(name, bytes, FirstCopySeconds, error))
        return QSettings::AccessError;
    QSettings::Status status = QSettings::NoError;
    {
        QSettings copy(m_folder->filePath(name), QSettings::IniFormat);
        const QStringList names = copy.allKeys(); // every section parsed, so every fault seen
        status = copy.status();
        for (const QString &key : names) {
            if (keys)
                keys->insert(key, copy.value(key));
        }
    }
    m_folder->drop(name);
    return status;
}

// After the toolkit wrote the changes into the copy but the store was not replaced: it takes them
// as written, so they are set again, as the values they gave to the store as it was (`earlier`),
// for the next commit.
void SettingsWriter::setAgain(const QByteArray &earlier)
{
    QMap<QString, QVariant> before;
    QString error;
    if (!earlier.isEmpty() && readCopy(earlier, &before, &error) == QSettings::AccessError) {
        qWarning().noquote() << "SettingsWriter - the changes are lost:" << error;
        return;
    }
    DeferredSettings &edited = *m_settings;
    const QMap<QString, QVariant> now = keysOf(edited);
    for (auto key = now.cbegin(); key != now.cend(); ++key) {
        const auto found = before.constFind(key.key());
        if (found == before.cend() || found.value() != key.value())
            edited.setValue(key.key(), key.value());
    }
    for (auto key = before.cbegin(); key != before.cend(); ++key) {
        if (!now.contains(key.key()))
            edited.remove(key.key());
    }
}

SettingsWriter::Outcome SettingsWriter::writeStore()
{
    DeferredSettings &edited = *m_settings;
    edited.takeUpdateRequests();
    if (!edited.changed)
        return Outcome::Unchanged;
    while (!edited.group().isEmpty())
        edited.endGroup();
    if (!m_startError.isEmpty())
        return fail(m_startError);

    const QFileInfo store(m_path);
    const QString folder = store.absolutePath();
    const QString target = storeFile(m_path);
    const QString copyFailed = tr("A working copy of the settings could not be made in %1: %2");
    const QString damaged = tr("The settings store is damaged: some of its lines cannot be read. "
                               "It was left as it is.");
    // A first start finds no folder for the store yet.
    if (!QDir().mkpath(folder) || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(
            tr("The settings folder %1 could not be made.").arg(QDir::toNativeSeparators(folder)));
    // Held to the end of the commit. The whole wait, for this process's other writers and for
    // another process, is bounded by the thread's wait; a change that waited for another process
    // once already is tried, not waited for, again.
    SettingsLock lock(m_path);
    QString error;
    const int waitMs = lockWaitMs();
    if (!lock.take(waitMs, m_failedAt == edited.changes ? 0 : waitMs, &error))
        return fail(error);

    // The store as it is now, with what other processes wrote since this writer read it.
    QByteArray current;
    const StoreRead read = readStore(target, &current, &error);
    if (read == StoreRead::Failed)
        return fail(error + QLatin1Char(' ') + tr("It was left as it is."));
    if (!m_folder->make(&error))
        return fail(copyFailed.arg(QDir::toNativeSeparators(folder), error));
    ++m_copies;
    if (read == StoreRead::Read
        && !m_folder->put(CopyName, current, FirstCopySeconds + m_copies, &error)) {
        return fail(copyFailed.arg(QDir::toNativeSeparators(folder), error));
    }
    // The toolkit's status is the first fault it met in the writer's life. When one is set
    // already (a damaged store read at the start, an earlier failed write), the copy is read
    // afresh first, to learn whether the toolkit can read every line of it.
    const bool statusTells = edited.status() == QSettings::NoError;
    if (!statusTells && read == StoreRead::Read) {
        const QSettings::Status status = readCopy(current, nullptr, &error);
        if (status == QSettings::FormatError)
            return fail(damaged);
        if (status != QSettings::NoError)
            return fail(copyFailed.arg(QDir::toNativeSeparators(folder), error));
    }

    // The toolkit reads the copy again (its time differs from any it read), applies the keys set
    // and removed through settings() and writes the result over the copy.
    const QByteArray before = m_folder->stamp(CopyName);
    edited.syncNow();
    const bool replaced = m_folder->stamp(CopyName) != before;
    if (statusTells && edited.status() == QSettings::FormatError) {
        // Lines of the store were lost on the way; the store stays as it is.
        if (replaced)
            setAgain(current);
        return fail(damaged);
    }
    if (!replaced && edited.status() == QSettings::NoError && holdsOnly(current)) {
        // The toolkit had nothing to write: the changes made nothing differ from the store as
        // it is (a key removed that this writer never had, which another process added since).
        m_folder->remove();
        edited.changed = false;
        return Outcome::Unchanged;
    }
    if (!replaced || (statusTells && edited.status() != QSettings::NoError)) {
        return fail(SafeFileWriter::diskIsFull(folder)
                        ? qt_error_string(ENOSPC)
                        : tr("The settings could not be written in %1.")
                              .arg(QDir::toNativeSeparators(folder)));
    }
    QByteArray bytes;
    if (!m_folder->read(CopyName, &bytes, &error)
        || !isWhole(bytes, int(edited.allKeys().size()))) {
        setAgain(current);
        return fail(SafeFileWriter::diskIsFull(folder)
                        ? qt_error_string(ENOSPC)
                        : tr("The settings were cut short as they were written; "
                             "the disk may be full."));
    }
    // When the store is as this writer last read or wrote it, and each key as this writer knows
    // it, no other process's change can be undone: the toolkit's result is written as it is.
    const bool onlyOwnChanges = m_knownIsSeen && current == m_seenBytes;
    QMap<QString, QVariant> written;
    QMap<QString, QVariant> stored;
    if (!onlyOwnChanges && !leaveOthersKeys(current, &bytes, &written, &stored, &error)) {
        setAgain(current);
        return fail(error);
    }
    m_folder->remove();
    const qint64 earlierMs = changedMs(target);
    if (!SafeFileWriter::writeFile(target, bytes, &error)) {
        setAgain(current);
        return fail(error);
    }
    makeChangeSeen(target, earlierMs);
    if (onlyOwnChanges) {
        // Each key is now as this writer wrote it: the store written is what it knows, parsed
        // when a later commit needs it.
        m_seenBytes = bytes;
        m_seen.clear();
        m_known.clear();
        m_knownUnread = !bytes.isEmpty();
    } else {
        for (auto key = written.cbegin(); key != written.cend(); ++key) {
            if (key.value().isValid())
                m_known.insert(key.key(), key.value());
            else
                m_known.remove(key.key());
        }
        // Keys written again after the toolkit's write are not parsed here: the next commit
        // does.
        m_seenBytes = stored.isEmpty() ? QByteArray() : bytes;
        m_seen = stored;
        m_knownIsSeen = m_known == m_seen;
    }
    edited.changed = false;
    return Outcome::Written;
}

// Each key as this writer read it at its start (or as its last commit wrote it when that commit
// wrote only its own changes), parsed the first time it is needed.
bool SettingsWriter::readKnown(QString *error)
{
    if (!m_knownUnread)
        return true;
    if (readCopy(m_seenBytes, &m_seen, error) == QSettings::AccessError)
        return false;
    m_known = m_seen;
    m_knownUnread = false;
    m_knownIsSeen = true;
    return true;
}

// The keys of the store `bytes`. The store as this writer last read or wrote it is parsed once:
// while no other process writes between two commits, it is what the next commit finds.
bool SettingsWriter::storeKeys(const QByteArray &bytes, QMap<QString, QVariant> *keys,
                               QString *error)
{
    if (!readKnown(error))
        return false;
    if (bytes == m_seenBytes) {
        *keys = m_seen;
        return true;
    }
    return bytes.isEmpty() || readCopy(bytes, keys, error) != QSettings::AccessError;
}

// Whether settings() holds exactly the keys and values of the store `bytes`.
bool SettingsWriter::holdsOnly(const QByteArray &bytes)
{
    QMap<QString, QVariant> stored;
    QString error;
    return storeKeys(bytes, &stored, &error) && keysOf(*m_settings) == stored;
}

// The toolkit wrote `bytes` from the store as it was (`current`) with every key set through
// settings(). A key set to the value this writer read (or last wrote) is no change of its own:
// it is put back as `current` has it, so another process's change stays, unless it is one of
// this copy's own keys. `written` gets the keys this commit changes in the store, `stored` the
// keys of `bytes` as they end (left empty when they had to be written again).
bool SettingsWriter::leaveOthersKeys(const QByteArray &current, QByteArray *bytes,
                                     QMap<QString, QVariant> *written,
                                     QMap<QString, QVariant> *stored, QString *error)
{
    QMap<QString, QVariant> before;
    QMap<QString, QVariant> &after = *stored;
    if (!storeKeys(current, &before, error)
        || readCopy(*bytes, &after, error) == QSettings::AccessError) {
        return false;
    }
    // Both maps are in the keys' order: one walk over the two finds every key that differs.
    QStringList putBack;
    const QVariant none;
    auto earlier = before.cbegin();
    auto later = after.cbegin();
    while (earlier != before.cend() || later != after.cend()) {
        const bool inBefore = earlier != before.cend()
            && (later == after.cend() || earlier.key() <= later.key());
        const bool inAfter = later != after.cend()
            && (earlier == before.cend() || later.key() <= earlier.key());
        const QString &name = inAfter ? later.key() : earlier.key();
        const QVariant &value = inAfter ? later.value() : none;
        const bool differs = !inBefore || !inAfter || earlier.value() != value;
        if (inBefore)
            ++earlier;
        if (inAfter)
            ++later;
        if (!differs)
            continue;
        if (!m_own.contains(name) && value == m_known.value(name))
            putBack.append(name);
        else
            written->insert(name, value);
    }
    if (putBack.isEmpty())
        return true;
    after.clear();
    DeferredSettings &edited = *m_settings;
    for (const QString &name : std::as_const(putBack)) {
        const auto found = before.constFind(name);
        if (found != before.cend())
            edited.setValue(name, found.value());
        else
            edited.remove(name);
    }
    const QByteArray stamp = m_folder->stamp(CopyName);
    edited.syncNow();
    if (m_folder->stamp(CopyName) == stamp || !m_folder->read(CopyName, bytes, error)
        || !isWhole(*bytes, int(edited.allKeys().size()))) {
        const QString folder = QFileInfo(m_path).absolutePath();
        *error = SafeFileWriter::diskIsFull(folder)
            ? qt_error_string(ENOSPC)
            : tr("The settings could not be written in %1.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

void SettingsWriter::keepOwn(const QStringList &keys)
{
    m_own.append(keys);
}

bool SettingsWriter::isFileBacked(const QSettings &settings)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return settings.format() == QSettings::IniFormat;
#else
    return settings.format() == QSettings::NativeFormat
        || settings.format() == QSettings::IniFormat;
#endif
}

bool SettingsWriter::isWhole(const QByteArray &bytes, int keys)
{
    if (bytes.isEmpty())
        return keys == 0;
    return bytes.endsWith('\n') && keyLines(bytes) == keys;
}

void SettingsWriter::setFailureHandler(FailureHandler handler)
{
    const std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_failureHandler = std::move(handler);
}

bool SettingsWriter::claimFailureNotice()
{
    const std::lock_guard<std::mutex> lock(g_noticeMutex);
    return !std::exchange(g_failureTold, true);
}
