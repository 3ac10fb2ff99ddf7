#ifndef VY_DIVEVIEW_TRACEGROUP_H
#define VY_DIVEVIEW_TRACEGROUP_H

#include <QList>
#include <QString>

class TraceItem;

// A named selection of traces that the profile chart draws beside the depth trace. The items
// point into the catalogue of the store that holds the group.
class TraceGroup
{
public:
    enum Kind { PreDefinedKind = 0, UserKind = 1 };

    TraceGroup(int kind, const QString &name, int index, int unit);
    // A copy of another group that is always a user group.
    TraceGroup(const TraceGroup &other);
    TraceGroup &operator=(const TraceGroup &) = delete;

    void addItem(TraceItem *item);
    void clearItems();
    QString toString() const;
    int unit() const { return primaryUnit; }
    QList<int> itemIds() const;
    QList<int> unitTypes() const;
    int unitCount() const;
    bool hasDecoCeiling() const;
    bool isPreDefined() const { return kind == PreDefinedKind; }
    bool isUserGroup() const { return kind == UserKind; }
    int flagCount() const;

    int kind = UserKind;
    QString name;
    int index = -1;
    // The unit type whose axis the chart shows; read through unit(), which shares the name.
    int primaryUnit = 0;
    QList<TraceItem *> items;
    bool changed = false;
};

#endif // VY_DIVEVIEW_TRACEGROUP_H
