#pragma once

#include <QTreeWidgetItem>

class QTreeWidget;

// A row of the log-book tree. Each cell carries its sort key under Qt::UserRole, and rows are
// ordered by those keys as integers, so that dates, durations and numbers sort naturally rather
// than as texts.
class LogBookTreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit LogBookTreeWidgetItem(QTreeWidget *view);
    ~LogBookTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem &other) const override;
};
