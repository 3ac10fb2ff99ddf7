/*
 * Checks LogBookLayout and BoundedBytes in the Europe/Berlin time zone. localDateTime turns
 * handset date fields into a local QDateTime. BoundedBytes reads bytes and big-endian words from a
 * buffer and gives zeros outside it, and decodeLayout1 and decodeLayout2 read an entry through it
 * at a byte offset.
 */
#include "logmodel/boundedbytes.h"
#include "logmodel/logbookentry.h"
#include "tests/support/timezones.h"

#include <QtTest>

#include <ctime>
#include <vector>

// Runs in a time zone with daylight saving, so that handset times which the clock change skips
// or repeats are exercised.
class tst_LogBookEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VY_SKIP_WITHOUT_TIME_ZONE("Europe/Berlin");
        // TZ is set and tzset called so local time follows Berlin; the check confirms summer time
        // is UTC+2.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QVERIFY(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc() == 7200);
    }

    void localDateTime_data()
    {
        QTest::addColumn<QList<int>>("fields"); // year, month, day, hour, minute, second
        QTest::addColumn<QDateTime>("utc"); // invalid: no date-time
        QTest::newRow("winter") << QList<int> {2024, 1, 15, 10, 0, 0}
                                << QDateTime(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC);
        QTest::newRow("summer") << QList<int> {2024, 7, 15, 10, 0, 0}
                                << QDateTime(QDate(2024, 7, 15), QTime(8, 0), Qt::UTC);
        // 02:30 on 31 March 2024 does not exist; read with the winter offset it is 01:30 UTC.
        QTest::newRow("skipped by the clock change")
            << QList<int> {2024, 3, 31, 2, 30, 0}
            << QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
        // 03:00 is already summer time, UTC+2, so it is 01:00 UTC, earlier than the skipped 02:30
        // read above.
        QTest::newRow("just after the change")
            << QList<int> {2024, 3, 31, 3, 0, 0}
            << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
        // Fields outside the calendar or the clock give an invalid date-time, not one rolled over
        // into the next day or month.
        QTest::newRow("no 30 February") << QList<int> {2024, 2, 30, 10, 0, 0} << QDateTime();
        QTest::newRow("hour 24") << QList<int> {2024, 3, 5, 24, 0, 0} << QDateTime();
        QTest::newRow("minute 60") << QList<int> {2024, 3, 5, 10, 60, 0} << QDateTime();
        QTest::newRow("month 0") << QList<int> {2024, 0, 5, 10, 0, 0} << QDateTime();
    }

    void localDateTime()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QDateTime, utc);
        const QDateTime result = LogBookLayout::localDateTime(fields[0], fields[1], fields[2],
                                                              fields[3], fields[4], fields[5]);
        QCOMPARE(result.isValid(), utc.isValid());
        if (utc.isValid()) {
            // Compared in UTC, so the offset chosen is what is tested; the result itself must stay
            // in local time.
            QCOMPARE(result.toUTC(), utc);
            QCOMPARE(result.timeSpec(), Qt::LocalTime);
        }
    }

    void boundedBytes()
    {
        const unsigned char data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
        const BoundedBytes bytes(data, 5);
        QCOMPARE(bytes.at(-1), (unsigned char)0);
        QCOMPARE(bytes.at(4), (unsigned char)0x9A);
        QCOMPARE(bytes.at(5), (unsigned char)0);
        // Words are read big-endian with zeros past the end: u16 at 4 is 9A then 00, giving
        // 0x9A00.
        QCOMPARE(bytes.u16(4), 0x9A00);
        QCOMPARE(bytes.u32(1), quint32(0x3456789A));
        QCOMPARE(bytes.u32(3), quint32(0x789A0000));
        QCOMPARE(bytes.hexText(3, 4), QStringLiteral("789A0000"));
        // A negative count gives empty text.
        QCOMPARE(bytes.hexText(0, -2), QString());
        // A null pointer gives an empty buffer, whatever size is passed.
        const BoundedBytes none(nullptr, 100);
        QCOMPARE(none.size(), 0);
        QCOMPARE(none.at(0), (unsigned char)0);
    }

    void entryRunningOffTheEnd()
    {
        // An entry that starts inside the buffer and ends beyond it reads zeros for the rest.
        std::vector<unsigned char> data(40, 0);
        data[32] = 0x70;
        data[33] = 0x01;
        data[34] = 0x02;
        LogBookEntry entry;
        // A layout 2 entry spans 32 bytes here, so the 8 bytes left from offset 32 are followed by
        // 24 zero bytes in rawText.
        QVERIFY(
            LogBookLayout::decodeLayout2(BoundedBytes(data.data(), int(data.size())), 32, entry));
        // The dive number is bytes 33-34 read big-endian, 0x0102.
        QCOMPARE(entry.diveNumber, 0x102);
        QCOMPARE(entry.durationSeconds, 0);
        QCOMPARE(entry.rawText, QStringLiteral("700102") + QString(58, u'0'));
        QVERIFY(!entry.startDateTime.isValid());

        LogBookEntry empty;
        // An offset past the end gives false, yet rawText still holds 16 zero bytes.
        QVERIFY(!LogBookLayout::decodeLayout1(BoundedBytes(data.data(), int(data.size())), 1000,
                                              empty));
        QCOMPARE(empty.rawText, QString(32, u'0'));
    }
};

QTEST_GUILESS_MAIN(tst_LogBookEntry)
#include "tst_logbookentry.moc"
