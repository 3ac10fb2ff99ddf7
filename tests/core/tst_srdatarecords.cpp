/*
 * Qt Test cases for the record classes that turn binary payloads into text lines that end in a
 * check pair, and back again. Each data-driven slot pairs a _data function that builds raw
 * payloads from hex text with a test that passes them to SetData, then runs ToLines, GetLines or
 * BuildBinary and compares the result. Dive log payloads start with a four-byte seed followed by
 * fixed-size rows. User-data and SRDANData payloads are chains of header-plus-length entries, and
 * upload blocks are chains of text lines, each with a two-byte length. The damaged-input rows pin
 * down which entries survive when a length field runs past the end or wraps.
 */
#include "core/helpers.h"
#include "core/srdandata.h"
#include "core/srdatablock.h"
#include "core/srdldatacomp.h"
#include "core/srdldatauser.h"
#include "core/sruploaddatablock.h"

#include <QtTest>

namespace {

// Turns hex digit text into raw bytes, so payloads can be written out as they lie in memory.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Views the array's bytes as the unsigned buffer that the SetData methods take; the pointer is
// only valid while the array lives.
const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// Sets byte i to i * 17 + salt, wrapping modulo 256, so with salt 5 the row starts 05 16 27.
// Neighbouring bytes always differ, so such a row is never all 0xFF and never looks like the
// erased rows used below.
QByteArray rowBytes(int length, int salt)
{
    QByteArray row(length, '\0');
    for (int i = 0; i < length; ++i)
        row[i] = char(i * 17 + salt);
    return row;
}

// Whether every line of the list ends with the check pair of the text before it.
bool allLinesChecked(const QStringList &lines)
{
    // An empty list passes. The second test also requires the pair to match LineChecksumHex
    // character for character.
    for (const QString &line : lines) {
        if (!IsLineChecksumValid(line) || line.right(2) != LineChecksumHex(line.chopped(2)))
            return false;
    }
    return true;
}

} // namespace

class tst_SRDataRecords : public QObject
{
    Q_OBJECT

private slots:
    void diveLogLines_data();
    void diveLogLines();
    void diveLogScrambling_data();
    void diveLogScrambling();
    void diveLogAllocate();
    void userDataAddLine_data();
    void userDataAddLine();
    void userDataRoundTrip();
    void userDataDamagedEntries_data();
    void userDataDamagedEntries();
    void danLines_data();
    void danLines();
    void uploadLines_data();
    void uploadLines();
    void dataBlock();
};

// Sizes count only the part after the four-byte seed. The line lengths show the row size: 34 = 2 ×
// 16 hex digits + 2 check digits for formats 0 and 1, and 66 = 2 × 32 + 2 for formats 2 and 3. A
// partial last row makes no line, so 40 bytes at 16 per row give 2 lines, 95 bytes at 32 per row
// give 2, and 31 bytes give none.
void tst_SRDataRecords::diveLogLines_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("format 1, 40 bytes") << 1 << 40 << 2 << 34;
    QTest::newRow("format 2, 64 bytes") << 2 << 64 << 2 << 66;
    QTest::newRow("format 3, 95 bytes") << 3 << 95 << 2 << 66;
    QTest::newRow("format 0 counts as 1") << 0 << 32 << 2 << 34;
    QTest::newRow("no rows") << 3 << 31 << 0 << 0;
    QTest::newRow("seed only") << 1 << 0 << 0 << 0;
}

void tst_SRDataRecords::diveLogLines()
{
    QFETCH(int, format);
    QFETCH(int, payloadSize);
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    const QByteArray payload = hex("01020304") + rowBytes(payloadSize, 5);
    SRDLDataComp comp;
    QVERIFY(comp.SetData(bytes(payload), int(payload.size())));
    QVERIFY(comp.ToLines(format));
    QCOMPARE(comp.LineCount(), lines);
    const int rowSize = SRDLDataComp::RowSizeForFormat(format);
    for (int i = 0; i < lines; ++i) {
        const QString line = comp.LineAt(i);
        QCOMPARE(line.size(), lineLength);
        // ToLines does not scramble: each line starts with the row's own bytes as upper-case hex,
        // and only the last two characters are the check pair.
        QCOMPARE(line.left(2 * rowSize),
                 QString::fromLatin1(payload.mid(4 + i * rowSize, rowSize).toHex().toUpper()));
    }
    QVERIFY(allLinesChecked(comp.Lines()));
    // An index past the end or below zero gives an empty string rather than failing.
    QCOMPARE(comp.LineAt(lines), QString());
    QCOMPARE(comp.LineAt(-1), QString());
    // Each conversion starts from an empty list.
    QVERIFY(comp.ToLines(format));
    QCOMPARE(comp.LineCount(), lines);
}

void tst_SRDataRecords::diveLogScrambling_data()
{
    // 16 and 32 are the row sizes of formats 1 and 3, which ScrambleForFormat is checked against
    // below.
    QTest::addColumn<int>("rowSize");
    QTest::newRow("rows of 16") << 16;
    QTest::newRow("rows of 32") << 32;
}

void tst_SRDataRecords::diveLogScrambling()
{
    QFETCH(int, rowSize);
    // Row, erased row, row, and a short erased tail, which is scrambled like any short row.
    const QByteArray plain = rowBytes(rowSize, 1) + QByteArray(rowSize, '\xff')
        + rowBytes(rowSize, 9) + QByteArray(3, '\xff');
    const QByteArray payload = hex("01010203") + plain;
    SRDLDataComp comp;
    QVERIFY(comp.SetData(bytes(payload), int(payload.size())));
    QCOMPARE(comp.KeystreamStart(), 6);
    QVERIFY(comp.ScrambleRows(rowSize));
    const QByteArray scrambled = comp.Data().mid(4);
    // Ordinary rows must change and the all-0xFF row must come through untouched. The three-byte
    // tail must change even though it is also all 0xFF, because only full erased rows are left
    // alone.
    QVERIFY(scrambled.left(rowSize) != plain.left(rowSize));
    QCOMPARE(scrambled.mid(rowSize, rowSize), QByteArray(rowSize, '\xff'));
    QVERIFY(scrambled.mid(2 * rowSize, rowSize) != plain.mid(2 * rowSize, rowSize));
    QVERIFY(scrambled.right(3) != plain.right(3));
    // Only the rows are scrambled; the four seed bytes stay as they were.
    QCOMPARE(comp.Data().left(4), hex("01010203"));

    // The erased row converts to 32 F digits and check 00.
    SRDLDataComp erased;
    const QByteArray erasedPayload = hex("01010203") + QByteArray(16, '\xff');
    erased.SetData(bytes(erasedPayload), int(erasedPayload.size()));
    erased.ScrambleForFormat(1);
    erased.ToLines(1);
    QCOMPARE(erased.LineAt(0), QString(32, QLatin1Char('F')) + QStringLiteral("00"));

    // Scrambling a second time gives back the original payload, so the same call both scrambles
    // and unscrambles.
    QVERIFY(comp.ScrambleRows(rowSize));
    QCOMPARE(comp.Data(), payload);
    // Format 1 maps to 16-byte rows and format 3 to 32-byte rows, so ScrambleForFormat must match
    // ScrambleRows with that size.
    QVERIFY(comp.ScrambleForFormat(rowSize == 16 ? 1 : 3));
    QCOMPARE(comp.Data().mid(4), scrambled);

    // A row size below 1 changes nothing.
    const QByteArray before = comp.Data();
    // Both calls still report success.
    QVERIFY(comp.ScrambleRows(0));
    QVERIFY(comp.ScrambleRows(-16));
    QCOMPARE(comp.Data(), before);

    // Scrambling a payload where it lies gives the same bytes; a seed alone or a row size below
    // 1 changes nothing.
    QByteArray inPlace = payload;
    // The static form takes the whole buffer, seed included. It must leave the first four bytes
    // alone while scrambling the rest exactly as the member function did.
    SRDLDataComp::ScrambleRowsOf(reinterpret_cast<unsigned char *>(inPlace.data()),
                                 int(inPlace.size()), rowSize);
    QCOMPARE(inPlace.mid(4), scrambled);
    QCOMPARE(inPlace.left(4), payload.left(4));
    // inPlace is already scrambled, so an unchanged result shows that row size 0 does nothing here
    // too.
    SRDLDataComp::ScrambleRowsOf(reinterpret_cast<unsigned char *>(inPlace.data()),
                                 int(inPlace.size()), 0);
    QCOMPARE(inPlace.mid(4), scrambled);
    QByteArray seedOnly = hex("01010203");
    SRDLDataComp::ScrambleRowsOf(reinterpret_cast<unsigned char *>(seedOnly.data()), 4, rowSize);
    QCOMPARE(seedOnly, hex("01010203"));
}

void tst_SRDataRecords::diveLogAllocate()
{
    // Allocate sizes the payload, and DataLength adds the four seed bytes, so 20 becomes 24.
    SRDLDataComp comp;
    QVERIFY(comp.Allocate(20));
    QCOMPARE(comp.DataLength(), 24);
    // Allocate must fill the seed with nonzero bytes; the test does not fix their values.
    for (int i = 0; i < 4; ++i)
        QVERIFY(comp.Data().at(i) != 0);
    // Payload indexes count from after the seed: index 0 lands at byte 4 and index 19 at byte 23.
    // Indexes 20 and -1 lie outside the 20-byte payload and must not grow the buffer.
    comp.SetPayloadByte(0x70, 0);
    comp.SetPayloadByte(0x71, 19);
    comp.SetPayloadByte(0x72, 20);
    comp.SetPayloadByte(0x73, -1);
    QCOMPARE(comp.Data().at(4), char(0x70));
    QCOMPARE(comp.Data().at(23), char(0x71));
    QCOMPARE(comp.DataLength(), 24);
    // A null source fails and leaves the earlier 24 bytes in place.
    QVERIFY(!comp.SetData(nullptr, 4));
    QCOMPARE(comp.DataLength(), 24);

    // A payload shorter than the seed has no rows and scrambles to itself.
    QVERIFY(comp.SetData(bytes(hex("0102")), 2));
    QCOMPARE(comp.PayloadSize(), 0);
    QVERIFY(comp.ScrambleRows(16));
    QVERIFY(comp.ToLines(1));
    QCOMPARE(comp.LineCount(), 0);
}

void tst_SRDataRecords::userDataAddLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("kept");
    // AddLine accepts every line, but only those whose first two hex digits are 80 through AF, in
    // either case, are counted. 7F and B0 sit just outside that range, and non-hex, one-digit and
    // empty lines are dropped.
    QTest::newRow("80") << "80414243C3" << true;
    QTest::newRow("AF") << "AF0102AC" << true;
    QTest::newRow("af lower case") << "af0102ac" << true;
    QTest::newRow("7F") << "7F01027C" << false;
    QTest::newRow("B0") << "B0B0010000400041" << false;
    QTest::newRow("ZZ") << "ZZ0102" << false;
    QTest::newRow("one digit") << "8" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_SRDataRecords::userDataAddLine()
{
    QFETCH(QString, line);
    QFETCH(bool, kept);
    SRDLDataUser user;
    QVERIFY(user.AddLine(line));
    QCOMPARE(user.LineCount(), kept ? 1 : 0);
}

void tst_SRDataRecords::userDataRoundTrip()
{
    // Each line is a tag byte, data and a check pair: a tag with nine data bytes, a tag with none,
    // and a tag with three.
    const QStringList lines = {QStringLiteral("80") + QStringLiteral("426C756520486F6C65") + "B0",
                               QStringLiteral("8A8A"), QStringLiteral("A0150000B5")};
    QVERIFY(allLinesChecked(lines));
    SRDLDataUser user;
    for (const QString &line : lines)
        user.AddLine(line);
    // Tag 01 is outside 80 to AF, so this line adds nothing to the binary.
    user.AddLine(QStringLiteral("0102030400"));
    QVERIFY(user.BuildBinary());
    // Each entry becomes the tag, a four-byte big-endian data length and the data, with no check
    // pair. The first line gives 80, 00000009 and its nine bytes, and 8A8A gives 8A with length 0.
    QCOMPARE(user.Data(),
             hex("80000000"
                 "09"
                 "426c756520486f6c65"
                 "8a00000000"
                 "a000000003150000"));

    SRDLDataUser reader;
    QVERIFY(reader.SetData(bytes(user.Data()), user.DataLength()));
    QVERIFY(reader.ToLines());
    // Reading the binary back must rebuild the same three lines, check pairs included.
    QCOMPARE(reader.Lines(), lines);
}

void tst_SRDataRecords::userDataDamagedEntries_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("lines");
    // Each payload holds one good entry, tag 80 with the single byte AA, followed by a broken one.
    // In the wrap case the second entry's data starts at offset 11, and 11 + 0xFFFFFFFB wraps to 6
    // in 32 bits, which would look in range. The third case has only three of its five header
    // bytes. In every case the good entry survives and the broken one is dropped.
    QTest::newRow("second entry too long") << hex("8000000001aa"
                                                  "81ffffffff00")
                                           << QStringList {"80AA2A"};
    QTest::newRow("length wraps in 32 bits") << hex("8000000001aa"
                                                    "81fffffffb0102030405")
                                             << QStringList {"80AA2A"};
    QTest::newRow("header cut short") << hex("8000000001aa"
                                             "810000")
                                      << QStringList {"80AA2A"};
    QTest::newRow("empty") << QByteArray() << QStringList {};
}

void tst_SRDataRecords::userDataDamagedEntries()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, lines);
    SRDLDataUser user;
    user.SetData(bytes(payload), int(payload.size()));
    // ToLines reports success even when entries are dropped or the payload is empty.
    QVERIFY(user.ToLines());
    QCOMPARE(user.Lines(), lines);
}

void tst_SRDataRecords::danLines_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("lines");
    // Each entry is four header bytes, a four-byte big-endian length and the data. Its line is D0,
    // the four header bytes and the data in hex, then the check pair; the length is left out.
    QTest::newRow("one entry") << hex("5a445030000000023132") << QStringList {"D05A4450303132AD"};
    QTest::newRow("two entries, no data in the second")
        << hex("5a4450300000000231325a44503100000000")
        << QStringList {"D05A4450303132AD", "D05A445031AF"};
    // 0x000000FF asks for 255 bytes where only one remains. In the next row the second entry's
    // data starts at 18, and 18 + 0xFFFFFFF8 wraps to 10 in 32 bits. Both second entries are
    // dropped, and five bytes are too few for any header.
    QTest::newRow("second runs past the end")
        << hex("5a4450300000000231325a445031000000ff00") << QStringList {"D05A4450303132AD"};
    QTest::newRow("length wraps in 32 bits") << hex("5a4450300000000231325a445031fffffff8")
            + QByteArray(8, 'x') << QStringList {"D05A4450303132AD"};
    QTest::newRow("header cut short") << hex("5a44503000") << QStringList {};
}

void tst_SRDataRecords::danLines()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, lines);
    SRDANData dan;
    QVERIFY(dan.SetData(bytes(payload), int(payload.size())));
    QVERIFY(dan.ToLines());
    QCOMPARE(dan.Lines(), lines);
    QVERIFY(allLinesChecked(dan.Lines()));
    QCOMPARE(dan.LineAt(lines.size()), QString());
}

void tst_SRDataRecords::uploadLines_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("lines");
    // Each line is a two-byte big-endian length and that many Latin-1 bytes. A lone trailing byte
    // is ignored and the call still succeeds. A length past the end fails, and with 0xFFFF in the
    // second row the call fails after "A" has already been added.
    QTest::newRow("two lines, odd byte left") << hex("0003414243000144"
                                                     "07")
                                              << true << QStringList {"ABC", "D"};
    QTest::newRow("runs past the end") << hex("000541"
                                              "42")
                                       << false << QStringList {};
    QTest::newRow("second runs past the end") << hex("000141"
                                                     "ffff42")
                                              << false << QStringList {"A"};
    QTest::newRow("Latin-1 and empty line")
        << hex("0002e9fc0000") << true << QStringList {QStringLiteral("\u00e9\u00fc"), ""};
    QTest::newRow("empty") << QByteArray() << true << QStringList {};
}

void tst_SRDataRecords::uploadLines()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, result);
    QFETCH(QStringList, lines);
    SRUploadDataBlock block;
    QVERIFY(block.SetData(bytes(payload), int(payload.size())));
    // GetLines appends to the list it is given, so the existing entry must still lead, and lines
    // read before a failure stay appended.
    QStringList got {QStringLiteral("kept")};
    QCOMPARE(block.GetLines(got), result);
    QCOMPARE(got, QStringList {QStringLiteral("kept")} + lines);
}

void tst_SRDataRecords::dataBlock()
{
    // The plain SRDataBlock has no header, so the whole input is payload, and indexes outside 0 to
    // 2 read as 0.
    SRDataBlock block;
    QVERIFY(!block.SetData(nullptr, 3));
    QVERIFY(block.SetData(bytes(hex("0a0b0c")), 3));
    QCOMPARE(block.PayloadLength(), 3);
    QCOMPARE(block.HeaderLength(), 0);
    QCOMPARE(block.PayloadByte(0), quint8(0x0a));
    QCOMPARE(block.PayloadByte(2), quint8(0x0c));
    QCOMPARE(block.PayloadByte(3), quint8(0));
    QCOMPARE(block.PayloadByte(-1), quint8(0));
}

QTEST_GUILESS_MAIN(tst_SRDataRecords)
#include "tst_srdatarecords.moc"
