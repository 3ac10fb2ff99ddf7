#pragma once

#include <QDateTime>
#include <QString>

// The earliest date-time a log may hold: 1 January 2004, 00:00:00.000 local time.
extern const QDateTime LogDateFloor;

// A date-time read from a log line, in the computer's local time, with an explicit valid flag.
// A value read from a corrupt or unset clock is carried along but never used for arithmetic.
class LogDateTime
{
public:
    LogDateTime() = default;

    void clear();

    // The log's fields as stored: the year is the offset from 2000. A date that does not exist, or
    // one before LogDateFloor, leaves the value invalid; a time of day that does not exist reads
    // as midnight.
    void set(int yearOffset, int month, int day, int hour, int minute, int second);

    bool isValid() const { return m_valid; }
    const QDateTime &dateTime() const { return m_dateTime; }

    // "d MMM yyyy h:mm:ss" with English month names, or "Invalid datetime".
    QString toText() const;

    // Whole seconds from `from` to `to`; 0 (and a diagnostic message) unless both are valid.
    static qint64 secondsBetween(const LogDateTime &from, const LogDateTime &to);

    // The local date-time of a wall-clock date and time, resolved the same way whichever Qt
    // version runs: a time inside a daylight-saving gap is read with the offset in force before
    // the gap (so 01:30 on a spring-forward night becomes 02:30), and a time that occurs twice
    // takes its first occurrence. Invalid when the date or time is invalid.
    static QDateTime localDateTime(const QDate &date, const QTime &time);

    QDateTime m_dateTime;
    bool m_valid = false;
};
