#pragma once

class QSettings;
class QString;

// The settings store's file, as the program looks after it beside SettingsWriter, through which
// every part of the program writes settings:
// - removeStaleFiles() clears, at start-up, what a process killed while writing the store leaves
//   behind: a lock left over (SettingsLock), and the writer's temporaries and private
//   folders. It does so holding the store's lock, the one every writer of the store holds while it
//   reads, merges and replaces it, and it leaves whatever a live writer holds; it never touches
//   another file beside the store (a user's own copy, say);
// - tellFailures() has every failed write of the store told to the user, once, with its cause
//   (SettingsWriter).
namespace SettingsStore {

// The store is a file (INI), not the registry.
bool isFileBacked(const QSettings &settings);
// The text the user is told when a write of the store at `fileName` failed for `reason`.
QString failureText(const QString &fileName, const QString &reason);
// Removes a stale lock and what killed writers left beside the store at `fileName`; leaves
// everything when another running process holds the store's lock.
void removeStaleFiles(const QString &fileName);
// Makes SettingsWriter tell a failed write to the user, in a message on the window's thread
// (whichever thread wrote), once until a write succeeds again.
void tellFailures();

} // namespace SettingsStore
