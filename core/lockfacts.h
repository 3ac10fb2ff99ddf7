#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// What a lock file tells of the process that made it, and what this account may do with what
// stands under a lock's name. The lines are those QLockFile writes, so that the toolkit's locks and
// ours read alike in either direction: the process's number, the file name of its program, the
// machine's name and (since Qt 5.10) the machine's id and the id of its boot.
namespace LockFacts {

struct Maker
{
    qint64 pid = 0;
    QByteArray program;
    QString host;
    QByteArray machineId;
    // Made on another machine (another name, or another machine id, or any id where this machine
    // has none): its process cannot be looked at from here, only the lock's hold and its age tell.
    bool otherMachine = false;
    // Made on this machine before it last started.
    bool earlierBoot = false;
};

// Reads the lines of a lock. False when no process number stands on a line of its own: the lock
// is still being written, or its maker died first.
bool read(const QByteArray &bytes, Maker *maker);

// The lines that name this process as a lock's maker.
QByteArray linesOfThisProcess();

// Whether the process that made a lock of this machine has ended: it ran before the machine
// started again, no process has its number now, or the one that has runs another program.
bool hasEnded(const Maker &maker);

// The name of the account `uid`, or its number when it has none.
QString accountName(uid_t uid);

// How long ago `status` was last changed, in milliseconds.
qint64 ageMs(const struct stat &status);

// How this account removes what stands at `path` (found by lstat as `entry`) in `folder`, with
// whatever it holds when it is a folder.
struct Removal
{
    // Something in the way is another account's (`blocker`), or neither the entry nor its folder
    // is this account's: only with that account's rights (sudo). Anybody else's file in anybody
    // else's folder is removed with sudo, whatever the folder's permissions.
    bool othersRights = false;
    uid_t blocker = 0;
    // A folder of this account's own in it that this account may not open or change as it is: it
    // gives itself the rights first (chmod), and then may remove it all.
    bool ownRights = false;
    // The folder holds more than is looked through: whether all of it may go is not known.
    bool tooLarge = false;
};
Removal howToRemove(const struct stat &entry, const QByteArray &path, const QByteArray &folder);

} // namespace LockFacts

#endif
