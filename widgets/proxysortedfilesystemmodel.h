#ifndef PROXYSORTEDFILESYSTEMMODEL_H
#define PROXYSORTEDFILESYSTEMMODEL_H

#include <QFileSystemModel>

// A file model shown only through a sort proxy, which puts its entries in order as they arrive.
// The file model's own sorting would be undone by the proxy: after each batch of new entries it
// sorts the folder and reports a new layout, and the proxy then sorts the whole folder again
// (thousands of comparisons for a large folder, on the GUI thread). This model leaves its rows
// in the order they were listed.
class ProxySortedFileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    using QFileSystemModel::QFileSystemModel;

    void sort(int column, Qt::SortOrder order) override;
};

#endif // PROXYSORTEDFILESYSTEMMODEL_H
