#include "app/logbooktreewidgetitem.h"

#include <QMetaType>
#include <QTreeWidget>

namespace {

// The dive number, start and duration cells are centred; the depth cell's delegate places it.
constexpr int CentredColumns = 3;

} // namespace

LogBookTreeWidgetItem::LogBookTreeWidgetItem(const LogBookRow &row) : m_row(row)
{
    // The row's cells as a copy of the tree lists them: through the depth when it is known, else
    // through the duration (whose key is there even when it is not). The item counts its cells by
    // the last one that holds a value, so that one holds its key.
    if (row.depthKnown)
        QTreeWidgetItem::setData(3, Qt::UserRole, row.shownDepth);
    else
        QTreeWidgetItem::setData(2, Qt::UserRole, row.durationSeconds);
}

LogBookTreeWidgetItem::LogBookTreeWidgetItem(QTreeWidget *view) : QTreeWidgetItem(view) { }

LogBookTreeWidgetItem::~LogBookTreeWidgetItem() = default;

QVariant LogBookTreeWidgetItem::data(int column, int role) const
{
    if (!m_row || column < 0 || column >= LogBookRow::Columns)
        return QTreeWidgetItem::data(column, role);
    const LogBookRow &row = *m_row;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An unknown duration or depth leaves its cell without a text, as an item never given one.
        return row.hasText(column) ? QVariant(row.texts[column]) : QVariant();
    case Qt::UserRole:
        switch (column) {
        case 0:
            return row.diveNumber;
        case 1:
            return row.startSeconds;
        case 2:
            return row.durationSeconds;
        default:
            return row.depthKnown ? QVariant(row.shownDepth) : QVariant();
        }
    case Qt::TextAlignmentRole:
        return column < CentredColumns ? QVariant::fromValue(Qt::Alignment(Qt::AlignCenter))
                                       : QVariant();
    default:
        return QTreeWidgetItem::data(column, role);
    }
}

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
