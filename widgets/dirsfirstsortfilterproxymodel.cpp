#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QFileSystemModel>

DirsFirstSortFilterProxyModel::DirsFirstSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// The proxy asks lessThan(right, left) when it sorts descending, so answering with the sort
// order keeps ".." and folders on top in both directions.
//
// A folder of thousands of logs is sorted with tens of thousands of comparisons, each time the
// file model reports a change of its layout: each comparison reads each name once and asks the
// file model whether an entry is a folder from what it holds already, without copying its file
// information.
bool DirsFirstSortFilterProxyModel::lessThan(const QModelIndex &left,
                                             const QModelIndex &right) const
{
    if (sortColumn() != 0)
        return QSortFilterProxyModel::lessThan(left, right);

    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const QString leftName = left.data(Qt::DisplayRole).toString();
    const QString rightName = right.data(Qt::DisplayRole).toString();
    const QString parentEntry = QStringLiteral("..");
    if (leftName == parentEntry)
        return ascending;
    if (rightName == parentEntry)
        return !ascending;

    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files)
        return QSortFilterProxyModel::lessThan(left, right);
    const bool leftDir = files->isDir(left);
    const bool rightDir = files->isDir(right);
    // A folder goes before a file; an entry that is neither (a device, say) sorts by name.
    if (leftDir != rightDir) {
        const QModelIndex other = leftDir ? right : left;
        if (files->fileInfo(other).isFile())
            return leftDir ? ascending : !ascending;
    }
    if (sortRole() != Qt::DisplayRole)
        return QSortFilterProxyModel::lessThan(left, right);
    // As the proxy compares two texts.
    if (isSortLocaleAware())
        return leftName.localeAwareCompare(rightName) < 0;
    return leftName.compare(rightName, sortCaseSensitivity()) < 0;
}
