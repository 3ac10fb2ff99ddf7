/*
 * Reads and writes the download folder under one settings key; reading falls back to a subfolder
 * of the user's documents when nothing is stored.
 */
#include "core/downloadfolder.h"
#include "core/settingswriter.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace {

const char DownloadFolderKey[] = "Settings/Download Directory";
const char DefaultSubfolder[] = "/Vy/Vy Log Files";

} // namespace

namespace DownloadFolder {

QString stored()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QLatin1String(DefaultSubfolder);
    // The documents default is built on every call, even when a folder is stored.
    return QSettings().value(QLatin1String(DownloadFolderKey), documents).toString();
}

void store(const QString &folder)
{
    SettingsWriter().settings().setValue(QLatin1String(DownloadFolderKey), folder);
}

} // namespace DownloadFolder
