#ifndef VY_DIVEVIEW_ALARMLAYER_H
#define VY_DIVEVIEW_ALARMLAYER_H

#include "diveview/alarmstates.h"

#include <QList>
#include <QPointer>
#include <QVector>

class ProfileSource;
class QCPGraph;
class QCPGraphData;
class QCustomPlot;
struct PlotEntry;

// The alarm and event layer of the profile chart: event markers where a plotted flag switches,
// the alarm states (AlarmStates) that give the active and suppressed alarm masks at any chart
// time, carried by three invisible step graphs on the chart, and the alarm markers where an alarm
// bit first rises. Rebuilt with every plot. The states and event times may be worked out on
// another thread and handed in; the graphs and markers are made on the chart's thread.
class AlarmLayer
{
public:
    AlarmLayer();
    ~AlarmLayer();
    AlarmLayer(const AlarmLayer &) = delete;
    AlarmLayer &operator=(const AlarmLayer &) = delete;

    // Chart times where a plotted flag trace (with data, not the solenoid) changes between
    // clear and set, taken from the flag series of the plot. Needs no chart.
    static QVector<double> eventTimesOf(const QList<PlotEntry> &entries,
                                        const QVector<QVector<QCPGraphData>> &series);
    void setEventTimes(const QVector<double> &times) { m_eventTimes = times; }
    void addEventMarkers(QCustomPlot *plot) const;

    // Takes the alarm states of the plot and puts their three series on the chart's time and
    // depth axes as invisible graphs (none without a chart).
    void setAlarmStates(QCustomPlot *plot, const AlarmStates &states);
    // The same from the session's samples.
    void buildAlarmStates(QCustomPlot *plot, const ProfileSource &source, double diveStart);
    void addAlarmMarkers(QCustomPlot *plot, QCPGraph *depthGraph) const;

    // The masks in force at chart time x; false (both 0) while the series are not on the chart.
    bool alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const;

    const QVector<double> &eventTimes() const { return m_eventTimes; }
    const QVector<double> &onsetTimes() const { return m_states.onsetTimes(); }
    const AlarmStates &states() const { return m_states; }
    bool hasSeries() const;

    static quint64 ppo2Mask(int loggingFormat) { return AlarmStates::ppo2Mask(loggingFormat); }
    static quint64 otherSampleMask(int loggingFormat)
    {
        return AlarmStates::otherSampleMask(loggingFormat);
    }

private:
    static QCPGraph *addSeriesGraph(QCustomPlot *plot, const AlarmStates::Series &series);

    AlarmStates m_states;
    QPointer<QCPGraph> m_ppo2ErrorGraph;
    QPointer<QCPGraph> m_ppo2StatusGraph;
    QPointer<QCPGraph> m_otherErrorGraph;
    QVector<double> m_eventTimes;
};

#endif // VY_DIVEVIEW_ALARMLAYER_H
