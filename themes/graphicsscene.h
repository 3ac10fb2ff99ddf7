#pragma once

#include <QGraphicsScene>
#include <QPointF>

// The scene of a theme preview: a left-button release over a picker circle reports the point,
// any other left-button release reports the view itself.
class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    using QGraphicsScene::QGraphicsScene;

signals:
    void pickerSelected(QPointF point);
    void viewSelected();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
};
