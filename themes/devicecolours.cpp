/*
 * Converts between QColor and the colour display's 24-bit device words, and between two slots of
 * words and the 128-byte block exchanged with it. colourToDevice and deviceToColour do the RGB565
 * rounding one colour at a time. themeWords, packBlock and unpackBlock apply them across a theme's
 * 21 regions, laying each word out as three bytes from slotOffset. matchingTheme maps a slot read
 * back from the display to a stored theme by comparing words, and the two log functions write
 * blocks as hex for the diagnostic log.
 */
#include "themes/devicecolours.h"

#include "themes/themelist.h"

#include "core/helpers.h"

#include <QDebug>
#include <QString>

namespace {

// A component of 0 to 255 in `bits` bits, rounded to the nearest step.
quint32 narrow(int value, quint32 steps)
{
    // Adding 127 before dividing by 255 rounds to the nearest step. For example, 128 on 31 steps
    // gives (3968 + 127) / 255 = 16, and 255 gives 31.
    return (quint32(value) * steps + 127) / 255;
}

// A field of `bits` bits widened to 0 to 255, rounded down.
int widen(quint32 field, quint32 steps)
{
    // Integer division rounds down, so field 16 of 31 gives 4080 / 31 = 131. A round trip turns
    // 128 into 131.
    return int(field * 255 / steps);
}

QString hexItem(quint32 value, int digits)
{
    return QLatin1String("0x") + ToHex(value, digits) + QLatin1Char(' ');
}

} // namespace

quint32 DeviceColours::colourToDevice(const QColor &colour)
{
    const Rgb c = rgbOf(colour);
    // Red takes bits 19 to 23, green 13 to 18 and blue 8 to 12, above the low byte. White gives
    // 0xF80000 + 0x7E000 + 0x1F00 + 23 = 0xFFFF17; black gives 23.
    return (narrow(c.red, 31) << 19) + (narrow(c.green, 63) << 13) + (narrow(c.blue, 31) << 8)
        + LowByte;
}

QColor DeviceColours::deviceToColour(quint32 word)
{
    // A low byte below 23 borrows from the fields, as the display's own reading does.
    const quint32 v = word - LowByte;
    return QColor(widen((v >> 19) & 31, 31), widen((v >> 13) & 63, 63), widen((v >> 8) & 31, 31));
}

DeviceColours::SlotWords DeviceColours::themeWords(const ThemeColours &colours)
{
    SlotWords words {};
    for (int region = 0; region < RegionCount; ++region)
        words[region] = colourToDevice(colours[region]);
    return words;
}

QByteArray DeviceColours::packBlock(const ThemeColours *custom1, const ThemeColours *custom2)
{
    // Zero-filled, so a slot that is not written and the unused bytes 63 and 127 stay 0.
    QByteArray block(BlockSize, '\0');
    const auto put = [&block](int slot, const ThemeColours *colours) {
        if (!colours)
            return;
        const SlotWords words = themeWords(*colours);
        for (int region = 0; region < RegionCount; ++region) {
            // Slot 2 starts at 64, so its region 20 occupies bytes 124 to 126.
            const int at = slotOffset(slot) + 3 * region;
            block[at] = char(words[region] >> 16);
            block[at + 1] = char(words[region] >> 8);
            block[at + 2] = char(words[region]);
        }
    };
    // A null pointer leaves that slot's 63 bytes at zero.
    put(1, custom1);
    put(2, custom2);
    return block;
}

std::optional<DeviceColours::Block> DeviceColours::unpackBlock(const QByteArray &bytes)
{
    // Only an exact 128-byte block is decoded.
    if (bytes.size() != BlockSize) {
        qWarning().noquote() << QStringLiteral("Custom colors ignored: %1 bytes instead of %2")
                                    .arg(bytes.size())
                                    .arg(BlockSize);
        return std::nullopt;
    }
    // Going through quint8 keeps bytes of 0x80 and above from sign-extending into the upper bits.
    const auto byteAt = [&bytes](int at) { return quint32(quint8(bytes.at(at))); };
    Block block;
    for (int region = 0; region < RegionCount; ++region) {
        for (int slot : {1, 2}) {
            const int at = slotOffset(slot) + 3 * region;
            SlotWords &words = slot == 1 ? block.custom1 : block.custom2;
            words[region] = (byteAt(at) << 16) + (byteAt(at + 1) << 8) + byteAt(at + 2);
        }
    }
    return block;
}

int DeviceColours::matchingTheme(const ThemeList &themes, const SlotWords &words)
{
    for (int i = 0; i < themes.size(); ++i) {
        const ColourTheme &theme = themes.at(i);
        // The comparison is on device words, so colours that round to the same RGB565 value match.
        // Device entries are skipped, and the lowest index wins, which puts built-ins before file
        // themes.
        if (!theme.isDeviceSlot() && themeWords(theme.colours) == words)
            return i;
    }
    return -1;
}

QStringList DeviceColours::readLogLines(const QByteArray &bytes, const Block &block)
{
    QString all = QStringLiteral("Custom colors ");
    // Lists every byte of the block, the unused ones included.
    for (char byte : bytes)
        all += hexItem(quint8(byte), 2);
    QString first = QStringLiteral("Custom colors 1 RGB565 ");
    QString second = QStringLiteral("Custom colors 2 RGB565 ");
    for (int region = 0; region < RegionCount; ++region) {
        first += hexItem(block.custom1[region], 6);
        second += hexItem(block.custom2[region], 6);
    }
    return {all, first, second};
}

QString DeviceColours::uploadLogLine(const QByteArray &block, int slot)
{
    QStringList bytes;
    // The loop also stops at the block's end, so a shorter block gives fewer bytes rather than
    // reading past it.
    for (int at = slotOffset(slot); at < slotOffset(slot) + SlotBytes && at < block.size(); ++at)
        bytes << QLatin1String("0x") + ToHex(quint8(block.at(at)), 2);
    return QStringLiteral("Custom%1 ").arg(slot) + bytes.join(QStringLiteral(", "));
}
