#pragma once

#include "logmodel/logdatetime.h"

// What the default-session choice knows of one session: its four date-times, the numbers of its
// last dive header, its duration and the scores it earns. A plain value, built for every session
// of a log while the session to show first is chosen.
class SessionSummary
{
public:
    SessionSummary(int index, const LogDateTime &powerOn, const LogDateTime &startOfDive,
                   const LogDateTime &endOfDive, const LogDateTime &powerOff, int sodDiveNumber,
                   int sodSequence, int eodDiveNumber, int eodSequence, int eodDiveTime,
                   double maxDepth);
    SessionSummary(const SessionSummary &other);
    SessionSummary &operator=(const SessionSummary &other);

    // Stores the sum of the seven scores in m_total.
    void totalScore();

    // True when a's start of dive is later than b's; an invalid start is earlier than every valid
    // one and equal to every invalid one.
    static bool startsLater(const SessionSummary &a, const SessionSummary &b);

    int m_index = 0;
    LogDateTime m_powerOnDateTime;
    LogDateTime m_startOfDiveDateTime;
    LogDateTime m_endOfDiveDateTime;
    LogDateTime m_powerOffDateTime;
    int m_sodDiveNumber = -1;
    int m_sodSequence = -1;
    int m_eodDiveNumber = -1;
    int m_eodSequence = -1;
    int m_eodDiveTime = -1;
    double m_maxDepth = -1.0;
    int m_duration = 0; // seconds

    int m_dateRank = 0;
    int m_durationRank = 0;
    int m_completed = 0;
    int m_longDive = 0;
    int m_total = 0;
    int m_diveNumberMatch = 0;
    int m_diveTimeMatch = 0;
    int m_depthMatch = 0;

private:
    // The duration follows from the date-times, or from the End of Dive dive time when the start
    // of the dive is unknown.
    void deriveDuration();
};
