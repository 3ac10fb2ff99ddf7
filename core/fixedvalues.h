#pragma once

#include <cstdint>

// Values that this program chose once and must never change: data scrambled, ciphered or sealed
// under them (binary and secured logs, memory images, diagnostic files) reads back only with the
// same values. They are kept as 32-bit words and assembled into bytes at run time, most
// significant byte of each word first.

namespace VyFixedValues {

// The 16-byte seed of the byte scrambler's keystream table.
constexpr std::uint32_t ScramblerSeed[4] = {0xBCF4431Eu, 0x3C483F6Fu, 0x0A4EB597u, 0x110313B8u};

// The 32-byte AES-256 key of the secured container.
constexpr std::uint32_t SecuredKey[8] = {0x441185DBu, 0x0A34993Bu, 0x38EE0622u, 0x6B9C9CA2u,
                                         0x8277C25Eu, 0xFEB0FC81u, 0xEE787221u, 0x11ED9D70u};

// The 32-byte constant that stands in the digest trailer's place while a secured file's digest is
// computed.
constexpr std::uint32_t SecuredDigestConstant[8] = {0x63604AECu, 0x13B674A0u, 0xC5C543AFu,
                                                    0x8BA83B89u, 0xC1789368u, 0x9951D0C7u,
                                                    0x24BFD7C2u, 0xD1CB92C3u};

// Writes `count` words as bytes, most significant byte of each word first.
inline void wordsToBytes(const std::uint32_t *words, int count, unsigned char *out)
{
    for (int i = 0; i < count; ++i) {
        out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(words[i]);
    }
}

} // namespace VyFixedValues
