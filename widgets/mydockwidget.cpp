/*
 * Turns the dock's bursts of visibility changes into one report. Each change restarts a
 * single-shot timer, and the dock emits its current visibility only once 60 ms pass without
 * another change. A user's close is recorded and reported at once.
 */
#include "widgets/mydockwidget.h"

#include <QTimer>

namespace {
constexpr int debounceMilliseconds = 60;
}

MyDockWidget::MyDockWidget(QWidget *parent) : QDockWidget(parent), m_debounceTimer(new QTimer(this))
{
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(debounceMilliseconds);
    connect(m_debounceTimer, &QTimer::timeout, this, &MyDockWidget::applyDebounceVisibility);
    connect(this, &QDockWidget::visibilityChanged, this, &MyDockWidget::onVisibilityChanged);
}

MyDockWidget::~MyDockWidget()
{
    m_debounceTimer->stop();
}

void MyDockWidget::closeEvent(QCloseEvent *event)
{
    // Nothing here clears this flag again.
    m_closedByUser = true;
    emit manuallyClosed();
    QDockWidget::closeEvent(event);
}

void MyDockWidget::onVisibilityChanged(bool visible)
{
    m_pendingVisible = visible;
    m_debounceTimer->start();
}

// Reports the dock's visibility now, not the last value the signal carried.
void MyDockWidget::applyDebounceVisibility()
{
    emit effectiveVisibilityChanged(isVisible());
}
