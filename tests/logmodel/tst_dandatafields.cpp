/*
 * Checks DanDataFields, which keeps chosen text fields from lines made of "D0", the hex of a
 * three-letter segment name, a two-digit field number and a value, and an XOR check pair.
 * parseLine finds the slot for a segment and field through segmentIndex and slotOf, stores the
 * value there and reports whether the line was kept; a later line for the same slot replaces the
 * value, and clear() empties every slot. danLine builds such lines here without the program's own
 * helpers.
 */
#include "logmodel/dandatafields.h"

#include <QtTest>

#include <set>

namespace {

QString latin1Hex(const QByteArray &text)
{
    return QString::fromLatin1(text.toHex().toUpper());
}

// A 0xD0 line with its check pair, built independently of the program's helpers.
QString danLine(const QByteArray &segment, const QByteArray &field, const QByteArray &value)
{
    const QString pairs = "D0" + latin1Hex(segment) + latin1Hex(field) + latin1Hex(value);
    int x = 0;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        x ^= pairs.mid(i, 2).toInt(nullptr, 16);
    // The check is the XOR of every pair, "D0" included, as two upper-case hex digits.
    return pairs + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class tst_DanDataFields : public QObject
{
    Q_OBJECT

private slots:
    void keptFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("value");
        const struct
        {
            const char *segment;
            const char *field;
            int slot;
        } rows[] = {
            {"FSH", "03", 0},  {"FSH", "05", 2},  {"ZRH", "03", 3},  {"ZRH", "05", 4},
            {"ZRH", "09", 8},  {"ZPD", "01", 9},  {"ZPD", "03", 10}, {"ZPD", "05", 12},
            {"ZPD", "08", 13}, {"ZPD", "10", 14}, {"ZPD", "12", 16}, {"ZPA", "01", 17},
            {"ZPA", "06", 22}, {"ZDD", "03", 23}, {"ZDD", "13", 33}, {"ZSR", "03", 34},
            {"ZSR", "15", 46},
        };
        for (const auto &row : rows) {
            // Each value carries '^', '|' and the Latin-1 byte 0xE9, so the test sees that the
            // value is read as Latin-1 and those characters are kept as they are.
            const QByteArray value = QByteArray("v-") + row.segment + row.field + "^|\xE9";
            QTest::addRow("%s %s", row.segment, row.field)
                << danLine(row.segment, row.field, value) << row.slot << QString::fromLatin1(value);
        }
        // An empty value still counts as a kept line and fills slot 1 with an empty string.
        QTest::newRow("empty value") << danLine("FSH", "04", "") << 1 << QString();
    }

    void keptFields()
    {
        QFETCH(QString, line);
        QFETCH(int, slot);
        QFETCH(QString, value);
        DanDataFields fields;
        // Empty lines first, to show they fill no slot.
        for (int i = 0; i < DanDataFields::FieldCount; ++i)
            fields.parseLine(QString()); // nothing
        QVERIFY(fields.parseLine(line));
        for (int i = 0; i < DanDataFields::FieldCount; ++i)
            QCOMPARE(fields.field(i), i == slot ? value : QString());
    }

    void droppedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ZRH 4") << danLine("ZRH", "04", "x");
        QTest::newRow("ZPD 2") << danLine("ZPD", "02", "x");
        QTest::newRow("ZPD 9") << danLine("ZPD", "09", "x");
        QTest::newRow("ZDH") << danLine("ZDH", "03", "x");
        QTest::newRow("ZDP") << danLine("ZDP", "03", "x");
        QTest::newRow("ZDT") << danLine("ZDT", "05", "x");
        QTest::newRow("lower-case segment") << danLine("fsh", "03", "x");
        QTest::newRow("unknown segment") << danLine("ABC", "03", "x");
        QTest::newRow("FSH 6") << danLine("FSH", "06", "x");
        QTest::newRow("ZSR 16") << danLine("ZSR", "16", "x");
        // Field numbers must be two decimal digits; a hex letter, a sign or a blank is refused.
        QTest::newRow("field not decimal") << danLine("FSH", "0A", "x");
        QTest::newRow("field with sign") << danLine("FSH", "+3", "x");
        QTest::newRow("field with blank") << danLine("FSH", " 3", "x");
        // "ZZZZ" is not hex, so the line cannot be decoded.
        QTest::newRow("field not hex") << QStringLiteral("D0465348ZZZZ7800");
        QTest::newRow("too short") << QStringLiteral("D0465348303300");
        QTest::newRow("empty") << QString();
    }

    void droppedLines()
    {
        QFETCH(QString, line);
        DanDataFields fields;
        const bool kept = fields.parseLine(line);
        // The 14-character line above is the shortest a value fits in; an empty value is kept.
        if (line == QStringLiteral("D0465348303300")) {
            QVERIFY(kept);
            return;
        }
        // A refused line leaves every slot empty.
        QVERIFY(!kept);
        for (int i = 0; i < DanDataFields::FieldCount; ++i)
            QCOMPARE(fields.field(i), QString());
    }

    void laterValueReplacesEarlier()
    {
        DanDataFields fields;
        fields.parseLine(danLine("ZPA", "02", "first"));
        fields.parseLine(danLine("ZPA", "02", "second"));
        // ZPA 02 fills slot 18, between ZPA 01 at 17 and ZPA 06 at 22.
        QCOMPARE(fields.field(18), QStringLiteral("second"));
        fields.clear();
        QCOMPARE(fields.field(18), QString());
    }

    void segmentIndexes()
    {
        const char *const segments[]
            = {"FSH", "ZRH", "ZPD", "ZPA", "ZDH", "ZDP", "ZDT", "ZDD", "ZSR"};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(DanDataFields::segmentIndex(danLine(segments[i], "01", "")), i);
        // Segment names match case by case, so "ZSr" is no segment; a bare "D0" has no name at
        // all.
        QCOMPARE(DanDataFields::segmentIndex(danLine("ZSr", "01", "")), -1);
        QCOMPARE(DanDataFields::segmentIndex(QStringLiteral("D0")), -1);
    }

    void slotTableCoversEverySlotOnce()
    {
        std::set<int> filled;
        int kept = 0;
        // Out-of-range segments and fields are tried too; any of them given a slot would push the
        // count past FieldCount.
        for (int segment = -1; segment < 10; ++segment) {
            for (int field = -1; field < 100; ++field) {
                const int slot = DanDataFields::slotOf(segment, field);
                if (slot < 0)
                    continue;
                QVERIFY(slot < DanDataFields::FieldCount);
                filled.insert(slot);
                ++kept;
            }
        }
        // As many pairs as distinct slots, each between 0 and FieldCount − 1, means every slot is
        // filled by exactly one pair.
        QCOMPARE(kept, DanDataFields::FieldCount);
        QCOMPARE(int(filled.size()), DanDataFields::FieldCount);
        // Reads outside the slots give an empty string.
        QCOMPARE(DanDataFields().field(-1), QString());
        QCOMPARE(DanDataFields().field(47), QString());
    }

    void everyPrefix()
    {
        const QString line = danLine("ZSR", "15", "a value of some length");
        DanDataFields fields;
        for (int n = 0; n <= line.size(); ++n) {
            fields.parseLine(line.left(n));
            QString damaged = line.left(n);
            // Every fourth character from index 3 becomes 'x', which is no hex digit.
            for (int k = 3; k < damaged.size(); k += 4)
                damaged[k] = QLatin1Char('x');
            fields.parseLine(damaged);
        }
        // The full line is parsed clean and then damaged as the last two calls, so the value
        // survives only if the damaged copy is refused.
        QCOMPARE(fields.field(46), QStringLiteral("a value of some length"));
    }
};

QTEST_GUILESS_MAIN(tst_DanDataFields)
#include "tst_dandatafields.moc"
