/*
 * Paints a cell's display text split at its full stops, with the point sitting at the cell's
 * centre; parts after the second are dropped.
 */
#include "widgets/numberdelegate.h"

#include <QPainter>

NumberDelegate::NumberDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

void NumberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    const QString text = index.model() ? index.data(Qt::DisplayRole).toString() : QString();
    const QStringList parts = text.split(QLatin1Char('.'));
    const QString integerPart = parts.value(0);
    const QString fractionPart = parts.size() >= 2 ? parts.at(1) : QString();

    const QFontMetrics &metrics = option.fontMetrics;
    const QString point = QStringLiteral(".");
    const int pointWidth = metrics.horizontalAdvance(point);
    // Example: with a centre of 100 and a point 4 px wide, x = 98, so "12.5" draws "12" ending at
    // 98, "." at 98 and "5" at 102; "12" alone draws no point.
    const int x = option.rect.center().x() - pointWidth / 2;
    const int baseline = option.rect.top() + metrics.ascent();

    painter->save();
    painter->setFont(option.font);
    painter->drawText(QPoint(x - metrics.horizontalAdvance(integerPart), baseline), integerPart);
    if (!fractionPart.isEmpty()) {
        painter->drawText(QPoint(x, baseline), point);
        painter->drawText(QPoint(x + pointWidth, baseline), fractionPart);
    }
    painter->restore();
}
