/*
 * Keeps the original picture in m_pixmap and hands QLabel only a scaled copy, rebuilt on each
 * setPixmap and on each resize, so repeated resizing never scales an already scaled copy.
 */
#include "widgets/aspectratiopixmaplabel.h"

AspectRatioPixmapLabel::AspectRatioPixmapLabel(QWidget *parent) : QLabel(parent)
{
    setMinimumSize(1, 1);
    // The scaling with kept proportions is done here instead of by QLabel, which would stretch the
    // picture.
    setScaledContents(false);
}

// Example: a 400 x 300 picture at width 250 gives 250 * 300 / 400 = 187.
int AspectRatioPixmapLabel::heightForWidth(int width) const
{
    if (m_pixmap.isNull())
        return height();
    // Product first, then the truncating division, in integers.
    return width * m_pixmap.height() / m_pixmap.width();
}

QSize AspectRatioPixmapLabel::sizeHint() const
{
    const int w = width();
    return QSize(w, heightForWidth(w));
}

void AspectRatioPixmapLabel::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    QLabel::setPixmap(scaledPixmap());
}

void AspectRatioPixmapLabel::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event);
    if (!m_pixmap.isNull())
        QLabel::setPixmap(scaledPixmap());
}

QPixmap AspectRatioPixmapLabel::scaledPixmap() const
{
    if (m_pixmap.isNull())
        return m_pixmap;
    return m_pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
