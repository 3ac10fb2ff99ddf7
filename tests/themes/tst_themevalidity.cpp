// The legibility check: the distance of a pair of colours, the limits on both sides, which labels
// a failed pair marks, and the lines it writes to the diagnostic log.

#include "themefixtures.h"
#include "themes/themelist.h"
#include "themes/themevalidity.h"

#include <QtTest>

namespace {

// Builds a theme named "Trial" with the given colours and no file, so that checkTheme sees only
// the colours.
ColourTheme themeWith(const ThemeColours &colours)
{
    ColourTheme theme;
    theme.name = QStringLiteral("Trial");
    theme.colours = colours;
    return theme;
}

} // namespace

class TestThemeValidity : public QObject
{
    Q_OBJECT

private slots:
    void builtInThemesPass();
    void pairLimits_data();
    void pairLimits();
    void eachCheckMarksItsPair_data();
    void eachCheckMarksItsPair();
    void sharedBackgroundMarkedOnce();
    void logLines();
    void listChecksAndLogsByLevel();
    void unsetColoursCountAsBlack();
};

// Every built-in passes every check with no pair marked.
void TestThemeValidity::builtInThemesPass()
{
    for (int i = 0; i < BuiltInThemes::Count; ++i) {
        const ThemeValidity::Result result
            = ThemeValidity::checkTheme(themeWith(BuiltInThemes::colours(i)));
        QVERIFY2(result.valid, qPrintable(BuiltInThemes::name(i)));
        for (bool failed : result.failed)
            QVERIFY(!failed);
    }
    // "Vy Smart" keeps its blue diluent label on black only just.
    QCOMPARE(ThemeValidity::colourDistance(QColor(0, 0, 0), QColor(0, 0, 255)), std::sqrt(255.0));
}

void TestThemeValidity::pairLimits_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<double>("distance");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("passes");

    const QColor black(0, 0, 0);
    // Blue counts by its difference, not squared: dark pairs need 15, i.e. a blue step of 225.
    QTest::newRow("blue 255") << black << QColor(0, 0, 255) << std::sqrt(255.0) << "15" << true;
    // sqrt(225) is exactly 15, and a distance equal to the limit passes.
    QTest::newRow("blue 225 on the limit") << black << QColor(0, 0, 225) << 15.0 << "15" << true;
    // sqrt(224) ≈ 14.97 falls just short of 15.
    QTest::newRow("blue 224") << black << QColor(0, 0, 224) << std::sqrt(224.0) << "15" << false;
    // Red and green decide whether the pair is dark: a sum of 24 is, 25 is not.
    QTest::newRow("red 24, dark") << black << QColor(24, 0, 0) << 24.0 << "15" << true;
    // A red and green sum of 25 raises the limit to 70, and a distance of 25 fails it.
    QTest::newRow("red 25, not dark") << black << QColor(25, 0, 0) << 25.0 << "70" << false;
    // Red and green from both colours count: 12 + 13 = 25, so the limit is 70. The distance is
    // sqrt(12² + 13²) ≈ 17.7.
    QTest::newRow("sum of both colours")
        << QColor(12, 0, 0) << QColor(0, 13, 0) << std::sqrt(144.0 + 169.0) << "70" << false;
    // The blue of 255 is left out of the darkness sum (24, so the limit is 15) but still adds 255
    // inside the root: sqrt(576 + 255) ≈ 28.8 passes.
    QTest::newRow("blue not in the sum")
        << QColor(0, 0, 255) << QColor(24, 0, 0) << std::sqrt(576.0 + 255.0) << "15" << true;
    // Like the lower limit, 70 is inclusive.
    QTest::newRow("red 70 on the limit") << black << QColor(70, 0, 0) << 70.0 << "70" << true;
    QTest::newRow("red 69") << black << QColor(69, 0, 0) << 69.0 << "70" << false;
    QTest::newRow("green 70") << black << QColor(0, 70, 0) << 70.0 << "70" << true;
    // Only red differs, by 55, which is below 70.
    QTest::newRow("white on pale cyan")
        << QColor(255, 255, 255) << QColor(200, 255, 255) << 55.0 << "70" << false;
    QTest::newRow("white on white")
        << QColor(255, 255, 255) << QColor(255, 255, 255) << 0.0 << "70" << false;
}

void TestThemeValidity::pairLimits()
{
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    QFETCH(double, distance);
    QFETCH(QString, limit);
    QFETCH(bool, passes);

    // Distance is symmetric in its two colours.
    QVERIFY(qAbs(ThemeValidity::colourDistance(background, foreground) - distance) < 1e-9);
    QVERIFY(qAbs(ThemeValidity::colourDistance(foreground, background) - distance) < 1e-9);

    // As check 1 (Background and General Foreground Text) of a theme.
    ThemeColours colours = builtInWith(0, 0, background);
    colours[1] = foreground;
    const ThemeValidity::Result result = ThemeValidity::checkTheme(themeWith(colours));
    // failed[0] holds check 1.
    QCOMPARE(result.failed[0], !passes);
    // logLines[0] is the heading, so check k sits at line k.
    const QString line = result.logLines.at(1);
    QVERIFY2(line.endsWith(
                 QStringLiteral(" - Limit %1 - %2")
                     .arg(limit, passes ? QStringLiteral("Valid") : QStringLiteral("Invalid"))),
             qPrintable(line));
    // The log rounds the distance to a whole number, so sqrt(255) ≈ 15.97 is written as 16.
    QVERIFY2(line.contains(QStringLiteral("Distance %1 ").arg(qRound(distance))), qPrintable(line));
}

void TestThemeValidity::eachCheckMarksItsPair_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    // The two regions compared by each check, in check order: row k tests check k + 1.
    const int pairs[][2] = {{0, 1},  {0, 4},  {0, 5},  {0, 6},  {0, 7}, {0, 8},   {0, 9},
                            {0, 14}, {0, 15}, {0, 16}, {0, 17}, {2, 3}, {10, 11}, {12, 13}};
    for (int k = 0; k < ThemeValidity::CheckCount; ++k) {
        QTest::addRow("check %d", k + 1) << k << pairs[k][0] << pairs[k][1];
    }
}

void TestThemeValidity::eachCheckMarksItsPair()
{
    QFETCH(int, check);
    QFETCH(int, first);
    QFETCH(int, second);

    // The second region takes the first one's colour: only this pair fails.
    const ThemeColours smart = BuiltInThemes::colours(0);
    const ThemeValidity::Result result
        = ThemeValidity::checkTheme(themeWith(builtInWith(0, second, smart[first])));
    QVERIFY(!result.valid);
    for (int k = 0; k < ThemeValidity::CheckCount; ++k)
        QCOMPARE(result.failed[k], k == check);

    // regionLabelTexts returns one text per named region (18). It appends " !!!" to both regions
    // of every failed check.
    const QStringList texts = ThemeValidity::regionLabelTexts(result.failed);
    QCOMPARE(texts.size(), NamedRegionCount);
    for (int region = 0; region < NamedRegionCount; ++region) {
        const bool marked = region == first || region == second;
        QCOMPARE(texts.at(region), ColourRegions::labelText(region) + (marked ? " !!!" : ""));
    }
}

// Checks 1 and 2 both use region 0, yet the Background label carries one " !!!" only. Check 2 also
// marks region 4.
void TestThemeValidity::sharedBackgroundMarkedOnce()
{
    std::array<bool, ThemeValidity::CheckCount> failed {};
    failed[0] = failed[1] = true;
    const QStringList texts = ThemeValidity::regionLabelTexts(failed);
    QCOMPARE(texts.at(0), QStringLiteral("Background !!!"));
    QCOMPARE(texts.at(1), QStringLiteral("General Foreground Text !!!"));
    QCOMPARE(texts.at(4), QStringLiteral("Setpoint, Icons && Frames !!!"));
    QCOMPARE(texts.at(2), QStringLiteral("Warning Background"));

    failed = {};
    // Check 12 (index 11) compares Warning Background with Warning Text, regions 2 and 3.
    failed[11] = true;
    const QStringList warning = ThemeValidity::regionLabelTexts(failed);
    QCOMPARE(warning.at(0), QStringLiteral("Background"));
    QCOMPARE(warning.at(2), QStringLiteral("Warning Background !!!"));
    QCOMPARE(warning.at(3), QStringLiteral("Warning Text !!!"));
}

void TestThemeValidity::logLines()
{
    ColourTheme theme = themeWith(builtInWith(0, 3, QColor(250, 7, 0)));
    theme.name = QStringLiteral("Ember");
    const QStringList lines = ThemeValidity::checkTheme(theme).logLines;
    // The heading, one line per check, then the verdict.
    QCOMPARE(lines.size(), 2 + ThemeValidity::CheckCount);
    QCOMPARE(lines.first(), QStringLiteral("Colour Distance Checks - Ember"));
    // Check 11 compares Background with region 17 of "Vy Smart": black against 0, 0, 255 gives
    // sqrt(255), logged as 16 against the dark limit of 15.
    QCOMPARE(lines.at(11),
             QStringLiteral("Main background R 000 G 000 B 000 - Menu annunciator foreground "
                            "R 000 G 000 B 255 - Distance 16 - Limit 15 - Valid"));
    // Warning red 255, 0, 0 against 250, 7, 0: sqrt(5² + 7² + 0) = sqrt(74) ≈ 8.6, logged as 9.
    // The red and green sum is far above 24, so the limit is 70.
    QCOMPARE(lines.at(12),
             QStringLiteral("Error background R 255 G 000 B 000 - Error foreground R 250 G 007 "
                            "B 000 - Distance 9 - Limit 70 - Invalid"));
    // Check 4 uses region 6: green on black gives sqrt(255²) = 255.
    QCOMPARE(lines.at(4),
             QStringLiteral("Main background R 000 G 000 B 000 - battery normal block R 000 "
                            "G 255 B 000 - Distance 255 - Limit 70 - Valid"));
    QCOMPARE(lines.last(), QStringLiteral("Theme Validity false"));
}

// checkThemeValidity stores the verdict in the entry's valid flag. With a second argument of 1
// nothing reaches the captured messages; with 2 the result's log lines do, unchanged.
void TestThemeValidity::listChecksAndLogsByLevel()
{
    ThemeList themes;
    {
        MessageCapture capture;
        const ThemeValidity::Result result = themes.checkThemeValidity(0, 1);
        QVERIFY(result.valid);
        QVERIFY(themes.at(0).valid);
        QVERIFY(capture.lines().isEmpty());
    }
    {
        // Black text on the black background fails check 1.
        themes.at(0).colours[1] = QColor(0, 0, 0);
        MessageCapture capture;
        const ThemeValidity::Result result = themes.checkThemeValidity(0, 2);
        QVERIFY(!themes.at(0).valid);
        QCOMPARE(capture.lines(), result.logLines);
    }
    {
        MessageCapture capture;
        // An index equal to size() is one past the last entry: nothing is logged and no check is
        // marked.
        const ThemeValidity::Result outside = themes.checkThemeValidity(themes.size(), 2);
        QVERIFY(capture.lines().isEmpty());
        for (bool failed : outside.failed)
            QVERIFY(!failed);
    }
}

void TestThemeValidity::unsetColoursCountAsBlack()
{
    ThemeList themes;
    // The Custom 1 entry still holds unset colours from construction. Every unset colour counts as
    // black, so each pair has distance 0 and every check fails.
    const ThemeValidity::Result slot = themes.checkThemeValidity(ThemeList::Custom1Index, 0);
    QVERIFY(!slot.valid);
    for (bool failed : slot.failed)
        QVERIFY(failed);
    QCOMPARE(ThemeValidity::colourDistance(QColor(), QColor(0, 0, 0)), 0.0);
}

QTEST_APPLESS_MAIN(TestThemeValidity)
#include "tst_themevalidity.moc"
