#include "diveview/qcpdocumentobject.h"

#include <QDebug>
#include <QPainter>

namespace {

// Registered once, before the first object exists, so a format property can be read back as a
// picture.
const int pictureMetaType = qRegisterMetaType<QPicture>("QPicture");

QPicture pictureOf(const QTextFormat &format)
{
    return qvariant_cast<QPicture>(format.property(QCPDocumentObject::pictureProperty));
}

} // namespace

QCPDocumentObject::QCPDocumentObject(QObject *parent) : QObject(parent)
{
    Q_UNUSED(pictureMetaType)
}

QSizeF QCPDocumentObject::intrinsicSize(QTextDocument *doc, int posInDocument,
                                        const QTextFormat &format)
{
    Q_UNUSED(doc)
    Q_UNUSED(posInDocument)
    const QPicture picture = pictureOf(format);
    if (picture.isNull()) {
        qDebug() << Q_FUNC_INFO << "Plot object is empty";
        return QSizeF(10, 10);
    }
    return QSizeF(picture.boundingRect().size());
}

void QCPDocumentObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc,
                                   int posInDocument, const QTextFormat &format)
{
    Q_UNUSED(doc)
    Q_UNUSED(posInDocument)
    const QPicture picture = pictureOf(format);
    if (picture.isNull() || !painter)
        return;
    const QSize pictureSize = picture.boundingRect().size();
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return;
    const QSize fitted = pictureSize.scaled(rect.size().toSize(), Qt::KeepAspectRatio);
    const double factor = double(fitted.width()) / double(pictureSize.width());
    // Clip and place in the document's coordinates, then scale: clipping or placing after the
    // scale would shrink the visible part and move the picture by the same factor.
    painter->save();
    painter->setClipRect(rect, Qt::ReplaceClip);
    painter->translate(rect.topLeft());
    painter->scale(factor, factor);
    painter->drawPicture(-picture.boundingRect().topLeft(), picture);
    painter->restore();
}
