#ifndef PROXYSORTEDFILESYSTEMMODEL_H
#define PROXYSORTEDFILESYSTEMMODEL_H

#include <QDir>
#include <QFileSystemModel>
#include <QStringList>

#include <optional>
#include <vector>

// A file model shown only through a sort proxy, which puts its entries in order as they arrive.
// The file model's own sorting would be undone by the proxy: after each batch of new entries it
// sorts the folder and reports a new layout, and the proxy then sorts the whole folder again
// (thousands of comparisons for a large folder, on the GUI thread). This model leaves its rows
// in the order they were listed.
//
// The file model also applies a change of its filters to the entries it already holds when it
// sorts; a sort asked after such a change is still done.
class ProxySortedFileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit ProxySortedFileSystemModel(QObject *parent = nullptr);

    void sort(int column, Qt::SortOrder order) override;

    // As QFileSystemModel answers; the entries of one folder's rows are remembered until its rows
    // next change. The proxy's sort and the view ask for every row many times, and the file
    // model finds an entry by hashing its name each time.
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    using QFileSystemModel::index;

private:
    void changeBegins();
    void changeEnds();

    struct Filters
    {
        QDir::Filters filter;
        QStringList nameFilters;
        bool nameFilterDisables = true;
        bool operator==(const Filters &other) const
        {
            return filter == other.filter && nameFilters == other.nameFilters
                && nameFilterDisables == other.nameFilterDisables;
        }
    };
    std::optional<Filters> m_sortedUnder; // the filters at the last sort done

    // The folder whose rows are remembered (its index's internal pointer, null for the root of
    // the file system) and the internal pointer of each of its rows, null where not yet asked.
    int m_changesUnderway = 0; // reported as beginning, not yet as done: nothing is remembered
    mutable bool m_rowsKnown = false;
    mutable const void *m_rowsOf = nullptr;
    mutable std::vector<void *> m_rowEntries;
};

#endif // PROXYSORTEDFILESYSTEMMODEL_H
