/*
 * Checks LogDateTime, which turns six logged fields (year counted from 2000, then month, day,
 * hour, minute and second) into a local QDateTime, its text and the seconds between two values.
 * Table rows drive set() and toText() through accepted and rejected fields. The daylight-saving
 * tests switch the process to a named zone with ScopedTimeZone, so readings that fall in a clock
 * gap or a repeated hour can be checked against fixed UTC instants. readingsNameTheirFirstInstant
 * checks LogDateTime::localDateTime against a brute-force search over a whole year. Zone and
 * locale changes are put back when a test ends, including when a comparison fails.
 */
#include "logmodel/logdatetime.h"
#include "tests/support/timezones.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace {

// Switches the process's local time zone for one test and back afterwards.
class ScopedTimeZone
{
public:
    // TZ is captured before it is changed, so the destructor can put back whatever zone the
    // process ran with.
    explicit ScopedTimeZone(const QByteArray &zone) : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C runtime reread TZ; without it, local-time conversions could go on
        // using the zone read earlier.
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_previous);
        // TZ is reread here too, so tests after this one see the restored zone rather than the one
        // set here.
        tzset();
    }

private:
    QByteArray m_previous;
};

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class TestLogDateTime : public QObject
{
    Q_OBJECT

private slots:
    void set_data();
    void set();
    void invalidDateWritesMessage();
    void clearAndCopy();
    void toText_data();
    void toText();
    void secondsBetween();
    void daylightSaving_data();
    void daylightSaving();
    void secondsAcrossDaylightSaving();
    void readingsNameTheirFirstInstant_data();
    void readingsNameTheirFirstInstant();
    void germanLocaleGivesSameText();
};

// Rows cover the lower limit (the first second of 2004 is accepted, the second before it is not),
// impossible dates and out-of-range hours and minutes. Hour 24 and minute 60 are both accepted,
// and the whole time becomes 00:00 of the same date: 10:60 on 5 March reads as 00:00 on 5 March,
// not 11:00. The top year field of 255 gives 2255.
void TestLogDateTime::set_data()
{
    QTest::addColumn<QList<int>>("fields"); // year - 2000, month, day, hour, minute, second
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("exactly the floor")
        << QList<int> {4, 1, 1, 0, 0, 0} << true << QDateTime(QDate(2004, 1, 1), QTime(0, 0));
    QTest::newRow("one second before the floor")
        << QList<int> {3, 12, 31, 23, 59, 59} << false << QDateTime();
    QTest::newRow("30 February") << QList<int> {24, 2, 30, 10, 0, 0} << false << QDateTime();
    QTest::newRow("leap day") << QList<int> {24, 2, 29, 10, 0, 0} << true
                              << QDateTime(QDate(2024, 2, 29), QTime(10, 0));
    QTest::newRow("hour 24 reads as midnight")
        << QList<int> {24, 3, 5, 24, 0, 0} << true << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("minute 60 reads as midnight")
        << QList<int> {24, 3, 5, 10, 60, 0} << true << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    QTest::newRow("month 0") << QList<int> {24, 0, 5, 10, 0, 0} << false << QDateTime();
    QTest::newRow("month 13") << QList<int> {24, 13, 5, 10, 0, 0} << false << QDateTime();
    QTest::newRow("day 0") << QList<int> {24, 3, 0, 10, 0, 0} << false << QDateTime();
    QTest::newRow("year byte 255") << QList<int> {255, 12, 31, 23, 59, 59} << true
                                   << QDateTime(QDate(2255, 12, 31), QTime(23, 59, 59));
}

// Each row checks that isValid(), the stored QDateTime and its null state agree, so a rejected set
// leaves a null QDateTime rather than part of one.
void TestLogDateTime::set()
{
    QFETCH(QList<int>, fields);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);

    LogDateTime value;
    value.set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    QCOMPARE(value.isValid(), valid);
    QCOMPARE(value.dateTime(), expected);
    QCOMPARE(value.dateTime().isNull(), !valid);
}

// A valid value is set first, to show that a later rejected set drops it instead of keeping the
// old time. ignoreMessage hides the debug line and also fails the test if the line is not written.
// The message lists the fields as they were passed, in set()'s order.
void TestLogDateTime::invalidDateWritesMessage()
{
    LogDateTime value;
    value.set(21, 3, 5, 9, 7, 3);
    QVERIFY(value.isValid());
    QTest::ignoreMessage(QtDebugMsg, "Invalid log datetime: 24 2 30 10 0 0");
    value.set(24, 2, 30, 10, 0, 0);
    QVERIFY(!value.isValid());
    QVERIFY(value.dateTime().isNull());
}

// A default LogDateTime is invalid with a null time. The copy taken before clear() keeps its time,
// so a copy does not share state with its source.
void TestLogDateTime::clearAndCopy()
{
    LogDateTime value;
    QVERIFY(!value.isValid());
    QVERIFY(value.dateTime().isNull());
    value.set(24, 3, 5, 9, 7, 3);
    const LogDateTime copy = value;
    value.clear();
    QVERIFY(!value.isValid());
    QVERIFY(value.dateTime().isNull());
    QVERIFY(copy.isValid());
    QCOMPARE(copy.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
}

// toText writes the day and the hour without a leading zero, minutes and seconds with two digits,
// and an abbreviated English month: 9:07:03 on 5 March 2024 prints as "5 Mar 2024 9:07:03". A
// rejected value prints "Invalid datetime".
void TestLogDateTime::toText_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QString>("text");

    QTest::newRow("single digits") << QList<int> {24, 3, 5, 9, 7, 3} << "5 Mar 2024 9:07:03";
    QTest::newRow("two digits") << QList<int> {21, 12, 25, 23, 59, 59} << "25 Dec 2021 23:59:59";
    QTest::newRow("invalid") << QList<int> {3, 1, 1, 0, 0, 0} << "Invalid datetime";
}

void TestLogDateTime::toText()
{
    QFETCH(QList<int>, fields);
    QFETCH(QString, text);

    LogDateTime value;
    value.set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    QCOMPARE(value.toText(), text);
    // Clearing a valid value must give the same text as a value that was never valid.
    value.clear();
    QCOMPARE(value.toText(), QStringLiteral("Invalid datetime"));
}

// secondsBetween(a, b) counts from a to b, so the result is negative when b is earlier: 10:00 to
// 9:59 gives -60 and the reverse gives 60.
void TestLogDateTime::secondsBetween()
{
    LogDateTime ten;
    ten.set(24, 3, 5, 10, 0, 0);
    LogDateTime nineFiftyNine;
    nineFiftyNine.set(24, 3, 5, 9, 59, 0);
    QCOMPARE(LogDateTime::secondsBetween(ten, nineFiftyNine), qint64(-60));
    QCOMPARE(LogDateTime::secondsBetween(nineFiftyNine, ten), qint64(60));

    // An invalid value on either side gives 0 and one debug line per call, which is why the
    // ignored message is registered again before each call.
    LogDateTime invalid;
    QTest::ignoreMessage(QtDebugMsg, "Cannot calculate seconds between invalid datetimes");
    QCOMPARE(LogDateTime::secondsBetween(invalid, ten), qint64(0));
    QTest::ignoreMessage(QtDebugMsg, "Cannot calculate seconds between invalid datetimes");
    QCOMPARE(LogDateTime::secondsBetween(ten, invalid), qint64(0));
}

// Each row gives the logged fields, the UTC instant they must name in London and the text toText
// prints for them. After the gap, 02:00 BST is 01:00 UTC; in summer 12:00 BST is 11:00 UTC; in
// winter local time and UTC agree.
void TestLogDateTime::daylightSaving_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("text");

    // 31 March 2024: London clocks go from 01:00 GMT to 02:00 BST. A time inside the gap is read
    // with the offset before it (GMT) and so lands after the gap.
    QTest::newRow("spring gap") << QList<int> {24, 3, 31, 1, 30, 0} << utc(2024, 3, 31, 1, 30)
                                << "31 Mar 2024 2:30:00";
    // One second before the gap the clock is still on GMT, so the reading and its UTC instant are
    // the same.
    QTest::newRow("spring before gap") << QList<int> {24, 3, 31, 0, 59, 59}
                                       << utc(2024, 3, 31, 0, 59, 59) << "31 Mar 2024 0:59:59";
    QTest::newRow("spring after gap")
        << QList<int> {24, 3, 31, 2, 0, 0} << utc(2024, 3, 31, 1, 0) << "31 Mar 2024 2:00:00";
    // 27 October 2024: 02:00 BST becomes 01:00 GMT, so 01:30 happens twice; the first one counts.
    QTest::newRow("autumn repeated hour")
        << QList<int> {24, 10, 27, 1, 30, 0} << utc(2024, 10, 27, 0, 30) << "27 Oct 2024 1:30:00";
    // By 02:30 the repeated hour is over and the clock is back on GMT, so local time and UTC
    // agree.
    QTest::newRow("autumn after overlap")
        << QList<int> {24, 10, 27, 2, 30, 0} << utc(2024, 10, 27, 2, 30) << "27 Oct 2024 2:30:00";
    QTest::newRow("summer") << QList<int> {24, 7, 1, 12, 0, 0} << utc(2024, 7, 1, 11, 0)
                            << "1 Jul 2024 12:00:00";
    QTest::newRow("winter") << QList<int> {24, 1, 15, 12, 0, 0} << utc(2024, 1, 15, 12, 0)
                            << "15 Jan 2024 12:00:00";
}

// The text comparison shows that toText prints the wall time of the instant chosen, so a reading
// inside the gap prints one hour later than it was logged.
void TestLogDateTime::daylightSaving()
{
    QFETCH(QList<int>, fields);
    QFETCH(QDateTime, instant);
    QFETCH(QString, text);

    VY_SKIP_WITHOUT_TIME_ZONE("Europe/London");
    // The zone is switched only after the skip check. The guard lives to the end of the function,
    // so set() and both comparisons run in London time.
    ScopedTimeZone london("Europe/London");
    LogDateTime value;
    value.set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    QVERIFY(value.isValid());
    QCOMPARE(value.dateTime().toUTC(), instant);
    QCOMPARE(value.toText(), text);
}

void TestLogDateTime::secondsAcrossDaylightSaving()
{
    VY_SKIP_WITHOUT_TIME_ZONE("Europe/London");
    ScopedTimeZone london("Europe/London");
    // Midnight to 03:00 on the spring-forward night is two hours of real time; on the autumn
    // night it is four.
    LogDateTime springStart;
    springStart.set(24, 3, 31, 0, 0, 0);
    LogDateTime springEnd;
    springEnd.set(24, 3, 31, 3, 0, 0);
    // Converted through the zone, the spring pair runs from 00:00 to 02:00 UTC, which is 7200
    // seconds.
    QCOMPARE(LogDateTime::secondsBetween(springStart, springEnd), qint64(2 * 3600));

    LogDateTime autumnStart;
    autumnStart.set(24, 10, 27, 0, 0, 0);
    LogDateTime autumnEnd;
    autumnEnd.set(24, 10, 27, 3, 0, 0);
    // The autumn pair runs from 23:00 UTC the day before (midnight BST) to 03:00 UTC (03:00 GMT),
    // which is 14400 seconds.
    QCOMPARE(LogDateTime::secondsBetween(autumnStart, autumnEnd), qint64(4 * 3600));
}

// Lord Howe changes by half an hour, so the search also meets offsets that are not whole hours.
// London gives a full-hour gap and a full-hour repeat.
void TestLogDateTime::readingsNameTheirFirstInstant_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QList<QDate>>("transitions");
    QTest::newRow("London, an hour")
        << QByteArray("Europe/London") << QList<QDate> {QDate(2024, 3, 31), QDate(2024, 10, 27)};
    QTest::newRow("Lord Howe, half an hour")
        << QByteArray("Australia/Lord_Howe")
        << QList<QDate> {QDate(2024, 4, 7), QDate(2024, 10, 6)};
}

// Wall readings through a year, closely around its clock changes, each checked against a search
// of every instant within 15 hours of the reading (offsets are whole quarter hours): the first
// instant whose local reading it is, or in a gap the reading taken with the offset before it.
void TestLogDateTime::readingsNameTheirFirstInstant()
{
    QFETCH(QByteArray, zone);
    QFETCH(QList<QDate>, transitions);
    VY_SKIP_WITHOUT_TIME_ZONE(zone);
    ScopedTimeZone scoped(zone);

    // Readings are UTC QDateTimes used only for their date and time fields, as wall-clock readings
    // in the scoped zone. There is one every six hours through 2024 (1464 readings, since it is a
    // leap year), then one every quarter hour for three days from the day before each change,
    // which adds 288 per change.
    QList<QDateTime> readings;
    for (QDateTime at = utc(2024, 1, 1, 0, 0); at.date().year() == 2024; at = at.addSecs(6 * 3600))
        readings << at;
    for (const QDate &day : std::as_const(transitions)) {
        const QDateTime from(day.addDays(-1), QTime(0, 0), Qt::UTC);
        for (QDateTime at = from; at < from.addDays(3); at = at.addSecs(15 * 60))
            readings << at;
    }

    constexpr qint64 QuarterHour = 15 * 60;
    int gaps = 0;
    int repeats = 0;
    for (const QDateTime &reading : std::as_const(readings)) {
        // wall counts the reading's fields as if they were UTC; the candidate instants and the
        // answer for a gap are both worked out from it.
        const qint64 wall = reading.toSecsSinceEpoch();
        QList<qint64> named;
        for (qint64 instant = wall - 60 * QuarterHour; instant <= wall + 60 * QuarterHour;
             instant += QuarterHour) {
            // Converting each candidate back to local time and comparing date and time finds every
            // instant whose local reading is this one. Two matches mean a repeated reading; none
            // means a gap.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime);
            if (local.date() == reading.date() && local.time() == reading.time())
                named << instant;
        }
        qint64 expected = 0;
        if (named.isEmpty()) {
            ++gaps;
            // In a gap no instant has this reading, so the reading is taken with the offset in
            // force a day earlier. In London on 31 March that offset is 0, so 01:30 names 01:30
            // UTC.
            expected
                = wall - QDateTime::fromSecsSinceEpoch(wall - 86400, Qt::LocalTime).offsetFromUtc();
        } else {
            repeats += named.size() > 1 ? 1 : 0;
            // Candidates are collected from the earliest, so first() is the earlier instant of a
            // repeated hour: 01:30 on 27 October in London names 00:30 UTC, not 01:30 UTC.
            expected = named.first();
        }
        const QDateTime found = LogDateTime::localDateTime(reading.date(), reading.time());
        // The failure text gives the reading and the UTC instant found, so one wrong reading can
        // be found among the thousands checked.
        QVERIFY2(found.isValid() && found.toSecsSinceEpoch() == expected,
                 qPrintable(reading.toString(Qt::ISODate) + QStringLiteral(" read as ")
                            + found.toUTC().toString(Qt::ISODate)));
    }
    // Both kinds of change were met.
    QVERIFY(gaps > 0);
    // If the zone did not take effect and local time had no clock changes, every reading would
    // still pass. These counts make sure a gap and a repeated reading were both actually met.
    QVERIFY(repeats > 0);
}

// toText does not follow the default QLocale: a value made while the default is German prints the
// same English month as one made before. The default is put back before comparing, so a failing
// comparison does not leave it German for later tests.
void TestLogDateTime::germanLocaleGivesSameText()
{
    LogDateTime value;
    value.set(24, 3, 5, 9, 7, 3);
    const QString english = value.toText();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogDateTime german;
    german.set(24, 3, 5, 9, 7, 3);
    const QString text = german.toText();
    QLocale::setDefault(previous);
    QCOMPARE(text, english);
    QCOMPARE(text, QStringLiteral("5 Mar 2024 9:07:03"));
}

QTEST_GUILESS_MAIN(TestLogDateTime)
#include "tst_logdatetime.moc"
