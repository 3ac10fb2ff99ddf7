// What the designer knows of the display's two custom slots: a block read from the display, the
// Enable boxes and choices, the upload block, a closed port and a rescanned theme folder.

#include "themefixtures.h"
#include "themes/deviceslot.h"
#include "themes/themelist.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int VySmart = 0;
constexpr int VyCandy = 2;

ThemeColours unmatchedColours()
{
    ThemeColours colours = BuiltInThemes::colours(VyCandy);
    colours[20] = QColor(1, 200, 3);
    return colours;
}

QByteArray displayBlock()
{
    const ThemeColours candy = BuiltInThemes::colours(VyCandy);
    const ThemeColours odd = unmatchedColours();
    return DeviceColours::packBlock(&candy, &odd);
}

} // namespace

class TestDeviceSlot : public QObject
{
    Q_OBJECT

private slots:
    void readMatchesStoredThemes();
    void enableBoxes();
    void uploadBlock();
    void closedPortForgets();
    void wrongSizeChangesNothing();
    void folderScanKeepsSlots();
};

void TestDeviceSlot::readMatchesStoredThemes()
{
    ThemeList themes;
    DeviceSlot custom1(1);
    DeviceSlot custom2(2);
    {
        MessageCapture capture;
        QVERIFY(DeviceSlots::readBlock(themes, custom1, custom2, displayBlock(), 2));
        QCOMPARE(capture.lines().size(), 3);
    }

    QVERIFY(custom1.matched);
    QCOMPARE(custom1.match, VyCandy);
    QCOMPARE(custom1.theme, VyCandy);
    QCOMPARE(custom1.choice, -1);
    QVERIFY(!custom2.matched);
    QCOMPARE(custom2.match, ThemeList::Custom2Index);
    QCOMPARE(custom2.theme, ThemeList::Custom2Index);
    QVERIFY(themes.deviceSlotDefined(1) && themes.deviceSlotDefined(2));

    // The device entries show what the display holds, at its precision.
    QCOMPARE(themes.themeColour(ThemeList::Custom2Index, 20),
             DeviceColours::deviceToColour(DeviceColours::colourToDevice(QColor(1, 200, 3))));
    QCOMPARE(themes.themeColour(ThemeList::Custom1Index, 6), QColor(238, 60, 148));
    QCOMPARE(DeviceColours::themeWords(themes.at(ThemeList::Custom1Index).colours), custom1.words);
}

void TestDeviceSlot::enableBoxes()
{
    ThemeList themes;
    DeviceSlot custom1(1);
    // Enabled before any read: "Vy Smart".
    custom1.setEnabled(true, themes);
    QCOMPARE(custom1.choice, VySmart);
    QCOMPARE(custom1.theme, VySmart);

    // A read keeps the choice of an enabled slot.
    DeviceSlot custom2(2);
    QVERIFY(DeviceSlots::readBlock(themes, custom1, custom2, displayBlock(), 0));
    QCOMPARE(custom1.match, VyCandy);
    QCOMPARE(custom1.theme, VySmart);
    custom1.setEnabled(false, themes);
    QCOMPARE(custom1.theme, VyCandy);
    custom1.choose(4);
    custom1.setEnabled(true, themes);
    QCOMPARE(custom1.theme, 4);

    // Enabled after a read with no choice yet: what the display holds.
    custom2.setEnabled(true, themes);
    QCOMPARE(custom2.choice, ThemeList::Custom2Index);
    QCOMPARE(custom2.theme, ThemeList::Custom2Index);

    // A read while enabled with no choice makes the match the choice.
    DeviceSlot fresh1(1);
    DeviceSlot fresh2(2);
    fresh1.enabled = true;
    QVERIFY(DeviceSlots::readBlock(themes, fresh1, fresh2, displayBlock(), 0));
    QCOMPARE(fresh1.choice, VyCandy);
    QCOMPARE(fresh1.theme, VyCandy);
}

void TestDeviceSlot::uploadBlock()
{
    ThemeList themes;
    DeviceSlot custom1(1);
    DeviceSlot custom2(2);
    custom1.setEnabled(true, themes);
    custom1.choose(VyCandy);
    const QByteArray block = DeviceSlots::uploadBlock(themes, custom1, custom2);
    const ThemeColours candy = BuiltInThemes::colours(VyCandy);
    QCOMPARE(block, DeviceColours::packBlock(&candy, nullptr));

    custom1.uploaded();
    QCOMPARE(custom1.match, VyCandy);
    QCOMPARE(custom1.choice, VyCandy);

    // An enabled slot whose theme is gone writes black rather than reading outside the list.
    custom2.enabled = true;
    custom2.theme = 99;
    const QByteArray both = DeviceSlots::uploadBlock(themes, custom1, custom2);
    QCOMPARE(both.mid(64, 63), QByteArray("\0\0\x17", 3).repeated(21));
}

void TestDeviceSlot::closedPortForgets()
{
    ThemeList themes;
    DeviceSlot custom1(1);
    DeviceSlot custom2(2);
    QVERIFY(DeviceSlots::readBlock(themes, custom1, custom2, displayBlock(), 0));
    custom1.forget(themes);
    QCOMPARE(custom1.match, -1);
    QVERIFY(!themes.deviceSlotDefined(1));
    QVERIFY(themes.deviceSlotDefined(2));
}

void TestDeviceSlot::wrongSizeChangesNothing()
{
    ThemeList themes;
    DeviceSlot custom1(1);
    DeviceSlot custom2(2);
    QTest::ignoreMessage(QtWarningMsg, "Custom colors ignored: 127 bytes instead of 128");
    QVERIFY(!DeviceSlots::readBlock(themes, custom1, custom2, displayBlock().left(127), 2));
    QCOMPARE(custom1.match, -1);
    QVERIFY(!themes.deviceSlotDefined(1) && !themes.deviceSlotDefined(2));
    QVERIFY(!themes.themeColour(ThemeList::Custom1Index, 0).isValid());
}

void TestDeviceSlot::folderScanKeepsSlots()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    QVERIFY(writeTestFile(folder, "Deep.thm", themeLine("Deep", BuiltInThemes::colours(1))));
    QVERIFY(writeTestFile(folder, "Reef.thm", themeLine("Reef", unmatchedColours())));

    ThemeList themes;
    DeviceSlot custom1(1);
    DeviceSlot custom2(2);
    DeviceSlots::loadThemeDirectory(themes, dir.path(), 0, custom1, custom2);
    QVERIFY(DeviceSlots::readBlock(themes, custom1, custom2, displayBlock(), 0));
    // Slot 2 holds Reef now; slot 1 is enabled and its choice is Reef too.
    const int reef = themes.themeIndexByName("Reef");
    QCOMPARE(reef, 9);
    QCOMPARE(custom2.match, reef);
    QVERIFY(custom2.matched);
    custom1.setEnabled(true, themes);
    custom1.choose(reef);

    // A new file sorts first: the file themes move, the slots follow them.
    QVERIFY(writeTestFile(folder, "Abyss.thm", themeLine("Abyss", BuiltInThemes::colours(3))));
    DeviceSlots::loadThemeDirectory(themes, dir.path(), 0, custom1, custom2);
    QCOMPARE(themes.themeIndexByName("Reef"), 10);
    QCOMPARE(custom1.choice, 10);
    QCOMPARE(custom1.theme, 10);
    QCOMPARE(custom1.match, VyCandy);
    QCOMPARE(custom2.match, 10);
    QCOMPARE(custom2.theme, 10);

    // Gone: nothing chosen, no match.
    QVERIFY(QFile::remove(folder.filePath("Reef.thm")));
    DeviceSlots::loadThemeDirectory(themes, dir.path(), 0, custom1, custom2);
    QCOMPARE(custom1.choice, -1);
    QCOMPARE(custom2.match, -1);
    QCOMPARE(custom2.theme, -1);
    QVERIFY(!custom2.matched);
    QCOMPARE(custom1.match, VyCandy);
    QVERIFY(custom1.matched);

    // Slot 2 holding colours of no stored theme shows its own entry, and keeps it through a
    // scan although slot 1's entry carries the same name.
    QVERIFY(DeviceSlots::readBlock(themes, custom1, custom2, displayBlock(), 0));
    QCOMPARE(custom2.theme, ThemeList::Custom2Index);
    DeviceSlots::loadThemeDirectory(themes, dir.path(), 0, custom1, custom2);
    QCOMPARE(custom2.match, ThemeList::Custom2Index);
    QCOMPARE(custom2.theme, ThemeList::Custom2Index);
}

QTEST_GUILESS_MAIN(TestDeviceSlot)
#include "tst_deviceslot.moc"
