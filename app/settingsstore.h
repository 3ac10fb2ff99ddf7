#pragma once

class QSettings;
class QString;

// The settings store's file. Every part of the program writes settings through SettingsWriter,
// which replaces the store only with a file written whole. What is here serves the window's own
// sync at close, which still syncs a QSettings of its own, and the start:
// - syncWhole() keeps a second name (a hard link, which needs no room on the disk, under one of
//   the writer's temporary names) for the file that was there, syncs, and reads the file back;
//   when it is not whole, the earlier file is put back under the store's name and the caller
//   tells the user;
// - a store is whole when the sync reported no new error and the file holds one line for each key
//   the store holds in memory, every line ended (SettingsWriter::isWhole). After a failure the
//   store's own later syncs find the earlier file back and write nothing more;
// - removeStaleFiles() clears, at start-up, what a process killed while writing the store leaves
//   behind: the lock of a process that no longer runs and the writer's temporaries, which include
//   the second name; never another file beside the store (a user's own copy, say);
// - tellFailures() has every failed write of the store told to the user, once (SettingsWriter).
// A store that is no file (the registry on Windows) is checked by its status alone.
namespace SettingsStore {

// The store is a file (INI), not the registry.
bool isFileBacked(const QSettings &settings);

// Syncs the store and checks it was written whole; false when not (the earlier file is then
// back where the file system allows a second name).
bool syncWhole(QSettings &settings);
// After a sync: whether the store's file holds every key whole (a store that is no file: whether
// its status is NoError).
bool isWrittenWhole(QSettings &settings);
// The text the user is told when a sync failed.
QString failureText(const QString &fileName);
// Removes a stale lock and the writer's temporaries of the store at `fileName`; leaves
// everything when another running process holds the store's lock.
void removeStaleFiles(const QString &fileName);
// Makes SettingsWriter tell a failed write to the user, in a message on the window's thread
// (whichever thread wrote), once until a write succeeds again.
void tellFailures();

} // namespace SettingsStore
