#include "widgets/proxysortedfilesystemmodel.h"

#include <algorithm>

ProxySortedFileSystemModel::ProxySortedFileSystemModel(QObject *parent) : QFileSystemModel(parent)
{
    // While the model changes its rows (from the report that a change begins to the report that
    // it is done) every row is looked up afresh: the model itself reads its rows in between, and
    // its readers do too. These connections are made before any reader's.
    const auto begins = [this] { changeBegins(); };
    const auto ends = [this] { changeEnds(); };
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, begins);
    connect(this, &QAbstractItemModel::rowsInserted, this, ends);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, begins);
    connect(this, &QAbstractItemModel::rowsRemoved, this, ends);
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, begins);
    connect(this, &QAbstractItemModel::rowsMoved, this, ends);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, begins);
    connect(this, &QAbstractItemModel::layoutChanged, this, ends);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, begins);
    connect(this, &QAbstractItemModel::modelReset, this, ends);
}

void ProxySortedFileSystemModel::changeBegins()
{
    ++m_changesUnderway;
    m_rowsKnown = false;
    m_rowEntries.clear();
}

void ProxySortedFileSystemModel::changeEnds()
{
    m_changesUnderway = std::max(0, m_changesUnderway - 1);
    m_rowsKnown = false;
    m_rowEntries.clear();
}

QModelIndex ProxySortedFileSystemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (m_changesUnderway > 0 || row < 0 || column < 0
        || (parent.isValid() && parent.model() != this))
        return QFileSystemModel::index(row, column, parent);
    const void *folder = parent.isValid() ? parent.internalPointer() : nullptr;
    if (!m_rowsKnown || folder != m_rowsOf) {
        // A view asks of every file whether it has rows: what is known of the folder is kept.
        const int rows = rowCount(parent);
        if (row >= rows)
            return QModelIndex();
        m_rowsKnown = true;
        m_rowsOf = folder;
        m_rowEntries.assign(size_t(rows), nullptr);
    }
    if (size_t(row) < m_rowEntries.size() && m_rowEntries[size_t(row)]
        && column < columnCount(parent))
        return createIndex(row, column, m_rowEntries[size_t(row)]);
    const QModelIndex found = QFileSystemModel::index(row, column, parent);
    if (found.isValid() && size_t(row) < m_rowEntries.size())
        m_rowEntries[size_t(row)] = found.internalPointer();
    return found;
}

void ProxySortedFileSystemModel::sort(int column, Qt::SortOrder order)
{
    const Filters now {filter(), nameFilters(), nameFilterDisables()};
    if (m_sortedUnder && *m_sortedUnder == now)
        return;
    m_sortedUnder = now;
    QFileSystemModel::sort(column, order);
}
