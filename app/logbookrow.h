#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

class LogMemoryImage;

// One row of the window's log book, as the tree shows it: the four cell texts and the sort keys
// the cells carry, worked out from a log-book entry. A full log book's rows can be read on any
// thread (readAll), so that the window only hands finished rows to its tree.
struct LogBookRow
{
    static constexpr int Columns = 4;

    QString texts[Columns];
    uint diveNumber = 0;
    qint64 startSeconds = 0; // since the epoch
    uint durationSeconds = 0; // the largest value when unknown
    double shownDepth = 0; // in the units shown
    bool durationKnown = false;
    bool depthKnown = false;

    // Whether the cell has a text at all: the duration and depth have none when unknown.
    bool hasText(int column) const
    {
        return column == 2 ? durationKnown : column == 3 ? depthKnown : column >= 0 && column < 2;
    }

    // A row from the entry's fields; the depth (metres, -1 unknown) shown in feet unless metric.
    static LogBookRow fromEntry(int diveNumber, const QDateTime &start, int durationSeconds,
                                double maxDepth, bool metric);
    // The rows of every entry the image's log book holds, in slot order.
    static QVector<LogBookRow> readAll(const LogMemoryImage &image, bool metric);
    // Whether the image carries the memory its log book is read from: without it every slot
    // reads as unused, and there are no rows.
    static bool hasLogBook(const LogMemoryImage &image);
};
