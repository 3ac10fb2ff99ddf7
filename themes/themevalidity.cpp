/*
 * Scores a theme for legibility. For each pair of regions in the fixed table, colourDistance
 * measures how far apart the two colours are and limitFor picks the distance the pair must reach.
 * checkTheme records one failed flag and one log line per pair. markedRegions and regionLabelTexts
 * turn those flags into the regions to flag on the labels.
 */
#include "themes/themevalidity.h"

#include <QColor>

#include <cmath>
#include <cstdlib>

namespace {

// The region numbers index both theme.colours and the marked array of markedRegions; the largest
// used here is 17.
const ThemeValidity::Check checks[ThemeValidity::CheckCount] = {
    {0, 1, "Main background", "Normal foreground"},
    {0, 4, "Main background", "Icon frame"},
    {0, 5, "Main background", "Battery master frame"},
    {0, 6, "Main background", "battery normal block"},
    {0, 7, "Main background", "Battery conditional block"},
    {0, 8, "Main background", "Scrubber normal block"},
    {0, 9, "Main background", "Scrubber conditional block"},
    {0, 14, "Main background", "Deco NST foreground"},
    {0, 15, "Main background", "Deco TTS foreground"},
    {0, 16, "Main background", "Menu parameter foreground"},
    {0, 17, "Main background", "Menu annunciator foreground"},
    {2, 3, "Error background", "Error foreground"},
    {10, 11, "Annunciator background", "Annunciator foreground"},
    {12, 13, "Cell error background", "Cell error foreground"},
};

QString component(int value)
{
    // Pads to three digits, so 7 prints as "007" and the log columns line up.
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

QString wholeNumber(double value)
{
    // Rounds only for the log; the comparison uses the unrounded value.
    return QString::number(value, 'f', 0);
}

} // namespace

const ThemeValidity::Check &ThemeValidity::check(int index)
{
    Q_ASSERT(index >= 0 && index < CheckCount);
    return checks[index];
}

double ThemeValidity::colourDistance(const QColor &a, const QColor &b)
{
    const Rgb x = rgbOf(a);
    const Rgb y = rgbOf(b);
    const double red = x.red - y.red;
    const double green = x.green - y.green;
    // Example: black against (30, 40, 9) gives sqrt(900 + 1600 + 9), about 50.1.
    return std::sqrt(red * red + green * green + std::abs(x.blue - y.blue));
}

double ThemeValidity::limitFor(const QColor &a, const QColor &b)
{
    const Rgb x = rgbOf(a);
    const Rgb y = rgbOf(b);
    // The sum covers the red and green of both colours. (5,5,x) with (5,5,y) sums to 20 and needs
    // only 15, while (20,0,x) with (10,0,y) sums to 30 and needs 70.
    return x.red + x.green + y.red + y.green < DarkSumLimit ? DarkPairLimit : PairLimit;
}

ThemeValidity::Result ThemeValidity::checkTheme(const ColourTheme &theme)
{
    Result result;
    result.logLines << QStringLiteral("Colour Distance Checks - ") + theme.name;
    bool anyFailed = false;
    for (int k = 0; k < CheckCount; ++k) {
        const Check &c = checks[k];
        const QColor &a = theme.colours[c.firstRegion];
        const QColor &b = theme.colours[c.secondRegion];
        const double distance = colourDistance(a, b);
        const double limit = limitFor(a, b);
        // Only strictly less fails, so a distance equal to the limit passes.
        result.failed[k] = distance < limit;
        anyFailed = anyFailed || result.failed[k];

        const Rgb x = rgbOf(a);
        const Rgb y = rgbOf(b);
        result.logLines << QStringLiteral("%1 R %2 G %3 B %4 - %5 R %6 G %7 B %8 - Distance %9")
                               .arg(QLatin1String(c.firstName), component(x.red),
                                    component(x.green), component(x.blue),
                                    QLatin1String(c.secondName), component(y.red),
                                    component(y.green), component(y.blue), wholeNumber(distance))
                + QStringLiteral(" - Limit %1 - %2")
                      .arg(wholeNumber(limit),
                           result.failed[k] ? QStringLiteral("Invalid") : QStringLiteral("Valid"));
    }
    // A single failed pair makes the whole theme invalid.
    result.valid = !anyFailed;
    result.logLines << QStringLiteral("Theme Validity ")
            + (result.valid ? QStringLiteral("true") : QStringLiteral("false"));
    return result;
}

std::array<bool, NamedRegionCount>
ThemeValidity::markedRegions(const std::array<bool, CheckCount> &failed)
{
    std::array<bool, NamedRegionCount> marked {};
    for (int k = 0; k < CheckCount; ++k) {
        if (failed[k]) {
            // A region that belongs to several failed pairs is still marked only once.
            marked[checks[k].firstRegion] = true;
            marked[checks[k].secondRegion] = true;
        }
    }
    return marked;
}

QStringList ThemeValidity::regionLabelTexts(const std::array<bool, CheckCount> &failed)
{
    const std::array<bool, NamedRegionCount> marked = markedRegions(failed);
    QStringList texts;
    for (int region = 0; region < NamedRegionCount; ++region) {
        texts << ColourRegions::labelText(region)
                + (marked[region] ? QStringLiteral(" !!!") : QString());
    }
    return texts;
}
