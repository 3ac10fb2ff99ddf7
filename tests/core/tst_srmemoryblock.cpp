/*
 * Tests SRMemoryBlock, which holds a 10-byte header (four seed bytes, device id, memory kind,
 * big-endian 32-bit address) followed by memory bytes. blockOf builds such buffers so each test
 * can set the fields directly. The tests then check how the block reads its fields, sorts itself
 * into log-data and system-info classes, and writes header and data lines. They also check that
 * scrambling XORs memory with the seed's keystream from ByteScrambler, that Unscramble undoes it,
 * and that short or bad input is refused or read as zeros.
 */
#include "core/bytescrambler.h"
#include "core/srmemoryblock.h"

#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A block with the given seed, place and memory.
SRMemoryBlock blockOf(const QByteArray &seed, int device, int kind, quint32 address,
                      const QByteArray &memory)
{
    // Laid out as the header expects: four seed bytes, then device and kind, then the address high
    // byte first (0x4800 becomes 00 00 48 00), then the memory.
    QByteArray payload = seed;
    payload.append(char(device)).append(char(kind));
    payload.append(char(address >> 24)).append(char(address >> 16));
    payload.append(char(address >> 8)).append(char(address));
    payload.append(memory);
    SRMemoryBlock block;
    block.SetData(reinterpret_cast<const unsigned char *>(payload.constData()),
                  int(payload.size()));
    return block;
}

// Everything after the 10 header bytes, which is the part Scramble and Unscramble change.
QByteArray memoryOf(const SRMemoryBlock &block)
{
    return block.Data().mid(SRMemoryBlock::HeaderLength);
}

QByteArray patterned(int length)
{
    QByteArray bytes(length, '\0');
    // Wraps modulo 256, so byte 23 is 23*11+3 = 256, which is 0. Rows stay distinct and are never
    // all 0xFF.
    for (int i = 0; i < length; ++i)
        bytes[i] = char(i * 11 + 3);
    return bytes;
}

} // namespace

class tst_SRMemoryBlock : public QObject
{
    Q_OBJECT

private slots:
    void fields();
    void keystreamStart_data();
    void keystreamStart();
    void scrambleUsesTheSeedsKeystream();
    void scrambleRows_data();
    void scrambleRows();
    void classes_data();
    void classes();
    void looksScrambled_data();
    void looksScrambled();
    void lines_data();
    void lines();
    void setPayload();
    void allocate();
    void shortBuffers();
};

void tst_SRMemoryBlock::fields()
{
    const SRMemoryBlock block = blockOf(hex("01020304"), 0xB2, 1, 0x4800, hex("0aff"));
    QCOMPARE(block.DeviceId(), quint8(0xB2));
    QCOMPARE(block.MemoryKind(), quint8(1));
    QCOMPARE(block.Address(), quint32(0x4800));
    QCOMPARE(block.PayloadSize(), 2);
    // 4 seed + 1 device + 1 kind + 4 address + 2 memory bytes = 12.
    QCOMPARE(block.DataLength(), 12);
}

void tst_SRMemoryBlock::keystreamStart_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("valid");
    QTest::newRow("zeros") << hex("00000000") << 0 << true;
    QTest::newRow("1 1 2 3") << hex("01010203") << 6 << true;
    QTest::newRow("16^4") << hex("10101010") << 0 << true;
    // A seed whose start comes out negative reads as 0 and is flagged invalid rather than used.
    QTest::newRow("255^4 negative") << hex("ffffffff") << 0 << false;
    QTest::newRow("3 7 11 1") << hex("03070b01") << 231 << true;
}

void tst_SRMemoryBlock::keystreamStart()
{
    QFETCH(QByteArray, seed);
    QFETCH(int, start);
    QFETCH(bool, valid);
    const SRMemoryBlock block = blockOf(seed, 0xB6, 1, 0, QByteArray(4, 'a'));
    QCOMPARE(block.KeystreamStart(), start);
    QCOMPARE(block.IsKeystreamStartValid(), valid);
}

void tst_SRMemoryBlock::scrambleUsesTheSeedsKeystream()
{
    // Byte k of the memory is XORed with table entry (k + start) mod 2048: checked through the
    // scrambler's own XorByte, over the end of the table.
    const QByteArray plain = patterned(3000);
    // This seed's keystream starts at 6 (see keystreamStart_data). With 3000 bytes, memory byte
    // 2042 uses table entry (2042+6) mod 2048 = 0, so the wrap is exercised.
    SRMemoryBlock block = blockOf(hex("01010203"), 0xB6, 1, 0, plain);
    QVERIFY(block.Scramble());
    const QByteArray scrambled = memoryOf(block);
    const ByteScrambler scrambler;
    for (int k = 0; k < plain.size(); ++k) {
        unsigned char byte = static_cast<unsigned char>(plain.at(k));
        scrambler.XorByte(&byte, (k + 6) % ByteScrambler::TableSize);
        QCOMPARE(static_cast<unsigned char>(scrambled.at(k)), byte);
    }
}

void tst_SRMemoryBlock::scrambleRows_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("keepsErasedRow");
    QTest::newRow("C1 log data") << 0xB2 << 1 << 0x4800 << true;
    QTest::newRow("C2 log data") << 0xB4 << 1 << 0x4800 << true;
    QTest::newRow("mono display log data") << 0xB0 << 1 << 0x10000 << true;
    QTest::newRow("colour display log data") << 0xBC << 6 << 0x10000 << true;
    // Not a log-data block (see classes_data), so its all-0xFF row is scrambled like any other.
    QTest::newRow("C1 system information") << 0xB2 << 1 << 0x2000 << false;
    QTest::newRow("C1 log data address, wrong kind") << 0xB2 << 2 << 0x4800 << false;
    QTest::newRow("CO2 sensor") << 0xB6 << 1 << 0x4800 << false;
}

void tst_SRMemoryBlock::scrambleRows()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(bool, keepsErasedRow);
    // 48 bytes: a row, an erased row, a row; then a short last row of 0xFF bytes.
    const QByteArray plain
        = patterned(16) + QByteArray(16, '\xff') + patterned(16) + QByteArray(5, '\xff');
    SRMemoryBlock block = blockOf(hex("01010203"), device, kind, quint32(address), plain);
    QVERIFY(block.Scramble());
    const QByteArray scrambled = memoryOf(block);
    // Only log-data blocks leave a full 16-byte row of 0xFF unscrambled; every other row is always
    // XORed.
    QCOMPARE(scrambled.mid(16, 16) == plain.mid(16, 16), keepsErasedRow);
    QVERIFY(scrambled.left(16) != plain.left(16));
    QVERIFY(scrambled.mid(32, 16) != plain.mid(32, 16));
    QVERIFY(scrambled.mid(48) != plain.mid(48)); // a short row is never an erased row
    // Unscramble must skip the same erased rows that Scramble skipped, or the round trip would
    // corrupt them.
    QVERIFY(block.Unscramble());
    QCOMPARE(memoryOf(block), plain);
}

void tst_SRMemoryBlock::classes_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("expected"); // D display log, C controller log, d/c system info

    QTest::newRow("mono log data") << 0xB0 << 1 << 0x10000 << "D";
    QTest::newRow("colour log data") << 0xBC << 6 << 0x10000 << "D";
    // A display log block needs kind 6 for the colour device; the same address with kind 1 belongs
    // to no class.
    QTest::newRow("colour log data in Flash") << 0xBC << 1 << 0x10000 << "";
    QTest::newRow("C1 log data") << 0xB2 << 1 << 0x4800 << "C";
    QTest::newRow("C2 log data") << 0xB4 << 1 << 0x4800 << "C";
    QTest::newRow("mono system info") << 0xB0 << 1 << 0x4000 << "d";
    QTest::newRow("colour system info") << 0xBC << 1 << 0x1080 << "d";
    // System info is recognised only at the exact address listed for each device, not at a later
    // block.
    QTest::newRow("mono system info second block") << 0xB0 << 1 << 0x4040 << "";
    QTest::newRow("C1 system info") << 0xB2 << 1 << 0x2000 << "c";
    QTest::newRow("C2 system info") << 0xB4 << 1 << 0x2000 << "c";
    QTest::newRow("CO2 sensor") << 0xB6 << 1 << 0x4800 << "";
    QTest::newRow("Bridge") << 0xB8 << 1 << 0x4000 << "";
    QTest::newRow("C1 address of the display's item") << 0xB2 << 1 << 0x10000 << "";
}

void tst_SRMemoryBlock::classes()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(QString, expected);
    const SRMemoryBlock block
        = blockOf(hex("01020304"), device, kind, quint32(address), QByteArray(3, 'x'));
    QCOMPARE(block.IsDisplayLogDataBlock(), expected == "D");
    QCOMPARE(block.IsControllerLogDataBlock(), expected == "C");
    QCOMPARE(block.IsLogDataBlock(), expected == "D" || expected == "C");
    QCOMPARE(block.IsDisplaySysInfoBlock(), expected == "d");
    QCOMPARE(block.IsControllerSysInfoBlock(), expected == "c");
}

void tst_SRMemoryBlock::looksScrambled_data()
{
    QTest::addColumn<QList<int>>("rowsStarting06");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("looksScrambled");
    // The memory is ten rows of 0x07, the last only 8 bytes long. A run of six rows starting with
    // 0x06 in a row marks the memory as plain.
    QTest::newRow("rows 2 to 7") << QList<int> {2, 3, 4, 5, 6, 7} << 10 << false;
    // Five rows in a row are not enough, so the block still looks scrambled.
    QTest::newRow("rows 2 to 6") << QList<int> {2, 3, 4, 5, 6} << 10 << true;
    QTest::newRow("broken run") << QList<int> {0, 1, 2, 4, 5, 6, 7} << 10 << true;
    // The short last row counts toward the run of six.
    QTest::newRow("last six, the last one short") << QList<int> {4, 5, 6, 7, 8, 9} << 10 << false;
    // With no memory there is no run, so an empty block reads as scrambled.
    QTest::newRow("empty") << QList<int> {} << 0 << true;
}

void tst_SRMemoryBlock::looksScrambled()
{
    QFETCH(QList<int>, rowsStarting06);
    QFETCH(int, rows);
    QFETCH(bool, looksScrambled);
    // rows*16-8 leaves the last row half length: 10 rows give 152 bytes.
    QByteArray memory(rows > 0 ? rows * 16 - 8 : 0, '\x07');
    for (int row : rowsStarting06)
        memory[row * 16] = 0x06;
    const SRMemoryBlock block = blockOf(hex("01020304"), 0xB0, 1, 0x10000, memory);
    QCOMPARE(block.LooksScrambled(), looksScrambled);
}

void tst_SRMemoryBlock::lines_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("memory");
    QTest::addColumn<QString>("headerLine");
    QTest::addColumn<QString>("dataLine");
    // Header line is "B0", then device, kind and the 4 address bytes in hex, then a checksum byte.
    // Data line is "B1", the memory in hex, then a checksum.
    QTest::newRow("C1 log data") << 0xB2 << 1 << 0x4800 << hex("0aff") << "B0B201000048004B"
                                 << "B10aff44";
    QTest::newRow("display system info")
        << 0xB0 << 1 << 0x4000 << hex("abcdef") << "B0B0010000400041"
        << "B1abcdef38";
    // With no memory the data line is "B1B1", and an address above 24 bits still prints as 4 bytes
    // (01FFFFFF).
    QTest::newRow("no memory") << 0xBC << 6 << 0x1FFFFFF << QByteArray() << "B0BC0601FFFFFFF4"
                               << "B1B1";
}

void tst_SRMemoryBlock::lines()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(QByteArray, memory);
    QFETCH(QString, headerLine);
    QFETCH(QString, dataLine);
    const SRMemoryBlock block = blockOf(hex("01020304"), device, kind, quint32(address), memory);
    QCOMPARE(block.HeaderLine(), headerLine);
    QCOMPARE(block.DataLine(), dataLine);
}

void tst_SRMemoryBlock::setPayload()
{
    SRMemoryBlock block = blockOf(hex("01020304"), 0xB2, 1, 0x2000, QByteArray(4, 'a'));
    const QByteArray before = block.Data();
    // A payload must match the current memory size exactly. A 3-byte payload for 4 bytes of memory
    // is refused and the buffer is left as it was.
    QVERIFY(!block.SetPayload(reinterpret_cast<const unsigned char *>("xyz"), 3));
    QCOMPARE(block.Data(), before);
    QVERIFY(block.SetPayload(reinterpret_cast<const unsigned char *>("wxyz"), 4));
    QCOMPARE(memoryOf(block), QByteArray("wxyz"));
    block.SetPayloadByte('Q', 3);
    // Indexes past the end or below zero are ignored without error, so only index 3 changes.
    block.SetPayloadByte('R', 4);
    block.SetPayloadByte('S', -1);
    QCOMPARE(block.Data(), before.left(10) + QByteArray("wxyQ"));
    // A null source is refused and keeps the previous contents.
    QVERIFY(!block.SetData(nullptr, 10));
    QCOMPARE(block.Data(), before.left(10) + QByteArray("wxyQ"));
}

void tst_SRMemoryBlock::allocate()
{
    SRMemoryBlock block;
    QVERIFY(block.Allocate(32));
    QCOMPARE(block.DataLength(), 42);
    // Allocate fills the seed with nonzero bytes.
    for (int i = 0; i < 4; ++i)
        QVERIFY(block.Data().at(i) != 0);
    block.SetDeviceId(0xBC);
    block.SetMemoryKind(6);
    block.SetAddress(0x10000);
    // Setters write into the allocated header, so the header line reflects them at once.
    QCOMPARE(block.HeaderLine(), QStringLiteral("B0BC06000100000B"));
    QVERIFY(block.IsDisplayLogDataBlock());
}

void tst_SRMemoryBlock::shortBuffers()
{
    // Buffers shorter than the block header read as zeros and take no writes.
    for (int length = 0; length < SRMemoryBlock::HeaderLength; ++length) {
        // Lengths 0 to 9 hold less than a full header.
        SRMemoryBlock block = [&] {
            SRMemoryBlock b;
            const QByteArray bytes(length, '\xB2');
            b.SetData(reinterpret_cast<const unsigned char *>(bytes.constData()), length);
            return b;
        }();
        block.SetDeviceId(0xB0);
        block.SetAddress(0x4000);
        block.SetPayloadByte(1, 0);
        QCOMPARE(block.DataLength(), length);
        QCOMPARE(block.PayloadSize(), 0);
        // Scramble still succeeds, since there is no memory to change.
        QVERIFY(block.Scramble());
        // Matches the empty case in looksScrambled_data.
        QVERIFY(block.LooksScrambled());
        QCOMPARE(block.DataLine(), QStringLiteral("B1B1"));
        QVERIFY(!block.IsLogDataBlock());
        // Missing header bytes still print as zeros, so the header line keeps its full 16
        // characters.
        QCOMPARE(block.HeaderLine().size(), 16);
    }
}

QTEST_GUILESS_MAIN(tst_SRMemoryBlock)
#include "tst_srmemoryblock.moc"
