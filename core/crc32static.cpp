#include "core/crc32static.h"

#include <QString>

#include <array>

namespace {

constexpr std::uint32_t Polynomial = 0xEDB88320u;
constexpr int Slices = 8;

using CrcTables = std::array<std::array<std::uint32_t, 256>, Slices>;

// tables[0] is the standard byte table (entry i is i run through eight reflected shift steps).
// tables[k] advances a byte that stands k places earlier, so eight bytes can be folded in with
// eight independent look-ups ("slicing by eight") instead of eight dependent ones.
constexpr CrcTables makeTables()
{
    CrcTables tables {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ Polynomial : (c >> 1);
        tables[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (int k = 1; k < Slices; ++k) {
            const std::uint32_t prev = tables[k - 1][i];
            tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFFu];
        }
    }
    return tables;
}

constexpr CrcTables Tables = makeTables();

inline std::uint32_t loadLE32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

// Runs the register (not complemented) over the bytes.
std::uint32_t runRegister(std::uint32_t reg, const unsigned char *p, std::uint64_t n)
{
    const auto &t = Tables;
    while (n >= Slices) {
        const std::uint32_t lo = loadLE32(p) ^ reg;
        const std::uint32_t hi = loadLE32(p + 4);
        reg = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24]
            ^ t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu]
            ^ t[0][hi >> 24];
        p += Slices;
        n -= Slices;
    }
    while (n-- > 0)
        reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFFu];
    return reg;
}

} // namespace

Crc32Static::~Crc32Static() = default;

std::uint32_t Crc32Static::crc32Update(std::uint32_t crc, const void *bytes, std::uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return crc;
    return ~runRegister(~crc, static_cast<const unsigned char *>(bytes), length);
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
        reg = (reg >> 8) ^ Tables[0][(reg ^ b) & 0xFFu];
    }
    crc = ~reg;
    return 0;
}
