/*
 * Joins each row's cells with tabs and the rows with line breaks, the header first and then every
 * item in tree order.
 */
#include "app/treetext.h"

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

QString cellsOf(const QTreeWidgetItem &item)
{
    QStringList cells;
    for (int column = 0; column < item.columnCount(); ++column)
        cells << item.text(column);
    return cells.join(QLatin1Char('\t'));
}

} // namespace

QString treeWidgetText(const QTreeWidget &tree)
{
    QString text = cellsOf(*tree.headerItem());
    // The iterator visits every item, children right after their parent, whether or not it is
    // expanded. The const_cast is needed only because the iterator takes a non-const tree.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it) {
        // A one-column empty header leaves the text empty, so the first item starts the text
        // without a blank line before it.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += cellsOf(**it);
    }
    return text;
}
