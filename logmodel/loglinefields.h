#pragma once

#include "core/helpers.h"

#include <QString>

#include <cstdint>

// Fixed-width readers for the fields of a log line. A field is a run of hex digits at a character
// position, read as one unsigned number with the most significant digit first. Exactly the stated
// number of characters is read and every one of them must be a hex digit (either case): a sign, a
// "0x" prefix, a blank or a field that runs past the end of the line reads as 0, never as a
// partial value. The readers take no copies of the line, so decoding a line allocates nothing.

namespace LogLineFields {

// The value of every byte as a hex digit, -1 for the bytes that are none; lower-case digits
// count when `lowerCase` is set.
struct HexDigitTable
{
    signed char values[256];
    constexpr explicit HexDigitTable(bool lowerCase) : values()
    {
        for (int c = 0; c < 256; ++c) {
            const bool skipped = !lowerCase && c >= 'a' && c <= 'f';
            values[c] = static_cast<signed char>(skipped ? -1 : HexDigitValue(char16_t(c)));
        }
    }
};
inline constexpr HexDigitTable HexDigits {true};

// The byte of every two characters, keyed by the first character's code in the low byte and the
// second's in the high byte, -1 for the pairs that are not two hex digits: a pair is read with
// one look-up. Upper-case digits only, or either case (see pairTable).
struct HexPairTable
{
    std::int16_t values[1 << 16];
    explicit HexPairTable(const HexDigitTable &digits)
    {
        for (int second = 0; second < 256; ++second) {
            for (int first = 0; first < 256; ++first) {
                const int high = digits.values[first];
                const int low = digits.values[second];
                values[second << 8 | first]
                    = high < 0 || low < 0 ? std::int16_t(-1) : std::int16_t(high << 4 | low);
            }
        }
    }
    // The look-up key of two Latin-1 characters.
    static unsigned key(unsigned first, unsigned second) { return second << 8 | first; }
};

// The table of upper-case pairs (as record rows are written), or of pairs in either case.
const HexPairTable &pairTable(bool lowerCase);

// The bulk readers and writer below handle eight pairs a step with SSE2 where the processor has
// it; text rows are packed, PPO2 and state lines decoded and kept rows written back through them.
//
// Reads `pairs` pairs of hex digits from `text` into `out`, which must not overlap it; returns
// the XOR of the bytes read, or -1 when a character is no hex digit (lower-case ones count only
// when `lowerCase` is set). The characters are single bytes, or UTF-16 units (any beyond
// Latin-1 is no digit; either case).
int readHexPairs(const char *text, int pairs, std::uint8_t *out, bool lowerCase);
int readHexPairs(const QChar *text, int pairs, std::uint8_t *out);
// Writes `count` bytes as upper-case hex pairs (2 * count characters) to `out`; returns their
// XOR.
int writeHexPairs(const std::uint8_t *bytes, int count, QChar *out);

// The value of one hex digit, or -1 for any other character.
inline int hexDigitValue(char16_t c)
{
    return c < 256 ? HexDigits.values[c] : -1;
}

// Reads `digits` (1..8) hex digits from `position`. `ok`, when given, is cleared for a field that
// is not hex or lies outside the line, and left alone otherwise.
inline std::uint32_t hexField(const QString &line, int position, int digits, bool *ok = nullptr)
{
    if (position < 0 || digits <= 0 || digits > 8 || position > line.size() - digits) {
        if (ok)
            *ok = false;
        return 0;
    }
    const QChar *text = line.constData() + position;
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexDigitValue(text[i].unicode());
        if (digit < 0) {
            if (ok)
                *ok = false;
            return 0;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// One byte: two digits.
inline int byteField(const QString &line, int position, bool *ok = nullptr)
{
    return static_cast<int>(hexField(line, position, 2, ok));
}

// A 16-bit word written most significant byte first: four digits.
inline int wordField(const QString &line, int position, bool *ok = nullptr)
{
    return static_cast<int>(hexField(line, position, 4, ok));
}

// Four digits read as a 16-bit two's-complement number.
inline int signed16Field(const QString &line, int position, bool *ok = nullptr)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(hexField(line, position, 4, ok)));
}

// A 16-bit word stored as two bytes, least significant byte first.
inline int wordFieldLE(const QString &line, int position, bool *ok = nullptr)
{
    return byteField(line, position, ok) | (byteField(line, position + 2, ok) << 8);
}

// A 32-bit value stored as four bytes, least significant byte first.
inline std::uint32_t longFieldLE(const QString &line, int position, bool *ok = nullptr)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint32_t>(byteField(line, position + 2 * i, ok));
    return value;
}

} // namespace LogLineFields
