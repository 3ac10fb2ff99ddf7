#include "core/settingswriter.h"

#include "core/safefilewriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

const QLatin1String StoreName("store.conf");

// One write of a store at a time in this process: each applies its changes to what the one
// before it wrote.
std::mutex g_writeMutex;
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

// The store's keys as they are on the disk now.
QMap<QString, QVariant> readStore(const QString &path)
{
    QSettings store(path, QSettings::IniFormat);
    return keysOf(store);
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
// the one before, with as many bytes, would go unseen; its time is moved on by a millisecond.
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

void fill(QSettings &settings, const QMap<QString, QVariant> &keys)
{
    for (auto key = keys.cbegin(); key != keys.cend(); ++key)
        settings.setValue(key.key(), key.value());
}

} // namespace

SettingsWriter::SettingsWriter()
{
    const QSettings store;
    start(store.fileName(), isFileBacked(store));
}

SettingsWriter::SettingsWriter(const QString &iniFile)
{
    start(iniFile, true);
}

SettingsWriter::~SettingsWriter()
{
    commit();
}

void SettingsWriter::start(const QString &path, bool fileBacked)
{
    m_path = path;
    if (!fileBacked) {
        m_settings = std::make_unique<QSettings>();
        return;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_folder->filePath(StoreName), QSettings::IniFormat);
    m_stored = readStore(m_path);
    fill(*m_settings, m_stored);
}

QSettings &SettingsWriter::settings()
{
    return *m_settings;
}

QString SettingsWriter::fileName() const
{
    return m_path;
}

bool SettingsWriter::commit(Notice notice)
{
    Outcome outcome = Outcome::Written;
    if (m_folder) {
        outcome = writeStore();
    } else {
        m_settings->sync();
        outcome = m_settings->status() == QSettings::NoError ? Outcome::Written : Outcome::Failed;
    }
    if (outcome == Outcome::Unchanged)
        return true;
    if (outcome == Outcome::Written) {
        const std::lock_guard<std::mutex> lock(g_noticeMutex);
        g_failureTold = false;
        return true;
    }
    qWarning().noquote() << "SettingsWriter - the settings store was not written, the earlier "
                            "one is kept"
                         << m_path;
    if (notice == Notice::Handler) {
        FailureHandler handler;
        {
            const std::lock_guard<std::mutex> lock(g_noticeMutex);
            handler = g_failureHandler;
        }
        if (handler && claimFailureNotice())
            handler(m_path);
    }
    return false;
}

SettingsWriter::Outcome SettingsWriter::writeStore()
{
    QSettings &edited = *m_settings;
    while (!edited.group().isEmpty())
        edited.endGroup();
    const QMap<QString, QVariant> now = keysOf(edited);
    QMap<QString, QVariant> changed;
    QStringList removed;
    for (auto key = now.cbegin(); key != now.cend(); ++key) {
        const auto stored = m_stored.constFind(key.key());
        if (stored == m_stored.cend() || stored.value() != key.value())
            changed.insert(key.key(), key.value());
    }
    for (auto key = m_stored.cbegin(); key != m_stored.cend(); ++key) {
        if (!now.contains(key.key()))
            removed.append(key.key());
    }
    if (changed.isEmpty() && removed.isEmpty())
        return Outcome::Unchanged;

    const std::lock_guard<std::mutex> lock(g_writeMutex);
    // The changes go onto the store as it is now: what others wrote meanwhile stays.
    const QMap<QString, QVariant> current = readStore(m_path);
    if (current != m_stored) {
        edited.clear();
        fill(edited, current);
        for (const QString &key : std::as_const(removed))
            edited.remove(key);
        fill(edited, changed);
    }
    edited.sync();
    const int keys = int(edited.allKeys().size());
    QFile file(m_folder->filePath(StoreName));
    QByteArray bytes;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return Outcome::Failed;
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return Outcome::Failed;
    }
    if (edited.status() != QSettings::NoError || !isWhole(bytes, keys))
        return Outcome::Failed;
    const QString target = storeFile(m_path);
    // A first start finds no folder for the store yet.
    QDir().mkpath(QFileInfo(target).absolutePath());
    const qint64 earlierMs = changedMs(target);
    QString error;
    if (!SafeFileWriter::writeFile(target, bytes, &error)) {
        qWarning().noquote() << "SettingsWriter -" << error;
        return Outcome::Failed;
    }
    makeChangeSeen(target, earlierMs);
    m_stored = keysOf(edited);
    return Outcome::Written;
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
