#pragma once

#include <QCoreApplication>
#include <QLockFile>
#include <QString>

// The settings store's lock, <store>.lock: the lock every QSettings takes (QLockFile) to write the
// store, which the settings writer holds for a whole commit and the start-up cleaning while it
// clears beside the store. In this process one thread at a time holds it: a thread first waits for
// its turn, so the threads of this process never poll the file for one another.
//
// A lock that stands in the way is judged as the toolkit's own lock judges it, and taken over when
// it is left over:
// - a live process holds its lock (flock) for as long as the lock exists: one that a process holds
//   is never taken over;
// - one that nobody holds is left over when the process it names has ended (no process has the
//   number now, or the one that has runs another program: a number used again after a restart),
//   when it names this process (an earlier run's: this process's threads take it in turn), or
//   when it is StaleMs old (a live process lets go of the hold just before it removes the file);
// - one that names no process yet is being written this moment, or was left by a process that died
//   before it wrote it: it is left over once it is StaleMs old;
// - one of another machine sharing the home folder is not this machine's to judge;
// - where the file system keeps no locks, the process it names tells alone: one that has ended
//   left it; one naming this process is left over once it is StaleMs old;
// - one this account may not open cannot be judged, and one left over that this account may not
//   remove cannot be taken over: the failure names the file, the account it belongs to and how to
//   remove it, at once when the lock is StaleMs old (a write holds it for milliseconds).
class SettingsLock
{
    Q_DECLARE_TR_FUNCTIONS(SettingsLock)

public:
    static constexpr int StaleMs = 30000;

    explicit SettingsLock(const QString &storeFile);
    ~SettingsLock(); // lets go of the lock and of the turn
    SettingsLock(const SettingsLock &) = delete;
    SettingsLock &operator=(const SettingsLock &) = delete;

    // Takes this process's turn, waiting up to `turnWaitMs` while another thread of it has it, then
    // the lock, waiting for another process until `lockWaitMs` have passed since the call. False,
    // with the reason, when either is not had in time or the lock cannot be taken at all.
    bool take(int turnWaitMs, int lockWaitMs, QString *error);

    // The lock of the store at `storeFile`.
    static QString fileName(const QString &storeFile);

private:
    enum class Verdict;
    struct Judgement;

    Judgement judge(bool takeOver) const;
    QString inUseText(const Judgement &judged, int waitMs) const;

    QString m_path;
    QString m_folder;
    QLockFile m_lock;
    bool m_hasTurn = false;
};
