/*
 * Tests the text side of the log model. LogLineFormat classifies header lines, parses the six-pair
 * line date-time and names record types per logging format. IsLineChecksumValid and
 * LineChecksumHex check the XOR pair that ends each record line, and LogLineFields::hexField reads
 * fixed-width hex fields. LogFileInformation holds header texts and one Log Record image.
 * builderWritesValidLines ties the LogLineBuilder fixture's check pair to the program's, so lines
 * built with that fixture agree with what the reader accepts.
 */
#include "core/helpers.h"
#include "logmodel/logdatetime.h"
#include "logmodel/logfileinformation.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QtTest>

// The text form of a log line: header lines, the line date-time, the record-type names, the
// fixed-width field readers, and the file information with its Log Record.
class TestLogLineFormat : public QObject
{
    Q_OBJECT

private slots:
    void headerLineKind_data();
    void headerLineKind();
    void lineChecksum_data();
    void lineChecksum();
    void builderWritesValidLines();
    void parseLineDateTime_data();
    void parseLineDateTime();
    void fieldReaders_data();
    void fieldReaders();
    void recordTypeNames_data();
    void recordTypeNames();
    void logRecordAbsent();
    void logRecordReaders();
    void logRecordWithWrongType();
    void fileInformationClear();
};

// Rows give the kind headerLineKind should return: 1 for a program version line, 2 for a Date
// line, 3 for a Time line and 0 for anything else. Matching is case-sensitive and must start at
// the first character, as the lower-case and leading-blank rows show. The Brinehold name needs its
// "PC" suffix.
void TestLogLineFormat::headerLineKind_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");

    QTest::newRow("LumiVane") << "Vy LumiVane Version 2.0.6.1" << 1;
    QTest::newRow("Kel Test Suite") << "Kel Test Suite Version 1.2.3.4" << 1;
    QTest::newRow("Parlex") << "Vy Parlex Version 1.0.0.0" << 1;
    QTest::newRow("Tetherly") << "Vy Tetherly Version 3.1.0.0" << 1;
    QTest::newRow("Brinehold PC") << "Vy Brinehold PC Version 1.0.0.0" << 1;
    QTest::newRow("Brinehold without PC") << "Vy Brinehold Version 1.0.0.0" << 0;
    QTest::newRow("date") << "Date 5 March 2021" << 2;
    QTest::newRow("date lower case") << "date 5 March 2021" << 0;
    QTest::newRow("time") << "Time 9:07:05" << 3;
    QTest::newRow("record line") << "0001020300" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("leading blank") << " Date 5 March 2021" << 0;
}

void TestLogLineFormat::headerLineKind()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QCOMPARE(LogLineFormat::headerLineKind(line), kind);
}

// A line passes when its last pair equals the XOR of the pairs before it. In "0001020300" the
// pairs 00, 01, 02 and 03 XOR to 00, which matches the final 00, and ending it in 01 fails.
// Sixteen FF pairs also XOR to 00, so the empty row passes. A line of only two characters fails.
void TestLogLineFormat::lineChecksum_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");

    QTest::newRow("type 0 with zero check") << "0001020300" << true;
    QTest::newRow("wrong check") << "0001020301" << false;
    QTest::newRow("too short") << "00" << false;
    // Lower-case hex digits in the data are accepted; checkPair supplies the matching final pair.
    QTest::newRow("lower-case data line")
        << "B1abcdef" + LogLineBuilder::checkPair("B1abcdef") << true;
    QTest::newRow("empty row") << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00" << true;
}

void TestLogLineFormat::lineChecksum()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QCOMPARE(IsLineChecksumValid(line), valid);
}

// format1 builds 34 characters: sixteen bytes as hex pairs plus the check pair. word(2, 2000)
// writes 2000 = 0x07D0 high byte first at character 2, after the type pair 06. format23 builds 66
// characters, 32 bytes plus the check pair, and writes its 32-bit value low byte first: 0x01020304
// becomes "04030201" after the type pair.
void TestLogLineFormat::builderWritesValidLines()
{
    const QString format1 = LogLineBuilder::format1(0x06).word(2, 2000).byte(30, 0xAB).text();
    QCOMPARE(format1.size(), 34);
    QVERIFY(format1.startsWith("0607D0"));
    QVERIFY(IsLineChecksumValid(format1));

    const QString format23 = LogLineBuilder::format23(0x06, 0x01020304).text();
    QCOMPARE(format23.size(), 66);
    QVERIFY(format23.startsWith("0604030201"));
    QVERIFY(IsLineChecksumValid(format23));

    // The builder's own check pair agrees with the program's.
    const QString body = LogLineBuilder(0xA5, 34).hex(2, 0xC0FFEE, 6).body();
    QCOMPARE(LogLineBuilder::checkPair(body), LineChecksumHex(body));
}

// Six hex pairs are read as day, month, year after 2000, hour, minute and second. In
// "05030F090F1E", 0F is 15 and 1E is 30, giving 5 March 2015 09:15:30. "050315091530" is read the
// same way: 15 is 21 and 30 is 48, giving 2021 and 09:21:48. A year of 03 is rejected, as is any
// non-hex pair, while pairs missing from the end count as zero.
void TestLogLineFormat::parseLineDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("hex pairs") << "05030F090F1E" << true
                               << QDateTime(QDate(2015, 3, 5), QTime(9, 15, 30));
    QTest::newRow("decimal-looking pairs read as hex")
        << "050315091530" << true << QDateTime(QDate(2021, 3, 5), QTime(9, 21, 48));
    QTest::newRow("lower case") << "05030f090f1e" << true
                                << QDateTime(QDate(2015, 3, 5), QTime(9, 15, 30));
    QTest::newRow("2003 is before the floor") << "010103000000" << false << QDateTime();
    QTest::newRow("bad month pair") << "05G30F090F1E" << false << QDateTime();
    QTest::newRow("missing time pairs read 0")
        << "05030F" << true << QDateTime(QDate(2015, 3, 5), QTime(0, 0));
    QTest::newRow("empty") << "" << false << QDateTime();
}

void TestLogLineFormat::parseLineDateTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);

    LogDateTime out;
    LogLineFormat::parseLineDateTime(text, out);
    QCOMPARE(out.isValid(), valid);
    if (valid)
        QCOMPARE(out.dateTime(), expected);
}

// hexField reads exactly `digits` characters from `position` as one hex number. Every character
// must be a hex digit of either case, so blanks, signs and a 0x prefix fail. A field that runs
// past the end or starts before 0 fails too. A failure returns 0 and clears the flag, and 8 digits
// reach the full 32-bit range.
void TestLogLineFormat::fieldReaders_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("digits");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<bool>("ok");

    QTest::newRow("byte") << "00AB00" << 2 << 2 << quint32(0xAB) << true;
    QTest::newRow("lower case") << "00ab00" << 2 << 2 << quint32(0xAB) << true;
    QTest::newRow("32 bits") << "FFFFFFFF" << 0 << 8 << quint32(0xFFFFFFFF) << true;
    QTest::newRow("blank") << "00 100" << 2 << 2 << quint32(0) << false;
    QTest::newRow("sign") << "00+100" << 2 << 2 << quint32(0) << false;
    QTest::newRow("0x prefix") << "0x1F" << 0 << 4 << quint32(0) << false;
    QTest::newRow("bad last digit") << "12G" << 0 << 3 << quint32(0) << false;
    QTest::newRow("past the end") << "0012" << 2 << 4 << quint32(0) << false;
    QTest::newRow("negative position") << "0012" << -1 << 2 << quint32(0) << false;
}

void TestLogLineFormat::fieldReaders()
{
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(int, digits);
    QFETCH(quint32, value);
    QFETCH(bool, ok);

    // readOk starts true, so a row that expects false shows that hexField clears it.
    bool readOk = true;
    QCOMPARE(LogLineFields::hexField(line, position, digits, &readOk), value);
    QCOMPARE(readOk, ok);
}

// Each row gives the name under format 1 and the shared name under formats 2 and 3; an empty
// string means the type has no name there. Names are compared exactly, so the trailing blank of
// "Continuation " matters, as does the final dot that only the format 2/3 calibration name
// carries. One type can carry unrelated names in the two tables, as 0x14 and 0x32 show.
void TestLogLineFormat::recordTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format1");
    QTest::addColumn<QString>("format23");

    QTest::newRow("power on") << 0x00 << "Power On"
                              << "Power On";
    QTest::newRow("calibration") << 0x02 << "Calib. Comb"
                                 << "Calib. Comb.";
    QTest::newRow("caloriq 1") << 0x04 << "Caloriq 1"
                               << "";
    QTest::newRow("frc timestamp") << 0x10 << ""
                                   << "FRC Timestamp";
    QTest::newRow("continuation ends in a blank") << 0x13 << "Continuation "
                                                  << "Continuation ";
    QTest::newRow("scrubber") << 0x14 << "Caloriq 1B"
                              << "Scrubber Temp";
    QTest::newRow("tissue H3") << 0x26 << ""
                               << "Tissue H3";
    QTest::newRow("solenoid") << 0x32 << "Solenoid C1 P"
                              << "Solenoid Injt";
    QTest::newRow("log record") << 0x70 << ""
                                << "Log Record";
    QTest::newRow("dive type (F)") << 0x8B << "Dive Type (F)"
                                   << "Dive Type (F)";
    QTest::newRow("dive number") << 0x8E << "Dive Number"
                                 << "";
    QTest::newRow("diluent 11") << 0xAC << "Diluent 11"
                                << "Diluent 11";
    QTest::newRow("sys data addr") << 0xB0 << "Sys Data Addr"
                                   << "Sys Data Addr";
    QTest::newRow("DAN") << 0xD0 << ""
                         << "";
    QTest::newRow("empty row") << 0xFF << ""
                               << "";
    QTest::newRow("unlisted") << 0x05 << ""
                              << "";
}

// Formats 2 and 3 are checked against the same column, so the two share one table.
void TestLogLineFormat::recordTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, format1);
    QFETCH(QString, format23);
    QCOMPARE(LogLineFormat::recordTypeName(type, 1), format1);
    QCOMPARE(LogLineFormat::recordTypeName(type, 2), format23);
    QCOMPARE(LogLineFormat::recordTypeName(type, 3), format23);
}

// With no image, every reader returns -1. logRecordDateTime makes `out` invalid even though it
// held a valid time before the call. A null image is refused and leaves hasLogRecord false.
void TestLogLineFormat::logRecordAbsent()
{
    LogFileInformation info;
    QVERIFY(!info.hasLogRecord());
    QCOMPARE(info.logRecordNumberA(), -1);
    QCOMPARE(info.logRecordByte3(), -1);
    QCOMPARE(info.logRecordNumberB(), -1);
    QCOMPARE(info.logRecordMaxDepth(), -1.0);
    LogDateTime out;
    out.set(21, 3, 5, 9, 0, 0);
    info.logRecordDateTime(out);
    QVERIFY(!out.isValid());
    QVERIFY(!info.setLogRecordImage(nullptr));
    QVERIFY(!info.hasLogRecord());
}

// Builds an image of LogFileInformation::LogRecordSize bytes with type 0x70 in byte 0. Multi-byte
// numbers are stored high byte first. Bytes 4 to 9 hold day, month, year after 2000, hour, minute
// and second, and every unset byte stays zero.
static QByteArray logRecordImage()
{
    QByteArray image(LogFileInformation::LogRecordSize, '\0');
    image[0] = char(0x70);
    image[1] = char(0x01); // dive number 0x0102
    image[2] = char(0x02);
    image[3] = char(7); // sequence number
    const char dateTime[] = {5, 3, 21, 9, 7, 5};
    for (int i = 0; i < 6; ++i)
        image[4 + i] = dateTime[i];
    image[18] = char(0x0E); // dive time 3600 s
    image[19] = char(0x10);
    image[20] = char(0x01); // max depth 300 cm
    image[21] = char(0x2C);
    return image;
}

// The value 300 in bytes 20-21 reads back as 3.0, so logRecordMaxDepth divides by 100. Year byte
// 21 becomes 2021.
void TestLogLineFormat::logRecordReaders()
{
    LogFileInformation info;
    const QByteArray image = logRecordImage();
    QVERIFY(info.setLogRecordImage(image.constData()));
    QVERIFY(info.hasLogRecord());
    QCOMPARE(info.logRecordNumberA(), 0x0102);
    QCOMPARE(info.logRecordByte3(), 7);
    QCOMPARE(info.logRecordNumberB(), 3600);
    QCOMPARE(info.logRecordMaxDepth(), 3.0);
    LogDateTime out;
    info.logRecordDateTime(out);
    QVERIFY(out.isValid());
    QCOMPARE(out.dateTime(), QDateTime(QDate(2021, 3, 5), QTime(9, 7, 5)));

    // Setting bytes 18 to 21 all to 0xFF marks both numbers unset, so the readers give -1 instead
    // of 65535. Calling setLogRecordImage again on the same object replaces the earlier image.
    QByteArray unset = image;
    unset[18] = unset[19] = unset[20] = unset[21] = char(0xFF);
    QVERIFY(info.setLogRecordImage(unset.constData()));
    QCOMPARE(info.logRecordNumberB(), -1);
    QCOMPARE(info.logRecordMaxDepth(), -1.0);
}

// A type byte other than 0x70 is still stored and hasLogRecord still holds, but the readers then
// return -1 as if no record were present.
void TestLogLineFormat::logRecordWithWrongType()
{
    LogFileInformation info;
    QByteArray image = logRecordImage();
    image[0] = char(0x71);
    QVERIFY(info.setLogRecordImage(image.constData()));
    QVERIFY(info.hasLogRecord());
    QCOMPARE(info.logRecordNumberA(), -1);
    QCOMPARE(info.logRecordByte3(), -1);
    QCOMPARE(info.logRecordMaxDepth(), -1.0);
}

// clear empties every text and both flags, drops the Log Record and makes dateTime invalid, so the
// readers are back to -1.
void TestLogLineFormat::fileInformationClear()
{
    LogFileInformation info;
    info.setLayoutVersionText("1.2.3.4");
    info.setProgramVersionLine("Vy LumiVane Version 2.0.6.1");
    info.setDateTimeText("now");
    info.setDateLine("5 March 2021");
    info.setTimeLine("9:07:05");
    info.setFirmwareVersionText("8.1.27");
    info.setBinaryFlag(true);
    info.setSecuredFlag(true);
    QVERIFY(info.setLogRecordImage(logRecordImage().constData()));

    info.clear();
    QVERIFY(info.layoutVersionText().isEmpty());
    QVERIFY(info.programVersionLine().isEmpty());
    QVERIFY(info.dateTimeText().isEmpty());
    QVERIFY(info.dateLine().isEmpty());
    QVERIFY(info.timeLine().isEmpty());
    QVERIFY(info.firmwareVersionText().isEmpty());
    QVERIFY(!info.isBinary());
    QVERIFY(!info.isSecured());
    QVERIFY(!info.hasLogRecord());
    QVERIFY(!info.dateTime().isValid());
    QCOMPARE(info.logRecordNumberA(), -1);
}

QTEST_GUILESS_MAIN(TestLogLineFormat)
#include "tst_loglineformat.moc"
