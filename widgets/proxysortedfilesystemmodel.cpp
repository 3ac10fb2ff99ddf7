#include "widgets/proxysortedfilesystemmodel.h"

void ProxySortedFileSystemModel::sort(int column, Qt::SortOrder order)
{
    const Filters now {filter(), nameFilters(), nameFilterDisables()};
    if (m_sortedUnder && *m_sortedUnder == now)
        return;
    m_sortedUnder = now;
    QFileSystemModel::sort(column, order);
}
