// Operations of the window whose full work comes with the advanced settings. Until that is in
// place it does the least the frame needs, so that the frame can be built, run and tested.

#include "app/mainwindow.h"

void MainWindow::PrivateSettings() { }
