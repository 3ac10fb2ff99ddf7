#pragma once

#include <QCoreApplication>
#include <QLockFile>
#include <QString>

struct stat;
class QByteArray;
namespace LockFacts {
struct Maker;
}

// The settings store's lock, <store>.lock: the lock every QSettings takes (QLockFile) to write the
// store, which the settings writer holds for a whole commit and the start-up cleaning while it
// clears beside the store. In this process one thread at a time holds it: a thread first waits for
// its turn, so the threads of this process never poll the file for one another.
//
// The lock is made as QLockFile makes it (created exclusively, held with flock for as long as it
// stands, the same lines in it), so a QLockFile of another process judges it as its own; but it is
// made here, since the toolkit's own judgement of a lock in the way opens whatever stands under the
// name waiting, for ever at a pipe. Nothing here waits on an open: what is under the name is looked
// at before anything is opened, and only a regular file is opened, without waiting.
//
// A lock that stands in the way is judged as the toolkit's own lock judges it, and taken over when
// it is left over:
// - a live process holds its lock (flock) for as long as the lock exists: one that a process holds
//   is never taken over;
// - one that nobody holds is left over when the process it names has ended (no process has the
//   number now, or the one that has runs another program: a number used again after a restart),
//   when it names this process (an earlier run's: this process's threads take it in turn), or
//   when it is StaleMs old (the toolkit lets go of the hold just before it removes the file; this
//   class removes its lock while it still holds it);
// - one that names no process yet is being written this moment, or was left by a process that died
//   before it wrote it: it is left over once it is StaleMs old;
// - one of another machine (another host name, a host renamed since, or another machine id, or
//   any machine id where this machine has none: a home shared by two machines, or restored onto a
//   new one, or a container's) has a process that cannot be looked at from here: nobody holding
//   it, it is left over once it is StaleMs old, as the toolkit judges it;
// - where the file system keeps no locks, the process it names tells alone: one that has ended
//   left it; one naming this process is left over once it is StaleMs old; another machine's is
//   left over once it is StaleMs old, and till then the failure names that machine and the file;
// - one this account may not open cannot be judged, and one left over that this account may not
//   remove cannot be taken over: the failure names the file, the account it belongs to and how to
//   remove it, at once when the lock is StaleMs old (a write holds it for milliseconds);
// - anything but a regular file under the name (a pipe, a folder, a link, wherever it leads, a
//   socket, a device) is no lock any program makes, and is never removed here: the failure comes
//   at once, says what stands there and how to remove it.
// A lock found left over is judged again and removed only while this process holds the takeover
// file, <lock>.rmlock, as the toolkit does: two processes that found it left over at one moment
// never both remove a lock (the later would remove the one the first made in its place, and both
// would write the store at once), and a QLockFile of another process taking it over meanwhile waits
// as well. The takeover file is made here too, exclusively, held and naming this process as a lock
// does, and removed as soon as the lock is; one that stands is judged as a lock is (one a killed
// taker left is left over once its process has ended or it is StaleMs old), and while it is not
// left over the commit waits, and its failure names the process taking the lock over.
// A file left over is removed while this process holds it (flock) and the name still names it.
// Where the file system keeps no locks, nothing holds it, and a look at the name followed by its
// removal could remove what another process made in its place meanwhile (a takeover file, a lock);
// so there each file left over (the lock, the takeover file, or a claim) is removed only under a
// claim, <file>.claim-<its inode>-<level>, made exclusively and naming this process as a lock does:
// only the claim's maker removes the file, while the name still names the file it judged, then
// its claim. While a live process's claim stands, the commit waits, and its failure names that
// process as taking the lock over; a claim a killed process left is judged as a lock is, and gives
// way to one of the next level, whose maker removes the ones below once the file is gone. Claims
// left on a file that is gone since are judged, and removed, after the next removal of a file
// left over.
// The way to remove a file is told with sudo only when something of another account is in the way;
// a folder of this account's own that it may not open is given its rights first (chmod), and one
// too large to look through is told so, with the plain command.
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
    enum class Made;
    enum class Takeover;

    Made make();
#ifdef Q_OS_UNIX
    static Made create(const QByteArray &path, int *fd);
#endif
    void release();
    Judgement judge(bool takeOver) const;
#ifdef Q_OS_UNIX
    Judgement look(const QByteArray &path, bool takeOver, int *fd) const;
    Judgement notALock(const struct stat &status, const QByteArray &path) const;
    Judgement removeLeftOver(const Judgement &found) const;
    Takeover holdTakeover(const QByteArray &path, int *fd, Judgement *busy) const;
    void remove(int fd, const QByteArray &path, Judgement *judged) const;
    void removeClaimed(int fd, const QByteArray &path, Judgement *judged) const;
    void removeTakeoverLeftOver() const;
    void removeClaimsLeftOver() const;
#endif
    QString failedText() const;
    static QString makerText(const LockFacts::Maker &maker, bool withProcess);
    static QString thingText(const Judgement &judged);
    QString refusalText(const Judgement &judged, int waitMs) const;
    QString inUseText(const Judgement &judged, int waitMs) const;
    QString takeoverText(const Judgement &judged) const;
    QString notALockText(const Judgement &judged) const;
    static QString removeCommand(const Judgement &judged, bool folder);

    QString m_path;
    QString m_folder;
#ifdef Q_OS_UNIX
    int m_fd = -1; // the lock this process made and holds
    // A file left over was removed while the lock was taken: claims that killed processes left
    // are looked for once it is.
    mutable bool m_removedLeftOver = false;
#else
    QLockFile m_lock {m_path};
#endif
    bool m_hasTurn = false;
};
