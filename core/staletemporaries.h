#pragma once

class QDateTime;
class QString;

// The temporary files this program's own writer (SafeFileWriter, and through it the settings
// store) makes beside the file it replaces, and what a killed save leaves of them. A temporary is
// named ".<name>.vywrite-" followed by twelve lower-case letters or digits, for a file named
// <name> (cut short when the whole would be too long for the file system); the writer creates it
// exclusively, so it never takes over a file that was there. Nobody else makes such a name, so the
// clean-up may remove it, while any other name beside a file (a user's "Ocean.thm.backup") is
// never touched.
namespace StaleTemporaries {

// A new, random name for a temporary of the file named `targetName`, in the same folder.
QString newTemporaryName(const QString &targetName);
// True when `fileName` is one of our temporaries of a file named `targetName`.
bool isTemporaryOf(const QString &fileName, const QString &targetName);
// True when `fileName` is one of our temporaries of a file whose name ends with `suffix` (letter
// case ignored), ".thm" say.
bool isTemporaryWithSuffix(const QString &fileName, const QString &suffix);
// Removes from `folder` (not its sub-folders) our temporaries of files whose names end with
// `suffix`, when they were last changed before `before`: a newer one may belong to a save still
// running in another process. Returns how many were removed.
int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before);

} // namespace StaleTemporaries
