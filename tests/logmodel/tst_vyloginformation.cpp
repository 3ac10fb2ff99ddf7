/*
 * Tests VyLogInformation, which holds a dive's descriptive data (texts, four coded values, twenty
 * dive-type flags, a position, alarm counters and summary fields). It writes each item as a hex
 * log line of type 0x80 to 0x8D, skipping 0x8A, and reads it back with decodeLine. A line is a
 * two-character type, a payload and a check pair, the XOR of every pair before it. LogText, which
 * maps typed text to one byte a character, is tested alongside. initTestCase sets a German default
 * locale. Setters emit modified(true) only on a real change; decodeLine and clear emit nothing.
 */
#include "logmodel/logtext.h"
#include "logmodel/vyloginformation.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// The XOR check pair written independently of the program's helpers.
QString withCheck(const QString &pairs)
{
    // Each two-character pair, type included, is XORed in, and a trailing odd character is
    // skipped; for example 8601 gives 0x86 ^ 0x01 = 0x87, appended in upper case.
    int x = 0;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        x ^= pairs.mid(i, 2).toInt(nullptr, 16);
    return pairs + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
}

QString latin1Hex(const QString &text)
{
    // Only the low byte of each UTF-16 unit is written, so callers pass Latin-1 text; the degree
    // sign gives B0.
    QString hex;
    for (QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

const QString Degree = QString(QChar(0x00B0));

using Setter = std::function<void(VyLogInformation &)>;

} // namespace

// Registered so that a std::function setter can be a QTest data column.
Q_DECLARE_METATYPE(Setter)

class tst_VyLogInformation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void textLineLayout()
    {
        VyLogInformation info;
        info.setLocation(QStringLiteral("Reef"));
        // A text line is the type, the text's Latin-1 hex and the check; an empty location gives
        // 8080 because the check of 0x80 alone is 0x80. numberLine appends the value as two hex
        // digits: 86, 01 and check 87.
        QCOMPARE(info.locationLine(), QStringLiteral("8052656566B4"));
        info.setLocation(QString());
        QCOMPARE(info.locationLine(), QStringLiteral("8080"));
        QCOMPARE(VyLogInformation::numberLine(QStringLiteral("86"), 1), QStringLiteral("860187"));
    }

    void allLinesRoundTrip()
    {
        VyLogInformation info;
        info.setLocation(QStringLiteral("Plymouth Sound"));
        info.setDiveSite(QStringLiteral("HMS Scylla"));
        info.setVisibility(QStringLiteral("8 m"));
        info.setPartner(QStringLiteral("Zoë Müller"));
        info.setDiveBoat(QStringLiteral("Seeker"));
        info.setDiveNumber(QStringLiteral("#412"));
        info.setOtherText(QStringLiteral("Kelp"));
        info.setNotes(QStringLiteral("Line 1\nLine 2; 100% fine"));
        info.setWeather(3);
        info.setWindDirection(7);
        info.setWindSpeed(10);
        info.setSeaState(6);
        for (int i : {0, 6, 11, 18, 19})
            info.setDiveTypeFlag(i, true);
        info.setLatitude(50.5);
        info.setLongitude(-4.25);

        // Listed in type order from 0x80; 0x8A has no line, so the loop below steps over it.
        const QStringList lines = {
            info.locationLine(), info.diveSiteLine(),      info.visibilityLine(),
            info.partnerLine(),  info.diveBoatLine(),      info.latLongLine(),
            info.weatherLine(),  info.windDirectionLine(), info.windSpeedLine(),
            info.seaStateLine(), info.diveTypeFlagsLine(), info.otherTextLine(),
            info.notesLine(),    info.diveNumberLine(),
        };
        VyLogInformation copy;
        QSignalSpy spy(&copy, &VyLogInformation::modified);
        int expectedType = 0x80;
        for (const QString &line : lines) {
            QCOMPARE(line, withCheck(line.left(line.size() - 2))); // a valid check pair
            const int type = line.left(2).toInt(nullptr, 16);
            if (expectedType == 0x8A)
                ++expectedType; // the type without a line
            QCOMPARE(type, expectedType++);
            // Decoding every line into a fresh copy must emit nothing.
            copy.decodeLine(type, line);
        }
        QCOMPARE(spy.count(), 0);
        // The dive-type line is 44 characters: the type, twenty flag pairs and the check.
        QCOMPARE(lines.at(10).size(), 44);
        QCOMPARE(info.lines(), lines); // what a saved log holds, in this order

        QCOMPARE(copy.location(), info.location());
        QCOMPARE(copy.diveSite(), info.diveSite());
        QCOMPARE(copy.visibility(), info.visibility());
        // ë and ü are Latin-1, so the partner reads back unchanged.
        QCOMPARE(copy.partner(), QStringLiteral("Zoë Müller"));
        QCOMPARE(copy.diveBoat(), info.diveBoat());
        QCOMPARE(copy.diveNumber(), info.diveNumber());
        QCOMPARE(copy.otherText(), info.otherText());
        QCOMPARE(copy.notes(), info.notes());
        QCOMPARE(copy.weather(), 3);
        QCOMPARE(copy.windDirection(), 7);
        QCOMPARE(copy.windSpeed(), 10);
        QCOMPARE(copy.seaState(), 6);
        for (int i = 0; i < VyLogInformation::DiveTypeCount; ++i)
            QCOMPARE(copy.diveTypeFlag(i), info.diveTypeFlag(i));
        QCOMPARE(copy.latitude(), 50.5);
        QCOMPARE(copy.longitude(), -4.25);
        // Flags 0, 6 and 11 name Sea, Wreck and Night, flag 18 shows the other text and flag 19
        // shows DPV, all in index order.
        QCOMPARE(copy.diveTypeText(), QStringLiteral("Sea, Wreck, Night, Kelp, DPV"));
    }

    // A text is stored one byte a character, as logs hold them: what Latin-1 has is kept,
    // typographic punctuation is stored in its plain form, and anything else as one "?" a
    // character as the reader sees it; no character becomes another one unannounced (the low
    // byte of U+2013 is the control character 0x13). Every text line stores alike.
    void typedTextsReadBack_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("changes"); // typed, stored, ...
        QTest::newRow("Latin-1 kept")
            << QStringLiteral("Zoë Müller ½ 12 °C\r\nß\u00A0x")
            << QStringLiteral("Zoë Müller ½ 12 °C\r\nß\u00A0x") << QStringList();
        QTest::newRow("dashes and minus")
            << QStringLiteral("Øresund \u2013 Helsingør \u2014 \u22125 \u2010\u2011\u2012\u2015")
            << QStringLiteral("Øresund - Helsingør - -5 ----")
            << QStringList {"\u2013", "-",      "\u2014", "-",      "\u2212", "-",      "\u2010",
                            "-",      "\u2011", "-",      "\u2012", "-",      "\u2015", "-"};
        QTest::newRow("curly quotes and apostrophe")
            << QStringLiteral("\u201CReef\u201D \u2018A\u2019 Diver\u2019s \u201Ex\u201F")
            << QStringLiteral("\"Reef\" 'A' Diver's \"x\"")
            << QStringList {"\u201C", "\"", "\u201D", "\"", "\u2018", "'",
                            "\u2019", "'",  "\u201E", "\"", "\u201F", "\""};
        QTest::newRow("ellipsis") << QStringLiteral("Then\u2026 more")
                                  << QStringLiteral("Then... more")
                                  << QStringList {"\u2026", "..."};
        // Narrow no-break and figure spaces become the no-break space U+00A0, and a thin space
        // becomes a plain space.
        QTest::newRow("typographic spaces")
            << QStringLiteral("5\u202F°C 1\u2009000 \u2007")
            << QStringLiteral("5\u00A0°C 1 000 \u00A0")
            << QStringList {"\u202F", "\u00A0", "\u2009", " ", "\u2007", "\u00A0"};
        QTest::newRow("euro") << QStringLiteral("5 \u20AC each") << QStringLiteral("5 ? each")
                              << QStringList {"\u20AC", "?"};
        QTest::newRow("outside Latin-1 letters")
            << QStringLiteral("\u0141\u00F3d\u017A \u6C88\u8239") << QStringLiteral("?ód? ??")
            << QStringList {"\u0141", "?", "\u017A", "?", "\u6C88", "?", "\u8239", "?"};
        // A surrogate pair, a modified emoji or a joined sequence counts as one character and one
        // ?; the repeats at the end are not listed again.
        QTest::newRow("emoji, one ? each, listed once")
            << QStringLiteral("\U0001F42C \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D"
                              "\U0001F467!\U0001F44D\U0001F3FD\U0001F42C")
            << QStringLiteral("? ? ?!??")
            << QStringList {"\U0001F42C",
                            "?",
                            "\U0001F44D\U0001F3FD",
                            "?",
                            "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                            "?"};
        // A letter plus combining accent that has a Latin-1 form (e with U+0301) is stored as that
        // letter, é; x has none, so the pair becomes one ?.
        QTest::newRow("letter typed with a combining accent")
            << QStringLiteral("Cafe\u0301 x\u0301") << QStringLiteral("Café ?")
            << QStringList {"x\u0301", "?"};
        // Tab, CR and LF are kept, as the next row shows, while other control characters, NUL
        // included, become ?.
        QTest::newRow("control characters")
            << QStringLiteral("a\u0001b\u0000c\u001F\u0001d\u001B") << QStringLiteral("a?b?c??d?")
            << QStringList {"\u0001", "?", QString(QChar(0)), "?", "\u001F", "?", "\u001B", "?"};
        QTest::newRow("tab and line ends kept")
            << QStringLiteral("Deco\t3 m\r\nSafety\nstop\r")
            << QStringLiteral("Deco\t3 m\r\nSafety\nstop\r") << QStringList();
        // A lone high surrogate is replaced like any other character outside Latin-1.
        QTest::newRow("unpaired surrogate")
            << QString(QChar(0xD83D)) + QStringLiteral("a") << QStringLiteral("?a")
            << QStringList {QString(QChar(0xD83D)), "?"};
    }

    void typedTextsReadBack()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QStringList, changes);

        // changes yields one typed/stored pair per distinct replacement, in the order first seen.
        QCOMPARE(LogText::stored(typed), stored);
        QStringList found;
        for (const LogText::Change &change : LogText::changes(typed))
            found << change.typed << change.stored;
        QCOMPARE(found, changes);

        VyLogInformation info;
        info.setLocation(typed);
        info.setDiveSite(typed);
        info.setVisibility(typed);
        info.setPartner(typed);
        info.setDiveBoat(typed);
        info.setDiveNumber(typed);
        info.setOtherText(typed);
        info.setNotes(typed);
        // What was typed stays in the log until it is read back from a saved line.
        QCOMPARE(info.notes(), typed);
        VyLogInformation copy;
        for (const QString &line :
             {info.locationLine(), info.diveSiteLine(), info.visibilityLine(), info.partnerLine(),
              info.diveBoatLine(), info.diveNumberLine(), info.otherTextLine(), info.notesLine()}) {
            // For every text line the payload between type and check is exactly the Latin-1 hex of
            // the stored form.
            QCOMPARE(line.mid(2, line.size() - 4), latin1Hex(stored));
            QCOMPARE(line, withCheck(line.left(line.size() - 2)));
            copy.decodeLine(line.left(2).toInt(nullptr, 16), line);
        }
        // Read back from the lines, each text is the stored form.
        for (const QString &text :
             {copy.location(), copy.diveSite(), copy.visibility(), copy.partner(), copy.diveBoat(),
              copy.diveNumber(), copy.otherText(), copy.notes()})
            QCOMPARE(text, stored);
    }

    void codeLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        // Each field is preset to 9, so a rejected line shows as 9: a payload of two pairs or of
        // none is ignored, lower case is read (0x0a is 10), a pair that is not hex reads 0, and
        // 200 is stored without a range check.
        QTest::newRow("weather 1") << 0x86 << withCheck(QStringLiteral("8601")) << 1;
        QTest::newRow("two payload pairs") << 0x86 << withCheck(QStringLiteral("860101")) << 9;
        QTest::newRow("no payload") << 0x86 << withCheck(QStringLiteral("86")) << 9;
        QTest::newRow("lower case") << 0x87 << QStringLiteral("870a8d") << 10;
        QTest::newRow("not hex") << 0x88 << QStringLiteral("88ZZ00") << 0;
        QTest::newRow("half hex") << 0x88 << QStringLiteral("884Z00") << 0;
        QTest::newRow("sea state 200") << 0x89 << withCheck(QStringLiteral("89C8")) << 200;
    }

    void codeLines()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        QFETCH(int, code);
        VyLogInformation info;
        // Presets weather, wind direction, wind speed and sea state to 9; arg(t, 2, 16) gives 86
        // to 89.
        for (int t = 0x86; t <= 0x89; ++t)
            info.decodeLine(
                t, withCheck(QStringLiteral("%1%2").arg(t, 2, 16).arg(9, 2, 10, QLatin1Char('0'))));
        info.decodeLine(type, line);
        const int values[]
            = {info.weather(), info.windDirection(), info.windSpeed(), info.seaState()};
        // values[] is ordered like the types 0x86 to 0x89.
        QCOMPARE(values[type - 0x86], code);
    }

    void codeTexts()
    {
        VyLogInformation info;
        info.setWeather(4);
        info.setWindDirection(3);
        info.setWindSpeed(6);
        info.setSeaState(5);
        // Codes 4, 3, 6 and 5 name Snow, SE, Force 6 and Very Rough.
        QCOMPARE(info.weatherText(), QStringLiteral("Snow"));
        QCOMPARE(info.windDirectionText(), QStringLiteral("SE"));
        QCOMPARE(info.windSpeedText(), QStringLiteral("Force 6, 21-27 Knots"));
        QCOMPARE(info.seaStateText(), QStringLiteral("Very Rough"));
        info.setWeather(5);
        info.setWindDirection(-1);
        info.setWindSpeed(11);
        info.setSeaState(7);
        // Weather 5, wind direction -1, wind speed 11 and sea state 7 have no text.
        QCOMPARE(info.weatherText(), QString());
        QCOMPARE(info.windDirectionText(), QString());
        QCOMPARE(info.windSpeedText(), QString());
        QCOMPARE(info.seaStateText(), QString());
    }

    void diveTypeFlagLines()
    {
        VyLogInformation info;
        info.setDiveTypeFlag(19, true);
        info.setDiveTypeFlag(2, true);
        // 19 flags (42 characters): flags 0-18 set, DPV left as it was.
        QString pairs = QStringLiteral("8B");
        for (int i = 0; i < 19; ++i)
            pairs += i == 2 ? QStringLiteral("00") : QStringLiteral("01");
        // Flag 2 was set and this line clears it; flag 19 was set before and stays set.
        info.decodeLine(0x8B, withCheck(pairs));
        QVERIFY(!info.diveTypeFlag(2));
        QVERIFY(info.diveTypeFlag(0));
        QVERIFY(info.diveTypeFlag(18));
        QVERIFY(info.diveTypeFlag(19));
        // 20 flags (44 characters) set all, including DPV; any non-zero pair is set.
        info.decodeLine(0x8B, withCheck(pairs + QStringLiteral("00")));
        QVERIFY(!info.diveTypeFlag(19));
        // Nineteen 00 pairs and then FF: flag 19 is set and flag 0 cleared.
        info.decodeLine(0x8B, withCheck(QStringLiteral("8B") + QString(38, u'0') + "FF"));
        QVERIFY(info.diveTypeFlag(19));
        QVERIFY(!info.diveTypeFlag(0));
        // A short line changes nothing.
        info.decodeLine(0x8B, withCheck(QStringLiteral("8B") + QString(36, u'1')));
        QVERIFY(!info.diveTypeFlag(0));
        QVERIFY(info.diveTypeFlag(19));
    }

    void diveTypeText_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("text");
        // The text is built from set flags in index order, joined by commas. Flag 18 adds the
        // other text even when it is empty, leaving Sea followed by a comma and space; without
        // flag 18 the other text is left out.
        QTest::newRow("none") << QList<int>() << "Kelp"
                              << "";
        QTest::newRow("other and DPV") << QList<int> {18, 19} << "Kelp"
                                       << "Kelp, DPV";
        QTest::newRow("sea and empty other") << QList<int> {0, 18} << ""
                                             << "Sea, ";
        QTest::newRow("other not set") << QList<int> {2, 16} << "Kelp"
                                       << "Lake / Quarry, Sight Seeing";
        QTest::newRow("all named") << QList<int> {1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 17} << ""
                                   << "River, Cave, Reef, Wall, Drift, Shore, Education, "
                                      "Instruction, Search, Recovery, Research, Photo, Ice";
    }

    void diveTypeText()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QString, other);
        QFETCH(QString, text);
        VyLogInformation info;
        info.setOtherText(other);
        for (int flag : flags)
            info.setDiveTypeFlag(flag, true);
        QCOMPARE(info.diveTypeText(), text);
    }

    void positionLines_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        const double unchanged = 1.25;
        // A payload is the Latin-1 hex of degrees, minutes, seconds and hemisphere for each axis;
        // S and W negate. 1 6' 36.0'' is 1 + 6/60 + 36/3600 = 1.11, and 103 51' is 103.85.
        // Lower-case s and w do not negate. Text without this shape, or whose numbers are not
        // finite, sets 0, 0.
        QTest::newRow("south west")
            << latin1Hex("50" + Degree + " 30' 0.0'' S, 4" + Degree + " 15' 0.0'' W") << -50.5
            << -4.25;
        QTest::newRow("north east")
            << latin1Hex("1" + Degree + " 6' 36.0'' N, 103" + Degree + " 51' 0.0'' E") << 1.11
            << 103.85;
        QTest::newRow("lower-case hemisphere")
            << latin1Hex("50" + Degree + " 30' 0.0'' s, 4" + Degree + " 15' 0.0'' w") << 50.5
            << 4.25;
        QTest::newRow("no separators") << latin1Hex("somewhere nice") << 0.0 << 0.0;
        QTest::newRow("not numbers")
            << latin1Hex("ab" + Degree + " c' d'' N, e" + Degree + " f' g'' E") << 0.0 << 0.0;
        QTest::newRow("infinite") << latin1Hex("inf" + Degree + " 0' 0.0'' N, nan" + Degree
                                               + " 0' 0.0'' E")
                                  << 0.0 << 0.0;
        // An empty, odd-length or non-hex payload, or the raw pairs of the next row, leaves the
        // preset 1.25 in place.
        QTest::newRow("empty payload") << QString() << unchanged << unchanged;
        QTest::newRow("byte form") << QStringLiteral("4E140A1E45040F00") << unchanged << unchanged;
        QTest::newRow("odd payload") << QStringLiteral("3") << unchanged << unchanged;
        QTest::newRow("not hex") << QStringLiteral("ZZZZZZZZZZ") << unchanged << unchanged;
    }

    void positionLines()
    {
        QFETCH(QString, payload);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        VyLogInformation info;
        info.setLatitude(1.25);
        info.setLongitude(1.25);
        info.decodeLine(0x85, withCheck(QStringLiteral("85") + payload));
        QVERIFY2(qAbs(info.latitude() - latitude) < 1e-9,
                 qPrintable(QString::number(info.latitude())));
        QVERIFY2(qAbs(info.longitude() - longitude) < 1e-9,
                 qPrintable(QString::number(info.longitude())));
    }

    void positionText()
    {
        VyLogInformation info;
        // 51.50342 is 51 degrees, 0.50342 * 60 = 30.2052 minutes and 0.2052 * 60 = 12.3 seconds;
        // 0.12775 gives 7.665 minutes, so 7 minutes and 39.9 seconds, W for the negative sign.
        info.setLatitude(51.50342);
        info.setLongitude(-0.12775);
        const QString text
            = "51" + Degree + " 30' 12.3'' N, 0" + Degree + " 7' 39.9'' W"; // "." under German
        QCOMPARE(info.latLongText(), text);
        QCOMPARE(info.latLongLine(), withCheck("85" + latin1Hex(text)));
        VyLogInformation copy;
        copy.decodeLine(0x85, info.latLongLine());
        // Seconds carry one decimal, so the value read back is within 0.1 arcsecond, 0.1/3600
        // degrees.
        QVERIFY(qAbs(copy.latitude() - 51.50342) < 0.1 / 3600);
        QVERIFY(qAbs(copy.longitude() + 0.12775) < 0.1 / 3600);
    }

    void settersEmitOnlyOnChange_data()
    {
        QTest::addColumn<Setter>("change");
        QTest::addColumn<Setter>("sameAgain");
        // Text setters all get "x" and code setters -1, each differing from a new object's value,
        // so the first call must emit.
        auto text = [](void (VyLogInformation::*setter)(const QString &)) {
            return Setter([setter](VyLogInformation &i) { (i.*setter)(QStringLiteral("x")); });
        };
        auto code = [](void (VyLogInformation::*setter)(int)) {
            return Setter([setter](VyLogInformation &i) { (i.*setter)(-1); });
        };
        const struct
        {
            const char *name;
            Setter setter;
        } rows[] = {
            {"location", text(&VyLogInformation::setLocation)},
            {"dive site", text(&VyLogInformation::setDiveSite)},
            {"visibility", text(&VyLogInformation::setVisibility)},
            {"partner", text(&VyLogInformation::setPartner)},
            {"dive boat", text(&VyLogInformation::setDiveBoat)},
            {"dive number", text(&VyLogInformation::setDiveNumber)},
            {"other text", text(&VyLogInformation::setOtherText)},
            {"notes", text(&VyLogInformation::setNotes)},
            {"weather", code(&VyLogInformation::setWeather)},
            {"wind direction", code(&VyLogInformation::setWindDirection)},
            {"wind speed", code(&VyLogInformation::setWindSpeed)},
            {"sea state", code(&VyLogInformation::setSeaState)},
            {"dive type", [](VyLogInformation &i) { i.setDiveTypeFlag(19, true); }},
            {"latitude", [](VyLogInformation &i) { i.setLatitude(-89.999999); }},
            {"longitude", [](VyLogInformation &i) { i.setLongitude(179.5); }},
        };
        // The same setter serves as change and as sameAgain, so the second call repeats the value
        // and must emit nothing.
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.setter << row.setter;
    }

    void settersEmitOnlyOnChange()
    {
        QFETCH(Setter, change);
        QFETCH(Setter, sameAgain);
        VyLogInformation info;
        QSignalSpy spy(&info, &VyLogInformation::modified);
        change(info);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        sameAgain(info);
        QCOMPARE(spy.count(), 1);
    }

    void positionTolerance()
    {
        VyLogInformation info;
        QSignalSpy spy(&info, &VyLogInformation::modified);
        // A change of 0.0000005 degrees is dropped and 0.000002 is stored; NaN and infinity are
        // rejected without a signal.
        info.setLatitude(0.0000005);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(info.latitude(), 0.0);
        info.setLatitude(0.000002);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(info.latitude(), 0.000002);
        info.setLongitude(qQNaN());
        info.setLongitude(qInf());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(info.longitude(), 0.0);
    }

    void diveTypeIndexIsChecked()
    {
        VyLogInformation info;
        QSignalSpy spy(&info, &VyLogInformation::modified);
        // Indices outside 0 to 19, INT_MIN included, are ignored and read back false.
        for (int index : {-1, 20, 1000, INT_MIN})
            info.setDiveTypeFlag(index, true);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!info.diveTypeFlag(-1));
        QVERIFY(!info.diveTypeFlag(20));
        QCOMPARE(info.diveTypeText(), QString());
    }

    void alarmMask()
    {
        VyLogInformation info;
        QCOMPARE(info.alarmMask(), quint64(0));
        // A bit is set for each counter above 0: counters 0 and 39 give bits 0 and 39, hence the
        // 64-bit mask; -1 sets nothing and 12 sets bit 5.
        info.m_alarmCounters[0] = 1;
        info.m_alarmCounters[39] = 1;
        info.m_alarmCounters[5] = -1;
        QCOMPARE(info.alarmMask(), (quint64(1) << 39) | 1);
        info.m_alarmCounters[5] = 12;
        QCOMPARE(info.alarmMask(), (quint64(1) << 39) | (1 << 5) | 1);
    }

    void clearEmptiesEverything()
    {
        VyLogInformation info;
        info.setLocation(QStringLiteral("Reef"));
        info.setWeather(3);
        info.setWindDirection(2);
        info.setWindSpeed(4);
        info.setSeaState(5);
        info.setDiveTypeFlag(4, true);
        info.setLatitude(10);
        info.m_alarmCounters[3] = 2;
        info.m_summaryPresent = true;
        info.m_surfaceInterval = 600;
        info.m_diveTimeText = QStringLiteral("10:00 (mm:ss)");
        // Set first so that clear's invalidation of the date can be seen.
        info.m_diveDateTime.set(24, 3, 5, 9, 7, 3);
        QVERIFY(info.m_diveDateTime.isValid());
        QSignalSpy spy(&info, &VyLogInformation::modified);
        // clear resets every field without a signal; code 0 reads Clear, N, Force 0 and Calm.
        info.clear();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(info.location(), QString());
        QCOMPARE(info.weatherText(), QStringLiteral("Clear"));
        QCOMPARE(info.windDirectionText(), QStringLiteral("N"));
        QCOMPARE(info.windSpeedText(), QStringLiteral("Force 0, 0-1 Knots"));
        QCOMPARE(info.seaStateText(), QStringLiteral("Calm"));
        QCOMPARE(info.diveTypeText(), QString());
        QCOMPARE(info.latitude(), 0.0);
        QCOMPARE(info.alarmMask(), quint64(0));
        QVERIFY(!info.m_summaryPresent);
        QCOMPARE(info.m_surfaceInterval, 0);
        QCOMPARE(info.m_diveTimeText, QString());
        QVERIFY(!info.m_diveDateTime.isValid());
        QCOMPARE(info.m_diveDateTime.toText(), QStringLiteral("Invalid datetime"));
    }

    void everyPrefixAndBadCharacters()
    {
        // No line, however cut or damaged, may read outside itself or emit anything.
        VyLogInformation source;
        source.setLocation(QStringLiteral("Reef"));
        source.setLatitude(12.5);
        source.setWeather(2);
        // Odd flags are set, so the flags line mixes 00 and 01 pairs.
        for (int i = 0; i < 20; ++i)
            source.setDiveTypeFlag(i, i % 2);
        // 8AFF75 carries the type that has no line of its own.
        const QStringList lines
            = {source.locationLine(), source.latLongLine(), source.weatherLine(),
               source.diveTypeFlagsLine(), QStringLiteral("8AFF75")};
        VyLogInformation info;
        QSignalSpy spy(&info, &VyLogInformation::modified);
        for (const QString &line : lines) {
            const int type = line.left(2).toInt(nullptr, 16);
            // Every prefix from empty to full is decoded, then a copy with every third character
            // from 2 on replaced by g at odd positions or a degree sign at even ones, neither a
            // hex digit.
            for (int n = 0; n <= line.size(); ++n) {
                info.decodeLine(type, line.left(n));
                QString damaged = line.left(n);
                for (int k = 2; k < damaged.size(); k += 3)
                    damaged[k] = QChar(k % 2 ? u'g' : u'\u00B0');
                info.decodeLine(type, damaged);
            }
        }
        // Decoding a location line under types other than 0x80 must emit nothing.
        for (int type : {-1, 0, 0x7F, 0x8A, 0x8F, 0xD0, 1 << 20})
            info.decodeLine(type, source.locationLine());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(info.weather(), 0); // the last weather line had a damaged pair, which reads 0
    }
};

QTEST_GUILESS_MAIN(tst_VyLogInformation)
#include "tst_vyloginformation.moc"
