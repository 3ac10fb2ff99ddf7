// Feeds arbitrary bytes to the diagnostic-log reader (it must never read out of bounds or hang),
// and checks that any text written as records reads back unchanged.

#include "core/bytescrambler.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Scrambled lines as the diagnostic log holds them, and a line with a damaged header between two
// good ones.
QList<FuzzSeeds::Seed> seeds()
{
    const ByteScrambler scrambler;
    QByteArray lines;
    for (const char *text :
         {"09:41:07:250 MSG started", "", "09:41:08:001 DBG a longer line that runs on"})
        lines += scrambler.ScrambleLine(text);
    QByteArray damaged = scrambler.ScrambleLine("first") + scrambler.ScrambleLine("second")
        + scrambler.ScrambleLine("third");
    damaged[damaged.indexOf(char(ByteScrambler::LineMarker), 1) + 1] ^= 0x40;
    return {{QStringLiteral("lines"), lines}, {QStringLiteral("damaged"), damaged}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ByteScrambler scrambler;

    qsizetype skipped = 0;
    qsizetype total = 0;
    for (const QByteArray &text : scrambler.unscrambleLines(bytes, &skipped))
        total += text.size() + ByteScrambler::LineHeaderSize;
    if (total + skipped != bytes.size())
        std::abort();

    QByteArray joined;
    for (const QByteArray &text :
         scrambler.unscrambleLines(scrambler.ScrambleLine(bytes), &skipped))
        joined += text;
    if (joined != bytes || skipped != 0)
        std::abort();
    return 0;
}
