#ifndef VY_DIVEVIEW_QCUSTOMPLOTEXT_H
#define VY_DIVEVIEW_QCUSTOMPLOTEXT_H

#include <qcustomplot.h>

// The chart widget of the profile and tissue charts: the library's chart that also reports when
// the mouse leaves it, so the window can restore its pointer.
class QCustomPlotExt : public QCustomPlot
{
    Q_OBJECT

public:
    explicit QCustomPlotExt(QWidget *parent = nullptr);

signals:
    void mouseLeave(QEvent *event);

protected:
    void leaveEvent(QEvent *event) override;
};

#endif // VY_DIVEVIEW_QCUSTOMPLOTEXT_H
