/*
 * Holds the designer's themes in one vector with a fixed front: the built-ins, then the two device
 * slots, then the file themes that loadThemeDirectory appends. Device slots are found by kind
 * rather than by position. Each entry's valid flag is set only by checkThemeValidity, and
 * nextThemeName reads it.
 */
#include "themes/themelist.h"

#include "themes/themefile.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

const QString ThemeList::DeviceSlotName = QStringLiteral("Undefined");

ThemeList::ThemeList()
{
    // Built-ins go first so that entry i is built-in i, which setBuiltInColours relies on when it
    // indexes by i.
    for (int i = 0; i < BuiltInThemes::Count; ++i) {
        ColourTheme theme;
        theme.kind = ThemeKind::BuiltIn;
        theme.name = BuiltInThemes::name(i);
        theme.defined = true;
        m_themes.push_back(std::move(theme));
    }
    // The slots follow directly, landing at Custom1Index and Custom2Index.
    for (ThemeKind kind : {ThemeKind::DeviceCustom1, ThemeKind::DeviceCustom2}) {
        ColourTheme slot;
        slot.kind = kind;
        slot.name = DeviceSlotName;
        m_themes.push_back(std::move(slot));
    }
    setBuiltInColours();
}

void ThemeList::setBuiltInColours()
{
    for (int i = 0; i < BuiltInThemes::Count; ++i)
        m_themes[std::size_t(i)].colours = BuiltInThemes::colours(i);
}

QColor ThemeList::themeColour(int theme, int region) const
{
    if (!contains(theme) || region < 0 || region >= RegionCount)
        return QColor();
    return at(theme).colours[std::size_t(region)];
}

int ThemeList::themeIndexByName(const QString &name) const
{
    const auto found = std::find_if(m_themes.cbegin(), m_themes.cend(),
                                    [&name](const ColourTheme &t) { return t.name == name; });
    return found == m_themes.cend() ? -1 : int(found - m_themes.cbegin());
}

int ThemeList::deviceSlotIndex(int slot) const
{
    // Only slot 1 means Custom 1; 0, 2 or any other value picks Custom 2.
    const ThemeKind kind = slot == 1 ? ThemeKind::DeviceCustom1 : ThemeKind::DeviceCustom2;
    const auto found = std::find_if(m_themes.cbegin(), m_themes.cend(),
                                    [kind](const ColourTheme &t) { return t.kind == kind; });
    return found == m_themes.cend() ? -1 : int(found - m_themes.cbegin());
}

QString ThemeList::deviceSlotName(int slot) const
{
    const int index = deviceSlotIndex(slot);
    return index < 0 ? QString() : at(index).name;
}

bool ThemeList::deviceSlotDefined(int slot) const
{
    const int index = deviceSlotIndex(slot);
    return index >= 0 && at(index).defined;
}

void ThemeList::setDeviceSlotDefined(int slot, bool defined)
{
    const ThemeKind kind = slot == 1 ? ThemeKind::DeviceCustom1 : ThemeKind::DeviceCustom2;
    for (ColourTheme &theme : m_themes) {
        if (theme.kind == kind)
            theme.defined = defined;
    }
}

bool ThemeList::isDeviceSlot(int index) const
{
    return contains(index) && at(index).isDeviceSlot();
}

ThemeValidity::Result ThemeList::checkThemeValidity(int theme, int messageLevel)
{
    if (!contains(theme))
        return {};
    ThemeValidity::Result result = ThemeValidity::checkTheme(at(theme));
    // The non-const at stores the flag in the entry itself, so later calls such as nextThemeName
    // see it.
    at(theme).valid = result.valid;
    if (messageLevel >= 2) {
        for (const QString &line : qAsConst(result.logLines))
            qDebug().noquote() << line;
    }
    return result;
}

void ThemeList::loadThemeDirectory(const QString &folder, int messageLevel)
{
    // Removes every file theme wherever it stands, leaving built-ins and slots in place before the
    // new files are appended.
    m_themes.erase(std::remove_if(m_themes.begin(), m_themes.end(),
                                  [](const ColourTheme &t) { return t.kind == ThemeKind::File; }),
                   m_themes.end());
    std::vector<ColourTheme> files = ThemeFile::scanFolder(folder);
    std::move(files.begin(), files.end(), std::back_inserter(m_themes));
    // Every entry is checked again, built-ins and slots included, so each valid flag matches the
    // current colours.
    for (int i = 0; i < size(); ++i)
        checkThemeValidity(i, messageLevel);
}

QString ThemeList::nextThemeName(int current) const
{
    QStringList names;
    for (const ColourTheme &theme : m_themes) {
        if (!theme.isDeviceSlot() && theme.valid)
            names << theme.name;
    }
    std::sort(names.begin(), names.end());
    // The position of the current theme among the sorted names; -1 when it is a slot, is invalid
    // or lies outside the list.
    const qsizetype at = contains(current) ? names.indexOf(this->at(current).name) : -1;
    // With no other valid theme the designer falls back on the first built-in.
    if (names.isEmpty() || (at >= 0 && names.size() == 1))
        return BuiltInThemes::DefaultName;
    if (at < 0)
        return names.first();
    // With names A, B and C, deleting B gives C and deleting C gives B, while a current not among
    // them gives A.
    return at == names.size() - 1 ? names.at(at - 1) : names.at(at + 1);
}
