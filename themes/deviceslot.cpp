/*
 * Keeps the designer's picture of the display's two custom slots in step with the ThemeList.
 * readBlock unpacks a block read from the display into each slot's words and marks both device
 * entries defined. It then runs matchWords on each slot, which sets match and copies the words'
 * colours into that slot's own device entry; uploadBlock does the reverse, packing each enabled
 * slot's theme into a block to write. choice, match and theme are all indices into the ThemeList,
 * so loadThemeDirectory re-points the ones naming file themes once the list is rebuilt.
 * setEnabled, choose, uploaded and forget move the three indices as the user acts and the port
 * opens or closes.
 */
#include "themes/deviceslot.h"

#include "themes/themelist.h"

#include <QDebug>

#include <vector>

void DeviceSlot::matchWords(ThemeList &themes)
{
    // A negative result means no stored theme matches the words, and the slot falls back to its
    // own device entry.
    const int found = DeviceColours::matchingTheme(themes, words);
    matched = found >= 0;
    match = matched ? found : themes.deviceSlotIndex(slot);
    // While disabled, theme follows what the display holds; once enabled, a choice already made is
    // kept, and only a slot without one is seeded from the match.
    if (!enabled) {
        theme = match;
    } else if (choice == -1) {
        choice = match;
        theme = match;
    }
    // The device entry is rewritten from the words on each read, so a preview of that entry shows
    // the colours the display really holds.
    const int own = themes.deviceSlotIndex(slot);
    if (own >= 0) {
        for (int region = 0; region < RegionCount; ++region)
            themes.at(own).colours[region] = DeviceColours::deviceToColour(words[region]);
    }
}

void DeviceSlot::setEnabled(bool on, const ThemeList &themes)
{
    enabled = on;
    if (!on) {
        theme = match;
        return;
    }
    if (choice == -1)
        choice = match != -1 ? match : themes.themeIndexByName(BuiltInThemes::DefaultName);
    theme = choice;
}

void DeviceSlot::choose(int index)
{
    theme = index;
    choice = index;
}

void DeviceSlot::uploaded()
{
    // After a write the display holds theme, so it becomes both what the slot matches and what the
    // user chose.
    match = theme;
    choice = theme;
}

void DeviceSlot::forget(ThemeList &themes)
{
    match = -1;
    themes.setDeviceSlotDefined(slot, false);
}

bool DeviceSlots::readBlock(ThemeList &themes, DeviceSlot &custom1, DeviceSlot &custom2,
                            const QByteArray &bytes, int messageLevel)
{
    const std::optional<DeviceColours::Block> block = DeviceColours::unpackBlock(bytes);
    // A block that does not unpack leaves both slots and the list untouched.
    if (!block)
        return false;
    if (messageLevel >= 2) {
        for (const QString &line : DeviceColours::readLogLines(bytes, *block))
            qDebug().noquote() << line;
    }
    custom1.words = block->custom1;
    custom2.words = block->custom2;
    themes.setDeviceSlotDefined(1, true);
    themes.setDeviceSlotDefined(2, true);
    custom1.matchWords(themes);
    custom2.matchWords(themes);
    return true;
}

QByteArray DeviceSlots::uploadBlock(const ThemeList &themes, const DeviceSlot &custom1,
                                    const DeviceSlot &custom2)
{
    // An index outside the list writes unset colours, which the display shows as black.
    static const ThemeColours unset {};
    // A disabled slot hands packBlock a null pointer, and an enabled one a pointer to the colours
    // of its theme.
    const auto coloursOf = [&themes](const DeviceSlot &s) {
        if (!s.enabled)
            return static_cast<const ThemeColours *>(nullptr);
        return themes.contains(s.theme) ? &themes.at(s.theme).colours : &unset;
    };
    return DeviceColours::packBlock(coloursOf(custom1), coloursOf(custom2));
}

void DeviceSlots::loadThemeDirectory(ThemeList &themes, const QString &folder, int messageLevel,
                                     DeviceSlot &custom1, DeviceSlot &custom2)
{
    // The built-in and device entries keep their places; a file theme is found again by its
    // name. (By name, Custom 2's own entry would turn into Custom 1's, as both are "Undefined".)
    struct Follower
    {
        int *index;
        bool byName;
        QString name;
    };
    // The file themes' names are recorded before the rescan because indices into the list may
    // change once it is rebuilt.
    std::vector<Follower> followers;
    for (DeviceSlot *s : {&custom1, &custom2}) {
        for (int *index : {&s->choice, &s->match, &s->theme}) {
            const bool isFile
                = themes.contains(*index) && themes.at(*index).kind == ThemeKind::File;
            followers.push_back({index, isFile, isFile ? themes.at(*index).name : QString()});
        }
    }
    themes.loadThemeDirectory(folder, messageLevel);
    for (const Follower &f : followers) {
        if (f.byName)
            *f.index = themes.themeIndexByName(f.name);
    }
    // A match whose file theme vanished is now -1, so the slot no longer counts as matched.
    for (DeviceSlot *s : {&custom1, &custom2}) {
        if (s->match == -1)
            s->matched = false;
    }
}
