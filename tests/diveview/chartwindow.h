#ifndef VY_TESTS_DIVEVIEW_CHARTWINDOW_H
#define VY_TESTS_DIVEVIEW_CHARTWINDOW_H

#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/traceitems.h"

#include <QImage>
#include <QTest>

#include <qcustomplot.h>

constexpr int chartWidth = 1200;
constexpr int chartHeight = 700;

// A main window stand-in: the two charts, the trace store and plot catalogue, and the chart.
struct Window
{
    Window()
    {
        profile.resize(chartWidth, chartHeight);
        tissue.resize(400, 300);
        chart.setTissueChart(&tissue);
        chart.setupCustomPlot(&profile);
        chart.setTraceData(&store, &catalogue);
        // Lay the chart out at its size, as showing the window would.
        profile.toPixmap(chartWidth, chartHeight);
    }
    ~Window() { TraceItems::deleteItems(catalogue); }

    void plot(const ProfileSource *source, int group, bool hideErrorFlags = true,
              bool showAlarmMarkers = true)
    {
        ProfileOptions options = chart.options();
        options.secondaryGroup = group;
        options.hideErrorFlags = hideErrorFlags;
        options.showAlarmMarkers = showAlarmMarkers;
        chart.setOptions(options);
        chart.setSource(source);
        chart.loadCustomPlot(false, false);
    }
    QImage render() { return profile.toPixmap(chartWidth, chartHeight).toImage(); }
    // Shows the chart at its size, so that mouse events meet the layout they are aimed at.
    bool show()
    {
        profile.show();
        return QTest::qWaitForWindowExposed(&profile);
    }
    // Sets the time axis so that one pixel column is one second, from chart time 0.
    void oneSecondPerPixel()
    {
        profile.replot();
        profile.xAxis->setRange(0, profile.axisRect()->width());
        profile.replot();
    }
    // The widget column of chart time t.
    int column(double t) const { return int(std::lround(profile.xAxis->coordToPixel(t))); }

    QCustomPlotExt profile;
    QCustomPlotExt tissue;
    TraceItems store;
    QList<TraceItem *> catalogue = TraceItems::createItems();
    ProfileChart chart;
};

#endif // VY_TESTS_DIVEVIEW_CHARTWINDOW_H
