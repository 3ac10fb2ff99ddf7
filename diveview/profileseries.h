#ifndef VY_DIVEVIEW_PROFILESERIES_H
#define VY_DIVEVIEW_PROFILESERIES_H

#include "diveview/alarmstates.h"
#include "diveview/plotentry.h"

#include <QList>
#include <QString>
#include <QVector>

class ProfileSource;
class QCPGraphData;

// The data of one plot of the profile chart, worked out from the session's samples without any
// widget: the final trace entries with their flag rows, one series of points per entry in the
// chart's own point type, the extremes the value axes are reset to, the event times and the alarm
// states. The chart plans a plot (Plan: what to draw, from the trace store and its options, on its
// own thread), the samples are walked here (on any thread: a long dive takes tens of
// milliseconds), and the chart then only hands the series to its graphs.
//
// Computing reads the source and the plan only; two computations may run at once.
class ProfileSeries
{
public:
    // What a plot draws, fixed before the samples are walked.
    struct Plan
    {
        bool metric = true;
        bool hideEmptyFlags = true;
        int loggingFormat = 1;
        // Session times: the dive start (chart time 0) and the visible window.
        double diveStart = 0;
        double windowStart = 0;
        double windowEnd = 0;
        // The secondary group: present or not, its flag count and its unit types in order.
        bool hasGroup = false;
        int groupFlagCount = 0;
        QList<int> unitTypes;
        // Depth first, then the group's entries in drawing order.
        QList<PlotEntry> entries;
        // Appended to the name of a per-controller flag's second copy: " - C2", translated.
        QString secondControllerSuffix;

        bool operator==(const Plan &other) const;
        bool operator!=(const Plan &other) const { return !(*this == other); }
    };

    ProfileSeries();
    ~ProfileSeries();
    ProfileSeries(const ProfileSeries &);
    ProfileSeries &operator=(const ProfileSeries &);

    // Walks the samples for `plan`.
    static ProfileSeries compute(const ProfileSource &source, const Plan &plan);

    // What was computed.
    Plan plan;
    // The plan's entries, those of flag traces marked when they have data in the window.
    QList<PlotEntry> entries;
    // Axes assigned, per-controller flags twice (at most the chart's trace axis count).
    QList<PlotEntry> finalEntries;
    int flagRowCount = 0;
    // -1 without a group.
    int flagAxisIndex = -1;
    // One per final entry; `sorted` tells whether its keys rise (they may not for a damaged log).
    QVector<QVector<QCPGraphData>> series;
    QVector<bool> sorted;
    // Extremes within the visible window; -1e9 (maximum) and 1e9 (minimum) when none was seen.
    double maximumDepth = 0;
    QVector<double> axisMaximum;
    QVector<double> axisMinimum;
    QVector<double> eventTimes;
    AlarmStates alarms;
};

#endif // VY_DIVEVIEW_PROFILESERIES_H
