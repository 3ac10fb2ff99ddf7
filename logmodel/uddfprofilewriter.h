#pragma once

#include "logmodel/uddfwaypoint.h"

#include <QList>
#include <QString>

class LogSample;
class UddfWriter;

// Writes the waypoints of a UDDF "samples" element from a session's samples, one pass, in list
// order. The profile opens and closes at the surface: before a first sample below the surface
// a zero-depth copy of it is written, after a last one below the surface a zero-depth copy
// 0.001 s later. A sample at the time and depth of the last written waypoint is held back and
// written only if it ends the profile. Mode, mix, setpoint and gradient-factor settings are
// written on the first waypoint and then only when they change.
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

    // The whole profile: every sample in list order (null entries skipped), then finish().
    void writeSamples(const QList<LogSample *> &samples);

    void addSample(const LogSample &sample);
    // Writes the held-back last sample and the closing surface point.
    void finish();

    // One "waypoint" element; first forgets the settings written so far, so that all are
    // written again.
    void writeUddfWaypoints(const UddfWaypoint &waypoint, bool first);
    // One "info" element when the bit of the waypoint's error flags is set; the type gets
    // "_suppressed" when the same bit of its status flags (the suppression mask) is set too.
    void writeUddfEvents(const UddfWaypoint &waypoint, int bit, const QString &ref,
                         const QString &level, const QString &type);

    double windowStart() const { return m_start; }
    double windowEnd() const { return m_end; }

private:
    void writeValue(const QString &name, const QString &attribute, const QString &value,
                    const QString &text);

    UddfWriter &m_writer;
    bool m_scrubber;
    unsigned m_definedMixes;
    double m_start;
    double m_end;

    UddfWaypoint m_working;
    // Settings last written.
    QString m_lastDivemode;
    QString m_lastSwitchmix;
    double m_lastSetpoint = -1.0;
    double m_lastGfHigh = -1.0;
    double m_lastGfLow = -1.0;
    // Emission state.
    bool m_first = true;
    bool m_pending = false;
    double m_lastDivetime = -1.0;
    double m_lastDepth = -1.0;
};
