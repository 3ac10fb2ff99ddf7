#pragma once

#include <QtGlobal>

class QByteArray;
class QDateTime;
class QString;

// The temporary files this program's own writer (SafeFileWriter, and through it the settings
// store) makes beside the file it replaces, and what a killed save leaves of them. A temporary is
// named ".<name>.vywrite-" followed by twelve lower-case letters or digits, for a file named
// <name> (cut short when the whole would be too long for the file system); the writer creates it
// exclusively, so it never takes over a file that was there. Nobody else makes such a name, so the
// clean-up may remove it, while any other name beside a file (a user's "Ocean.thm.backup") is
// never touched.
//
// Which of them are left over: a running writer holds an exclusive lock (flock) on its temporary
// from just after it creates it until it is renamed or removed, and the kernel lets go of the lock
// when the process ends, however it ends. A clean-up removes a temporary only when it can take
// that lock itself without waiting, and only while the name still names the file it locked. So a
// temporary of a save still running in any process, this one or another, is never removed, and
// one that a killed save left is removed at once. Only regular files are removed (never a folder,
// a link or anything else under such a name), and only those this process may open (another
// user's private one stays). A file system without such locks cannot tell a running save from a
// killed one: there only temporaries unchanged for StaleAfterSeconds are removed.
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
// Removes from `folder` (not its sub-folders) our temporaries of files whose names end with
// `suffix` that no running writer holds and that were last changed before `before`. Returns how
// many were removed.
int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before);

#ifdef Q_OS_UNIX
// For the writer: takes the lock that marks the temporary open as `fd` as belonging to a running
// save. False when something else holds it (a clean-up that is about to remove the file): the
// writer then makes another. True as well on a file system without such locks.
bool holdAsRunning(int fd);
// True when the name `name` in the open folder `folderFd` still names the file open as `fd`.
bool namesFile(int folderFd, const QByteArray &name, int fd);
// Removes from the open folder `folderFd` every temporary of ours, of any file, that no running
// writer holds. Returns how many were removed.
int removeLeftOver(int folderFd);
#endif

} // namespace StaleTemporaries
