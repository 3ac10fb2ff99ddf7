#pragma once

#include "app/logbookrow.h"

#include <QTreeWidgetItem>

#include <optional>

class QTreeWidget;

// A row of the log-book tree. Each cell carries its sort key under Qt::UserRole, and rows are
// ordered by those keys as integers, so that dates, durations and numbers sort naturally rather
// than as texts.
//
// A row made from a LogBookRow answers its texts, keys and alignments from that row instead of
// storing each as a cell value: a full log book is 2,048 rows of eleven values, and an item that
// stores them is slow to make and to sort.
class LogBookTreeWidgetItem : public QTreeWidgetItem
{
public:
    // A row not yet in a tree, with the texts, keys and alignments of `row`.
    explicit LogBookTreeWidgetItem(const LogBookRow &row);
    // A row whose cells are set one by one.
    explicit LogBookTreeWidgetItem(QTreeWidget *view);
    ~LogBookTreeWidgetItem() override;

    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    // The sort key of a column as the ordering reads it (whether a key is there, and the key as
    // a 64-bit integer), worked out once per row rather than at every comparison.
    struct SortKey
    {
        bool valid = false;
        qint64 value = 0;
    };
    static SortKey sortKeyOf(const QVariant &key);

    std::optional<LogBookRow> m_row;
    SortKey m_sortKeys[LogBookRow::Columns];
};
