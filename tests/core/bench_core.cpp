// Throughput of the program's own CRC-32, SHA-256 and byte scrambling, each printed next to a
// reference measured in the same run on the same buffer: zlib's CRC-32, OpenSSL's SHA-256 and a
// plain memory copy. Figures are "name: value" lines in MB/s (10^6 bytes per second).
//
// In an optimised build without sanitizers the program fails when one of its own figures is below
// its target.

#include "core/bytescrambler.h"
#include "core/crc32static.h"
#include "core/hashhelper.h"
#include "core/sha2.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace {

constexpr int BufferSize = 16 << 20;
constexpr int Rounds = 5;
constexpr qint64 MinRoundNs = 200'000'000;

struct Target
{
    const char *name;
    double minimumMBps;
};

constexpr Target Targets[] = {
    {"crc32_own", 300.0},
    {"sha256_own", 150.0},
    {"scramble_own", 500.0},
};

// Something every measured function feeds, so the optimiser cannot drop the work.
volatile std::uint32_t g_sink = 0;

// Best throughput over several rounds; each round repeats the work for at least MinRoundNs.
double measureMBps(qint64 bytesPerCall, const std::function<void()> &work)
{
    double best = 0.0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        do {
            work();
            bytes += bytesPerCall;
        } while (timer.nsecsElapsed() < MinRoundNs);
        const double mbps = double(bytes) / (double(timer.nsecsElapsed()) / 1e9) / 1e6;
        best = std::max(best, mbps);
    }
    return best;
}

void print(const char *name, double value)
{
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

bool buildIsChecked()
{
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

} // namespace

int main()
{
    QByteArray buffer(BufferSize, Qt::Uninitialized);
    std::mt19937 gen(42);
    for (char &c : buffer)
        c = char(gen() & 0xFF);
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData());

    const double crcOwn = measureMBps(BufferSize, [&] {
        std::uint32_t crc = 0;
        Crc32Static::BufferCrc32(bytes, BufferSize, crc);
        g_sink = g_sink + crc;
    });
    const double crcZlib = measureMBps(
        BufferSize, [&] { g_sink = g_sink + std::uint32_t(crc32(0L, bytes, uInt(BufferSize))); });
    print("crc32_own", crcOwn);
    print("crc32_zlib", crcZlib);
    print("crc32_own_to_zlib_percent", 100.0 * crcOwn / crcZlib);

    const double shaOwn = measureMBps(BufferSize, [&] {
        HashHelper helper;
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        helper.SetData(bytes, BufferSize);
        g_sink = g_sink + std::uint32_t(helper.Result().at(0).unicode());
    });
    const double shaOpenSsl = measureMBps(BufferSize, [&] {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int mdLength = 0;
        EVP_Digest(bytes, BufferSize, md, &mdLength, EVP_sha256(), nullptr);
        g_sink = g_sink + md[0];
    });
    print("sha256_own", shaOwn);
    print("sha256_openssl", shaOpenSsl);
    print("sha256_own_to_openssl_percent", 100.0 * shaOwn / shaOpenSsl);

    const double sha512Own = measureMBps(BufferSize, [&] {
        Sha2State state;
        Sha2Init(512, state);
        Sha512Update(bytes, BufferSize, state);
        unsigned char md[64];
        Sha512Final(md, state, 64);
        g_sink = g_sink + md[0];
    });
    print("sha512_own", sha512Own);

    // Scrambling a payload in place, as the record classes and the download do, against copying
    // the same bytes (the least any pass over the buffer costs).
    QByteArray work = buffer;
    auto *workBytes = reinterpret_cast<unsigned char *>(work.data());
    const ByteScrambler scrambler;
    const double scrambleOwn = measureMBps(BufferSize, [&] {
        scrambler.scramble(workBytes, BufferSize, 1234);
        g_sink = g_sink + workBytes[0];
    });
    const double copy = measureMBps(BufferSize, [&] {
        std::memcpy(workBytes, bytes, BufferSize);
        g_sink = g_sink + workBytes[BufferSize - 1];
    });
    print("scramble_own", scrambleOwn);
    print("memcpy_reference", copy);
    print("scramble_own_to_memcpy_percent", 100.0 * scrambleOwn / copy);

    // Diagnostic-log records of a typical message length (text bytes per second, table included:
    // the program builds one scrambler per message).
    const QByteArray message(120, 'm');
    constexpr int MessagesPerCall = 1000;
    const double lines = measureMBps(qint64(message.size()) * MessagesPerCall, [&] {
        for (int i = 0; i < MessagesPerCall; ++i)
            g_sink = g_sink + uchar(ByteScrambler().ScrambleLine(message).at(0));
    });
    print("scramble_line_120_bytes", lines);

    const double figures[] = {crcOwn, shaOwn, scrambleOwn};
    bool allMet = true;
    for (std::size_t i = 0; i < std::size(Targets); ++i) {
        const bool met = figures[i] >= Targets[i].minimumMBps;
        std::printf("%s_target_%.0f: %s\n", Targets[i].name, Targets[i].minimumMBps,
                    met ? "met" : "missed");
        allMet = allMet && met;
    }
    if (!buildIsChecked()) {
        std::printf("targets_checked: no (not an optimised build without sanitizers)\n");
        return 0;
    }
    return allMet ? 0 : 1;
}
