#ifndef VY_DIVEVIEW_QCPDOCUMENTOBJECT_H
#define VY_DIVEVIEW_QCPDOCUMENTOBJECT_H

#include <QObject>
#include <QPicture>
#include <QTextObjectInterface>

// Lets a chart stand in a rich-text document as an inline object: the chart travels as a
// recorded picture in property 1 of the object's text format.
class QCPDocumentObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // The text-format property that carries the picture.
    static constexpr int pictureProperty = 1;

    explicit QCPDocumentObject(QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};

Q_DECLARE_METATYPE(QPicture)

#endif // VY_DIVEVIEW_QCPDOCUMENTOBJECT_H
