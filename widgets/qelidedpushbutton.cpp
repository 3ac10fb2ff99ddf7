/*
 * A push button that keeps its full text and shows it elided to its width, recomputed on each
 * setText and resize; elideText records whether it cut anything.
 */
#include "widgets/qelidedpushbutton.h"

#include <QFontMetrics>

namespace {
constexpr int hintHeight = 100;
}

QElidedPushButton::QElidedPushButton(QWidget *parent) : QPushButton(parent) { }

QSize QElidedPushButton::sizeHint() const
{
    // The width follows the current height, so a button 30 px high hints 30 x 100.
    return QSize(height(), hintHeight);
}

void QElidedPushButton::setText(const QString &text)
{
    m_fullText = text;
    m_shownText = elideText(text, width());
    QPushButton::setText(m_shownText);
}

void QElidedPushButton::setElideMode(Qt::TextElideMode elideMode)
{
    m_elideMode = elideMode;
}

QString QElidedPushButton::elideText(const QString &text, int width)
{
    QString result = QFontMetrics(font()).elidedText(text, m_elideMode, width);
    m_elided = result != text;
    return result;
}

void QElidedPushButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shownText = elideText(m_fullText, width());
    QPushButton::setText(m_shownText);
}
