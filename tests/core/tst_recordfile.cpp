/*
 * Tests RecordFile, which loads record files into a list of StandardRecord objects and saves them
 * back, and StandardRecord itself. Fixture bytes come from RecordFixtureBuilder: either whole
 * dives, or hand-made record bytes with a CRC trailer or sealed with Builder::secure. Each fixture
 * is written to a temporary folder and read by Load in plain, secured or upload mode. The tests
 * fix the error text of each failed check and the order of the checks, the unscrambling of log
 * records on load, and exact byte-for-byte round trips through Save. They also fix where new
 * records are placed, and how failed loads and saves leave the records and the files on disk.
 */
#include "core/randomsource.h"
#include "core/recordfile.h"
#include "core/securedcontainer.h"
#include "core/srdldatacomp.h"
#include "core/srdldatauser.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

using Builder = RecordFixtureBuilder;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Returns an empty array when the file cannot be opened, so a missing saved file fails the
// comparison instead of aborting the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies PayloadLength bytes starting at Payload, so it expects a record whose payload is set.
QByteArray payloadOf(const StandardRecord *record)
{
    return QByteArray(reinterpret_cast<const char *>(record->Payload()), record->PayloadLength());
}

QList<int> typesOf(const RecordFile &file)
{
    QList<int> types;
    for (int i = 0; i < file.RecordCount(); ++i)
        types << file.RecordAt(i)->Type();
    return types;
}

// Every record as (type, valid, payload) for comparing two loads.
QList<QByteArray> recordsOf(const RecordFile &file)
{
    QList<QByteArray> records;
    for (int i = 0; i < file.RecordCount(); ++i) {
        const StandardRecord *record = file.RecordAt(i);
        // A valid record of type 32 becomes "32+" followed by its stored bytes, so two loads
        // compare equal only if types, validity and every stored byte match.
        records << QByteArray::number(record->Type()) + (record->IsValid() ? "+" : "-")
                + record->Buffer();
    }
    return records;
}

std::unique_ptr<StandardRecord> recordOf(quint16 type, const QByteArray &payload)
{
    auto record = std::make_unique<StandardRecord>(type);
    record->SetPayload(reinterpret_cast<const unsigned char *>(payload.constData()),
                       int(payload.size()));
    return record;
}

// Starts from a default header payload, sets byte 4 to the program id and overwrites bytes 15 to
// 18 with the four firmware bytes given in hex; the logging-format rows depend on these offsets.
QByteArray header(const char *firmwareHex, int programId = 5)
{
    QByteArray bytes = SRFileHeader().Data();
    bytes[4] = char(programId);
    bytes.replace(15, 4, hex(firmwareHex));
    return bytes;
}

} // namespace

class tst_RecordFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardRecord();
    void checkCrc32_data();
    void checkCrc32();
    void loadErrors_data();
    void loadErrors();
    void specialFiles_data();
    void specialFiles();
    void failedCheckKeepsRecords();
    void invalidRecordContinues();
    void longRecordsKeptAsRead();
    void unscrambledRowsCrcFollowsThePayload();
    void loggingFormat_data();
    void loggingFormat();
    void invalidHeaderRecord();
    void uploadMode();
    void unscramblesLogRecords();
    void roundTrip_data();
    void roundTrip();
    void securedRoundTrip();
    void roundTripKeepsUnusualBlocks_data();
    void roundTripKeepsUnusualBlocks();
    void newRecordsFollowTheGeneralRules();
    void replaceUserDataRecord_data();
    void replaceUserDataRecord();
    void saveEmptyList();
    void saveAnonymous();
    void saveFailuresKeepTheOldFile();

private:
    // Every file lives in one temporary folder, which is removed together with the test object.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void tst_RecordFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_RecordFile::standardRecord()
{
    // The expected bytes show the layout: two bytes of type and four of length, big-endian, then
    // the payload, then a four-byte CRC over the first two parts. The type 0x0102 reads back as
    // 258.
    StandardRecord record(0x0102);
    QCOMPARE(record.Type(), quint16(258));
    QVERIFY(!record.IsValid());
    QCOMPARE(record.TotalLength(), 0);
    // A null pointer or a zero length is refused, and ReplacePayload refuses while no payload has
    // been set.
    QVERIFY(!record.SetPayload(nullptr, 3));
    QVERIFY(!record.SetPayload(reinterpret_cast<const unsigned char *>("abc"), 0));
    QVERIFY(!record.ReplacePayload(reinterpret_cast<const unsigned char *>("abc"), 3));

    QVERIFY(record.SetPayload(reinterpret_cast<const unsigned char *>("abc"), 3));
    QVERIFY(record.IsValid());
    // 13 = 6 header bytes + 3 payload bytes + 4 CRC bytes.
    QCOMPARE(record.TotalLength(), 13);
    QCOMPARE(record.Buffer(), Builder::recordBytes(0x0102, "abc"));
    QCOMPARE(record.Crc(), Builder::crc32(hex("010200000003") + "abc"));
    QCOMPARE(record.ByteAt(0), quint8(0x01));
    // The last byte is the CRC's low byte, so the trailer is stored big-endian; offsets 13 and -1
    // lie outside and read as 0.
    QCOMPARE(record.ByteAt(12), quint8(record.Crc() & 0xFF));
    QCOMPARE(record.ByteAt(13), quint8(0));
    QCOMPARE(record.ByteAt(-1), quint8(0));

    // ReplacePayload accepts only the current payload length: four bytes are refused, while three
    // replace abc and give the CRC for xyz.
    QVERIFY(!record.ReplacePayload(reinterpret_cast<const unsigned char *>("abcd"), 4));
    QVERIFY(record.ReplacePayload(reinterpret_cast<const unsigned char *>("xyz"), 3));
    QCOMPARE(record.Buffer(), Builder::recordBytes(0x0102, "xyz"));

    // Parse against a wrong trailer: kept as read, not valid, no payload, ByteAt 0.
    StandardRecord parsed(33);
    const unsigned char badTrailer[4] = {1, 2, 3, 4};
    QVERIFY(!parsed.Parse(reinterpret_cast<const unsigned char *>("abc"), 3, badTrailer));
    QVERIFY(!parsed.IsValid());
    QVERIFY(!parsed.Payload());
    QCOMPARE(parsed.ByteAt(0), quint8(0));
    QCOMPARE(parsed.Buffer(), hex("002100000003") + "abc" + hex("01020304"));
}

void tst_RecordFile::checkCrc32_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("error");
    // A whole dive file whose trailer the builder computed.
    const QByteArray good = Builder::secondGenerationDive(8).binary();
    QTest::newRow("good") << good << true << QString();
    QByteArray zeroTrailer = good;
    zeroTrailer.replace(zeroTrailer.size() - 4, 4, QByteArray(4, '\0'));
    // A trailer of four zero bytes is accepted as passing even though the content is not empty.
    QTest::newRow("stored 0 passes") << zeroTrailer << true << QString();
    QByteArray changed = good;
    // Flipping the top bit of byte 100 leaves the size alone, so only the CRC can catch it.
    changed[100] = char(changed.at(100) ^ 0x80);
    QTest::newRow("changed byte") << changed << false << "crc32 mismatch";
    // Four zero bytes are a trailer over empty content and pass.
    QTest::newRow("CRC of nothing") << hex("00000000") << true << QString();
    // Fewer than four bytes cannot hold a trailer and fail with their own message.
    QTest::newRow("three bytes") << hex("000000") << false
                                 << "File too small, at least four bytes required for CRC32 check";
}

void tst_RecordFile::checkCrc32()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, passes);
    QFETCH(QString, error);
    QVERIFY(Builder::writeFile(path("check.ccl"), bytes));
    RecordFile file;
    QCOMPARE(file.CheckCRC32(path("check.ccl")), passes);
    QCOMPARE(file.ErrorText(), error);
}

void tst_RecordFile::loadErrors_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    const QByteArray headerRecord = Builder::recordBytes(0, SRFileHeader().Data());
    const QByteArray good = Builder::withCrcTrailer(headerRecord);

    // Mode 0 takes the CRC32 path and mode 4 the SHA256 path, as the prefixes of the expected
    // texts show. Each text is compared in full, exactly as written.
    QTest::newRow("missing plain file")
        << QByteArray() << 0
        << "Binary file load inital CRC32 check failed - CheckCRC32 Unable to open source file";
    QTest::newRow("missing secured file") << QByteArray() << 4
                                          << "Secured file load initial SHA256 check failed - "
                                             "CheckSHA256 Unable to open source file";
    QByteArray changed = good;
    // Byte 8 lies inside the header record's payload, so only the whole-file CRC can notice the
    // change.
    changed[8] = 0x7F;
    QTest::newRow("whole-file CRC")
        << changed << 0 << "Binary file load inital CRC32 check failed - crc32 mismatch";
    // Builder::secure seals the content with the default IV; flipping one bit at offset 30 is
    // reported by the initial SHA256 check.
    QByteArray unsealed = Builder::secure(good, Builder::defaultIv());
    unsealed[30] = char(unsealed.at(30) ^ 1);
    QTest::newRow("digest") << unsealed << 4
                            << "Secured file load initial SHA256 check failed - SHA256 mismatch";
    // A zero trailer passes the whole-file test, but the records' own checksum still fails over
    // this content.
    QTest::newRow("trailer 0 over content")
        << headerRecord + QByteArray(4, '\0') << 0 << "Standard Records Checksum failure";
    // A sealed file passes its digest, so a wrong trailer inside it is found only by the records
    // checksum.
    QTest::newRow("deciphered trailer wrong")
        << Builder::secure(headerRecord + hex("01020304"), Builder::defaultIv()) << 4
        << "Standard Records Checksum failure";
    // Deciphered contents of zero to three bytes are too short for a trailer and also end as a
    // checksum failure.
    for (int length = 0; length < 4; ++length) {
        QTest::addRow("deciphered %d bytes", length)
            << Builder::secure(QByteArray(length, '\0'), Builder::defaultIv()) << 4
            << "Standard Records Checksum failure";
    }
    // A correct zero trailer over nothing leaves no bytes for the six-byte record header.
    QTest::newRow("only the trailer")
        << hex("00000000") << 0 << "File to small, at least six bytes required for record header";
    QTest::newRow("five bytes") << Builder::withCrcTrailer(hex("0000000000")) << 0
                                << "File to small, at least six bytes required for record header";
    // After a complete header record five bytes remain, one short of a record header.
    QTest::newRow("stray bytes after a record")
        << Builder::withCrcTrailer(headerRecord + hex("0000000001")) << 0
        << "File to small, at least six bytes required for record header";
    // Type 16 claims 16 payload bytes; those are present, but the four-byte record CRC after them
    // is not.
    QTest::newRow("payload runs past the end")
        << Builder::withCrcTrailer(hex("001000000010") + QByteArray(16, 'a')) << 0
        << "File to small, insufficient data for a standard record plus checksum";
    // Length 0xFFFFFFF6 plus the six header and four CRC bytes is 0x100000000, which wraps to 0 in
    // 32 bits; the load must still see that only 12 bytes follow.
    QTest::newRow("length wraps in 32 bits")
        << Builder::withCrcTrailer(headerRecord + hex("0010fffffff6") + QByteArray(12, 'a')) << 0
        << "File to small, insufficient data for a standard record plus checksum";
    // A type-16 record of length 0 needs six header and four CRC bytes, ten in all, but only eight
    // remain.
    QTest::newRow("header of nine bytes")
        << Builder::withCrcTrailer(headerRecord + hex("001000000000ffff")) << 0
        << "File to small, insufficient data for a standard record plus checksum";
    // Broken records under a wrong whole-file CRC: the CRC is what is reported.
    const QByteArray broken = headerRecord + hex("0000ff") + hex("01020304");
    QTest::newRow("records broken, whole-file CRC wrong")
        << broken << 0 << "Binary file load inital CRC32 check failed - crc32 mismatch";
    // Sealed, the same content passes the digest and fails the records checksum, since its trailer
    // 01020304 does not match.
    QTest::newRow("deciphered records broken, trailer wrong")
        << Builder::secure(broken, Builder::defaultIv()) << 4
        << "Standard Records Checksum failure";
    // Records long enough that their CRC joins the whole file's by combination.
    QByteArray large
        = Builder::withCrcTrailer(headerRecord + Builder::recordBytes(49, QByteArray(6000, 'x')));
    // A flipped bit inside the 6000-byte payload is caught by the whole-file CRC in plain mode and
    // by the records checksum once sealed.
    large[2000] = char(large.at(2000) ^ 1);
    QTest::newRow("long record changed")
        << large << 0 << "Binary file load inital CRC32 check failed - crc32 mismatch";
    QTest::newRow("deciphered long record changed")
        << Builder::secure(large, Builder::defaultIv()) << 4 << "Standard Records Checksum failure";
    // A zero trailer over the long record passes the whole-file test, yet the records checksum
    // still fails.
    QTest::newRow("trailer 0 over a long record")
        << headerRecord + Builder::recordBytes(49, QByteArray(6000, 'x')) + QByteArray(4, '\0') << 0
        << "Standard Records Checksum failure";
    // The sealed content is two bytes and a valid trailer: it gets past the checksums and then has
    // too few bytes for a record header.
    QTest::newRow("secured content too short")
        << Builder::secure(Builder::withCrcTrailer(hex("0000")), Builder::defaultIv()) << 4
        << "File to small, at least six bytes required for record header";
}

void tst_RecordFile::loadErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(QString, error);
    const QString name = path(QStringLiteral("load-error.ccl"));
    // Rows share one file name, so the file is removed first; a row without bytes then really
    // finds no file.
    QFile::remove(name);
    if (!bytes.isEmpty())
        QVERIFY(Builder::writeFile(name, bytes));
    RecordFile file;
    SRFileHeader header;
    QVERIFY(!file.Load(name, header, RecordFileMode(mode)));
    QCOMPARE(file.ErrorText(), error);
}

void tst_RecordFile::specialFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // A device is refused before a byte of it is read; a folder does not open.
    QTest::newRow("endless device") << "/dev/zero"
                                    << "Binary file load inital CRC32 check failed - Not a regular "
                                       "file: a device or a pipe is not read";
    // A folder path fails at open, with the same message as a missing file.
    QTest::newRow("folder")
        << QDir::tempPath()
        << "Binary file load inital CRC32 check failed - CheckCRC32 Unable to open source file";
}

void tst_RecordFile::specialFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    RecordFile file;
    SRFileHeader header;
    QVERIFY(!file.Load(name, header, RecordFileModePlainLog));
    QCOMPARE(file.ErrorText(), error);
}

void tst_RecordFile::failedCheckKeepsRecords()
{
    RecordFile file;
    SRFileHeader header;
    QVERIFY(Builder::secondGenerationDive(8).writeBinary(path("keep.ccl")));
    QVERIFY(file.Load(path("keep.ccl"), header, RecordFileModePlainLog));
    const int count = file.RecordCount();
    QVERIFY(count > 3);
    // A failed load of a missing file stops before the list is cleared, so the earlier records
    // stay.
    QVERIFY(!file.Load(path("no-such-file.ccl"), header, RecordFileModePlainLog));
    QCOMPARE(file.RecordCount(), count);

    // Past the check the list is cleared; records parsed before a later failure stay.
    QVERIFY(Builder::writeFile(
        path("partial.ccl"),
        Builder::withCrcTrailer(Builder::recordBytes(0, SRFileHeader().Data()) + hex("0000ff"))));
    // The header record parses, then three stray bytes fail the load, leaving one record.
    QVERIFY(!file.Load(path("partial.ccl"), header, RecordFileModePlainLog));
    QCOMPARE(file.RecordCount(), 1);
}

void tst_RecordFile::invalidRecordContinues()
{
    Builder builder = Builder::secondGenerationDive(32);
    // Records 1 and 3 get wrong CRCs; the load still succeeds, keeps all records and reports the
    // warning text.
    builder.corruptRecordCrc(1).corruptRecordCrc(3);
    QVERIFY(builder.writeBinary(path("invalid.ccl")));
    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("invalid.ccl"), header, RecordFileModePlainLog));
    QCOMPARE(file.ErrorText(), QStringLiteral("Invalid record, continuing"));
    QCOMPARE(file.RecordCount(), builder.recordCount());
    // An invalid record keeps its type but exposes no payload and reads 0 at any offset.
    const StandardRecord *bad = file.RecordAt(1);
    QCOMPARE(bad->Type(), quint16(32));
    QVERIFY(!bad->IsValid());
    QVERIFY(!bad->Payload());
    QCOMPARE(bad->ByteAt(0), quint8(0));
    QVERIFY(file.RecordAt(2)->IsValid());
    QCOMPARE(file.LoggingFormat(), 3);
    // Out-of-range indexes return null rather than failing.
    QCOMPARE(file.RecordAt(-1), nullptr);
    QCOMPARE(file.RecordAt(file.RecordCount()), nullptr);
}

void tst_RecordFile::longRecordsKeptAsRead()
{
    // One long record with a wrong CRC of its own and one longer, valid one (which keeps the
    // file's storage), under a correct whole-file CRC.
    const QByteArray bad = Builder::recordBytes(49, QByteArray(5000, 'b'));
    QByteArray badStored = bad;
    // Only the last byte, part of the record's stored CRC, is changed, so the payload stays as
    // built.
    badStored[badStored.size() - 1] = char(badStored.at(badStored.size() - 1) ^ 0x20);
    const QByteArray good = Builder::recordBytes(7, QByteArray(9000, 'g'));
    const QByteArray headerRecord = Builder::recordBytes(0, SRFileHeader().Data());
    for (RecordFileMode mode : {RecordFileModePlainLog, RecordFileModeSecuredLog}) {
        const QByteArray plain = Builder::withCrcTrailer(headerRecord + badStored + good);
        QVERIFY(Builder::writeFile(path("long.ccl"),
                                   mode == RecordFileModeSecuredLog
                                       ? Builder::secure(plain, Builder::defaultIv())
                                       : plain));
        RecordFile file;
        SRFileHeader header;
        QVERIFY(file.Load(path("long.ccl"), header, mode));
        QCOMPARE(file.ErrorText(), QStringLiteral("Invalid record, continuing"));
        QCOMPARE(typesOf(file), QList<int>({0, 49, 7}));
        QVERIFY(!file.RecordAt(1)->IsValid());
        QCOMPARE(file.RecordAt(1)->Buffer(), badStored);
        // Crc() gives the CRC computed over header and payload, not the stored trailer, so it
        // matches the unchanged record.
        QCOMPARE(file.RecordAt(1)->Crc(), Builder::crc32(bad.chopped(4)));
        QVERIFY(file.RecordAt(2)->IsValid());
        QCOMPARE(file.RecordAt(2)->Buffer(), good);
        QCOMPARE(file.RecordAt(2)->Crc(), Builder::crc32(good.chopped(4)));

        // Saved as loaded, the bad record as it was read.
        QVERIFY(file.Save(path("long-saved.ccl"), 32, false, false));
        QCOMPARE(readFile(path("long-saved.ccl")), plain);
    }
}

void tst_RecordFile::unscrambledRowsCrcFollowsThePayload()
{
    // A log's rows are unscrambled where they lie; the record's CRC and its bytes follow the
    // plain payload when read, and a change through MutablePayload when announced.
    QVERIFY(Builder::secondGenerationDive(600).writeSecured(path("rows.ccl")));
    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("rows.ccl"), header, RecordFileModeSecuredLog));
    StandardRecord *rows = file.RecordAt(1);
    QCOMPARE(rows->Type(), quint16(32));
    // A type-32 record loaded from a secured file is held in PlainRows form.
    QCOMPARE(rows->payloadForm(), StandardRecord::PayloadForm::PlainRows);
    const auto checkCrc = [rows] {
        const QByteArray buffer = rows->Buffer();
        const quint32 crc = Builder::crc32(buffer.chopped(4));
        QCOMPARE(rows->Crc(), crc);
        // The trailer must hold the CRC big-endian: the CRC as eight hex digits, left-padded with
        // zeros, decoded to four bytes.
        QCOMPARE(buffer.right(4),
                 QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0')));
        QCOMPARE(rows->ByteAt(buffer.size() - 1), quint8(crc & 0xFF));
    };
    checkCrc();
    // The payload is changed in place, and PayloadChanged announces it; after that checkCrc must
    // pass again, so trailer, Crc() and ByteAt all follow the new bytes.
    rows->MutablePayload()[10] ^= 0x5A;
    rows->PayloadChanged();
    checkCrc();
}

void tst_RecordFile::loggingFormat_data()
{
    QTest::addColumn<QByteArray>("headerPayload");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("programOne");
    // Bytes 15 to 18 are the firmware bytes. The rows give format 3 from 8.2.12 up, format 2 from
    // 7.0.3 to 8.2.11, and format 1 below that or when the bytes are unreadable.
    QTest::newRow("8.2.12") << header("0F080212") << 3 << false;
    QTest::newRow("99.0.0") << header("0F990000") << 3 << false;
    QTest::newRow("7.0.3") << header("0F070003") << 2 << false;
    QTest::newRow("8.2.11") << header("0F080211") << 2 << false;
    QTest::newRow("7.0.2") << header("0F070002") << 1 << false;
    QTest::newRow("unknown") << header("FFFFFFFF") << 1 << false;
    QTest::newRow("b15 only takes part in the FF test") << header("00080212") << 3 << false;
    // 1A in the second firmware byte makes the version unreadable and gives format 1, while 1A in
    // the last byte still gives 2.
    QTest::newRow("hex digit in b16") << header("0F1A0212") << 1 << false;
    QTest::newRow("hex digit in b18 of 8.2.1A") << header("0F08021A") << 2 << false;
    QTest::newRow("program one") << header("0F070003", 1) << 2 << true;
    // A five-byte header payload ends at byte 4, which is 1, and still loads, with format 1.
    QTest::newRow("short header") << hex("0000000201") << 1 << true;
}

void tst_RecordFile::loggingFormat()
{
    QFETCH(QByteArray, headerPayload);
    QFETCH(int, format);
    QFETCH(bool, programOne);
    QVERIFY(Builder::writeFile(path("format.ccl"),
                               Builder::withCrcTrailer(Builder::recordBytes(0, headerPayload))));
    for (RecordFileMode mode : {RecordFileModePlainLog}) {
        RecordFile file;
        // The header starts from a non-default value so the comparison shows Load overwrote it
        // with the header record's payload.
        SRFileHeader loaded(7);
        QVERIFY(file.Load(path("format.ccl"), loaded, mode));
        QCOMPARE(file.LoggingFormat(), format);
        QCOMPARE(file.IsProgramOneHeader(), programOne);
        QCOMPARE(loaded.Data(), headerPayload);
    }
}

void tst_RecordFile::invalidHeaderRecord()
{
    Builder builder = Builder::secondGenerationDive(8);
    // Corrupting record 0 invalidates the header record; Load still succeeds, but it resets the
    // header to the default payload and the format falls back to 1.
    builder.corruptRecordCrc(0);
    QVERIFY(builder.writeBinary(path("bad-header.ccl")));
    RecordFile file;
    SRFileHeader header(7);
    QVERIFY(file.Load(path("bad-header.ccl"), header, RecordFileModePlainLog));
    QCOMPARE(header.Data(), SRFileHeader().Data());
    QCOMPARE(file.LoggingFormat(), 1);
    QVERIFY(!file.IsProgramOneHeader());
}

void tst_RecordFile::uploadMode()
{
    // Two upload headers: the first with byte 15 set to 1, the second with 3 in byte 15 and 1 in
    // byte 16; the upload record of type 49 lies between them.
    QByteArray first = SRFileHeader(SRFileHeader::UploadKind).Data();
    first[15] = 1;
    QByteArray second = first;
    second[15] = 3;
    second[16] = 1;
    const QByteArray upload = hex("0003414243");
    const QByteArray plain
        = Builder::withCrcTrailer(Builder::recordBytes(0, first) + Builder::recordBytes(49, upload)
                                  + Builder::recordBytes(0, second));
    QVERIFY(Builder::writeFile(path("upload.ccr"), Builder::secure(plain, Builder::defaultIv())));
    RecordFile file;
    SRFileHeader header(SRFileHeader::UploadKind);
    QVERIFY(file.Load(path("upload.ccr"), header, RecordFileModeUpload));
    // Kind 3 and the set flag are the values written to bytes 15 and 16 of the second header, and
    // the header passed in ends up holding that second header's payload.
    QCOMPARE(file.UploadFileKind(), 3);
    QVERIFY(file.UploadFlag());
    QCOMPARE(header.Data(), second);
    QCOMPARE(payloadOf(file.RecordAt(1)), upload);

    const QByteArray noHeader = Builder::withCrcTrailer(Builder::recordBytes(49, upload));
    QVERIFY(
        Builder::writeFile(path("upload.ccr"), Builder::secure(noHeader, Builder::defaultIv())));
    RecordFile without;
    // Without a header record the load fails, and kind and flag keep their unset values -1 and
    // false, yet the upload record is still in the list.
    QVERIFY(!without.Load(path("upload.ccr"), header, RecordFileModeUpload));
    QCOMPARE(without.UploadFileKind(), -1);
    QVERIFY(!without.UploadFlag());
    QCOMPARE(without.RecordCount(), 1);
}

void tst_RecordFile::unscramblesLogRecords()
{
    // After a log load the payloads of types 32 and 16 are plain: their lines match the builder's.
    const QList<QByteArray> rows = Builder::diveRows(20, 32);
    Builder builder;
    builder.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)),
                      Builder::FirmwareFormat3);
    builder.addDiveLogRows(rows);
    builder.addMemoryBlock(0xB2, 1, 0x2000, hex("00112233445566778899"));
    QVERIFY(builder.writeBinary(path("plain.ccl")));
    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("plain.ccl"), header, RecordFileModePlainLog));
    // The dive-log payload holds four bytes before its rows. The memory block holds ten bytes
    // before its memory: four seed bytes, device and kind bytes, and a four-byte address.
    QCOMPARE(payloadOf(file.RecordAt(1)).mid(4), rows.join());
    QCOMPARE(payloadOf(file.RecordAt(2)).mid(10), hex("00112233445566778899"));
}

void tst_RecordFile::roundTrip_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("saveRowSize");
    QTest::newRow("second generation") << 2 << 32;
    // Row sizes that do not suit the generation check that records loaded from a file are written
    // back as loaded, whatever row size Save is given.
    QTest::newRow("second generation, caller's row size wrong") << 2 << 16;
    QTest::newRow("first generation") << 1 << 16;
    QTest::newRow("first generation, caller's row size wrong") << 1 << 32;
}

void tst_RecordFile::roundTrip()
{
    QFETCH(int, generation);
    QFETCH(int, saveRowSize);
    Builder builder
        = generation == 2 ? Builder::secondGenerationDive(600) : Builder::firstGenerationDive(900);
    // The last record gets a bad CRC, so the round trip must also keep an invalid record's bytes.
    builder.corruptRecordCrc(builder.recordCount() - 1);
    const QByteArray original = builder.binary();
    QVERIFY(builder.writeBinary(path("original.ccl")));

    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("original.ccl"), header, RecordFileModePlainLog));
    const QList<QByteArray> loaded = recordsOf(file);

    // Saving puts back exactly the bytes that were loaded, a record with a bad CRC included, and
    // saving the same object again changes nothing.
    QVERIFY(file.Save(path("saved.ccl"), saveRowSize, false, false));
    QCOMPARE(readFile(path("saved.ccl")), original);
    QVERIFY(file.Save(path("saved-again.ccl"), saveRowSize, false, false));
    QCOMPARE(readFile(path("saved-again.ccl")), original);

    RecordFile reloaded;
    QVERIFY(reloaded.Load(path("saved.ccl"), header, RecordFileModePlainLog));
    // The reloaded records match in type, validity and bytes.
    QCOMPARE(recordsOf(reloaded), loaded);
}

void tst_RecordFile::securedRoundTrip()
{
    const Builder builder = Builder::secondGenerationDive(300);
    QVERIFY(builder.writeSecured(path("secured.ccl")));
    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("secured.ccl"), header, RecordFileModeSecuredLog));
    QCOMPARE(file.LoggingFormat(), 3);
    const QList<QByteArray> loaded = recordsOf(file);

    // Seeding 77 before each of two saves makes them identical, while a third save without
    // reseeding differs in the 16 bytes at offset 4. Passing those bytes to Builder::secure as the
    // IV rebuilds each file, so they are the IV.
    VyRandom::seed(77);
    QVERIFY(file.Save(path("secured-1.ccl"), 32, false, true));
    VyRandom::seed(77);
    QVERIFY(file.Save(path("secured-2.ccl"), 32, false, true));
    QVERIFY(file.Save(path("secured-3.ccl"), 32, false, true));
    const QByteArray first = readFile(path("secured-1.ccl"));
    QCOMPARE(readFile(path("secured-2.ccl")), first);
    const QByteArray third = readFile(path("secured-3.ccl"));
    QVERIFY(third.mid(4, 16) != first.mid(4, 16));
    // Each saved file equals the builder's plain bytes sealed with its own IV, so the sealed
    // content is unchanged by the round trip.
    QCOMPARE(third, Builder::secure(builder.binary(), third.mid(4, 16)));
    QCOMPARE(first, Builder::secure(builder.binary(), first.mid(4, 16)));

    RecordFile reloaded;
    // The new file passes the SHA256 check and reloads to the same records.
    QVERIFY(reloaded.CheckSHA256(path("secured-3.ccl")));
    QVERIFY(reloaded.Load(path("secured-3.ccl"), header, RecordFileModeSecuredLog));
    QCOMPARE(recordsOf(reloaded), loaded);
}

void tst_RecordFile::roundTripKeepsUnusualBlocks_data()
{
    QTest::addColumn<int>("programId");
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("memory");
    QByteArray noRun(8 * 16, '\x31'); // display log data without six rows that begin 06
    QByteArray run = noRun;
    for (int row = 1; row < 7; ++row)
        run[row * 16] = 0x06;
    // Each row pairs a seed, which may be FFFFFFFF, with a device, kind, address and memory. After
    // Load the memory must come back as given, and Save with row size 16 must reproduce the
    // builder's file.
    QTest::newRow("program one, invalid keystream start")
        << 1 << hex("ffffffff") << 0xB0 << 1 << 0x4000 << QByteArray(64, '\x42');
    QTest::newRow("program one, valid keystream start")
        << 1 << hex("01010203") << 0xB0 << 1 << 0x4000 << QByteArray(64, '\x42');
    QTest::newRow("program three, invalid keystream start")
        << 3 << hex("ffffffff") << 0xB2 << 1 << 0x2000 << QByteArray(64, '\x42');
    QTest::newRow("display log data without the 06 run")
        << 3 << hex("01010203") << 0xB0 << 1 << 0x10000 << noRun;
    QTest::newRow("colour display log data without the 06 run")
        << 5 << hex("03070b01") << 0xBC << 6 << 0x10000 << noRun;
    QTest::newRow("display log data with the 06 run")
        << 3 << hex("01010203") << 0xB0 << 1 << 0x10000 << run;
}

void tst_RecordFile::roundTripKeepsUnusualBlocks()
{
    QFETCH(int, programId);
    QFETCH(QByteArray, seed);
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(QByteArray, memory);
    Builder builder;
    builder.setHeader(programId, {1, 0, 0, 0}, QDateTime(QDate(2010, 6, 1), QTime(12, 0)),
                      Builder::FirmwareFormat1);
    Builder::Bytes4 seedBytes;
    QCOMPARE(size_t(seed.size()), seedBytes.size());
    std::copy_n(seed.cbegin(), seedBytes.size(), seedBytes.begin());
    builder.addMemoryBlock(device, kind, quint32(address), memory, seedBytes);
    QVERIFY(builder.writeBinary(path("unusual.ccl")));

    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(path("unusual.ccl"), header, RecordFileModePlainLog));
    // Ten bytes of seed, device, kind and address precede the memory, which must read back as
    // given.
    QCOMPARE(payloadOf(file.RecordAt(1)).mid(10), memory);
    QVERIFY(file.Save(path("unusual-saved.ccl"), 16, false, false));
    // Saving rebuilds the builder's file byte for byte, so none of these blocks is scrambled
    // differently on the way out.
    QCOMPARE(readFile(path("unusual-saved.ccl")), builder.binary());
}

void tst_RecordFile::newRecordsFollowTheGeneralRules()
{
    // Records built in memory are scrambled by the general rules: rows by the caller's row size,
    // memory blocks whole, except a display log-data block that holds no run of six rows that
    // begin 06, which is taken as scrambled already.
    QByteArray rows = hex("01010203") + Builder::diveRows(4, 16).join();
    SRMemoryBlock logData;
    // The block payload is the seed 01010203, device B0, kind 01, address 0x10000, then six
    // 16-byte rows of 31, 106 bytes in all.
    logData.SetData(
        reinterpret_cast<const unsigned char *>(
            (hex("01010203b001") + hex("00010000") + QByteArray(96, '\x31')).constData()),
        10 + 96);
    QByteArray withRun = logData.Data();
    // Sets the first byte of each of the six rows to 06, giving the run that makes the block count
    // as needing scrambling.
    for (int row = 0; row < 6; ++row)
        withRun[10 + row * 16] = 0x06;

    RecordFile file;
    file.appendRecord(recordOf(32, rows));
    file.appendRecord(recordOf(16, logData.Data()));
    file.appendRecord(recordOf(16, withRun));
    // The expected payloads come from scrambling copies with SRDLDataComp::ScrambleRows(16) and
    // SRMemoryBlock::Scramble.
    QVERIFY(file.ScrambleRecords(16));

    SRDLDataComp expectedRows;
    expectedRows.SetData(reinterpret_cast<const unsigned char *>(rows.constData()), rows.size());
    expectedRows.ScrambleRows(16);
    QCOMPARE(payloadOf(file.RecordAt(0)), expectedRows.Data());
    // The block without the run is left as it was.
    QCOMPARE(payloadOf(file.RecordAt(1)), logData.Data());
    SRMemoryBlock expectedRun;
    expectedRun.SetData(reinterpret_cast<const unsigned char *>(withRun.constData()),
                        withRun.size());
    expectedRun.Scramble();
    QCOMPARE(payloadOf(file.RecordAt(2)), expectedRun.Data());

    // Scrambled once only: a second pass leaves them as they are now.
    QVERIFY(file.ScrambleRecords(16));
    QCOMPARE(payloadOf(file.RecordAt(0)), expectedRows.Data());

    // A new dive-log record cannot be scrambled without a row size.
    RecordFile noRowSize;
    noRowSize.appendRecord(recordOf(32, rows));
    // Saving with row size 0 must fail with an encoding error and create no file.
    QVERIFY(!noRowSize.Save(path("no-row-size.ccl"), 0, false, false));
    QCOMPARE(noRowSize.ErrorText(), QStringLiteral("Unable to encode data"));
    QVERIFY(!QFile::exists(path("no-row-size.ccl")));
}

void tst_RecordFile::replaceUserDataRecord_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("newIndex");
    // A user-data record of type 33 goes right after the first dive log of type 32, or at the end
    // when there is none. An existing type 33, the first if there are two, is replaced in place.
    QTest::newRow("after the dive log")
        << QList<int> {0, 32, 16} << QList<int> {0, 32, 33, 16} << 2;
    QTest::newRow("at the end") << QList<int> {0, 16} << QList<int> {0, 16, 33} << 2;
    QTest::newRow("in place") << QList<int> {0, 32, 33, 16} << QList<int> {0, 32, 33, 16} << 2;
    QTest::newRow("first of two") << QList<int> {33, 32, 33} << QList<int> {33, 32, 33} << 0;
    QTest::newRow("after the first dive log")
        << QList<int> {32, 32} << QList<int> {32, 33, 32} << 1;
    // An empty list just gets the new record.
    QTest::newRow("empty list") << QList<int> {} << QList<int> {33} << 0;
}

void tst_RecordFile::replaceUserDataRecord()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(int, newIndex);
    RecordFile file;
    for (int type : before)
        file.appendRecord(recordOf(quint16(type), "old"));
    SRDLDataUser user;
    user.AddLine(QStringLiteral("80414243C3"));
    user.BuildBinary();
    QVERIFY(file.ReplaceUserDataRecord(user));
    QCOMPARE(typesOf(file), after);
    QCOMPARE(payloadOf(file.RecordAt(newIndex)), user.Data());
}

void tst_RecordFile::saveEmptyList()
{
    RecordFile file;
    QVERIFY(file.Save(path("empty.ccl"), 16, false, false));
    // An empty list saves as only the four-byte zero trailer.
    QCOMPARE(readFile(path("empty.ccl")), hex("00000000"));

    // An empty user record gives a record without bytes, which is written as nothing.
    file.appendRecord(recordOf(0, SRFileHeader().Data()));
    QVERIFY(file.ReplaceUserDataRecord(SRDLDataUser()));
    QCOMPARE(file.RecordCount(), 2);
    // A user record built without lines has total length 0, so Save writes nothing for it, and the
    // file holds the header record and its trailer only.
    QCOMPARE(file.RecordAt(1)->TotalLength(), 0);
    QVERIFY(file.Save(path("empty-user.ccl"), 16, false, false));
    QCOMPARE(readFile(path("empty-user.ccl")),
             Builder::withCrcTrailer(Builder::recordBytes(0, SRFileHeader().Data())));
}

void tst_RecordFile::saveAnonymous()
{
    const QString name = path(QStringLiteral("dive.2024.ccl"));
    QVERIFY(Builder::secondGenerationDive(16).writeBinary(name));
    const QByteArray before = readFile(name);
    RecordFile file;
    SRFileHeader header;
    QVERIFY(file.Load(name, header, RecordFileModePlainLog));
    QVERIFY(file.Save(name, 32, true, false));
    // With the anonymous flag the data goes to a name with _Anonymous before the last extension,
    // dive.2024_Anonymous.ccl, and the loaded file stays unchanged.
    QCOMPARE(readFile(path(QStringLiteral("dive.2024_Anonymous.ccl"))), before);
    QCOMPARE(readFile(name), before);
    // A path without an extension gets _Anonymous.ccl appended.
    QCOMPARE(RecordFile::saveTarget(QStringLiteral("/a/b/log"), true),
             QStringLiteral("/a/b/log_Anonymous.ccl"));
}

void tst_RecordFile::saveFailuresKeepTheOldFile()
{
    RecordFile file;
    SRFileHeader header;
    QVERIFY(Builder::secondGenerationDive(400).writeBinary(path("full.ccl")));
    QVERIFY(file.Load(path("full.ccl"), header, RecordFileModePlainLog));

    QVERIFY(!file.Save(path("missing-folder/x.ccl"), 32, false, false));
    // A missing folder fails at open with its own message.
    QCOMPARE(file.ErrorText(), QStringLiteral("Unable to open target file"));

    // A disk that fills up while saving: the file that was there stays as it was.
    const QByteArray old = "the only copy";
    QVERIFY(Builder::writeFile(path("target.ccl"), old));
    rlimit saved {};
    // A file size limit of 1000 bytes makes the save fail part way. SIGXFSZ is ignored so that the
    // write returns an error instead of ending the process.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept, and the limit and signal handler are restored before any check, so a
    // failing QVERIFY, which returns at once, cannot leave the process limited.
    const bool savedOk = file.Save(path("target.ccl"), 32, false, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!savedOk);
    QCOMPARE(file.ErrorText(), QStringLiteral("Unable to write target file"));
    // The target keeps its old content despite the failed save.
    QCOMPARE(readFile(path("target.ccl")), old);

    // The failed save left the records as they are stored; a later save writes them correctly.
    QVERIFY(file.Save(path("target.ccl"), 32, false, false));
    QCOMPARE(readFile(path("target.ccl")), readFile(path("full.ccl")));
}

QTEST_GUILESS_MAIN(tst_RecordFile)
#include "tst_recordfile.moc"
