#ifndef VY_DIVEVIEW_TRACESETTINGS_H
#define VY_DIVEVIEW_TRACESETTINGS_H

#include <QList>

class QSettings;
class TraceItem;
class TraceItems;

// The stored form of the trace groups, the plot catalogue's colours and orders and the chosen
// secondary group. The main window reads them once after building the catalogue and the store,
// and writes them when it closes.
void readTraceSettings(QSettings &settings, TraceItems &store,
                       const QList<TraceItem *> &plotCatalogue, int *secondaryGroup);
void writeTraceSettings(QSettings &settings, const TraceItems &store,
                        const QList<TraceItem *> &plotCatalogue, int secondaryGroup);

#endif // VY_DIVEVIEW_TRACESETTINGS_H
