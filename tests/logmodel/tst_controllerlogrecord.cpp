/*
 * Checks ControllerLogRecord, one 16-byte controller log record: bytes are set one at a time with
 * setByte, and decode() then derives the kind, counter seconds, dive number, date and sensor
 * values following the logging format given at construction. The record helper builds a decoded
 * record from hex text, and the tests compare each derived field and the hex text read back.
 */
#include "logmodel/controllerlogrecord.h"

#include <QtTest>

namespace {

// A record from 16 bytes given as hex text (blanks allowed between groups).
ControllerLogRecord record(const QString &hex, int loggingFormat, int index = 0)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    ControllerLogRecord r(index, loggingFormat);
    // setByte refuses indexes past 15, so longer text gets no more than 16 bytes.
    for (int i = 0; i < bytes.size(); ++i)
        r.setByte(i, quint8(bytes.at(i)));
    r.decode();
    return r;
}

QString dateTimeText(const QDateTime &dateTime)
{
    // Maps an invalid date to "invalid" so rows can state "no date" as text.
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : QStringLiteral("invalid");
}

} // namespace

class tst_ControllerLogRecord : public QObject
{
    Q_OBJECT

private slots:
    void freshRecord()
    {
        ControllerLogRecord r(7, 2);
        QCOMPARE(r.recordIndex(), 7);
        QCOMPARE(r.loggingFormat(), 2);
        QCOMPARE(r.hexText(), QString(32, u'0'));
        // Without decode(), the date is null, not just invalid.
        QVERIFY(r.dateTime().isNull());
        QCOMPARE(r.kind(), 0);
        QCOMPARE(r.frcSeconds(), 0.0);
    }

    void setByteBounds()
    {
        ControllerLogRecord r(0, 1);
        // Indexes outside 0-15 are refused and leave the bytes unchanged.
        QVERIFY(!r.setByte(16, 0xAB));
        QVERIFY(!r.setByte(-1, 0xAB));
        QCOMPARE(r.hexText(), QString(32, u'0'));
        QVERIFY(r.setByte(15, 0xAB));
        QVERIFY(r.setByte(0, 0x0c));
        QCOMPARE(r.hexText(), QStringLiteral("0C0000000000000000000000000000AB"));
    }

    void decode_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("frc");
        QTest::addColumn<int>("diveNumber");
        QTest::addColumn<QString>("dateTime");

        // Kind is byte 0 (0x63 = 99); the counter 0x00001000 / 4096 = 1.0 s; dive number 0x019C =
        // 412; the date bytes read day, month, year, then hour, minute, second.
        QTest::newRow("start of dive, format 1") << 1 << "63 00100000 019C 0C031A 0A141E 000000"
                                                 << 99 << 1.0 << 412 << "2026-03-12 10:20:30";
        // Counter 0xFFFF0000 / 4096 = 1048560 s; year byte 0x11 gives 2017.
        QTest::newRow("resynch, format 2") << 2 << "64 0000FFFF 0001 1F0C11 173B3B FFFFFF" << 100
                                           << 1048560.0 << 1 << "2017-12-31 23:59:59";
        // 24:60:60 is no valid time, so the date is kept at midnight.
        QTest::newRow("end of dive, impossible time gives midnight")
            << 2 << "68 00200000 0002 01020F 183C3C 000000" << 104 << 2.0 << 2
            << "2015-02-01 00:00:00";
        QTest::newRow("start of dive, month 0 is no date")
            << 1 << "63 00100000 0003 010014 0A0000 000000" << 99 << 1.0 << 3 << "invalid";
        // The counter is 0xFFFFFFFF / 4096 and the dive number 0xFFFF is kept, but the date bytes
        // give no date.
        QTest::newRow("erased date bytes")
            << 1 << "68" + QString(30, u'F') << 104 << 4294967295.0 / 4096 << 0xFFFF << "invalid";
        // Format 3: a 48-bit counter, the dive number and the date two bytes further on.
        QTest::newRow("start of dive, format 3") << 3 << "63 001000000100 019C 0C031A 0A141E 00"
                                                 << 99 << 1048577.0 << 412 << "2026-03-12 10:20:30";
        // Counter bytes 00 00 00 00 00 80 read little-endian are 0x800000000000; 29 February 2028
        // is a valid leap day.
        QTest::newRow("end of dive, format 3 high counter")
            << 3 << "68 000000000080 0010 1D021C 000000 00" << 104
            << double(quint64(0x800000000000)) / 4096 << 16 << "2028-02-29 00:00:00";
        // Sensor records keep the 32-bit counter of bytes 1-4 in format 3 as well.
        QTest::newRow("sensor record, format 3 keeps the 32-bit counter")
            << 3 << "66 00100000 5A5B5C5B 9094 0001020304" << 102 << 1.0 << 0 << "invalid";
        QTest::newRow("kind 101, counter only")
            << 1 << "65 00300000 019C 0C031A 0A141E 000000" << 101 << 3.0 << 0 << "invalid";
        QTest::newRow("erased slot")
            << 3 << QString(32, u'F') << 255 << 4294967295.0 / 4096 << 0 << "invalid";
    }

    void decode()
    {
        QFETCH(int, format);
        QFETCH(QString, hex);
        QFETCH(int, kind);
        QFETCH(double, frc);
        QFETCH(int, diveNumber);
        QFETCH(QString, dateTime);

        const ControllerLogRecord r = record(hex.remove(u' '), format);
        QCOMPARE(r.kind(), kind);
        QCOMPARE(r.frcSeconds(), frc);
        QCOMPARE(r.diveNumber(), diveNumber);
        QCOMPARE(dateTimeText(r.dateTime()), dateTime);
        QCOMPARE(r.hexText(), hex.toUpper());
        // Records of other kinds leave every sensor field at zero.
        if (kind != 102)
            QCOMPARE(r.sensor1() + r.battery1() + r.errors() + r.systemValidation(), 0.0);
    }

    void sensorRecord()
    {
        const ControllerLogRecord r = record("66001000005A5B5C5B909400010203FF", 1);
        // Bytes 5-8 read as hundredths (0x5A = 90 gives 0.90), bytes 9-10 as fortieths (0x90 = 144
        // gives 3.6), and the last five bytes as plain integers.
        QCOMPARE(r.sensor1(), 0.90);
        QCOMPARE(r.sensor2(), 0.91);
        QCOMPARE(r.sensor3(), 0.92);
        QCOMPARE(r.o2Average(), 0.91);
        QCOMPARE(r.battery1(), 3.6);
        QCOMPARE(r.battery2(), 3.7);
        QCOMPARE(r.errors(), 0);
        QCOMPARE(r.configFlags(), 1);
        QCOMPARE(r.statusFlags(), 2);
        QCOMPARE(r.cellValidation(), 3);
        QCOMPARE(r.systemValidation(), 255);
        QCOMPARE(r.diveNumber(), 0);
    }

    void decodeAgainClearsFieldsOfTheOldKind()
    {
        ControllerLogRecord r = record("66001000005A5B5C5B909400010203FF", 1);
        r.setByte(0, 101);
        // Decoding again after the kind changed resets the sensor fields the old kind had set.
        r.decode();
        QCOMPARE(r.kind(), 101);
        QCOMPARE(r.sensor1(), 0.0);
        QCOMPARE(r.systemValidation(), 0);
    }

    void setDateTime()
    {
        ControllerLogRecord r(0, 1);
        const QDateTime when(QDate(2024, 5, 6), QTime(10, 20, 30));
        QVERIFY(r.setDateTime(when));
        QCOMPARE(r.dateTime(), when);
    }
};

QTEST_GUILESS_MAIN(tst_ControllerLogRecord)
#include "tst_controllerlogrecord.moc"
