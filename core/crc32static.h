#pragma once

#include <cstdint>

class QString;

// The standard reflected CRC-32 (polynomial 0xEDB88320, start 0xFFFFFFFF, final complement): the
// CRC of ISO-HDLC, IEEE 802.3 and zlib. It protects every record of a record file and the file as
// a whole. The computations keep no state and may run on any thread at the same time.
class Crc32Static
{
public:
    Crc32Static() = default;
    virtual ~Crc32Static();

    // The CRC-32 of length bytes (of none when length <= 0 or bytes is null); returns 0.
    static int BufferCrc32(const void *bytes, int length, std::uint32_t &crc);

    // The CRC-32 of one byte per UTF-16 unit of the text: its Latin-1 code, or 0 for a unit above
    // U+00FF. Returns 0.
    static int StringCrc32(const QString &text, std::uint32_t &crc);

    // Continues a CRC over more bytes: crc32Update(crc32Update(0, a), b) is the CRC of a then b.
    // Start with 0 for a fresh computation.
    static std::uint32_t crc32Update(std::uint32_t crc, const void *bytes, std::uint64_t length);

    // The CRC of a then b from the CRC of a, the CRC of b and b's length, without reading the
    // bytes again.
    static std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);
};
