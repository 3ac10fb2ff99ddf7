#pragma once

#include <QColor>
#include <QString>

#include <array>

// The colour regions of the colour display's screens: every theme holds one colour per region.
constexpr int RegionCount = 21;
// Regions 0 to 17 have a name, a colour button and a label; 18 to 20 are set only by files.
constexpr int NamedRegionCount = 18;

using ThemeColours = std::array<QColor, RegionCount>;

enum class ThemeKind : int {
    BuiltIn = 1,
    File = 2,
    DeviceCustom1 = 3,
    DeviceCustom2 = 4,
};

// One theme of the designer's list.
struct ColourTheme
{
    ThemeKind kind = ThemeKind::BuiltIn;
    QString name;
    QString filePath; // the file it was read from; empty for built-in and device entries
    bool valid = false; // result of its last validity check
    bool defined = false; // holds colours (device entries: read from the display)
    ThemeColours colours;

    bool isDeviceSlot() const
    {
        return kind == ThemeKind::DeviceCustom1 || kind == ThemeKind::DeviceCustom2;
    }
};

// The 8-bit components of a colour; a colour that is not set counts as black.
struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;
};
Rgb rgbOf(const QColor &colour);

namespace ColourRegions {

// The name of a region as the designer shows it; "Undefined" for regions 18 to 20 and any other.
QString name(int region);
// The text of region label 0 to 17: the name with every ampersand doubled.
QString labelText(int region);

} // namespace ColourRegions

namespace BuiltInThemes {

constexpr int Count = 6;
// "Vy Smart", which the designer makes current at start and after a folder change.
extern const QString DefaultName;

QString name(int index); // index 0 to 5
ThemeColours colours(int index); // index 0 to 5; all regions opaque

} // namespace BuiltInThemes
