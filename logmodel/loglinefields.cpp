#include "logmodel/loglinefields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace LogLineFields {

const HexPairTable &pairTable(bool lowerCase)
{
    if (lowerCase) {
        static const HexPairTable either(HexDigits);
        return either;
    }
    static const HexPairTable upper(HexDigitTable {false});
    return upper;
}

namespace {

#if defined(__SSE2__)
constexpr int PairsPerStep = 8;

// Sixteen single-byte characters to the bytes of their eight pairs (in the low half); the
// characters that are no hex digit are marked in `bad`.
__m128i pairsOf(__m128i chars, bool lowerCase, __m128i &bad)
{
    // Unsigned "at most" through the unsigned minimum.
    const auto atMost = [](__m128i x, char limit) {
        return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(limit)), x);
    };
    const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i isDigit = atMost(digit, 9);
    // 'A'-'F', and 'a'-'f' alike when lower case counts.
    const __m128i letter = lowerCase
        ? _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'))
        : _mm_sub_epi8(chars, _mm_set1_epi8('A'));
    const __m128i isLetter = atMost(letter, 5);
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(_mm_or_si128(isDigit, isLetter), _mm_setzero_si128()));
    const __m128i value
        = _mm_or_si128(_mm_and_si128(isDigit, digit),
                       _mm_andnot_si128(isDigit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a pair: its first digit in the low byte.
    const __m128i pairs = _mm_or_si128(
        _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(value, 8));
    return _mm_packus_epi16(pairs, pairs);
}

// The XOR of the eight bytes in the low half.
int foldedXor(__m128i bytes)
{
    std::uint64_t lanes = std::uint64_t(_mm_cvtsi128_si64(bytes));
    lanes ^= lanes >> 32;
    lanes ^= lanes >> 16;
    lanes ^= lanes >> 8;
    return int(lanes & 0xFF);
}
#endif

} // namespace

int readHexPairs(const char *text, int pairs, std::uint8_t *out, bool lowerCase)
{
    int pair = 0;
    int check = 0;
#if defined(__SSE2__)
    __m128i bad = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128(); // the XOR of the bytes so far, in eight lanes
    for (; pair + PairsPerStep <= pairs; pair += PairsPerStep) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 2 * pair));
        const __m128i bytes = pairsOf(chars, lowerCase, bad);
        sum = _mm_xor_si128(sum, bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + pair), bytes);
    }
    if (_mm_movemask_epi8(bad) != 0)
        return -1;
    check = foldedXor(sum);
#endif
    const HexPairTable &table = pairTable(lowerCase);
    int badPair = 0;
    for (; pair < pairs; ++pair) {
        const auto *chars = reinterpret_cast<const unsigned char *>(text + 2 * pair);
        const int value = table.values[HexPairTable::key(chars[0], chars[1])];
        badPair |= value; // negative for a pair that is not two hex digits
        check ^= value;
        out[pair] = static_cast<std::uint8_t>(value);
    }
    return badPair >= 0 ? check : -1;
}

int readHexPairs(const QChar *text, int pairs, std::uint8_t *out)
{
    static_assert(sizeof(QChar) == 2, "QChar holds one UTF-16 unit");
    int pair = 0;
    int check = 0;
#if defined(__SSE2__)
    // Packing the characters to bytes saturates those beyond Latin-1 to 0x00 or 0xFF, which are
    // no hex digits either.
    __m128i bad = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    for (; pair + PairsPerStep <= pairs; pair += PairsPerStep) {
        const auto *from = reinterpret_cast<const __m128i *>(text + 2 * pair);
        const __m128i chars = _mm_packus_epi16(_mm_loadu_si128(from), _mm_loadu_si128(from + 1));
        const __m128i bytes = pairsOf(chars, true, bad);
        sum = _mm_xor_si128(sum, bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + pair), bytes);
    }
    if (_mm_movemask_epi8(bad) != 0)
        return -1;
    check = foldedXor(sum);
#endif
    const HexPairTable &table = pairTable(true);
    unsigned wide = 0; // the upper bytes of every character: 0 for Latin-1
    int badPair = 0;
    for (; pair < pairs; ++pair) {
        const unsigned first = text[2 * pair].unicode();
        const unsigned second = text[2 * pair + 1].unicode();
        wide |= first | second;
        const int value = table.values[HexPairTable::key(first & 0xFF, second & 0xFF)];
        badPair |= value;
        check ^= value;
        out[pair] = static_cast<std::uint8_t>(value);
    }
    return badPair >= 0 && wide <= 0xFF ? check : -1;
}

int writeHexPairs(const std::uint8_t *bytes, int count, QChar *out)
{
    int check = 0;
    int i = 0;
#if defined(__SSE2__)
    constexpr int BytesPerStep = 8;
    __m128i sum = _mm_setzero_si128();
    for (; i + BytesPerStep <= count; i += BytesPerStep) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + i));
        sum = _mm_xor_si128(sum, eight);
        const __m128i low = _mm_set1_epi8(0x0F);
        const __m128i digits = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(eight, 4), low),
                                                 _mm_and_si128(eight, low));
        // '0' + digit, and seven more for the digits from 10 ('A').
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)),
                                              _mm_set1_epi8('A' - '0' - 10));
        const __m128i text = _mm_add_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')), letters);
        auto *to = reinterpret_cast<__m128i *>(out + 2 * i);
        _mm_storeu_si128(to, _mm_unpacklo_epi8(text, _mm_setzero_si128()));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(text, _mm_setzero_si128()));
    }
    check = foldedXor(sum);
#endif
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (; i < count; ++i) {
        check ^= bytes[i];
        out[2 * i] = QLatin1Char(Digits[bytes[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(Digits[bytes[i] & 0xF]);
    }
    return check;
}

} // namespace LogLineFields
