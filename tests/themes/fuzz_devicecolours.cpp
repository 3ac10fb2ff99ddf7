// The colour display's custom-colour block as the unit answers it: any number of bytes (the
// unit's reply is untrusted), unpacked into the two slots' words, logged, matched against the
// stored themes and turned into colours. A block of another size is refused; every word of a
// block is its three bytes; a word with the display's low byte reads as a colour that gives the
// same word back; a theme the match names has exactly the slot's words; and a block packed from
// the colours read unpacks to the same words.

#include "tests/support/fuzzing/fuzzseeds.h"
#include "themes/colourtheme.h"
#include "themes/devicecolours.h"
#include "themes/themelist.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

quint32 wordAt(const QByteArray &block, int at)
{
    return quint32(quint8(block.at(at))) << 16 | quint32(quint8(block.at(at + 1))) << 8
        | quint8(block.at(at + 2));
}

void checkSlot(const QByteArray &block, int slot, const DeviceColours::SlotWords &words,
               const ThemeList &themes)
{
    ThemeColours colours;
    for (int region = 0; region < RegionCount; ++region) {
        const quint32 word = words[region];
        require(word == wordAt(block, DeviceColours::slotOffset(slot) + 3 * region));
        colours[region] = DeviceColours::deviceToColour(word);
        require(colours[region].isValid() && colours[region].alpha() == 255);
        if ((word & 0xFF) == DeviceColours::LowByte)
            require(DeviceColours::colourToDevice(colours[region]) == word);
    }
    const int match = DeviceColours::matchingTheme(themes, words);
    require(match == -1 || (themes.contains(match) && !themes.at(match).isDeviceSlot()));
    if (match >= 0)
        require(DeviceColours::themeWords(themes.at(match).colours) == words);
    require(DeviceColours::uploadLogLine(block, slot)
                .startsWith(QStringLiteral("Custom%1 ").arg(slot)));

    // The colours read, written back as a slot, give their own words again.
    const QByteArray packed = slot == 1 ? DeviceColours::packBlock(&colours, nullptr)
                                        : DeviceColours::packBlock(nullptr, &colours);
    const std::optional<DeviceColours::Block> again = DeviceColours::unpackBlock(packed);
    require(again.has_value());
    require((slot == 1 ? again->custom1 : again->custom2) == DeviceColours::themeWords(colours));
}

// The block of two built-in themes, as the designer writes it, and the block of a display that
// was never written (all bits set).
QList<FuzzSeeds::Seed> seeds()
{
    const ThemeColours first = BuiltInThemes::colours(0);
    const ThemeColours second = BuiltInThemes::colours(3);
    return {{QStringLiteral("builtins"), DeviceColours::packBlock(&first, &second)},
            {QStringLiteral("erased"), QByteArray(DeviceColours::BlockSize, char(0xFF))}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ThemeList themes;
    const QByteArray block(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<DeviceColours::Block> unpacked = DeviceColours::unpackBlock(block);
    require(unpacked.has_value() == (block.size() == DeviceColours::BlockSize));
    if (!unpacked)
        return 0;
    const QStringList lines = DeviceColours::readLogLines(block, *unpacked);
    require(lines.size() == 3);
    checkSlot(block, 1, unpacked->custom1, themes);
    checkSlot(block, 2, unpacked->custom2, themes);
    return 0;
}
