#pragma once

#include "themes/colourtheme.h"
#include "themes/themevalidity.h"

#include <QString>

#include <vector>

// The designer's list of themes: the six built-ins (entries 0 to 5), the entries of the colour
// display's two custom slots (6 and 7, both named "Undefined"), then the themes of the theme
// folder in the order of its last scan.
class ThemeList
{
public:
    static constexpr int Custom1Index = BuiltInThemes::Count;
    static constexpr int Custom2Index = BuiltInThemes::Count + 1;
    static const QString DeviceSlotName; // "Undefined"

    ThemeList(); // the built-ins and the device entries, no file themes

    int size() const { return int(m_themes.size()); }
    bool contains(int index) const { return index >= 0 && index < size(); }
    const ColourTheme &at(int index) const { return m_themes.at(std::size_t(index)); }
    ColourTheme &at(int index) { return m_themes.at(std::size_t(index)); }

    // Writes the built-in table into entries 0 to 5 again, dropping edits to any of them.
    void setBuiltInColours();

    // An unset colour when the theme or the region is outside the list.
    QColor themeColour(int theme, int region) const;
    // The first entry of that name (letter case counts), -1 when none has it.
    int themeIndexByName(const QString &name) const;
    // The entry of slot 1 (Custom 1) or, for any other slot, Custom 2; -1 when none.
    int deviceSlotIndex(int slot) const;
    QString deviceSlotName(int slot) const;
    bool deviceSlotDefined(int slot) const;
    void setDeviceSlotDefined(int slot, bool defined);
    bool isDeviceSlot(int index) const;

    // Checks one entry's colours and stores its `valid`; the debug lines go to the log at message
    // level 2 or more. An index outside the list checks nothing and gives no flags set.
    ThemeValidity::Result checkThemeValidity(int theme, int messageLevel);

    // Drops every file theme and appends the themes of the folder's files, then checks every
    // entry in list order. Indices of file themes change; callers keep their own by name.
    void loadThemeDirectory(const QString &folder, int messageLevel);

    // The theme to show after `current` is deleted: among the valid built-in and file themes in
    // case-sensitive name order, the one after it (before it when it is last, the first when
    // `current` is not among them); "Vy Smart" when there is no other.
    QString nextThemeName(int current) const;

private:
    std::vector<ColourTheme> m_themes;
};
