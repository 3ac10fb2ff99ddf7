// Loading whole logs as a user meets them. A format-3 text log of about 10 MB (four-hour dives at
// one PPO2 record a second, deco records every minute, gas switches, a set of tissue records every
// minute), its secured form and a one-hour log are loaded:
// - first load in a fresh process (the program just started; every page the load touches is new),
// - first load on a fresh thread (as the log worker loads; the thread gets a heap of its own),
// - warm load (the same process and thread again),
// - held memory: the resident-set growth of a fresh process while the loaded log is kept (and,
//   for comparison, the growth of what the heap has handed out and not taken back),
// - the log worker's cache: resident-set growth of three different 10 MB logs kept at once.
// Figures are medians. The reference for the secured form is reading the file, its OpenSSL
// SHA-256 and its AES-256-CBC decryption. The machine's load and the cost of first-touched
// memory are printed beside the figures, so that runs on different machines compare.
//
//   bench_logload                 all figures and the targets
//   bench_logload --child MODE F  (internal) one measurement in this fresh process
//   bench_logload --fixtures DIR  writes the logs into DIR and stops

#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/tissuelog.h"

#include "core/securedcontainer.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/benchtiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <openssl/evp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int FreshRounds = 7;
constexpr int WarmRounds = 9;
constexpr int LargeDives = 9; // about 10 MB of text
// The first-load and one-hour targets were met with room to spare (about 70-95 ms and 1-2 ms
// on a loaded 8-core machine) and are held tighter than first asked (300 ms and 15 ms).
constexpr double TargetFreshMs = 150;
constexpr double TargetWarmMs = 30;
constexpr double TargetHeldMb = 30;
constexpr double TargetBytesPerSample = 200;
constexpr double TargetSecuredRatio = 1.3;
constexpr double TargetHourWarmMs = 5;
constexpr double TargetCacheMb = 100;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

using BenchTiming::median;
using BenchTiming::residentBytes;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DiveLogBuilder divesOf(int count, int seconds, int variant)
{
    DiveLogBuilder builder(3);
    for (int i = 0; i < count; ++i) {
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = seconds;
        dive.maxDepth = 20 + 5 * ((i + variant) % 6);
        dive.alarms = {{1200, 60, DiveLogBuilder::ErrorsC1, 1}};
        dive.gasSwitches = {{seconds / 3, 1, false}, {2 * seconds / 3, 0, false}};
        builder.addDive(dive);
    }
    return builder;
}

// The time of one load in milliseconds, -1 when it fails.
double timedLoad(VyLog &log, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const int result = log.loadFile(path);
    return result == VyLog::LoadOk ? timer.nsecsElapsed() / 1e6 : -1;
}

int sampleCount(const VyLog &log)
{
    int samples = 0;
    for (const VyLogSession *session : log.sessions())
        samples += session->sampleCount();
    return samples;
}

// Bytes the heap has handed out and not taken back (small and mapped blocks).
qint64 liveHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What touching fresh memory costs here: milliseconds per 100 MB of newly mapped pages.
double freshPageProbe()
{
    constexpr size_t Bytes = 256u << 20;
    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        void *memory
            = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return -1;
        QElapsedTimer timer;
        timer.start();
        auto *bytes = static_cast<volatile char *>(memory);
        for (size_t i = 0; i < Bytes; i += 4096)
            bytes[i] = 1;
        runs.push_back(timer.nsecsElapsed() / 1e6 * (100.0 * (1 << 20)) / Bytes);
        munmap(memory, Bytes);
    }
    return median(runs);
}

QString loadAverage()
{
    return QString::fromLatin1(readFile(QStringLiteral("/proc/loadavg"))).section(' ', 0, 2);
}

// Reading the secured file, its SHA-256 and the decryption of its body: what no load of a secured
// log can avoid.
double securedReference(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray file = readFile(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(file.constData(), size_t(file.size()), digest, &digestLength, EVP_sha256(), nullptr);
    const int cipherLength = int(file.size()) - SecuredContainer::OverheadLength;
    if (cipherLength <= 0)
        return -1;
    const QByteArray key = SecuredContainer::key();
    std::vector<unsigned char> plain(size_t(cipherLength) + 32);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(file.constData())
                           + SecuredContainer::IvOffset);
    EVP_CIPHER_CTX_set_padding(context, 0);
    int written = 0;
    EVP_DecryptUpdate(context, plain.data(), &written,
                      reinterpret_cast<const unsigned char *>(file.constData())
                          + SecuredContainer::CipherOffset,
                      cipherLength);
    EVP_CIPHER_CTX_free(context);
    const double ms = timer.nsecsElapsed() / 1e6;
    return digestLength > 0 && written > 0 ? ms : -1;
}

// --- measurements in a fresh child process ------------------------------------------------------

int childMain(const QString &mode, const QStringList &files)
{
    if (mode == QLatin1String("load")) {
        const qint64 before = residentBytes();
        const qint64 liveBefore = liveHeapBytes();
        VyLog log;
        const double ms = timedLoad(log, files.value(0));
        const qint64 held = residentBytes() - before;
        const qint64 live = liveHeapBytes() - liveBefore;
        std::printf("%.3f %lld %d %lld\n", ms, static_cast<long long>(held), sampleCount(log),
                    static_cast<long long>(live));
        return ms < 0 ? 1 : 0;
    }
    if (mode == QLatin1String("cache")) {
        // Loaded on a worker thread, kept as the log worker keeps the shown log and two
        // neighbours.
        const qint64 before = residentBytes();
        std::vector<std::unique_ptr<VyLog>> kept;
        bool ok = true;
        std::thread worker([&] {
            for (const QString &file : files) {
                kept.push_back(std::make_unique<VyLog>());
                ok = ok && timedLoad(*kept.back(), file) >= 0;
            }
        });
        worker.join();
        std::printf("0 %lld 0 0\n", static_cast<long long>(residentBytes() - before));
        return ok ? 0 : 1;
    }
    return 2;
}

struct ChildFigures
{
    double ms = -1;
    double heldBytes = -1;
    double liveBytes = -1;
    int samples = 0;
};

ChildFigures inFreshProcess(const QString &mode, const QStringList &files, int rounds)
{
    std::vector<double> times;
    std::vector<double> held;
    std::vector<double> live;
    ChildFigures figures;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList {QStringLiteral("--child"), mode} + files);
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            return figures;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4)
            return figures;
        times.push_back(fields.at(0).toDouble());
        held.push_back(fields.at(1).toDouble());
        live.push_back(fields.at(3).toDouble());
        figures.samples = fields.at(2).toInt();
    }
    figures.ms = median(times);
    figures.heldBytes = median(held);
    figures.liveBytes = median(live);
    return figures;
}

// The first load on each of `rounds` new threads; the logs are kept until all rounds are done, as
// the worker's cache keeps them.
double onFreshThreads(const QString &path, int rounds)
{
    std::vector<double> times;
    std::vector<std::unique_ptr<VyLog>> kept;
    for (int round = 0; round < rounds; ++round) {
        if (kept.size() >= 3)
            kept.erase(kept.begin());
        std::thread worker([&] {
            auto log = std::make_unique<VyLog>();
            times.push_back(timedLoad(*log, path));
            kept.push_back(std::move(log));
        });
        worker.join();
    }
    return median(times);
}

double warm(const QString &path, int rounds)
{
    std::vector<double> times;
    VyLog first;
    timedLoad(first, path);
    for (int round = 0; round < rounds; ++round) {
        VyLog log;
        times.push_back(timedLoad(log, path));
    }
    return median(times);
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("--child"))
        return childMain(arguments.at(2), arguments.mid(3));

    // --fixtures DIR keeps the generated logs in DIR (for a profiler) instead of a temporary
    // folder.
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;
    const bool keep = arguments.size() >= 3 && arguments.at(1) == QLatin1String("--fixtures");
    const QDir dir(keep ? arguments.at(2) : temporary.path());
    const QString text = dir.filePath(QStringLiteral("large.ccl"));
    const QString secured = dir.filePath(QStringLiteral("secured.ccl"));
    const QString hour = dir.filePath(QStringLiteral("hour.ccl"));
    QStringList cacheFiles;
    {
        const RecordFixtureBuilder large = TissueLog::withTissues(divesOf(LargeDives, 4 * 3600, 0));
        if (!large.writeText(text) || !large.writeSecured(secured))
            return 1;
        if (!TissueLog::withTissues(divesOf(1, 3600, 0)).writeText(hour))
            return 1;
        for (int i = 0; i < 3; ++i) {
            const QString file = dir.filePath(QStringLiteral("cache%1.ccl").arg(i));
            if (!TissueLog::withTissues(divesOf(LargeDives, 4 * 3600, i + 1)).writeText(file))
                return 1;
            cacheFiles << file;
        }
    }
    if (keep)
        return 0;
    const double fileMb = QFileInfo(text).size() / 1e6;

    std::printf("machine_cores: %d\n", QThread::idealThreadCount());
    std::printf("machine_load_before: %s\n", qPrintable(loadAverage()));
    print("fresh_page_ms_per_100mb", freshPageProbe());
    print("text_file_mb", fileMb);
    print("secured_file_mb", QFileInfo(secured).size() / 1e6);

    const ChildFigures freshText = inFreshProcess(QStringLiteral("load"), {text}, FreshRounds);
    const ChildFigures freshSecured
        = inFreshProcess(QStringLiteral("load"), {secured}, FreshRounds);
    const double threadText = onFreshThreads(text, FreshRounds);
    const double threadSecured = onFreshThreads(secured, FreshRounds);
    const double warmText = warm(text, WarmRounds);
    const double warmSecured = warm(secured, WarmRounds);
    const double warmHour = warm(hour, WarmRounds);
    std::vector<double> references;
    for (int round = 0; round < WarmRounds; ++round)
        references.push_back(securedReference(secured));
    const ChildFigures cache = inFreshProcess(QStringLiteral("cache"), cacheFiles, 3);

    const double heldMb = freshText.heldBytes / 1e6;
    const double perSample = freshText.samples > 0 ? freshText.heldBytes / freshText.samples : -1;
    print("samples", freshText.samples);
    print("fresh_process_load_ms", freshText.ms);
    print("fresh_process_secured_load_ms", freshSecured.ms);
    print("fresh_thread_load_ms", threadText);
    print("fresh_thread_secured_load_ms", threadSecured);
    print("warm_load_ms", warmText);
    print("warm_secured_load_ms", warmSecured);
    print("secured_reference_read_sha256_aes_ms", median(references));
    print("secured_over_text_fresh", freshSecured.ms / freshText.ms);
    print("secured_over_text_warm", warmSecured / warmText);
    print("held_mb", heldMb);
    print("held_mb_per_file_mb", heldMb / fileMb);
    print("held_bytes_per_sample", perSample);
    print("held_live_heap_mb", freshText.liveBytes / 1e6);
    print("held_secured_mb", freshSecured.heldBytes / 1e6);
    print("warm_one_hour_load_ms", warmHour);
    print("worker_cache_three_logs_mb", cache.heldBytes / 1e6);
    std::printf("machine_load_after: %s\n", qPrintable(loadAverage()));

    struct Target
    {
        const char *name;
        double value;
        double limit;
    };
    const Target targets[] = {
        {"fresh_process_load_ms", freshText.ms, TargetFreshMs},
        {"warm_load_ms", warmText, TargetWarmMs},
        {"held_mb", heldMb, TargetHeldMb},
        {"held_bytes_per_sample", perSample, TargetBytesPerSample},
        {"secured_over_text_fresh", freshSecured.ms / freshText.ms, TargetSecuredRatio},
        {"warm_one_hour_load_ms", warmHour, TargetHourWarmMs},
        {"worker_cache_three_logs_mb", cache.heldBytes / 1e6, TargetCacheMb},
    };
    bool ok = true;
    for (const Target &target : targets) {
        const bool met = target.value >= 0 && target.value <= target.limit;
        std::printf("target %s <= %.1f: %s\n", target.name, target.limit, met ? "met" : "missed");
        ok = ok && met;
    }
    return ok ? 0 : 1;
}
