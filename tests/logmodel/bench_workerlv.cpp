// Time from a request to its result through the log worker, as the main window sees it: a
// queued request to the worker's thread and a queued result back. A cached log is measured
// against its target of 5 ms; an uncached log of about 1 MB against the plain load of the same
// file in this run (target: within 10 %).
#include "tests/support/benchtiming.h"
#include "logmodel/vylog.h"
#include "logmodel/workerlv.h"
#include "tst_workerlvfixture.h"
#include "tst_workerlvharness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int CachedRounds = 200;
constexpr int UncachedRounds = 11;
constexpr int LargeLogDiveSeconds = 14700; // about 1 MB
constexpr double CachedTargetMs = 5.0;
constexpr double UncachedTargetRatio = 1.10;

using BenchTiming::median;

// Milliseconds from posting the request until its result arrives on this thread.
double requestToResult(WorkerLVHarness &harness, const QString &file)
{
    QEventLoop loop;
    const auto connection = QObject::connect(
        harness.worker(), &WorkerLV::loadFileResult, &loop,
        [&loop, file](int, const QString &name, bool) {
            if (name == file)
                loop.quit();
        },
        Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    harness.post([&harness, file] { harness.worker()->loadVyLogFile(file); });
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return ms;
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // Each large log in a folder of its own, so no neighbour preload competes with the request;
    // one set for the plain loads and one for the worker.
    QStringList plainFiles;
    QStringList workerFiles;
    for (int i = 0; i < 2 * UncachedRounds; ++i) {
        const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/large.ccl");
        if (!WorkerLVFixture::writeLog(file, i % UncachedRounds, LargeLogDiveSeconds))
            return 1;
        (i < UncachedRounds ? plainFiles : workerFiles).append(file);
    }
    const QString small = dir.filePath(QStringLiteral("small.ccl"));
    WorkerLVFixture::writeLog(small, 1);

    WorkerLVHarness harness(true);
    harness.start();

    // Reference: the plain load of an equal file, taken in turn with the worker's request so
    // that both see the same load on the machine. It runs on a thread of its own, as the worker
    // does (the C library gives each thread its own heap, whose fresh pages cost alike on both
    // sides), and its logs are kept, as the cache keeps them.
    QThread referenceThread;
    QObject reference;
    reference.moveToThread(&referenceThread);
    referenceThread.start();
    // Ended on every way out: a QThread destroyed while it runs would end the program.
    auto endReference = qScopeGuard([&referenceThread] {
        referenceThread.quit();
        referenceThread.wait();
    });
    std::vector<double> plain;
    std::vector<double> uncached;
    std::vector<std::unique_ptr<VyLog>> kept;
    for (int i = 0; i < UncachedRounds; ++i) {
        int result = -1;
        QMetaObject::invokeMethod(
            &reference,
            [&] {
                kept.push_back(std::make_unique<VyLog>());
                QElapsedTimer timer;
                timer.start();
                result = kept.back()->loadFile(plainFiles[i]);
                plain.push_back(timer.nsecsElapsed() / 1e6);
            },
            Qt::BlockingQueuedConnection);
        if (result != 0) {
            std::fprintf(stderr, "reference load failed: %d\n", result);
            return 1;
        }
        uncached.push_back(requestToResult(harness, workerFiles[i]));
    }

    requestToResult(harness, small);
    std::vector<double> cached;
    for (int i = 0; i < CachedRounds; ++i)
        cached.push_back(requestToResult(harness, small));
    endReference.dismiss();
    referenceThread.quit();
    referenceThread.wait();

    // Medians show the typical case; the targets are judged on the best of each side, which a
    // busy machine disturbs least.
    const double plainBest = *std::min_element(plain.begin(), plain.end());
    const double uncachedBest = *std::min_element(uncached.begin(), uncached.end());
    const double cachedMs = median(cached);
    print("large_log_bytes", double(QFileInfo(workerFiles.first()).size()));
    print("plain_load_median_ms", median(plain));
    print("uncached_request_median_ms", median(uncached));
    print("plain_load_best_ms", plainBest);
    print("uncached_request_best_ms", uncachedBest);
    print("uncached_over_plain", uncachedBest / plainBest);
    print("cached_request_median_ms", cachedMs);
    print("cached_request_max_ms", *std::max_element(cached.begin(), cached.end()));

    const bool ok = cachedMs <= CachedTargetMs && uncachedBest <= plainBest * UncachedTargetRatio;
    std::printf("targets: %s\n", ok ? "met" : "missed");
    return ok ? 0 : 1;
}
