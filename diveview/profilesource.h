#ifndef VY_DIVEVIEW_PROFILESOURCE_H
#define VY_DIVEVIEW_PROFILESOURCE_H

#include <QStringList>
#include <QtGlobal>

// What the profile chart reads of the session on show: its samples by index, their flags and
// trace values, the two controllers' solenoid samples and the session's time marks. The log
// model provides it for a loaded log; tests provide generated dives.
class ProfileSource
{
public:
    virtual ~ProfileSource();

    // The log's state.
    virtual bool loaded() const = 0;
    virtual int loggingFormat() const = 0;
    virtual QStringList loadWarnings() const = 0;

    // The session's time marks, in seconds on the session's clock (-1 when unset).
    virtual bool sawStartOfDive() const = 0;
    virtual double diveStartTime() const = 0;
    virtual double diveEndTime() const = 0;
    virtual double lastSampleTime() const = 0;

    // Samples; a missing sample (hasSample() false) is skipped by every reader.
    virtual int sampleCount() const = 0;
    virtual bool hasSample(int index) const = 0;
    virtual double sampleTime(int index) const = 0;
    // True for a sample that a PPO2 (or PPO2 Booster) record made: the regular profile samples.
    virtual bool isPpo2Sample(int index) const = 0;
    virtual double valueByTraceId(int index, int traceId, bool metric, bool *valid) const = 0;
    virtual void flagByTraceId(int index, int traceId, bool *first, bool *second) const = 0;
    virtual quint64 errorFlags(int index) const = 0;
    virtual quint64 statusFlags(int index) const = 0;

    // Solenoid samples of controller 1 or 2.
    virtual int solenoidCount(int controller) const = 0;
    virtual double solenoidTime(int controller, int index) const = 0;
    virtual bool solenoidFired(int controller, int index) const = 0;
};

#endif // VY_DIVEVIEW_PROFILESOURCE_H
