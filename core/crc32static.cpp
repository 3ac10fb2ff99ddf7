#include "core/crc32static.h"

#include <QString>

#include <array>
#include <cstddef>

#include <zlib.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VY_CRC32_FOLDING 1
#include <immintrin.h>
#endif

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

#ifdef VY_CRC32_FOLDING

// The CRC by carry-less multiplication, as Intel's paper "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction" lays it out for the reflected polynomial: the bytes are
// folded 64 at a time into four 128-bit lanes, the lanes into one, that one to 64 and then 32
// bits, and a Barrett reduction gives the remainder. Each constant is a power of x modulo the
// polynomial for the distance folded over; the last pair is the polynomial and its Barrett
// quotient. About ten times the table-driven speed on processors that have the instruction.
#define VY_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

constexpr std::size_t FoldLanes = 4;
constexpr std::size_t LaneBytes = 16;
constexpr std::size_t FoldBytes = FoldLanes * LaneBytes;

VY_FOLDING_TARGET inline __m128i loadLane(const unsigned char *bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// `lane` carried forward over the distance that `k` stands for, with the next lane added.
VY_FOLDING_TARGET inline __m128i foldLane(__m128i lane, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC register (not complemented) after `length` bytes, a multiple of 16 and at least 64.
VY_FOLDING_TARGET std::uint32_t foldedRegister(std::uint32_t reg, const unsigned char *bytes,
                                               std::size_t length)
{
    const __m128i across512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i across128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i across64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i lanes[FoldLanes];
    for (std::size_t i = 0; i < FoldLanes; ++i)
        lanes[i] = loadLane(bytes + i * LaneBytes);
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(int(reg)));
    bytes += FoldBytes;
    length -= FoldBytes;
    for (; length >= FoldBytes; bytes += FoldBytes, length -= FoldBytes) {
        for (std::size_t i = 0; i < FoldLanes; ++i)
            lanes[i] = foldLane(lanes[i], across512, loadLane(bytes + i * LaneBytes));
    }

    __m128i x = lanes[0];
    for (std::size_t i = 1; i < FoldLanes; ++i)
        x = foldLane(x, across128, lanes[i]);
    for (; length >= LaneBytes; bytes += LaneBytes, length -= LaneBytes)
        x = foldLane(x, across128, loadLane(bytes));

    // 128 bits to 64: the low half carried over 64 bits onto the high half.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, across128, 0x10));
    // 64 bits to 32.
    const __m128i high = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), across64, 0x00), high);
    // Barrett reduction: the quotient estimate times the polynomial cancels all but the remainder.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool canFold()
{
    static const bool supported
        = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

} // namespace

Crc32Static::~Crc32Static() = default;

std::uint32_t Crc32Static::crc32Update(std::uint32_t crc, const void *bytes, std::uint64_t length)
{
    if (bytes == nullptr || length == 0)
        return crc;
    const auto *at = static_cast<const unsigned char *>(bytes);
#ifdef VY_CRC32_FOLDING
    if (length >= FoldBytes && canFold()) {
        const std::uint64_t folded = length & ~std::uint64_t(LaneBytes - 1);
        crc = ~foldedRegister(~crc, at, std::size_t(folded));
        at += folded;
        length -= folded;
    }
#endif
    // zlib's CRC-32 for what is left (and where folding is not to be had): the same function,
    // several times faster than a table walk; the table here remains for the text form.
    return length == 0 ? crc : std::uint32_t(crc32_z(crc, at, z_size_t(length)));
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
