/*
 * Lists a log folder's ".ccl" files in a fixed order and finds the current file's place among
 * them, so Next and Previous can pick a neighbour. The one-argument constructor lists the folder
 * and hands the result to the two-argument one. The position is -1 when the current file is empty
 * or not listed. The step methods refuse a neighbour whose serial-number prefix differs.
 */
#include "logmodel/neighbourplan.h"

#include "core/helpers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

NeighbourPlan::NeighbourPlan(const QString &currentFile)
    : NeighbourPlan(listFolder(QFileInfo(currentFile).path()), currentFile)
{
}

NeighbourPlan::NeighbourPlan(QStringList files, const QString &currentFile)
    : m_files(std::move(files)),
      m_currentFile(currentFile),
      m_position(currentFile.isEmpty() ? -1 : int(m_files.indexOf(currentFile)))
{
}

QStringList NeighbourPlan::listFolder(const QString &folder)
{
    // Hidden entries are left out because QDir::Hidden is not asked for; name filters ignore case
    // unless QDir::CaseSensitive is given.
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::NoSort);
    // Sorted here rather than by QDir so that names equal but for case get a stable order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for case fall back to an exact comparison, so "Dive.ccl" comes before
        // "dive.ccl" because 'D' sorts below 'd'.
        return folded != 0 ? folded < 0 : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    const QString base = QDir::cleanPath(dir.absolutePath());
    for (const QString &name : std::as_const(names))
        paths.append(base == QLatin1String("/") ? base + name : base + u'/' + name);
    return paths;
}

QString NeighbourPlan::next() const
{
    // A position of -1 in a non-empty list gives the first file, since -1 is below size - 1.
    return m_position < m_files.size() - 1 ? m_files.at(m_position + 1) : QString();
}

QString NeighbourPlan::previous() const
{
    return m_position > 0 ? m_files.at(m_position - 1) : QString();
}

QString NeighbourPlan::serialNumberPrefix(const QString &path)
{
    const QString prefix = QFileInfo(path).fileName().section(QLatin1Char('_'), 0, 0);
    return IsSerialNumberText(prefix) ? prefix : QString();
}

QString NeighbourPlan::nextStep() const
{
    return m_position < 0 ? QString() : stepTo(next());
}

QString NeighbourPlan::previousStep() const
{
    return m_position < 0 ? QString() : stepTo(previous());
}

QString NeighbourPlan::stepTo(const QString &neighbour) const
{
    // Two empty prefixes compare equal, so files without a serial number can step to each other.
    if (neighbour.isEmpty() || serialNumberPrefix(neighbour) != serialNumberPrefix(m_currentFile))
        return QString();
    return neighbour;
}
