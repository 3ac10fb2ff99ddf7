#include "core/crc32static.h"

#include <QString>

#include <array>

#include <zlib.h>

namespace {

constexpr std::uint32_t Polynomial = 0xEDB88320u;

using CrcTable = std::array<std::uint32_t, 256>;

// Entry i is byte i run through eight reflected shift steps.
constexpr CrcTable makeTable()
{
    CrcTable table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ Polynomial : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr CrcTable Table = makeTable();

} // namespace

Crc32Static::~Crc32Static() = default;

std::uint32_t Crc32Static::crc32Update(std::uint32_t crc, const void *bytes, std::uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return crc;
    // zlib's CRC-32 is the same function, computed several times faster on current processors;
    // the tables here remain for the per-character text form.
    return std::uint32_t(crc32_z(crc, static_cast<const Bytef *>(bytes), z_size_t(length)));
}

std::uint32_t Crc32Static::crc32Combine(std::uint32_t crcA, std::uint32_t crcB,
                                        std::uint64_t lengthB)
{
    return std::uint32_t(crc32_combine(crcA, crcB, z_off_t(lengthB)));
}

int Crc32Static::BufferCrc32(const void *bytes, int length, std::uint32_t &crc)
{
    crc = length > 0 ? crc32Update(0, bytes, static_cast<std::uint64_t>(length)) : 0;
    return 0;
}

int Crc32Static::StringCrc32(const QString &text, std::uint32_t &crc)
{
    constexpr char16_t LastLatin1 = 0x00FF;
    std::uint32_t reg = 0xFFFFFFFFu;
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        const unsigned char b = unit > LastLatin1 ? 0 : static_cast<unsigned char>(unit);
        reg = (reg >> 8) ^ Table[(reg ^ b) & 0xFFu];
    }
    crc = ~reg;
    return 0;
}
