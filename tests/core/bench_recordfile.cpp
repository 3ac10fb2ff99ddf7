// The loader's work on a secured dive log of about 4 MiB: kind test, whole-file digest check and
// conversion into lines, timed and measured for extra memory, next to references measured in the
// same run on the same file: reading it, OpenSSL's SHA-256 over it and OpenSSL's AES-256-CBC
// deciphering of it. Figures are "name: value" lines; times in ms, rates in MB/s (10^6 bytes/s),
// memory in MB.
//
// In an optimised build without sanitizers the program fails when the conversion takes more than
// 250 ms or more than 80 MB of extra memory.

#include "core/logfileconverter.h"
#include "core/recordfile.h"
#include "core/securedcontainer.h"
#include "core/srfileheader.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

constexpr int Rounds = 5;
constexpr double TargetMs = 250.0;
constexpr double TargetExtraMB = 80.0;
constexpr int DiveRows = 4 * 1024 * 1024 / 32;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

#ifdef NDEBUG
constexpr bool Optimised = true;
#else
constexpr bool Optimised = false;
#endif

volatile int g_sink = 0;

// Best wall time in ms over several rounds.
double bestMs(const std::function<void()> &work)
{
    double best = 1e30;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Resident memory in kB from /proc/self/status ("VmRSS" or the peak "VmHWM").
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Restarts the peak-resident count (Linux: writing 5 to clear_refs).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool convertLikeTheLoader(const QString &path, QStringList &lines)
{
    LogFileConverter converter;
    if (converter.DetectFileKind(path) != FileKindSecured)
        return false;
    RecordFile check;
    if (!check.CheckSHA256(path))
        return false;
    int format = 0;
    SRFileHeader header;
    return converter.Convert(path, lines, format, header, RecordFileModeSecuredLog);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("bench.ccl"));
    // The builder goes before measuring: its own hundred thousand lines would otherwise lie
    // scattered over the heap the conversion allocates from.
    if (!RecordFixtureBuilder::secondGenerationDive(DiveRows).writeSecured(path))
        return 1;
    const QByteArray file = readAll(path);
    const double mb = double(file.size()) / 1e6;
    std::printf("file_bytes: %lld\n", static_cast<long long>(file.size()));

    const double readMs = bestMs([&] { g_sink = g_sink + int(readAll(path).size()); });
    const double shaMs = bestMs([&] {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()),
               digest);
        g_sink = g_sink + digest[0];
    });
    const QByteArray key = SecuredContainer::key();
    const double aesMs = bestMs([&] {
        QByteArray plain(file.size(), '\0');
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        int written = 0;
        const int cipherLength = int(file.size() - SecuredContainer::OverheadLength);
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(file.constData()) + 4);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(file.constData()) + 20,
                          cipherLength);
        EVP_CIPHER_CTX_free(context);
        g_sink = g_sink + plain.at(0);
    });

    // Memory: the first conversion, measured from a reset peak after the heap has given back
    // what the fixture and the references left free.
    malloc_trim(0);
    long extraKb = -1;
    int lineCount = 0;
    {
        const long before = statusKb("VmRSS");
        const bool peakReset = resetPeak();
        QStringList lines;
        if (!convertLikeTheLoader(path, lines))
            return 1;
        lineCount = int(lines.size());
        if (peakReset && before >= 0)
            extraKb = statusKb("VmHWM") - before;
    }
    const double convertMs = bestMs([&] {
        QStringList lines;
        convertLikeTheLoader(path, lines);
        g_sink = g_sink + int(lines.size());
    });

    std::printf("lines: %d\n", lineCount);
    std::printf("read_file_ms: %.2f\n", readMs);
    std::printf("openssl_sha256_ms: %.2f\n", shaMs);
    std::printf("openssl_sha256_MBps: %.0f\n", mb / (shaMs / 1e3));
    std::printf("openssl_aes256cbc_decrypt_ms: %.2f\n", aesMs);
    std::printf("openssl_aes256cbc_decrypt_MBps: %.0f\n", mb / (aesMs / 1e3));
    std::printf("detect_check_convert_ms: %.2f\n", convertMs);
    std::printf("detect_check_convert_vs_read: %.1f\n", convertMs / readMs);
    std::printf("detect_check_convert_vs_openssl_sha256_aes: %.1f\n", convertMs / (shaMs + aesMs));
    std::printf("detect_check_convert_extra_MB: %.1f\n", double(extraKb) / 1024.0);

    if (Optimised && !Sanitized) {
        if (convertMs > TargetMs || extraKb < 0 || double(extraKb) / 1024.0 > TargetExtraMB) {
            std::printf("target missed: at most %.0f ms and %.0f MB\n", TargetMs, TargetExtraMB);
            return 1;
        }
    }
    return 0;
}
