#pragma once

class QString;

// The folder the user downloads into, kept in the settings store: the download dialogs show and
// store it, and the device worker keeps the files it writes for a unit beside its downloads.
namespace DownloadFolder {

// The stored folder, or "Vy/Vy Log Files" in the user's documents when none is stored.
QString stored();
void store(const QString &folder);

} // namespace DownloadFolder
