/*
 * Reads the settings store's file name, but only when the store is a file, together with the theme
 * folder from the settings, then clears what interrupted saves left in both. Theme temporaries
 * count as stale only when they last changed more than StaleAfterSeconds before now.
 */
#include "app/startupcleaning.h"

#include "app/settingsstore.h"
#include "core/staletemporaries.h"
#include "themes/themedesigner.h"
#include "themes/themefile.h"

#include <QDateTime>
#include <QSettings>

namespace StartupCleaning {

void removeStaleFiles()
{
    QString settingsFile;
    QString themeFolder;
    {
        const QSettings settings;
        if (SettingsStore::isFileBacked(settings))
            settingsFile = settings.fileName();
        themeFolder = settings
                          .value(ThemeDesigner::SettingsThemeDirectoryKey,
                                 ThemeDesigner::defaultThemeDirectory())
                          .toString();
    }
    // The cutoff is the current time minus 60 seconds; a newer temporary stays.
    removeStaleFiles(settingsFile, themeFolder,
                     QDateTime::currentDateTime().addSecs(-StaleAfterSeconds));
}

void removeStaleFiles(const QString &settingsFile, const QString &themeFolder,
                      const QDateTime &before)
{
    // The name is empty when the store is not a file, and then only the theme folder is cleaned.
    if (!settingsFile.isEmpty())
        SettingsStore::removeStaleFiles(settingsFile);
    StaleTemporaries::removeInFolder(themeFolder, ThemeFile::Suffix, before);
}

} // namespace StartupCleaning
