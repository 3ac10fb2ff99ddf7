/*
 * Checks the device catalogue against an expected copy typed into this file. expectedCatalogue
 * gives each device's name, id, memory ranges and items in catalogue order, and the data-driven
 * slots turn each entry into a row. Each row test builds a fresh DeviceList and compares every
 * lookup with those tables. Other tests build a bare DeviceRecord to probe its limits: five ranges
 * per kind, twenty items and end addresses that must fit an int. Misses are detected by priming
 * the out arguments with untouched values and checking those values survive. Two lookups run
 * during static initialisation and are checked later against GlobalDeviceList.
 */
#include "core/devicelist.h"
#include "core/devicerecord.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <vector>

// The expected catalogue is typed here from the device documentation, independently of the
// tables in devicelist.cpp, and checked through the public lookups.

namespace {

// One contiguous address span of a memory kind; first and last are both inclusive, so {eeprom,
// 0x0, 0x3FF} covers 0x400 bytes.
struct Range
{
    int kind;
    int first;
    int last;
};

// An expected item as stored; last is typed in and must equal start + length - 1, e.g. 0x4100 +
// 0x1BF00 - 1 = 0x1FFFF for the mono display's item 4.
struct Item
{
    int id;
    int kind;
    int start;
    int length;
    int last;
};

using Ranges = std::vector<Range>;
using Items = std::vector<Item>;

// Kind numbers as the tests pass them to AddRange and GetMemoryRange; 0 has no name here but is
// still a valid slot, and kindSlots makes 0..6 the accepted kinds.
constexpr int flash = 1, eeprom = 2, ram = 3, config = 4, buffer = 5, profile = 6;

// A value no lookup ever writes, to show that a miss leaves its out arguments alone.
constexpr int untouched = -12345;
// The quint8 counterpart of untouched, for the kind out argument of FindItem and
// GetItemMemoryKind.
constexpr quint8 untouchedKind = 0xEE;

const Ranges monoDisplayRanges = {
    {flash, 0x0, 0x1FFFF}, {flash, 0x200000, 0x200007}, {flash, 0x300000, 0x3FFFFF},
    {eeprom, 0x0, 0x3FF},  {ram, 0x0, 0xFFF},           {config, 0x300000, 0x30000D},
    {buffer, 0x0, 0xFF},
};

const Ranges colourDisplayRanges = {
    {flash, 0x000000, 0x01FFFF}, {flash, 0x200000, 0x200007}, {flash, 0x300000, 0x3FFFFF},
    {eeprom, 0x000, 0x3FF},      {ram, 0x000, 0xFFF},         {config, 0x300000, 0x30000D},
    {buffer, 0x00, 0xFF},        {profile, 0x0, 0x1FFFFFF},
};

const Ranges controllerRanges = {
    {flash, 0x0, 0x7FFF}, {flash, 0x200000, 0x200007}, {flash, 0x3FFFFE, 0x3FFFFF},
    {eeprom, 0x0, 0xFF},  {ram, 0x0, 0xFFF},           {config, 0x300000, 0x30000D},
    {buffer, 0x0, 0x100},
};

const Ranges ateProcessorRanges = {
    {flash, 0x0, 0x1FFFF}, {flash, 0x200000, 0x200007}, {flash, 0x3FFFFE, 0x3FFFFF},
    {eeprom, 0x0, 0x3FF},  {ram, 0x0, 0xFFF},           {config, 0x300000, 0x30000D},
    {buffer, 0x0, 0xFF},
};

const Ranges co2SensorRanges = {
    {flash, 0x0, 0x3FFF}, {flash, 0x200000, 0x200007}, {flash, 0x3FFFFE, 0x3FFFFF},
    {eeprom, 0x0, 0xFF},  {ram, 0x0, 0xFFF},           {config, 0x300000, 0x30000D},
    {buffer, 0x0, 0xFF},
};

// Shared by each catalogue entry that has only a 256-byte buffer (0x0..0xFF inclusive) and no
// items.
const Ranges bufferOnly = {{buffer, 0x0, 0xFF}};

// Items in the order they are added, with the last address as documented (not computed).
// clang-format off
const Items monoDisplayItems = {
    { 0, flash,   0x4000,   0x40,      0x403F},
    { 1, flash,   0x4040,   0x40,      0x407F},
    { 2, flash,   0x4080,   0x40,      0x40BF},
    { 3, flash,   0x40C0,   0x40,      0x40FF},
    { 4, flash,   0x4100,   0x1BF00,   0x1FFFF},
    { 6, flash,   0x4100,   0xBF00,    0xFFFF},
    { 7, flash,   0x200000, 0x8,       0x200007},
    {18, flash,   0x20,     0x10,      0x2F},
    { 8, eeprom,  0x0,      0x400,     0x3FF},
    {13, flash,   0x10000,  0x10000,   0x1FFFF},
    {16, flash,   0x3FFFFE, 0x2,       0x3FFFFF},
};

const Items colourDisplayItems = {
    {15, flash,   0x1000,   0x80,      0x107F},
    { 0, flash,   0x1080,   0x80,      0x10FF},
    { 1, flash,   0x1100,   0x80,      0x117F},
    { 2, flash,   0x1180,   0x80,      0x11FF},
    { 3, flash,   0x1200,   0x80,      0x127F},
    { 5, flash,   0x1380,   0x80,      0x13FF},
    { 4, flash,   0x1000,   0x1F000,   0x1FFFF},
    { 6, flash,   0x1000,   0x1F000,   0x1FFFF},
    {14, flash,   0x1400,   0x4200,    0x55FF},
    { 7, flash,   0x200000, 0x8,       0x200007},
    {18, flash,   0x20,     0x10,      0x2F},
    { 8, eeprom,  0x0,      0x100,     0xFF},
    { 9, eeprom,  0x120,    0x2E0,     0x3FF},
    {10, eeprom,  0x100,    0x300,     0x3FF},
    {12, eeprom,  0x100,    0x20,      0x11F},
    {11, profile, 0x0,      0x10000,   0xFFFF},
    {13, profile, 0x10000,  0x1FF0000, 0x1FFFFFF},
    {16, flash,   0x3FFFFE, 0x2,       0x3FFFFF},
};

// C1 and C2 both point at this table and at controllerRanges, so their rows check the same answers
// under different ids.
const Items controllerItems = {
    { 0, flash,   0x2000,   0x40,      0x203F},
    { 1, flash,   0x2040,   0x40,      0x207F},
    { 2, flash,   0x2080,   0x40,      0x20BF},
    { 3, flash,   0x20C0,   0x40,      0x20FF},
    { 4, flash,   0x2100,   0x2700,    0x47FF},
    { 7, flash,   0x200000, 0x8,       0x200007},
    {18, flash,   0x20,     0x10,      0x2F},
    { 8, eeprom,  0x0,      0x100,     0xFF},
    {13, flash,   0x4800,   0x3800,    0x7FFF},
    {16, flash,   0x3FFFFE, 0x2,       0x3FFFFF},
};

const Items ateProcessorItems = {
    { 4, flash,   0x2100,   0xDF00,    0xFFFF},
};

const Items co2SensorItems = {
    { 4, flash,   0x800,    0x3800,    0x3FFF},
    { 7, flash,   0x200000, 0x8,       0x200007},
    {16, flash,   0x3FFFFE, 0x2,       0x3FFFFF},
};
// clang-format on

struct Device
{
    const char *name;
    int id;
    const Ranges *ranges;
    const Items *items;
};

// The empty item list for buffer-only devices, so items() expects itemCount 0 and every probed id
// to miss.
const Items none;

// Order matters: catalogueOrder expects IndexOfDevice to return each entry's position here, e.g.
// 0x00 at 22 and 0x80 at 6.
const Device expectedCatalogue[] = {
    {"Display", 0xB0, &monoDisplayRanges, &monoDisplayItems},
    {"Display - Colour", 0xBC, &colourDisplayRanges, &colourDisplayItems},
    {"C1", 0xB2, &controllerRanges, &controllerItems},
    {"C2", 0xB4, &controllerRanges, &controllerItems},
    {"RTC", 0xA2, &bufferOnly, &none},
    {"T0", 0x90, &bufferOnly, &none},
    {"T1", 0x80, &bufferOnly, &none},
    {"T2", 0x92, &bufferOnly, &none},
    {"T3", 0x94, &bufferOnly, &none},
    {"T4", 0x96, &bufferOnly, &none},
    {"T5", 0x98, &bufferOnly, &none},
    {"T6", 0x9A, &bufferOnly, &none},
    {"T7", 0x9C, &bufferOnly, &none},
    {"T8", 0x9E, &bufferOnly, &none},
    {"ATE Processor", 0xBE, &ateProcessorRanges, &ateProcessorItems},
    {"ATE Sensor Pots", 0x58, &bufferOnly, &none},
    {"ATE Battery Pots", 0x5A, &bufferOnly, &none},
    {"ATE Dig I/O 1", 0x40, &bufferOnly, &none},
    {"ATE Dig I/O 2", 0x42, &bufferOnly, &none},
    {"ATE Dig I/O 3", 0x44, &bufferOnly, &none},
    {"CO2 Sensor", 0xB6, &co2SensorRanges, &co2SensorItems},
    {"Compass", 0x3A, &bufferOnly, &none},
    {"User Defined", 0x00, &bufferOnly, &none},
};

// Must equal the number of entries in expectedCatalogue, since every catalogueOrder row checks
// deviceCount against it.
constexpr int expectedDeviceCount = 23;
// Kinds 0..6 are valid; 7 is the first one refused.
constexpr int kindSlots = 7;
// Five ranges per kind, so index 5 is the first that misses.
constexpr int rangeSlots = 5;
constexpr int maxItems = 20;
// Above every listed item id (the highest is 18), so ids 19..40 must all miss, as must -1.
constexpr int highestItemIdProbed = 40;

// Read before main: the catalogue must already be built when another file's static initialiser
// uses it, whatever order the linker gives the object files.
const int colourDisplayIndexAtStartup = GlobalDeviceList.IndexOfDevice(0xBC);
// Primed so that a lookup returning true without writing is still caught by the later comparison
// with 0x200000.
int co2CodeVersionStartAtStartup = untouched;
const bool co2LookupAtStartup
    = GlobalDeviceList.GetItemStart(0xB6, 7, co2CodeVersionStartAtStartup);

// Every answer a catalogue gives, as text, so that two catalogues can be compared whole.
QStringList everyAnswer(const DeviceList &list)
{
    QStringList answers;
    for (int i = 0; i < list.deviceCount(); ++i) {
        const DeviceRecord *record = list.record(i);
        const int id = record->deviceId();
        // Index, name and id come first, so a reordered or renamed catalogue differs even when its
        // lookups agree.
        answers << QStringLiteral("%1 %2 %3").arg(i).arg(record->name()).arg(id);
        // Kinds -1..7 and indices -1..5 run one past each end of the valid slots, so misses are
        // compared too; a miss that wrote its outputs shows as numbers other than untouched.
        for (int kind = -1; kind <= kindSlots; ++kind) {
            for (int index = -1; index <= rangeSlots; ++index) {
                int first = untouched, last = untouched;
                const bool ok = list.GetMemoryRange(id, kind, index, first, last);
                answers << QStringLiteral("R %1 %2 %3 %4 %5")
                               .arg(kind)
                               .arg(index)
                               .arg(ok)
                               .arg(first)
                               .arg(last);
            }
        }
        // Item ids -1..40 are probed, hits and misses alike, with the out arguments primed the
        // same way.
        for (int item = -1; item <= highestItemIdProbed; ++item) {
            quint8 kind = untouchedKind;
            int start = untouched, length = untouched;
            const bool ok = list.FindItem(id, item, kind, start, length);
            answers << QStringLiteral("I %1 %2 %3 %4 %5")
                           .arg(item)
                           .arg(ok)
                           .arg(kind)
                           .arg(start)
                           .arg(length);
        }
    }
    return answers;
}

} // namespace

// Lets a data column carry a pointer into expectedCatalogue; the array is static, so the pointers
// stay valid for every row.
Q_DECLARE_METATYPE(const Device *)

class tst_DeviceList : public QObject
{
    Q_OBJECT

private slots:
    void catalogueOrder_data();
    void catalogueOrder();
    void memoryRanges_data();
    void memoryRanges();
    void items_data();
    void items();
    void missedLookupsLeaveOutputsUntouched_data();
    void missedLookupsLeaveOutputsUntouched();
    void documentedExamples();
    void idComparisonUsesTheWholeInteger();

    void recordRefusesASixthRangeAndBadKinds();
    void recordRefusesATwentyFirstItem();
    void recordRefusesItemsWhoseEndOverflows_data();
    void recordRefusesItemsWhoseEndOverflows();
    void clearItemsForgetsEveryItem();
    void firstItemOfAnIdAnswers();

    void globalInstanceExistsBeforeMainAndEqualsAPrivateOne();
    void isAQObjectWithItsOwnMetaObject();
};

// One row per device, named after it; the index column is the entry's position in
// expectedCatalogue.
void tst_DeviceList::catalogueOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceId");
    int index = 0;
    for (const Device &device : expectedCatalogue) {
        QTest::newRow(device.name) << index << QString::fromLatin1(device.name) << device.id;
        ++index;
    }
}

void tst_DeviceList::catalogueOrder()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, deviceId);
    // Each row builds its own list, so no state carries over between rows or from
    // GlobalDeviceList.
    const DeviceList list;
    // The count is checked in every row, so a missing or extra device fails even when the
    // looked-up ones match.
    QCOMPARE(list.deviceCount(), expectedDeviceCount);
    QCOMPARE(list.IndexOfDevice(deviceId), index);
    const DeviceRecord *record = list.record(index);
    QVERIFY(record);
    QCOMPARE(record->name(), name);
    QCOMPARE(record->deviceId(), deviceId);
}

void tst_DeviceList::memoryRanges_data()
{
    QTest::addColumn<const Device *>("device");
    for (const Device &device : expectedCatalogue)
        QTest::newRow(device.name) << &device;
}

void tst_DeviceList::memoryRanges()
{
    QFETCH(const Device *, device);
    const DeviceList list;
    // If IndexOfDevice returns -1, record() gives nullptr, and the QVERIFY turns that into a
    // failure instead of a crash.
    const DeviceRecord *record = list.record(list.IndexOfDevice(device->id));
    QVERIFY(record);

    // Every slot of every kind: the listed ranges in the order they were added, every other slot
    // of a valid kind and index reading as 0-0 with success.
    for (int kind = 0; kind < kindSlots; ++kind) {
        Ranges ofKind;
        // copy_if keeps the table's order, so the nth range of a kind here must be the nth one
        // added to the record.
        std::copy_if(device->ranges->begin(), device->ranges->end(), std::back_inserter(ofKind),
                     [kind](const Range &r) { return r.kind == kind; });
        QCOMPARE(record->rangeCount(kind), int(ofKind.size()));
        for (int index = 0; index < rangeSlots; ++index) {
            // Unused slots of a valid kind must succeed with 0..0; e.g. the mono display has no
            // profile range, yet kind 6 index 0 reads 0-0.
            const Range expected = index < int(ofKind.size()) ? ofKind[index] : Range {kind, 0, 0};
            int first = untouched, last = untouched;
            QVERIFY2(list.GetMemoryRange(device->id, kind, index, first, last),
                     qPrintable(QStringLiteral("kind %1 index %2").arg(kind).arg(index)));
            QCOMPARE(first, expected.first);
            QCOMPARE(last, expected.last);
        }
    }
}

void tst_DeviceList::items_data()
{
    // Both tests take the same device column, so they share the rows.
    memoryRanges_data();
}

void tst_DeviceList::items()
{
    QFETCH(const Device *, device);
    const DeviceList list;
    const DeviceRecord *record = list.record(list.IndexOfDevice(device->id));
    QVERIFY(record);
    const Items &expected = *device->items;

    QCOMPARE(record->itemCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        const Item &e = expected[i];
        // itemAt(i) must return the items in the order they were added, which is the table order.
        const DeviceItem stored = record->itemAt(i);
        QCOMPARE(stored.itemId, e.id);
        QVERIFY(stored.set);

        quint8 kind = untouchedKind;
        int start = untouched, length = untouched;
        QVERIFY(list.FindItem(device->id, e.id, kind, start, length));
        QCOMPARE(int(kind), e.kind);
        QCOMPARE(start, e.start);
        QCOMPARE(length, e.length);

        int first = untouched, last = untouched;
        // GetItemRange's last is start + length - 1, compared with the typed last, so a wrong
        // stored length is caught a second time.
        QVERIFY(list.GetItemRange(device->id, e.id, first, last));
        QCOMPARE(first, e.start);
        QCOMPARE(last, e.last);

        kind = untouchedKind;
        QVERIFY(list.GetItemMemoryKind(device->id, e.id, kind));
        QCOMPARE(int(kind), e.kind);

        start = untouched;
        QVERIFY(list.GetItemStart(device->id, e.id, start));
        QCOMPARE(start, e.start);
    }

    // Every other id misses.
    for (int id = -1; id <= highestItemIdProbed; ++id) {
        // listed tells whether any expected item has this id; hits were checked above, so only
        // misses have their outputs checked here.
        const bool listed = std::any_of(expected.begin(), expected.end(),
                                        [id](const Item &e) { return e.id == id; });
        quint8 kind = untouchedKind;
        int start = untouched, length = untouched;
        QCOMPARE(list.FindItem(device->id, id, kind, start, length), listed);
        if (!listed) {
            QCOMPARE(kind, untouchedKind);
            QCOMPARE(start, untouched);
            QCOMPARE(length, untouched);
        }
    }
}

// itemExists and rangeExists say which lookup the row expects to hit; only the lookups marked
// false are run.
void tst_DeviceList::missedLookupsLeaveOutputsUntouched_data()
{
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("itemId");
    QTest::addColumn<int>("memoryKind");
    QTest::addColumn<int>("rangeIndex");
    QTest::addColumn<bool>("itemExists");
    QTest::addColumn<bool>("rangeExists");

    // 0xB8 is absent from expectedCatalogue, so both lookups miss.
    QTest::newRow("Bridge is not catalogued") << 0xB8 << 0 << flash << 0 << false << false;
    QTest::newRow("negative device id") << -1 << 0 << flash << 0 << false << false;
    QTest::newRow("id beyond a byte") << 0x1B0 << 0 << flash << 0 << false << false;
    QTest::newRow("mono display has no item 10") << 0xB0 << 10 << flash << 0 << false << true;
    QTest::newRow("colour display has no item 17") << 0xBC << 17 << flash << 0 << false << true;
    QTest::newRow("buffer-only device has no items") << 0xA2 << 0 << buffer << 0 << false << true;
    QTest::newRow("negative item id") << 0xB2 << -1 << flash << 0 << false << true;
    // Kinds 7 and -1 lie outside 0..6, so only the range lookup misses; item 0 of the mono display
    // exists.
    QTest::newRow("kind 7") << 0xB0 << 0 << 7 << 0 << true << false;
    QTest::newRow("kind -1") << 0xB0 << 0 << -1 << 0 << true << false;
    QTest::newRow("kind far out") << 0xBC << 0 << INT_MAX << 0 << true << false;
    QTest::newRow("range index 5") << 0xB0 << 0 << flash << 5 << true << false;
    QTest::newRow("range index -1") << 0xB0 << 0 << flash << -1 << true << false;
    QTest::newRow("range index far out") << 0xBC << 0 << profile << INT_MIN << true << false;
}

void tst_DeviceList::missedLookupsLeaveOutputsUntouched()
{
    QFETCH(int, deviceId);
    QFETCH(int, itemId);
    QFETCH(int, memoryKind);
    QFETCH(int, rangeIndex);
    QFETCH(bool, itemExists);
    QFETCH(bool, rangeExists);
    const DeviceList list;

    if (!rangeExists) {
        int first = untouched, last = untouched;
        QVERIFY(!list.GetMemoryRange(deviceId, memoryKind, rangeIndex, first, last));
        QCOMPARE(first, untouched);
        QCOMPARE(last, untouched);
    }
    if (!itemExists) {
        quint8 kind = untouchedKind;
        int start = untouched, length = untouched;
        QVERIFY(!list.FindItem(deviceId, itemId, kind, start, length));
        // Each item lookup is asked in turn with the same primed outputs, so any one of them that
        // writes on a miss fails the comparisons below.
        QVERIFY(!list.GetItemMemoryKind(deviceId, itemId, kind));
        QVERIFY(!list.GetItemStart(deviceId, itemId, start));
        QCOMPARE(kind, untouchedKind);
        QCOMPARE(start, untouched);
        QCOMPARE(length, untouched);
        int first = untouched, last = untouched;
        QVERIFY(!list.GetItemRange(deviceId, itemId, first, last));
        QCOMPARE(first, untouched);
        QCOMPARE(last, untouched);
    }
    // Guards the table: a row with both flags true would test nothing.
    QVERIFY(!itemExists || !rangeExists);
}

void tst_DeviceList::documentedExamples()
{
    const DeviceList list;
    // User Defined is last in the catalogue and has id 0, so a zero id still finds a device; 0xB8
    // finds none.
    QCOMPARE(list.IndexOfDevice(0x00), 22);
    QCOMPARE(list.IndexOfDevice(0xB8), -1);

    int first = untouched, last = untouched;
    // The colour display's item 13 lies in profile memory: 0x10000 + 0x1FF0000 - 1 = 0x1FFFFFF.
    // The same id on the mono display is flash ending at 0x1FFFF, so items belong to their device.
    QVERIFY(list.GetItemRange(0xBC, 13, first, last));
    QCOMPARE(first, 0x10000);
    QCOMPARE(last, 0x1FFFFFF);
    QVERIFY(list.GetItemRange(0xB0, 13, first, last));
    QCOMPARE(first, 0x10000);
    QCOMPARE(last, 0x1FFFF);

    QVERIFY(list.GetMemoryRange(0xBC, profile, 0, first, last));
    QCOMPARE(first, 0x0);
    QCOMPARE(last, 0x1FFFFFF);
    // Reset so that the zeros below come from the call and not from the previous answer.
    first = last = untouched;
    // The mono display has no profile range, yet a valid kind and index still answer 0-0 with
    // success.
    QVERIFY(list.GetMemoryRange(0xB0, profile, 0, first, last));
    QCOMPARE(first, 0);
    QCOMPARE(last, 0);

    quint8 kind = 0;
    int start = 0, length = 0;
    QVERIFY(list.FindItem(0xB6, 16, kind, start, length));
    QCOMPARE(kind, MemoryKind::Flash);
    QCOMPARE(start, 0x3FFFFE);
    QCOMPARE(length, 2);
    // Reuses start from FindItem; GetItemStart must overwrite it with 0x2100.
    QVERIFY(list.GetItemStart(0xB2, 4, start));
    QCOMPARE(start, 0x2100);

    // A controller's log data, as the memory-block checks look for it.
    QVERIFY(list.FindItem(0xB2, 13, kind, start, length));
    QCOMPARE(kind, MemoryKind::Flash);
    QCOMPARE(start, 0x4800);
}

void tst_DeviceList::idComparisonUsesTheWholeInteger()
{
    const DeviceList list;
    // 0x1B0 and 0x100 share their low byte with 0xB0 and 0x00 but are different ids.
    QCOMPARE(list.IndexOfDevice(0x1B0), -1);
    QCOMPARE(list.IndexOfDevice(0x100), -1);
    // 0x80 is found at T1's position 6, so matching on the whole int still finds ordinary ids.
    QCOMPARE(list.IndexOfDevice(0x80), 6);
    // Indices outside 0..22 give nullptr instead of a record.
    QCOMPARE(list.record(-1), nullptr);
    QCOMPARE(list.record(expectedDeviceCount), nullptr);
}

void tst_DeviceList::recordRefusesASixthRangeAndBadKinds()
{
    DeviceRecord record(QStringLiteral("Test"), 0x10);
    // Fills ram with five ranges i*0x100..i*0x100+0xFF, e.g. 0x400..0x4FF for i = 4.
    for (int i = 0; i < rangeSlots; ++i)
        QVERIFY(record.AddRange(ram, 0x100 * i, 0x100 * i + 0xFF));
    // A sixth range of the same kind is refused, and the loop below shows that the five stored
    // ones are unchanged.
    QVERIFY(!record.AddRange(ram, 0x9000, 0x9FFF));
    QVERIFY(!record.AddRange(-1, 0, 1));
    QVERIFY(!record.AddRange(kindSlots, 0, 1));
    QCOMPARE(record.rangeCount(ram), rangeSlots);
    // An out-of-range kind counts zero rather than failing.
    QCOMPARE(record.rangeCount(kindSlots), 0);
    for (int i = 0; i < rangeSlots; ++i) {
        int first = untouched, last = untouched;
        QVERIFY(record.GetRange(ram, i, first, last));
        QCOMPARE(first, 0x100 * i);
        QCOMPARE(last, 0x100 * i + 0xFF);
    }
    // Kind 0 is a slot of its own and takes ranges.
    QVERIFY(record.AddRange(0, 1, 2));
    QCOMPARE(record.rangeCount(0), 1);
}

void tst_DeviceList::recordRefusesATwentyFirstItem()
{
    DeviceRecord record(QStringLiteral("Test"), 0x10);
    // Twenty items with ids 0..19, starting at 0x00, 0x10, up to 0x130.
    for (int i = 0; i < maxItems; ++i)
        QVERIFY(record.AddItem(i, MemoryKind::Eeprom, i * 0x10, 0x10));
    // The twenty-first is refused even though its id and kind are new, so the limit is on the
    // total count.
    QVERIFY(!record.AddItem(maxItems, MemoryKind::Flash, 0x5000, 0x10));
    QCOMPARE(record.itemCount(), maxItems);
    int start = untouched;
    QVERIFY(!record.GetItemStart(maxItems, start));
    QCOMPARE(start, untouched);
    QVERIFY(record.GetItemStart(maxItems - 1, start));
    // Item 19 starts at 19 * 0x10 = 0x130.
    QCOMPARE(start, (maxItems - 1) * 0x10);
    // An index past the stored items reads as an unset item.
    QCOMPARE(record.itemAt(maxItems).set, false);
}

void tst_DeviceList::recordRefusesItemsWhoseEndOverflows_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    // Acceptance needs start >= 0, length >= 0 and start + length - 1 within int: INT_MAX - 9 + 10
    // - 1 is INT_MAX, and one more byte overflows.
    QTest::newRow("ends at INT_MAX") << INT_MAX - 9 << 10 << true;
    QTest::newRow("ends past INT_MAX") << INT_MAX - 9 << 11 << false;
    // 0 + INT_MAX - 1 = INT_MAX - 1, which fits.
    QTest::newRow("whole int range") << 0 << INT_MAX << true;
    QTest::newRow("one byte at INT_MAX") << INT_MAX << 1 << true;
    // Empty item: last = 0x100 - 1 = 0xFF, one below start, and it is still accepted.
    QTest::newRow("empty item") << 0x100 << 0 << true;
    QTest::newRow("negative length") << 0x100 << -1 << false;
    QTest::newRow("negative start") << -1 << 0x10 << false;
    // INT_MAX + INT_MAX - 1 overflows.
    QTest::newRow("both extreme") << INT_MAX << INT_MAX << false;
}

void tst_DeviceList::recordRefusesItemsWhoseEndOverflows()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    DeviceRecord record(QStringLiteral("Test"), 0x10);
    QCOMPARE(record.AddItem(3, MemoryKind::Flash, start, length), accepted);
    QCOMPARE(record.itemCount(), accepted ? 1 : 0);
    int first = untouched, last = untouched;
    QCOMPARE(record.GetItemRange(3, first, last), accepted);
    if (accepted) {
        QCOMPARE(first, start);
        // Computed in qint64 so the expected value itself cannot overflow in the rows near
        // INT_MAX.
        QCOMPARE(qint64(last), qint64(start) + length - 1);
    }
}

void tst_DeviceList::clearItemsForgetsEveryItem()
{
    DeviceRecord record(QStringLiteral("Test"), 0x10);
    for (int i = 0; i < 5; ++i)
        QVERIFY(record.AddItem(i, MemoryKind::Flash, 0x1000 + i, 1));
    // A range added before clearing checks that ClearItems touches only items.
    QVERIFY(record.AddRange(flash, 0, 0xFFF));
    record.ClearItems();
    QCOMPARE(record.itemCount(), 0);
    for (int i = 0; i < maxItems; ++i) {
        quint8 kind = untouchedKind;
        int start = untouched, length = untouched;
        QVERIFY(!record.FindItem(i, kind, start, length));
        QCOMPARE(start, untouched);
    }
    // Ranges are not items and survive.
    int first = untouched, last = untouched;
    QVERIFY(record.GetRange(flash, 0, first, last));
    QCOMPARE(last, 0xFFF);
    // The record takes a full set of items again.
    for (int i = 0; i < maxItems; ++i)
        QVERIFY(record.AddItem(i, MemoryKind::Ram, i, 1));
}

void tst_DeviceList::firstItemOfAnIdAnswers()
{
    DeviceRecord record(QStringLiteral("Test"), 0x10);
    // Duplicate ids are accepted; FindItem answers with the first one added, the flash item.
    QVERIFY(record.AddItem(5, MemoryKind::Flash, 0x100, 0x10));
    QVERIFY(record.AddItem(5, MemoryKind::Eeprom, 0x200, 0x20));
    quint8 kind = 0;
    int start = 0, length = 0;
    QVERIFY(record.FindItem(5, kind, start, length));
    QCOMPARE(kind, MemoryKind::Flash);
    QCOMPARE(start, 0x100);
    QCOMPARE(length, 0x10);
}

void tst_DeviceList::globalInstanceExistsBeforeMainAndEqualsAPrivateOne()
{
    // These values were taken during static initialisation; matching the expected answers shows
    // the global catalogue was already complete then.
    QCOMPARE(colourDisplayIndexAtStartup, 1);
    QVERIFY(co2LookupAtStartup);
    QCOMPARE(co2CodeVersionStartAtStartup, 0x200000);

    QCOMPARE(GlobalDeviceList.deviceCount(), expectedDeviceCount);
    QCOMPARE(GlobalDeviceList.parent(), nullptr);
    const DeviceList privateList;
    // everyAnswer covers every device, slot and probed item, so any difference between the global
    // list and a fresh one fails here.
    QCOMPARE(everyAnswer(GlobalDeviceList), everyAnswer(privateList));
}

void tst_DeviceList::isAQObjectWithItsOwnMetaObject()
{
    QObject owner;
    // owned is declared after owner, so it is destroyed first and leaves owner's children; the
    // reverse order would have owner delete a stack object.
    const DeviceList owned(&owner);
    QCOMPARE(owned.parent(), &owner);
    QCOMPARE(owner.children().size(), 1);
    // className shows that DeviceList has its own meta-object, and qobject_cast on the child list
    // finds it.
    QCOMPARE(owned.metaObject()->className(), "DeviceList");
    QCOMPARE(qobject_cast<const DeviceList *>(owner.children().first()), &owned);
    QCOMPARE(owned.IndexOfDevice(0xB6), 20);
}

QTEST_GUILESS_MAIN(tst_DeviceList)
#include "tst_devicelist.moc"
