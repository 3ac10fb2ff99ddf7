// Loading whole logs as a user meets them. A format-3 text log of about 10 MB (four-hour dives at
// one PPO2 record a second, deco records every minute, gas switches, a set of tissue records every
// minute), its secured form and a one-hour log are loaded:
// - first load in a fresh process (the program just started; every page the load touches is new),
// - first load on a fresh thread (as the log worker loads; the thread gets a heap of its own),
// - warm load (the same process and thread again),
// - held memory: the resident-set growth of a fresh process while the loaded log is kept (and,
//   for comparison, the growth of what the heap has handed out and not taken back),
// - the log worker's cache: resident-set growth of three different 10 MB logs kept at once.
// Figures are medians. The text and secured loads take turns, round by round, so that a change in
// the machine's load falls on both alike; the ratio is also given as the median of each round's
// own ratio. The reference for the secured form is reading the file, its OpenSSL SHA-256 and its
// AES-256-CBC decryption, measured warm and in a fresh process (where OpenSSL's own start-up is
// part of it). The machine's load and the cost of first-touched memory are printed beside the
// figures, so that runs on different machines compare.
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

constexpr int FreshRounds = 11; // the fresh figures vary most from round to round
constexpr int WarmRounds = 9;
constexpr int LargeDives = 9; // about 10 MB of text
// The first-load and one-hour targets were met with room to spare (about 35-55 ms and 0.7-0.9 ms
// on an 8-core machine, quiet or loaded) and are held tighter than first asked (300 ms and
// 15 ms).
constexpr double TargetFreshMs = 100;
constexpr double TargetWarmMs = 30;
constexpr double TargetHeldMb = 30;
constexpr double TargetBytesPerSample = 200;
constexpr double TargetSecuredRatio = 1.3;
constexpr double TargetHourWarmMs = 3;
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
    if (mode == QLatin1String("reference")) {
        const double ms = securedReference(files.value(0));
        std::printf("%.3f 0 0 0\n", ms);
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

// The rounds of one kind of measurement in fresh processes.
class FreshProcesses
{
public:
    FreshProcesses(const QString &mode, const QStringList &files) : m_mode(mode), m_files(files) { }

    // One more round; false when the child failed.
    bool round()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList {QStringLiteral("--child"), m_mode} + m_files);
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            return m_ok = false;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4)
            return m_ok = false;
        m_times.push_back(fields.at(0).toDouble());
        m_held.push_back(fields.at(1).toDouble());
        m_live.push_back(fields.at(3).toDouble());
        m_samples = fields.at(2).toInt();
        return true;
    }

    const std::vector<double> &times() const { return m_times; }

    ChildFigures figures() const
    {
        ChildFigures figures;
        if (!m_ok || m_times.empty())
            return figures;
        figures.ms = median(m_times);
        figures.heldBytes = median(m_held);
        figures.liveBytes = median(m_live);
        figures.samples = m_samples;
        return figures;
    }

private:
    QString m_mode;
    QStringList m_files;
    std::vector<double> m_times;
    std::vector<double> m_held;
    std::vector<double> m_live;
    int m_samples = 0;
    bool m_ok = true;
};

ChildFigures inFreshProcess(const QString &mode, const QStringList &files, int rounds)
{
    FreshProcesses runs(mode, files);
    for (int round = 0; round < rounds; ++round) {
        if (!runs.round())
            break;
    }
    return runs.figures();
}

// The median of the rounds' own ratios of `over` to `under` (-1 when a round failed).
double medianRatio(const std::vector<double> &over, const std::vector<double> &under)
{
    if (over.empty() || over.size() != under.size())
        return -1;
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size(); ++i) {
        if (over[i] < 0 || under[i] <= 0)
            return -1;
        ratios.push_back(over[i] / under[i]);
    }
    return median(ratios);
}

// First loads of one file, each on a new thread; the last three logs are kept, as the worker's
// cache keeps them.
class FreshThreads
{
public:
    explicit FreshThreads(const QString &path) : m_path(path) { }

    void round()
    {
        if (m_kept.size() >= 3)
            m_kept.erase(m_kept.begin());
        std::thread worker([this] {
            auto log = std::make_unique<VyLog>();
            m_times.push_back(timedLoad(*log, m_path));
            m_kept.push_back(std::move(log));
        });
        worker.join();
    }

    const std::vector<double> &times() const { return m_times; }

private:
    QString m_path;
    std::vector<double> m_times;
    std::vector<std::unique_ptr<VyLog>> m_kept;
};

// Loads of one file on this thread after a first one that warms the heap.
class WarmLoads
{
public:
    explicit WarmLoads(const QString &path) : m_path(path)
    {
        VyLog first;
        timedLoad(first, m_path);
    }

    void round()
    {
        VyLog log;
        m_times.push_back(timedLoad(log, m_path));
    }

    const std::vector<double> &times() const { return m_times; }

private:
    QString m_path;
    std::vector<double> m_times;
};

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

    // The text and the secured form take turns in every kind of measurement.
    FreshProcesses textProcesses(QStringLiteral("load"), {text});
    FreshProcesses securedProcesses(QStringLiteral("load"), {secured});
    FreshProcesses referenceProcesses(QStringLiteral("reference"), {secured});
    for (int round = 0; round < FreshRounds; ++round) {
        textProcesses.round();
        securedProcesses.round();
        referenceProcesses.round();
    }
    const ChildFigures freshText = textProcesses.figures();
    const ChildFigures freshSecured = securedProcesses.figures();
    FreshThreads textThreads(text);
    FreshThreads securedThreads(secured);
    for (int round = 0; round < FreshRounds; ++round) {
        textThreads.round();
        securedThreads.round();
    }
    const double threadText = median(textThreads.times());
    const double threadSecured = median(securedThreads.times());
    std::vector<double> references;
    double warmText = -1;
    double warmSecured = -1;
    double warmSecuredRatio = -1;
    {
        WarmLoads textLoads(text);
        WarmLoads securedLoads(secured);
        for (int round = 0; round < WarmRounds; ++round) {
            textLoads.round();
            securedLoads.round();
        }
        warmText = median(textLoads.times());
        warmSecured = median(securedLoads.times());
        warmSecuredRatio = medianRatio(securedLoads.times(), textLoads.times());
    }
    for (int round = 0; round < WarmRounds; ++round)
        references.push_back(securedReference(secured));
    WarmLoads hourLoads(hour);
    for (int round = 0; round < WarmRounds; ++round)
        hourLoads.round();
    const double warmHour = median(hourLoads.times());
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
    print("fresh_process_secured_reference_ms", referenceProcesses.figures().ms);
    print("secured_over_text_fresh", freshSecured.ms / freshText.ms);
    print("secured_over_text_fresh_by_round",
          medianRatio(securedProcesses.times(), textProcesses.times()));
    print("secured_over_text_fresh_thread_by_round",
          medianRatio(securedThreads.times(), textThreads.times()));
    print("secured_over_text_warm", warmSecured / warmText);
    print("secured_over_text_warm_by_round", warmSecuredRatio);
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
