#ifndef VY_DIVEVIEW_ALARMLAYER_H
#define VY_DIVEVIEW_ALARMLAYER_H

#include <QList>
#include <QPointer>
#include <QVector>

class ProfileSource;
class QCPGraph;
class QCPGraphData;
class QCustomPlot;
struct PlotEntry;

// The alarm and event layer of the profile chart: event markers where a plotted flag switches,
// the alarm-state series that give the active and suppressed alarm masks at any chart time, and
// the alarm markers where an alarm bit first rises. Rebuilt with every plot.
class AlarmLayer
{
public:
    AlarmLayer();
    ~AlarmLayer();
    AlarmLayer(const AlarmLayer &) = delete;
    AlarmLayer &operator=(const AlarmLayer &) = delete;

    // Chart times where a plotted flag trace (with data, not the solenoid) changes between
    // clear and set, taken from the flag series of the plot.
    void collectEventTimes(const QList<PlotEntry> &entries,
                           const QVector<QVector<QCPGraphData>> &series);
    void addEventMarkers(QCustomPlot *plot) const;

    // Builds the three alarm-state series (and their invisible graphs on the chart's time and
    // depth axes) and the alarm onset times from the session's samples.
    void buildAlarmStates(QCustomPlot *plot, const ProfileSource &source, double diveStart);
    void addAlarmMarkers(QCustomPlot *plot, QCPGraph *depthGraph) const;

    // The masks in force at chart time x; false (both 0) while the series are not on the chart.
    bool alarmMasksAtTime(double x, quint64 *active, quint64 *suppressed) const;

    const QVector<double> &eventTimes() const { return m_eventTimes; }
    const QVector<double> &onsetTimes() const { return m_onsetTimes; }
    bool hasSeries() const;

    static quint64 ppo2Mask(int loggingFormat);
    static quint64 otherSampleMask(int loggingFormat);

private:
    struct StateSeries
    {
        QVector<double> x;
        QVector<quint64> value;
        QPointer<QCPGraph> graph;
        void append(double at, quint64 word);
        quint64 held(double at) const;
        quint64 heldBefore(double at) const;
        quint64 next(double at) const;
    };
    void addSeriesGraph(QCustomPlot *plot, StateSeries &series) const;

    StateSeries m_ppo2Error;
    StateSeries m_ppo2Status;
    StateSeries m_otherError;
    QVector<double> m_eventTimes;
    QVector<double> m_onsetTimes;
};

#endif // VY_DIVEVIEW_ALARMLAYER_H
