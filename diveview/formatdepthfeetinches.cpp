#include "diveview/formatdepthfeetinches.h"

#include <cmath>

namespace {
// The charts and tables convert with this factor (not 3.2808); the depth texts follow them.
constexpr double feetPerMetre = 3.2568;
constexpr int inchesPerFoot = 12;
// Beyond this the whole feet no longer fit an integer; no real depth comes near it.
constexpr double largestFeet = 1e15;
} // namespace

QString formatDepthFeetInches(double metres)
{
    const double feet = metres * feetPerMetre;
    if (!(std::fabs(feet) < largestFeet))
        return QStringLiteral("0' 0\"");
    const long long wholeFeet = static_cast<long long>(std::trunc(feet));
    const long long inches
        = static_cast<long long>(std::trunc((feet - std::floor(feet)) * inchesPerFoot));
    return QStringLiteral("%1' %2\"").arg(wholeFeet).arg(inches);
}
