/*
 * Checks LogFileConverter, which detects a record file's kind from its leading bytes and converts
 * plain or secured record files into text log lines. Fixtures come from RecordFixtureBuilder and
 * are written into one temporary directory. Results are compared with the builder's expectedLines,
 * which are also what its text form holds. The tests cover kind detection, the group order of
 * output lines, dropping records with bad CRCs, files with no header or a bad one, load failures
 * with their error texts, and handing dive-log row storage to a sink that asks for it.
 */
#include "core/logfileconverter.h"
#include "core/srfileheader.h"
#include "core/srlinetext.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Builder = RecordFixtureBuilder;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads the whole file as UTF-8 and splits on '\n'. The empty piece after a final newline is
// dropped, so it adds no line. A file that cannot be opened gives an empty list.
QStringList readTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps the lines as text, and takes a dive log's rows with their storage when offered (as the log
// model's line store does), counting the offers.
class StorageTakingSink : public LogLineSink
{
public:
    // Both ways of delivering a line end up in the same list, so it can be compared directly with
    // Convert's line list.
    void addLine(const QString &line) override { lines << line; }
    void addRow(const unsigned char *bytes, int count) override
    {
        lines << SRLineText::checkedLine(bytes, count);
    }
    // Returning true makes the converter offer whole row storage through takeRows.
    bool takesRowStorage() const override { return true; }
    // Each offer is counted. The range is checked before the base class gets the storage, and a
    // range outside the buffer adds a marker line that makes the line comparison fail.
    void takeRows(QByteArray storage, qsizetype offset, int rows, int rowSize) override
    {
        ++takes;
        if (offset < 0 || offset + qsizetype(rows) * rowSize > storage.size())
            lines << QStringLiteral("rows outside their storage");
        else
            LogLineSink::takeRows(std::move(storage), offset, rows, rowSize);
    }

    QStringList lines;
    // Number of takeRows calls, compared with the takes column.
    int takes = 0;
};

} // namespace

class tst_LogFileConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void detectFileKind_data();
    void detectFileKind();
    void detectMissingFile();
    void groupsInOrder();
    void invalidRecordsGiveNoLines();
    void invalidHeaderGivesEmptyLines();
    void noHeaderRecord();
    void loadFailure_data();
    void loadFailure();
    void allFormsGiveTheSameLines_data();
    void allFormsGiveTheSameLines();
    void rowStorageHandedOver_data();
    void rowStorageHandedOver();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removed with its files when the test object is destroyed, so every fixture name can be
    // reused freely.
    QTemporaryDir m_dir;
};

void tst_LogFileConverter::initTestCase()
{
    // Creating the temporary directory can fail; every test writes into it, so the run stops here.
    QVERIFY(m_dir.isValid());
}

// Kind 0 means fewer than two bytes, 1 text, 2 binary and 3 secured. Two zero bytes mean binary,
// and the three-byte marker row means secured. The same first two bytes with a different or
// missing third byte still read as text, as does any other start.
void tst_LogFileConverter::detectFileKind_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::newRow("secured marker") << hex("f35346") << 3;
    QTest::newRow("secured file") << Builder::secondGenerationDive(4).secured() << 3;
    QTest::newRow("F3 53 41") << hex("f35341") << 1;
    QTest::newRow("F3 53 only") << hex("f353") << 1;
    QTest::newRow("00 00") << hex("0000") << 2;
    QTest::newRow("00 00 00") << hex("000000") << 2;
    QTest::newRow("binary file") << Builder::secondGenerationDive(4).binary() << 2;
    QTest::newRow("00 41") << hex("0041") << 1;
    QTest::newRow("text log") << Builder::secondGenerationDive(4).text() << 1;
    QTest::newRow("one byte") << hex("00") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void tst_LogFileConverter::detectFileKind()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QVERIFY(Builder::writeFile(path("kind.ccl"), bytes));
    LogFileConverter converter;
    QCOMPARE(int(converter.DetectFileKind(path("kind.ccl"))), kind);
    // Only the too-small case leaves an error text; each successful detection leaves ErrorText
    // empty.
    QCOMPARE(converter.ErrorText(),
             kind == 0
                 ? QStringLiteral("File to small, at least two bytes required for format check")
                 : QString());
}

void tst_LogFileConverter::detectMissingFile()
{
    LogFileConverter converter;
    // A file that cannot be opened is unknown and sets its own error text.
    QCOMPARE(converter.DetectFileKind(path("no-such.ccl")), FileKindUnknown);
    QCOMPARE(converter.ErrorText(), QStringLiteral("Unable to open source file"));
}

void tst_LogFileConverter::groupsInOrder()
{
    // The records lie in an order unlike the groups: the lines still come group by group.
    Builder builder;
    // The first argument becomes the program id checked at the end, and the firmware format
    // decides the logging format Convert reports.
    builder.setHeader(3, {1, 2, 3, 4}, QDateTime(QDate(2021, 3, 5), QTime(9, 5, 7)),
                      Builder::FirmwareFormat1);
    builder.addMemoryBlock(0xB2, 1, 0x2000, hex("0102"));
    builder.addUserLines({"80414243C0", "8A8A", "A0150000B5"});
    builder.addDiveLogRows(Builder::diveRows(16, 16));
    builder.addRawRecord(7, "ignored");
    builder.addMemoryBlock(0xB2, 1, 0x4800, QByteArray(32, '\x06'));
    builder.addDiveLogRows(Builder::diveRows(16, 16));
    QVERIFY(builder.writeBinary(path("groups.ccl")));

    LogFileConverter converter;
    // Both outputs start non-empty, so the checks also prove that Convert replaces them instead of
    // appending.
    QStringList lines {QStringLiteral("stale")};
    int format = 0;
    SRFileHeader header(7);
    QVERIFY(converter.Convert(path("groups.ccl"), lines, format, header, RecordFileModePlainLog));
    QCOMPARE(format, 1);
    // 3 header lines + 32 rows from the two dive-log records + 3 user lines + 4 lines for the two
    // memory blocks (two each). The type 7 raw record adds nothing.
    QCOMPARE(lines.size(), 3 + 32 + 3 + 4);
    QCOMPARE(lines.mid(0, 3),
             QStringList({"Vy Tetherly Version 1.2.3.4", "Date 5 March 2021", "Time 9:05:07"}));
    QCOMPARE(lines.mid(35, 3), QStringList({"80414243C0", "8A8A", "A0150000B5"}));
    QCOMPARE(lines.mid(38),
             QStringList({"B0B2010000200023", "B10102B2", "B0B201000048004B",
                          QStringLiteral("B1") + QString(64, QLatin1Char('0')).replace("00", "06")
                              + "B1"}));
    QCOMPARE(lines, builder.expectedLines());
    QCOMPARE(header.ProgramId(), 3);
}

void tst_LogFileConverter::invalidRecordsGiveNoLines()
{
    Builder builder;
    builder.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 1, 1), QTime(1, 1, 1)),
                      Builder::FirmwareFormat1);
    builder.addDiveLogRows(Builder::diveRows(16, 16));
    builder.addDiveLogRows(Builder::diveRows(16, 16));
    builder.addUserLines({"8A8A"});
    builder.addMemoryBlock(0xB0, 1, 0x4000, hex("aa"));
    builder.addDanEntries({{0x5A445030, "12"}});
    // The bad CRCs cover every record after the first dive-log record, leaving 3 header lines and
    // its 16 rows; expectedLines leaves out the damaged records too.
    builder.corruptRecordCrc(2).corruptRecordCrc(3).corruptRecordCrc(4).corruptRecordCrc(5);
    QVERIFY(builder.writeBinary(path("invalid.ccl")));
    LogFileConverter converter;
    QStringList lines;
    int format = 0;
    SRFileHeader header;
    QVERIFY(converter.Convert(path("invalid.ccl"), lines, format, header, RecordFileModePlainLog));
    QCOMPARE(lines.size(), 3 + 16);
    QCOMPARE(lines, builder.expectedLines());
}

void tst_LogFileConverter::invalidHeaderGivesEmptyLines()
{
    Builder builder = Builder::secondGenerationDive(8);
    builder.corruptRecordCrc(0);
    QVERIFY(builder.writeBinary(path("bad-header.ccl")));
    LogFileConverter converter;
    QStringList lines;
    int format = 0;
    SRFileHeader header;
    QVERIFY(
        converter.Convert(path("bad-header.ccl"), lines, format, header, RecordFileModePlainLog));
    // A damaged header still yields three header lines, all empty, and the logging format falls
    // back to 1.
    QCOMPARE(lines.mid(0, 3), QStringList({QString(), QString(), QString()}));
    QCOMPARE(format, 1);
    // Without the header the rows are taken as rows of 16 bytes; the other groups follow as ever.
    QCOMPARE(lines.size(), 3 + 8 * 2 + 3 + 2 * 20 + 2);
    QCOMPARE(lines.mid(lines.size() - 2), builder.expectedLines().mid(3 + 8 + 3 + 2 * 20));
}

void tst_LogFileConverter::noHeaderRecord()
{
    Builder builder;
    builder.addDiveLogRows(Builder::diveRows(4, 16));
    builder.addMemoryBlock(0xB4, 1, 0x2000, hex("00"));
    QVERIFY(builder.writeBinary(path("no-header.ccl")));
    LogFileConverter converter;
    QStringList lines;
    int format = 0;
    SRFileHeader header;
    QVERIFY(
        converter.Convert(path("no-header.ccl"), lines, format, header, RecordFileModePlainLog));
    // With no header record at all, no header lines are written, unlike the damaged-header case.
    // The format is 1 and the header stays equal to a default one.
    QCOMPARE(format, 1);
    QCOMPARE(lines, builder.expectedLines());
    QCOMPARE(lines.size(), 4 + 2);
    QCOMPARE(header.Data(), SRFileHeader().Data());
}

void tst_LogFileConverter::loadFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fileCheckFailed"); // unreadable or failing its whole-file check
    QByteArray binary = Builder::secondGenerationDive(8).binary();
    // Flipping one bit inside the file makes its whole-file check fail; the error text names CRC32
    // for the binary form and SHA256 for the secured one.
    binary[40] = char(binary.at(40) ^ 4);
    QTest::newRow("binary") << binary << 0
                            << "Binary file load failed - Binary file load inital CRC32 check "
                               "failed - crc32 mismatch"
                            << true;
    QByteArray secured = Builder::secondGenerationDive(8).secured();
    secured[40] = char(secured.at(40) ^ 4);
    QTest::newRow("secured") << secured << 4
                             << "Binary file load failed - Secured file load initial SHA256 check "
                                "failed - SHA256 mismatch"
                             << true;
    // A header record one byte short, wrapped with a valid CRC trailer, passes the whole-file
    // check but fails record parsing, so fileCheckFailed is false.
    QTest::newRow("truncated records")
        << Builder::withCrcTrailer(Builder::recordBytes(0, SRFileHeader().Data()).chopped(1)) << 0
        << "Binary file load failed - File to small, insufficient data for a standard record "
           "plus checksum"
        << false;
}

void tst_LogFileConverter::loadFailure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(QString, error);
    QFETCH(bool, fileCheckFailed);
    QVERIFY(Builder::writeFile(path("broken.ccl"), bytes));
    LogFileConverter converter;
    QStringList lines {QStringLiteral("stale")};
    int format = 0;
    SRFileHeader header;
    // On failure Convert returns false and leaves the line list empty, clearing the stale line.
    QVERIFY(!converter.Convert(path("broken.ccl"), lines, format, header, RecordFileMode(mode)));
    QCOMPARE(converter.ErrorText(), error);
    QVERIFY(lines.isEmpty());
    QCOMPARE(converter.FileCheckFailed(), fileCheckFailed);
}

void tst_LogFileConverter::allFormsGiveTheSameLines_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("format");
    QTest::newRow("second generation") << 2 << 3;
    QTest::newRow("first generation") << 1 << 1;
}

void tst_LogFileConverter::allFormsGiveTheSameLines()
{
    QFETCH(int, generation);
    QFETCH(int, format);
    // Large fixtures of 500 and 700 rows, so the conversions run over many records.
    const Builder builder
        = generation == 2 ? Builder::secondGenerationDive(500) : Builder::firstGenerationDive(700);
    QVERIFY(builder.writeText(path("dive-text.ccl")));
    QVERIFY(builder.writeBinary(path("dive-binary.ccl")));
    QVERIFY(builder.writeSecured(path("dive-secured.ccl")));
    const QStringList expected = builder.expectedLines();
    // The text form read back must equal expectedLines, which makes it the reference that the
    // binary and secured conversions must match exactly.
    QCOMPARE(readTextLines(path("dive-text.ccl")), expected);

    LogFileConverter converter;
    QCOMPARE(converter.DetectFileKind(path("dive-text.ccl")), FileKindText);
    QCOMPARE(converter.DetectFileKind(path("dive-binary.ccl")), FileKindBinary);
    QCOMPARE(converter.DetectFileKind(path("dive-secured.ccl")), FileKindSecured);

    // One converter for both conversions: each starts afresh.
    for (const auto &[name, mode] : {std::pair {"dive-binary.ccl", RecordFileModePlainLog},
                                     std::pair {"dive-secured.ccl", RecordFileModeSecuredLog}}) {
        QStringList lines;
        int loggingFormat = 0;
        SRFileHeader header;
        QVERIFY2(converter.Convert(path(name), lines, loggingFormat, header, mode),
                 qPrintable(converter.ErrorText()));
        QCOMPARE(loggingFormat, format);
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(lines, expected);
    }
}

void tst_LogFileConverter::rowStorageHandedOver_data()
{
    QTest::addColumn<QByteArray>("plain"); // the plain record file
    QTest::addColumn<int>("takes"); // times the rows come with their storage

    // Builds a log with a format-3 header, a memory block, the given number of dive-log records of
    // 32-byte rows, a user line and a 300-byte memory block. Storage is handed over once when
    // exactly one valid dive-log record has rows, and not at all with two valid records or none.
    const auto logWith = [](int diveLogRecords, int rowCount) {
        Builder builder;
        builder.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)),
                          Builder::FirmwareFormat3);
        builder.addMemoryBlock(0xB2, 1, 0x2000, hex("00112233"));
        for (int i = 0; i < diveLogRecords; ++i)
            builder.addDiveLogRows(Builder::diveRows(rowCount, 32));
        builder.addUserLines({"8A8A"});
        builder.addMemoryBlock(0xB0, 1, 0x4000, QByteArray(300, '\x42'));
        return builder;
    };
    QTest::newRow("one dive-log record, most of the file") << logWith(1, 400).binary() << 1;
    QTest::newRow("one dive-log record, a small part of the file") << logWith(1, 2).binary() << 1;
    QTest::newRow("two dive-log records") << logWith(2, 50).binary() << 0;
    // With the header at index 0 and the memory block at 1, record 3 is the second dive-log
    // record, so one valid record remains and its storage is handed over.
    QTest::newRow("one of two dive-log records invalid")
        << logWith(2, 50).corruptRecordCrc(3).binary() << 1;
    QTest::newRow("the only dive-log record invalid")
        << logWith(1, 50).corruptRecordCrc(2).binary() << 0;
    // Fewer bytes than a row after the seed: no rows, so nothing to hand over.
    Builder shortRows = logWith(0, 0);
    // 8 bytes are shorter than one 32-byte row.
    shortRows.addRawRecord(32, hex("0102030405060708"));
    QTest::newRow("dive-log record shorter than a row") << shortRows.binary() << 0;
    // A tail shorter than a row after the whole rows is left out either way.
    Builder tail = logWith(0, 0);
    // A 4-byte start, 3 whole rows, then 3 extra bytes; the rows are handed over and the extra
    // bytes are dropped.
    tail.addRawRecord(32, hex("01020304") + Builder::diveRows(3, 32).join() + hex("aabbcc"));
    QTest::newRow("dive-log record with a short tail") << tail.binary() << 1;
}

void tst_LogFileConverter::rowStorageHandedOver()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, takes);
    QVERIFY(Builder::writeFile(path("rows.ccl"), plain));
    // The secured file wraps the same plain bytes with the default IV, so both modes must show the
    // same behaviour.
    QVERIFY(
        Builder::writeFile(path("rows-secured.ccl"), Builder::secure(plain, Builder::defaultIv())));
    for (const auto &[name, mode] : {std::pair {"rows.ccl", RecordFileModePlainLog},
                                     std::pair {"rows-secured.ccl", RecordFileModeSecuredLog}}) {
        // The lines one by one are the reference: a sink that takes the storage gets the same.
        LogFileConverter converter;
        QStringList expected;
        int format = 0;
        SRFileHeader header;
        // The list-based conversion supplies the reference lines for the sink conversion below.
        QVERIFY(converter.Convert(path(name), expected, format, header, mode));
        StorageTakingSink sink;
        int takingFormat = 0;
        SRFileHeader takingHeader;
        // The same converter runs again, now into the sink. Lines, offer count, format and header
        // must all match the list-based conversion.
        QVERIFY(converter.Convert(path(name), sink, takingFormat, takingHeader, mode));
        QCOMPARE(sink.lines, expected);
        QCOMPARE(sink.takes, takes);
        QCOMPARE(takingFormat, format);
        QCOMPARE(takingHeader.Data(), header.Data());
    }
}

QTEST_GUILESS_MAIN(tst_LogFileConverter)
#include "tst_logfileconverter.moc"
