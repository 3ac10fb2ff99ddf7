#include "diveview/unitsflag.h"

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
