#include "auxtabs/controllerlogrows.h"
#include "controllerareafixture.h"

#include <QTest>

using namespace ControllerAreaFixture;

// Reading a controller's logging area, dating the records that carry no date, the listing order
// and the row texts.
class tst_ControllerLogRows : public QObject
{
    Q_OBJECT

private:
    static ControllerLogRows::Records read(const QByteArray &area, int format)
    {
        return ControllerLogRows::readArea(
            int(area.size()), [&area](int p) { return quint8(area.at(p)); }, format);
    }
    static QString dated(const ControllerLogRows::Records &records, int slot)
    {
        const QDateTime when = records[size_t(slot)]->dateTime();
        return when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString();
    }
    static const QDateTime anchor() { return QDateTime(QDate(2020, 2, 1), QTime(10, 0)); }

private slots:
    void readsEverySlot()
    {
        QByteArray area = erasedArea();
        put(area, 3, ppo2(10.5));
        const auto records = read(area, 2);
        QCOMPARE(int(records.size()), Slots);
        QCOMPARE(records[3]->recordIndex(), 3);
        QCOMPARE(records[3]->kind(), 102);
        QCOMPARE(records[895]->kind(), 255);
        // A size that is no multiple of 16: the last record's missing bytes read as 0.
        const auto partial = ControllerLogRows::readArea(
            20, [](int) { return quint8(0xFF); }, 2);
        QCOMPARE(int(partial.size()), 2);
        QCOMPARE(partial[1]->hexText(), QStringLiteral("FFFFFFFF") + QString(24, QLatin1Char('0')));
    }

    // Start of dive in slot 10 at FRC 100 s; PPO2 records 5.5 s and 17.25 s after it; slot 13
    // exactly 12 s after slot 12 ends the chain until the next time-stamped record.
    void reconstructionExample()
    {
        QByteArray area = erasedArea();
        put(area, 10, timeStamped(99, 100.0, 7, anchor()));
        put(area, 11, ppo2(105.5));
        put(area, 12, ppo2(117.25));
        put(area, 13, ppo2(129.25));
        put(area, 14, ppo2(130.0));
        put(area, 15, timeStamped(100, 200.0, 7, anchor().addSecs(100)));
        put(area, 16, ppo2(203.75));
        auto records = read(area, 2);
        QCOMPARE(ControllerLogRows::reconstructDateTimes(records, 2), 10);
        QCOMPARE(dated(records, 10), QStringLiteral("01/02/2020 10:00:00"));
        QCOMPARE(dated(records, 11), QStringLiteral("01/02/2020 10:00:05"));
        QCOMPARE(dated(records, 12), QStringLiteral("01/02/2020 10:00:17"));
        QCOMPARE(dated(records, 13), QString());
        QCOMPARE(dated(records, 14), QString());
        QCOMPARE(dated(records, 15), QStringLiteral("01/02/2020 10:01:40"));
        // 3.75 s after its anchor: truncated to 3 s.
        QCOMPARE(dated(records, 16), QStringLiteral("01/02/2020 10:01:43"));
        // The erased slot after it is far away in counter terms: no date.
        QCOMPARE(dated(records, 17), QString());
    }

    // The gap is measured from the previous dated record, the offset from the anchor.
    void longChainOfShortGaps()
    {
        QByteArray area = erasedArea();
        put(area, 0, timeStamped(99, 1000.0, 1, anchor()));
        for (int i = 1; i <= 50; ++i)
            put(area, i, ppo2(1000.0 + 11 * i));
        auto records = read(area, 1);
        ControllerLogRows::reconstructDateTimes(records, 1);
        QCOMPARE(dated(records, 50), anchor().addSecs(550).toString("dd/MM/yyyy hh:mm:ss"));
    }

    // The area is circular: with the first start of dive in slot 500, a chain alive at slot 895
    // goes on in slots 0, 1, ...; a time-stamped record reached that way gets the computed time.
    void wrapContinuesChain()
    {
        QByteArray area = erasedArea();
        put(area, 500, timeStamped(99, 50.0, 3, anchor()));
        for (int slot = 501; slot < Slots; ++slot)
            put(area, slot, ppo2(50.0 + 0.5 * (slot - 500)));
        const double last = 50.0 + 0.5 * 395; // slot 895
        put(area, 0, ppo2(last + 1));
        put(area, 1, ppo2(last + 2));
        put(area, 2, ppo2(last + 3));
        put(area, 3, timeStamped(104, last + 4, 3, QDateTime(QDate(2021, 7, 7), QTime(7, 7))));
        put(area, 4, ppo2(last + 30)); // too late: the chain ends
        auto records = read(area, 2);
        QCOMPARE(ControllerLogRows::reconstructDateTimes(records, 2), 500);
        const auto expect = [](double offset) {
            return anchor().addSecs(qint64(offset)).toString("dd/MM/yyyy hh:mm:ss");
        };
        QCOMPARE(dated(records, 895), expect(last - 50));
        QCOMPARE(dated(records, 0), expect(last + 1 - 50));
        QCOMPARE(dated(records, 3), expect(last + 4 - 50));
        QCOMPARE(dated(records, 4), QString());

        const QList<int> order = ControllerLogRows::listingOrder(Slots, 500, true);
        QCOMPARE(order.size(), Slots);
        QCOMPARE(order.first(), 500);
        QCOMPARE(order.at(395), 895);
        QCOMPARE(order.at(396), 0);
        QCOMPARE(order.last(), 499);
    }

    // Without a start of dive there is no wrap pass, and resynch records still anchor chains;
    // a start of dive in slot 0 lists from slot 0 either way.
    void noWrapCases()
    {
        QByteArray area = erasedArea();
        put(area, 0, ppo2(10.0));
        put(area, 5, timeStamped(100, 20.0, 2, anchor()));
        put(area, 6, ppo2(22.0));
        put(area, 895, timeStamped(100, 8.0, 2, anchor()));
        auto records = read(area, 2);
        QCOMPARE(ControllerLogRows::reconstructDateTimes(records, 2), -1);
        QCOMPARE(dated(records, 0), QString());
        QCOMPARE(dated(records, 6), QStringLiteral("01/02/2020 10:00:02"));
        QCOMPARE(ControllerLogRows::listingOrder(4, -1, true), QList<int>({0, 1, 2, 3}));
        QCOMPARE(ControllerLogRows::listingOrder(4, 0, true), QList<int>({0, 1, 2, 3}));
        QCOMPARE(ControllerLogRows::listingOrder(4, 2, true), QList<int>({2, 3, 0, 1}));
        QCOMPARE(ControllerLogRows::listingOrder(4, 2, false), QList<int>({0, 1, 2, 3}));
        QVERIFY(ControllerLogRows::listingOrder(0, -1, true).isEmpty());
    }

    // Format 3: only time-stamped records carry a date; their counter is 48 bits wide.
    void format3()
    {
        QByteArray area = erasedArea();
        QByteArray sod = timeStamped(99, 0, 9, anchor(), 3);
        sod.replace(1, 6, QByteArray::fromHex("010000000100"));
        put(area, 0, sod);
        put(area, 1, ppo2(1.0));
        auto records = read(area, 3);
        QCOMPARE(ControllerLogRows::reconstructDateTimes(records, 3), 0);
        QCOMPARE(dated(records, 0), QStringLiteral("01/02/2020 10:00:00"));
        QCOMPARE(dated(records, 1), QString());
        const QStringList cells = ControllerLogRows::rowTexts(*records[0], false);
        QCOMPARE(cells.at(1), QStringLiteral("1048576.000"));
        QCOMPARE(cells.at(3), QStringLiteral("9"));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("showData");
        QTest::addColumn<QStringList>("cells");
        const QStringList empty11(11);
        QTest::newRow("sensor") << ppo2(1234.5) << false
                                << QStringList {"7",    "1234.500", "PPO2", "",    "",    "1.30",
                                                "1.28", "1.31",     "1.30", "3.7", "3.6", "0x0A",
                                                "0x01", "0x02",     "0x03", "0x0F"};
        QTest::newRow("start of dive")
            << timeStamped(99, 100, 513, anchor()) << false
            << (QStringList {"7", "100.000", "SOD", "513", "01/02/2020 10:00:00"} + empty11);
        QTest::newRow("end of dive, data")
            << timeStamped(104, 1, 2, anchor()) << true
            << (QStringList {"7", "1.000", "EOD", "680010000000020102140A0000000000", "2",
                             "01/02/2020 10:00:00"}
                + empty11);
        QTest::newRow("impossible date")
            << timeStamped(100, 2, 1, QDateTime()) << false
            << (QStringList {"7", "2.000", "Resynch", "1", ""} + empty11);
        QTest::newRow("erased") << QByteArray(16, char(0xFF)) << true
                                << (QStringList {"7", "", "", QString(32, QLatin1Char('F')), "", ""}
                                    + empty11);
        QTest::newRow("kind 101") << otherKind(101, 3) << false
                                  << (QStringList {"7", "", "", "", ""} + empty11);
    }
    void rowTexts()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, showData);
        QFETCH(QStringList, cells);
        ControllerLogRecord decoded(7, 2);
        for (int i = 0; i < 16; ++i)
            decoded.setByte(i, quint8(record.at(i)));
        decoded.decode();
        const QStringList texts = ControllerLogRows::rowTexts(decoded, showData);
        QCOMPARE(texts, cells);
        QCOMPARE(texts.size(), ControllerLogRows::columnTitles(showData, "Record").size());
    }
};

QTEST_GUILESS_MAIN(tst_ControllerLogRows)
#include "tst_controllerlogrows.moc"
