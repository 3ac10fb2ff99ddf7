/*
 * Tests VyLogGasManagement, a table of GasCount gas entries, each with an O2/He mix and with
 * cylinder sizes and pressures. decodeLine fills its public arrays from hex log lines. Types 0xA0
 * to 0xAC carry one entry's five values in hundredths. Type 9 sets entry 0 to 100/0 and sets mixes
 * for the entries after it, in a layout chosen by m_loggingFormat, and type 0x19 carries mixes for
 * entries 7 to 12. gasLineText writes a record back that matches the decoded text exactly. Each
 * test calls reset() first; decoding a record emits no modified, and setters emit it only for real
 * changes.
 */
#include "core/helpers.h"
#include "logmodel/vyloggasmanagement.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A gas record: type 0xA0 + gas, five values x 100 in six digits each.
QString gasRecord(int gas, quint32 litres, quint32 cubicFeet, quint32 maxPressure,
                  quint32 pressureIn, quint32 pressureOut)
{
    // The 34-character line holds the type pair at 0-1 and the five fields at 2-31; gas -1 or 13
    // gives types 0x9F and 0xAD, just outside the table.
    return LogLineBuilder(0xA0 + gas, 34)
        .hex(2, litres, 6)
        .hex(8, cubicFeet, 6)
        .hex(14, maxPressure, 6)
        .hex(20, pressureIn, 6)
        .hex(26, pressureOut, 6)
        .text();
}

} // namespace

class TestVyLogGasManagement : public QObject
{
    Q_OBJECT

private slots:
    void resetDefaults();
    void defaultGasLine();
    void gasLinesRoundTrip();
    void gasRecordDecode();
    void gasRecordPressureLimit();
    void gasLineRoundsAndClamps_data();
    void gasLineRoundsAndClamps();
    void repeatedSavesKeepHundredths();
    void gasMixesFormat23();
    void gasMixesFormat1();
    void gasMixesLengths_data();
    void gasMixesLengths();
    void gasMixesEx_data();
    void gasMixesEx();
    void otherTypesIgnored();
    void findDiluent();
    void settersSignalRealChanges();
    void settersIgnoreBadInput();
    void germanLocaleGivesSameLines();
};

void TestVyLogGasManagement::resetDefaults()
{
    VyLogGasManagement gases;
    // Both flags are set first so the test can show that reset clears m_valuesPresent but keeps
    // m_mixPresent.
    gases.m_mixPresent[3] = true;
    gases.m_valuesPresent[3] = true;
    gases.reset();
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g) {
        QCOMPARE(gases.m_o2Percent[g], 21);
        QCOMPARE(gases.m_hePercent[g], 0);
        QCOMPARE(gases.m_cylinderSizeSI[g], 2.0);
        QCOMPARE(gases.m_cylinderSizeI[g], 12.5);
        QCOMPARE(gases.m_maxPressure[g], 2640.0);
        QCOMPARE(gases.m_pressureIn[g], 0.0);
        QCOMPARE(gases.m_pressureOut[g], 0.0);
        QVERIFY(!gases.m_valuesPresent[g]);
    }
    QVERIFY(gases.m_mixPresent[3]); // reset leaves the mix flags alone
}

void TestVyLogGasManagement::defaultGasLine()
{
    VyLogGasManagement gases;
    gases.reset();
    // 0xA0 to 0xAC are the thirteen record types; 0x9F and 0xAD, just outside them, and the mix
    // type 9 give no line.
    QCOMPARE(gases.gasLineText(0xA0), QStringLiteral("A00000C80004E2040740000000000000CD"));
    QVERIFY(IsLineChecksumValid(gases.gasLineText(0xAC)));
    QVERIFY(gases.gasLineText(0x9F).isEmpty());
    QVERIFY(gases.gasLineText(0xAD).isEmpty());
    QVERIFY(gases.gasLineText(9).isEmpty());
}

void TestVyLogGasManagement::gasLinesRoundTrip()
{
    // Thirteen distinct gas lines, as a saved log holds them.
    QStringList lines;
    // Each field differs per entry, e.g. entry 2 gets 1230 litres and pressure in 20202, so a
    // shifted or swapped entry would fail the text comparison.
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        lines << gasRecord(g, 1000 + g * 115, 7000 + g * 5, 300000 + g, 20000 + 101 * g,
                           5000 + 99 * g);
    VyLogGasManagement gases;
    gases.reset();
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        gases.decodeLine(0xA0 + g, lines[g]);
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g) {
        QVERIFY(gases.m_valuesPresent[g]);
        QCOMPARE(gases.gasLineText(0xA0 + g), lines[g]);
    }

    // And again through a second table, as a reload does.
    VyLogGasManagement reloaded;
    reloaded.reset();
    // Decoding the table's own output again must still give the original text, so no hundredth may
    // drift across a reload.
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        reloaded.decodeLine(0xA0 + g, gases.gasLineText(0xA0 + g));
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        QCOMPARE(reloaded.gasLineText(0xA0 + g), lines[g]);
}

void TestVyLogGasManagement::gasRecordDecode()
{
    VyLogGasManagement gases;
    gases.reset();
    QSignalSpy spy(&gases, &VyLogGasManagement::modified);
    // Each field is divided by 100: 1115 gives 11.15, 8050 gives 80.5, 300000 gives 3000, 23250
    // gives 232.5 and 5025 gives 50.25.
    gases.decodeLine(0xA3, gasRecord(3, 1115, 8050, 300000, 23250, 5025));
    QCOMPARE(gases.m_cylinderSizeSI[3], 11.15);
    QCOMPARE(gases.m_cylinderSizeI[3], 80.5);
    QCOMPARE(gases.m_maxPressure[3], 3000.0);
    QCOMPARE(gases.m_pressureIn[3], 232.5);
    QCOMPARE(gases.m_pressureOut[3], 50.25);
    QVERIFY(gases.m_valuesPresent[3]);
    // Only the decoded entry is flagged, and decoding emits no modified signal.
    QVERIFY(!gases.m_valuesPresent[2]);
    QCOMPARE(spy.count(), 0);

    // Longer lines are accepted, shorter ones ignored.
    gases.decodeLine(0xA4, gasRecord(4, 300, 0, 0, 0, 0) + "0000");
    QCOMPARE(gases.m_cylinderSizeSI[4], 3.0);
    gases.decodeLine(0xA5, gasRecord(5, 300, 0, 0, 0, 0).left(32));
    QCOMPARE(gases.m_cylinderSizeSI[5], 2.0);
    QVERIFY(!gases.m_valuesPresent[5]);

    // A group that is not hex reads as 0.
    QString damaged = gasRecord(6, 1200, 1300, 1400, 1500, 1600);
    // Characters 8-13 are the cubic-feet field; one bad digit zeroes that whole field, while its
    // neighbours still read 12.0 and 14.0.
    damaged.replace(8, 6, QStringLiteral("00G100"));
    gases.decodeLine(0xA6, damaged);
    QCOMPARE(gases.m_cylinderSizeSI[6], 12.0);
    QCOMPARE(gases.m_cylinderSizeI[6], 0.0);
    QCOMPARE(gases.m_maxPressure[6], 14.0);
}

void TestVyLogGasManagement::gasRecordPressureLimit()
{
    VyLogGasManagement gases;
    gases.reset();
    // Pressures in and out are capped at 400.0: 40001 and even 0xFFFFFF read 400.0, while 39999
    // reads 399.99.
    gases.decodeLine(0xA1, gasRecord(1, 0, 0, 0, 40001, 40000));
    QCOMPARE(gases.m_pressureIn[1], 400.0);
    QCOMPARE(gases.m_pressureOut[1], 400.0);
    gases.decodeLine(0xA1, gasRecord(1, 0, 0, 0, 0xFFFFFF, 39999));
    QCOMPARE(gases.m_pressureIn[1], 400.0);
    QCOMPARE(gases.m_pressureOut[1], 399.99);
}

void TestVyLogGasManagement::gasLineRoundsAndClamps_data()
{
    QTest::addColumn<double>("litres");
    QTest::addColumn<QString>("field");

    // Each row sets the litres of entry 2 and expects the six hex digits at 2-7 of its line, in
    // hundredths. 1.15 * 100 is slightly below 115 as a double, so the encoder must round to 115
    // (0x73); 2.004 gives 200 (0xC8), 2.0051 gives 201 (0xC9) and 167772.15 gives 16777215
    // (0xFFFFFF). Larger values clamp to FFFFFF; negatives and NaN write 0.
    QTest::newRow("1.15 is 115, not 114") << 1.15 << "000073";
    QTest::newRow("0.29") << 0.29 << "00001D";
    QTest::newRow("2.004 rounds down") << 2.004 << "0000C8";
    QTest::newRow("2.005 rounds up") << 2.0051 << "0000C9";
    QTest::newRow("negative is 0") << -1.0 << "000000";
    QTest::newRow("largest field") << 167772.15 << "FFFFFF";
    QTest::newRow("beyond the field") << 1.0e9 << "FFFFFF";
    QTest::newRow("NaN is 0") << qQNaN() << "000000";
}

void TestVyLogGasManagement::gasLineRoundsAndClamps()
{
    QFETCH(double, litres);
    QFETCH(QString, field);

    VyLogGasManagement gases;
    gases.reset();
    // Written straight into the array, so the setter's checks are bypassed and the encoder alone
    // has to round and clamp.
    gases.m_cylinderSizeSI[2] = litres;
    const QString line = gases.gasLineText(0xA2);
    QCOMPARE(line.size(), 34);
    QCOMPARE(line.mid(2, 6), field);
    QVERIFY(IsLineChecksumValid(line));
}

void TestVyLogGasManagement::repeatedSavesKeepHundredths()
{
    VyLogGasManagement gases;
    gases.reset();
    // Ten save, reset and decode rounds must leave every value unchanged; the size is compared
    // with what the setter stored, the pressures with the exact values given.
    gases.setCylinderSizeSI(1, 1.15);
    gases.setPressureIn(1, 232.3);
    gases.setPressureOut(1, 57.7);
    const double si = gases.m_cylinderSizeSI[1];
    for (int round = 0; round < 10; ++round) {
        const QString line = gases.gasLineText(0xA1);
        gases.reset();
        gases.decodeLine(0xA1, line);
    }
    QCOMPARE(gases.m_cylinderSizeSI[1], si);
    QCOMPARE(gases.m_pressureIn[1], 232.3);
    QCOMPARE(gases.m_pressureOut[1], 57.7);
}

void TestVyLogGasManagement::gasMixesFormat23()
{
    VyLogGasManagement gases;
    gases.reset();
    // Format 2 reads a 66-character type-9 line; entry 0 is preset to 50/7 to show that the decode
    // overwrites it with 100/0.
    gases.m_loggingFormat = 2;
    gases.m_o2Percent[0] = 50;
    gases.m_hePercent[0] = 7;
    LogLineBuilder b = LogLineBuilder::format23(0x09, 1234);
    // Entry g takes O2 at 10 + 4(g-1) and He two characters later, so entry 1 uses 10 and 12 and
    // entry 9 uses 42 and 44.
    for (int g = 1; g <= 9; ++g)
        b.byte(10 + 4 * (g - 1), 10 + g).byte(12 + 4 * (g - 1), 40 + g);
    gases.decodeLine(9, b.text());
    QCOMPARE(gases.m_o2Percent[0], 100);
    QCOMPARE(gases.m_hePercent[0], 0);
    for (int g = 1; g <= 9; ++g) {
        QCOMPARE(gases.m_o2Percent[g], 10 + g);
        QCOMPARE(gases.m_hePercent[g], 40 + g);
    }
    // Entries 10 to 12 lie beyond a type-9 line and keep their defaults.
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        QCOMPARE(gases.m_mixPresent[g], g <= 9);
    QCOMPARE(gases.m_o2Percent[10], 21);
}

void TestVyLogGasManagement::gasMixesFormat1()
{
    VyLogGasManagement gases;
    gases.reset();
    // With no m_loggingFormat set after reset, the 34-character format-1 layout applies: entry g
    // takes O2 at 2 + 4(g-1) and He at 4 + 4(g-1), entry 6 ending at 24.
    LogLineBuilder b = LogLineBuilder::format1(0x09);
    for (int g = 1; g <= 6; ++g)
        b.byte(2 + 4 * (g - 1), 20 + g).byte(4 + 4 * (g - 1), 30 + g);
    // Pairs at 26 and 28 lie past the six mixes; entry 7 still reads 21 and is unflagged, so they
    // are not taken as a seventh mix.
    b.byte(26, 30).byte(28, 85);
    gases.decodeLine(9, b.text());
    QCOMPARE(gases.m_o2Percent[0], 100);
    for (int g = 1; g <= 6; ++g) {
        QCOMPARE(gases.m_o2Percent[g], 20 + g);
        QCOMPARE(gases.m_hePercent[g], 30 + g);
    }
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        QCOMPARE(gases.m_mixPresent[g], g <= 6);
    QCOMPARE(gases.m_o2Percent[7], 21);
}

void TestVyLogGasManagement::gasMixesLengths_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("f2 66") << 2 << 66 << true;
    QTest::newRow("f2 65") << 2 << 65 << false;
    QTest::newRow("f2 67") << 2 << 67 << false;
    QTest::newRow("f3 66") << 3 << 66 << true;
    QTest::newRow("f2 34") << 2 << 34 << false;
    QTest::newRow("f1 34") << 1 << 34 << true;
    QTest::newRow("f1 66") << 1 << 66 << false;
    QTest::newRow("f1 33") << 1 << 33 << false;
}

void TestVyLogGasManagement::gasMixesLengths()
{
    QFETCH(int, format);
    QFETCH(int, length);
    QFETCH(bool, accepted);

    // "09" plus 64 ones is 66 characters, cut or padded with ones to the row's length. Every pair
    // reads 0x11, so an accepted line gives entry 1 He 0x11 (17). Formats 2 and 3 accept exactly
    // 66, format 1 exactly 34.
    QString line = QStringLiteral("09") + QString(64, QLatin1Char('1'));
    line.truncate(length);
    while (line.size() < length)
        line += QLatin1Char('1');
    VyLogGasManagement gases;
    gases.reset();
    gases.m_loggingFormat = format;
    gases.decodeLine(9, line);
    QCOMPARE(gases.m_o2Percent[0], accepted ? 100 : 21);
    QCOMPARE(gases.m_mixPresent[1], accepted);
    QCOMPARE(gases.m_hePercent[1], accepted ? 0x11 : 0);
}

void TestVyLogGasManagement::gasMixesEx_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    // Type 0x19 lines are accepted at 26 or 34 characters under formats 1 to 3 and rejected at 28
    // and 66.
    QTest::newRow("short form, f1") << 1 << 26 << true;
    QTest::newRow("full form, f1") << 1 << 34 << true;
    QTest::newRow("short form, f2") << 2 << 26 << true;
    QTest::newRow("full form, f3") << 3 << 34 << true;
    QTest::newRow("28") << 1 << 28 << false;
    QTest::newRow("66") << 2 << 66 << false;
}

void TestVyLogGasManagement::gasMixesEx()
{
    QFETCH(int, format);
    QFETCH(int, length);
    QFETCH(bool, accepted);

    LogLineBuilder b(0x19, length);
    for (int g = 7; g <= 12; ++g) {
        // Entry g takes O2 at 2 + 4(g-7) and He two later: entry 7 uses 2 and 4, entry 12 uses 22
        // and 24. In the 26-character form 24 is the last pair, so entry 12's He is not written.
        b.byte(2 + 4 * (g - 7), 10 + g);
        if (g < 12 || length > 26)
            b.byte(4 + 4 * (g - 7), 50 + g);
    }
    VyLogGasManagement gases;
    gases.reset();
    gases.m_loggingFormat = format;
    gases.m_o2Percent[0] = 33;
    gases.decodeLine(25, b.text());
    QCOMPARE(gases.m_o2Percent[0], 33); // the oxygen entry is not touched
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g)
        QCOMPARE(gases.m_mixPresent[g], accepted && g >= 7);
    if (!accepted) {
        QCOMPARE(gases.m_o2Percent[7], 21);
        return;
    }
    for (int g = 7; g <= 11; ++g) {
        QCOMPARE(gases.m_o2Percent[g], 10 + g);
        QCOMPARE(gases.m_hePercent[g], 50 + g);
    }
    // 22 is the O2 written for entry 12 (10 + 12).
    QCOMPARE(gases.m_o2Percent[12], 22);
    // In the short form the He of the last diluent is the check pair.
    const QString line = b.text();
    QCOMPARE(gases.m_hePercent[12], line.mid(24, 2).toInt(nullptr, 16));
}

void TestVyLogGasManagement::otherTypesIgnored()
{
    VyLogGasManagement gases;
    gases.reset();
    // A type-10 line and the record types 0xAD and 0x9F on either side of the table must change no
    // entry.
    gases.decodeLine(10, LogLineBuilder::format1(0x0A).byte(2, 99).text());
    gases.decodeLine(0xAD, gasRecord(13, 100, 100, 100, 100, 100));
    gases.decodeLine(0x9F, gasRecord(-1, 100, 100, 100, 100, 100));
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g) {
        QCOMPARE(gases.m_o2Percent[g], 21);
        QCOMPARE(gases.m_cylinderSizeSI[g], 2.0);
        QVERIFY(!gases.m_valuesPresent[g]);
        QVERIFY(!gases.m_mixPresent[g]);
    }
}

void TestVyLogGasManagement::findDiluent()
{
    VyLogGasManagement gases;
    gases.reset();
    // findDiluent counts from entry 1, so the result is the entry number minus one: a reset table
    // matches 21/0 at entry 1 and returns 0, later entry 5 gives 4 and entry 12 gives 11.
    QCOMPARE(gases.findDiluent(21, 0), 0);
    QCOMPARE(gases.findDiluent(100, 0), -1); // the oxygen entry is not a diluent
    gases.m_o2Percent[0] = 18;
    gases.m_hePercent[0] = 45;
    // Entry 0 matches 18/45 but is skipped, so nothing is found.
    QCOMPARE(gases.findDiluent(18, 45), -1);
    gases.m_o2Percent[5] = 18;
    gases.m_hePercent[5] = 45;
    gases.m_o2Percent[9] = 18;
    gases.m_hePercent[9] = 45;
    // Entries 5 and 9 both match; the first one, entry 5, wins.
    QCOMPARE(gases.findDiluent(18, 45), 4);
    gases.m_o2Percent[12] = 10;
    gases.m_hePercent[12] = 70;
    QCOMPARE(gases.findDiluent(10, 70), 11);
    QCOMPARE(gases.findDiluent(18, 44), -1);
}

void TestVyLogGasManagement::settersSignalRealChanges()
{
    VyLogGasManagement gases;
    gases.reset();
    QSignalSpy spy(&gases, &VyLogGasManagement::modified);

    // A change of 0.05 is dropped with no signal, value and flag unchanged; a change of 0.1 is
    // stored, flags the entry and emits modified(true).
    gases.setCylinderSizeSI(1, 2.05);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(gases.m_cylinderSizeSI[1], 2.0);
    QVERIFY(!gases.m_valuesPresent[1]);

    gases.setCylinderSizeSI(1, 2.1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QCOMPARE(gases.m_cylinderSizeSI[1], 2.1);
    QVERIFY(gases.m_valuesPresent[1]);

    using Setter = void (VyLogGasManagement::*)(int, double);
    // Each row pairs a setter with the array it writes and a value far enough from the default;
    // all rows act on entry 12.
    const struct
    {
        Setter setter;
        double (VyLogGasManagement::*values)[VyLogGasManagement::GasCount];
        double changed;
    } setters[] = {
        {&VyLogGasManagement::setCylinderSizeI, &VyLogGasManagement::m_cylinderSizeI, 80.0},
        {&VyLogGasManagement::setMaxPressure, &VyLogGasManagement::m_maxPressure, 3000.0},
        {&VyLogGasManagement::setPressureIn, &VyLogGasManagement::m_pressureIn, 200.0},
        {&VyLogGasManagement::setPressureOut, &VyLogGasManagement::m_pressureOut, 50.0},
    };
    for (const auto &row : setters) {
        // A change of 0.09 is dropped, the new value emits once, and setting it again emits
        // nothing; takeFirst empties the spy, so each row starts at zero.
        const double before = (gases.*row.values)[12];
        (gases.*row.setter)(12, before + 0.09);
        QCOMPARE(spy.count(), 0);
        QCOMPARE((gases.*row.values)[12], before);
        (gases.*row.setter)(12, row.changed);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toBool(), true);
        QCOMPARE((gases.*row.values)[12], row.changed);
        (gases.*row.setter)(12, row.changed);
        QCOMPARE(spy.count(), 0);
    }
    QVERIFY(gases.m_valuesPresent[12]);
}

void TestVyLogGasManagement::settersIgnoreBadInput()
{
    VyLogGasManagement gases;
    gases.reset();
    QSignalSpy spy(&gases, &VyLogGasManagement::modified);
    // Entries -1 and 13 lie outside 0 to 12, and NaN or infinity is not taken as a pressure; none
    // of these is stored or signalled.
    gases.setCylinderSizeSI(-1, 5.0);
    gases.setCylinderSizeSI(13, 5.0);
    gases.setPressureIn(0, qQNaN());
    gases.setPressureOut(0, qInf());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(gases.m_pressureIn[0], 0.0);
    QCOMPARE(gases.m_pressureOut[0], 0.0);
}

void TestVyLogGasManagement::germanLocaleGivesSameLines()
{
    // The lambda builds three record lines and the decoded size as text. It runs once under the
    // current locale and once under German, whose decimal comma would show if encoding went
    // through the locale.
    const auto lines = [] {
        VyLogGasManagement gases;
        gases.reset();
        gases.decodeLine(0xA1, gasRecord(1, 1115, 8050, 300000, 23250, 5025));
        gases.setCylinderSizeSI(2, 12.25);
        QStringList out;
        for (int type = 0xA0; type <= 0xA2; ++type)
            out << gases.gasLineText(type);
        // QString::number ignores the default locale, so this checks that the stored double is
        // 11.15.
        out << QString::number(gases.m_cylinderSizeSI[1]);
        return out;
    };
    const QStringList english = lines();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = lines();
    // The previous default is restored so that later code does not run under German.
    QLocale::setDefault(previous);
    QCOMPARE(german, english);
    QCOMPARE(german.at(1), gasRecord(1, 1115, 8050, 300000, 23250, 5025));
    QCOMPARE(german.at(3), QStringLiteral("11.15"));
}

QTEST_GUILESS_MAIN(TestVyLogGasManagement)
#include "tst_vyloggasmanagement.moc"
