/*
 * Builds the per-session record that the default-session choice scores, and copies it by value.
 * The constructor and each assignment recompute m_duration from the copied date-times and End of
 * Dive dive time, so it is never copied on its own. The seven score fields are filled from outside
 * and summed by totalScore. startsLater, used as a comparator, puts later starts before earlier
 * ones and sessions without a start last.
 */
#include "logmodel/sessionsummary.h"

SessionSummary::SessionSummary(int index, const LogDateTime &powerOn,
                               const LogDateTime &startOfDive, const LogDateTime &endOfDive,
                               const LogDateTime &powerOff, int sodDiveNumber, int sodSequence,
                               int eodDiveNumber, int eodSequence, int eodDiveTime, double maxDepth)
    : m_index(index),
      m_powerOnDateTime(powerOn),
      m_startOfDiveDateTime(startOfDive),
      m_endOfDiveDateTime(endOfDive),
      m_powerOffDateTime(powerOff),
      m_sodDiveNumber(sodDiveNumber),
      m_sodSequence(sodSequence),
      m_eodDiveNumber(eodDiveNumber),
      m_eodSequence(eodSequence),
      m_eodDiveTime(eodDiveTime),
      m_maxDepth(maxDepth)
{
    deriveDuration();
}

// Members first take their in-class defaults, then operator= overwrites every stored field and
// derives the duration again.
SessionSummary::SessionSummary(const SessionSummary &other)
{
    *this = other;
}

SessionSummary &SessionSummary::operator=(const SessionSummary &other)
{
    // Self-assignment leaves everything as it is, duration included.
    if (this == &other)
        return *this;
    m_index = other.m_index;
    m_powerOnDateTime = other.m_powerOnDateTime;
    m_startOfDiveDateTime = other.m_startOfDiveDateTime;
    m_endOfDiveDateTime = other.m_endOfDiveDateTime;
    m_powerOffDateTime = other.m_powerOffDateTime;
    m_sodDiveNumber = other.m_sodDiveNumber;
    m_sodSequence = other.m_sodSequence;
    m_eodDiveNumber = other.m_eodDiveNumber;
    m_eodSequence = other.m_eodSequence;
    m_eodDiveTime = other.m_eodDiveTime;
    m_maxDepth = other.m_maxDepth;
    m_dateRank = other.m_dateRank;
    m_durationRank = other.m_durationRank;
    m_completed = other.m_completed;
    m_longDive = other.m_longDive;
    m_total = other.m_total;
    m_diveNumberMatch = other.m_diveNumberMatch;
    m_diveTimeMatch = other.m_diveTimeMatch;
    m_depthMatch = other.m_depthMatch;
    // m_duration is derived rather than copied; the same inputs give the source's value.
    deriveDuration();
    return *this;
}

void SessionSummary::deriveDuration()
{
    // Without a start there is nothing to measure from, so the End of Dive dive time is used as it
    // stands, negative values included.
    if (!m_startOfDiveDateTime.isValid()) {
        m_duration = m_eodDiveTime;
        return;
    }
    // The End of Dive time is preferred; the power-off time serves when it is missing. For
    // example, a start of 10:00:00 with no End of Dive and a power-off at 10:45:30 gives the 2730
    // seconds between them.
    const LogDateTime &end
        = m_endOfDiveDateTime.isValid() ? m_endOfDiveDateTime : m_powerOffDateTime;
    // No end at all gives 0.
    m_duration = end.isValid() ? int(LogDateTime::secondsBetween(m_startOfDiveDateTime, end)) : 0;
}

void SessionSummary::totalScore()
{
    // m_total is not among the terms, so calling this again gives the same sum.
    m_total = m_dateRank + m_durationRank + m_completed + m_longDive + m_diveNumberMatch
        + m_diveTimeMatch + m_depthMatch;
}

bool SessionSummary::startsLater(const SessionSummary &a, const SessionSummary &b)
{
    const bool aValid = a.m_startOfDiveDateTime.isValid();
    const bool bValid = b.m_startOfDiveDateTime.isValid();
    // An invalid a is never later, even against an invalid b, which keeps the order strict.
    if (!aValid)
        return false;
    if (!bValid)
        return true;
    return a.m_startOfDiveDateTime.dateTime() > b.m_startOfDiveDateTime.dateTime();
}
