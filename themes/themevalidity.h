#pragma once

#include "themes/colourtheme.h"

#include <QStringList>

#include <array>

class QColor;

// The legibility check of a theme: fourteen pairs of regions whose colours must lie far enough
// apart to be told apart on the display.
namespace ThemeValidity {

constexpr int CheckCount = 14;
// Limits of the distance: pairs whose red and green add up to less than DarkSumLimit are dark,
// and dark colours need less distance to stay apart.
constexpr double DarkPairLimit = 15.0;
constexpr double PairLimit = 70.0;
constexpr int DarkSumLimit = 25;

struct Check
{
    int firstRegion;
    int secondRegion;
    const char *firstName; // the names of the regions in the log line
    const char *secondName;
};
const Check &check(int index); // index 0 to 13

// Red and green differences squared, the blue difference only as its absolute value.
double colourDistance(const QColor &a, const QColor &b);
// The distance a pair of colours needs.
double limitFor(const QColor &a, const QColor &b);

struct Result
{
    std::array<bool, CheckCount> failed {}; // entry k for check k + 1
    bool valid = false;
    QStringList logLines; // the lines for the diagnostic log, in order
};

// Runs the fourteen checks on a theme's colours; colours that are not set count as black.
Result checkTheme(const ColourTheme &theme);

// The texts of the region labels 0 to 17 after a check: " !!!" after every region of a failed
// pair, once per region.
std::array<bool, NamedRegionCount> markedRegions(const std::array<bool, CheckCount> &failed);
QStringList regionLabelTexts(const std::array<bool, CheckCount> &failed);

} // namespace ThemeValidity
