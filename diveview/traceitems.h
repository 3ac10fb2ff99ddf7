#ifndef VY_DIVEVIEW_TRACEITEMS_H
#define VY_DIVEVIEW_TRACEITEMS_H

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class TraceGroup;
class TraceItem;

// The trace catalogue and the trace store.
//
// The static operations work on the catalogue they are given (the main window's plot catalogue
// or a store's own). A store object holds the trace groups and its own catalogue, into which the
// groups point; the six built-in groups always occupy positions 0 to 5.
class TraceItems
{
public:
    static constexpr int builtInGroupCount = 6;
    // The chart has this many trace axes and series slots; no group may need more.
    static constexpr int maxGroupItems = 200;

    TraceItems();
    ~TraceItems();
    TraceItems(const TraceItems &) = delete;
    TraceItems &operator=(const TraceItems &) = delete;

    // --- Catalogue ---------------------------------------------------------------------------
    static QList<TraceItem *> createItems();
    static void deleteItems(QList<TraceItem *> &items);
    static TraceItem *findItem(const QList<TraceItem *> &items, int id);
    static bool itemAt(const QList<TraceItem *> &items, int index, int *category, int *id,
                       QString *name, QColor *colour, int *order, bool *hidden);
    static QColor itemColour(const QList<TraceItem *> &items, int id);
    static int itemOrder(const QList<TraceItem *> &items, int id);
    static void setItemColour(const QList<TraceItem *> &items, int id, const QColor &colour);
    static void setItemOrder(const QList<TraceItem *> &items, int id, int order);
    static bool isDefaultColour(const QList<TraceItem *> &items, int id, const QColor &colour);
    static bool isDefaultOrder(const QList<TraceItem *> &items, int id, int order);
    static void resetColours(const QList<TraceItem *> &items);
    static void resetOrder(const QList<TraceItem *> &items);
    static void setItemNames(const QList<TraceItem *> &items);
    static QString categoryName(int category);
    static bool unitRange(const QList<TraceItem *> &items, int unitType, int *decimals,
                          double *axisFloor, bool *fixedRange, double *rangeLow, double *rangeHigh,
                          bool batteryPercent);

    // --- Store -------------------------------------------------------------------------------
    const QList<TraceItem *> &items() const { return m_items; }
    int groupCount() const { return int(m_groups.size()); }
    TraceGroup *groupAt(int n) const;
    int groupUnit(int n) const;
    QList<int> groupItemIds(int n) const;
    int addGroup(int kind, const QString &name, int index, int unit);
    int copyGroup(int n, const QString &name);
    int renameGroup(int n, const QString &name);
    int removeGroup(int n);
    bool setDefaultGroupItems(int n);
    bool setGroupItems(int n, const QList<int> &ids, int unit);
    int addUserGroup(const QString &text);
    bool setPreDefinedGroup(const QString &text);
    QStringList preDefinedGroupStrings() const;
    QStringList userGroupStrings() const;
    QStringList preDefinedGroupEntries() const;
    QStringList userGroupEntries() const;

    // A group name as it is committed: "," separates the fields of the stored texts and of the
    // menu entries, so it is replaced.
    static QString cleanGroupName(const QString &name);
    // Splits an entry of preDefinedGroupEntries()/userGroupEntries(). The position and the flag
    // are read from the end, so a name holding "," (from older settings) still finds its group.
    static bool parseGroupEntry(const QString &entry, QString *name, int *position,
                                bool *preDefined);

private:
    void fillGroup(TraceGroup *group, const QList<int> &ids);
    bool equalsDefaults(const TraceGroup *group) const;

    QList<TraceGroup *> m_groups;
    QList<TraceItem *> m_items;
};

#endif // VY_DIVEVIEW_TRACEITEMS_H
