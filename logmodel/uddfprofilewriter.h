#pragma once

#include "logmodel/uddfwaypoint.h"

#include <QList>
#include <QString>

class LogSample;
class UddfWriter;

// Writes the waypoints of a UDDF "samples" element from a session's samples, one pass, in list
// order. Only measurements (samples of PPO2 records) make waypoints; a sample of another record
// (a configuration, a mode change) adds a waypoint only when it changes a setting, at its own
// time and at the last measured depth. Samples of one moment make one waypoint that carries the
// settings of the last of them, so a divetime is never written twice and a change is never
// late. The profile opens and closes at the surface: before a first waypoint below the surface
// a zero-depth copy of it is written, after a last one below the surface a zero-depth copy
// 0.001 s later. Mode, mix, setpoint and gradient-factor settings are written on the first
// waypoint and then only when they change. Events of the error flags are written as UDDF
// alarms and one "info" per event, naming its unit, level and type.
//
//     UddfProfileWriter profile(writer, scrubberMonitor,
//                               UddfWaypoint::definedMixes(session.gasManagement()),
//                               session.startOfDiveTime(), session.endOfDiveTime());
//     profile.writeSamples(session.samples());
class UddfProfileWriter
{
public:
    // The samples whose time t lies in startOfDiveTime <= t <= endOfDiveTime are written; when
    // either time is unknown (-1) the window is 0 to 999999 s. With scrubberMonitor set every
    // waypoint carries the scrubber element.
    UddfProfileWriter(UddfWriter &writer, bool scrubberMonitor, unsigned definedMixes,
                      double startOfDiveTime, double endOfDiveTime);

    // Format-1 samples carry the water temperature only when the log recorded it (in the records
    // of a scrubber monitor); without it they are written without temperature.
    void setTemperatureRecorded(bool recorded) { m_temperatureRecorded = recorded; }

    // The whole profile: every sample in list order (null entries skipped), then finish().
    void writeSamples(const QList<LogSample *> &samples);

    void addSample(const LogSample &sample);
    // Writes the waypoint still held for its moment and the closing surface point.
    void finish();

    // One "waypoint" element; first forgets the settings written so far, so that all are
    // written again.
    void writeUddfWaypoints(const UddfWaypoint &waypoint, bool first);

    // The UDDF alarm keyword of an event bit (0-63); empty for a bit without event.
    static QString alarmKeyword(int bit);

    double windowStart() const { return m_start; }
    double windowEnd() const { return m_end; }

private:
    void writeValue(const QString &name, const QString &attribute, const QString &value,
                    const QString &text);
    void writeUddfEvents(const UddfWaypoint &waypoint, bool alarms);
    bool settingsChanged(const UddfWaypoint &waypoint) const;
    // Writes the held waypoint, with the opening surface point before a first one.
    void flush();
    QString divetimeText(double divetime);

    UddfWriter &m_writer;
    bool m_scrubber;
    unsigned m_definedMixes;
    bool m_temperatureRecorded = false;
    double m_start;
    double m_end;

    // The waypoint of the latest moment, written when a later moment starts or at the end.
    UddfWaypoint m_pendingPoint;
    bool m_pending = false;
    // Settings last written.
    QString m_lastDivemode;
    QString m_lastSwitchmix;
    double m_lastSetpoint = -1.0;
    double m_lastGfHigh = -1.0;
    double m_lastGfLow = -1.0;
    // Emission state.
    bool m_first = true;
    UddfWaypoint m_lastWritten;
    // The value of the last divetime text written; -1 before the first.
    double m_lastDivetimeWritten = -1.0;
    double m_lastMeasuredDepth = 0.0;
};
