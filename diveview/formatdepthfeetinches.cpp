#include "diveview/formatdepthfeetinches.h"

#include "core/depthunits.h"

#include <cmath>

namespace {
constexpr int inchesPerFoot = 12;
// Beyond this the whole feet no longer fit an integer; no real depth comes near it.
constexpr double largestFeet = 1e15;
} // namespace

QString formatDepthFeetInches(double metres)
{
    // Sea-water feet, as the charts and tables show depths.
    const double feet = metres * DepthUnits::SeaWaterFeetPerMetre;
    if (!(std::fabs(feet) < largestFeet))
        return QStringLiteral("0' 0\"");
    const long long wholeFeet = static_cast<long long>(std::trunc(feet));
    const long long inches
        = static_cast<long long>(std::trunc((feet - std::floor(feet)) * inchesPerFoot));
    return QStringLiteral("%1' %2\"").arg(wholeFeet).arg(inches);
}
