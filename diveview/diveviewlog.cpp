/*
 * Holds the shown log alive and rebuilds the profile, sample and unit views from its current
 * session, or empties all three when given none.
 */
#include "diveview/diveviewlog.h"

#include "logmodel/vylog.h"

void DiveViewLog::show(const QSharedPointer<VyLog> &log, bool loaded)
{
    m_log = log;
    if (!log) {
        m_profile = LogProfileSource();
        m_samples = LogViewSource();
        m_unit = DisplayUnit();
        return;
    }
    m_profile = LogProfileSource::fromSession(log->currentSession(), loaded, log->warnings());
    m_samples = LogViewSource(log->currentSession());
    m_unit = LogViewSource::displayUnit(*log);
}

quint64 DiveViewLog::alarmMask() const
{
    // No log held gives a mask of zero.
    return m_log ? m_log->information().alarmMask() : 0;
}
