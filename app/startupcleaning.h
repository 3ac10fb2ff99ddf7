#pragma once

class QDateTime;
class QString;

// What earlier runs killed in the middle of a save left behind, removed once at start-up before
// the window reads the settings: a stale lock, save temporaries and the kept second name of the
// settings store (SettingsStore::removeStaleFiles), and save temporaries of theme files in the
// theme folder that are older than a minute (a newer one may belong to another running copy of the
// program).
namespace StartupCleaning {

// How old a theme file's save temporary must be to count as left over.
constexpr int StaleAfterSeconds = 60;

void removeStaleFiles();
// The same for a given store and theme folder, with temporaries changed before `before` taken as
// stale.
void removeStaleFiles(const QString &settingsFile, const QString &themeFolder,
                      const QDateTime &before);

} // namespace StartupCleaning
