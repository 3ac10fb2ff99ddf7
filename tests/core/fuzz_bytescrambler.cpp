// Feeds arbitrary bytes to the diagnostic-log reader (it must never read out of bounds or hang),
// and checks that any text written as records reads back unchanged.

#include "core/bytescrambler.h"

#include <cstdint>
#include <cstdlib>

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
