#include "kelkeycode.h"

#include "core/randomsource.h"

namespace {

// One filler byte 0..255 from the program's 15-bit generator.
uchar fillerByte()
{
    return uchar(VyRandom::next() * 255 / VyRandom::Max);
}

} // namespace

KelKeyCode::~KelKeyCode() = default;

bool KelKeyCode::maskClientKind(int kind, uchar header[HeaderLength])
{
    uchar filler[HeaderLength];
    for (uchar &byte : filler)
        byte = fillerByte();
    // Bytes 1 to 6 carry filler; the first and last drawn values are thrown away.
    for (int i = 1; i <= 6; ++i)
        header[i] = filler[i];
    const uint high = uint(header[1] ^ header[2] ^ header[3]);
    const uint low = uint(header[4] ^ header[5] ^ header[6]);
    const uint masked = (uint(kind) ^ ((high << 8) | low)) & 0xFFFFu;
    header[0] = uchar(masked >> 8);
    header[7] = uchar(masked & 0xFFu);
    return true;
}

int KelKeyCode::unmaskClientKind(const uchar header[HeaderLength])
{
    const uint high = uint(header[0] ^ header[1] ^ header[2] ^ header[3]);
    const uint low = uint(header[4] ^ header[5] ^ header[6] ^ header[7]);
    return int((high << 8) | low);
}
