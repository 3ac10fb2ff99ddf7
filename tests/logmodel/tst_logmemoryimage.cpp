/*
 * Tests LogMemoryImage, which collects memory dumps given as line pairs. An address line is "B0" +
 * device + kind + 32-bit address + check, and a data line is "B1" + hex bytes + check.
 * loadMemoryBlock picks a fixed-size region from device, kind, address and data length, copies the
 * bytes into it and records the last display device seen. logBookEntry, the code-version readers
 * and decodeSystemInformation then interpret the stored regions; the tests call
 * decodeSystemInformation after each load before reading its texts. clear zeroes the regions and
 * the display id but keeps the logging format.
 */
#include "logmodel/logmemoryimage.h"

#include <QtTest>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes two hex digits per byte; arg gives lower case, which is upper-cased unless lowerCase is
// set.
QString hexPairs(const Bytes &bytes, bool lowerCase = false)
{
    QString text;
    for (unsigned char b : bytes)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return lowerCase ? text : text.toUpper();
}

// A log line: the pairs given, then the XOR of all of them.
QString withCheck(const QString &pairs)
{
    // Reads the text two characters at a time. A trailing odd character is left out of the XOR but
    // kept in the result.
    int x = 0;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        x ^= pairs.mid(i, 2).toInt(nullptr, 16);
    return pairs + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
}

// Gives 16 characters: B0, then device and kind as one pair each, the address as eight hex digits,
// and the check pair. For device 0xB2, kind 1 and address 0x200000 the part before the check is
// "B0B20100200000".
QString addressLine(int device, int kind, int address)
{
    return withCheck(QStringLiteral("B0%1%2%3")
                         .arg(device, 2, 16, QLatin1Char('0'))
                         .arg(kind, 2, 16, QLatin1Char('0'))
                         .arg(address, 8, 16, QLatin1Char('0'))
                         .toUpper());
}

// Data lines default to lower-case bytes, so every load built with them also exercises lower-case
// parsing.
QString dataLine(const Bytes &bytes, bool lowerCase = true)
{
    return withCheck(QStringLiteral("B1") + hexPairs(bytes, lowerCase));
}

// A data line of exactly `length` characters whose byte k is (k * 7 + 3) & 0xFF.
QString dataLineOfLength(int length)
{
    QString text = QStringLiteral("B1");
    // The length counts B1 and every pair, and the last pair stands where a check pair would be. A
    // region of n bytes therefore needs 2n + 4 characters: 256 bytes take 516. An odd length ends
    // in half a pair.
    for (int k = 0; text.size() < length; ++k)
        text += QStringLiteral("%1").arg((k * 7 + 3) & 0xFF, 2, 16, QLatin1Char('0'));
    return text.left(length);
}

// Byte k is (k * 7 + seed) & 0xFF, so different seeds give different contents of the same size.
Bytes patternBytes(int count, int seed)
{
    Bytes bytes(count);
    for (int k = 0; k < count; ++k)
        bytes[k] = static_cast<unsigned char>((k * 7 + seed) & 0xFF);
    return bytes;
}

// Copies the raw bytes of text with no terminator; pos + text.size() must stay within bytes.
void putText(Bytes &bytes, int pos, const QByteArray &text)
{
    for (int i = 0; i < text.size(); ++i)
        bytes[pos + i] = static_cast<unsigned char>(text[i]);
}

void putU16(Bytes &bytes, int pos, int value)
{
    bytes[pos] = static_cast<unsigned char>(value >> 8);
    bytes[pos + 1] = static_cast<unsigned char>(value);
}

// High byte first: 0x00012340 becomes 00 01 23 40.
void putU32(Bytes &bytes, int pos, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A system-information region with every field set, for a mono display, a controller (256 bytes)
// or the colour display (512 bytes).
Bytes systemInformation(bool colour)
{
    // The status byte sits at 35, the shipment date as eight ASCII digits DDMMYYYY at 36, and
    // single-byte codes at 50 to 55. The user block starts at 64 in 256-byte regions and at 128 in
    // 512-byte ones. The 21 three-byte history records, from 128 or 256, all get code 0xFF, which
    // marks a record as empty.
    Bytes bytes(colour ? 512 : 256, 0);
    putText(bytes, 0, "VY HANDSET");
    putText(bytes, 18, "12E3456789");
    bytes[35] = 0xC1;
    putText(bytes, 36, "29022024");
    putText(bytes, 44, "D1234X"); // basic block: dealer code
    bytes[50] = 7;
    bytes[51] = 1;
    bytes[52] = 3;
    bytes[53] = 2;
    bytes[54] = 1;
    bytes[55] = 0;
    const int user = colour ? 128 : 64;
    putText(bytes, user, "Ann Diver");
    putText(bytes, user + 18, "+44 1234 567890");
    putText(bytes, user + 36, "PL1 2AB");
    const int history = colour ? 256 : 128;
    for (int k = 0; k < 21; ++k)
        bytes[history + 3 * k] = 0xFF;
    return bytes;
}

// Day 05, month 0x0B and year 0x13, followed by the five bytes that codeVersion shows as
// "DC.01.07.00.03".
const Bytes CodeVersionBytes = {0x05, 0x0B, 0x13, 0xDC, 0x01, 0x07, 0x00, 0x03};

} // namespace

class tst_LogMemoryImage : public QObject
{
    Q_OBJECT

private slots:
    // The default locale is set to German, whose own short dates use dots, so the slash-separated
    // dates expected below show that decoding does not follow the default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void regionsAreSizedFromTheCatalogue_data();
    void regionsAreSizedFromTheCatalogue();
    void regionsTotal();
    void blockSelection_data();
    void blockSelection();
    void storesBytesOfEitherCaseAndZeroForBadHex();
    void laterBlockOverwritesFromTheStart();
    void lastDisplayBlockDecidesDisplayId();
    void boundedAccessors();
    void clearForgetsTheLoad();
    void logBookIndexLimits_data();
    void logBookIndexLimits();
    void logBookLayout1();
    void logBookLayout1ColourWithoutLogBook();
    void logBookLayout2();
    void reloadLeavesNoEntriesOfThePreviousLog();
    void statusBits();
    void systemInformationBasicBlock();
    void systemInformationExtendedBlock();
    void cleanedTexts_data();
    void cleanedTexts();
    void shipmentDates_data();
    void shipmentDates();
    void unknownEquipmentCodes();
    void colourDisplayTexts();
    void upgradeHistory();
    void missingControllerAfterReload();
    void codeVersion();
    void codeVersionValidity_data();
    void codeVersionValidity();
    void malformedLinesChangeNothing_data();
    void malformedLinesChangeNothing();
};

// Each region's size comes from the image itself, and a fresh image has nothing loaded. The rows
// list only some regions; regionsTotal covers all of them through their sum.
void tst_LogMemoryImage::regionsAreSizedFromTheCatalogue_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("size");
    const struct
    {
        const char *name;
        ImageRegion region;
        int size;
    } rows[] = {
        {"DisplaySysInfo", DisplaySysInfo, 256},
        {"ColourSysInfo", ColourSysInfo, 512},
        {"C1SysInfo", C1SysInfo, 256},
        {"C2CodeVersion", C2CodeVersion, 8},
        {"ColourBootLoader", ColourBootLoader, 16},
        {"DisplayEeprom", DisplayEeprom, 1024},
        {"ColourEeprom", ColourEeprom, 256},
        {"ColourEepromHigh", ColourEepromHigh, 736},
        {"ColourLogBook", ColourLogBook, 768},
        {"ColourProfileLogBook", ColourProfileLogBook, 65536},
        {"ColourLogBookRecord", ColourLogBookRecord, 32},
        {"C2LogData", C2LogData, 14336},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << int(row.region) << row.size;
}

void tst_LogMemoryImage::regionsAreSizedFromTheCatalogue()
{
    QFETCH(int, region);
    QFETCH(int, size);
    LogMemoryImage image;
    QCOMPARE(image.regionSize(ImageRegion(region)), size);
    QVERIFY(!image.isLoaded(ImageRegion(region)));
}

// 98912 is the sum over every region below ImageRegionCount, so adding or resizing a region
// changes it. Both controller log sizes report the region size whether or not the log is loaded.
void tst_LogMemoryImage::regionsTotal()
{
    LogMemoryImage image;
    int total = 0;
    for (int r = 0; r < ImageRegionCount; ++r)
        total += image.regionSize(ImageRegion(r));
    QCOMPARE(total, 98912);
    QCOMPARE(image.controller1LogSize(), 14336);
    QCOMPARE(image.controller2LogSize(), 14336);
}

// Data lengths are 2n + 4 for an n-byte region. Mono system information takes exactly 516
// characters, but the colour one and the code version accept longer lines (1030 for 512 bytes, 40
// for 8), while the shorter rows are dropped. The colour log book needs kind 2 and the colour
// profile log book kind 6, and address 0 under 0xBC is EEPROM only with kind 2. The same address
// and kind pick ColourLogBook or ColourLogBookRecord by length alone.
void tst_LogMemoryImage::blockSelection_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected"); // -1: nothing stored

    QTest::newRow("mono sysinfo exact") << 0xB0 << 1 << 0x4000 << 516 << int(DisplaySysInfo);
    QTest::newRow("mono sysinfo short") << 0xB0 << 1 << 0x4000 << 515 << -1;
    QTest::newRow("mono sysinfo long") << 0xB0 << 1 << 0x4000 << 517 << -1;
    QTest::newRow("colour sysinfo long") << 0xBC << 1 << 0x1080 << 1030 << int(ColourSysInfo);
    QTest::newRow("colour sysinfo short") << 0xBC << 1 << 0x1080 << 1027 << -1;
    QTest::newRow("code version short") << 0xB2 << 1 << 0x200000 << 19 << -1;
    QTest::newRow("code version exact") << 0xB2 << 1 << 0x200000 << 20 << int(C1CodeVersion);
    QTest::newRow("code version long") << 0xB4 << 1 << 0x200000 << 40 << int(C2CodeVersion);
    QTest::newRow("boot loader any kind") << 0xB0 << 3 << 0x20 << 36 << int(DisplayBootLoader);
    QTest::newRow("colour log book") << 0xBC << 2 << 0x100 << 1540 << int(ColourLogBook);
    QTest::newRow("colour log-book record") << 0xBC << 2 << 0x100 << 68 << int(ColourLogBookRecord);
    QTest::newRow("colour log book other length") << 0xBC << 2 << 0x100 << 100 << -1;
    QTest::newRow("colour log book wrong kind") << 0xBC << 1 << 0x100 << 1540 << -1;
    QTest::newRow("colour eeprom") << 0xBC << 2 << 0 << 516 << int(ColourEeprom);
    QTest::newRow("colour profile log book")
        << 0xBC << 6 << 0 << 131076 << int(ColourProfileLogBook);
    QTest::newRow("colour address 0 flash") << 0xBC << 1 << 0 << 516 << -1;
    QTest::newRow("colour eeprom high") << 0xBC << 2 << 0x120 << 1476 << int(ColourEepromHigh);
    QTest::newRow("C1 eeprom any kind") << 0xB2 << 1 << 0 << 516 << int(C1Eeprom);
    QTest::newRow("C2 eeprom") << 0xB4 << 2 << 0 << 516 << int(C2Eeprom);
    QTest::newRow("C1 log data") << 0xB2 << 1 << 0x4800 << 28676 << int(C1LogData);
    QTest::newRow("mono log data not mirrored") << 0xB0 << 1 << 0x10000 << 131076 << -1;
    QTest::newRow("unknown address") << 0xB2 << 1 << 0x2040 << 132 << -1;
    QTest::newRow("CO2 sensor") << 0xB6 << 1 << 0x200000 << 20 << -1;
}

// Only the expected region may be loaded. Its byte 0 is 3 and its last byte is pattern byte
// size-1, which shows the copy starts at the first data pair and fills the whole region. For 256
// bytes the last byte is (255*7+3) & 0xFF = 0xFC.
void tst_LogMemoryImage::blockSelection()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, address);
    QFETCH(int, length);
    QFETCH(int, expected);

    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(device, kind, address), dataLineOfLength(length));
    for (int r = 0; r < ImageRegionCount; ++r)
        QCOMPARE(image.isLoaded(ImageRegion(r)), r == expected);
    if (expected < 0)
        return;
    const ImageRegion region = ImageRegion(expected);
    const int size = image.regionSize(region);
    QCOMPARE(image.regionByte(region, 0), (unsigned char)3);
    QCOMPARE(image.regionByte(region, size - 1), (unsigned char)(((size - 1) * 7 + 3) & 0xFF));
}

// "G1", " 2" and "-1" each store 0 without stopping the copy, while "aB" and "Cd" give 0xAB and
// 0xCD. The line is 20 characters, exactly 2 * 8 + 4 for the 8-byte code-version region.
void tst_LogMemoryImage::storesBytesOfEitherCaseAndZeroForBadHex()
{
    LogMemoryImage image;
    QString data = QStringLiteral("B1") + QStringLiteral("aBCd0fG1 2-1") + QString(4, u'0');
    data += QStringLiteral("00");
    QCOMPARE(data.size(), 20);
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x200000), data);
    QVERIFY(image.isLoaded(C1CodeVersion));
    const unsigned char expected[8] = {0xAB, 0xCD, 0x0F, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(image.regionByte(C1CodeVersion, i), expected[i]);
}

// A second block for the same region replaces it from byte 0 and leaves nothing of the first.
void tst_LogMemoryImage::laterBlockOverwritesFromTheStart()
{
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x200000), dataLine(patternBytes(8, 1)));
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x200000), dataLine(patternBytes(8, 50)));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(image.regionByte(C1CodeVersion, i), patternBytes(8, 50)[i]);
}

// displayId starts at 0 and takes the device of each display block in load order, 0xB0 or 0xBC;
// controller blocks leave it unchanged.
void tst_LogMemoryImage::lastDisplayBlockDecidesDisplayId()
{
    LogMemoryImage image;
    QCOMPARE(image.displayId(), 0);
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x1080), dataLine(Bytes(512)));
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(Bytes(256)));
    QCOMPARE(image.displayId(), 0xB0);
    // An address that matches no region still counts.
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x7777), dataLine(Bytes(4)));
    QCOMPARE(image.displayId(), 0xBC);
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(Bytes(256)));
    QCOMPARE(image.displayId(), 0xBC);
}

// Reads outside a region's bounds return 0 rather than failing. This includes INT_MAX, -1 and an
// ImageRegion outside 0..ImageRegionCount-1, and unloaded regions read as zeros. displayEepromByte
// returns int, and logBookRecordByte(32) is one past the end of the 32-byte record region.
void tst_LogMemoryImage::boundedAccessors()
{
    LogMemoryImage image;
    // Absent C1 log data: zeros everywhere, the size still that of the region.
    QCOMPARE(image.controller1LogSize(), 14336);
    QVERIFY(!image.hasController1Logging());
    image.loadMemoryBlock(addressLine(0xB4, 1, 0x4800), dataLine(patternBytes(14336, 9)));
    QVERIFY(image.hasController2Logging());
    for (int pos : {0, 100, 14335}) {
        QCOMPARE(image.controller1LogByte(pos), (unsigned char)0);
        QCOMPARE(image.controller2LogByte(pos), patternBytes(14336, 9)[pos]);
    }
    QCOMPARE(image.controller2LogByte(-1), (unsigned char)0);
    QCOMPARE(image.controller2LogByte(14336), (unsigned char)0);
    QCOMPARE(image.controller2LogByte(INT_MAX), (unsigned char)0);

    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(patternBytes(1024, 4)));
    QVERIFY(image.hasDisplayEeprom());
    QCOMPARE(image.displayEepromByte(23), int(patternBytes(1024, 4)[23]));
    QCOMPARE(image.displayEepromByte(1024), 0);
    QCOMPARE(image.displayEepromByte(-5), 0);
    QCOMPARE(image.logBookRecordByte(32), 0);
    QCOMPARE(image.regionByte(ImageRegion(-1), 0), (unsigned char)0);
    QCOMPARE(image.regionByte(ImageRegionCount, 0), (unsigned char)0);
}

// clear zeroes every region's bytes and loaded flag and resets the display id, but region sizes
// and the logging format set earlier survive.
void tst_LogMemoryImage::clearForgetsTheLoad()
{
    LogMemoryImage image;
    image.setLoggingFormat(2);
    image.loadMemoryBlock(addressLine(0xBC, 6, 0), dataLine(patternBytes(65536, 1)));
    QVERIFY(image.isLoaded(ColourProfileLogBook));
    image.clear();
    QVERIFY(!image.isLoaded(ColourProfileLogBook));
    QCOMPARE(image.regionByte(ColourProfileLogBook, 0), (unsigned char)0);
    QCOMPARE(image.regionSize(ColourProfileLogBook), 65536);
    QCOMPARE(image.displayId(), 0);
    QCOMPARE(image.loggingFormat(), 2);
}

// Format 1 gives 48 entries and formats 2 and 3 give 2048. Indices outside 0..capacity-1 return
// false.
void tst_LogMemoryImage::logBookIndexLimits_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("result");
    QTest::newRow("format 1, index 47") << 1 << 47 << true;
    QTest::newRow("format 1, index 48") << 1 << 48 << false;
    QTest::newRow("format 1, index -1") << 1 << -1 << false;
    QTest::newRow("format 2, index 48") << 2 << 48 << true;
    QTest::newRow("format 3, index 2047") << 3 << 2047 << true;
    QTest::newRow("format 2, index 2048") << 2 << 2048 << false;
    QTest::newRow("format 2, index -1") << 2 << -1 << false;
}

void tst_LogMemoryImage::logBookIndexLimits()
{
    QFETCH(int, format);
    QFETCH(int, index);
    QFETCH(bool, result);

    // Every entry of both layouts holds a dive.
    Bytes eeprom(1024, 0);
    // A format-1 entry is 16 bytes starting at byte 256 of the display EEPROM, with the dive
    // number first. A format-2 entry is 32 bytes in the profile log book: type 0x70, then the dive
    // number at byte 1. Numbering dives i + 1 keeps every dive number non-zero.
    for (int i = 0; i < 48; ++i)
        putU16(eeprom, 256 + 16 * i, i + 1);
    Bytes profile(65536, 0);
    for (int i = 0; i < 2048; ++i) {
        profile[32 * i] = 0x70;
        putU16(profile, 32 * i + 1, i + 1);
    }
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(eeprom));
    image.loadMemoryBlock(addressLine(0xBC, 6, 0), dataLine(profile));
    // Loading the mono system-information block last makes 0xB0 the display id, so format 1 reads
    // the mono EEPROM.
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(Bytes(256)));
    image.setLoggingFormat(format);
    QCOMPARE(image.logBookCapacity(), format < 2 ? 48 : 2048);
    LogBookEntry entry;
    QCOMPARE(image.logBookEntry(index, entry), result);
    if (result)
        QCOMPARE(entry.diveNumber, index + 1);
}

// Entry 5 starts at 256 + 16 * 5 = 336. Dive number 312 is 0x0138, and the next six bytes are day,
// month, year after 2000, hour, minute and second. Then come the duration, 3725 = 0x0E8D seconds,
// and the depth, 4207, read as 42.07 by dividing by 100. rawText holds all 16 bytes in upper-case
// hex, so byte 12's 0xEE shows only there.
void tst_LogMemoryImage::logBookLayout1()
{
    Bytes eeprom(1024, 0);
    const int at = 256 + 16 * 5;
    putU16(eeprom, at, 312);
    const unsigned char fields[] = {14, 7, 23, 9, 41, 5};
    for (int i = 0; i < 6; ++i)
        eeprom[at + 2 + i] = fields[i];
    putU16(eeprom, at + 8, 3725);
    putU16(eeprom, at + 10, 4207);
    eeprom[at + 12] = 0xEE;

    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(Bytes(256)));
    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(eeprom));
    LogBookEntry entry;
    // startOfDiveAddress is set to 99 first to show that a format-1 entry writes 0 there.
    entry.startOfDiveAddress = 99;
    QVERIFY(image.logBookEntry(5, entry));
    QCOMPARE(entry.diveNumber, 312);
    QCOMPARE(entry.startDateTime, QDateTime(QDate(2023, 7, 14), QTime(9, 41, 5), Qt::LocalTime));
    QCOMPARE(entry.durationSeconds, 3725);
    QCOMPARE(entry.maxDepth, 42.07);
    QCOMPARE(entry.startOfDiveAddress, 0);
    QCOMPARE(entry.rawText, QStringLiteral("01380E07170929050E8D106FEE000000"));

    // An empty entry: false, the raw text still given, the other fields as they were.
    LogBookEntry empty;
    empty.durationSeconds = 77;
    QVERIFY(!image.logBookEntry(6, empty));
    QCOMPARE(empty.rawText, QString(32, u'0'));
    QCOMPARE(empty.durationSeconds, 77);

    // Bytes that make no date or time give an invalid date-time.
    eeprom[at + 3] = 13;
    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(eeprom));
    QVERIFY(image.logBookEntry(5, entry));
    QVERIFY(!entry.startDateTime.isValid());
    eeprom[at + 3] = 7;
    eeprom[at + 5] = 24;
    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(eeprom));
    QVERIFY(image.logBookEntry(5, entry));
    QVERIFY(!entry.startDateTime.isValid());
}

// Once 0xBC is the display id, format-1 entries come only from ColourLogBook, never from the mono
// EEPROM, and every entry is false until that region is loaded. Its 768 bytes hold 48 entries of
// 16, so entry 2 begins at byte 32.
void tst_LogMemoryImage::logBookLayout1ColourWithoutLogBook()
{
    LogMemoryImage image;
    Bytes eeprom(1024, 0);
    putU16(eeprom, 256, 1);
    // The mono display's EEPROM is there, but the log is of a colour display.
    image.loadMemoryBlock(addressLine(0xB0, 2, 0), dataLine(eeprom));
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x1080), dataLine(Bytes(512)));
    LogBookEntry entry;
    for (int i = 0; i < image.logBookCapacity(); ++i)
        QVERIFY(!image.logBookEntry(i, entry));

    Bytes logBook(768, 0);
    putU16(logBook, 16 * 2, 44);
    image.loadMemoryBlock(addressLine(0xBC, 2, 0x100), dataLine(logBook));
    QVERIFY(image.logBookEntry(2, entry));
    QCOMPARE(entry.diveNumber, 44);
}

// Entry 10 starts at 320. Byte 0 is 0x70 for a used entry and bytes 1-2 hold dive number 1001 =
// 0x03E9. Bytes 4-9 hold the date and time, and bytes 10 and 14 the 32-bit start and end
// addresses. Bytes 18-19 hold the duration, where 0xFFFF gives -1, and bytes 20-21 the depth,
// where 1234 gives 12.34.
void tst_LogMemoryImage::logBookLayout2()
{
    Bytes profile(65536, 0);
    const int used = 32 * 10;
    profile[used] = 0x70;
    putU16(profile, used + 1, 1001);
    const unsigned char fields[] = {29, 2, 24, 23, 59, 58};
    for (int i = 0; i < 6; ++i)
        profile[used + 4 + i] = fields[i];
    putU32(profile, used + 10, 0x00012340);
    putU32(profile, used + 14, 0x0001FFF0);
    putU16(profile, used + 18, 0xFFFF);
    putU16(profile, used + 20, 1234);

    // Entry 11 has type 0x71, so it is not in use. The write at used + 32 + 20 lands on this
    // entry's depth field.
    const int unused = 32 * 11;
    profile[unused] = 0x71;
    putU16(profile, unused + 1, 5);
    putU32(profile, unused + 10, 0x00AB0000);
    putU32(profile, unused + 14, 0x00AC0000);
    putU16(profile, used + 32 + 20, 0xFFFF);

    LogMemoryImage image;
    image.setLoggingFormat(3);
    image.loadMemoryBlock(addressLine(0xBC, 6, 0), dataLine(profile));
    LogBookEntry entry;
    QVERIFY(image.logBookEntry(10, entry));
    QCOMPARE(entry.diveNumber, 1001);
    QCOMPARE(entry.startDateTime, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::LocalTime));
    QCOMPARE(entry.durationSeconds, -1);
    QCOMPARE(entry.maxDepth, 12.34);
    QCOMPARE(entry.startOfDiveAddress, 0x12340);
    QCOMPARE(entry.endOfDiveAddress, 0x1FFF0);
    QCOMPARE(entry.rawText.size(), 64);
    QVERIFY(entry.rawText.startsWith(QStringLiteral("7003E9001D02181")));

    // An entry whose type is not 0x70 returns false and leaves diveNumber alone, yet the start and
    // end addresses and rawText are still filled in.
    LogBookEntry other;
    other.diveNumber = -7;
    QVERIFY(!image.logBookEntry(11, other));
    QCOMPARE(other.diveNumber, -7);
    QCOMPARE(other.startOfDiveAddress, 0xAB0000);
    QCOMPARE(other.endOfDiveAddress, 0xAC0000);
    QVERIFY(other.rawText.startsWith(QStringLiteral("710005")));

    // A used entry with no depth recorded.
    profile[unused] = 0x70;
    image.loadMemoryBlock(addressLine(0xBC, 6, 0), dataLine(profile));
    QVERIFY(image.logBookEntry(11, other));
    // Depth 0xFFFF gives -1, while duration bytes left at zero give 0.
    QCOMPARE(other.maxDepth, -1.0);
    QCOMPARE(other.durationSeconds, 0);
}

// clear keeps format 2, and the zeroed profile log book has no 0x70 entries, so none of the twenty
// earlier dives shows through.
void tst_LogMemoryImage::reloadLeavesNoEntriesOfThePreviousLog()
{
    Bytes profile(65536, 0);
    for (int i = 0; i < 20; ++i) {
        profile[32 * i] = 0x70;
        putU16(profile, 32 * i + 1, i + 1);
    }
    LogMemoryImage image;
    image.setLoggingFormat(2);
    image.loadMemoryBlock(addressLine(0xBC, 6, 0), dataLine(profile));
    LogBookEntry entry;
    QVERIFY(image.logBookEntry(0, entry));

    image.clear();
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x1080), dataLine(Bytes(512)));
    for (int i = 0; i < image.logBookCapacity(); ++i)
        QVERIFY(!image.logBookEntry(i, entry));
}

// Byte 35 of a system-information block is the status byte. 0xC0 sets bits 7 and 6 of the display,
// and queries for 0xBC read that same mono block. controllerSysInfoBit0 is false for 0xB4, which
// is not loaded, and for 0xB0, whose byte has bit 0 clear. statusByte gives 0 for an unloaded
// device.
void tst_LogMemoryImage::statusBits()
{
    LogMemoryImage image;
    Bytes display = systemInformation(false);
    display[35] = 0xC0;
    Bytes c1 = systemInformation(false);
    c1[35] = 0x01;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(display));
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(c1));
    image.decodeSystemInformation();

    QVERIFY(image.sysInfoBit7(0xB0));
    QVERIFY(image.sysInfoBit7(0xBC)); // the same display block
    QVERIFY(image.sysInfoBit6(0xBC));
    QVERIFY(!image.sysInfoBit6(0xB2));
    QVERIFY(image.controllerSysInfoBit0(0xB2));
    QVERIFY(!image.controllerSysInfoBit0(0xB4));
    QVERIFY(!image.controllerSysInfoBit0(0xB0));
    QVERIFY(!image.sysInfoBit7(0xB6));
    QCOMPARE(image.statusByte(0xB0), 0xC0);
    QCOMPARE(image.statusByte(0xB4), 0);
}

// Text fields come back without their zero padding, and the eight date digits are shown as
// DD/MM/YYYY. Bytes 50 to 55 become texts through fixed tables: 7 gives tester "7", and codes 1,
// 3, 2, 1 and 0 give the wing, harness, counterlung, adv and wing-cylinder texts shown. This block
// leaves upgradeOnly, caloriq, ocb, hus and comment empty.
void tst_LogMemoryImage::systemInformationBasicBlock()
{
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(systemInformation(false)));
    image.decodeSystemInformation();
    const SystemInformationTexts &t = image.systemInformation(0xB0);
    QCOMPARE(t.identificationText, QStringLiteral("VY HANDSET"));
    QCOMPARE(image.idText(0xBC), QStringLiteral("VY HANDSET"));
    QCOMPARE(image.serialText(0xB0), QStringLiteral("12E3456789"));
    QCOMPARE(t.shipmentDateText, QStringLiteral("29/02/2024"));
    QCOMPARE(t.dealerCodeText, QStringLiteral("D1234X"));
    QCOMPARE(t.testerIdText, QStringLiteral("7"));
    QCOMPARE(t.upgradeOnlyText, QString());
    QCOMPARE(t.caloriqText, QString());
    QCOMPARE(t.ocbText, QString());
    QCOMPARE(t.husText, QString());
    QCOMPARE(t.wingText, QStringLiteral("22 Kg"));
    QCOMPARE(t.harnessText, QStringLiteral("X Large"));
    QCOMPARE(t.counterlungText, QStringLiteral("X Large"));
    QCOMPARE(t.advText, QStringLiteral("Yes"));
    QCOMPARE(t.wingCylinderText, QStringLiteral("No"));
    QCOMPARE(image.ownerName(0xB0), QStringLiteral("Ann Diver"));
    QCOMPARE(t.ownerTelephoneText, QStringLiteral("+44 1234 567890"));
    QCOMPARE(t.ownerPostCodeText, QStringLiteral("PL1 2AB"));
    QCOMPARE(t.commentText, QString());
    QCOMPARE(image.idText(0xB6), QString());
}

// Setting bytes 44 and 45 to 1 and 5 makes the block read in its extended form. The dealer code
// then comes from byte 56, 1 reads as upgrade-only, and 5 gives Yes, No, Yes for caloriq, ocb and
// hus. An upgrade-only unit leaves every equipment text empty.
void tst_LogMemoryImage::systemInformationExtendedBlock()
{
    Bytes bytes = systemInformation(false);
    putText(bytes, 56, "EXT-77");
    bytes[44] = 1;
    bytes[45] = 5;
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB4, 1, 0x2000), dataLine(bytes));
    image.decodeSystemInformation();
    const SystemInformationTexts &t = image.systemInformation(0xB4);
    QCOMPARE(t.dealerCodeText, QStringLiteral("EXT-77"));
    QCOMPARE(t.upgradeOnlyText, QStringLiteral("Yes"));
    QCOMPARE(t.caloriqText, QStringLiteral("Yes"));
    QCOMPARE(t.ocbText, QStringLiteral("No"));
    QCOMPARE(t.husText, QStringLiteral("Yes"));
    for (const QString &equipment :
         {t.wingText, t.harnessText, t.counterlungText, t.advText, t.wingCylinderText})
        QCOMPARE(equipment, QString());

    // Not upgrade-only: the equipment is reported.
    bytes[44] = 0;
    image.loadMemoryBlock(addressLine(0xB4, 1, 0x2000), dataLine(bytes));
    image.decodeSystemInformation();
    QCOMPARE(image.systemInformation(0xB4).upgradeOnlyText, QStringLiteral("No"));
    QCOMPARE(image.systemInformation(0xB4).wingText, QStringLiteral("22 Kg"));
}

// Cleaning turns 0x7D, 0x7E and 0x7F into blanks, drops bytes above 0x7F, and trims control
// characters and blanks from both ends, while '!' and '|' pass through. A text of only zeros or
// only blanks becomes empty.
void tst_LogMemoryImage::cleanedTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("brace becomes blank") << QByteArray("\x41\x42\x7D\x44") << "AB D";
    QTest::newRow("tilde and DEL") << QByteArray("A~B\x7F"
                                                 "C")
                                   << "A B C";
    QTest::newRow("latin-1 high") << QByteArray("\xE9t\xE9") << "t";
    QTest::newRow("control chars trimmed") << QByteArray("\x01\x09Vy\x0A") << "Vy";
    QTest::newRow("all zero") << QByteArray(16, '\0') << "";
    QTest::newRow("all blanks") << QByteArray(16, ' ') << "";
    QTest::newRow("pipe and bang kept") << QByteArray("!|") << "!|";
}

void tst_LogMemoryImage::cleanedTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Bytes region = systemInformation(false);
    // The first 16 bytes are zeroed so that the fixture's own identification text leaves nothing
    // behind the shorter row bytes.
    std::fill(region.begin(), region.begin() + 16, 0);
    putText(region, 0, bytes);
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(region));
    image.decodeSystemInformation();
    QCOMPARE(image.idText(0xB0), text);
}

// Impossible calendar dates, non-digits, blanks, zero bytes and year 0 all give "Invalid Date"; 29
// February passes only in a leap year.
void tst_LogMemoryImage::shipmentDates_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("ordinary") << QByteArray("05112019") << "05/11/2019";
    QTest::newRow("leap day") << QByteArray("29022024") << "29/02/2024";
    QTest::newRow("31 February") << QByteArray("31022024") << "Invalid Date";
    QTest::newRow("29 February, no leap year") << QByteArray("29022023") << "Invalid Date";
    QTest::newRow("month 13") << QByteArray("01132020") << "Invalid Date";
    QTest::newRow("not digits") << QByteArray("0A112019") << "Invalid Date";
    QTest::newRow("blanks") << QByteArray("        ") << "Invalid Date";
    QTest::newRow("zero bytes") << QByteArray(8, '\0') << "Invalid Date";
    QTest::newRow("year 0") << QByteArray("01010000") << "Invalid Date";
}

void tst_LogMemoryImage::shipmentDates()
{
    QFETCH(QByteArray, digits);
    QFETCH(QString, text);
    Bytes region = systemInformation(false);
    putText(region, 36, digits);
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(region));
    image.decodeSystemInformation();
    QCOMPARE(image.systemInformation(0xB2).shipmentDateText, text);
}

// Codes with no table entry give "Unknown value". Code 3 names a harness size but not a wing or
// counterlung. Harness 4 gives "XX Large", counterlung 0 gives "Medium", and tester byte 255 is
// read unsigned as "255".
void tst_LogMemoryImage::unknownEquipmentCodes()
{
    Bytes region = systemInformation(false);
    region[51] = 3;
    region[52] = 5;
    region[53] = 3;
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(region));
    image.decodeSystemInformation();
    const SystemInformationTexts &t = image.systemInformation(0xB0);
    QCOMPARE(t.wingText, QStringLiteral("Unknown value"));
    QCOMPARE(t.harnessText, QStringLiteral("Unknown value"));
    QCOMPARE(t.counterlungText, QStringLiteral("Unknown value"));

    region[52] = 4;
    region[53] = 0;
    region[50] = 255;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(region));
    image.decodeSystemInformation();
    QCOMPARE(image.systemInformation(0xB0).harnessText, QStringLiteral("XX Large"));
    QCOMPARE(image.systemInformation(0xB0).counterlungText, QStringLiteral("Medium"));
    QCOMPARE(image.systemInformation(0xB0).testerIdText, QStringLiteral("255"));
}

// The colour layout's owner block starts at 128, while bytes 64 onward hold the comment, which the
// 0xB0 query reads because the colour block is the display. Interior zeros and the '~' become
// blanks and only the ends are trimmed. "Wrong Owner" is 11 letters followed by 5 zeros, 9 zeros
// lie between bytes 95 and 103, and the six characters at 104 add 6 blanks.
void tst_LogMemoryImage::colourDisplayTexts()
{
    LogMemoryImage image;
    Bytes colour = systemInformation(true);
    // The comment; its first 16 bytes stand where a mono display keeps its owner's name.
    putText(colour, 64, "Wrong Owner");
    putText(colour, 64 + 16, "before the trip");
    putText(colour, 64 + 40, "   ~  and after ");
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x1080), dataLine(colour));
    image.decodeSystemInformation();
    QCOMPARE(image.ownerName(0xBC), QStringLiteral("Ann Diver"));
    QCOMPARE(image.systemInformation(0xB0).commentText,
             QStringLiteral("Wrong Owner") + QString(5, u' ') + QStringLiteral("before the trip")
                 + QString(9 + 6, u' ') + QStringLiteral("and after"));

    // The same block read as a mono display's: no comment, the owner at byte 64.
    LogMemoryImage mono;
    // Takes only the first 256 bytes, where a mono display keeps its owner name at byte 64.
    Bytes monoBytes(colour.begin(), colour.begin() + 256);
    mono.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(monoBytes));
    mono.decodeSystemInformation();
    QCOMPARE(mono.ownerName(0xB0), QStringLiteral("Wrong Owner"));
    QCOMPARE(mono.systemInformation(0xB0).commentText, QString());
}

// History records are three bytes from byte 128: a code and a big-endian 16-bit value.
// upgradeHistoryCount counts records whose code is not 0xFF, here indices 0, 1, 3 and 20, so 4
// with code 0x00 included. upgradeHistoryEntry addresses records by position and gives code 0xFF
// for empty slots and for indices outside 0..20.
void tst_LogMemoryImage::upgradeHistory()
{
    Bytes region = systemInformation(false);
    const int history = 128;
    auto record = [&](int k, int code, int value) {
        region[history + 3 * k] = static_cast<unsigned char>(code);
        putU16(region, history + 3 * k + 1, value);
    };
    record(0, 0xFE, 7000);
    record(1, 25, 7010);
    record(3, 0xFA, 7100);
    record(20, 0x00, 0x1234);
    LogMemoryImage image;
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(region));
    image.decodeSystemInformation();
    QCOMPARE(image.upgradeHistoryCount(0xB2), 4);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 0).code, 0xFE);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 0).value, 7000);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 1).code, 25);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 2).code, 0xFF); // an empty record
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 20).value, 0x1234);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 21).code, 0xFF);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, -1).code, 0xFF);
    QCOMPARE(image.unitOptionCode(0xB2), 0);

    // The display's option code, newest option first; firmware updates do not count.
    Bytes display = systemInformation(false);
    display[history] = 43;
    display[history + 3] = 25;
    display[history + 6] = 0xFE;
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x4000), dataLine(display));
    image.decodeSystemInformation();
    // Index 2 holds 0xFE and is passed over, so 25 at index 1 is returned rather than the older
    // 43; an unloaded controller gives -1.
    QCOMPARE(image.unitOptionCode(0xB0), 25);
    QCOMPARE(image.unitOptionCode(0xB4), -1);

    // A second load with a shorter history shows nothing of the first one.
    for (int k = 0; k < 21; ++k)
        region[history + 3 * k] = 0xFF;
    // Only record 2 is set, so the count is 1 and entry 0 reads as empty.
    record(2, 0xFE, 8000);
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(region));
    image.decodeSystemInformation();
    QCOMPARE(image.upgradeHistoryCount(0xB2), 1);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 0).code, 0xFF);
    QCOMPARE(image.upgradeHistoryEntry(0xB2, 2).value, 8000);
}

// clear drops the 0xB4 block. After only 0xB2 is loaded, every 0xB4 text is empty, its status bit
// is false and its history count is 0.
void tst_LogMemoryImage::missingControllerAfterReload()
{
    LogMemoryImage image;
    Bytes c2 = systemInformation(false);
    c2[35] = 0x01;
    image.loadMemoryBlock(addressLine(0xB4, 1, 0x2000), dataLine(c2));
    image.decodeSystemInformation();
    QCOMPARE(image.ownerName(0xB4), QStringLiteral("Ann Diver"));
    QVERIFY(image.controllerSysInfoBit0(0xB4));

    image.clear();
    image.loadMemoryBlock(addressLine(0xB2, 1, 0x2000), dataLine(systemInformation(false)));
    image.decodeSystemInformation();
    const SystemInformationTexts &t = image.systemInformation(0xB4);
    QCOMPARE(t.ownerNameText, QString());
    QCOMPARE(t.identificationText, QString());
    QCOMPARE(t.shipmentDateText, QString());
    QCOMPARE(t.advText, QString());
    QVERIFY(!image.controllerSysInfoBit0(0xB4));
    QCOMPARE(image.upgradeHistoryCount(0xB4), 0);
}

// Code-version bytes hold day, month and year after 2000 as single bytes, then five bytes shown as
// two upper-case hex digits each, joined by dots. 05 0B 13 gives 05/11/2019. Devices with no block
// loaded, such as 0xB2 here and 0xB6, give empty texts.
void tst_LogMemoryImage::codeVersion()
{
    LogMemoryImage image;
    QCOMPARE(image.codeDateText(0xB0), QString());
    QCOMPARE(image.codeVersionText(0xB0), QString());
    image.loadMemoryBlock(addressLine(0xB0, 1, 0x200000), dataLine(CodeVersionBytes));
    QCOMPARE(image.codeDateText(0xB0), QStringLiteral("05/11/2019"));
    QCOMPARE(image.codeVersionText(0xB0), QStringLiteral("DC.01.07.00.03"));
    QCOMPARE(image.codeVersionText(0xB2), QString());
    QCOMPARE(image.codeVersionText(0xB6), QString());

    // With a colour display the display's texts come from the colour block.
    Bytes colour = {0x1F, 0x01, 0x18, 0xDC, 0x00, 0x08, 0x02, 0x12};
    // Colour bytes 1F 01 18 give 31/01/2024. Once displayId is 0xBC, this block supplies the texts
    // for 0xB0 queries in place of the mono block.
    image.loadMemoryBlock(addressLine(0xBC, 1, 0x200000), dataLine(colour));
    QCOMPARE(image.displayId(), 0xBC);
    QCOMPARE(image.codeDateText(0xB0), QStringLiteral("31/01/2024"));
    QCOMPARE(image.codeVersionText(0xB0), QStringLiteral("DC.00.08.02.12"));
    // The validity test names the two displays' own blocks.
    QVERIFY(image.hasValidCodeVersion(0xB0));
    QVERIFY(image.hasValidCodeVersion(0xBC));
}

// Byte 3 must be 0xDC for a display and 0xCC for a controller. Byte 4 may run up to 0x0F on a
// display, but on a controller 0 passes and 1 fails. Byte 5 may be at most 8, and bytes 6 and 7
// pass at 0x99 but fail at 0x9A and at 0xA0. Device 0xB6 is never valid.
void tst_LogMemoryImage::codeVersionValidity_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    const QByteArray display("\x05\x0B\x13\xDC\x01\x07\x00\x03", 8);
    const QByteArray controller("\x05\x0B\x13\xCC\x00\x07\x00\x03", 8);
    QTest::newRow("display") << 0xB0 << display << true;
    QTest::newRow("display block asked as controller") << 0xB2 << display << false;
    QTest::newRow("controller") << 0xB4 << controller << true;
    QTest::newRow("controller revision 1")
        << 0xB2 << QByteArray("\x05\x0B\x13\xCC\x01\x07\x00\x03", 8) << false;
    QTest::newRow("display revision 0x0F")
        << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x0F\x07\x00\x03", 8) << true;
    QTest::newRow("display revision 0x10")
        << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x10\x07\x00\x03", 8) << false;
    QTest::newRow("major 8") << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x01\x08\x99\x99", 8) << true;
    QTest::newRow("major 9") << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x01\x09\x00\x00", 8) << false;
    QTest::newRow("minor 0x9A") << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x01\x07\x9A\x03", 8)
                                << false;
    QTest::newRow("patch 0xA0") << 0xB0 << QByteArray("\x05\x0B\x13\xDC\x01\x07\x00\xA0", 8)
                                << false;
    QTest::newRow("other device") << 0xB6 << display << false;
}

void tst_LogMemoryImage::codeVersionValidity()
{
    QFETCH(int, device);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    LogMemoryImage image;
    QVERIFY(!image.hasValidCodeVersion(device));
    const Bytes block(bytes.begin(), bytes.end());
    // 0xB6 has no code-version region of its own, so its row's block is stored under 0xB0 and then
    // queried as 0xB6.
    const int stored = device == 0xB6 ? 0xB0 : device;
    image.loadMemoryBlock(addressLine(stored, 1, 0x200000), dataLine(block));
    QCOMPARE(image.hasValidCodeVersion(device), valid);
}

// Each pair must leave every region unloaded. The rows cover an empty or cut address line, a
// non-hex or signed field, and a data line one character short of the 20 that the 8-byte code
// version needs.
void tst_LogMemoryImage::malformedLinesChangeNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("data");
    const QString good = addressLine(0xB2, 1, 0x200000);
    const QString data = dataLine(CodeVersionBytes);
    QTest::newRow("empty address line") << QString() << data;
    QTest::newRow("address line cut") << good.left(5) << data;
    QTest::newRow("non-hex address") << QStringLiteral("B0B2010020000Z00") << data;
    QTest::newRow("signed address") << QStringLiteral("B0B201+0200000FF") << data;
    QTest::newRow("empty data line") << good << QString();
    QTest::newRow("data line cut") << good << data.left(19);
    // Without its check pair the line still carries every field it needs.
    for (int n = 0; n < good.size() - 2; ++n)
        QTest::addRow("address prefix %d", n) << good.left(n) << data;
}

// decodeSystemInformation on an image with nothing loaded leaves idText empty.
void tst_LogMemoryImage::malformedLinesChangeNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, data);
    LogMemoryImage image;
    image.loadMemoryBlock(address, data);
    for (int r = 0; r < ImageRegionCount; ++r)
        QVERIFY(!image.isLoaded(ImageRegion(r)));
    image.decodeSystemInformation();
    QCOMPARE(image.idText(0xB2), QString());
}

QTEST_GUILESS_MAIN(tst_LogMemoryImage)
#include "tst_logmemoryimage.moc"
