/*
 * Turns left-button releases in a preview scene into signals: a release over an ellipse item sends
 * its scene point, and any other release sends viewSelected.
 */
#include "themes/graphicsscene.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QTransform>

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QGraphicsItem *item = itemAt(event->scenePos(), QTransform());
    if (item && item->type() == QGraphicsEllipseItem::Type)
        emit pickerSelected(event->scenePos());
    else
        emit viewSelected();
}
