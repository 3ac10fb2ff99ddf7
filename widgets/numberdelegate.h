#ifndef NUMBERDELEGATE_H
#define NUMBERDELEGATE_H

#include <QStyledItemDelegate>

// Lines decimal numbers up on their decimal point, which sits at the centre of the cell.
class NumberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NumberDelegate(QObject *parent = nullptr);

    // Draws only the text, in the painter's current pen: no background, selection or focus frame.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

#endif // NUMBERDELEGATE_H
