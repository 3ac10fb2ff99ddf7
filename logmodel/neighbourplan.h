#pragma once

#include <QString>
#include <QStringList>

// The ".ccl" logs of a log's folder in the order the file tree and the next/previous buttons
// show them, and the log's place among them. Names are listed with letter case ignored for the
// pattern and the order, but compared exactly: on this platform "Dive.ccl" and "dive.ccl" are
// two different files.
class NeighbourPlan
{
public:
    // Lists the folder of `currentFile` (an absolute, clean path).
    explicit NeighbourPlan(const QString &currentFile);

    // Absolute, clean paths of the folder's visible "*.ccl" files (pattern without regard to
    // case), sorted by name without regard to case; names equal but for case keep a fixed order.
    static QStringList listFolder(const QString &folder);

    const QStringList &files() const { return m_files; }
    // Position of the current file in files(), -1 when it is not listed.
    int position() const { return m_position; }
    // The file after the current one; when the current file is not listed, the first file.
    // Empty when there is none.
    QString next() const;
    // The file before the current one; empty when there is none.
    QString previous() const;

private:
    QStringList m_files;
    int m_position = -1;
};
