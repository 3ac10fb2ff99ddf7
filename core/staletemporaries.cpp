#include "core/staletemporaries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

namespace {

const QLatin1String Marker(".vywrite-");
constexpr int RandomLength = 12;
// Most file systems take names of up to 255 bytes.
constexpr int MaxNameBytes = 255;
const int FixedBytes = 1 + int(Marker.size()) + RandomLength; // leading dot, marker, random part

bool isRandomPart(QStringView text)
{
    if (text.size() != RandomLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// The part of a target's name that a temporary's name holds: all of it, or as much as leaves
// the whole name within the file system's limit.
QString namePart(const QString &targetName)
{
    QString part = targetName;
    while (!part.isEmpty() && QFile::encodeName(part).size() > MaxNameBytes - FixedBytes) {
        part.chop(1);
        if (!part.isEmpty() && part.back().isHighSurrogate())
            part.chop(1);
    }
    return part;
}

// The target's name held by one of our temporaries, or an empty view when the name is none.
QStringView targetOf(const QString &fileName)
{
    const qsizetype markerAt = fileName.size() - RandomLength - Marker.size();
    if (markerAt <= 1 || !fileName.startsWith(QLatin1Char('.'))
        || QStringView(fileName).mid(markerAt, Marker.size()) != Marker
        || !isRandomPart(QStringView(fileName).mid(markerAt + Marker.size()))) {
        return QStringView();
    }
    return QStringView(fileName).mid(1, markerAt - 1);
}

} // namespace

namespace StaleTemporaries {

QString newTemporaryName(const QString &targetName)
{
    static const char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString random(RandomLength, Qt::Uninitialized);
    for (QChar &c : random)
        c = QLatin1Char(Characters[QRandomGenerator::global()->bounded(36)]);
    return QLatin1Char('.') + namePart(targetName) + Marker + random;
}

bool isTemporaryOf(const QString &fileName, const QString &targetName)
{
    const QStringView target = targetOf(fileName);
    return !target.isEmpty() && target == namePart(targetName);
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
