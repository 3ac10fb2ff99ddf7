/*
 * Computes SHA-256, SHA-384 and SHA-512 digests over a Sha2State that the caller keeps between
 * calls. Sha2Init zeroes the state and loads the starting chain words. Each update goes through
 * the shared absorb template, which holds partial input in state.block and feeds full blocks to
 * the compression function for that width. The final step pads the tail with the bit length and
 * writes the chain words big-endian. SHA-384 and SHA-512 share the 64-bit chain, block size and
 * compression, and differ only in their starting words and in how many bytes Sha512Final copies
 * out.
 */
#include "core/sha2.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int Sha256BlockSize = 64;
constexpr int Sha512BlockSize = 128;
constexpr int Sha256DigestSize = 32;
constexpr int Sha384DigestSize = 48;
constexpr int Sha512DigestSize = 64;

// Sha2Init copies these chain words into chain.h32 for a new SHA-256 state.
constexpr std::uint32_t Sha256Initial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                            0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

constexpr std::uint64_t Sha384Initial[8]
    = {0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
       0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};

constexpr std::uint64_t Sha512Initial[8]
    = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
       0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

// Round i of Sha256Compress adds Sha256K[i], so the table needs one entry for each of the 64
// rounds.
constexpr std::uint32_t Sha256K[64]
    = {0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
       0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
       0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
       0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
       0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
       0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
       0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
       0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
       0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
       0xc67178f2u};

constexpr std::uint64_t Sha512K[80]
    = {0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
       0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
       0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
       0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
       0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
       0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
       0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
       0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
       0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
       0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
       0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
       0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
       0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
       0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
       0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
       0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
       0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
       0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
       0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
       0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};

// Callers pass n from 1 to 31 only; an n of 0 would make the left shift 32 bits, which C++ leaves
// undefined.
inline std::uint32_t rotr32(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

inline std::uint64_t rotr64(std::uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

// Reads four bytes as a big-endian word, so bytes 01 02 03 04 give 0x01020304 on any host byte
// order.
inline std::uint32_t loadBE32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
        | std::uint32_t(p[3]);
}

inline std::uint64_t loadBE64(const unsigned char *p)
{
    return (std::uint64_t(loadBE32(p)) << 32) | loadBE32(p + 4);
}

inline void storeBE32(std::uint32_t v, unsigned char *p)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline void storeBE64(std::uint64_t v, unsigned char *p)
{
    storeBE32(static_cast<std::uint32_t>(v >> 32), p);
    storeBE32(static_cast<std::uint32_t>(v), p + 4);
}

// Adds n bytes to the 128-bit byte count.
inline void addToCount(Sha2State &state, std::uint64_t n)
{
    state.count[0] += n;
    // Carry is detected by unsigned wrap-around: with count[0] at 2^64 - 1 and n of 2, the sum
    // wraps to 1, which is below n, so the high half gains one.
    if (state.count[0] < n)
        ++state.count[1];
}

// The shared absorb step: fills the block buffer, compresses full blocks straight from the input
// where possible, and keeps the tail for the next call.
template<typename Word, int BlockSize, void (*Compress)(Word *, const unsigned char *)>
void absorb(const unsigned char *in, std::uint64_t length, Sha2State &state, Word *chain)
{
    // An empty or null input changes nothing, not even the count.
    if (length == 0 || in == nullptr)
        return;
    // The buffered length is recovered from the count, so it must be read before the count grows.
    // This works because 2^64 is a multiple of both block sizes.
    std::uint64_t used = state.count[0] % BlockSize;
    addToCount(state, length);
    if (used != 0) {
        // Example for SHA-256: with 10 bytes buffered and 100 arriving, take is 54 and the block
        // fills and is compressed. The remaining 46 bytes are too few for the loop and go to the
        // buffer, and the new count of 110 gives 110 % 64 = 46.
        const std::uint64_t take = std::min<std::uint64_t>(BlockSize - used, length);
        std::memcpy(state.block + used, in, static_cast<std::size_t>(take));
        in += take;
        length -= take;
        used += take;
        if (used < BlockSize)
            return;
        Compress(chain, state.block);
    }
    // Whole blocks are compressed straight from the caller's memory, with no copy into
    // state.block.
    while (length >= BlockSize) {
        Compress(chain, in);
        in += BlockSize;
        length -= BlockSize;
    }
    // The tail is shorter than a block and starts at offset 0, because the buffer was either empty
    // or was just compressed.
    if (length != 0)
        std::memcpy(state.block, in, static_cast<std::size_t>(length));
}

} // namespace

int Sha2Init(int size, Sha2State &state)
{
    int digestLength = 0;
    // Either the bit size or the byte size selects a variant: 256 and 32 both give SHA-256.
    if (size == 256 || size == Sha256DigestSize)
        digestLength = Sha256DigestSize;
    else if (size == 384 || size == Sha384DigestSize)
        digestLength = Sha384DigestSize;
    else if (size == 512 || size == Sha512DigestSize)
        digestLength = Sha512DigestSize;
    else
        return 1;

    // Zeroing clears the 128-bit count and the buffer, which absorb and the final steps rely on to
    // start from nothing.
    std::memset(&state, 0, sizeof state);
    state.digestLength = digestLength;
    if (digestLength == Sha256DigestSize)
        std::memcpy(state.chain.h32, Sha256Initial, sizeof Sha256Initial);
    else if (digestLength == Sha384DigestSize)
        std::memcpy(state.chain.h64, Sha384Initial, sizeof Sha384Initial);
    else
        std::memcpy(state.chain.h64, Sha512Initial, sizeof Sha512Initial);
    return 0;
}

void Sha256Compress(std::uint32_t *chain, const unsigned char *block)
{
    // The first 16 schedule words come from the block big-endian. Each later word mixes four
    // earlier ones, from w[i - 16] up to w[i - 2].
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = loadBE32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    std::uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    std::uint32_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
    // Each round builds t1 and t2 from the working variables and shifts a..h along by one. Then e
    // becomes d + t1 and a becomes t1 + t2, and every addition wraps modulo 2^32.
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + ch + Sha256K[i] + w[i];
        const std::uint32_t s0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working variables are added back into the chain rather than replacing it, so the
    // previous state carries into the next block.
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
    chain[4] += e;
    chain[5] += f;
    chain[6] += g;
    chain[7] += h;
}

void Sha512Compress(std::uint64_t *chain, const unsigned char *block)
{
    std::uint64_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = loadBE64(block + 8 * i);
    for (int i = 16; i < 80; ++i) {
        const std::uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
        const std::uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    std::uint64_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    std::uint64_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
    for (int i = 0; i < 80; ++i) {
        const std::uint64_t s1 = rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41);
        const std::uint64_t ch = (e & f) ^ (~e & g);
        const std::uint64_t t1 = h + s1 + ch + Sha512K[i] + w[i];
        const std::uint64_t s0 = rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39);
        const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint64_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
    chain[4] += e;
    chain[5] += f;
    chain[6] += g;
    chain[7] += h;
}

void Sha256Update(const void *bytes, std::uint32_t length, Sha2State &state)
{
    // A SHA-384 or SHA-512 state is ignored here, because its block size and chain words follow
    // the 64-bit layout.
    if (state.digestLength != Sha256DigestSize)
        return;
    absorb<std::uint32_t, Sha256BlockSize, Sha256Compress>(
        static_cast<const unsigned char *>(bytes), length, state, state.chain.h32);
}

void Sha512Update(const void *bytes, std::uint64_t length, Sha2State &state)
{
    if (state.digestLength != Sha384DigestSize && state.digestLength != Sha512DigestSize)
        return;
    absorb<std::uint64_t, Sha512BlockSize, Sha512Compress>(
        static_cast<const unsigned char *>(bytes), length, state, state.chain.h64);
}

void Sha256Final(unsigned char *out, Sha2State &state)
{
    if (state.digestLength != Sha256DigestSize || out == nullptr)
        return;
    // The message length in bits goes into the last 8 bytes of the last block.
    const std::uint64_t bits = state.count[0] << 3;
    // The 0x80 written right after the data is the padding's leading one bit; used was the
    // buffered byte count before it.
    std::size_t used = static_cast<std::size_t>(state.count[0] % Sha256BlockSize);
    state.block[used++] = 0x80;
    // The 8-byte length must fit after the 0x80. With 55 buffered bytes, used is 56 and one block
    // is enough. With 56 buffered bytes, used is 57, so this block is zero-filled and compressed,
    // and the length goes into a fresh block.
    if (used > Sha256BlockSize - 8) {
        std::memset(state.block + used, 0, Sha256BlockSize - used);
        Sha256Compress(state.chain.h32, state.block);
        used = 0;
    }
    std::memset(state.block + used, 0, Sha256BlockSize - 8 - used);
    storeBE64(bits, state.block + Sha256BlockSize - 8);
    Sha256Compress(state.chain.h32, state.block);
    for (int i = 0; i < 8; ++i)
        storeBE32(state.chain.h32[i], out + 4 * i);
}

void Sha512Final(unsigned char *out, Sha2State &state, int digestLength)
{
    if ((state.digestLength != Sha384DigestSize && state.digestLength != Sha512DigestSize)
        || out == nullptr)
        return;
    // The 128-bit message length in bits goes into the last 16 bytes of the last block.
    const std::uint64_t bitsHigh = (state.count[1] << 3) | (state.count[0] >> 61);
    const std::uint64_t bitsLow = state.count[0] << 3;
    std::size_t used = static_cast<std::size_t>(state.count[0] % Sha512BlockSize);
    state.block[used++] = 0x80;
    // The 16-byte length must fit after the 0x80: 111 buffered bytes give used 112 and one block,
    // while 112 give 113 and a second block.
    if (used > Sha512BlockSize - 16) {
        std::memset(state.block + used, 0, Sha512BlockSize - used);
        Sha512Compress(state.chain.h64, state.block);
        used = 0;
    }
    std::memset(state.block + used, 0, Sha512BlockSize - 16 - used);
    storeBE64(bitsHigh, state.block + Sha512BlockSize - 16);
    storeBE64(bitsLow, state.block + Sha512BlockSize - 8);
    Sha512Compress(state.chain.h64, state.block);

    unsigned char full[Sha512DigestSize];
    for (int i = 0; i < 8; ++i)
        storeBE64(state.chain.h64[i], full + 8 * i);
    // The length comes from the argument, not from state.digestLength. For example, 48 copies 48
    // bytes, -5 copies none and 100 copies 64.
    const int n = digestLength < 0
        ? 0
        : (digestLength > Sha512DigestSize ? Sha512DigestSize : digestLength);
    std::memcpy(out, full, static_cast<std::size_t>(n));
}
