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
    for (int column = 0; column < LogBookRow::Columns; ++column)
        m_sortKeys[column] = sortKeyOf(data(column, Qt::UserRole));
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

LogBookTreeWidgetItem::SortKey LogBookTreeWidgetItem::sortKeyOf(const QVariant &key)
{
    // An empty key converts to nothing, so such a row never orders before or after another.
    // Keys compare as 64-bit integers: an unknown duration is stored as the largest unsigned
    // value and must sort last, and start times in seconds outgrow an int in 2038.
    SortKey sortKey;
    sortKey.valid = key.isValid() && key.canConvert(QMetaType::fromType<int>());
    if (sortKey.valid)
        sortKey.value = key.toLongLong();
    return sortKey;
}

bool LogBookTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    // Rows made from log-book rows compare their keys as worked out when they were made.
    const auto *row = dynamic_cast<const LogBookTreeWidgetItem *>(&other);
    if (m_row && row && row->m_row && column >= 0 && column < LogBookRow::Columns) {
        const SortKey &mine = m_sortKeys[column];
        const SortKey &theirs = row->m_sortKeys[column];
        return mine.valid && theirs.valid && mine.value < theirs.value;
    }
    const SortKey mine = sortKeyOf(data(column, Qt::UserRole));
    const SortKey theirs = sortKeyOf(other.data(column, Qt::UserRole));
    return mine.valid && theirs.valid && mine.value < theirs.value;
}
