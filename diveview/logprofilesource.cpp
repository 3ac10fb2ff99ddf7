/*
 * Gives the profile chart per-index reads over a copy of a session's sample and solenoid pointer
 * lists plus its dive time marks, the log's format, its warnings and the loaded flag. Every read
 * goes through the two private bounds checks, so an index that is out of range, or a controller
 * other than 1 or 2, gives zero or false instead of failing.
 */
#include "diveview/logprofilesource.h"

#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"
#include "logmodel/vylogsolenoidsample.h"

LogProfileSource::LogProfileSource(bool loaded, int loggingFormat, const QStringList &warnings,
                                   const Session &session)
    : m_loaded(loaded), m_loggingFormat(loggingFormat), m_warnings(warnings), m_session(session)
{
}

LogProfileSource LogProfileSource::fromSession(const VyLogSession *session, bool logLoaded,
                                               const QStringList &warnings)
{
    // No session means an unloaded view whatever logLoaded says, with format 1, the given warnings
    // kept, no samples and every time mark at -1.
    if (!session)
        return LogProfileSource(false, 1, warnings, Session());
    Session view;
    // Only the pointer lists are copied; the samples still belong to the session.
    view.samples = session->samples();
    view.solenoidC1 = session->solenoidC1();
    view.solenoidC2 = session->solenoidC2();
    view.startOfDive = session->hadStartOfDive();
    view.diveStartTime = session->startOfDiveTime();
    view.diveEndTime = session->endOfDiveTime();
    view.lastSampleTime = session->lastTime();
    return LogProfileSource(logLoaded, session->loggingFormat(), warnings, view);
}

const LogSample *LogProfileSource::sample(int index) const
{
    // Shared bounds check: for example, index 5 with 5 samples gives null, which each getter below
    // turns into 0, false or an empty flag set.
    if (index < 0 || index >= m_session.samples.size())
        return nullptr;
    return m_session.samples.at(index);
}

const VyLogSolenoidSample *LogProfileSource::solenoid(int controller, int index) const
{
    // Only controllers 1 and 2 have lists; any other number selects none.
    const QList<VyLogSolenoidSample *> *list = controller == 1 ? &m_session.solenoidC1
        : controller == 2                                      ? &m_session.solenoidC2
                                                               : nullptr;
    if (!list || index < 0 || index >= list->size())
        return nullptr;
    return list->at(index);
}

bool LogProfileSource::hasSample(int index) const
{
    return sample(index) != nullptr;
}

double LogProfileSource::sampleTime(int index) const
{
    const LogSample *s = sample(index);
    return s ? s->m_time : 0.0;
}

bool LogProfileSource::isPpo2Sample(int index) const
{
    const LogSample *s = sample(index);
    return s && s->m_sourceRecordType == ppo2RecordType;
}

double LogProfileSource::valueByTraceId(int index, int traceId, bool metric, bool *valid) const
{
    // Defaults stand when the index has no sample: the value 0 with valid set to false.
    bool isValid = false;
    double value = 0.0;
    if (const LogSample *s = sample(index))
        value = s->valueByTraceId(traceId, metric, isValid);
    // valid is optional; a null pointer skips the report.
    if (valid)
        *valid = isValid;
    return value;
}

void LogProfileSource::flagByTraceId(int index, int traceId, bool *first, bool *second) const
{
    // Both bits read false for a missing sample; either output pointer may be null.
    bool firstBit = false;
    bool secondBit = false;
    if (const LogSample *s = sample(index))
        s->flagByTraceId(traceId, firstBit, secondBit);
    if (first)
        *first = firstBit;
    if (second)
        *second = secondBit;
}

quint64 LogProfileSource::errorFlags(int index) const
{
    const LogSample *s = sample(index);
    return s ? s->errorFlags() : 0;
}

quint64 LogProfileSource::statusFlags(int index) const
{
    const LogSample *s = sample(index);
    return s ? s->statusFlags() : 0;
}

int LogProfileSource::solenoidCount(int controller) const
{
    // Unknown controllers count zero solenoid samples, matching solenoid() returning null for
    // them.
    if (controller == 1)
        return int(m_session.solenoidC1.size());
    if (controller == 2)
        return int(m_session.solenoidC2.size());
    return 0;
}

double LogProfileSource::solenoidTime(int controller, int index) const
{
    const VyLogSolenoidSample *s = solenoid(controller, index);
    return s ? s->m_time : 0.0;
}

bool LogProfileSource::solenoidFired(int controller, int index) const
{
    const VyLogSolenoidSample *s = solenoid(controller, index);
    return s && s->m_state;
}
