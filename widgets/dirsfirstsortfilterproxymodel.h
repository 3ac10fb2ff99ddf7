#ifndef DIRSFIRSTSORTFILTERPROXYMODEL_H
#define DIRSFIRSTSORTFILTERPROXYMODEL_H

#include <QSortFilterProxyModel>

// The sort proxy of a file tree: when sorting by name, ".." stands first and folders stand
// before files in either sort order.
class DirsFirstSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DirsFirstSortFilterProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

#endif // DIRSFIRSTSORTFILTERPROXYMODEL_H
