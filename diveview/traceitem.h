#ifndef VY_DIVEVIEW_TRACEITEM_H
#define VY_DIVEVIEW_TRACEITEM_H

#include <QColor>
#include <QString>

// One chart trace: a value trace drawn on its unit's axis (kind 1) or on the depth axis (kind 2),
// or a flag trace drawn as a bar (kind 3).
class TraceItem
{
public:
    enum Kind { ValueKind = 1, DepthAxisKind = 2, FlagKind = 3 };

    // Value trace.
    TraceItem(int id, const QString &name, int unitType, bool hidden, int kind, int category,
              int decimals, double axisFloor, bool fixedRange, double rangeLow, double rangeHigh,
              const QColor &colour, int order, int flagTiming);
    // Flag trace.
    TraceItem(int id, const QString &name, bool hidden, int kind, int category, bool perController,
              const QColor &colour, int order, int flagTiming);

    bool traceInfo(QString *name, bool *onDepthAxis, bool *perController, bool *isFlag,
                   int *unitType, int *id, int *decimals, QColor *colour, int *order,
                   int *flagTiming) const;
    bool decimals(int *value) const;

    int id = 0;
    int kind = ValueKind;
    int category = 0;
    QString name;
    int unitType = 0;
    double axisFloor = 0.0;
    bool fixedRange = false;
    double rangeLow = 0.0;
    double rangeHigh = 1.0;
    bool perController = false;
    bool hidden = false;
    QColor defaultColour;
    QColor colour;
    // The digits after the decimal point; read through decimals(), which shares the name.
    int decimalPlaces = 0;
    int defaultOrder = 0;
    int order = 0;
    int flagTiming = 1;
};

// The ids a stored built-in group may name.
bool isValidTraceId(int id);

// Texts of a unit type 1..18, translated in the context "Units"; empty for other types.
QString quantityName(int unitType, bool metric, bool batteryPercent);
QString unitSymbol(int unitType, bool metric, bool batteryPercent);

#endif // VY_DIVEVIEW_TRACEITEM_H
