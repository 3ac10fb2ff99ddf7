#pragma once

// Helpers of the preview tests: clicks on a scene and the texts a scene shows.

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QStringList>

inline void releaseAt(QGraphicsScene &scene, const QPointF &point, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(point);
    event.setButton(button);
    event.setButtons(Qt::NoButton);
    QApplication::sendEvent(&scene, &event);
}

// The text items of a scene, in the order they were drawn.
inline QList<const QGraphicsTextItem *> textItems(const QGraphicsScene &scene)
{
    QList<const QGraphicsTextItem *> result;
    const QList<QGraphicsItem *> items = scene.items(Qt::AscendingOrder);
    for (const QGraphicsItem *item : items) {
        if (item->type() == QGraphicsTextItem::Type)
            result << static_cast<const QGraphicsTextItem *>(item);
    }
    return result;
}

inline QStringList texts(const QGraphicsScene &scene)
{
    QStringList result;
    for (const QGraphicsTextItem *item : textItems(scene))
        result << item->toPlainText();
    return result;
}

inline const QGraphicsTextItem *textItem(const QGraphicsScene &scene, const QString &text)
{
    for (const QGraphicsTextItem *item : textItems(scene)) {
        if (item->toPlainText() == text)
            return item;
    }
    return nullptr;
}
