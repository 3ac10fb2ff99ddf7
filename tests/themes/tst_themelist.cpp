// The designer's theme list: its fixed entries, the look-ups by index and name, restoring the
// built-in colours, a folder scan and the choice of the theme that follows a deleted one.

#include "themefixtures.h"
#include "themes/themefile.h"
#include "themes/themelist.h"

#include <QTemporaryDir>
#include <QtTest>

// Each slot builds its own ThemeList, so no test relies on changes that another test left behind.
class TestThemeList : public QObject
{
    Q_OBJECT

private slots:
    void entriesAfterConstruction();
    void regionNames();
    void lookUps();
    void builtInColoursRestored();
    void folderScan();
    void nextThemeName_data();
    void nextThemeName();
};

// A fresh list holds 8 entries: the 6 built-ins at indices 0 to 5, then the two device entries at
// 6 and 7, which are both named "Undefined". No entry is valid until a check runs, and none has a
// file path.
void TestThemeList::entriesAfterConstruction()
{
    const ThemeList themes;
    QCOMPARE(themes.size(), 8);
    const QStringList names = {"Vy Smart",
                               "Vy Colour Blind",
                               "Vy Candy",
                               "Vy Monochrome White",
                               "Vy Monochrome Black",
                               "Vy Monochrome Green",
                               "Undefined",
                               "Undefined"};
    for (int i = 0; i < themes.size(); ++i) {
        const ColourTheme &theme = themes.at(i);
        QCOMPARE(theme.name, names.at(i));
        QVERIFY(theme.filePath.isEmpty());
        QVERIFY(!theme.valid);
        // Entries below BuiltInThemes::Count (6) are built-ins: they are defined and every colour
        // is opaque. The device entries hold unset QColors.
        const bool builtIn = i < BuiltInThemes::Count;
        QCOMPARE(theme.kind,
                 builtIn      ? ThemeKind::BuiltIn
                     : i == 6 ? ThemeKind::DeviceCustom1
                              : ThemeKind::DeviceCustom2);
        QCOMPARE(theme.defined, builtIn);
        for (const QColor &c : theme.colours) {
            QCOMPARE(c.isValid(), builtIn);
            if (builtIn)
                QCOMPARE(c.alpha(), 255);
        }
    }
    // The light colour of the green monochrome theme is not pure yellow.
    QCOMPARE(themes.themeColour(5, 0), QColor(225, 255, 0));
    // Index 2 is "Vy Candy" and region 6 is "Battery Block Normal", whose colour comes straight
    // from the table as 237, 60, 150.
    QCOMPARE(themes.themeColour(2, 6), QColor(237, 60, 150));
}

// Regions 0 to 17 have names. 18 and -1 both fall back to "Undefined". labelText doubles every
// ampersand, so a Qt label shows a single literal "&" instead of taking it as a mnemonic marker.
void TestThemeList::regionNames()
{
    QCOMPARE(ColourRegions::name(0), QStringLiteral("Background"));
    QCOMPARE(ColourRegions::name(17), QStringLiteral("Diluent Label"));
    QCOMPARE(ColourRegions::name(18), QStringLiteral("Undefined"));
    QCOMPARE(ColourRegions::name(-1), QStringLiteral("Undefined"));
    QCOMPARE(ColourRegions::labelText(4), QStringLiteral("Setpoint, Icons && Frames"));
    QCOMPARE(ColourRegions::labelText(10), QStringLiteral("Information && Icons Background"));
    QCOMPARE(ColourRegions::labelText(11), QStringLiteral("Information && Icons Foreground"));
    QCOMPARE(ColourRegions::labelText(12), QStringLiteral("Cell Error Background"));
}

// themeColour gives an invalid QColor when either index is out of range. Regions run from 0 to 20
// and entries from 0 to 7, so (0, 20) is the last valid pair.
void TestThemeList::lookUps()
{
    ThemeList themes;
    QVERIFY(!themes.themeColour(0, 21).isValid());
    QVERIFY(!themes.themeColour(0, -1).isValid());
    QVERIFY(!themes.themeColour(8, 0).isValid());
    QVERIFY(!themes.themeColour(-1, 0).isValid());
    QCOMPARE(themes.themeColour(0, 20), QColor(0, 0, 0));

    QCOMPARE(themes.deviceSlotIndex(1), 6);
    QCOMPARE(themes.deviceSlotIndex(2), 7);
    // Slot 1 maps to entry 6; slot 2 and slot 0 both map to entry 7.
    QCOMPARE(themes.deviceSlotIndex(0), 7);
    QCOMPARE(themes.deviceSlotName(1), QStringLiteral("Undefined"));
    QVERIFY(!themes.deviceSlotDefined(1));
    // The defined flag of one device slot changes without touching the other.
    themes.setDeviceSlotDefined(1, true);
    QVERIFY(themes.deviceSlotDefined(1));
    QVERIFY(!themes.deviceSlotDefined(2));

    QVERIFY(themes.isDeviceSlot(6) && themes.isDeviceSlot(7));
    QVERIFY(!themes.isDeviceSlot(5) && !themes.isDeviceSlot(8) && !themes.isDeviceSlot(-1));

    // Name look-up is case-sensitive and returns the first match, so "Undefined" finds entry 6
    // rather than 7. An empty name finds nothing.
    QCOMPARE(themes.themeIndexByName(QStringLiteral("Vy Candy")), 2);
    QCOMPARE(themes.themeIndexByName(QStringLiteral("vy candy")), -1);
    QCOMPARE(themes.themeIndexByName(QStringLiteral("Undefined")), 6);
    QCOMPARE(themes.themeIndexByName(QString()), -1);
}

// setBuiltInColours rewrites the colours of entries 0 to 5 from the built-in table and leaves the
// device entry's altered colour at 4, 5, 6.
void TestThemeList::builtInColoursRestored()
{
    ThemeList themes;
    for (int i = 0; i < BuiltInThemes::Count; ++i)
        themes.at(i).colours[0] = QColor(1, 2, 3);
    themes.at(6).colours[0] = QColor(4, 5, 6);
    themes.setBuiltInColours();
    QCOMPARE(themes.themeColour(0, 0), QColor(0, 0, 0));
    QCOMPARE(themes.themeColour(3, 0), QColor(255, 255, 255));
    QCOMPARE(themes.themeColour(5, 0), QColor(225, 255, 0));
    QCOMPARE(themes.themeColour(6, 0), QColor(4, 5, 6));
}

// Files are appended after the 8 fixed entries in the order A.THM, b.thm, c.thm. The upper-case
// ".THM" is still read.
void TestThemeList::folderScan()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    const ThemeColours smart = BuiltInThemes::colours(0);
    QVERIFY(writeTestFile(folder, "b.thm", themeLine("Deep", smart)));
    QVERIFY(writeTestFile(folder, "A.THM", themeLine("Vy Candy", BuiltInThemes::colours(2))));
    // Background and text alike: not legible.
    QVERIFY(writeTestFile(folder, "c.thm", themeLine("Murk", builtInWith(0, 1, QColor(0, 0, 0)))));

    ThemeList themes;
    themes.loadThemeDirectory(dir.path(), 0);
    // 8 fixed entries plus 3 file themes.
    QCOMPARE(themes.size(), 11);
    QCOMPARE(themes.at(8).name, QStringLiteral("Vy Candy"));
    QCOMPARE(themes.at(8).filePath, folder.filePath("A.THM"));
    QCOMPARE(themes.at(9).name, QStringLiteral("Deep"));
    QCOMPARE(themes.at(10).name, QStringLiteral("Murk"));
    // "Murk" is invalid because its text colour matches its black background.
    QVERIFY(themes.at(8).valid && themes.at(9).valid && !themes.at(10).valid);
    // Every entry was checked, the built-ins and the unread device entries too.
    QVERIFY(themes.at(0).valid && themes.at(5).valid);
    QVERIFY(!themes.at(6).valid && !themes.at(7).valid);
    // A name shared with a built-in finds the built-in.
    QCOMPARE(themes.themeIndexByName(QStringLiteral("Vy Candy")), 2);

    // A second scan replaces the file themes and keeps the others.
    QVERIFY(QFile::remove(folder.filePath("b.thm")));
    // Changing a built-in colour before the rescan shows that a rescan does not restore the
    // built-in table.
    themes.at(0).colours[0] = QColor(9, 9, 9);
    themes.loadThemeDirectory(dir.path(), 0);
    // 8 + 2: with b.thm gone, "Murk" moves up from 10 to 9.
    QCOMPARE(themes.size(), 10);
    QCOMPARE(themes.at(9).name, QStringLiteral("Murk"));
    QCOMPARE(themes.themeColour(0, 0), QColor(9, 9, 9));

    // A folder that does not exist drops every file theme and leaves the 8 fixed entries.
    themes.loadThemeDirectory(folder.filePath("missing"), 0);
    QCOMPARE(themes.size(), 8);
}

// Each row names the current theme and the one expected to follow it. Valid names, built-ins
// included, are sorted by code point, so upper case comes before lower case. The result is the
// name after the current one, the one before it when the current one is last, and the first valid
// name when the current one is not valid.
void TestThemeList::nextThemeName_data()
{
    QTest::addColumn<QStringList>("fileThemes"); // names of valid file themes, in list order
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");

    // The built-ins sort as "Vy Candy", "Vy Colour Blind", "Vy Monochrome Black",
    // "Vy Monochrome Green", "Vy Monochrome White", "Vy Smart".
    QTest::newRow("after it") << QStringList {"Deep", "Abyss"} << "Abyss"
                              << "Deep";
    // Sorted: "Vy ...", "Zulu", "abyss". Lower-case "a" sorts after "Z", so "abyss" follows
    // "Zulu".
    QTest::newRow("upper case first") << QStringList {"abyss", "Zulu"} << "Zulu"
                                      << "abyss";
    QTest::newRow("last takes the one before") << QStringList {"zz"} << "zz"
                                               << "Vy Smart";
    // "Vy D" sorts after "Vy Colour Blind" and before "Vy Monochrome Black".
    QTest::newRow("between built-ins") << QStringList {"Vy D"} << "Vy D"
                                       << "Vy Monochrome Black";
    // The invalid "(invalid)" entry is skipped, and "Deep" is the first valid name in sorted
    // order.
    QTest::newRow("invalid current takes the first") << QStringList {"Deep"} << "(invalid)"
                                                     << "Deep";
}

void TestThemeList::nextThemeName()
{
    QFETCH(QStringList, fileThemes);
    QFETCH(QString, current);
    QFETCH(QString, next);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int n = 0;
    for (const QString &name : fileThemes) {
        // Files are named 0.thm, 1.thm and so on, so they load in the row's order. The invalid
        // z.thm sorts after them.
        QVERIFY(writeTestFile(QDir(dir.path()), QString::number(n++) + ".thm",
                              themeLine(name.toUtf8(), BuiltInThemes::colours(0))));
    }
    QVERIFY(writeTestFile(QDir(dir.path()), "z.thm",
                          themeLine("(invalid)", builtInWith(0, 1, QColor(0, 0, 0)))));
    ThemeList themes;
    themes.loadThemeDirectory(dir.path(), 0);
    QCOMPARE(themes.nextThemeName(themes.themeIndexByName(current)), next);
}

QTEST_APPLESS_MAIN(TestThemeList)
#include "tst_themelist.moc"
