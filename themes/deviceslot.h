#pragma once

#include "themes/devicecolours.h"

#include <QByteArray>
#include <QString>

class ThemeList;

// What the designer knows of one of the colour display's custom slots: the theme it holds (a
// stored theme that matches its words, else its own device entry), the theme the user chose for
// it, and the theme an upload writes and the previews show. Indices point into the ThemeList.
struct DeviceSlot
{
    explicit DeviceSlot(int slotNumber) : slot(slotNumber) { }

    int slot; // 1 or 2
    bool enabled = false; // the slot's Enable box
    int choice = -1;
    int match = -1;
    bool matched = false;
    int theme = -1;
    DeviceColours::SlotWords words {};

    // Finds the stored theme that the words match and updates the device entry's colours.
    void matchWords(ThemeList &themes);
    // The Enable box changed.
    void setEnabled(bool on, const ThemeList &themes);
    // The user chose a theme in the slot's list.
    void choose(int index);
    // The slot was written with its theme.
    void uploaded();
    // The port closed: what the display holds is unknown again.
    void forget(ThemeList &themes);
};

namespace DeviceSlots {

// Takes a block read from the display into both slots: their words, defined device entries, the
// matches. A block of the wrong size changes nothing and gives false. At message level 2 or more
// the block and the words go to the diagnostic log.
bool readBlock(ThemeList &themes, DeviceSlot &custom1, DeviceSlot &custom2, const QByteArray &bytes,
               int messageLevel);

// The block that writes the slots whose Enable box is on, with the themes assigned to them.
QByteArray uploadBlock(const ThemeList &themes, const DeviceSlot &custom1,
                       const DeviceSlot &custom2);

// Scans the theme folder again. A slot's choice, match and theme that point at a file theme
// follow it by name (-1 when no entry has that name any more, and then no match); those that
// point at a built-in or device entry keep their index.
void loadThemeDirectory(ThemeList &themes, const QString &folder, int messageLevel,
                        DeviceSlot &custom1, DeviceSlot &custom2);

} // namespace DeviceSlots
