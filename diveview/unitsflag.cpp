#include "diveview/unitsflag.h"

// The shell keeps the units choice with its other process-wide options; without the shell (a
// build of the views alone) a flag of this file stands in.
#ifdef VY_HAVE_SHELL_OPTIONS
#include "app/globaloptions.h"

bool unitsMetric()
{
    return g_unitsSI;
}

void setUnitsMetric(bool metric)
{
    g_unitsSI = metric;
}
#else
#include <atomic>

namespace {
std::atomic_bool metricUnits {true};
} // namespace

bool unitsMetric()
{
    return metricUnits.load(std::memory_order_relaxed);
}

void setUnitsMetric(bool metric)
{
    metricUnits.store(metric, std::memory_order_relaxed);
}
#endif
