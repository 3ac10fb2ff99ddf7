#ifndef DIRSFIRSTSORTFILTERPROXYMODEL_H
#define DIRSFIRSTSORTFILTERPROXYMODEL_H

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

#include <deque>

// The sort proxy of a file tree: when sorting by name, ".." stands first and folders stand
// before files in either sort order.
class DirsFirstSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DirsFirstSortFilterProxyModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *sourceModel) override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // What a comparison reads of an entry of a file model, read once per entry.
    struct SortKey
    {
        QString name;
        bool folder = false;
        bool file = false;
    };
    const SortKey &sortKey(const QModelIndex &index) const;
    void forgetSortKeys();

    // By the file model's entry (the index's internal pointer). Emptied before the source model
    // reports any change of its entries, so a key never outlives what it was read from. The keys
    // themselves stay in place as others are added (a comparison holds two at once).
    mutable std::deque<SortKey> m_sortKeys;
    mutable QHash<const void *, const SortKey *> m_sortKeyOf;
    QList<QMetaObject::Connection> m_sourceConnections;
};

#endif // DIRSFIRSTSORTFILTERPROXYMODEL_H
