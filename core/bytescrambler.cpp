/*
 * Builds a 2048-byte XOR table from a fixed seed, scrambles byte runs with it, and frames
 * diagnostic-log records and reads them back. The constructor fills the table. scramble walks the
 * table from any start, wrapping at its end. ScrambleLine cuts text into records through
 * appendRecord, which draws a random table offset for each record. unscrambleLines reverses that
 * framing and resynchronises byte by byte after damage.
 */
#include "core/bytescrambler.h"

#include "core/fixedvalues.h"
#include "core/randomsource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int TableMask = ByteScrambler::TableSize - 1;
constexpr char Magic[2] = {'V', 'y'};
constexpr int ScrambledHeaderSize = 4; // the magic letters and the length
constexpr int MaxLineOffset = 0xFFFF;
constexpr int MaxUtf8Continuation = 3;

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

ByteScrambler::ByteScrambler()
{
    unsigned char seed[SeedSize];
    VyFixedValues::wordsToBytes(VyFixedValues::ScramblerSeed, SeedSize / 4, seed);
    BuildTable(seed);
}

void ByteScrambler::BuildTable(const unsigned char *seed)
{
    // Row i is the 128-bit seed (byte 0 most significant) rotated left by i bits.
    unsigned char row[SeedSize];
    std::memcpy(row, seed, SeedSize);
    for (int i = 0; i < TableSize / SeedSize; ++i) {
        std::memcpy(m_table + SeedSize * i, row, SeedSize);
        // The top bit is saved before the shifts push it out, then wraps into the last byte. The
        // 128 rows cover rotations 0 to 127, each once.
        const unsigned char top = row[0] >> 7;
        for (int j = 0; j < SeedSize - 1; ++j)
            row[j] = static_cast<unsigned char>((row[j] << 1) | (row[j + 1] >> 7));
        row[SeedSize - 1] = static_cast<unsigned char>((row[SeedSize - 1] << 1) | top);
    }
}

bool ByteScrambler::XorByte(unsigned char *byte, int position) const
{
    if (byte == nullptr || position < 0 || position >= TableSize)
        return false;
    *byte ^= m_table[position];
    return true;
}

bool ByteScrambler::XorByte(char *byte, int position) const
{
    return XorByte(reinterpret_cast<unsigned char *>(byte), position);
}

void ByteScrambler::scramble(unsigned char *bytes, qsizetype length, int start) const
{
    if (bytes == nullptr || length <= 0)
        return;
    // Walk the table in whole runs so the inner loop is a plain XOR of two arrays.
    int position = start & TableMask;
    // The start was masked into 0..2047 above, so 2050 begins at 2. Each run stops at the table's
    // end or the data's end, and later runs restart at 0.
    while (length > 0) {
        const qsizetype run = std::min<qsizetype>(TableSize - position, length);
        const unsigned char *key = m_table + position;
        // Eight bytes at a time (a dive log's rows are a few dozen bytes each), then the rest.
        qsizetype k = 0;
        for (; k + 8 <= run; k += 8) {
            std::uint64_t data;
            std::uint64_t mask;
            std::memcpy(&data, bytes + k, sizeof data);
            std::memcpy(&mask, key + k, sizeof mask);
            data ^= mask;
            std::memcpy(bytes + k, &data, sizeof data);
        }
        for (; k < run; ++k)
            bytes[k] ^= key[k];
        bytes += run;
        length -= run;
        position = 0;
    }
}

int ByteScrambler::keystreamStart(const unsigned char *seed, bool *valid)
{
    // The product is taken modulo 2^32 and read as signed, so large seeds give negative values.
    const std::uint32_t product = std::uint32_t(seed[0]) * seed[1] * seed[2] * seed[3];
    const auto p = static_cast<std::int32_t>(product);
    const std::int32_t r = p % TableSize; // truncates toward zero: the sign of p
    if (valid != nullptr)
        *valid = r >= 0;
    // Bytes 255,255,255,255 give 4228250625, read as -66716671, remainder -1023: start 0 and
    // invalid. Bytes 2,3,4,5 give 120.
    return r >= 0 ? int(r) : 0;
}

void ByteScrambler::newPayloadSeed(unsigned char *seed)
{
    constexpr int ByteMax = 255;
    for (int i = 0; i < PayloadSeedSize; ++i) {
        const int b = VyRandom::next() * ByteMax / VyRandom::Max;
        seed[i] = static_cast<unsigned char>(b == 0 ? 1 : b);
    }
}

void ByteScrambler::appendRecord(QByteArray &out, const char *text, int length) const
{
    // All 16 bits of the offset are stored, but scramble reduces it modulo 2048 when picking table
    // positions.
    const int r = int(std::int64_t(VyRandom::next()) * MaxLineOffset / VyRandom::Max);
    const qsizetype at = out.size();
    out.resize(at + LineHeaderSize + length);
    auto *p = reinterpret_cast<unsigned char *>(out.data()) + at;
    p[0] = LineMarker;
    p[1] = static_cast<unsigned char>(r >> 8);
    p[2] = static_cast<unsigned char>(r & 0xFF);
    p[3] = static_cast<unsigned char>(Magic[0]);
    p[4] = static_cast<unsigned char>(Magic[1]);
    p[5] = static_cast<unsigned char>(length >> 8);
    p[6] = static_cast<unsigned char>(length & 0xFF);
    std::memcpy(p + LineHeaderSize, text, std::size_t(length));
    // One pass from byte 3 covers the magic, the length and the text, so the text uses table
    // positions from r + 4; unscrambleLines decodes with that same split.
    scramble(p + 3, ScrambledHeaderSize + length, r);
}

QByteArray ByteScrambler::ScrambleLine(const QByteArray &text) const
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    // The record count is rounded up and used only for the reservation: 70000 bytes need two
    // records and 14 header bytes.
    const qsizetype records = (text.size() + MaxLineTextLength - 1) / MaxLineTextLength;
    out.reserve(text.size() + records * LineHeaderSize);

    const char *p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        qsizetype cut = std::min<qsizetype>(left, MaxLineTextLength);
        // Only when more text follows; then p[cut] exists and would be the first byte of the next
        // record.
        if (cut < left) {
            // Keep a multi-byte UTF-8 character whole in the next record.
            qsizetype back = cut;
            // Checks p[cut], p[cut-1] and p[cut-2], then moves the cut back to the lead byte
            // found. If p[cut] through p[cut-3] are all continuation bytes, the cut stays where it
            // was.
            while (back > cut - MaxUtf8Continuation && isUtf8Continuation(p[back]))
                --back;
            if (!isUtf8Continuation(p[back]))
                cut = back;
        }
        appendRecord(out, p, int(cut));
        p += cut;
        left -= cut;
    }
    return out;
}

QList<QByteArray> ByteScrambler::unscrambleLines(const QByteArray &data,
                                                 qsizetype *skippedBytes) const
{
    QList<QByteArray> texts;
    qsizetype skipped = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        bool ok = false;
        if (bytes[pos] == LineMarker && size - pos >= LineHeaderSize) {
            const int r = (bytes[pos + 1] << 8) | bytes[pos + 2];
            unsigned char head[ScrambledHeaderSize];
            std::memcpy(head, bytes + pos + 3, ScrambledHeaderSize);
            // The length is still scrambled, so the header is decoded from offset r before the
            // magic and the length can be checked.
            scramble(head, ScrambledHeaderSize, r);
            const qsizetype length = (head[2] << 8) | head[3];
            if (head[0] == Magic[0] && head[1] == Magic[1]
                && size - pos - LineHeaderSize >= length) {
                QByteArray text(data.constData() + pos + LineHeaderSize, length);
                scramble(reinterpret_cast<unsigned char *>(text.data()), length,
                         r + ScrambledHeaderSize);
                texts.append(text);
                // A zero-length record still yields an empty text and advances seven bytes.
                pos += LineHeaderSize + length;
                ok = true;
            }
        }
        if (!ok) {
            ++skipped;
            ++pos;
        }
    }
    if (skippedBytes != nullptr)
        *skippedBytes = skipped;
    return texts;
}
