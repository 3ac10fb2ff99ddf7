#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;
class QTemporaryDir;

// Changes the settings store whole or not at all. QSettings replaces its file through a save
// file whose short writes the toolkit does not see (Qt 6.4): on a full disk the store would be
// replaced by a file cut short. So every part of the program that writes settings does it here:
// - settings() is a QSettings that holds the store's keys, to read and change as usual; it lives
//   in a private folder, never on the store's own file;
// - commit() takes the changes made through it (keys set or removed), applies them to the store as
//   it is on the disk then, has the toolkit write the result into the private folder, checks that
//   file holds every key whole, and puts it in place of the store with SafeFileWriter (a temporary
//   beside the store, renamed over it). Any failure leaves the earlier store as it was;
// - a failure is said once: the first failed write after a good one goes to the failure handler
//   (or is left to the caller to tell), later ones only to the log, until a write succeeds again.
// A store that is no file (the registry on Windows) is written by the toolkit and judged by its
// status.
class SettingsWriter
{
public:
    // Who tells the user of a failed commit: the handler set for the process, or the caller (who
    // asks claimFailureNotice() whether to).
    enum class Notice { Handler, Caller };
    using FailureHandler = std::function<void(const QString &fileName)>;

    // The program's own store (where a default-constructed QSettings reads).
    SettingsWriter();
    // A store in an INI file of its own.
    explicit SettingsWriter(const QString &iniFile);
    // Commits changes not yet committed.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    QSettings &settings();
    // Writes the changes made since the last commit; true when there were none. False when the
    // store could not be written whole (the earlier store is then kept).
    bool commit(Notice notice = Notice::Handler);
    // The store's file (or the registry path of a store that is no file).
    QString fileName() const;

    // The store is a file (INI), not the registry.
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

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // For a store that is a file: the private folder of settings(), and the keys as last read
    // from the store or written to it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QMap<QString, QVariant> m_stored;
};
