#pragma once

#include "themes/colourtheme.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

class ThemeList;

// The colour display's custom colour item: two slots of 21 device colour words. A word is the
// colour in RGB565 shifted left by 8 with the constant 23 in its low byte; a slot is its 21 words,
// three bytes each, most significant first.
namespace DeviceColours {

constexpr int CatalogueItem = 5; // the item of the colour display in the device catalogue
constexpr int BlockSize = 128;
constexpr int SlotBytes = 3 * RegionCount; // 63; the byte after each slot is never written
constexpr quint32 LowByte = 23;

using SlotWords = std::array<quint32, RegionCount>;

quint32 colourToDevice(const QColor &colour); // a colour that is not set gives black's word
QColor deviceToColour(quint32 word);
SlotWords themeWords(const ThemeColours &colours);

// The first byte of slot 1 (Custom 1) or 2 (Custom 2) in the block.
constexpr int slotOffset(int slot)
{
    return slot == 1 ? 0 : BlockSize / 2;
}

// The block to write: the words of each slot's theme, or zeros for a slot not written (the
// worker then keeps the display's own bytes there).
QByteArray packBlock(const ThemeColours *custom1, const ThemeColours *custom2);

struct Block
{
    SlotWords custom1 {};
    SlotWords custom2 {};
};
// The words of both slots; nothing, with a warning in the log, for a block of another size.
std::optional<Block> unpackBlock(const QByteArray &bytes);

// The first stored theme (neither device entry), in list order, whose words equal the slot's;
// -1 when none does.
int matchingTheme(const ThemeList &themes, const SlotWords &words);

// The diagnostic lines of a block read from the display: its bytes, then each slot's words.
QStringList readLogLines(const QByteArray &bytes, const Block &block);
// The diagnostic line of one slot of a block to write: "Custom1" or "Custom2" and its 63 bytes.
QString uploadLogLine(const QByteArray &block, int slot);

} // namespace DeviceColours
