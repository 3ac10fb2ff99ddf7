/*
 * Builds the chart's trace catalogue from a static table and keeps the store of trace groups that
 * point into it. createItems turns each table row into a heap TraceItem, then the store
 * constructor creates one built-in group per default definition and fills it by id through
 * fillGroup. Groups sit in one list addressed by position: built-in groups come first, and user
 * groups are added, copied, renamed and removed after them. Groups go to and from the settings as
 * comma-separated texts, and to the options list as name,position,flag entries that
 * parseGroupEntry reads back. The store owns both groups and items.
 */
#include "diveview/traceitems.h"

#include "diveview/tracegroup.h"
#include "diveview/traceitem.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace {

// Context of the TR-marked texts below; translate() must be called with this same context to find
// them.
constexpr char traceItemsContext[] = "TraceItems";

// Colours a catalogue row picks by index 0..9.
const QRgb palette[] = {0x00FFFF, 0xFF00FF, 0x0000FF, 0xFF0000, 0x00FF00,
                        0x008000, 0x800000, 0xCD853F, 0x2F4F4F, 0xFFFF00};
// Marks a row drawn in black instead of a palette colour.
constexpr int black = -1;

// Start value of unitRange's floor; it remains when no item of the unit exists, and a found item's
// floor replaces it only when smaller.
constexpr double noFloor = 999999.0;

// One trace of the catalogue. Rows are in the order of creation, which is also the order that
// unitRange() searches, the chart options list and the settings are written in.
struct CatalogueRow
{
    int id;
    const char *name;
    int kind;
    int category;
    int unitType;
    int decimals;
    double axisFloor;
    bool fixedRange;
    double rangeLow;
    double rangeHigh;
    bool hidden;
    bool perController;
    int colour; // palette index, or black
    int order;
    int flagTiming;
    // Whether name is a translation source; untranslated names are shown exactly as written.
    bool translated;
};

// Row for a value or depth-axis trace: it is never per controller and its flag timing is 1.
constexpr CatalogueRow value(int id, const char *name, int kind, int category, int unitType,
                             int decimals, double floor, bool fixed, double low, double high,
                             bool hidden, int colour, int order, bool translated = true)
{
    return {id,  name, kind,   category, unitType, decimals, floor, fixed,
            low, high, hidden, false,    colour,   order,    1,     translated};
}

// Row for a flag trace: kind 3, unit type 0, range 0..1, and a name that is never translated.
constexpr CatalogueRow flag(int id, const char *name, int category, bool perController, bool hidden,
                            int colour, int order, int flagTiming)
{
    return {id,  name, 3,      category,      0,      0,     0.0,        false,
            0.0, 1.0,  hidden, perController, colour, order, flagTiming, false};
}

// Marks a name for translation in the TraceItems context without translating it here.
#define TR(text) QT_TRANSLATE_NOOP("TraceItems", text)

// Short constants keep the wide table rows readable.
constexpr bool H = true; // hidden
constexpr bool V = false; // offered in the chart options
constexpr bool PC = true; // per controller
constexpr bool SC = false;

// Each id appears once, since catalogueRow and findItem return the first match. Error flags are
// listed in display order rather than id order; their order field counts up 0..29 while the colour
// index cycles through the ten palette entries.
const CatalogueRow catalogue[] = {
    value(1, TR("Depth"), 2, 0, 2, 1, 0, false, 0, 1, V, black, 0),

    value(101, TR("PPO2 - Setpoint"), 1, 100, 6, 2, 0, false, 0, 1, V, 0, 0),
    value(102, TR("PPO2 - C1 Cell 1"), 1, 100, 6, 2, 0, false, 0, 1, V, 1, 1),
    value(103, TR("PPO2 - C1 Cell 2"), 1, 100, 6, 2, 0, false, 0, 1, V, 2, 2),
    value(104, TR("PPO2 - C1 Cell 3"), 1, 100, 6, 2, 0, false, 0, 1, V, 3, 3),
    value(105, TR("PPO2 - C1 Measured"), 1, 100, 6, 2, 0, false, 0, 1, V, 4, 4),
    value(106, TR("PPO2 - C2 Cell 1"), 1, 100, 6, 2, 0, false, 0, 1, V, 5, 5),
    value(107, TR("PPO2 - C2 Cell 2"), 1, 100, 6, 2, 0, false, 0, 1, V, 6, 6),
    value(108, TR("PPO2 - C2 Cell 3"), 1, 100, 6, 2, 0, false, 0, 1, V, 7, 7),
    value(109, TR("PPO2 - C2 Measured"), 1, 100, 6, 2, 0, false, 0, 1, V, 8, 8),

    value(201, TR("Battery - C1 Battery 1"), 1, 200, 9, 2, 0, true, 0, 10, V, 0, 0),
    value(202, TR("Battery - C1 Battery 2"), 1, 200, 9, 2, 0, true, 0, 10, V, 1, 1),
    value(203, TR("Battery - C2 Battery 1"), 1, 200, 9, 2, 0, true, 0, 10, V, 2, 2),
    value(204, TR("Battery - C2 Battery 2"), 1, 200, 9, 2, 0, true, 0, 10, V, 3, 3),
    value(205, TR("Battery Booster - C1 Battery 1"), 1, 200, 10, 1, 0, true, 0, 100, H, 0, 0),
    value(206, TR("Battery Booster - C1 Battery 2"), 1, 200, 10, 1, 0, true, 0, 100, H, 1, 1),
    value(207, TR("Battery Booster - C2 Battery 1"), 1, 200, 10, 1, 0, true, 0, 100, H, 2, 2),
    value(208, TR("Battery Booster - C2 Battery 2"), 1, 200, 10, 1, 0, true, 0, 100, H, 3, 3),

    value(401, TR("Ambient Temperature"), 1, 400, 4, 1, -10, false, 0, 1, V, 0, 0),

    value(501, TR("CNS%"), 1, 500, 11, 1, 0, false, 0, 1, V, 0, 0),
    value(502, TR("OTU%"), 1, 500, 11, 1, 0, false, 0, 1, V, 1, 1),
    value(503, TR("CO2"), 1, 500, 12, 1, 0, true, 0, 10, H, 2, 2),
    value(504, TR("Gas Density"), 1, 500, 11, 1, 0, false, 0, 1, V, 3, 3),

    value(601, TR("Deco Ceiling"), 2, 600, 2, 1, 0, false, 0, 1, V, 0, 0),
    value(602, TR("Gradient Factor"), 1, 600, 13, 1, 0, false, 0, 1, H, 1, 1),
    value(603, TR("Average Depth"), 2, 600, 2, 1, 0, false, 0, 1, H, 2, 2),

    value(701, "Scrubber - T0", 1, 700, 4, 1, 0, false, 0, 1, H, 0, 0, false),
    value(702, "Scrubber - T1", 1, 700, 4, 1, 0, false, 0, 1, H, 1, 1, false),
    value(703, "Scrubber - T2", 1, 700, 4, 1, 0, false, 0, 1, H, 2, 2, false),
    value(704, "Scrubber - T3", 1, 700, 4, 1, 0, false, 0, 1, H, 3, 3, false),
    value(705, "Scrubber - T4", 1, 700, 4, 1, 0, false, 0, 1, H, 4, 4, false),
    value(706, "Scrubber - T5", 1, 700, 4, 1, 0, false, 0, 1, H, 5, 5, false),
    value(707, "Scrubber - T6", 1, 700, 4, 1, 0, false, 0, 1, H, 6, 6, false),
    value(708, "Scrubber - T7", 1, 700, 4, 1, 0, false, 0, 1, H, 7, 7, false),
    value(709, "Scrubber - T8", 1, 700, 4, 1, 0, false, 0, 1, H, 8, 8, false),

    flag(904, "Error Flags - PPO2 Warning", 900, PC, V, 0, 0, 1),
    flag(905, "Error Flags - Cell Warning", 900, PC, V, 1, 1, 1),
    flag(906, "Error Flags - Battery Low", 900, PC, V, 2, 2, 1),
    flag(907, "Error Flags - Oxygen Low", 900, PC, V, 3, 3, 1),
    flag(908, "Error Flags - Oxygen High", 900, PC, V, 4, 4, 1),
    flag(909, "Error Flags - Fast Ascent", 900, SC, V, 5, 5, 1),
    flag(910, "Error Flags - Ceiling Violation", 900, SC, V, 6, 6, 1),
    flag(911, "Error Flags - CNS Exposure", 900, SC, V, 7, 7, 1),
    flag(912, "Error Flags - OTU Exposure", 900, SC, V, 8, 8, 1),
    flag(913, "Error Flags - Scrubber Alert", 900, SC, V, 9, 9, 1),
    flag(914, "Error Flags - Scrubber Alarm", 900, SC, V, 0, 10, 3),
    flag(915, "Error Flags - CO2 Alert", 900, SC, V, 1, 11, 1),
    flag(916, "Error Flags - CO2 Alarm", 900, SC, V, 2, 12, 3),
    flag(917, "Error Flags - Start Error", 900, SC, V, 3, 13, 1),
    flag(918, "Error Flags - Missed Deco", 900, SC, V, 4, 14, 1),
    flag(919, "Error Flags - OC Oxygen Low", 900, SC, V, 5, 15, 3),
    flag(920, "Error Flags - OC Oxygen High", 900, SC, V, 6, 16, 3),
    flag(922, "Error Flags - DPS Failure", 900, SC, V, 7, 17, 3),
    flag(923, "Error Flags - Depth Alarm", 900, SC, V, 8, 18, 3),
    flag(925, "Error Flags - Deco Alarm", 900, SC, V, 9, 19, 1),
    flag(926, "Error Flags - Diluent Incorrect Alarm", 900, SC, V, 0, 20, 1),
    flag(927, "Error Flags - Gas Density Alert", 900, SC, H, 1, 21, 1),
    flag(928, "Error Flags - Gas Density Alarm", 900, SC, V, 2, 22, 1),
    flag(929, "Error Flags - B1C1 Missing Alarm", 900, SC, V, 3, 23, 1),
    flag(930, "Error Flags - B2C2 Missing Alarm", 900, SC, V, 4, 24, 1),
    flag(901, "Error Flags - Cell 1 Invalid", 900, PC, H, 0, 25, 1),
    flag(902, "Error Flags - Cell 2 Invalid", 900, PC, H, 1, 26, 1),
    flag(903, "Error Flags - Cell 3 Invalid", 900, PC, H, 2, 27, 1),
    flag(921, "Error Flags - DPS Faults 1s", 900, SC, H, 3, 28, 3),
    flag(924, "Error Flags - Depth Alarm HUD", 900, SC, H, 4, 29, 3),

    flag(1001, "Status Flags - Must Calibrate", 1000, PC, H, 0, 0, 2),
    flag(1002, "Status Flags - Flushing", 1000, PC, H, 1, 1, 2),
    flag(1003, "Status Flags - Calibrating", 1000, PC, H, 2, 2, 2),
    flag(1004, "Status Flags - No Calibration", 1000, PC, H, 3, 3, 2),
    flag(1005, "Status Flags - Master NSlave", 1000, PC, H, 4, 4, 2),
    flag(1006, "Status Flags - Master Mode", 1000, PC, H, 5, 5, 2),
    flag(1007, "Status Flags - Master Diving", 1000, PC, H, 6, 6, 2),
    flag(1008, "Status Flags - Testing Batteries", 1000, PC, H, 7, 7, 2),
    flag(1009, "Status Flags - B1 Master", 1000, PC, H, 8, 8, 2),
    flag(1010, "Status Flags - B2 Master", 1000, PC, H, 9, 9, 2),

    flag(1101, "Mode Flags - Master C1", 1100, SC, H, 0, 0, 2),
    flag(1102, "Mode Flags - Master C2", 1100, SC, H, 1, 1, 2),
    flag(1103, "Mode Flags - Underwater", 1100, SC, H, 2, 2, 2),
    flag(1104, "Mode Flags - CCR / OC", 1100, SC, H, 3, 3, 2),
    flag(1105, "Mode Flags - Manual Inject", 1100, SC, H, 4, 4, 2),
    flag(1106, "Mode Flags - Shutdown C1", 1100, SC, H, 5, 5, 2),
    flag(1107, "Mode Flags - Shutdown C2", 1100, SC, H, 6, 6, 2),
    flag(1108, "Mode Flags - Power Down All", 1100, SC, H, 7, 7, 2),
    flag(1109, "Mode Flags - Simulator", 1100, SC, H, 8, 8, 2),
    flag(1110, "Mode Flags - Battery Test", 1100, SC, H, 9, 9, 2),
    flag(1111, "Mode Flags - Calibrate", 1100, SC, H, 0, 10, 2),
    flag(1112, "Mode Flags - Dive Mode", 1100, SC, H, 1, 11, 2),
    flag(1113, "Mode Flags - Gradual Setpoint Switch", 1100, SC, H, 2, 12, 2),
    flag(1114, "Mode Flags - Setpoint Flag", 1100, SC, H, 3, 13, 2),
    flag(1115, "Mode Flags - Purge", 1100, SC, H, 4, 14, 2),
    flag(1116, "Mode Flags - Dual Master Battery", 1100, SC, H, 5, 15, 2),

    flag(1301, "Switches - Left", 1300, SC, H, 0, 0, 2),
    flag(1302, "Switches - Centre", 1300, SC, H, 1, 1, 2),
    flag(1303, "Switches - Right", 1300, SC, H, 2, 2, 2),

    flag(1401, "Devices - Caloriq", 1400, SC, H, 0, 0, 2),
    flag(1402, "Devices - CO2", 1400, SC, H, 1, 1, 2),
    flag(1403, "Devices - Solenoid", 1400, PC, H, 8, 2, 2),
};

// Display name of a category code; codes match the category field of catalogue rows.
struct CategoryRow
{
    int category;
    const char *name;
};

// -1 names the undefined category.
const CategoryRow categories[] = {
    {0, TR("Depth")},           {100, TR("PPO2")},
    {200, TR("Battery")},       {400, TR("Ambient Temperature")},
    {500, TR("Gas Toxicity")},  {600, TR("Decompression")},
    {700, TR("Scrubber")},      {900, TR("Error Flags")},
    {1000, TR("Status Flags")}, {1100, TR("Mode Flags")},
    {1300, TR("Switches")},     {1400, TR("Devices")},
    {-1, TR("Undefined")},
};

#undef TR

// Default content of one built-in group: its name, the unit type of its axis and its trace ids.
struct BuiltInGroup
{
    const char *name;
    int unit;
    QList<int> ids;
};

// Callers must pass an index in 0..builtInGroupCount-1; the table is a function-local static built
// on the first call.
const BuiltInGroup &builtInGroup(int index)
{
    static const BuiltInGroup groups[TraceItems::builtInGroupCount] = {
        {"PPO2", 6, {101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"Battery", 9, {201, 202, 203, 204}},
        {"Ambient Temperature", 4, {401}},
        {"Gas Toxicity", 11, {501, 502, 504}},
        {"Decompression", 18, {601}},
        {"Error Flags", 18, {904, 905, 906, 907, 908, 909, 910, 911, 912, 913, 914, 915,
                             916, 917, 918, 919, 920, 922, 923, 925, 926, 928, 929, 930}},
    };
    return groups[index];
}

// Linear search of the table by id; null for an id not in it, such as -1.
const CatalogueRow *catalogueRow(int id)
{
    for (const CatalogueRow &row : catalogue) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Turns a palette index into a colour, with black the only value outside the palette; e.g. index 3
// gives palette[3].
QColor rowColour(const CatalogueRow &row)
{
    return row.colour == black ? QColor(Qt::black) : QColor(palette[row.colour]);
}

// The integer of a stored field; 0 when it is not a number.
int fieldNumber(const QString &field)
{
    // Surrounding spaces are ignored; e.g. " 601" gives 601 and "abc" gives 0.
    return field.trimmed().toInt();
}

} // namespace

// --- Catalogue -------------------------------------------------------------------------------

QList<TraceItem *> TraceItems::createItems()
{
    QList<TraceItem *> items;
    items.reserve(int(std::size(catalogue)));
    // One heap item per row, in table order; flag rows use the flag constructor and all others the
    // value one. Names start empty and are filled afterwards.
    for (const CatalogueRow &row : catalogue) {
        if (row.kind == TraceItem::FlagKind) {
            items.append(new TraceItem(row.id, QString(), row.hidden, row.kind, row.category,
                                       row.perController, rowColour(row), row.order,
                                       row.flagTiming));
        } else {
            items.append(new TraceItem(row.id, QString(), row.unitType, row.hidden, row.kind,
                                       row.category, row.decimals, row.axisFloor, row.fixedRange,
                                       row.rangeLow, row.rangeHigh, rowColour(row), row.order,
                                       row.flagTiming));
        }
    }
    // Translation lives in setItemNames, which can be run again on the same items.
    setItemNames(items);
    return items;
}

// Frees every item and empties the list so it keeps no dangling pointers; the destructor frees the
// groups first because they hold these pointers.
void TraceItems::deleteItems(QList<TraceItem *> &items)
{
    qDeleteAll(items);
    items.clear();
}

// First item with the id, or null; the getters and setters below do nothing or return a default
// when it is null.
TraceItem *TraceItems::findItem(const QList<TraceItem *> &items, int id)
{
    for (TraceItem *item : items) {
        if (item->id == id)
            return item;
    }
    return nullptr;
}

bool TraceItems::itemAt(const QList<TraceItem *> &items, int index, int *category, int *id,
                        QString *name, QColor *colour, int *order, bool *hidden)
{
    // An out-of-range index returns false and leaves every output untouched.
    if (index < 0 || index >= items.size())
        return false;
    const TraceItem *item = items.at(index);
    if (category)
        *category = item->category;
    if (id)
        *id = item->id;
    if (name)
        *name = item->name;
    if (colour)
        *colour = item->colour;
    if (order)
        *order = item->order;
    if (hidden)
        *hidden = item->hidden;
    return true;
}

QColor TraceItems::itemColour(const QList<TraceItem *> &items, int id)
{
    const TraceItem *item = findItem(items, id);
    // Invalid QColor when the id is unknown.
    return item ? item->colour : QColor();
}

int TraceItems::itemOrder(const QList<TraceItem *> &items, int id)
{
    const TraceItem *item = findItem(items, id);
    // -1 when the id is unknown.
    return item ? item->order : -1;
}

void TraceItems::setItemColour(const QList<TraceItem *> &items, int id, const QColor &colour)
{
    if (TraceItem *item = findItem(items, id))
        item->colour = colour;
}

void TraceItems::setItemOrder(const QList<TraceItem *> &items, int id, int order)
{
    if (TraceItem *item = findItem(items, id))
        item->order = order;
}

bool TraceItems::isDefaultColour(const QList<TraceItem *> &items, int id, const QColor &colour)
{
    const TraceItem *item = findItem(items, id);
    // False for an unknown id as well as for a colour that differs from the default.
    return item && item->defaultColour == colour;
}

bool TraceItems::isDefaultOrder(const QList<TraceItem *> &items, int id, int order)
{
    const TraceItem *item = findItem(items, id);
    return item && item->defaultOrder == order;
}

// Undoes every setItemColour by copying back the colour set at construction.
void TraceItems::resetColours(const QList<TraceItem *> &items)
{
    for (TraceItem *item : items)
        item->colour = item->defaultColour;
}

void TraceItems::resetOrder(const QList<TraceItem *> &items)
{
    for (TraceItem *item : items)
        item->order = item->defaultOrder;
}

// Names come from the catalogue row with the same id. An id without a row keeps its name, except
// -1, which gets the translated "Undefined".
void TraceItems::setItemNames(const QList<TraceItem *> &items)
{
    for (TraceItem *item : items) {
        const CatalogueRow *row = catalogueRow(item->id);
        if (!row) {
            if (item->id == -1)
                item->name = QCoreApplication::translate(traceItemsContext, "Undefined");
            continue;
        }
        // Translated rows go through the TraceItems context; the others are taken as Latin-1 text.
        item->name = row->translated ? QCoreApplication::translate(traceItemsContext, row->name)
                                     : QString::fromLatin1(row->name);
    }
}

// Translated name of a category, or an empty string for a code not in the table.
QString TraceItems::categoryName(int category)
{
    for (const CategoryRow &row : categories) {
        if (row.category == category)
            return QCoreApplication::translate(traceItemsContext, row.name);
    }
    return QString();
}

// Takes the axis settings of the first item in list order that is not on the depth axis and has
// the wanted unit type; later items of that unit are ignored. With no match the outputs are 0
// decimals, the noFloor floor, no fixed range and 0..1. Always returns true.
bool TraceItems::unitRange(const QList<TraceItem *> &items, int unitType, int *decimals,
                           double *axisFloor, bool *fixedRange, double *rangeLow, double *rangeHigh,
                           bool batteryPercent)
{
    constexpr int voltageUnit = 9;
    constexpr int chargeUnit = 10;
    int outDecimals = 0;
    double outFloor = noFloor;
    bool outFixed = false;
    double outLow = 0.0;
    double outHigh = 1.0;

    // With batteryPercent the voltage axis uses the charge traces' settings: unit 9 becomes 10, so
    // with the catalogue list the first charge row gives 1 decimal and a fixed 0..100.
    const int wanted = (batteryPercent && unitType == voltageUnit) ? chargeUnit : unitType;
    for (const TraceItem *item : items) {
        if (item->kind == TraceItem::DepthAxisKind || item->unitType != wanted)
            continue;
        // Negative decimals clamp to 0 and floors above noFloor to noFloor; e.g. for unit 4 the
        // ambient temperature row comes before the scrubber rows, so the floor is -10.
        outDecimals = std::max(0, item->decimalPlaces);
        outFloor = std::min(noFloor, item->axisFloor);
        outFixed = item->fixedRange;
        outLow = item->rangeLow;
        outHigh = item->rangeHigh;
        break;
    }
    if (decimals)
        *decimals = outDecimals;
    if (axisFloor)
        *axisFloor = outFloor;
    if (fixedRange)
        *fixedRange = outFixed;
    if (rangeLow)
        *rangeLow = outLow;
    if (rangeHigh)
        *rangeHigh = outHigh;
    return true;
}

// --- Store -----------------------------------------------------------------------------------

TraceItems::TraceItems() : m_items(createItems())
{
    // Built-in group i is stored at position i; groups are only ever appended and removeGroup
    // deletes only user groups, so these positions stay fixed.
    for (int index = 0; index < builtInGroupCount; ++index) {
        const BuiltInGroup &defaults = builtInGroup(index);
        auto *group = new TraceGroup(TraceGroup::PreDefinedKind, QString::fromLatin1(defaults.name),
                                     index, defaults.unit);
        fillGroup(group, defaults.ids);
        m_groups.append(group);
    }
}

// Groups are freed first because they hold pointers to the items.
TraceItems::~TraceItems()
{
    qDeleteAll(m_groups);
    m_groups.clear();
    deleteItems(m_items);
}

// Rebuilds the group from ids in the order given: unknown ids are skipped, repeats are dropped and
// filling stops at maxGroupItems traces; e.g. {601, 999, 601, 1} gives 601, 1.
void TraceItems::fillGroup(TraceGroup *group, const QList<int> &ids)
{
    group->clearItems();
    QSet<int> seen;
    for (int id : ids) {
        if (group->items.size() >= maxGroupItems)
            break;
        // A stored group may repeat an id; every trace is drawn once.
        if (seen.contains(id))
            continue;
        if (TraceItem *item = findItem(m_items, id)) {
            seen.insert(id);
            group->addItem(item);
        }
    }
}

// Equal when the counts and the unit match and every default id is present, in any order.
// fillGroup leaves no repeats, so equal counts plus containment mean the same set.
bool TraceItems::equalsDefaults(const TraceGroup *group) const
{
    // group->index must be a built-in index; setGroupItems checks it before calling.
    const BuiltInGroup &defaults = builtInGroup(group->index);
    if (group->items.size() != defaults.ids.size() || group->primaryUnit != defaults.unit)
        return false;
    const QList<int> ids = group->itemIds();
    return std::all_of(defaults.ids.cbegin(), defaults.ids.cend(),
                       [&ids](int id) { return ids.contains(id); });
}

// Null for any position outside the list; every position-based method below goes through here.
TraceGroup *TraceItems::groupAt(int n) const
{
    return (n >= 0 && n < m_groups.size()) ? m_groups.at(n) : nullptr;
}

int TraceItems::groupUnit(int n) const
{
    const TraceGroup *group = groupAt(n);
    return group ? group->unit() : 0;
}

QList<int> TraceItems::groupItemIds(int n) const
{
    const TraceGroup *group = groupAt(n);
    return group ? group->itemIds() : QList<int>();
}

int TraceItems::addGroup(int kind, const QString &name, int index, int unit)
{
    // Commas in the name become semicolons so the stored texts and entries still split correctly;
    // returns the new position.
    m_groups.append(new TraceGroup(kind, cleanGroupName(name), index, unit));
    return int(m_groups.size()) - 1;
}

int TraceItems::copyGroup(int n, const QString &name)
{
    const TraceGroup *group = groupAt(n);
    // -1 for an invalid n; otherwise the copy is appended as a user group, even when taken from a
    // built-in one.
    if (!group)
        return -1;
    auto *copy = new TraceGroup(*group);
    copy->name = cleanGroupName(name);
    m_groups.append(copy);
    return int(m_groups.size()) - 1;
}

int TraceItems::renameGroup(int n, const QString &name)
{
    TraceGroup *group = groupAt(n);
    // Built-in names cannot change: they return -1, as an invalid n does.
    if (!group || !group->isUserGroup())
        return -1;
    group->name = cleanGroupName(name);
    return n;
}

int TraceItems::removeGroup(int n)
{
    TraceGroup *group = groupAt(n);
    // Built-in or invalid positions are left alone and n is returned unchanged.
    if (!group || !group->isUserGroup())
        return n;
    delete m_groups.takeAt(n);
    // Returns the position that now follows the removed group, or the new last position; e.g.
    // removing position 7 of 8 groups gives 6.
    return n < m_groups.size() ? n : int(m_groups.size()) - 1;
}

bool TraceItems::setDefaultGroupItems(int n)
{
    TraceGroup *group = groupAt(n);
    // Only a built-in group with a valid index can be reset; clearing changed stops it from being
    // saved.
    if (!group || !group->isPreDefined() || group->index < 0 || group->index >= builtInGroupCount)
        return false;
    const BuiltInGroup &defaults = builtInGroup(group->index);
    fillGroup(group, defaults.ids);
    group->primaryUnit = defaults.unit;
    group->changed = false;
    return true;
}

bool TraceItems::setGroupItems(int n, const QList<int> &ids, int unit)
{
    TraceGroup *group = groupAt(n);
    if (!group)
        return false;
    fillGroup(group, ids);
    group->primaryUnit = unit;
    // changed tracks built-in groups only, and it decides whether preDefinedGroupStrings writes
    // the group.
    if (group->isPreDefined() && group->index >= 0 && group->index < builtInGroupCount)
        group->changed = !equalsDefaults(group);
    return true;
}

// Reads the toString text of a user group: name, unit, then ids, e.g. "Dive,4,401,701". Empty text
// or fewer than two fields returns 0 without adding a group; otherwise returns the new position.
// The name is taken as is, while the ids go through fillGroup.
int TraceItems::addUserGroup(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (text.isEmpty() || fields.size() < 2)
        return 0;
    auto *group = new TraceGroup(TraceGroup::UserKind, fields.at(0), -1, fieldNumber(fields.at(1)));
    QList<int> ids;
    for (int i = 2; i < fields.size(); ++i)
        ids.append(fieldNumber(fields.at(i)));
    fillGroup(group, ids);
    m_groups.append(group);
    return int(m_groups.size()) - 1;
}

// Reads a built-in group's text: position, unit, then ids, dropping ids outside validTraceIds;
// e.g. "1,9,201,205" keeps only 201 for group 1. Returns false only for empty or short text; a
// position that is not a built-in group is ignored and true is still returned.
bool TraceItems::setPreDefinedGroup(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (text.isEmpty() || fields.size() < 2)
        return false;
    const int position = fieldNumber(fields.at(0));
    const int unit = fieldNumber(fields.at(1));
    QList<int> ids;
    for (int i = 2; i < fields.size(); ++i) {
        const int id = fieldNumber(fields.at(i));
        if (isValidTraceId(id))
            ids.append(id);
    }
    // Only a built-in group may be replaced from a built-in group's text.
    const TraceGroup *group = groupAt(position);
    if (group && group->isPreDefined())
        setGroupItems(position, ids, unit);
    return true;
}

QStringList TraceItems::preDefinedGroupStrings() const
{
    QStringList texts;
    for (const TraceGroup *group : m_groups) {
        // Only built-in groups that differ from their defaults are written, keyed by index as
        // toString gives.
        if (group->isPreDefined() && group->changed)
            texts.append(group->toString());
    }
    return texts;
}

QStringList TraceItems::userGroupStrings() const
{
    QStringList texts;
    for (const TraceGroup *group : m_groups) {
        if (group->isUserGroup())
            texts.append(group->toString());
    }
    return texts;
}

// Options entries take the form name,position,flag: first a "None" entry with position -1, then
// each built-in group with its store position.
QStringList TraceItems::preDefinedGroupEntries() const
{
    QStringList entries;
    entries.append(QCoreApplication::translate(traceItemsContext, "None") + QLatin1Char(',')
                   + QString::number(-1) + QLatin1String(",true"));
    for (int n = 0; n < m_groups.size(); ++n) {
        const TraceGroup *group = m_groups.at(n);
        if (group->isPreDefined())
            entries.append(group->name + QLatin1Char(',') + QString::number(n)
                           + QLatin1String(",true"));
    }
    return entries;
}

// User groups carry the flag false, so parseGroupEntry can tell them apart from built-in ones.
QStringList TraceItems::userGroupEntries() const
{
    QStringList entries;
    for (int n = 0; n < m_groups.size(); ++n) {
        const TraceGroup *group = m_groups.at(n);
        if (group->isUserGroup())
            entries.append(group->name + QLatin1Char(',') + QString::number(n)
                           + QLatin1String(",false"));
    }
    return entries;
}

// Keeps a name from adding fields to the comma-separated texts; e.g. "A,B" becomes "A;B".
QString TraceItems::cleanGroupName(const QString &name)
{
    QString clean = name;
    clean.replace(QLatin1Char(','), QLatin1Char(';'));
    return clean;
}

// Parses from the right so a name with commas still splits: the last comma comes before the flag
// and the one before it before the position. E.g. "PPO2,0,true" gives name PPO2, position 0 and
// preDefined true.
bool TraceItems::parseGroupEntry(const QString &entry, QString *name, int *position,
                                 bool *preDefined)
{
    const int flagComma = int(entry.lastIndexOf(QLatin1Char(',')));
    // No comma, or a comma only at the start, leaves no room for a name and a position.
    if (flagComma <= 0)
        return false;
    const int positionComma = int(entry.lastIndexOf(QLatin1Char(','), flagComma - 1));
    if (positionComma < 0)
        return false;
    bool ok = false;
    const int n = entry.mid(positionComma + 1, flagComma - positionComma - 1).toInt(&ok);
    // The position must be a whole number; e.g. "A,x,true" fails here and sets no output.
    if (!ok)
        return false;
    if (name)
        *name = entry.left(positionComma);
    if (position)
        *position = n;
    if (preDefined)
        *preDefined = entry.mid(flagComma + 1) == QLatin1String("true");
    return true;
}
