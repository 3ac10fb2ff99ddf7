#ifndef VY_DIVEVIEW_PLOTENTRY_H
#define VY_DIVEVIEW_PLOTENTRY_H

#include <QColor>
#include <QString>

// One plotted trace of the profile chart.
struct PlotEntry
{
    QString name;
    bool onDepthAxis = false;
    bool perController = false;
    bool isFlag = false;
    bool inLegend = true;
    bool hasData = false;
    qint32 unitType = 0;
    qint32 traceId = 0;
    qint32 decimals = 0;
    // -1, or 1 and 2 for the two copies of a per-controller flag.
    qint32 controller = -1;
    // -1 for the depth axis, else the index of the trace axis.
    qint32 axisIndex = -1;
    qint32 penWidth = 1;
    QColor colour;
    qint32 order = 0;
    qint32 flagTiming = 1;

    bool operator==(const PlotEntry &other) const
    {
        return name == other.name && onDepthAxis == other.onDepthAxis
            && perController == other.perController && isFlag == other.isFlag
            && inLegend == other.inLegend && hasData == other.hasData && unitType == other.unitType
            && traceId == other.traceId && decimals == other.decimals
            && controller == other.controller && axisIndex == other.axisIndex
            && penWidth == other.penWidth && colour == other.colour && order == other.order
            && flagTiming == other.flagTiming;
    }
    bool operator!=(const PlotEntry &other) const { return !(*this == other); }
};

#endif // VY_DIVEVIEW_PLOTENTRY_H
