// The update-file model: validation of each block against the device catalogue with its exact
// refusal texts, the description shown to the user for every file type, the readings of a
// block's ID area, and the buffers it sizes and fills.

#include "device/uploaddata.h"
#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QtTest>

namespace {

// Device IDs stored in each slot's m_deviceId; the expected refusal texts call Mono "Display
// Mono", Colour "Display Colour" and C1 "C1".
constexpr int Mono = 0xB0;
constexpr int Colour = 0xBC;
constexpr int C1 = 0xB2;
constexpr int Co2 = 0xB6;
constexpr int Ate = 0xBE;

// One block as fill copies it into a slot; the defaults let a row give only device, start and end,
// which leaves the block without configuration and without SPI.
struct BlockRange
{
    BlockRange(int device = 0, quint32 start = 0, quint32 end = 0,
               const QByteArray &config = QByteArray(), bool spi = false, quint32 spiStart = 0,
               quint32 spiEnd = 0)
        : device(device),
          start(start),
          end(end),
          config(config),
          spi(spi),
          spiStart(spiStart),
          spiEnd(spiEnd)
    {
    }
    int device;
    quint32 start;
    quint32 end;
    QByteArray config; // present when not empty
    bool spi;
    quint32 spiStart;
    quint32 spiEnd;
};

// Turns a row into model state: slot i takes blocks[i], so the blocks fill slots from 0 upwards
// and every other slot stays as Reset left it. Configuration bytes go in only after
// AllocateBuffers, which sizes each slot's buffers from the present flags and ranges set in the
// first loop.
void fill(UploadData &data, int fileType, bool fix, const QList<BlockRange> &blocks)
{
    data.Reset();
    data.m_fileType = fileType;
    data.m_fix = fix;
    for (int i = 0; i < blocks.size(); ++i) {
        UploadData::Slot &s = data.m_slots[i];
        const BlockRange &b = blocks[i];
        s.m_blockPresent = true;
        s.m_deviceId = b.device;
        s.m_codeStart = b.start;
        s.m_codeEnd = b.end;
        // An empty QByteArray in the row means no configuration: the flag stays false and the
        // second loop writes no config bytes.
        s.m_configPresent = !b.config.isEmpty();
        s.m_spiPresent = b.spi;
        s.m_spiStart = b.spiStart;
        s.m_spiEnd = b.spiEnd;
    }
    // Inside this void helper, a failing QVERIFY records the failure and returns from fill, not
    // from the calling test.
    QVERIFY(data.AllocateBuffers());
    for (int i = 0; i < blocks.size(); ++i) {
        if (!blocks[i].config.isEmpty())
            data.m_slots[i].m_config = blocks[i].config.leftJustified(14, char(0xFF), true);
    }
}

// Builds a 14-byte configuration erased to 0xFF, with only the first two bytes set. The second
// byte, index 1, is the one the refusal texts call "config byte 2": for example, config(0, 0x03)
// draws "Invalid config byte 2" for a mono block.
QByteArray config(quint8 b0, quint8 b1)
{
    QByteArray c(14, char(0xFF));
    c[0] = char(b0);
    c[1] = char(b1);
    return c;
}

} // namespace

Q_DECLARE_METATYPE(QList<BlockRange>)

class tst_UploadData : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a file type, the fix flag, the blocks and the exact m_errorText expected
    // after Validate; an empty text means the file must pass. Refusals are matched character for
    // character, six-digit hex addresses included.
    void validate_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<QList<BlockRange>>("blocks");
        QTest::addColumn<QString>("error");

        using L = QList<BlockRange>;
        // An end of 0x10000, one past 0xFFFF, already draws this text, and Validate then returns
        // false as for any other refusal.
        const QString monoWarning
            = "Address warning. End address 0x010000 exceeds warning limit of 0x00FFFF";
        // The colour-theme type (1007) passes even with a device ID and a range, end below start,
        // that the other types refuse.
        QTest::newRow("colour theme, whatever its slots hold")
            << 1007 << false << L {{0x12, 0x99, 0x1}} << QString();
        QTest::newRow("no blocks") << 1003 << false << L {} << QString();
        QTest::newRow("mono firmware") << 1003 << false << L {{Mono, 0x4100, 0xFFFF}} << QString();
        // The three mono rows step the end address: 0xFFFF passes, 0x10000 draws the warning, and
        // 0x20000, past both limits, draws the firmware-range refusal instead of the warning.
        QTest::newRow("mono firmware past the warning limit")
            << 1003 << false << L {{Mono, 0x4100, 0x10000}} << monoWarning;
        QTest::newRow("mono firmware past the firmware range")
            << 1003 << false << L {{Mono, 0x4100, 0x20000}}
            << "Invalid address. End address 0x020000 exceeds limit of 0x01FFFF";
        QTest::newRow("colour firmware to its limit")
            << 1003 << false << L {{Colour, 0x1000, 0x1FFFF}} << QString();
        // C1 firmware must start exactly at 0x2100; the next two C1 rows also start at 0x2000 but
        // set the fix flag.
        QTest::newRow("C1 firmware starting early")
            << 1003 << false << L {{C1, 0x2000, 0x3000}}
            << "Invalid address. Start address 0x002000 does not equal 0x002100";
        // With the fix flag, a C1 block may start at 0x2000 and end at 0x90000; the next row shows
        // that the configuration check still runs.
        QTest::newRow("fix flag skips the address checks")
            << 1003 << true << L {{C1, 0x2000, 0x90000}} << QString();
        QTest::newRow("fix flag still checks the configuration")
            << 1003 << true << L {{C1, 0x2000, 0x3000, config(0x1C, 0x19)}}
            << "Invalid config byte 2 in C1 code block";
        // For mono, config byte 2 may be 0xFA or 0x06, and 0x03 is refused; for colour, with 0x1C
        // first, 0x19 passes and 0x18 is refused.
        QTest::newRow("mono configuration 2")
            << 1003 << false << L {{Mono, 0x4100, 0x8000, config(0, 0xFA)}} << QString();
        QTest::newRow("mono configuration 6")
            << 1003 << false << L {{Mono, 0x4100, 0x8000, config(0, 0x06)}} << QString();
        QTest::newRow("mono configuration 3")
            << 1003 << false << L {{Mono, 0x4100, 0x8000, config(0, 0x03)}}
            << "Invalid config byte 2 in Display Mono code block";
        QTest::newRow("colour configuration")
            << 1003 << false << L {{Colour, 0x1000, 0x8000, config(0x1C, 0x19)}} << QString();
        QTest::newRow("colour configuration wrong")
            << 1003 << false << L {{Colour, 0x1000, 0x8000, config(0x1C, 0x18)}}
            << "Invalid config byte 2 in Display Colour code block";
        QTest::newRow("colour SPI within its limits")
            << 1003 << false << L {{Colour, 0x1000, 0x8000, {}, true, 0x10000, 0x1FFFFFF}}
            << QString();
        // SPI may not start below 0x10000: a start of 0xFFFF is refused even though its end lies
        // within the limit.
        QTest::newRow("colour SPI over the log book")
            << 1003 << false << L {{Colour, 0x1000, 0x8000, {}, true, 0xFFFF, 0x20000}}
            << "Invalid Address. Spi Start address 0x00FFFF is less than 0x010000";
        QTest::newRow("colour SPI past the profile memory")
            << 1003 << false << L {{Colour, 0x1000, 0x8000, {}, true, 0x10000, 0x2000000}}
            << "Invalid Address. Spi End address 0x000000 exceeds limit of 0xFFFFFF";
        // Mono and C1 blocks carry an SPI limit of 0, so both of these SPI ranges, ending at
        // 0x10FFF and at 0x3F, are refused.
        QTest::newRow("mono firmware with SPI")
            << 1003 << false << L {{Mono, 0x4100, 0x8000, {}, true, 0x10000, 0x10FFF}}
            << "Invalid Address. Spi End address 0x010FFF exceeds limit of 0x000000";
        QTest::newRow("C1 firmware with SPI")
            << 1003 << false << L {{C1, 0x2100, 0x3000, {}, true, 0, 0x3F}}
            << "Invalid Address. Spi End address 0x00003F exceeds limit of 0x000000";
        // User information (1001) for a mono block must start at 0x4040; the next row shows that
        // the firmware start 0x4100 is refused.
        QTest::newRow("user information")
            << 1001 << false << L {{Mono, 0x4040, 0x407F}} << QString();
        QTest::newRow("user information at the firmware address")
            << 1001 << false << L {{Mono, 0x4100, 0x413F}}
            << "Invalid address. Start address 0x004100 does not equal 0x004040";
        QTest::newRow("CO2 sensor code") << 1005 << false << L {{Co2, 0x800, 0x3FFF}} << QString();
        // The device check runs before the address checks: this C1 block's range would fail too,
        // yet the text is the device refusal.
        QTest::newRow("CO2 file for C1, before any address check")
            << 1005 << false << L {{C1, 0x0, 0xFFFFFF}} << "Invalid device for this file type";
        QTest::newRow("ATE code") << 1006 << false << L {{Ate, 0x2100, 0xFFFF}} << QString();
        QTest::newRow("ATE file for the CO2 sensor")
            << 1006 << false << L {{Co2, 0x800, 0x3FFF}} << "Invalid device for this file type";
        // Type 1008 accepts no device; the same mono block that passes as firmware is refused
        // here.
        QTest::newRow("unused kind with a block")
            << 1008 << false << L {{Mono, 0x4100, 0x8000}} << "Invalid device for this file type";
        // Blocks are checked in slot order and the first refusal ends the pass: the text reports
        // the second block's start, not the third block's end past 0x10000.
        QTest::newRow("first failing block wins")
            << 1003 << false
            << L {{Mono, 0x4100, 0x8000}, {C1, 0x2200, 0x3000}, {Mono, 0x4100, 0x10000}}
            << "Invalid address. Start address 0x002200 does not equal 0x002100";
    }
    // The return value must be true exactly when no text is expected, and m_errorText must match
    // in both cases.
    void validate()
    {
        QFETCH(int, fileType);
        QFETCH(bool, fix);
        QFETCH(QList<BlockRange>, blocks);
        QFETCH(QString, error);
        UploadData data;
        fill(data, fileType, fix, blocks);
        QCOMPARE(data.Validate(), error.isEmpty());
        QCOMPARE(data.m_errorText, error);
    }

    // A refusal's text does not survive a later passing Validate: once the start moves to 0x2100,
    // the same model passes with an empty m_errorText.
    void validationClearsAnEarlierError()
    {
        UploadData data;
        fill(data, 1003, false, {{C1, 0x2000, 0x3000}});
        QVERIFY(!data.Validate());
        data.m_slots[0].m_codeStart = 0x2100;
        QVERIFY(data.Validate());
        QVERIFY(data.m_errorText.isEmpty());
    }

    // Describe output for the fixture built in describe: an empty line and the file's heading,
    // then, for firmware, CO2 and ATE, an empty line and one line per present slot. A fix file
    // shows "Fix" in place of the slot lines.
    void describe_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<QStringList>("lines");
        // Built from the ID area written in describe: 5 March 2021 prints as dd/MM/yy, then the
        // five version bytes print as two-digit hex joined by dots.
        const QString colourLine = "Display Colour, 05/03/21, 01.00.07.00.03";
        QTest::newRow("user information")
            << 1001 << false << QStringList {"", "User Info Modification"};
        QTest::newRow("firmware") << 1003 << false
                                  << QStringList {"", "Firmware Upgrade", "", colourLine,
                                                  "C1, 255/255/255, FF.FF.FF.FF.FF"};
        QTest::newRow("fix firmware")
            << 1003 << true << QStringList {"", "Firmware Upgrade", "", "Fix"};
        // CO2 and ATE lines add each slot's configuration and EEPROM flags.
        QTest::newRow("CO2 sensor")
            << 1005 << false
            << QStringList {"", "CO2 Sensor Update", "",
                            colourLine + ", Config Present, Eeprom Absent",
                            "C1, 255/255/255, FF.FF.FF.FF.FF, Config Absent, Eeprom Present"};
        QTest::newRow("ATE") << 1006 << false
                             << QStringList {"", "ATE Update", "",
                                             colourLine + ", Config Present, Eeprom Absent",
                                             "C1, 255/255/255, FF.FF.FF.FF.FF, Config Absent, "
                                             "Eeprom Present"};
        // Theme files list the two names given to SetThemeInfo, numbered 1 and 2, and ignore the
        // slots.
        QTest::newRow("colour theme")
            << 1007 << false
            << QStringList {"", "Colour Theme Update", "", "Custom Theme 1 - Reef",
                            "Custom Theme 2 - Night dive"};
        // A type with no heading of its own, and -1 after Reset, both give "Unknown FileType" and
        // no further lines.
        QTest::newRow("unused kind") << 1008 << false << QStringList {"", "Unknown FileType"};
        QTest::newRow("no type") << -1 << false << QStringList {"", "Unknown FileType"};
    }
    void describe()
    {
        QFETCH(int, fileType);
        QFETCH(bool, fix);
        QFETCH(QStringList, lines);
        UploadData data;
        data.Reset();
        data.m_fileType = fileType;
        data.m_fix = fix;
        // Two blocks: the colour display with its ID and configuration, C1 with EEPROM only;
        // slot 1 stays empty to show that only present slots are listed.
        data.m_slots[0].m_blockPresent = true;
        data.m_slots[0].m_deviceId = Colour;
        data.m_slots[0].m_idPresent = true;
        data.m_slots[0].m_configPresent = true;
        data.m_slots[2].m_blockPresent = true;
        data.m_slots[2].m_deviceId = C1;
        data.m_slots[2].m_eepromPresent = true;
        // The ID bytes are written after AllocateBuffers, once the slot's ID buffer exists.
        QVERIFY(data.AllocateBuffers());
        data.m_slots[0].m_id
            = UpdateFileBuilder::idArea(QDate(2021, 3, 5), {0x01, 0x00, 0x07, 0x00, 0x03});
        data.SetThemeInfo("Reef", "Night dive", QByteArray(128, 'x'));

        // The stray starting line shows that Describe replaces the list's contents rather than
        // appending to them.
        QStringList out = {"left over"};
        QVERIFY(data.Describe(out));
        QCOMPARE(out, lines);
    }

    // A firmware file with no present slots still gets the empty line after its heading, and
    // nothing more.
    void describeWithoutBlocks()
    {
        UploadData data;
        data.Reset();
        data.m_fileType = 1003;
        QStringList out;
        QVERIFY(data.Describe(out));
        QCOMPARE(out, QStringList({"", "Firmware Upgrade", ""}));
    }

    // The 8 ID bytes are day, month, year past 2000, then five version bytes. The date text prints
    // the date bytes in decimal, and the version text prints the version bytes in hex. The version
    // number uses the last three version bytes, each hex pair read as decimal digits: 08 02 12
    // gives 8 × 1,000,000 + 2 × 1,000 + 12 = 8002012.
    void idReadings_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<int>("versionNumber");
        QTest::addColumn<QString>("versionText");
        QTest::newRow("7.00.03") << QByteArray::fromHex("0503150100070003") << QDate(2021, 3, 5)
                                 << "05/03/21" << 7000003 << "01.00.07.00.03";
        QTest::newRow("8.02.12") << QByteArray::fromHex("1F0C180F00080212") << QDate(2024, 12, 31)
                                 << "31/12/24" << 8002012 << "0F.00.08.02.12";
        // All-0xFF bytes give no valid date and a version number of 0, while both texts still
        // print each byte.
        QTest::newRow("erased") << QByteArray(8, char(0xFF)) << QDate() << "255/255/255" << 0
                                << "FF.FF.FF.FF.FF";
        // An impossible day gives an invalid QDate but leaves the text and version readings
        // unaffected.
        QTest::newRow("30 February") << QByteArray::fromHex("1E02150100070003") << QDate()
                                     << "30/02/21" << 7000003 << "01.00.07.00.03";
        QTest::newRow("absent") << QByteArray() << QDate() << "255/255/255" << 0
                                << "FF.FF.FF.FF.FF";
    }
    void idReadings()
    {
        QFETCH(QByteArray, id);
        UploadData data;
        data.Reset();
        data.m_slots[3].m_blockPresent = true;
        // An empty row leaves m_idPresent false, so no ID bytes are written and the readings match
        // the erased row.
        data.m_slots[3].m_idPresent = !id.isEmpty();
        QVERIFY(data.AllocateBuffers());
        if (!id.isEmpty())
            data.m_slots[3].m_id = id;
        QTEST(data.GetCodeDate(3), "date");
        QTEST(data.GetCodeDateText(3), "dateText");
        QTEST(data.GetCodeVersionNumber(3), "versionNumber");
        QTEST(data.GetCodeVersionText(3), "versionText");
        // Slots outside the ten read as erased.
        QCOMPARE(data.GetCodeDateText(10), QString("255/255/255"));
        QCOMPARE(data.GetCodeVersionText(-1), QString("FF.FF.FF.FF.FF"));
    }

    // Buffer sizes follow inclusive ranges. Code from 0x1000 to 0x1040 is 65 bytes, and (65 + 63)
    // / 64 gives 2 pages. SPI from 0x10000 to 0x1007F is 128 bytes, also 2 pages. Images start
    // erased at 0xFF, and the page and EEPROM use maps start at 0. EEPROM is always 1024 bytes and
    // the ID 8 bytes.
    void buffersFollowTheRanges()
    {
        UploadData data;
        data.Reset();
        UploadData::Slot &s = data.m_slots[1];
        s.m_blockPresent = true;
        s.m_codeStart = 0x1000;
        s.m_codeEnd = 0x1040; // 65 bytes: two pages
        s.m_idPresent = true;
        s.m_eepromPresent = true;
        s.m_spiPresent = true;
        s.m_spiStart = 0x10000;
        s.m_spiEnd = 0x1007F; // two pages exactly
        QVERIFY(data.AllocateBuffers());
        QCOMPARE(s.m_code, QByteArray(65, char(0xFF)));
        QCOMPARE(s.m_codePageCount, 2);
        QCOMPARE(s.m_pageUsed, QByteArray(2, '\0'));
        QCOMPARE(s.m_id, QByteArray(8, char(0xFF)));
        QVERIFY(s.m_config.isEmpty());
        QCOMPARE(s.m_eeprom, QByteArray(1024, char(0xFF)));
        QCOMPARE(s.m_eepromUsed, QByteArray(1024, '\0'));
        QCOMPARE(s.m_spi, QByteArray(128, char(0xFF)));
        QCOMPARE(s.m_spiPageCount, 2);
        QVERIFY(data.m_slots[0].m_code.isEmpty()); // absent slots get nothing

        // A block without code data (its range still at the running start values) has no image.
        s.m_codeStart = 0xFFFFFFFF;
        s.m_codeEnd = 0;
        // A second AllocateBuffers call sizes the buffers again from the current ranges, which
        // drops the earlier 65-byte image.
        QVERIFY(data.AllocateBuffers());
        QVERIFY(s.m_code.isEmpty());
        QCOMPARE(s.m_codePageCount, 0);
    }

    // Each slot asks for 0x200000 bytes of code and 0xB00000 of SPI, 13 MiB in all, so the ten
    // slots ask for 130 MiB. AllocateBuffers refuses that total and leaves every code and SPI
    // buffer empty, rather than filling only some slots.
    void imagesTogetherAreCapped()
    {
        UploadData data;
        data.Reset();
        for (int i = 0; i < UploadData::SlotCount; ++i) {
            UploadData::Slot &s = data.m_slots[i];
            s.m_blockPresent = true;
            s.m_codeStart = 0;
            s.m_codeEnd = 0x1FFFFF; // 2 MiB each
            s.m_spiPresent = true;
            s.m_spiStart = 0;
            s.m_spiEnd = 0xAFFFFF; // 11 MiB each
        }
        QVERIFY(!data.AllocateBuffers());
        for (const UploadData::Slot &s : data.m_slots)
            QVERIFY(s.m_code.isEmpty() && s.m_spi.isEmpty());
    }

    // Reset returns the type to -1 and clears the fix flag, the error text and each slot's flags,
    // device ID and buffers, yet keeps the theme names and colours set by SetThemeInfo.
    void resetKeepsTheTheme()
    {
        UploadData data;
        data.Reset();
        data.SetThemeInfo("Reef", "Night", QByteArray(128, '\x11'));
        data.m_fileType = 1007;
        data.m_fix = true;
        data.m_errorText = "old";
        data.m_slots[4].m_blockPresent = true;
        data.m_slots[4].m_deviceId = Mono;
        data.m_slots[4].m_idPresent = true;
        QVERIFY(data.AllocateBuffers());
        data.Reset();
        QCOMPARE(data.GetFileType(), -1);
        QVERIFY(!data.m_fix);
        QVERIFY(data.m_errorText.isEmpty());
        QVERIFY(!data.m_slots[4].m_blockPresent);
        QCOMPARE(data.m_slots[4].m_deviceId, 0);
        QVERIFY(data.m_slots[4].m_id.isEmpty());
        QCOMPARE(data.m_theme1Name, QString("Reef"));
        QCOMPARE(data.m_themeColours, QByteArray(128, '\x11'));
    }
};

// Runs the tests under a QCoreApplication with no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_UploadData)
#include "tst_uploaddata.moc"
