#include "core/staletemporaries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

constexpr int PlaceholderLength = 6;

bool isPlaceholder(QStringView text)
{
    if (text.size() != PlaceholderLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool letterOrDigit
            = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

// The target's name of a save temporary, or an empty view when the name is none.
QStringView targetOf(const QString &fileName)
{
    const qsizetype dot = fileName.size() - PlaceholderLength - 1;
    if (dot <= 0 || fileName.at(dot) != QLatin1Char('.')
        || !isPlaceholder(QStringView(fileName).mid(dot + 1))) {
        return QStringView();
    }
    return QStringView(fileName).left(dot);
}

} // namespace

namespace StaleTemporaries {

bool isTemporaryOf(const QString &fileName, const QString &targetName)
{
    const QStringView target = targetOf(fileName);
    return !target.isEmpty() && target == targetName;
}

bool isTemporaryWithSuffix(const QString &fileName, const QString &suffix)
{
    const QStringView target = targetOf(fileName);
    return target.size() > suffix.size() && target.endsWith(suffix, Qt::CaseInsensitive);
}

int removeInFolder(const QString &folder, const QString &suffix, const QDateTime &before)
{
    // An empty path would name the working folder.
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Only regular files: a link under such a name is not ours to remove.
        if (entry.isSymLink() || !entry.isFile() || !isTemporaryWithSuffix(entry.fileName(), suffix)
            || entry.lastModified() >= before) {
            continue;
        }
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace StaleTemporaries
