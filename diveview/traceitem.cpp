/*
 * Defines the per-trace record that the chart reads and the settings edit, plus lookups for unit
 * texts and valid trace ids. One constructor fills a value trace and the other a flag trace, which
 * gets unit type 0, no decimals and a 0..1 range. Current colour and order start equal to their
 * defaults, so later edits can be compared with them and reset. Unit texts are only marked for
 * translation here and are translated on each call in the "Units" context, with type 9 switched to
 * battery-percent texts on request.
 */
#include "diveview/traceitem.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// Must match the context given to QT_TRANSLATE_NOOP in the tables below, or translate() finds no
// entry.
constexpr char unitsContext[] = "Units";

// Untranslated source texts of one unit type: the quantity's name and its symbol for metric and
// for imperial display.
struct UnitTexts
{
    const char *quantity;
    const char *metricSymbol;
    const char *imperialSymbol;
};

// Indexed by unit type - 1. Type 9 has its battery-percent texts apart (below).
const UnitTexts unitTexts[] = {
    {QT_TRANSLATE_NOOP("Units", "Distance"), QT_TRANSLATE_NOOP("Units", "m"),
     QT_TRANSLATE_NOOP("Units", "ft")},
    {QT_TRANSLATE_NOOP("Units", "Depth"), QT_TRANSLATE_NOOP("Units", "m"),
     QT_TRANSLATE_NOOP("Units", "ft")},
    {QT_TRANSLATE_NOOP("Units", "Ascent Rate"), QT_TRANSLATE_NOOP("Units", "m/min"),
     QT_TRANSLATE_NOOP("Units", "ft/min")},
    {QT_TRANSLATE_NOOP("Units", "Temperature"), QT_TRANSLATE_NOOP("Units", "°C"),
     QT_TRANSLATE_NOOP("Units", "°F")},
    {QT_TRANSLATE_NOOP("Units", "Pressure"), QT_TRANSLATE_NOOP("Units", "bar"),
     QT_TRANSLATE_NOOP("Units", "psi")},
    {QT_TRANSLATE_NOOP("Units", "Partial Pressure"), QT_TRANSLATE_NOOP("Units", "bar"),
     QT_TRANSLATE_NOOP("Units", "bar")},
    {QT_TRANSLATE_NOOP("Units", "Flow Rate"), QT_TRANSLATE_NOOP("Units", "l/min"),
     QT_TRANSLATE_NOOP("Units", "ft³/min")},
    {QT_TRANSLATE_NOOP("Units", "Volume"), QT_TRANSLATE_NOOP("Units", "l"),
     QT_TRANSLATE_NOOP("Units", "ft³")},
    {QT_TRANSLATE_NOOP("Units", "Voltage"), QT_TRANSLATE_NOOP("Units", "V"),
     QT_TRANSLATE_NOOP("Units", "V")},
    {QT_TRANSLATE_NOOP("Units", "Battery State of Charge"), QT_TRANSLATE_NOOP("Units", "%"),
     QT_TRANSLATE_NOOP("Units", "%")},
    {QT_TRANSLATE_NOOP("Units", "Gas Toxicity Percent"), QT_TRANSLATE_NOOP("Units", "%"),
     QT_TRANSLATE_NOOP("Units", "%")},
    {QT_TRANSLATE_NOOP("Units", "ppCO2"), QT_TRANSLATE_NOOP("Units", "mB"),
     QT_TRANSLATE_NOOP("Units", "mB")},
    {QT_TRANSLATE_NOOP("Units", "Gradient Factor Percent"), QT_TRANSLATE_NOOP("Units", "%"),
     QT_TRANSLATE_NOOP("Units", "%")},
    {QT_TRANSLATE_NOOP("Units", "Gas Reserve"), QT_TRANSLATE_NOOP("Units", "%"),
     QT_TRANSLATE_NOOP("Units", "%")},
    {QT_TRANSLATE_NOOP("Units", "Surface Pressure"), QT_TRANSLATE_NOOP("Units", "mBar"),
     QT_TRANSLATE_NOOP("Units", "mBar")},
    {QT_TRANSLATE_NOOP("Units", "Gas Density"), QT_TRANSLATE_NOOP("Units", "g/l"),
     QT_TRANSLATE_NOOP("Units", "g/l")},
    {QT_TRANSLATE_NOOP("Units", "Minutes"), QT_TRANSLATE_NOOP("Units", "mins"),
     QT_TRANSLATE_NOOP("Units", "mins")},
    {"", "", ""},
};

// The only unit type whose texts are swapped for batteryPercentTexts.
constexpr int voltageUnitType = 9;
const UnitTexts batteryPercentTexts
    = {QT_TRANSLATE_NOOP("Units", "Battery Charge Percent"), QT_TRANSLATE_NOOP("Units", "%"),
       QT_TRANSLATE_NOOP("Units", "%")};

// Maps unit type n to unitTexts[n - 1]; e.g. type 4 gives the temperature row. Types below 1 or
// past the table's length give null, which both callers turn into an empty string.
const UnitTexts *textsOf(int unitType, bool batteryPercent)
{
    if (unitType < 1 || unitType > int(std::size(unitTexts)))
        return nullptr;
    if (unitType == voltageUnitType && batteryPercent)
        return &batteryPercentTexts;
    return &unitTexts[unitType - 1];
}

// Inclusive range; a single id has first equal to last.
struct IdRange
{
    int first;
    int last;
};

// Id blocks accepted by isValidTraceId, with -1 standing for an undefined trace. Some blocks are
// narrower than the catalogue: battery ids 205 to 208 lie outside 201..204 and so do not pass.
const IdRange validTraceIds[] = {
    {-1, -1},   {1, 1},     {101, 109},   {201, 204},   {401, 401},   {501, 504},   {601, 603},
    {701, 709}, {901, 930}, {1001, 1010}, {1101, 1116}, {1301, 1303}, {1401, 1403},
};

} // namespace

TraceItem::TraceItem(int id, const QString &name, int unitType, bool hidden, int kind, int category,
                     int decimals, double axisFloor, bool fixedRange, double rangeLow,
                     double rangeHigh, const QColor &colour, int order, int flagTiming)
    : id(id),
      kind(kind),
      category(category),
      name(name),
      unitType(unitType),
      axisFloor(axisFloor),
      fixedRange(fixedRange),
      rangeLow(rangeLow),
      rangeHigh(rangeHigh),
      perController(false),
      hidden(hidden),
      defaultColour(colour),
      colour(colour),
      decimalPlaces(decimals),
      defaultOrder(order),
      order(order),
      flagTiming(flagTiming)
{
}

// Flag trace: it has no unit axis, so unit type, floor, range and decimals take fixed values.
TraceItem::TraceItem(int id, const QString &name, bool hidden, int kind, int category,
                     bool perController, const QColor &colour, int order, int flagTiming)
    : id(id),
      kind(kind),
      category(category),
      name(name),
      unitType(0),
      axisFloor(0.0),
      fixedRange(false),
      rangeLow(0.0),
      rangeHigh(1.0),
      perController(perController),
      hidden(hidden),
      defaultColour(colour),
      colour(colour),
      decimalPlaces(0),
      defaultOrder(order),
      order(order),
      flagTiming(flagTiming)
{
}

// Fills each non-null out pointer and leaves the others untouched, so a caller asks only for what
// it needs; always returns true. onDepthAxis and isFlag are both derived from kind.
bool TraceItem::traceInfo(QString *name, bool *onDepthAxis, bool *perController, bool *isFlag,
                          int *unitType, int *id, int *decimals, QColor *colour, int *order,
                          int *flagTiming) const
{
    if (name)
        *name = this->name;
    if (onDepthAxis)
        *onDepthAxis = kind == DepthAxisKind;
    if (perController)
        *perController = this->perController;
    if (isFlag)
        *isFlag = kind == FlagKind;
    if (unitType)
        *unitType = this->unitType;
    if (id)
        *id = this->id;
    if (decimals)
        *decimals = decimalPlaces;
    if (colour)
        *colour = this->colour;
    if (order)
        *order = this->order;
    if (flagTiming)
        *flagTiming = this->flagTiming;
    return true;
}

// Always returns true; a null pointer is skipped.
bool TraceItem::decimals(int *value) const
{
    if (value)
        *value = decimalPlaces;
    return true;
}

// Linear scan of the ranges; e.g. 915 lies in 901..930 and passes, while 950 matches no range and
// fails.
bool isValidTraceId(int id)
{
    for (const IdRange &range : validTraceIds) {
        if (id >= range.first && id <= range.last)
            return true;
    }
    return false;
}

// Quantity names do not depend on the unit system, so metric is not used.
QString quantityName(int unitType, bool metric, bool batteryPercent)
{
    Q_UNUSED(metric)
    const UnitTexts *texts = textsOf(unitType, batteryPercent);
    if (!texts)
        return QString();
    return QCoreApplication::translate(unitsContext, texts->quantity);
}

QString unitSymbol(int unitType, bool metric, bool batteryPercent)
{
    const UnitTexts *texts = textsOf(unitType, batteryPercent);
    if (!texts)
        return QString();
    // Picks the metric or imperial symbol before translating; e.g. type 5 gives bar or psi.
    return QCoreApplication::translate(unitsContext,
                                       metric ? texts->metricSymbol : texts->imperialSymbol);
}
