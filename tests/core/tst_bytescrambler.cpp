/*
 * Checks ByteScrambler, which XORs bytes with a 2048-byte table and frames text as records for the
 * diagnostic log. The table is rebuilt a second way, as 128 rows that are each the 16-byte seed
 * rotated left by the row number, and compared with what XorByte applies. Record layout is checked
 * byte by byte: a marker, a two-byte big-endian table offset, then a scrambled magic, a two-byte
 * length and the text. Texts longer than 65,535 bytes are split without cutting a UTF-8 character,
 * and the reader must skip damaged bytes and count them. init reseeds the random source before
 * each test, so the offsets and payload seeds drawn here are fixed numbers.
 */
#include "core/bytescrambler.h"
#include "core/fixedvalues.h"
#include "core/randomsource.h"

#include <QStringDecoder>
#include <QtTest>

#include <cstdint>

namespace {

// A 128-bit value held as two halves, with hi holding the most significant 64 bits.
struct U128
{
    std::uint64_t hi;
    std::uint64_t lo;
};

// Row i of the table built a second way: the seed as a 128-bit number (two 64-bit halves),
// rotated left by i bits in one step, written out most significant byte first.
QByteArray expectedRow(int i)
{
    // The seed's four words as 16 bytes; byte 0 ends up as the top byte of hi.
    unsigned char seed[16];
    VyFixedValues::wordsToBytes(VyFixedValues::ScramblerSeed, 4, seed);
    U128 x {0, 0};
    for (int k = 0; k < 8; ++k) {
        x.hi = (x.hi << 8) | seed[k];
        x.lo = (x.lo << 8) | seed[8 + k];
    }
    U128 y = x;
    // Rotating by 64 or more is a swap of the halves followed by a rotation by the rest, e.g. i =
    // 70 swaps and then rotates by 6.
    if (i >= 64) {
        std::swap(y.hi, y.lo);
        i -= 64;
    }
    // This guard is needed because for i = 0 the shift by 64 - i would be a 64-bit shift, which is
    // undefined for a 64-bit integer.
    if (i > 0) {
        const U128 z = y;
        // Each half takes its low i bits from the top of the other half, which makes the two
        // halves rotate as one 128-bit value.
        y.hi = (z.hi << i) | (z.lo >> (64 - i));
        y.lo = (z.lo << i) | (z.hi >> (64 - i));
    }
    QByteArray row(16, '\0');
    // Written out in the same most-significant-first order the bytes were read in.
    for (int k = 0; k < 8; ++k) {
        row[k] = char(y.hi >> (56 - 8 * k));
        row[8 + k] = char(y.lo >> (56 - 8 * k));
    }
    return row;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decode call is what sets hasError; the decoded text itself is not needed.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// The table as the scrambler holds it, read through XorByte on zero bytes.
QByteArray tableOf(const ByteScrambler &scrambler)
{
    // XOR onto a zero byte gives the table byte itself, for each position from 0 to 2047.
    QByteArray table(ByteScrambler::TableSize, '\0');
    for (int i = 0; i < ByteScrambler::TableSize; ++i)
        scrambler.XorByte(table.data() + i, i);
    return table;
}

} // namespace

class tst_ByteScrambler : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test, so every test draws the same random values.
    void init() { VyRandom::seed(1); }

    void tableRowsAreTheSeedRotated()
    {
        const ByteScrambler scrambler;
        const QByteArray table = tableOf(scrambler);
        // 128 rows of 16 bytes cover all 2048 table bytes; comparing as hex makes any failure
        // print readably.
        for (int i = 0; i < 128; ++i)
            QCOMPARE(table.mid(16 * i, 16).toHex(), expectedRow(i).toHex());
        // Every instance builds the same table.
        QCOMPARE(tableOf(ByteScrambler()), table);
    }

    void xorByteBounds_data()
    {
        QTest::addColumn<bool>("nullPointer");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("accepted");
        // Positions 0 to 2047 are accepted; anything outside that range, or a null pointer, is
        // refused with the byte left untouched.
        QTest::newRow("first") << false << 0 << true;
        QTest::newRow("last") << false << 2047 << true;
        QTest::newRow("middle") << false << 1000 << true;
        QTest::newRow("2048") << false << 2048 << false;
        QTest::newRow("-1") << false << -1 << false;
        QTest::newRow("large") << false << 65535 << false;
        QTest::newRow("null pointer") << true << 5 << false;
    }
    void xorByteBounds()
    {
        QFETCH(bool, nullPointer);
        QFETCH(int, position);
        QFETCH(bool, accepted);
        const ByteScrambler scrambler;
        unsigned char byte = 0x5C;
        QCOMPARE(scrambler.XorByte(nullPointer ? nullptr : &byte, position), accepted);
        if (!accepted) {
            QCOMPARE(byte, 0x5C);
            return;
        }
        // The position picks a row and a column, e.g. 1000 is row 62, column 8.
        QCOMPARE(int(byte), 0x5C ^ (uchar(expectedRow(position / 16).at(position % 16))));
        // XOR applied twice restores the byte, which is what lets the same call both scramble and
        // unscramble.
        QVERIFY(scrambler.XorByte(&byte, position));
        QCOMPARE(byte, 0x5C);
    }

    void keystreamStart_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("valid");
        // Each valid start is the product of the four seed bytes modulo 2048, e.g. 1·2·3·250 =
        // 1500 and 200·201·202·203 = 1,648,441,200, which leaves 1904; a product above the signed
        // 32-bit range is invalid and gives 0.
        QTest::newRow("255^4 is negative") << QByteArray("\xff\xff\xff\xff") << 0 << false;
        QTest::newRow("1,1,2,3") << QByteArray("\x01\x01\x02\x03") << 6 << true;
        QTest::newRow("16^4 = 65536") << QByteArray("\x10\x10\x10\x10") << 0 << true;
        QTest::newRow("zero seed") << QByteArray(4, '\0') << 0 << true;
        QTest::newRow("1,2,3,250") << QByteArray("\x01\x02\x03\xfa") << 1500 << true;
        QTest::newRow("just below 2^31") << QByteArray("\xff\xff\xff\x7f") << 1153 << true;
        QTest::newRow("200..203") << QByteArray("\xc8\xc9\xca\xcb") << 1904 << true;
        QTest::newRow("255^3 x 200 negative") << QByteArray("\xff\xff\xff\xc8") << 0 << false;
        QTest::newRow("250^4 negative") << QByteArray("\xfa\xfa\xfa\xfa") << 0 << false;
    }
    void keystreamStart()
    {
        QFETCH(QByteArray, seed);
        QFETCH(int, start);
        QFETCH(bool, valid);
        // isValid starts as the opposite of the expected value, so a match shows the function
        // actually wrote it.
        bool isValid = !valid;
        QCOMPARE(ByteScrambler::keystreamStart(reinterpret_cast<const uchar *>(seed.constData()),
                                               &isValid),
                 start);
        QCOMPARE(isValid, valid);
    }

    void newPayloadSeedScalesTheRandomSource()
    {
        // The first four values of the source are 16838, 5758, 10113, 17515: x * 255 / 32767.
        uchar seed[4] = {};
        ByteScrambler::newPayloadSeed(seed);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(seed), 4),
                 QByteArray("\x83\x2c\x4e\x88"));
        // Over 20,000 further draws, no seed byte may be zero.
        for (int i = 0; i < 20000; ++i) {
            ByteScrambler::newPayloadSeed(seed);
            for (uchar b : seed)
                QVERIFY(b != 0);
        }
    }

    void scrambleWrapsAroundTheTable()
    {
        const ByteScrambler scrambler;
        const QByteArray table = tableOf(scrambler);
        QByteArray bytes(5000, '\0');
        // Starting at 2040, byte k uses table position (k + 2040) % 2048, e.g. k = 8 uses position
        // 0; 5000 bytes wrap past the end three times.
        scrambler.scramble(reinterpret_cast<uchar *>(bytes.data()), bytes.size(), 2040);
        for (int k = 0; k < bytes.size(); ++k)
            QCOMPARE(bytes.at(k), table.at((k + 2040) % 2048));
    }

    void threeByteLineLayout()
    {
        const ByteScrambler scrambler;
        const QByteArray table = tableOf(scrambler);
        const QByteArray line = scrambler.ScrambleLine("abc");
        // 3 text bytes plus the 7 header bytes: marker, two offset bytes, two magic bytes and two
        // length bytes.
        QCOMPARE(line.size(), 10);
        // The marker byte is not scrambled.
        QCOMPARE(uchar(line.at(0)), 0x87);
        // The offset comes from the first random value, 16838 * 65535 / 32767.
        const int r = (uchar(line.at(1)) << 8) | uchar(line.at(2));
        QCOMPARE(r, 33676);
        // Scrambling begins at the offset taken modulo 2048, i.e. 33676 % 2048 = 908, and runs on
        // through the magic, the length and the text.
        QCOMPARE(char(line.at(3) ^ table.at(r % 2048)), 'V');
        QCOMPARE(char(line.at(4) ^ table.at((r + 1) % 2048)), 'y');
        // The length 3 is stored high byte first, as 0 followed by 3.
        QCOMPARE(char(line.at(5) ^ table.at((r + 2) % 2048)), '\0');
        QCOMPARE(char(line.at(6) ^ table.at((r + 3) % 2048)), '\3');
        QCOMPARE(char(line.at(7) ^ table.at((r + 4) % 2048)), 'a');
        QCOMPARE(char(line.at(9) ^ table.at((r + 6) % 2048)), 'c');
    }

    void emptyTextGivesNothing()
    {
        // Empty text makes no record, and empty input gives no text.
        QVERIFY(ByteScrambler().ScrambleLine(QByteArray()).isEmpty());
        QVERIFY(ByteScrambler().unscrambleLines(QByteArray()).isEmpty());
    }

    void linesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("recordSizes");
        QByteArray varied(200000, '\0');
        for (int i = 0; i < varied.size(); ++i)
            varied[i] = char((i * 7 + i / 251) & 0xFF);
        // A two-byte UTF-8 character straddling the 65,535-byte limit moves whole to the next
        // record.
        const QByteArray straddling = QByteArray(65534, 'x') + "\xc3\xa9" + QByteArray(10, 'y');
        // Three-byte characters only: the cut falls just before the 21,845th character.
        QByteArray euros;
        for (int i = 0; i < 30000; ++i)
            euros += "\xe2\x82\xac";

        // Each row lists the expected byte size of every record the text is split into.
        QTest::newRow("one byte") << QByteArray("x") << QList<int> {1};
        QTest::newRow("three bytes") << QByteArray("abc") << QList<int> {3};
        QTest::newRow("utf-8 message")
            << QByteArray("10:00:00:000 DBG Tauchgang \xc3\xbc\xe2\x82\xac") << QList<int> {32};
        QTest::newRow("65535 bytes") << QByteArray(65535, 'q') << QList<int> {65535};
        QTest::newRow("65536 bytes") << QByteArray(65536, 'q') << QList<int> {65535, 1};
        // Three full records hold 3 × 65,535 = 196,605 bytes, leaving 3395 for the fourth.
        QTest::newRow("200000 bytes") << varied << QList<int> {65535, 65535, 65535, 3395};
        // The two-byte character would end at byte 65,536, so the first record stops at 65,534 and
        // the second holds 2 + 10 = 12.
        QTest::newRow("character at the limit") << straddling << QList<int> {65534, 12};
        // The 30,000 characters make 90,000 bytes; 65,535 is exactly 21,845 whole characters,
        // leaving 24,465.
        QTest::newRow("three-byte characters") << euros << QList<int> {65535, 24465};
    }
    void linesRoundTrip()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, recordSizes);
        const ByteScrambler scrambler;
        const QByteArray stored = scrambler.ScrambleLine(text);
        // Each record adds 7 header bytes, e.g. 65,536 bytes of text are stored as 65,536 + 14.
        QCOMPARE(stored.size(), text.size() + 7 * recordSizes.size());

        // Preset to -1, so a result of 0 shows the reader actually set it.
        qsizetype skipped = -1;
        const QList<QByteArray> texts = scrambler.unscrambleLines(stored, &skipped);
        QCOMPARE(skipped, 0);
        QCOMPARE(texts.size(), recordSizes.size());
        QByteArray joined;
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(texts.at(i).size(), recordSizes.at(i));
            // The per-record check applies only when the whole text is valid UTF-8 to begin with.
            if (isValidUtf8(text))
                QVERIFY(isValidUtf8(texts.at(i))); // no character cut in two
            joined += texts.at(i);
        }
        QCOMPARE(joined, text);
        // The text does not stand in the file in the clear.
        QVERIFY(!stored.contains(text.left(64)));
    }

    void readerSkipsDamagedBytes()
    {
        const ByteScrambler scrambler;
        QByteArray file = scrambler.ScrambleLine("first");
        file
            += QByteArray("\x87\x00", 2); // a stray marker with too little behind it to be a record
        file += "junk";
        file += scrambler.ScrambleLine("second");
        QByteArray broken = scrambler.ScrambleLine("broken magic");
        // Byte 3 is the first magic byte, so flipping one bit makes the record fail the magic
        // check and be skipped whole.
        broken[3] = char(broken.at(3) ^ 0x01);
        file += broken;
        file += scrambler.ScrambleLine("third");
        QByteArray truncated = scrambler.ScrambleLine("cut short");
        // Dropping two bytes leaves the length field promising more text than remains.
        truncated.chop(2);
        file += truncated;

        qsizetype skipped = 0;
        const QList<QByteArray> texts = scrambler.unscrambleLines(file, &skipped);
        QCOMPARE(texts, (QList<QByteArray> {"first", "second", "third"}));
        // Skipped counts the 2 stray bytes, the 4 junk bytes and the broken and truncated records
        // in full, while the good records in between are still read.
        QCOMPARE(skipped, qsizetype(2 + 4 + broken.size() + truncated.size()));
    }
};

// Runs the slots under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(tst_ByteScrambler)
#include "tst_bytescrambler.moc"
