#ifndef VY_DIVEVIEW_UNITSFLAG_H
#define VY_DIVEVIEW_UNITSFLAG_H

// The process-wide choice of metric or imperial units that every view reads. The shell owns the
// setting and pushes it here whenever it changes; the views only read it.

bool unitsMetric();
void setUnitsMetric(bool metric);

#endif // VY_DIVEVIEW_UNITSFLAG_H
