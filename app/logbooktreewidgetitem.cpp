#include "app/logbooktreewidgetitem.h"

#include <QMetaType>
#include <QTreeWidget>

LogBookTreeWidgetItem::LogBookTreeWidgetItem(QTreeWidget *view) : QTreeWidgetItem(view) { }

LogBookTreeWidgetItem::~LogBookTreeWidgetItem() = default;

bool LogBookTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const QVariant mine = data(column, Qt::UserRole);
    const QVariant theirs = other.data(column, Qt::UserRole);
    const QMetaType intType = QMetaType::fromType<int>();
    // An empty key converts to nothing, so such a row never orders before or after another.
    if (!mine.isValid() || !theirs.isValid() || !mine.canConvert(intType)
        || !theirs.canConvert(intType))
        return false;
    // Compared as 64-bit integers: an unknown duration is stored as the largest unsigned value
    // and must sort last, and start times in seconds outgrow an int in 2038.
    return mine.toLongLong() < theirs.toLongLong();
}
