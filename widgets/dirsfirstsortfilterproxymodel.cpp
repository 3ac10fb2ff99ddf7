#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QFileSystemModel>

DirsFirstSortFilterProxyModel::DirsFirstSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// The keys are forgotten on every signal by which a model announces that an entry may change,
// come or go. These connections are made before the proxy's own, so the proxy's re-sorting on
// the same signal already reads fresh keys.
void DirsFirstSortFilterProxyModel::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    forgetSortKeys();
    if (model) {
        const auto forget = [this] { forgetSortKeys(); };
        m_sourceConnections
            << connect(model, &QAbstractItemModel::dataChanged, this, forget)
            << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forget)
            << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, forget)
            << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget)
            << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, forget)
            << connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, forget)
            << connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, forget)
            << connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, forget)
            << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget)
            << connect(model, &QObject::destroyed, this, forget);
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void DirsFirstSortFilterProxyModel::forgetSortKeys()
{
    m_sortKeyOf.clear();
    m_sortKeys.clear();
}

const DirsFirstSortFilterProxyModel::SortKey &
DirsFirstSortFilterProxyModel::sortKey(const QModelIndex &index) const
{
    const auto found = m_sortKeyOf.constFind(index.internalPointer());
    if (found != m_sortKeyOf.constEnd())
        return **found;
    const auto *files = static_cast<const QFileSystemModel *>(index.model());
    SortKey key;
    key.name = index.data(Qt::DisplayRole).toString();
    key.folder = files->isDir(index);
    key.file = !key.folder && files->fileInfo(index).isFile();
    m_sortKeys.push_back(std::move(key));
    m_sortKeyOf.insert(index.internalPointer(), &m_sortKeys.back());
    return m_sortKeys.back();
}

// The proxy asks lessThan(right, left) when it sorts descending, so answering with the sort
// order keeps ".." and folders on top in both directions.
//
// A folder of thousands of logs is sorted with tens of thousands of comparisons, each time the
// file model reports new entries or a change of its layout: each entry's name and kind are read
// from the file model once and kept until the model reports a change.
bool DirsFirstSortFilterProxyModel::lessThan(const QModelIndex &left,
                                             const QModelIndex &right) const
{
    if (sortColumn() != 0)
        return QSortFilterProxyModel::lessThan(left, right);

    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files || left.model() != files || right.model() != files) {
        const QString parentEntry = QStringLiteral("..");
        if (left.data(Qt::DisplayRole).toString() == parentEntry)
            return ascending;
        if (right.data(Qt::DisplayRole).toString() == parentEntry)
            return !ascending;
        return QSortFilterProxyModel::lessThan(left, right);
    }

    const SortKey &leftKey = sortKey(left);
    const SortKey &rightKey = sortKey(right);
    const QLatin1String parentEntry("..");
    if (leftKey.name == parentEntry)
        return ascending;
    if (rightKey.name == parentEntry)
        return !ascending;

    // A folder goes before a file; an entry that is neither (a device, say) sorts by name.
    if (leftKey.folder != rightKey.folder) {
        const SortKey &other = leftKey.folder ? rightKey : leftKey;
        if (other.file)
            return leftKey.folder ? ascending : !ascending;
    }
    if (sortRole() != Qt::DisplayRole)
        return QSortFilterProxyModel::lessThan(left, right);
    // As the proxy compares two texts; names that compare equal (differing in letter case only)
    // then go by their exact text, so their order does not depend on the order of the listing.
    const int order = isSortLocaleAware()
        ? leftKey.name.localeAwareCompare(rightKey.name)
        : leftKey.name.compare(rightKey.name, sortCaseSensitivity());
    if (order != 0)
        return order < 0;
    return leftKey.name < rightKey.name;
}
