#pragma once

class QDateTime;
class QString;

// What earlier runs killed in the middle of a save left behind, removed once at start-up before
// the window reads the settings: a stale lock and the writer's temporaries and private folders of
// the settings store, under the store's lock and never one a live writer holds
// (SettingsStore::removeStaleFiles), and the writer's temporaries of theme files in the theme
// folder that are older than a minute (a newer one may belong to another running copy of the
// program). Only names the writer itself makes are removed (StaleTemporaries), never a user's
// own file, whatever it is called.
namespace StartupCleaning {

// How old a theme file's temporary must be to count as left over.
constexpr int StaleAfterSeconds = 60;

void removeStaleFiles();
// The same for a given store and theme folder, with temporaries changed before `before` taken as
// stale.
void removeStaleFiles(const QString &settingsFile, const QString &themeFolder,
                      const QDateTime &before);

} // namespace StartupCleaning
