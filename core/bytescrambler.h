#pragma once

#include <QByteArray>
#include <QList>

// Hides stored bytes from casual reading by XORing them with a fixed 2048-byte table built from a
// 16-byte seed. Scrambled data carries where in the table it starts: seeded record payloads derive
// it from their four seed bytes, diagnostic-log records store it in the clear. XORing again with
// the same positions restores the bytes.
//
// A small value object without heap memory, built on the stack wherever it is needed; every
// instance holds the same table.
class ByteScrambler
{
public:
    static constexpr int TableSize = 2048;
    static constexpr int SeedSize = 16;
    static constexpr int PayloadSeedSize = 4;

    // A diagnostic-log record: marker, 16-bit offset, then scrambled "Vy", 16-bit length, text.
    static constexpr unsigned char LineMarker = 0x87;
    static constexpr int LineHeaderSize = 7;
    static constexpr int MaxLineTextLength = 0xFFFF;

    ByteScrambler();

    // XORs *byte with table[position]; false, and nothing changed, for a null pointer or a
    // position outside 0..2047.
    bool XorByte(unsigned char *byte, int position) const;
    bool XorByte(char *byte, int position) const;

    // The diagnostic-log record(s) for the text. A text longer than 65,535 bytes is stored as
    // consecutive records of at most 65,535 bytes each (cut between UTF-8 characters), so the
    // length field never wraps. An empty text gives an empty result.
    QByteArray ScrambleLine(const QByteArray &text) const;

    // XORs byte k of the buffer with table[(k + start) mod 2048]; its own inverse.
    void scramble(unsigned char *bytes, qsizetype length, int start) const;

    // The keystream start (0..2047) of a seeded payload from its four seed bytes. The product of
    // the bytes is read as a signed 32-bit value; a negative remainder gives start 0 and
    // *valid = false.
    static int keystreamStart(const unsigned char *seed, bool *valid = nullptr);

    // Four new payload seed bytes from the program's random source, none of them 0.
    static void newPayloadSeed(unsigned char *seed);

    // Reads a diagnostic-log file's bytes back into the record texts, in order. Bytes that do not
    // form a whole, well-formed record (a damaged or truncated part) are skipped until the next
    // record that does, and counted in *skippedBytes.
    QList<QByteArray> unscrambleLines(const QByteArray &data,
                                      qsizetype *skippedBytes = nullptr) const;

private:
    void BuildTable(const unsigned char *seed);
    void appendRecord(QByteArray &out, const char *text, int length) const;

    unsigned char m_table[TableSize];
};
