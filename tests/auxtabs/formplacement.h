#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

// Where a form put a widget: the grid layout that holds it and its cell. Found by looking
// through the form's grid layouts, so a test reads the placement the user sees.
namespace FormPlacement {

struct Cell
{
    QString layout;
    int row = -1;
    int column = -1;
    int rowSpan = 0;
    int columnSpan = 0;
};

inline Cell cellOf(const QWidget *root, const QWidget *widget)
{
    Cell cell;
    if (!widget)
        return cell;
    const auto grids = root->findChildren<QGridLayout *>();
    for (QGridLayout *grid : grids) {
        const int index = grid->indexOf(widget);
        if (index < 0)
            continue;
        cell.layout = grid->objectName();
        grid->getItemPosition(index, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
        break;
    }
    return cell;
}

inline Cell cellOf(const QWidget *root, const QString &name)
{
    return cellOf(root, root->findChild<QWidget *>(name));
}

inline QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// The spacers of every layout under `root`, horizontal or vertical.
inline int spacerCount(const QWidget *root)
{
    int count = 0;
    const auto layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        for (int i = 0; i < layout->count(); ++i)
            if (layout->itemAt(i)->spacerItem())
                ++count;
    return count;
}

} // namespace FormPlacement
