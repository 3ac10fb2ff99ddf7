// The dive view's part of the window (charts, cursor, handset-screen replica, readouts) until its
// own code replaces these: each keeps the frame's calls in place and draws nothing.

#include "app/mainwindow.h"

void MainWindow::setupCustomPlot(QCustomPlot *plot)
{
    Q_UNUSED(plot);
}

void MainWindow::setupTissuePressuresPlot(QCustomPlot *plot)
{
    Q_UNUSED(plot);
}

void MainWindow::loadCustomPlot(bool keepRange, bool keepCursor)
{
    Q_UNUSED(keepRange);
    Q_UNUSED(keepCursor);
}

void MainWindow::drawCursor(double time, int flags)
{
    Q_UNUSED(time);
    Q_UNUSED(flags);
}

void MainWindow::drawDisplay(double time)
{
    Q_UNUSED(time);
}

void MainWindow::onBlink1sTimer()
{
    m_blink = !m_blink;
    drawDisplay(m_cursorTime);
}

void MainWindow::updateActiveData(double time)
{
    Q_UNUSED(time);
}

void MainWindow::updateTissuePressures(double time)
{
    Q_UNUSED(time);
}

void MainWindow::setChartBackground(QCustomPlot *plot)
{
    Q_UNUSED(plot);
}
