#ifndef VY_DIVEVIEW_DIVEVIEWLOG_H
#define VY_DIVEVIEW_DIVEVIEWLOG_H

#include "diveview/logprofilesource.h"
#include "diveview/logviewsource.h"

#include <QSharedPointer>

class VyLog;

// The log the dive view draws, held alive from one chart rebuild to the next, with the chart's
// and the readouts' views of its current session. The window may show another log before it
// asks for the rebuild; until then the views keep reading the log they were built from.
class DiveViewLog
{
public:
    // Takes `log` (null for none) and its current session; `loaded` is the window's log-loaded
    // flag.
    void show(const QSharedPointer<VyLog> &log, bool loaded);

    const VyLog *log() const { return m_log.data(); }
    const LogProfileSource &profile() const { return m_profile; }
    // Null when no log is drawn.
    const ViewSource *samples() const { return m_log ? &m_samples : nullptr; }
    const DisplayUnit &unit() const { return m_unit; }
    // The alarm mask of the whole dive.
    quint64 alarmMask() const;

private:
    QSharedPointer<VyLog> m_log;
    LogProfileSource m_profile;
    LogViewSource m_samples;
    DisplayUnit m_unit;
};

#endif // VY_DIVEVIEW_DIVEVIEWLOG_H
