#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class DeferredSettings;
class PrivateFolder;
class QByteArray;

// Changes the settings store whole or not at all, and only with what this writer changed, however
// many processes (two copies of the program, vy-auxtabs) write the store at once. QSettings
// replaces its file through a save file whose short writes the toolkit does not see (Qt 6.4): on
// a full disk the store would be replaced by a file cut short. So every part of the program that
// writes settings does it here:
// - settings() is a QSettings that holds the store's keys, to read and change as usual. It reads
//   them from a copy of the store in a private folder beside the store (mode 0700, named as the
//   writer names its temporaries), which is removed again at once: nothing of the store lies on
//   the disk outside its own folder, and nothing at all between commits. The toolkit's own syncs
//   of it are held back (its update requests are taken, not acted on), so the copy is written
//   only by commit();
// - commit() takes the store's lock (SettingsLock: the lock every QSettings takes to write the
//   store), reads the store as it is then, puts that copy in the
//   private folder and has the toolkit sync settings() onto it: the toolkit applies the keys set
//   or removed through settings() since the last commit and keeps every other key as the copy
//   has it. A key this writer left as it read it (or as it last wrote it) is no change of its
//   own, even when set again (a window writing all its keys at close): another process's change
//   of it stays. The result is checked whole and put in place of the store with SafeFileWriter,
//   still under the lock;
// - a store that exists but cannot be read, or that the toolkit finds damaged, is never replaced:
//   the commit is refused and the store stays byte for byte;
// - a commit waits for the store's lock while another thread of this process or another live
//   process holds it: on the application's main thread (the window's) at most WindowLockWaitMs in
//   all, whoever else commits, elsewhere LockWaitMs; a commit with nothing changed since a failed
//   one does not wait for another process again. A lock left over is taken over at once, whoever
//   made it (SettingsLock says how it is judged);
// - any failure leaves the earlier store as it was and keeps the changes for the next commit()
//   (the writer's going does not try them again: they were told as not written);
//   errorString() says why. A failure is said once: the first failed write after a good one goes
//   to the failure handler (or is left to the caller to tell), later ones only to the log, until
//   a write succeeds again.
// A live writer holds a lock (flock) on its private folder for as long as the folder exists, so no
// clean-up (StaleTemporaries) takes it for one a killed writer left; where the file system keeps
// no locks, the clean-up goes by age, and a private folder stands for milliseconds.
// A store the toolkit keeps in a form other than an INI file is written by the toolkit and judged
// by its status; on Linux every store is an INI file.
class SettingsWriter
{
    Q_DECLARE_TR_FUNCTIONS(SettingsWriter)

public:
    // Who tells the user of a failed commit: the handler set for the process, or the caller (who
    // asks claimFailureNotice() whether to).
    enum class Notice { Handler, Caller };
    using FailureHandler = std::function<void(const QString &fileName, const QString &reason)>;

    // How long a commit waits for another process to let go of the store's lock: far longer than
    // any write of the store takes; on the window's thread no longer than a user waits for a click.
    static constexpr int LockWaitMs = 10000;
    static constexpr int WindowLockWaitMs = 2000;

    // The program's own store (where a default-constructed QSettings reads).
    SettingsWriter();
    // A store in an INI file of its own.
    explicit SettingsWriter(const QString &iniFile);
    // Commits changes not yet committed, unless nothing changed since a failed commit.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Used on the thread that made the writer.
    QSettings &settings();
    // Writes the changes made since the last commit; true when there were none. False when the
    // store could not be written whole or was refused (the earlier store is then kept).
    bool commit(Notice notice = Notice::Handler);
    // The values set for `keys` are this copy's own (a window's size and position): written at a
    // commit even when they equal what this writer read.
    void keepOwn(const QStringList &keys);
    // The store's file (or the toolkit's path of a store that is no file).
    QString fileName() const;
    // Why the last commit failed.
    QString errorString() const;

    // The store is an INI file.
    static bool isFileBacked(const QSettings &settings);
    // Whether bytes the toolkit wrote for a store of `keys` keys are whole: every key on a line of
    // its own, every line ended. A file cut short lacks a key's line or ends inside one.
    static bool isWhole(const QByteArray &bytes, int keys);
    // Set once by the program: how a failed write is told to the user. Called on the thread that
    // wrote.
    static void setFailureHandler(FailureHandler handler);
    // True when a failed write is to be told now: once after each good write (or the start).
    static bool claimFailureNotice();

private:
    enum class Outcome { Unchanged, Written, Failed };

    void start(const QString &path, bool fileBacked);
    Outcome writeStore();
    bool readKnown(QString *error);
    bool storeKeys(const QByteArray &bytes, QMap<QString, QVariant> *keys, QString *error);
    bool holdsOnly(const QByteArray &bytes);
    bool leaveOthersKeys(const QByteArray &current, QByteArray *bytes,
                         QMap<QString, QVariant> *written, QMap<QString, QVariant> *stored,
                         QString *error);
    QSettings::Status readCopy(const QByteArray &bytes, QMap<QString, QVariant> *keys,
                               QString *error);
    void setAgain(const QByteArray &earlier);
    Outcome fail(const QString &reason);
    void holdChanges();

    QString m_path;
    QString m_error;
    std::unique_ptr<QSettings> m_plain; // a store that is no file
    // For a store that is a file: the private folder and settings() on the copy inside it.
    std::unique_ptr<PrivateFolder> m_folder;
    std::unique_ptr<DeferredSettings> m_settings;
    // Why the store's keys could not be put in settings() through a copy (they were set one by
    // one instead, so every key counts as changed): the commit is refused for the same reason.
    QString m_startError;
    // Each key as this writer read it, or last wrote it (an invalid value: it had none); a value
    // set back to one of these is no change of this writer's.
    QMap<QString, QVariant> m_known;
    // m_known (and m_seen) are still to be parsed from m_seenBytes.
    bool m_knownUnread = false;
    // m_known holds exactly the keys of m_seenBytes.
    bool m_knownIsSeen = true;
    // The store as this writer last read or wrote it, and its keys.
    QByteArray m_seenBytes;
    QMap<QString, QVariant> m_seen;
    QStringList m_own;
    // The count of changes when the last commit failed (-1 after a good one): a commit with no
    // change since does not wait for the lock again.
    int m_failedAt = -1;
    int m_copies = 0;
    int m_checks = 0;
};
