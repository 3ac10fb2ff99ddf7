// The tissue-pressure chart of the dive view: set up and redrawn by its own code later; until
// then the window's calls stay in place and draw nothing.

#include "app/mainwindow.h"

void MainWindow::setupTissuePressuresPlot(QCustomPlot *plot)
{
    Q_UNUSED(plot);
}

void MainWindow::updateTissuePressures(double x)
{
    Q_UNUSED(x);
}
