/*
 * Qt Test cases for SRFileHeader, a fixed-layout header. A standard header is 51 bytes: four
 * layout bytes, a program id at 4, a four-byte program version at 5, then year - 2000, month, day,
 * hour, minute and second at 9. The firmware version follows at 15 and a 32-byte log record at 19.
 * An upload header instead keeps a kind byte at 15 and a flag at 16. The tests build headers from
 * raw bytes with headerOf and standardWith, then check the formatted lines, the upload fields, and
 * that setters refuse headers too short for their field.
 */
#include "core/srfileheader.h"

#include <QDateTime>
#include <QLocale>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The header ends up holding exactly the given payload, so short or empty buffers can be tested.
SRFileHeader headerOf(const QByteArray &payload)
{
    SRFileHeader header(99); // no buffer
    header.SetData(reinterpret_cast<const unsigned char *>(payload.constData()),
                   int(payload.size()));
    return header;
}

// A standard header with the given bytes placed at an offset.
QByteArray standardWith(int offset, const QByteArray &bytes)
{
    QByteArray data = SRFileHeader().Data();
    data.replace(offset, bytes.size(), bytes);
    return data;
}

} // namespace

class tst_SRFileHeader : public QObject
{
    Q_OBJECT

private slots:
    void initialContents();
    void lines_data();
    void lines();
    void linesIgnoreLocale();
    void upload_data();
    void upload();
    void setters();
    void settersNeedFullHeader();
    void logRecord();
};

void tst_SRFileHeader::initialContents()
{
    const SRFileHeader standard;
    // The standard header is layout 00000002 followed by 47 bytes of 0xFF, so every field reads as
    // unset: there is no program, date or time line, and the firmware text is FF.FF.FF.FF.
    QCOMPARE(standard.Data(), hex("00000002") + QByteArray(47, '\xff'));
    QCOMPARE(standard.ProgramVersionLine(), QString());
    QCOMPARE(standard.DateLine(), QString());
    QCOMPARE(standard.TimeLine(), QString());
    QCOMPARE(standard.UploadFileKind(), -1);
    QVERIFY(!standard.IsUploadFlagSet());
    QCOMPARE(standard.LayoutVersionText(), QStringLiteral("0.0.0.2"));
    QCOMPARE(standard.FirmwareVersionText(), QStringLiteral("FF.FF.FF.FF"));

    const SRFileHeader upload(SRFileHeader::UploadKind);
    // The upload header keeps twelve 0xFF bytes at 4 to 15 and zeros after them, so its kind byte
    // at 15 reads 255 and its flag byte at 16 is clear.
    QCOMPARE(upload.Data(), hex("00010000") + QByteArray(12, '\xff') + QByteArray(35, '\0'));
    QCOMPARE(upload.UploadFileKind(), 255);
    QVERIFY(!upload.IsUploadFlagSet());

    // An unknown kind such as 7 gives an empty header whose program id reads as 0.
    QCOMPARE(SRFileHeader(7).DataLength(), 0);
    QCOMPARE(SRFileHeader(7).ProgramId(), 0);

    SRFileHeader reset = headerOf(hex("0102"));
    // InitStandard replaces whatever was there, here two bytes, with the standard 51.
    reset.InitStandard();
    QCOMPARE(reset.Data(), standard.Data());
    // A null source fails and leaves the header as it was.
    QVERIFY(!reset.SetData(nullptr, 4));
    QCOMPARE(reset.Data(), standard.Data());
}

void tst_SRFileHeader::lines_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("programLine");
    QTest::addColumn<QString>("dateLine");
    QTest::addColumn<QString>("timeLine");
    QTest::addColumn<QString>("dateTimeText");

    // Bytes 15 03 05 09 05 07 read as year 2000 + 0x15 = 2021, 5 March, 9:05:07. Minutes and
    // seconds are padded to two digits, but the hour is not.
    QTest::newRow("LumiVane download")
        << standardWith(4, hex("0502000601") + QByteArray("\x15\x03\x05\x09\x05\x07", 6))
        << "Vy LumiVane Version 2.0.6.1"
        << "Date 5 March 2021"
        << "Time 9:05:07"
        << "5 March 2021 9:05:07";
    // With the date bytes still 0xFF, only the program line appears. Id 6 has no name, so its
    // program line is empty as well.
    QTest::newRow("each program id")
        << standardWith(4, hex("0001020304")) << "Vy Parlex Version 1.2.3.4" << QString()
        << QString() << QString();
    QTest::newRow("id 1") << standardWith(4, hex("01")) << "Vy Brinehold Version 255.255.255.255"
                          << QString() << QString() << QString();
    QTest::newRow("id 2") << standardWith(4, hex("02")) << "Kel Test Suite Version 255.255.255.255"
                          << QString() << QString() << QString();
    QTest::newRow("id 3") << standardWith(4, hex("03")) << "Vy Tetherly Version 255.255.255.255"
                          << QString() << QString() << QString();
    QTest::newRow("id 4") << standardWith(4, hex("04")) << "Vy Brinehold PC Version 255.255.255.255"
                          << QString() << QString() << QString();
    QTest::newRow("id 6 has no name")
        << standardWith(4, hex("06")) << QString() << QString() << QString() << QString();
    QTest::newRow("layout bytes only") << hex("00000002") << "Vy Parlex Version 0.0.0.0"
                                       << QString() << "Time 0:00:00" << QString();
    // An invalid date or time drops only its own line, and DateTimeText needs both. 30 February
    // keeps the time 23:59:58, and hour 24 keeps the date 31 December 2021.
    QTest::newRow("30 February") << standardWith(9, QByteArray("\x15\x02\x1e\x17\x3b\x3a", 6))
                                 << QString() << QString() << "Time 23:59:58" << QString();
    QTest::newRow("hour 24") << standardWith(9, QByteArray("\x15\x0c\x1f\x18\x00\x00", 6))
                             << QString() << "Date 31 December 2021" << QString() << QString();
    QTest::newRow("empty payload")
        << QByteArray() << "Vy Parlex Version 0.0.0.0" << QString() << "Time 0:00:00" << QString();
}

void tst_SRFileHeader::lines()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, programLine);
    QFETCH(QString, dateLine);
    QFETCH(QString, timeLine);
    QFETCH(QString, dateTimeText);
    const SRFileHeader header = headerOf(payload);
    QCOMPARE(header.ProgramVersionLine(), programLine);
    QCOMPARE(header.DateLine(), dateLine);
    QCOMPARE(header.TimeLine(), timeLine);
    QCOMPARE(header.DateTimeText(), dateTimeText);
}

void tst_SRFileHeader::linesIgnoreLocale()
{
    // The default locale is put back before comparing, so a failing comparison cannot leave later
    // tests in German.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const SRFileHeader header
        = headerOf(standardWith(9, QByteArray("\x18\x03\x05\x09\x05\x07", 6)));
    const QString date = header.DateLine();
    const QString both = header.DateTimeText();
    QLocale::setDefault(saved);
    // Month names stay English whatever the default locale; 0x18 gives the year 2024.
    QCOMPARE(date, QStringLiteral("Date 5 March 2024"));
    QCOMPARE(both, QStringLiteral("5 March 2024 9:05:07"));
}

void tst_SRFileHeader::upload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flag");
    // Byte 15 holds the upload kind and byte 16 the flag; only a flag of exactly 1 counts as set.
    QByteArray upload = SRFileHeader(SRFileHeader::UploadKind).Data();
    upload[15] = 2;
    upload[16] = 1;
    QTest::newRow("kind 2, flag set") << upload << 2 << true;
    QByteArray notUpload = upload;
    // Changing byte 2 means the first four bytes no longer match the upload layout, so the kind
    // reads -1.
    notUpload[2] = 1;
    QTest::newRow("byte 2 set") << notUpload << -1 << false;
    QByteArray flagTwo = upload;
    flagTwo[16] = 2;
    QTest::newRow("flag byte 2") << flagTwo << 2 << false;
    // Cut to 16 bytes, the kind at 15 is still readable but the flag byte is gone. Cut to 4, the
    // kind reads 0 and the flag reads false.
    QTest::newRow("16 bytes") << upload.left(16) << 2 << false;
    QTest::newRow("4 bytes") << upload.left(4) << 0 << false;
    // A standard log header is not an upload header, so the kind is -1.
    QTest::newRow("log header") << SRFileHeader().Data() << -1 << false;
}

void tst_SRFileHeader::upload()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, kind);
    QFETCH(bool, flag);
    const SRFileHeader header = headerOf(payload);
    QCOMPARE(header.UploadFileKind(), kind);
    QCOMPARE(header.IsUploadFlagSet(), flag);
}

void tst_SRFileHeader::setters()
{
    SRFileHeader header;
    header.SetProgramId(5);
    const unsigned char version[4] = {2, 0, 6, 1};
    header.SetProgramVersion(version);
    // The year is stored as year - 2000, so 2099 becomes 0x63; an invalid QDateTime is refused.
    QVERIFY(header.SetDateTime(QDateTime(QDate(2099, 12, 31), QTime(23, 59, 58))));
    QVERIFY(!header.SetDateTime(QDateTime()));
    const unsigned char firmware[4] = {0x0F, 0x08, 0x02, 0x12};
    header.SetFirmwareVersion(firmware);

    // Bytes 4 to 18 in order: id 05, version 02000601, date and time 63 0c 1f 17 3b 3a, and
    // firmware 0f080212.
    QCOMPARE(header.Data().mid(4, 15).toHex(), QByteArray("0502000601630c1f173b3a0f080212"));
    QCOMPARE(header.ProgramId(), 5);
    // The firmware text prints each byte as two upper-case hex digits, so 0x0F becomes 0F.
    QCOMPARE(header.FirmwareVersionText(), QStringLiteral("0F.08.02.12"));
    unsigned char read[4] = {};
    header.GetFirmwareVersion(read);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(read), 4).toHex(), QByteArray("0f080212"));
}

void tst_SRFileHeader::settersNeedFullHeader()
{
    // Five bytes are too short for any of these fields, so each setter must leave the data as it
    // was, and SetDateTime reports failure.
    SRFileHeader header = headerOf(hex("00000002AA"));
    const unsigned char four[4] = {1, 2, 3, 4};
    unsigned char record[32];
    std::fill(record, record + 32, 0x11);
    header.SetProgramId(5);
    header.SetProgramVersion(four);
    header.SetFirmwareVersion(four);
    header.SetLogRecord(record);
    QVERIFY(!header.SetDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0))));
    QCOMPARE(header.Data(), hex("00000002AA"));
    unsigned char firmware[4] = {9, 9, 9, 9};
    // On a header this short, GetFirmwareVersion overwrites the output with zeros rather than
    // leaving the 9s.
    header.GetFirmwareVersion(firmware);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(firmware), 4), QByteArray(4, '\0'));
    QCOMPARE(header.FirmwareVersionText(), QStringLiteral("00.00.00.00"));
}

void tst_SRFileHeader::logRecord()
{
    SRFileHeader header;
    unsigned char out[32];
    // A fresh standard header still reports no log record.
    QVERIFY(!header.GetLogRecord(out));

    unsigned char record[32];
    for (int i = 0; i < 32; ++i)
        record[i] = static_cast<unsigned char>(0x70 + i);
    header.SetLogRecord(record);
    QVERIFY(header.GetLogRecord(out));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 32),
             QByteArray(reinterpret_cast<char *>(record), 32));
    // The record lies at bytes 19 to 50, the end of the 51-byte header.
    QCOMPARE(header.Data().mid(19), QByteArray(reinterpret_cast<char *>(record), 32));

    // With one byte short of the full header, GetLogRecord fails.
    QVERIFY(!headerOf(header.Data().left(50)).GetLogRecord(out));
}

QTEST_GUILESS_MAIN(tst_SRFileHeader)
#include "tst_srfileheader.moc"
