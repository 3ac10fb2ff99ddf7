/*
 * Checks the trace catalogue built by TraceItems::createItems: 97 traces, 35 of them value traces
 * and 62 flags, the fixed fields of sampled entries, the rules that set default orders and
 * colours, and the static helpers that look up and change a trace by id or by position. It also
 * covers the per-unit-type axis settings from unitRange, the unit texts from quantityName and
 * unitSymbol, isValidTraceId and categoryName, and how names and unit texts pass through Qt
 * translation. Every test builds its own catalogue and frees it on return, so changed colours or
 * orders never carry into another test.
 */
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"

#include <QtTest>

#include <QTranslator>

// The trace catalogue and the unit texts: every trace's fixed data, the lookups and setters, the
// axis settings per unit type and the translation contexts.

namespace {

// Owns a catalogue for the length of one test function.
struct Catalogue
{
    Catalogue() : items(TraceItems::createItems()) { }
    ~Catalogue() { TraceItems::deleteItems(items); }
    QList<TraceItem *> items;
};

// A translator that answers every lookup of the given contexts with "<" + source + ">".
class MarkingTranslator : public QTranslator
{
public:
    // Reports non-empty even though no file is loaded, since translate makes up every answer
    // itself.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Other contexts get a null string, which Qt takes as no translation, leaving the source
        // text in place.
        if (qstrcmp(context, "TraceItems") != 0 && qstrcmp(context, "Units") != 0)
            return QString();
        // An empty source gives no translation, so an empty unit symbol stays empty rather than
        // becoming <>.
        if (!sourceText || !*sourceText)
            return QString();
        return QLatin1Char('<') + QString::fromUtf8(sourceText) + QLatin1Char('>');
    }
};

// Builds a QString from the UTF-8 literals in this file, such as the degree and cubic signs.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class tst_TraceItems : public QObject
{
    Q_OBJECT

private slots:
    void catalogueShape();
    void catalogueEntry_data();
    void catalogueEntry();
    void defaultOrdersAndColoursFollowTheRule();
    void visibleTracesAreTheBuiltInGroupMembers();
    void lookupsOfMissingIds();
    void coloursAndOrders();
    void itemAt();
    void traceInfo();
    void flagConstructor();
    void unitTexts_data();
    void unitTexts();
    void unitRange_data();
    void unitRange();
    void validTraceIds_data();
    void validTraceIds();
    void categoryNames_data();
    void categoryNames();
    void translatedNames();
};

void tst_TraceItems::catalogueShape()
{
    Catalogue catalogue;
    // 97 traces in all, and each id must appear once.
    QCOMPARE(catalogue.items.size(), 97);
    int values = 0;
    int flags = 0;
    QSet<int> ids;
    for (const TraceItem *item : catalogue.items) {
        if (item->kind == TraceItem::FlagKind)
            ++flags;
        else
            ++values;
        QVERIFY2(!ids.contains(item->id), qPrintable(QString::number(item->id)));
        ids.insert(item->id);
        // The category is the id rounded down to a hundred, so 1403 falls in 1400 and 1 falls in
        // 0.
        QCOMPARE(item->category, item->id / 100 * 100);
        QVERIFY(!item->name.isEmpty());
        // A new catalogue starts with every colour and order at its default.
        QCOMPARE(item->colour, item->defaultColour);
        QCOMPARE(item->order, item->defaultOrder);
    }
    QCOMPARE(values, 35);
    QCOMPARE(flags, 62);

    // The unit type of every trace: flags none, value traces by category (two exceptions each
    // in 200, 500 and 600).
    const QHash<int, int> categoryUnit
        = {{0, 2}, {100, 6}, {200, 9}, {400, 4}, {500, 11}, {600, 2}, {700, 4}};
    const QHash<int, int> exceptions
        = {{205, 10}, {206, 10}, {207, 10}, {208, 10}, {503, 12}, {602, 13}};
    for (const TraceItem *item : catalogue.items) {
        // Flags expect unit 0; a value trace takes its exception unit if it has one, else its
        // category's unit, and -1 for a category missing from the table, which would fail the
        // compare.
        const int expected = item->kind == TraceItem::FlagKind
            ? 0
            : exceptions.value(item->id, categoryUnit.value(item->category, -1));
        QCOMPARE(item->unitType, expected);
        // Exactly ids 1, 601 and 603 are depth-axis traces.
        QCOMPARE(item->kind == TraceItem::DepthAxisKind,
                 QList<int>({1, 601, 603}).contains(item->id));
    }
    QCOMPARE(catalogue.items.first()->id, 1);
    QCOMPARE(catalogue.items.last()->id, 1403);

    // The order of creation: value traces by id, the visible error flags, then the hidden ones.
    const QList<int> creationHead = {1, 101, 102, 103, 104, 105, 106, 107, 108, 109, 201};
    // Creation starts with depth (1), then the PPO2 traces 101 to 109, then battery from 201.
    for (int i = 0; i < creationHead.size(); ++i)
        QCOMPARE(catalogue.items.at(i)->id, creationHead.at(i));
    QList<int> errorFlags;
    for (const TraceItem *item : catalogue.items) {
        if (item->category == 900)
            errorFlags.append(item->id);
    }
    // 901 to 903, 921 and 924 come after 930 rather than in id order.
    const QList<int> expectedErrorFlags
        = {904, 905, 906, 907, 908, 909, 910, 911, 912, 913, 914, 915, 916, 917, 918,
           919, 920, 922, 923, 925, 926, 927, 928, 929, 930, 901, 902, 903, 921, 924};
    QCOMPARE(errorFlags, expectedErrorFlags);
}

void tst_TraceItems::catalogueEntry_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("unitType");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("axisFloor");
    QTest::addColumn<bool>("fixedRange");
    QTest::addColumn<double>("rangeHigh");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("perController");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("flagTiming");

    // Adds one row tagged with the id. In these rows, depth-axis traces have kind 2, flags kind 3
    // and the other value traces kind 1.
    auto row
        = [](int id, const char *name, int kind, int unit, int decimals, double floor, bool fixed,
             double high, bool hidden, bool perController, QRgb colour, int order, int timing) {
              QTest::newRow(qPrintable(QString::number(id)))
                  << id << QString::fromLatin1(name) << kind << unit << decimals << floor << fixed
                  << high << hidden << perController << QColor(colour) << order << timing;
          };
    row(1, "Depth", 2, 2, 1, 0, false, 1, false, false, 0x000000, 0, 1);
    row(101, "PPO2 - Setpoint", 1, 6, 2, 0, false, 1, false, false, 0x00FFFF, 0, 1);
    row(109, "PPO2 - C2 Measured", 1, 6, 2, 0, false, 1, false, false, 0x2F4F4F, 8, 1);
    // Battery voltage traces have a fixed range up to 10; the booster trace 205 has unit 10, one
    // decimal and a fixed range up to 100.
    row(204, "Battery - C2 Battery 2", 1, 9, 2, 0, true, 10, false, false, 0xFF0000, 3, 1);
    row(205, "Battery Booster - C1 Battery 1", 1, 10, 1, 0, true, 100, true, false, 0x00FFFF, 0, 1);
    // Ambient temperature is the only sampled trace with a negative axis floor, -10.
    row(401, "Ambient Temperature", 1, 4, 1, -10, false, 1, false, false, 0x00FFFF, 0, 1);
    row(502, "OTU%", 1, 11, 1, 0, false, 1, false, false, 0xFF00FF, 1, 1);
    row(503, "CO2", 1, 12, 1, 0, true, 10, true, false, 0x0000FF, 2, 1);
    row(504, "Gas Density", 1, 11, 1, 0, false, 1, false, false, 0xFF0000, 3, 1);
    row(601, "Deco Ceiling", 2, 2, 1, 0, false, 1, false, false, 0x00FFFF, 0, 1);
    row(602, "Gradient Factor", 1, 13, 1, 0, false, 1, true, false, 0xFF00FF, 1, 1);
    row(603, "Average Depth", 2, 2, 1, 0, false, 1, true, false, 0x0000FF, 2, 1);
    row(709, "Scrubber - T8", 1, 4, 1, 0, false, 1, true, false, 0x2F4F4F, 8, 1);
    // Flags have unit 0, no decimals and a range up to 1; their orders and colours follow the rule
    // checked in defaultOrdersAndColoursFollowTheRule.
    row(904, "Error Flags - PPO2 Warning", 3, 0, 0, 0, false, 1, false, true, 0x00FFFF, 0, 1);
    row(909, "Error Flags - Fast Ascent", 3, 0, 0, 0, false, 1, false, false, 0x008000, 5, 1);
    row(914, "Error Flags - Scrubber Alarm", 3, 0, 0, 0, false, 1, false, false, 0x00FFFF, 10, 3);
    row(915, "Error Flags - CO2 Alert", 3, 0, 0, 0, false, 1, false, false, 0xFF00FF, 11, 1);
    row(923, "Error Flags - Depth Alarm", 3, 0, 0, 0, false, 1, false, false, 0x2F4F4F, 18, 3);
    row(927, "Error Flags - Gas Density Alert", 3, 0, 0, 0, false, 1, true, false, 0xFF00FF, 21, 1);
    row(930, "Error Flags - B2C2 Missing Alarm", 3, 0, 0, 0, false, 1, false, false, 0x00FF00, 24,
        1);
    // 901 is hidden and created after 930, so its order is 25 while its colour wraps back to cyan.
    row(901, "Error Flags - Cell 1 Invalid", 3, 0, 0, 0, false, 1, true, true, 0x00FFFF, 25, 1);
    row(924, "Error Flags - Depth Alarm HUD", 3, 0, 0, 0, false, 1, true, false, 0x00FF00, 29, 3);
    row(1010, "Status Flags - B2 Master", 3, 0, 0, 0, false, 1, true, true, 0xFFFF00, 9, 2);
    row(1116, "Mode Flags - Dual Master Battery", 3, 0, 0, 0, false, 1, true, false, 0x008000, 15,
        2);
    row(1302, "Switches - Centre", 3, 0, 0, 0, false, 1, true, false, 0xFF00FF, 1, 2);
    row(1403, "Devices - Solenoid", 3, 0, 0, 0, false, 1, true, true, 0x2F4F4F, 2, 2);
}

void tst_TraceItems::catalogueEntry()
{
    QFETCH(int, id);
    Catalogue catalogue;
    const TraceItem *item = TraceItems::findItem(catalogue.items, id);
    QVERIFY(item);
    QTEST(item->name, "name");
    QTEST(item->kind, "kind");
    QTEST(item->unitType, "unitType");
    QTEST(item->decimalPlaces, "decimals");
    QTEST(item->axisFloor, "axisFloor");
    QTEST(item->fixedRange, "fixedRange");
    // Every sampled trace has rangeLow 0.
    QCOMPARE(item->rangeLow, 0.0);
    QTEST(item->rangeHigh, "rangeHigh");
    QTEST(item->hidden, "hidden");
    QTEST(item->perController, "perController");
    QTEST(item->colour, "colour");
    QTEST(item->order, "order");
    QTEST(item->flagTiming, "flagTiming");
}

void tst_TraceItems::defaultOrdersAndColoursFollowTheRule()
{
    // Orders run from 0 per category in creation order (category 200 counted twice); the colour
    // is the palette entry of the order modulo 10. The two exceptions are checked apart.
    const QRgb palette[] = {0x00FFFF, 0xFF00FF, 0x0000FF, 0xFF0000, 0x00FF00,
                            0x008000, 0x800000, 0xCD853F, 0x2F4F4F, 0xFFFF00};
    Catalogue catalogue;
    QHash<int, int> nextOrder;
    for (const TraceItem *item : catalogue.items) {
        // 205 begins a second count within category 200, so the booster traces number from 0
        // again, as 205's order 0 in coloursAndOrders shows.
        if (item->id == 205)
            nextOrder[200] = 0;
        // Worked case: 109 is the ninth trace of category 100, so it gets order 8 and palette[8],
        // 0x2F4F4F, matching its catalogue row.
        const int expectedOrder = nextOrder[item->category]++;
        QCOMPARE(item->defaultOrder, expectedOrder);
        QColor expected = QColor(palette[expectedOrder % 10]);
        // Depth is black instead of palette[0].
        if (item->id == 1)
            expected = Qt::black;
        else if (QList<int> {901, 902, 903, 921, 924}.contains(item->id))
            expected = QColor(palette[expectedOrder - 25]);
        else if (item->id == 1403)
            expected = QColor(palette[8]);
        QCOMPARE(item->defaultColour, expected);
    }
}

void tst_TraceItems::visibleTracesAreTheBuiltInGroupMembers()
{
    Catalogue catalogue;
    TraceItems store;
    QSet<int> members;
    // The union of the six built-in groups is 9 + 4 + 1 + 3 + 1 + 24 = 42 distinct ids, matching
    // every non-hidden trace apart from depth.
    for (int n = 0; n < TraceItems::builtInGroupCount; ++n) {
        const QList<int> ids = store.groupItemIds(n);
        for (int id : ids)
            members.insert(id);
    }
    QSet<int> visible;
    for (const TraceItem *item : catalogue.items) {
        if (!item->hidden && item->id != 1)
            visible.insert(item->id);
    }
    QCOMPARE(visible.size(), 42);
    QCOMPARE(visible, members);
}

void tst_TraceItems::lookupsOfMissingIds()
{
    Catalogue catalogue;
    // 5 is no trace id: findItem gives null, itemOrder -1 and itemColour an invalid colour.
    QCOMPARE(TraceItems::findItem(catalogue.items, 5), nullptr);
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 5), -1);
    QVERIFY(!TraceItems::itemColour(catalogue.items, 5).isValid());
    // Setters for a missing id change nothing, and isDefaultColour and isDefaultOrder say false
    // even for the values a missing id reports.
    TraceItems::setItemColour(catalogue.items, 5, Qt::red);
    TraceItems::setItemOrder(catalogue.items, 5, 3);
    QVERIFY(!TraceItems::isDefaultColour(catalogue.items, 5, QColor()));
    QVERIFY(!TraceItems::isDefaultOrder(catalogue.items, 5, -1));
    // No trace was touched by the calls for id 5.
    for (const TraceItem *item : catalogue.items) {
        QCOMPARE(item->colour, item->defaultColour);
        QCOMPARE(item->order, item->defaultOrder);
    }
}

void tst_TraceItems::coloursAndOrders()
{
    Catalogue catalogue;
    QCOMPARE(TraceItems::itemColour(catalogue.items, 1), QColor(Qt::black));
    QCOMPARE(TraceItems::itemColour(catalogue.items, 1403), QColor(0x2F4F4F));
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 901), 25);
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 201), 0);
    // 205 restarts the battery count, so it shares order 0 with 201.
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 205), 0);

    TraceItems::setItemColour(catalogue.items, 101, Qt::red);
    TraceItems::setItemOrder(catalogue.items, 101, 12);
    QCOMPARE(TraceItems::itemColour(catalogue.items, 101), QColor(Qt::red));
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 101), 12);
    // isDefaultColour and isDefaultOrder compare the given value with the default, not with the
    // current value.
    QVERIFY(!TraceItems::isDefaultColour(catalogue.items, 101, Qt::red));
    QVERIFY(TraceItems::isDefaultColour(catalogue.items, 101, QColor(0x00FFFF)));
    QVERIFY(!TraceItems::isDefaultOrder(catalogue.items, 101, 12));
    QVERIFY(TraceItems::isDefaultOrder(catalogue.items, 101, 0));

    // resetColours restores colours only; orders need resetOrder.
    TraceItems::resetColours(catalogue.items);
    QCOMPARE(TraceItems::itemColour(catalogue.items, 101), QColor(0x00FFFF));
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 101), 12);
    TraceItems::resetOrder(catalogue.items);
    QCOMPARE(TraceItems::itemOrder(catalogue.items, 101), 0);
}

void tst_TraceItems::itemAt()
{
    Catalogue catalogue;
    int category = -7, id = -7, order = -7;
    QString name = QStringLiteral("untouched");
    QColor colour(Qt::green);
    bool hidden = true;
    // itemAt works by position in the list; -1, and 97 one past the last, return false and leave
    // every output as it was.
    QVERIFY(
        !TraceItems::itemAt(catalogue.items, -1, &category, &id, &name, &colour, &order, &hidden));
    QVERIFY(
        !TraceItems::itemAt(catalogue.items, 97, &category, &id, &name, &colour, &order, &hidden));
    QCOMPARE(id, -7);
    QCOMPARE(name, QStringLiteral("untouched"));
    QCOMPARE(colour, QColor(Qt::green));

    // Position 96 is the last trace, 1403.
    QVERIFY(
        TraceItems::itemAt(catalogue.items, 96, &category, &id, &name, &colour, &order, &hidden));
    QCOMPARE(category, 1400);
    QCOMPARE(id, 1403);
    QCOMPARE(name, QStringLiteral("Devices - Solenoid"));
    QCOMPARE(colour, QColor(0x2F4F4F));
    QCOMPARE(order, 2);
    QVERIFY(hidden);
}

void tst_TraceItems::traceInfo()
{
    Catalogue catalogue;
    QString name;
    bool onDepthAxis = false, perController = false, isFlag = false;
    int unitType = 0, id = 0, decimals = 0, order = 0, timing = 0;
    QColor colour;
    const TraceItem *ceiling = TraceItems::findItem(catalogue.items, 601);
    // traceInfo fills all ten outputs; onDepthAxis and isFlag follow the trace kind.
    QVERIFY(ceiling->traceInfo(&name, &onDepthAxis, &perController, &isFlag, &unitType, &id,
                               &decimals, &colour, &order, &timing));
    QCOMPARE(name, QStringLiteral("Deco Ceiling"));
    QVERIFY(onDepthAxis);
    QVERIFY(!perController);
    QVERIFY(!isFlag);
    QCOMPARE(unitType, 2);
    QCOMPARE(id, 601);
    QCOMPARE(decimals, 1);
    QCOMPARE(colour, QColor(0x00FFFF));
    QCOMPARE(order, 0);
    QCOMPARE(timing, 1);

    const TraceItem *solenoid = TraceItems::findItem(catalogue.items, 1403);
    QVERIFY(solenoid->traceInfo(&name, &onDepthAxis, &perController, &isFlag, &unitType, &id,
                                &decimals, &colour, &order, &timing));
    QVERIFY(!onDepthAxis);
    QVERIFY(perController);
    QVERIFY(isFlag);
    QCOMPARE(timing, 2);

    int boosterDecimals = 0;
    // decimals reports the trace's decimal places, 1 for 205.
    QVERIFY(TraceItems::findItem(catalogue.items, 205)->decimals(&boosterDecimals));
    QCOMPARE(boosterDecimals, 1);
}

void tst_TraceItems::flagConstructor()
{
    // For a flag, the given colour and order also become the defaults, with range 0 to 1, unit 0,
    // no decimals and fixedRange false.
    const TraceItem item(950, QStringLiteral("x"), false, TraceItem::FlagKind, 900, false, Qt::red,
                         7, 2);
    QCOMPARE(item.colour, QColor(Qt::red));
    QCOMPARE(item.defaultColour, QColor(Qt::red));
    QCOMPARE(item.order, 7);
    QCOMPARE(item.defaultOrder, 7);
    QCOMPARE(item.rangeHigh, 1.0);
    QCOMPARE(item.rangeLow, 0.0);
    QCOMPARE(item.unitType, 0);
    QCOMPARE(item.decimalPlaces, 0);
    QVERIFY(!item.fixedRange);
}

void tst_TraceItems::unitTexts_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<bool>("batteryPercent");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("imperial");

    auto row = [](int type, bool percent, const char *quantity, const char *metric,
                  const char *imperial) {
        // Tags read like 9 or 9 percent; for both functions, true as the second argument selects
        // the metric text.
        QTest::addRow("%d%s", type, percent ? " percent" : "")
            << type << percent << u8(quantity) << u8(metric) << u8(imperial);
    };
    // Unit types -1, 0, 18 and 19 have no texts.
    row(-1, false, "", "", "");
    row(0, false, "", "", "");
    row(1, false, "Distance", "m", "ft");
    row(2, false, "Depth", "m", "ft");
    row(3, false, "Ascent Rate", "m/min", "ft/min");
    row(4, false, "Temperature", "°C", "°F");
    row(5, false, "Pressure", "bar", "psi");
    row(6, false, "Partial Pressure", "bar", "bar");
    row(7, false, "Flow Rate", "l/min", "ft³/min");
    row(8, false, "Volume", "l", "ft³");
    row(9, false, "Voltage", "V", "V");
    // The battery-percent flag turns unit 9 from voltage into a charge percent, while for unit 10
    // it changes nothing.
    row(9, true, "Battery Charge Percent", "%", "%");
    row(10, false, "Battery State of Charge", "%", "%");
    row(10, true, "Battery State of Charge", "%", "%");
    row(11, false, "Gas Toxicity Percent", "%", "%");
    row(12, false, "ppCO2", "mB", "mB");
    row(13, false, "Gradient Factor Percent", "%", "%");
    row(14, false, "Gas Reserve", "%", "%");
    row(15, false, "Surface Pressure", "mBar", "mBar");
    row(16, false, "Gas Density", "g/l", "g/l");
    row(17, false, "Minutes", "mins", "mins");
    row(18, false, "", "", "");
    row(19, false, "", "", "");
}

void tst_TraceItems::unitTexts()
{
    QFETCH(int, unitType);
    QFETCH(bool, batteryPercent);
    QFETCH(QString, quantity);
    QCOMPARE(quantityName(unitType, true, batteryPercent), quantity);
    // Quantity names do not depend on the metric choice.
    QCOMPARE(quantityName(unitType, false, batteryPercent), quantity);
    QTEST(unitSymbol(unitType, true, batteryPercent), "metric");
    QTEST(unitSymbol(unitType, false, batteryPercent), "imperial");
}

void tst_TraceItems::unitRange_data()
{
    QTest::addColumn<int>("unitType");
    QTest::addColumn<bool>("batteryPercent");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("axisFloor");
    QTest::addColumn<bool>("fixedRange");
    QTest::addColumn<double>("rangeLow");
    QTest::addColumn<double>("rangeHigh");

    // Every unit type, with the item the range comes from (none: the presets).
    QTest::newRow("0 (first flag, 904)") << 0 << false << 0 << 0.0 << false << 0.0 << 1.0;
    // Rows for unit types that no trace supplies expect decimals 0, floor 999999, no fixed range
    // and a range of 0 to 1.
    QTest::newRow("1 none") << 1 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    // Unit 2 belongs only to depth-axis traces, which supply no range.
    QTest::newRow("2 depth axis only") << 2 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    QTest::newRow("3 none") << 3 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    QTest::newRow("4 (401)") << 4 << false << 1 << -10.0 << false << 0.0 << 1.0;
    QTest::newRow("5 none") << 5 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    QTest::newRow("6 (101)") << 6 << false << 2 << 0.0 << false << 0.0 << 1.0;
    QTest::newRow("7 none") << 7 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    QTest::newRow("8 none") << 8 << false << 0 << 999999.0 << false << 0.0 << 1.0;
    QTest::newRow("9 (201)") << 9 << false << 2 << 0.0 << true << 0.0 << 10.0;
    // With battery percent set, unit 9 takes its settings from 205, the unit 10 trace.
    QTest::newRow("9 percent (205)") << 9 << true << 1 << 0.0 << true << 0.0 << 100.0;
    QTest::newRow("10 (205)") << 10 << false << 1 << 0.0 << true << 0.0 << 100.0;
    QTest::newRow("11 (501)") << 11 << false << 1 << 0.0 << false << 0.0 << 1.0;
    QTest::newRow("12 (503)") << 12 << false << 1 << 0.0 << true << 0.0 << 10.0;
    QTest::newRow("13 (602)") << 13 << false << 1 << 0.0 << false << 0.0 << 1.0;
    for (int type = 14; type <= 19; ++type)
        QTest::addRow("%d none", type) << type << false << 0 << 999999.0 << false << 0.0 << 1.0;
}

void tst_TraceItems::unitRange()
{
    QFETCH(int, unitType);
    QFETCH(bool, batteryPercent);
    Catalogue catalogue;
    int decimals = -1;
    double floor = -1, low = -1, high = -1;
    bool fixed = true;
    // unitRange returns true for every unit type from 0 to 19, including those no trace carries.
    QVERIFY(TraceItems::unitRange(catalogue.items, unitType, &decimals, &floor, &fixed, &low, &high,
                                  batteryPercent));
    QTEST(decimals, "decimals");
    QTEST(floor, "axisFloor");
    QTEST(fixed, "fixedRange");
    QTEST(low, "rangeLow");
    QTEST(high, "rangeHigh");
}

void tst_TraceItems::validTraceIds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("valid");
    // -1 counts as valid, and each category accepts ids up to its last trace, so 109 passes and
    // 110 fails.
    const QList<int> valid = {-1,  1,   101, 109,  201,  204,  401,  501,  504,  601,  603, 701,
                              709, 901, 930, 1001, 1010, 1101, 1116, 1301, 1303, 1401, 1403};
    const QList<int> invalid
        = {0, 2, 100, 110, 205, 208, 402, 505, 710, 931, 1011, 1117, 1200, 1304, 1404, -2};
    for (int id : valid)
        QTest::addRow("%d", id) << id << true;
    for (int id : invalid)
        QTest::addRow("%d", id) << id << false;
}

void tst_TraceItems::validTraceIds()
{
    QFETCH(int, id);
    QTEST(isValidTraceId(id), "valid");
}

void tst_TraceItems::categoryNames_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Depth";
    QTest::newRow("100") << 100 << "PPO2";
    QTest::newRow("200") << 200 << "Battery";
    QTest::newRow("400") << 400 << "Ambient Temperature";
    QTest::newRow("500") << 500 << "Gas Toxicity";
    QTest::newRow("600") << 600 << "Decompression";
    QTest::newRow("700") << 700 << "Scrubber";
    QTest::newRow("900") << 900 << "Error Flags";
    QTest::newRow("1000") << 1000 << "Status Flags";
    QTest::newRow("1100") << 1100 << "Mode Flags";
    QTest::newRow("1300") << 1300 << "Switches";
    QTest::newRow("1400") << 1400 << "Devices";
    // -1 names Undefined, and the unused categories 300 and 800 give an empty name.
    QTest::newRow("-1") << -1 << "Undefined";
    QTest::newRow("300") << 300 << "";
    QTest::newRow("800") << 800 << "";
}

void tst_TraceItems::categoryNames()
{
    QFETCH(int, category);
    QTEST(TraceItems::categoryName(category), "name");
}

void tst_TraceItems::translatedNames()
{
    MarkingTranslator translator;
    // The translator is active only while createItems runs, so the names keep their translation
    // after it is removed.
    QCoreApplication::installTranslator(&translator);
    Catalogue catalogue;
    QCoreApplication::removeTranslator(&translator);

    auto nameOf = [&catalogue](int id) { return TraceItems::findItem(catalogue.items, id)->name; };
    QCOMPARE(nameOf(101), QStringLiteral("<PPO2 - Setpoint>"));
    // The marks show that 501's source text is CNS%.
    QCOMPARE(nameOf(501), QStringLiteral("<CNS%>"));
    QCOMPARE(nameOf(205), QStringLiteral("<Battery Booster - C1 Battery 1>"));
    // 907 and 701 come back unmarked, so their names are not looked up in either marked context.
    QCOMPARE(nameOf(907), QStringLiteral("Error Flags - Oxygen Low"));
    QCOMPARE(nameOf(701), QStringLiteral("Scrubber - T0"));

    // Renaming without the translator brings the source texts back.
    TraceItems::setItemNames(catalogue.items);
    QCOMPARE(nameOf(101), QStringLiteral("PPO2 - Setpoint"));

    // Unit texts and category names are translated on each call, so installing the translator
    // again marks them.
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(unitSymbol(4, true, false), u8("<°C>"));
    QCOMPARE(quantityName(9, true, true), QStringLiteral("<Battery Charge Percent>"));
    // An empty symbol stays empty under translation.
    QCOMPARE(unitSymbol(18, true, false), QString());
    QCOMPARE(TraceItems::categoryName(700), QStringLiteral("<Scrubber>"));
    // The translator is removed before it goes out of scope at the end of the function.
    QCoreApplication::removeTranslator(&translator);
}

QTEST_GUILESS_MAIN(tst_TraceItems)
#include "tst_traceitems.moc"
