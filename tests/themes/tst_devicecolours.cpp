// The colour display's colour words and its custom colour block: conversion both ways, packing a
// theme into a slot, unpacking a block read from the display and finding the stored theme in it.

#include "core/deviceids.h"
#include "core/devicelist.h"
#include "themes/devicecolours.h"
#include "themes/themelist.h"

#include <QtTest>

#include <cmath>

class TestDeviceColours : public QObject
{
    Q_OBJECT

private slots:
    void colourToDevice_data();
    void colourToDevice();
    void deviceToColour_data();
    void deviceToColour();
    void everyComponentValue();
    void blockMatchesCatalogue();
    void packedBuiltIn();
    void blockLayout();
    void unpackAndMatch();
    void nearlyEqualThemesMatchTheEarlier();
    void wrongSizeIgnored_data();
    void wrongSizeIgnored();
    void readLogLines();
    void uploadLogLine();
};

// A device word holds 5 bits of red at bit 19, 6 of green at bit 13, 5 of blue at bit 8, and 0x17
// in its low byte. For grey 184, red and blue round to 22 and green to 45, giving
// (22<<19)+(45<<13)+(22<<8)+0x17 = 0xB5B617.
void TestDeviceColours::colourToDevice_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<uint>("word");

    QTest::newRow("white") << QColor(255, 255, 255) << 0xFFFF17u;
    QTest::newRow("black") << QColor(0, 0, 0) << 0x000017u;
    QTest::newRow("red") << QColor(255, 0, 0) << 0xF80017u;
    QTest::newRow("green") << QColor(0, 255, 0) << 0x07E017u;
    QTest::newRow("blue") << QColor(0, 0, 255) << 0x001F17u;
    QTest::newRow("grey 184") << QColor(184, 184, 184) << 0xB5B617u;
    QTest::newRow("yellow") << QColor(255, 221, 0) << 0xFEE017u;
    // An invalid colour converts like black, and alpha takes no part in the word.
    QTest::newRow("unset") << QColor() << 0x000017u;
    QTest::newRow("alpha ignored") << QColor(255, 255, 255, 0) << 0xFFFF17u;
}

void TestDeviceColours::colourToDevice()
{
    QFETCH(QColor, colour);
    QFETCH(uint, word);
    QCOMPARE(DeviceColours::colourToDevice(colour), quint32(word));
}

// Decoding first subtracts 23 and then extracts the fields: 0x000116 - 23 = 0xFF leaves all three
// fields at zero, and 0xFFFFFF - 23 keeps them all at ones.
void TestDeviceColours::deviceToColour_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("white") << 0xFFFF17u << QColor(255, 255, 255);
    QTest::newRow("black") << 0x000017u << QColor(0, 0, 0);
    QTest::newRow("low byte all ones") << 0xFFFFFFu << QColor(255, 255, 255);
    // Below 23 the subtraction borrows from the fields; from 0 it wraps to all ones.
    QTest::newRow("zero wraps") << 0x000000u << QColor(255, 255, 255);
    QTest::newRow("borrow from blue") << 0x000116u << QColor(0, 0, 0);
    // Yellow's green of 221 rounds to 55 of 63 on the way in; on the way out 55/63*255 = 222.6 is
    // truncated to 222.
    QTest::newRow("yellow comes back brighter") << 0xFEE017u << QColor(255, 222, 0);
    // Red 22 is widened to 180, and green 45 gives 45/63*255 = 182.1, truncated to 182.
    QTest::newRow("grey 184") << 0xB5B617u << QColor(180, 182, 180);
}

void TestDeviceColours::deviceToColour()
{
    QFETCH(uint, word);
    QFETCH(QColor, colour);
    const QColor result = DeviceColours::deviceToColour(word);
    QCOMPARE(result, colour);
    // Every decoded colour is opaque, whatever the word holds.
    QCOMPARE(result.alpha(), 255);
}

void TestDeviceColours::everyComponentValue()
{
    // The widening of a 5-bit field, as the display shows it.
    const int fiveBit[32]
        = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,  98,  106, 115, 123,
           131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 255};
    for (quint32 n = 0; n < 32; ++n) {
        // Puts n in the red and blue fields and leaves green at zero.
        const QColor c = DeviceColours::deviceToColour((n << 19) + (n << 8) + 23);
        QCOMPARE(c.red(), fiveBit[n]);
        QCOMPARE(c.blue(), fiveBit[n]);
    }
    for (quint32 n = 0; n < 64; ++n) {
        // Puts n in the green field only; the expected value truncates n/63 of 255.
        const QColor c = DeviceColours::deviceToColour((n << 13) + 23);
        QCOMPARE(c.green(), int(std::trunc(n / 63.0 * 255.0)));
    }
    // The two green values whose fraction is an exact third are also checked with literal values.
    QCOMPARE(DeviceColours::deviceToColour((21u << 13) + 23).green(), 85);
    QCOMPARE(DeviceColours::deviceToColour((42u << 13) + 23).green(), 170);

    // Rounding to the nearest step, in double arithmetic, for every component value.
    for (int v = 0; v < 256; ++v) {
        // The product is computed in integers and then divided in double before rounding half up.
        const quint32 five = quint32(std::floor(v * 31 / 255.0 + 0.5));
        const quint32 six = quint32(std::floor(v * 63 / 255.0 + 0.5));
        QCOMPARE(DeviceColours::colourToDevice(QColor(v, v, v)),
                 (five << 19) + (six << 13) + (five << 8) + 23);
    }
}

void TestDeviceColours::blockMatchesCatalogue()
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    // Looks up the catalogue entry for the colour display's custom-colour item, giving its kind,
    // start and length.
    QVERIFY(GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, DeviceColours::CatalogueItem, kind,
                                      start, length));
    QCOMPARE(start, 0x1380);
    QCOMPARE(length, DeviceColours::BlockSize);
}

void TestDeviceColours::packedBuiltIn()
{
    const ThemeColours smart = BuiltInThemes::colours(0);
    const QByteArray block = DeviceColours::packBlock(&smart, nullptr);
    // The first slot's bytes are 21 three-byte words, one for each theme colour in order.
    QCOMPARE(block.left(DeviceColours::SlotBytes).toHex().toUpper(),
             QByteArray("000017FFFF17F80017FFFF17B5B617B5B61707E017F8001707E017F80017FEE017000017"
                        "949217FFFF1707E017FEE017FB2017001F17000017000017000017"));
}

// A block is 128 bytes: slot 1 fills bytes 0 to 62, byte 63 is zero, slot 2 fills bytes 64 to 126,
// and byte 127 is zero.
void TestDeviceColours::blockLayout()
{
    const ThemeColours candy = BuiltInThemes::colours(2);
    ThemeColours white;
    white.fill(QColor(255, 255, 255));

    const QByteArray both = DeviceColours::packBlock(&white, &candy);
    QCOMPARE(both.size(), DeviceColours::BlockSize);
    QCOMPARE(both.mid(0, 3), QByteArray("\xFF\xFF\x17"));
    // Bytes 60 to 62 are the 21st and last word of slot 1.
    QCOMPARE(both.mid(60, 3), QByteArray("\xFF\xFF\x17"));
    QCOMPARE(both.at(63), '\0');
    QCOMPARE(both.at(127), '\0');
    const QByteArray second = DeviceColours::packBlock(nullptr, &candy);
    // A null slot packs as 64 zero bytes and leaves slot 2's bytes as they would be otherwise.
    QCOMPARE(second.left(64), QByteArray(64, '\0'));
    QCOMPARE(second.mid(64), both.mid(64));
    // Slot 2's 63 bytes equal the same theme packed into slot 1.
    QCOMPARE(both.mid(64, 63), DeviceColours::packBlock(&candy, nullptr).left(63));
}

void TestDeviceColours::unpackAndMatch()
{
    ThemeList themes;
    const ThemeColours candy = BuiltInThemes::colours(2);
    ThemeColours odd = candy;
    // One changed colour is enough to make the copy match no stored theme.
    odd[20] = QColor(1, 200, 3);
    const QByteArray bytes = DeviceColours::packBlock(&candy, &odd);

    const std::optional<DeviceColours::Block> block = DeviceColours::unpackBlock(bytes);
    QVERIFY(block);
    QCOMPARE(block->custom1, DeviceColours::themeWords(candy));
    QCOMPARE(block->custom2, DeviceColours::themeWords(odd));
    // Slot 1 holds Vy Candy's words, so the match is the index of that built-in theme.
    QCOMPARE(DeviceColours::matchingTheme(themes, block->custom1), 2);
    QCOMPARE(DeviceColours::matchingTheme(themes, block->custom2), -1);

    // The device entries never match, whatever they hold.
    themes.at(6).colours = candy;
    // Entry 6 holds slot 1's colours without matching slot 2; entry 0, given slot 2's colours, is
    // reported.
    themes.at(0).colours = odd;
    QCOMPARE(DeviceColours::matchingTheme(themes, block->custom2), 0);
}

void TestDeviceColours::nearlyEqualThemesMatchTheEarlier()
{
    ThemeList themes;
    // Red 4, green 1 and blue 3 round to the words of black: "Vy Colour Blind" made into this
    // copy of "Vy Smart" holds the same words as "Vy Smart".
    themes.at(1).colours = BuiltInThemes::colours(0);
    // Both entries now hold the same words, and the earlier index, 0, is returned.
    themes.at(1).colours[0] = QColor(4, 1, 3);
    const DeviceColours::SlotWords words = DeviceColours::themeWords(BuiltInThemes::colours(0));
    QCOMPARE(DeviceColours::themeWords(themes.at(1).colours), words);
    QCOMPARE(DeviceColours::matchingTheme(themes, words), 0);
    // Vy Smart's second colour is white, so black changes entry 0's words and the match moves to
    // entry 1.
    themes.at(0).colours[1] = QColor(0, 0, 0);
    QCOMPARE(DeviceColours::matchingTheme(themes, words), 1);
}

void TestDeviceColours::wrongSizeIgnored_data()
{
    // Sizes around the 128 bytes of a block, each to be rejected.
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one half") << 64;
    QTest::newRow("one short") << 127;
    QTest::newRow("one over") << 129;
}

void TestDeviceColours::wrongSizeIgnored()
{
    QFETCH(int, size);
    // ignoreMessage both keeps the warning out of the output and fails the test if it is not
    // printed.
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QStringLiteral("Custom colors ignored: %1 bytes instead of 128").arg(size)));
    // Every byte is 0x17, so only the size can lead to the rejection.
    QVERIFY(!DeviceColours::unpackBlock(QByteArray(size, '\x17')));
}

void TestDeviceColours::readLogLines()
{
    const ThemeColours smart = BuiltInThemes::colours(0);
    const QByteArray bytes = DeviceColours::packBlock(&smart, nullptr);
    const std::optional<DeviceColours::Block> block = DeviceColours::unpackBlock(bytes);
    QVERIFY(block);
    const QStringList lines = DeviceColours::readLogLines(bytes, *block);
    // One line of raw bytes, then one line of words for each slot.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("Custom colors 0x00 0x00 0x17 0xFF 0xFF 0x17 ")));
    // Each of the 128 bytes takes five characters, "0xNN ".
    QCOMPARE(lines.at(0).size(), QStringLiteral("Custom colors ").size() + 5 * 128);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Custom colors 1 RGB565 0x000017 0xFFFF17 ")));
    // A null slot 2 was packed as zeros, so all 21 of its words read 0x000000.
    QCOMPARE(lines.at(2),
             QStringLiteral("Custom colors 2 RGB565 ") + QStringLiteral("0x000000 ").repeated(21));
}

void TestDeviceColours::uploadLogLine()
{
    // Slot 2 of a block whose slot 1 is left out: its 63 bytes, none of slot 1's or byte 127.
    const ThemeColours smart = BuiltInThemes::colours(0);
    QByteArray bytes = DeviceColours::packBlock(nullptr, &smart);
    // Byte 127 is set to a value seen nowhere else, to show that the line leaves it out.
    bytes[127] = char(0x99);
    const QString line = DeviceColours::uploadLogLine(bytes, 2);
    QVERIFY2(line.startsWith(QStringLiteral("Custom2 0x00, 0x00, 0x17, 0xFF, 0xFF, 0x17, ")),
             qPrintable(line));
    QCOMPARE(line.count(QStringLiteral("0x")), 63);
    QVERIFY(!line.contains(QStringLiteral("0x99")));
    // Slot 1 was left out of the block, so its line starts with zero bytes.
    QVERIFY(DeviceColours::uploadLogLine(bytes, 1).startsWith(QStringLiteral("Custom1 0x00, ")));
}

// No application object is created, since these tests use no widgets.
QTEST_APPLESS_MAIN(TestDeviceColours)
#include "tst_devicecolours.moc"
