#pragma once

#include <QtGlobal>

class QByteArray;
class QDateTime;
class QString;

// The temporary files this program's own writers make beside the file they replace, and what a
// killed writer leaves of them. A temporary is named ".<name>.vywrite-" followed by twelve
// lower-case letters or digits, for a file named <name> (cut short when the whole would be too
// long for the file system); SafeFileWriter creates it exclusively, so it never takes over a file
// that was there. The settings writer names its private folder (a folder holding a copy of the
// store while it reads or commits it) the same way. Nobody else makes such a name, so the
// clean-up may remove it, while any other name beside a file (a user's "Ocean.thm.backup") is
// never touched.
//
// One rule tells a leftover, in every clean-up: a running writer holds an exclusive lock (flock)
// on its temporary, or its private folder, from just after it makes it until it is renamed or
// removed, and the kernel lets go of the lock when the process ends, however it ends. A clean-up
// removes one only when it can take that lock itself without waiting, and only while the name
// still names what it locked. So what a writer still running in any process, this one or another,
// holds is never removed, and what a killed writer left is removed at once. A file system without
// such locks cannot tell a running writer from a killed one: there only what stood unchanged for
// StaleAfterSeconds is removed.
//
// A clean-up removes only what belongs to the account it runs as (run as root, it leaves every
// other user's), and only a regular file or a settings writer's private folder: a folder holding
// nothing but the writer's own files (PrivateFolder::isWritersFileName), removed whole or not at
// all (nothing in it goes unless the folder itself may go too). A link, a device, or a folder
// holding anything else under such a name stays.
//
// Each write sweeps the folder it writes in (removeLeftOverWhenDue); a folder of thousands of
// files is not listed at every save, only when something other than this process's own writes may
// have changed it since, and once every SweepAgainAfterSeconds at the least.
namespace StaleTemporaries {

// How long a temporary must stand unchanged before it counts as left over where the file system
// cannot tell by the lock.
constexpr int StaleAfterSeconds = 60;

// A new, random name for a temporary of the file named `targetName`, in the same folder.
QString newTemporaryName(const QString &targetName);
// True when `fileName` is one of our temporaries of a file named `targetName`.
bool isTemporaryOf(const QString &fileName, const QString &targetName);
// True when `fileName` is one of our temporaries of a file whose name ends with `suffix` (letter
// case ignored), ".thm" say.
bool isTemporaryWithSuffix(const QString &fileName, const QString &suffix);
// Removes from `folder` (not its sub-folders) the leftovers of files whose names end with `suffix`
// that no running writer holds and that were last changed before `before`. Returns how many were
// removed.
int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before);

// Removes what killed writers left of the file at `targetPath` beside it (its temporaries and
// private folders), of any age. Returns how many were removed.
int removeLeftOverOf(const QString &targetPath);

#ifdef Q_OS_UNIX
// How long a folder's sweep at a write may be put off while only this process changed it.
constexpr int SweepAgainAfterSeconds = 60;

// For the writer: takes the lock that marks the temporary open as `fd` as belonging to a running
// save. False when something else holds it (a clean-up that is about to remove the file): the
// writer then makes another. True as well on a file system without such locks.
bool holdAsRunning(int fd);
// Removes from the open folder `folderFd` every leftover of ours, of any file, that no running
// writer holds. Returns how many were removed.
int removeLeftOver(int folderFd);
// For the writer, before it makes its temporary: removeLeftOver(), unless this process swept the
// folder less than SweepAgainAfterSeconds ago and nothing but its own writes changed the folder
// since (noteOwnChange()).
int removeLeftOverWhenDue(int folderFd);
// For the writer, after its last change in the open folder (the rename, or the removal of its
// temporary).
void noteOwnChange(int folderFd);
#endif

} // namespace StaleTemporaries
