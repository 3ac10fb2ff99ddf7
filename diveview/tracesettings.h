#ifndef VY_DIVEVIEW_TRACESETTINGS_H
#define VY_DIVEVIEW_TRACESETTINGS_H

#include "diveview/traceitems.h"

#include <QList>

class QSettings;
class TraceItem;

// The stored form of the trace groups, the plot catalogue's colours and orders and the chosen
// secondary group. The main window reads them once after building the catalogue and the store,
// and writes them when it closes.
void readTraceSettings(QSettings &settings, TraceItems &store,
                       const QList<TraceItem *> &plotCatalogue, int *secondaryGroup);
void writeTraceSettings(QSettings &settings, const TraceItems &store,
                        const QList<TraceItem *> &plotCatalogue, int secondaryGroup);

// The chart's trace data as one object: the plot catalogue the charts draw from (with the colours
// and orders the user chose), the trace store with its groups, and the chosen secondary group.
// The window owns one; the chart, the chart options dialog and the settings codec above all work
// on that same object.
class TraceSettings
{
public:
    TraceSettings();
    ~TraceSettings();
    TraceSettings(const TraceSettings &) = delete;
    TraceSettings &operator=(const TraceSettings &) = delete;

    TraceItems &store() { return m_store; }
    const TraceItems &store() const { return m_store; }
    QList<TraceItem *> &plotCatalogue() { return m_plotCatalogue; }
    const QList<TraceItem *> &plotCatalogue() const { return m_plotCatalogue; }

    // Position of the group the chart plots beside the depth trace, -1 for none.
    int secondaryGroup() const { return m_secondaryGroup; }
    void setSecondaryGroup(int group) { m_secondaryGroup = group; }

    void read(QSettings &settings);
    void write(QSettings &settings) const;

private:
    QList<TraceItem *> m_plotCatalogue;
    TraceItems m_store;
    int m_secondaryGroup = -1;
};

#endif // VY_DIVEVIEW_TRACESETTINGS_H
