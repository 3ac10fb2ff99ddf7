#include "logmodel/logdatetime.h"

#include <QDebug>
#include <QLocale>

namespace {

constexpr int BaseYear = 2000;
constexpr qint64 SecondsPerDay = 86400;

// The local UTC offset in force at an instant (seconds since the epoch): how far the local
// clock's reading is ahead of UTC then. Read from the local date and time, since a local
// QDateTime's own offsetFromUtc converts its reading back to UTC a second time.
int localOffsetAt(qint64 secondsSinceEpoch)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
    if (!local.isValid())
        return 0;
    return int(QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch()
               - secondsSinceEpoch);
}

} // namespace

const QDateTime LogDateFloor = LogDateTime::localDateTime(QDate(2004, 1, 1), QTime(0, 0));

QDateTime LogDateTime::localDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();

    // The wall-clock reading taken as if it were UTC. The instant we look for lies within a day of
    // it, and zone transitions are months apart, so the offsets a day before and a day after are
    // the offsets on either side of any transition near this reading.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const int offsetBefore = localOffsetAt(wall - SecondsPerDay);
    const int offsetAfter = localOffsetAt(wall + SecondsPerDay);
    const qint64 early = wall - offsetBefore;
    const qint64 late = wall - offsetAfter;
    // The same offset on both sides: no transition lies near, and the reading names one instant.
    if (early == late)
        return QDateTime::fromSecsSinceEpoch(early, Qt::LocalTime);

    const auto readsAsWall
        = [wall](qint64 instant) { return instant + localOffsetAt(instant) == wall; };
    qint64 instant = early;
    if (!readsAsWall(early)) {
        // Either only the second reading exists, or the time lies in a gap, where it is read with
        // the offset before the gap (the first candidate).
        if (readsAsWall(late))
            instant = late;
    } else if (readsAsWall(late) && late < early) {
        instant = late;
    }
    return QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime);
}

void LogDateTime::clear()
{
    m_dateTime = QDateTime();
    m_valid = false;
}

void LogDateTime::set(int yearOffset, int month, int day, int hour, int minute, int second)
{
    const QDate date(BaseYear + yearOffset, month, day);
    QTime time(hour, minute, second, 0);
    if (!time.isValid())
        time = QTime(0, 0);
    const QDateTime value = localDateTime(date, time);
    if (value.isValid() && value >= LogDateFloor) {
        m_dateTime = value;
        m_valid = true;
        return;
    }
    qDebug().noquote() << "Invalid log datetime:" << yearOffset << month << day << hour << minute
                       << second;
    m_dateTime = QDateTime();
    m_valid = false;
}

QString LogDateTime::toText() const
{
    if (!m_valid)
        return QStringLiteral("Invalid datetime");
    return QLocale::c().toString(m_dateTime, QStringLiteral("d MMM yyyy h:mm:ss"));
}

qint64 LogDateTime::secondsBetween(const LogDateTime &from, const LogDateTime &to)
{
    if (!from.m_valid || !to.m_valid) {
        qDebug() << "Cannot calculate seconds between invalid datetimes";
        return 0;
    }
    return from.m_dateTime.secsTo(to.m_dateTime);
}
