#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QFileSystemModel>

DirsFirstSortFilterProxyModel::DirsFirstSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// The proxy asks lessThan(right, left) when it sorts descending, so answering with the sort
// order keeps ".." and folders on top in both directions.
bool DirsFirstSortFilterProxyModel::lessThan(const QModelIndex &left,
                                             const QModelIndex &right) const
{
    if (sortColumn() != 0)
        return QSortFilterProxyModel::lessThan(left, right);

    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const QString parentEntry = QStringLiteral("..");
    if (left.data(Qt::DisplayRole).toString() == parentEntry)
        return ascending;
    if (right.data(Qt::DisplayRole).toString() == parentEntry)
        return !ascending;

    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files)
        return QSortFilterProxyModel::lessThan(left, right);
    const QFileInfo leftInfo = files->fileInfo(left);
    const QFileInfo rightInfo = files->fileInfo(right);
    if (leftInfo.isFile() && rightInfo.isDir())
        return !ascending;
    if (leftInfo.isDir() && rightInfo.isFile())
        return ascending;
    return QSortFilterProxyModel::lessThan(left, right);
}
