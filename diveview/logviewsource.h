#ifndef VY_DIVEVIEW_LOGVIEWSOURCE_H
#define VY_DIVEVIEW_LOGVIEWSOURCE_H

#include "diveview/viewsample.h"

class VyLog;
class VyLogSession;

// The replica's and the panel's view of a loaded log's current session. Keeps pointers only: the
// log must stay on show while it is read.
class LogViewSource : public ViewSource
{
public:
    explicit LogViewSource(const VyLogSession *session = nullptr) : m_session(session) { }

    int sampleCount() const override;
    int sampleIndexAtTime(double seconds) const override;
    bool sampleAt(int index, ViewSample *sample) const override;
    int findDiluent(int o2Percent, int hePercent) const override;

    // The handset facts of a log (firmware, display kind, system-information bits).
    static DisplayUnit displayUnit(const VyLog &log);

private:
    const VyLogSession *m_session;
};

#endif // VY_DIVEVIEW_LOGVIEWSOURCE_H
