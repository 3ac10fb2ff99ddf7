#include "widgets/proxysortedfilesystemmodel.h"

void ProxySortedFileSystemModel::sort(int column, Qt::SortOrder order)
{
    Q_UNUSED(column);
    Q_UNUSED(order);
}
