#pragma once

class QDateTime;
class QString;

// What a killed save leaves beside its target. QSaveFile (and so SafeFileWriter and the settings
// store) writes into "<name>.XXXXXX" beside a file named <name>, six letters or digits, where the
// file system cannot keep an unnamed temporary file, and for a moment before the final rename
// where it can; a process killed meanwhile leaves that file behind.
namespace StaleTemporaries {

// True when `fileName` is a save temporary of a file named `targetName`.
bool isTemporaryOf(const QString &fileName, const QString &targetName);
// True when `fileName` is a save temporary of a file whose name ends with `suffix` (letter case
// ignored), ".thm" say.
bool isTemporaryWithSuffix(const QString &fileName, const QString &suffix);
// Removes from `folder` (not its sub-folders) the save temporaries of files whose names end with
// `suffix`, when they were last changed before `before`: a newer one may belong to a save still
// running in another process. Returns how many were removed.
int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before);

} // namespace StaleTemporaries
