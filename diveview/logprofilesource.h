#ifndef VY_DIVEVIEW_LOGPROFILESOURCE_H
#define VY_DIVEVIEW_LOGPROFILESOURCE_H

#include "diveview/profilesource.h"

#include <QList>

class LogSample;
class VyLogSession;
class VyLogSolenoidSample;

// The profile chart's view of a loaded log: the current session's samples and solenoid samples
// with the session's time marks and the log's state. It keeps pointers only; the log it was
// filled from must stay on show while the chart reads it.
class LogProfileSource : public ProfileSource
{
public:
    static constexpr int ppo2RecordType = 6;

    struct Session
    {
        QList<LogSample *> samples;
        QList<VyLogSolenoidSample *> solenoidC1;
        QList<VyLogSolenoidSample *> solenoidC2;
        bool startOfDive = false;
        double diveStartTime = -1;
        double diveEndTime = -1;
        double lastSampleTime = -1;
    };

    LogProfileSource() = default;
    LogProfileSource(bool loaded, int loggingFormat, const QStringList &warnings,
                     const Session &session);

    // The chart's view of a log's current session; no session gives an empty, unloaded view.
    static LogProfileSource fromSession(const VyLogSession *session, bool logLoaded,
                                        const QStringList &warnings);

    bool loaded() const override { return m_loaded; }
    int loggingFormat() const override { return m_loggingFormat; }
    QStringList loadWarnings() const override { return m_warnings; }
    bool sawStartOfDive() const override { return m_session.startOfDive; }
    double diveStartTime() const override { return m_session.diveStartTime; }
    double diveEndTime() const override { return m_session.diveEndTime; }
    double lastSampleTime() const override { return m_session.lastSampleTime; }
    int sampleCount() const override { return int(m_session.samples.size()); }
    bool hasSample(int index) const override;
    double sampleTime(int index) const override;
    bool isPpo2Sample(int index) const override;
    double valueByTraceId(int index, int traceId, bool metric, bool *valid) const override;
    void flagByTraceId(int index, int traceId, bool *first, bool *second) const override;
    quint64 errorFlags(int index) const override;
    quint64 statusFlags(int index) const override;
    int solenoidCount(int controller) const override;
    double solenoidTime(int controller, int index) const override;
    bool solenoidFired(int controller, int index) const override;

private:
    const LogSample *sample(int index) const;
    const VyLogSolenoidSample *solenoid(int controller, int index) const;

    bool m_loaded = false;
    int m_loggingFormat = 1;
    QStringList m_warnings;
    Session m_session;
};

#endif // VY_DIVEVIEW_LOGPROFILESOURCE_H
