#ifndef PROXYSORTEDFILESYSTEMMODEL_H
#define PROXYSORTEDFILESYSTEMMODEL_H

#include <QDir>
#include <QFileSystemModel>
#include <QStringList>

#include <optional>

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
    using QFileSystemModel::QFileSystemModel;

    void sort(int column, Qt::SortOrder order) override;

private:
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
};

#endif // PROXYSORTEDFILESYSTEMMODEL_H
