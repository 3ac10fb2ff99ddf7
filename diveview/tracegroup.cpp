/*
 * Holds a group's list of catalogue trace pointers and derives from it what the chart and the
 * settings need: a comma-separated text, the ids, the distinct axis unit types, a flag count and
 * whether the deco ceiling trace is included. The group does not own its items. addItem and
 * clearItems change only the pointer list, and every query walks that list in its current order.
 */
#include "diveview/tracegroup.h"

#include "diveview/traceitem.h"

namespace {
// Id of the catalogue's deco ceiling trace, the one hasDecoCeiling looks for.
constexpr int decoCeilingTraceId = 601;
} // namespace

TraceGroup::TraceGroup(int kind, const QString &name, int index, int unit)
    : kind(kind), name(name), index(index), primaryUnit(unit)
{
}

// Keeps the name, unit and item pointers but makes a user group with index -1, so a copy of a
// built-in group is saved, renamed and removed like any user group; changed keeps its default
// false.
TraceGroup::TraceGroup(const TraceGroup &other)
    : kind(UserKind),
      name(other.name),
      index(-1),
      primaryUnit(other.primaryUnit),
      items(other.items)
{
}

void TraceGroup::addItem(TraceItem *item)
{
    items.append(item);
}

void TraceGroup::clearItems()
{
    items.clear();
}

QString TraceGroup::toString() const
{
    // A user group is stored by its name, a built-in one by its index; e.g. built-in group 0 with
    // unit 6 and items 101 and 102 gives "0,6,101,102".
    QString text = isUserGroup() ? name : QString::number(index);
    text += QLatin1Char(',') + QString::number(primaryUnit);
    for (const TraceItem *item : items)
        text += QLatin1Char(',') + QString::number(item->id);
    return text;
}

QList<int> TraceGroup::itemIds() const
{
    QList<int> ids;
    ids.reserve(items.size());
    for (const TraceItem *item : items)
        ids.append(item->id);
    return ids;
}

QList<int> TraceGroup::unitTypes() const
{
    QList<int> types;
    for (const TraceItem *item : items) {
        // Depth-axis traces share the depth axis and unit type 0 has no axis, so neither adds a
        // unit; types keep the order in which they first appear.
        if (item->kind == TraceItem::DepthAxisKind || item->unitType == 0)
            continue;
        if (!types.contains(item->unitType))
            types.append(item->unitType);
    }
    return types;
}

int TraceGroup::unitCount() const
{
    return int(unitTypes().size());
}

bool TraceGroup::hasDecoCeiling() const
{
    for (const TraceItem *item : items) {
        if (item->id == decoCeilingTraceId)
            return true;
    }
    return false;
}

int TraceGroup::flagCount() const
{
    int count = 0;
    for (const TraceItem *item : items) {
        if (item->kind == TraceItem::FlagKind)
            ++count;
    }
    return count;
}
