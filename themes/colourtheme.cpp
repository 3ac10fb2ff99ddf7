/*
 * Holds the fixed tables behind colour regions and built-in themes: 18 region names, and for each
 * of the 6 built-ins a name and 21 colours stored as 8-bit triples. BuiltInThemes turns a table
 * row into a ThemeColours array of QColor on request, and ColourRegions looks names up by region
 * with a fallback for any other index. rgbOf reduces a QColor to integer components, with an unset
 * colour giving zeros.
 */
#include "themes/colourtheme.h"

namespace {

// Indexed by region 0 to 17; regions 18 to 20 have no entry here.
const char *const regionNames[NamedRegionCount] = {
    "Background",
    "General Foreground Text",
    "Warning Background",
    "Warning Text",
    "Setpoint, Icons & Frames",
    "Battery Master Frame",
    "Battery Block Normal",
    "Battery Block Low",
    "Scrubber Normal",
    "Scrubber Low",
    "Information & Icons Background",
    "Information & Icons Foreground",
    "Cell Error Background",
    "Cell Error Text",
    "Deco NST Text",
    "Deco TTS Text",
    "Menu Item Text",
    "Diluent Label",
};

struct Rgb8
{
    // Plain bytes, so the whole table is constant data.
    unsigned char r, g, b;
};

struct BuiltInTheme
{
    const char *name;
    // One triple for each region, 0 to 20.
    Rgb8 colours[RegionCount];
};

constexpr Rgb8 black {0, 0, 0};
constexpr Rgb8 white {255, 255, 255};
constexpr Rgb8 red {255, 0, 0};
constexpr Rgb8 green {0, 255, 0};
constexpr Rgb8 grey184 {184, 184, 184};
constexpr Rgb8 grey144 {144, 144, 144};
constexpr Rgb8 yellow {255, 221, 0};
constexpr Rgb8 sky {33, 174, 229};
constexpr Rgb8 aqua {112, 204, 218};
constexpr Rgb8 dark {63, 63, 63};
constexpr Rgb8 lime {225, 255, 0};

// Regions 0 to 20 of each built-in theme, in list order.
const BuiltInTheme builtIns[BuiltInThemes::Count] = {
    {"Vy Smart",
     {black, white,   red,   white, grey184, grey184,       green,       red,   green, red,  yellow,
      black, grey144, white, green, yellow,  {255, 100, 0}, {0, 0, 255}, black, black, black}},
    {"Vy Colour Blind",
     {black, white,   yellow, black, grey184, grey184, sky, yellow, sky,   yellow, {183, 184, 186},
      black, grey144, white,  sky,   yellow,  yellow,  sky, black,  black, black}},
    {"Vy Candy",
     {black, white,   red,   white, grey184, grey184,       {237, 60, 150}, red,  yellow, red, aqua,
      dark,  grey144, white, green, yellow,  {255, 100, 0}, aqua,           dark, dark,   dark}},
    {"Vy Monochrome White",
     {white, black, black, white, black, black, black, black, black, black, black,
      white, black, white, black, black, black, black, white, white, white}},
    {"Vy Monochrome Black",
     {black, white, red,   white, white, white, white, red,   white, red,  white,
      black, white, black, white, white, white, white, black, black, black}},
    {"Vy Monochrome Green",
     {lime, black, black, lime,  black, black, black, black, black, black, black,
      lime, black, lime,  black, black, black, black, black, black, black}},
};

} // namespace

Rgb rgbOf(const QColor &colour)
{
    // An unset QColor yields the default members, all 0, so it counts as black.
    if (!colour.isValid())
        return {};
    return {colour.red(), colour.green(), colour.blue()};
}

QString ColourRegions::name(int region)
{
    // Negative indices and 18 upward share one name.
    if (region < 0 || region >= NamedRegionCount)
        return QStringLiteral("Undefined");
    return QString::fromLatin1(regionNames[region]);
}

QString ColourRegions::labelText(int region)
{
    QString text = name(region);
    // Qt reads a single "&" as a mnemonic marker, so "Setpoint, Icons & Frames" becomes "Setpoint,
    // Icons && Frames" to display as written.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

const QString BuiltInThemes::DefaultName = QStringLiteral("Vy Smart");

QString BuiltInThemes::name(int index)
{
    // The index must be 0 to 5, and only Q_ASSERT checks it.
    Q_ASSERT(index >= 0 && index < Count);
    return QString::fromLatin1(builtIns[index].name);
}

ThemeColours BuiltInThemes::colours(int index)
{
    Q_ASSERT(index >= 0 && index < Count);
    ThemeColours colours;
    for (int region = 0; region < RegionCount; ++region) {
        const Rgb8 &c = builtIns[index].colours[region];
        // A QColor built from three components has alpha 255, so every built-in colour is opaque.
        colours[region] = QColor(c.r, c.g, c.b);
    }
    return colours;
}
