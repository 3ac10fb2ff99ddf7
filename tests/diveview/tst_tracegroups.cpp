/*
 * Exercises the trace group store held by TraceItems: six built-in groups fixed at positions 0 to
 * 5, user groups appended from position 6, the comma-separated group text of name or index, unit
 * and trace ids, the parsers of that text, the menu entry strings, and the write and read of
 * groups, colours and orders through an INI file. Each test builds its own store. The settings
 * tests add a separate catalogue from createItems, whose colours and orders are written and read
 * along with the groups. The INI file lives in one temporary directory for the whole run, and init
 * deletes it before every test, so each test sees only the keys it writes itself.
 */
#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "diveview/tracesettings.h"

#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>

// The trace store: built-in and user groups, their texts, the parsers of stored texts, the menu
// entries, and the round trip through an isolated settings file.

namespace {

// Returns the ids from first to last inclusive, so range(101, 109) gives nine ids; a first greater
// than last gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

// Owns a catalogue built by createItems and frees it with deleteItems when the scope ends. It is
// separate from the catalogue each TraceItems holds, and the settings tests pass it as the source
// and target of colours and orders.
struct Catalogue
{
    Catalogue() : items(TraceItems::createItems()) { }
    ~Catalogue() { TraceItems::deleteItems(items); }
    QList<TraceItem *> items;
};

} // namespace

class tst_TraceGroups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void builtInGroups();
    void groupTexts();
    void groupQueries();
    void changedFlag_data();
    void changedFlag();
    void setPreDefinedGroup_data();
    void setPreDefinedGroup();
    void addUserGroup_data();
    void addUserGroup();
    void duplicateAndExcessIdsAreDropped();
    void entries();
    void commaInNames();
    void parseGroupEntry_data();
    void parseGroupEntry();
    void addCopyRenameRemove();
    void badPositions();
    void settingsRoundTrip();
    void settingsOnlyChangedBuiltInGroupsAreWritten();
    void settingsReadMalformed();

private:
    // Every test uses this one path inside m_dir, which exists as long as the test object does.
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QTemporaryDir m_dir;
};

void tst_TraceGroups::init()
{
    // Runs before every test function, so keys written by one settings test can't reach the next;
    // settingsReadMalformed counts on seeing only the keys it wrote.
    QFile::remove(settingsFile());
}

void tst_TraceGroups::builtInGroups()
{
    TraceItems store;
    // Built-in groups report their own position as index, from 0 to 5, and none of them starts out
    // changed.
    QCOMPARE(store.groupCount(), 6);
    const QStringList names = {"PPO2",         "Battery",       "Ambient Temperature",
                               "Gas Toxicity", "Decompression", "Error Flags"};
    // The unit each built-in group carries, in position order.
    const QList<int> units = {6, 9, 4, 11, 18, 18};
    for (int n = 0; n < 6; ++n) {
        const TraceGroup *group = store.groupAt(n);
        QVERIFY(group);
        QCOMPARE(group->name, names.at(n));
        QCOMPARE(group->index, n);
        QCOMPARE(group->unit(), units.at(n));
        QVERIFY(group->isPreDefined());
        QVERIFY(!group->isUserGroup());
        QVERIFY(!group->changed);
        // The groups point into the store's own catalogue.
        for (TraceItem *item : group->items)
            QVERIFY(store.items().contains(item));
    }
    // The default trace ids of each built-in group, in the order the store lists them.
    QCOMPARE(store.groupItemIds(0), range(101, 109));
    QCOMPARE(store.groupItemIds(1), range(201, 204));
    QCOMPARE(store.groupItemIds(2), QList<int> {401});
    QCOMPARE(store.groupItemIds(3), (QList<int> {501, 502, 504}));
    QCOMPARE(store.groupItemIds(4), QList<int> {601});
    const TraceGroup *errors = store.groupAt(5);
    // The Error Flags group holds only flags: 24 traces, all counted by flagCount and none giving
    // an axis unit.
    QCOMPARE(errors->items.size(), 24);
    QCOMPARE(errors->flagCount(), 24);
    QCOMPARE(errors->unitCount(), 0);
    const TraceGroup *deco = store.groupAt(4);
    // The Decompression group holds only 601, a depth-axis trace, so it yields no unit types yet
    // still reports a ceiling, which the PPO2 group does not.
    QVERIFY(deco->unitTypes().isEmpty());
    QVERIFY(deco->hasDecoCeiling());
    QVERIFY(!store.groupAt(0)->hasDecoCeiling());
}

void tst_TraceGroups::groupTexts()
{
    TraceItems store;
    // A built-in group's text starts with its index instead of its name, then the unit, then each
    // trace id.
    QCOMPARE(store.groupAt(0)->toString(),
             QStringLiteral("0,6,101,102,103,104,105,106,107,108,109"));
    // addGroup returns the new position, 6 for the first user group; every user group in these
    // tests is given -1 as the third argument.
    const int mine = store.addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 4);
    QVERIFY(store.setGroupItems(mine, {401, 701}, 4));
    QCOMPARE(store.groupAt(mine)->toString(), QStringLiteral("Mine,4,401,701"));
    // A group with no traces writes only its name and unit, with no trailing comma.
    const int empty = store.addGroup(TraceGroup::UserKind, QStringLiteral("Empty"), -1, 0);
    QCOMPARE(store.groupAt(empty)->toString(), QStringLiteral("Empty,0"));
}

void tst_TraceGroups::groupQueries()
{
    TraceItems store;
    const int n = store.addGroup(TraceGroup::UserKind, QStringLiteral("Mixed"), -1, 6);
    // Depth-axis traces (601, 603) and flags (unit 0) make no axis; units in first-seen order.
    QVERIFY(store.setGroupItems(n, {401, 601, 101, 904, 701, 603, 102, 201, 1403}, 6));
    const TraceGroup *group = store.groupAt(n);
    // Worked through: 401 adds unit 4, 601 is skipped, 101 adds 6, 904 is a flag, 701 repeats 4,
    // 603 is skipped, 102 repeats 6, 201 adds 9 and 1403 is a flag, giving {4, 6, 9} and two
    // flags.
    QCOMPARE(group->unitTypes(), (QList<int> {4, 6, 9}));
    QCOMPARE(group->unitCount(), 3);
    QCOMPARE(group->flagCount(), 2);
    QVERIFY(group->hasDecoCeiling());
    // groupUnit is the unit given to setGroupItems, 6 here, not the unit of the first trace in the
    // list, which is 4.
    QCOMPARE(store.groupUnit(n), 6);

    // A copy is a user group with the same traces, even of a built-in group.
    const TraceGroup copy(*store.groupAt(0));
    QVERIFY(copy.isUserGroup());
    // The copy has index -1 like any user group and starts out unchanged.
    QCOMPARE(copy.index, -1);
    QCOMPARE(copy.itemIds(), range(101, 109));
    QCOMPARE(copy.unit(), 6);
    QVERIFY(!copy.changed);
}

void tst_TraceGroups::changedFlag_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("changed");
    // A built-in group counts as changed when its set of ids or its unit differs from the default.
    // Order does not count, and unknown ids are dropped before the comparison, so {601, 9999}
    // matches the Decompression default {601}.
    QTest::newRow("battery fewer") << 1 << QList<int> {201, 202} << 9 << true;
    QTest::newRow("battery reordered") << 1 << QList<int> {204, 203, 202, 201} << 9 << false;
    QTest::newRow("battery other unit") << 1 << QList<int> {201, 202, 203, 204} << 10 << true;
    QTest::newRow("toxicity same") << 3 << QList<int> {501, 502, 504} << 11 << false;
    QTest::newRow("toxicity fewer") << 3 << QList<int> {501, 502} << 11 << true;
    // 503 exists in the catalogue but is not in the Gas Toxicity default, so adding it marks the
    // group changed.
    QTest::newRow("toxicity extra") << 3 << QList<int> {501, 502, 504, 503} << 11 << true;
    QTest::newRow("deco unknown id skipped") << 4 << QList<int> {601, 9999} << 18 << false;
}

void tst_TraceGroups::changedFlag()
{
    QFETCH(int, group);
    QFETCH(QList<int>, ids);
    QFETCH(int, unit);
    TraceItems store;
    QVERIFY(store.setGroupItems(group, ids, unit));
    QTEST(store.groupAt(group)->changed, "changed");
    // setDefaultGroupItems restores the built-in ids and clears changed, whatever the row set.
    QVERIFY(store.setDefaultGroupItems(group));
    QVERIFY(!store.groupAt(group)->changed);
}

void tst_TraceGroups::setPreDefinedGroup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("changed");

    // The text is index, unit, ids. Here both 205 and 9999 are dropped, although a user group
    // keeps 205, leaving the Ambient Temperature default {401} and no change.
    QTest::newRow("invalid ids dropped")
        << "2,4,401,205,9999" << true << 2 << QList<int> {401} << 4 << false;
    QTest::newRow("changed battery")
        << "1,9,201,202" << true << 1 << QList<int> {201, 202} << 9 << true;
    // -1 passes as an id yet matches no trace, so the group holds {201, 202}.
    QTest::newRow("-1 accepted but names no trace")
        << "1,9,201,-1,202" << true << 1 << QList<int> {201, 202} << 9 << true;
    // An index past the built-in groups still returns true but alters nothing; group 0 is then
    // checked to be untouched.
    QTest::newRow("beyond the list") << "7,6,101" << true << 0 << range(101, 109) << 6 << false;
    // A single field returns false; the empty ids column here means the ids are not checked, only
    // the unit and changed.
    QTest::newRow("single field") << "5" << false << 5 << QList<int>() << 18 << false;
    QTest::newRow("empty") << "" << false << 0 << range(101, 109) << 6 << false;
    // Non-numeric fields read as 0: index x picks group 0 and unit y sets unit 0, so PPO2 becomes
    // {101} with unit 0 and counts as changed.
    QTest::newRow("not numbers") << "x,y,101" << true << 0 << QList<int> {101} << 0 << true;
    // Two fields are enough: group 3 loses all its traces, keeps unit 11 and counts as changed.
    QTest::newRow("only two fields") << "3,11" << true << 3 << QList<int>() << 11 << true;
}

void tst_TraceGroups::setPreDefinedGroup()
{
    QFETCH(QString, text);
    QFETCH(int, group);
    QFETCH(QList<int>, ids);
    TraceItems store;
    QTEST(store.setPreDefinedGroup(text), "result");
    // Parsing a built-in group text never adds or removes a group.
    QCOMPARE(store.groupCount(), 6);
    // An empty ids column means skip the id check, except in the row whose expected result is the
    // empty list itself.
    if (!ids.isEmpty() || QTest::currentDataTag() == QByteArray("only two fields"))
        QCOMPARE(store.groupItemIds(group), ids);
    QTEST(store.groupUnit(group), "unit");
    QTEST(store.groupAt(group)->changed, "changed");
}

void tst_TraceGroups::addUserGroup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QList<int>>("ids");

    // The text is name, unit, ids; the result is the new position, 6, or 0 when the text is
    // rejected. A user group keeps the hidden trace 205 and drops only 9999, which names no trace.
    QTest::newRow("hidden ids allowed")
        << "A,6,101,205,9999" << 6 << "A" << 6 << QList<int> {101, 205};
    QTest::newRow("no traces") << "B,4" << 6 << "B" << 4 << QList<int>();
    // A non-numeric unit reads as 0 while the name and ids still parse.
    QTest::newRow("unit not a number") << "C,x,401" << 6 << "C" << 0 << QList<int> {401};
    QTest::newRow("empty") << "" << 0 << "" << 0 << QList<int>();
    // One field is not a group: the store adds nothing and returns 0.
    QTest::newRow("single field") << "A" << 0 << "" << 0 << QList<int>();
}

void tst_TraceGroups::addUserGroup()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    TraceItems store;
    QCOMPARE(store.addUserGroup(text), result);
    // 0 marks rejection here, since no user group can land on a built-in position.
    if (result == 0) {
        QCOMPARE(store.groupCount(), 6);
        return;
    }
    QCOMPARE(store.groupCount(), 7);
    const TraceGroup *group = store.groupAt(result);
    QVERIFY(group->isUserGroup());
    QCOMPARE(group->index, -1);
    QTEST(group->name, "name");
    QTEST(group->unit(), "unit");
    QTEST(group->itemIds(), "ids");
}

void tst_TraceGroups::duplicateAndExcessIdsAreDropped()
{
    TraceItems store;
    // Hundreds of ids, most of them repeats: every trace is kept once, in first-seen order.
    QStringList fields = {QStringLiteral("Big"), QStringLiteral("6")};
    // Fifty rounds of five ids give 250 id fields after the name and unit.
    for (int round = 0; round < 50; ++round) {
        for (int id : {101, 102, 904, 1403, 101})
            fields.append(QString::number(id));
    }
    const int n = store.addUserGroup(fields.join(QLatin1Char(',')));
    QCOMPARE(store.groupItemIds(n), (QList<int> {101, 102, 904, 1403}));

    // Every trace of the catalogue twice: at most the catalogue once.
    QList<int> all;
    for (const TraceItem *item : store.items())
        all.append(item->id);
    // all + all is 194 ids; the duplicates collapse to the 97 catalogue traces in catalogue order,
    // within maxGroupItems.
    QVERIFY(store.setGroupItems(n, all + all, 6));
    QCOMPARE(store.groupItemIds(n), all);
    QVERIFY(store.groupItemIds(n).size() <= TraceItems::maxGroupItems);

    // Duplicates collapse before the comparison with the default, so 201, 201, 201, 202, 203, 204
    // still equals the Battery default and the group stays unchanged.
    QVERIFY(store.setPreDefinedGroup(QStringLiteral("1,9,201,201,201,202,203,204")));
    QCOMPARE(store.groupItemIds(1), range(201, 204));
    QVERIFY(!store.groupAt(1)->changed);
}

void tst_TraceGroups::entries()
{
    TraceItems store;
    // Each entry is name, position and whether the group is built in; the list opens with a None
    // entry at position -1.
    const QStringList expected = {"None,-1,true",        "PPO2,0,true",
                                  "Battery,1,true",      "Ambient Temperature,2,true",
                                  "Gas Toxicity,3,true", "Decompression,4,true",
                                  "Error Flags,5,true"};
    QCOMPARE(store.preDefinedGroupEntries(), expected);
    QVERIFY(store.userGroupEntries().isEmpty());
    store.addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    // User groups appear only in userGroupEntries, and adding one leaves the built-in list as it
    // was.
    QCOMPARE(store.userGroupEntries(), QStringList {"Mine,6,false"});
    QCOMPARE(store.preDefinedGroupEntries(), expected);
}

void tst_TraceGroups::commaInNames()
{
    TraceItems store;
    // A comma in a name becomes a semicolon whether the name arrives through addGroup, copyGroup
    // or renameGroup, so the name stays one field of the group text.
    const int n = store.addGroup(TraceGroup::UserKind, QStringLiteral("A,B"), -1, 6);
    QVERIFY(store.setGroupItems(n, {101}, 6));
    QCOMPARE(store.groupAt(n)->name, QStringLiteral("A;B"));
    const int copy = store.copyGroup(0, QStringLiteral("x,y,z"));
    QCOMPARE(store.groupAt(copy)->name, QStringLiteral("x;y;z"));
    QCOMPARE(store.renameGroup(copy, QStringLiteral("1,2")), copy);
    QCOMPARE(store.groupAt(copy)->name, QStringLiteral("1;2"));

    // The stored text reads back as the same group.
    TraceItems reread;
    // Feeding one store's group text to another store's addUserGroup rebuilds the same name, unit
    // and ids.
    const int back = reread.addUserGroup(store.groupAt(n)->toString());
    QCOMPARE(reread.groupAt(back)->name, QStringLiteral("A;B"));
    QCOMPARE(reread.groupUnit(back), 6);
    QCOMPARE(reread.groupItemIds(back), QList<int> {101});
}

void tst_TraceGroups::parseGroupEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("preDefined");
    // The entry is read from its end: the last field is the built-in flag, the one before it must
    // be an integer position, and everything ahead of that is the name, commas included and even
    // when empty.
    QTest::newRow("none") << "None,-1,true" << true << "None" << -1 << true;
    QTest::newRow("user") << "Mine,6,false" << true << "Mine" << 6 << false;
    QTest::newRow("comma in name") << "A,B,7,false" << true << "A,B" << 7 << false;
    QTest::newRow("empty name") << ",8,false" << true << "" << 8 << false;
    // Here Mine sits where the position belongs and is not an integer, so parsing fails.
    QTest::newRow("no position") << "Mine,false" << false << "" << 0 << false;
    QTest::newRow("bad position") << "Mine,x,false" << false << "" << 0 << false;
    QTest::newRow("empty") << "" << false << "" << 0 << false;
}

void tst_TraceGroups::parseGroupEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QString name;
    int position = 0;
    bool preDefined = false;
    // The outputs are compared only when parsing succeeds.
    QCOMPARE(TraceItems::parseGroupEntry(entry, &name, &position, &preDefined), ok);
    if (!ok)
        return;
    QTEST(name, "name");
    QTEST(position, "position");
    QTEST(preDefined, "preDefined");
}

void tst_TraceGroups::addCopyRenameRemove()
{
    TraceItems store;
    // User groups take positions 6, 7 and 8 in the order they are added, and copyGroup of a
    // built-in group yields a user group with the same ids.
    QCOMPARE(store.addGroup(TraceGroup::UserKind, QStringLiteral("U1"), -1, 0), 6);
    QCOMPARE(store.copyGroup(5, QStringLiteral("U2")), 7);
    QCOMPARE(store.groupItemIds(7), store.groupItemIds(5));
    QVERIFY(store.groupAt(7)->isUserGroup());
    QCOMPARE(store.addGroup(TraceGroup::UserKind, QStringLiteral("U3"), -1, 0), 8);

    QCOMPARE(store.renameGroup(7, QStringLiteral("Renamed")), 7);
    QCOMPARE(store.groupAt(7)->name, QStringLiteral("Renamed"));
    // Renaming a built-in group returns -1 and keeps its name.
    QCOMPARE(store.renameGroup(0, QStringLiteral("Nope")), -1);
    QCOMPARE(store.groupAt(0)->name, QStringLiteral("PPO2"));

    // Removing a built-in position returns that position and removes nothing, so the count stays
    // 9.
    QCOMPARE(store.removeGroup(2), 2);
    QCOMPARE(store.groupCount(), 9);
    // Removing the last group at 8 returns 7, the new last position; removing 6 returns 6, where
    // the following group, Renamed, has moved.
    QCOMPARE(store.removeGroup(8), 7);
    QCOMPARE(store.groupCount(), 8);
    QCOMPARE(store.removeGroup(6), 6);
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("Renamed"));

    // User groups have no default to restore, and setting their items never marks them changed.
    QVERIFY(!store.setDefaultGroupItems(6));
    QVERIFY(store.setGroupItems(6, {401}, 4));
    QVERIFY(!store.groupAt(6)->changed);
}

void tst_TraceGroups::badPositions()
{
    TraceItems store;
    // -1, 6 (past the built-in groups while no user group exists) and 100 all hit no group:
    // lookups give null, 0 or empty, edits fail with -1 or false, and removeGroup echoes the
    // position.
    for (int n : {-1, 6, 100}) {
        QCOMPARE(store.groupAt(n), nullptr);
        QCOMPARE(store.groupUnit(n), 0);
        QVERIFY(store.groupItemIds(n).isEmpty());
        QCOMPARE(store.copyGroup(n, QStringLiteral("x")), -1);
        QCOMPARE(store.renameGroup(n, QStringLiteral("x")), -1);
        QCOMPARE(store.removeGroup(n), n);
        QVERIFY(!store.setDefaultGroupItems(n));
        QVERIFY(!store.setGroupItems(n, {101}, 6));
    }
    QCOMPARE(store.groupCount(), 6);
}

void tst_TraceGroups::settingsRoundTrip()
{
    // plot supplies the colours and orders that are written; store supplies the groups.
    Catalogue plot;
    TraceItems store;
    QVERIFY(store.setGroupItems(1, {201, 202}, 9));
    QVERIFY(store.setGroupItems(4, {601, 603}, 18));
    const int mine = store.addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 4);
    QVERIFY(store.setGroupItems(mine, {401, 701}, 4));
    const int other = store.addGroup(TraceGroup::UserKind, QStringLiteral("Other"), -1, 0);
    QVERIFY(store.setGroupItems(other, {1403}, 0));
    TraceItems::setItemColour(plot.items, 101, QColor(0x12, 0x34, 0x56));
    TraceItems::setItemOrder(plot.items, 904, 40);

    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        // A stale user key is written first and must not survive: after the write, only the keys
        // of the current groups are present.
        settings.setValue(QStringLiteral("Settings/TraceGroups/User005"), QStringLiteral("Old,6"));
        // The last argument is stored as the secondary trace group position.
        writeTraceSettings(settings, store, plot.items, mine);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    // The exact stored keys and values.
    QSettings stored(settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Settings/Secondary Trace Group")).toInt(), mine);
    stored.beginGroup(QStringLiteral("Settings/TraceGroups"));
    // Only changed built-in groups are written, as PreDefined keys numbered from 000, followed by
    // the user groups as User keys in position order.
    QCOMPARE(stored.childKeys(),
             (QStringList {"PreDefined000", "PreDefined001", "User000", "User001"}));
    QCOMPARE(stored.value("PreDefined000").toString(), QStringLiteral("1,9,201,202"));
    QCOMPARE(stored.value("PreDefined001").toString(), QStringLiteral("4,18,601,603"));
    QCOMPARE(stored.value("User000").toString(), QStringLiteral("Mine,4,401,701"));
    QCOMPARE(stored.value("User001").toString(), QStringLiteral("Other,0,1403"));
    stored.endGroup();
    stored.beginGroup(QStringLiteral("Settings/TraceColours"));
    // Each of the 97 traces gets a colour key, including those left at their default, such as
    // depth at black.
    QCOMPARE(stored.childKeys().size(), 97);
    QCOMPARE(stored.value("101").toString(), QStringLiteral("#123456"));
    QCOMPARE(stored.value("1").toString(), QStringLiteral("#000000"));
    QCOMPARE(stored.value("1403").toString(), QStringLiteral("#2f4f4f"));
    stored.endGroup();
    stored.beginGroup(QStringLiteral("Settings/TraceOrder"));
    QCOMPARE(stored.childKeys().size(), 97);
    QCOMPARE(stored.value("904").toString(), QStringLiteral("40"));
    // 901 is stored at its default order 25 as well.
    QCOMPARE(stored.value("901").toString(), QStringLiteral("25"));
    stored.endGroup();

    // Reading into a fresh catalogue and store rebuilds the same state.
    Catalogue plot2;
    TraceItems store2;
    // -5 is a sentinel that the stored value must overwrite.
    int secondary = -5;
    readTraceSettings(stored, store2, plot2.items, &secondary);
    QCOMPARE(secondary, mine);
    QCOMPARE(store2.groupCount(), store.groupCount());
    for (int n = 0; n < store.groupCount(); ++n) {
        QCOMPARE(store2.groupAt(n)->toString(), store.groupAt(n)->toString());
        // Reading rebuilds the changed flags as well as the group texts.
        QCOMPARE(store2.groupAt(n)->changed, store.groupAt(n)->changed);
    }
    // Items are compared by index, so both catalogues must come from createItems in the same
    // order.
    for (int i = 0; i < plot.items.size(); ++i) {
        QCOMPARE(plot2.items.at(i)->colour, plot.items.at(i)->colour);
        QCOMPARE(plot2.items.at(i)->order, plot.items.at(i)->order);
    }
}

void tst_TraceGroups::settingsOnlyChangedBuiltInGroupsAreWritten()
{
    Catalogue plot;
    TraceItems store;
    // Group 1 is changed and then set back to its default set in another order, and group 3 is set
    // to its default, so neither counts as changed.
    QVERIFY(store.setGroupItems(1, {201, 202}, 9));
    QVERIFY(store.setGroupItems(1, {204, 203, 202, 201}, 9));
    QVERIFY(store.setGroupItems(3, {501, 502, 504}, 11));
    QSettings settings(settingsFile(), QSettings::IniFormat);
    writeTraceSettings(settings, store, plot.items, -1);
    settings.beginGroup(QStringLiteral("Settings/TraceGroups"));
    // With no changed built-in group and no user group, the TraceGroups section stays empty.
    QVERIFY(settings.childKeys().isEmpty());
    settings.endGroup();
    // The secondary position is written even when it is -1.
    QCOMPARE(settings.value(QStringLiteral("Settings/Secondary Trace Group")).toInt(), -1);
}

void tst_TraceGroups::settingsReadMalformed()
{
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Settings/TraceGroups"));
        // Reading applies the same parsing as setPreDefinedGroup: 205 and 9999 drop out and group
        // 2 stays at its default.
        settings.setValue("PreDefined000", "2,4,401,205,9999");
        // The single-field and empty texts are rejected and change no group.
        settings.setValue("PreDefined001", "5");
        settings.setValue("PreDefined002", "");
        settings.setValue("predefined003", "0,6,101"); // not "PreDefined": a user group "0"
        // B in the unit field reads as 0 and 6 names no trace, so this becomes user group A with
        // unit 0, holding only 101.
        settings.setValue("User000", "A,B,6,101");
        // A single field adds no group.
        settings.setValue("User001", "Solo");
        settings.setValue("User002", "Dup,6,101,101,102,101");
        settings.endGroup();
        settings.setValue("Settings/TraceColours/101", "not a colour");
        settings.setValue("Settings/TraceColours/102", "");
        settings.setValue("Settings/TraceColours/5", "#ff0000");
        settings.setValue("Settings/TraceOrder/103", "x");
        settings.setValue("Settings/TraceOrder/5", "4");
        // A secondary position past every group is still read back as stored.
        settings.setValue("Settings/Secondary Trace Group", 42);
    }
    Catalogue plot;
    TraceItems store;
    int secondary = 0;
    QSettings settings(settingsFile(), QSettings::IniFormat);
    readTraceSettings(settings, store, plot.items, &secondary);

    // The secondary value comes back as 42 even though no group sits at that position.
    QCOMPARE(secondary, 42);
    QCOMPARE(store.groupAt(secondary), nullptr);
    QCOMPARE(store.groupItemIds(2), QList<int> {401});
    QVERIFY(!store.groupAt(2)->changed);
    // The rejected text for group 5 leaves all 24 error flags in place.
    QCOMPARE(store.groupItemIds(5).size(), 24);
    // Keys sorted: "PreDefined..." < "User..." < "predefined...".
    QCOMPARE(store.groupCount(), 9);
    QCOMPARE(store.groupAt(6)->name, QStringLiteral("A"));
    QCOMPARE(store.groupUnit(6), 0);
    QCOMPARE(store.groupItemIds(6), QList<int> {101});
    QCOMPARE(store.groupAt(7)->name, QStringLiteral("Dup"));
    QCOMPARE(store.groupItemIds(7), (QList<int> {101, 102}));
    QCOMPARE(store.groupAt(8)->name, QStringLiteral("0"));
    QCOMPARE(store.groupItemIds(8), QList<int> {101});

    // A value that is no colour name leaves 101 with an invalid colour.
    QVERIFY(!TraceItems::itemColour(plot.items, 101).isValid());
    // An empty value leaves 102 at its default colour.
    QCOMPARE(TraceItems::itemColour(plot.items, 102), QColor(0xFF00FF));
    // A non-numeric order reads as 0.
    QCOMPARE(TraceItems::itemOrder(plot.items, 103), 0);
}

QTEST_GUILESS_MAIN(tst_TraceGroups)
#include "tst_tracegroups.moc"
