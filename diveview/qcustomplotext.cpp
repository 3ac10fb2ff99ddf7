#include "diveview/qcustomplotext.h"

QCustomPlotExt::QCustomPlotExt(QWidget *parent) : QCustomPlot(parent) { }

void QCustomPlotExt::leaveEvent(QEvent *event)
{
    // The signal goes out before the base handler runs.
    emit mouseLeave(event);
    QCustomPlot::leaveEvent(event);
}
