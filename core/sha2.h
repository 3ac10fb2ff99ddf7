#pragma once

#include <cstdint>

// SHA-256, SHA-384 and SHA-512 as FIPS 180-4 defines them. The program computes its own digests
// rather than leaning on a crypto library, so that secured files, remote-support frames and UDDF
// verification codes do not depend on which library a build links.
//
// Usage: Sha2Init, any number of updates of the matching width, then the matching final step.

struct Sha2State
{
    // Bytes absorbed so far, as a 128-bit count: count[0] is the low half.
    std::uint64_t count[2];
    // The chaining words: h32 for SHA-256, h64 for SHA-384 and SHA-512.
    union
    {
        std::uint32_t h32[8];
        std::uint64_t h64[8];
    } chain;
    // Input waiting for a full block (64 bytes for SHA-256, 128 otherwise).
    unsigned char block[128];
    // 32, 48 or 64.
    int digestLength;
};

// Starts a computation: size 256 or 32 selects SHA-256, 384 or 48 SHA-384, 512 or 64 SHA-512.
// Returns 0, or 1 for any other size, leaving the state untouched.
int Sha2Init(int size, Sha2State &state);

// Absorb bytes into a SHA-256 state; does nothing for a state of another width.
void Sha256Update(const void *bytes, std::uint32_t length, Sha2State &state);
// Absorb bytes into a SHA-384 or SHA-512 state; does nothing for a SHA-256 state.
void Sha512Update(const void *bytes, std::uint64_t length, Sha2State &state);

// Pad, compress and write the 32-byte digest. The state is spent afterwards.
void Sha256Final(unsigned char *out, Sha2State &state);
// Pad, compress and write the first digestLength bytes (48 or 64; clamped to 0..64).
void Sha512Final(unsigned char *out, Sha2State &state, int digestLength);

// One compression step over a full block of 64 (SHA-256) or 128 (SHA-384/512) bytes.
void Sha256Compress(std::uint32_t *chain, const unsigned char *block);
void Sha512Compress(std::uint64_t *chain, const unsigned char *block);
