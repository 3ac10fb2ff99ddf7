/*
 * A label that keeps its full text and shows a copy elided to its current width, recomputed on
 * each setText and resize; elideText also records whether anything was cut.
 */
#include "widgets/qelidedlabel.h"

#include <QFontMetrics>

QElidedLabel::QElidedLabel(QWidget *parent, Qt::WindowFlags f) : QLabel(parent, f) { }

void QElidedLabel::setText(const QString &text)
{
    m_fullText = text;
    m_shownText = elideText(text, width());
    QLabel::setText(m_shownText);
}

void QElidedLabel::setElideMode(Qt::TextElideMode elideMode)
{
    // Takes effect at the next setText or resize.
    m_elideMode = elideMode;
}

QString QElidedLabel::elideText(const QString &text, int width)
{
    QString result = QFontMetrics(font()).elidedText(text, m_elideMode, width);
    m_elided = result != text;
    return result;
}

void QElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shownText = elideText(m_fullText, width());
    QLabel::setText(m_shownText);
}
