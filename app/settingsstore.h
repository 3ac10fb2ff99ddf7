#pragma once

class QSettings;
class QString;

// The settings store's file, checked when the window writes it at close. QSettings writes its
// file through a save file, but with Qt 6.4 the error of that file's last flush is not seen: on a
// full disk the store is replaced by a file cut short, and status() still says NoError. So:
// - syncWhole() keeps a second name (a hard link, which needs no room on the disk) for the file
//   that was there, syncs, and reads the file back; when it is not whole, the earlier file is put
//   back under the store's name and the caller tells the user;
// - a store is whole when the sync reported no new error and the file holds one line for each key
//   the store holds in memory, every line ended: the writer puts each key on a line of its own,
//   so a file cut short lacks a key's line or ends inside one. (The file is not read back through
//   the toolkit, which would take the keys from the file cut short.) After a failure the store's
//   own later syncs find the earlier file back and write nothing more;
// - removeStaleFiles() clears, at start-up, what a process killed while writing the store leaves
//   behind: the lock of a process that no longer runs, save temporaries and the second name.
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
// Removes a stale lock, save temporaries and the second name of the store at `fileName`; leaves
// everything when another running process holds the store's lock.
void removeStaleFiles(const QString &fileName);

} // namespace SettingsStore
