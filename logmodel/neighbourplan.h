#pragma once

#include <QString>
#include <QStringList>

// The ".ccl" logs of a log's folder in the order the file tree and the next/previous buttons
// show them, and the log's place among them. Names are listed with letter case ignored for the
// pattern and the order, but compared exactly: on this platform "Dive.ccl" and "dive.ccl" are
// two different files.
//
// The window's Next/Previous and the log worker's preloads both take their files from here, so
// the worker preloads exactly the files the window can step to.
class NeighbourPlan
{
public:
    // Lists the folder of `currentFile` (an absolute, clean path).
    explicit NeighbourPlan(const QString &currentFile);
    // Places `currentFile` in a listing already taken with listFolder.
    NeighbourPlan(QStringList files, const QString &currentFile);

    // Absolute, clean paths of the folder's visible "*.ccl" files (pattern without regard to
    // case), sorted by name without regard to case; names equal but for case keep a fixed order.
    static QStringList listFolder(const QString &folder);

    // The file name's part up to the first "_" (the whole name when there is none) when it is a
    // serial number, else empty.
    static QString serialNumberPrefix(const QString &path);

    const QStringList &files() const { return m_files; }
    const QString &currentFile() const { return m_currentFile; }
    // Position of the current file in files(), -1 when it is not listed.
    int position() const { return m_position; }
    // The file after the current one; when the current file is not listed, the first file.
    // Empty when there is none.
    QString next() const;
    // The file before the current one; empty when there is none.
    QString previous() const;

    // The files Next and Previous step to: the listed current file's neighbour when both names
    // carry the same serial-number prefix (or neither carries one). Empty when there is no such
    // step, also when the current file is not listed.
    QString nextStep() const;
    QString previousStep() const;

private:
    QString stepTo(const QString &neighbour) const;

    QStringList m_files;
    QString m_currentFile;
    int m_position = -1;
};
