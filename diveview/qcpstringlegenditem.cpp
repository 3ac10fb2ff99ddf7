/*
 * Implements the text-only legend row: it stores the text and indent, and draw writes the text
 * from the cell's top-left corner, shifted right by the indent.
 */
#include "diveview/qcpstringlegenditem.h"

QCPStringLegendItem::QCPStringLegendItem(QCPLegend *parent, const QString &text, int indent)
    : QCPAbstractLegendItem(parent), m_text(text), m_indent(indent)
{
}

QCPStringLegendItem::~QCPStringLegendItem() = default;

void QCPStringLegendItem::setText(const QString &text)
{
    m_text = text;
}

void QCPStringLegendItem::draw(QCPPainter *painter)
{
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    // The text is measured from an empty rectangle without clipping, so the drawn box fits the
    // whole text rather than the cell.
    const QRect bounds
        = painter->fontMetrics().boundingRect(QRect(0, 0, 0, 0), Qt::TextDontClip, m_text);
    const QRect inner = mRect;
    painter->drawText(inner.x() + m_indent, inner.y(), bounds.width(), bounds.height(),
                      Qt::AlignLeft | Qt::TextDontClip, m_text);
}
