// The device record: addressing by device id, reset, serial-number checks and the dumps.

#include "device/rbdata.h"

#include <QtTest>

// Each test builds its own RBData and works only through its setters and getters, which are keyed
// by device id; nothing is shared between tests except s_lines in dumpLines.
class tst_RBData : public QObject
{
    Q_OBJECT

private slots:
    // A default-built record is not valid. Its logging format is 255 and its display id is 0 and
    // not valid. Its RTC time is invalid. The mono display, C1 and C2 each have an empty serial,
    // code version 0 and no presence.
    void startsEmpty()
    {
        RBData data;
        QVERIFY(!data.IsValid());
        QCOMPARE(data.GetLoggingFormat(), 255);
        QVERIFY(!data.IsDisplayDeviceIdValid());
        QCOMPARE(int(data.GetDisplayDeviceId()), 0);
        QVERIFY(!data.GetRtcDateTime().isValid());
        for (unsigned char id : {0xB0, 0xB2, 0xB4}) {
            QCOMPARE(data.GetSerialNumber(id), QString());
            QCOMPARE(data.GetCodeVersionNumber(id), 0);
            QVERIFY(!data.GetPresent(id));
        }
    }

    // Each row sets presence on one id and reads it back on another. 0xB0 and 0xBC reach the same
    // display entry, so setting either reads true through the other. C1 (0xB2) and C2 (0xB4) stay
    // apart, and setting 0x42 leaves it reading false.
    void presenceByDeviceId_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("get");
        QTest::addColumn<bool>("present");
        QTest::newRow("mono and colour share the display") << 0xB0 << 0xBC << true;
        QTest::newRow("colour and mono share the display") << 0xBC << 0xB0 << true;
        QTest::newRow("C1") << 0xB2 << 0xB2 << true;
        QTest::newRow("C1 is not C2") << 0xB2 << 0xB4 << false;
        QTest::newRow("C2") << 0xB4 << 0xB4 << true;
        QTest::newRow("CO2 sensor") << 0xB6 << 0xB6 << true;
        QTest::newRow("Bridge") << 0xB8 << 0xB8 << true;
        QTest::newRow("test processor") << 0xBE << 0xBE << true;
        QTest::newRow("RTC") << 0xA2 << 0xA2 << true;
        QTest::newRow("unknown id is ignored") << 0x42 << 0x42 << false;
    }
    void presenceByDeviceId()
    {
        QFETCH(int, set);
        QFETCH(int, get);
        QFETCH(bool, present);
        RBData data;
        data.SetPresent(set, true);
        QCOMPARE(data.GetPresent(get), present);
    }

    // Serials and code details are kept only for the display, C1 and C2. Setting them on the
    // sensor or Bridge ids leaves nothing to read back. For 0xB8 the code version number reads -1,
    // not the 0 a known id reads when empty.
    void otherIdsGiveEmptyValues()
    {
        RBData data;
        data.SetSerialNumber(0xB6, QStringLiteral("12A345678"));
        data.SetCodeVersion(0xB8, QStringLiteral("01.02.03.04.05"), 3004005);
        QCOMPARE(data.GetSerialNumber(0xB6), QString());
        QCOMPARE(data.GetCodeVersionNumber(0xB8), -1);
        QCOMPARE(data.GetCodeVersionText(0xB8), QString());
        QVERIFY(!data.GetCodeDate(0xB6).isValid());
        QVERIFY(!data.GetCodeValidityFlag(0xA2));
        QVERIFY(!data.IsCodeDetailsValid(0xBE));
    }

    // The id always reads back as set, even 0 or a controller id. It counts as valid only for the
    // mono (0xB0) and colour (0xBC) display ids.
    void displayDeviceId_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("mono") << 0xB0 << true;
        QTest::newRow("colour") << 0xBC << true;
        QTest::newRow("controller") << 0xB2 << false;
        QTest::newRow("zero") << 0 << false;
    }
    void displayDeviceId()
    {
        QFETCH(int, id);
        QFETCH(bool, valid);
        RBData data;
        data.SetDisplayDeviceId(id);
        QCOMPARE(int(data.GetDisplayDeviceId()), id);
        QCOMPARE(data.IsDisplayDeviceIdValid(), valid);
    }

    // SetValid(false) works as a reset. Everything filled in above is cleared except RTC presence
    // and each unit's bootloaderDetailsValid.
    void resetKeepsRtcPresenceAndBootloaderFlags()
    {
        RBData data;
        data.SetValid(true);
        data.SetRtcDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        data.SetDisplayDeviceId(0xBC);
        data.SetLoggingFormat(2);
        for (unsigned char id : {0xA2, 0xBC, 0xB2, 0xB4, 0xB6, 0xB8, 0xBE})
            data.SetPresent(id, true);
        for (unsigned char id : {0xBC, 0xB2, 0xB4}) {
            data.SetSerialNumber(id, QStringLiteral("12A345678"));
            data.SetCodeVersion(id, QStringLiteral("01.02.07.00.03"), 7000003);
            data.SetCodeDate(id, QStringLiteral("01/02/23"), QDate(2023, 2, 1));
            data.SetCodeDetailsValid(id, true);
            data.SetCodeValidityFlag(id, true);
            data.SetBootloaderDetailsValid(id, true);
            data.SetHardwareConfig(id, 5);
            data.SetUserName(id, QStringLiteral("A Diver"));
        }
        data.SetEepromDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));

        data.SetValid(false);
        QVERIFY(!data.IsValid());
        QVERIFY(!data.GetRtcDateTime().isValid());
        QCOMPARE(data.GetLoggingFormat(), 255);
        QVERIFY(!data.IsDisplayDeviceIdValid());
        QCOMPARE(int(data.GetDisplayDeviceId()), 0);
        QVERIFY(data.GetPresent(0xA2)); // kept
        for (unsigned char id : {0xBC, 0xB2, 0xB4, 0xB6, 0xB8, 0xBE})
            QVERIFY(!data.GetPresent(id));
        for (unsigned char id : {0xBC, 0xB2, 0xB4}) {
            QCOMPARE(data.GetSerialNumber(id), QString());
            QCOMPARE(data.GetCodeVersionNumber(id), 0);
            QCOMPARE(data.GetCodeVersionText(id), QString());
            QVERIFY(!data.GetCodeDate(id).isValid());
            QVERIFY(!data.IsCodeDetailsValid(id));
            QVERIFY(!data.GetCodeValidityFlag(id));
            QVERIFY(std::as_const(data).unit(id)->bootloaderDetailsValid); // kept
            // The hardware config (5 above) and the user name are cleared along with the code
            // details, even though the bootloader flag next to them survives.
            QCOMPARE(int(std::as_const(data).unit(id)->hardwareConfig), 0);
            QVERIFY(std::as_const(data).unit(id)->userName.isEmpty());
        }
        QVERIFY(!data.GetEepromDateTime().isValid());
    }

    // Only a nine-character serial passes. With A or L in the third place it passes, but M there
    // fails it, and so does a letter in the first place. Eight characters or empty text fail.
    void serialNumberFormat_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        QTest::newRow("8 characters") << QStringLiteral("12A34567") << false;
        QTest::newRow("9 characters") << QStringLiteral("12A345678") << true;
        QTest::newRow("letter L") << QStringLiteral("12L345678") << true;
        QTest::newRow("letter M") << QStringLiteral("12M345678") << false;
        QTest::newRow("letter first") << QStringLiteral("A2B345678") << false;
        QTest::newRow("empty") << QString() << false;
    }
    // The same text goes to the display, C1 and C2, so each of the three serial checks must give
    // the row's answer.
    void serialNumberFormat()
    {
        QFETCH(QString, serial);
        QFETCH(bool, valid);
        RBData data;
        data.SetSerialNumber(0xB0, serial);
        data.SetSerialNumber(0xB2, serial);
        data.SetSerialNumber(0xB4, serial);
        QCOMPARE(data.IsDisplaySerialValid(), valid);
        QCOMPARE(data.IsC1SerialValid(), valid);
        QCOMPARE(data.IsC2SerialValid(), valid);
    }

    // Both dumps write through the Qt message handler. QtMessageHandler is a plain function
    // pointer, so the handler is a captureless lambda that appends to the static s_lines, and the
    // previous handler is restored before any comparison can return early.
    void dumpLines()
    {
        RBData data;
        data.SetRtcDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        data.SetPresent(0xB8, true);
        data.SetHardwareConfig(0xB2, 3);
        data.SetHardwareConfig(0xB4, 4);
        data.SetSerialNumber(0xB0, QStringLiteral("12A345678"));
        QStringList lines;
        {
            QtMessageHandler previous
                = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &,
                                            const QString &msg) { s_lines.append(msg); });
            s_lines.clear();
            data.Dump();
            data.DumpUserInfo();
            qInstallMessageHandler(previous);
            lines = s_lines;
        }
        QCOMPARE(lines.first(), QStringLiteral("RBData Dump"));
        QVERIFY(lines.contains(QStringLiteral("RTCDateTime 07:08:09 06.05.2024")));
        QVERIFY(lines.contains(QStringLiteral("Bridge Present true")));
        QVERIFY(lines.contains(QStringLiteral("Display Logging Format 255")));
        QVERIFY(lines.contains(QStringLiteral("C1 Hardware Config 3")));
        QVERIFY(lines.contains(QStringLiteral("C2 Hardware Config 4")));
        // An EEPROM time that was never set prints as its label with an empty value. The display
        // line appears, but no C1 line does.
        QVERIFY(lines.contains(QStringLiteral("Display EEPROM Date Time ")));
        QVERIFY(!lines.contains(QStringLiteral("C1 EEPROM Date Time ")));
        QVERIFY(lines.contains(QStringLiteral("RBData Dump Complete")));
        QVERIFY(lines.contains(QStringLiteral(
            "Display Serial Number - 12A345678, User Name - , Telephone Number - , Post Code - ")));
        // Totals 43 lines across both dumps, so any line added to or removed from either dump
        // changes this count.
        QCOMPARE(lines.size(), 1 + 1 + 5 + 11 + 10 + 10 + 1 + 4);
    }

private:
    // Static because the captureless message handler cannot reach a member of the test object.
    static QStringList s_lines;
};

QStringList tst_RBData::s_lines;

QTEST_GUILESS_MAIN(tst_RBData)
#include "tst_rbdata.moc"
