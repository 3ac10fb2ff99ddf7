// Loading speed and memory of whole logs. Generated format-3 text logs of about 1 MB and 10 MB
// (four-hour dives at one PPO2 record a second) and the secured form of the 10 MB content are
// loaded several times; the reference in the same run is merely reading the same file and
// splitting it into lines, which no load can avoid. Memory is the heap a loaded log holds,
// divided by its samples.

#include "tests/support/logfixtures/divelogbuilder.h"

#include "tests/support/benchtiming.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int Rounds = 5;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

DiveLogBuilder logOfDives(int dives)
{
    DiveLogBuilder builder(3);
    for (int i = 0; i < dives; ++i) {
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 4 * 3600;
        dive.maxDepth = 20 + 5 * (i % 6);
        dive.alarms = {{1200, 60, DiveLogBuilder::ErrorsC1, 1}};
        builder.addDive(dive);
    }
    return builder;
}

// Best of `Rounds` runs of `work`, in seconds.
template<typename Work>
double bestSeconds(Work work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

using BenchTiming::residentBytes;

void measure(const QString &name, const QString &path)
{
    const double megabytes = QFileInfo(path).size() / 1e6;
    const double reading = bestSeconds([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (lines.isEmpty())
            std::puts("empty");
    });
    int result = -1;
    const double loading = bestSeconds([&] {
        VyLog log;
        result = log.loadFile(path);
    });

    // Memory held by one loaded log.
    const qint64 heapBefore = heapInUse();
    const qint64 residentBefore = residentBytes();
    int samples = 0;
    qint64 held = 0;
    {
        VyLog log;
        log.loadFile(path);
        for (const VyLogSession *session : log.sessions())
            samples += session->sampleCount();
        const qint64 heap = heapInUse() - heapBefore;
        held = heap > 0 ? heap : residentBytes() - residentBefore;
    }

    std::printf("%s_file_mb: %.2f\n", qPrintable(name), megabytes);
    std::printf("%s_result: %d\n", qPrintable(name), result);
    std::printf("%s_load_s: %.4f\n", qPrintable(name), loading);
    std::printf("%s_load_mb_per_s: %.1f\n", qPrintable(name), megabytes / loading);
    std::printf("%s_read_split_mb_per_s: %.1f\n", qPrintable(name), megabytes / reading);
    std::printf("%s_load_vs_read_split: %.1f\n", qPrintable(name), loading / reading);
    std::printf("%s_samples: %d\n", qPrintable(name), samples);
    std::printf("%s_bytes_per_sample: %.0f\n", qPrintable(name),
                samples > 0 ? double(held) / samples : 0.0);
}

} // namespace

int main()
{
    qInstallMessageHandler(quiet);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const DiveLogBuilder small = logOfDives(1);
    const DiveLogBuilder large = logOfDives(10);
    const QString smallPath = dir.filePath(QStringLiteral("small.ccl"));
    const QString largePath = dir.filePath(QStringLiteral("large.ccl"));
    const QString securedPath = dir.filePath(QStringLiteral("secured.ccl"));
    if (!small.writeText(smallPath) || !large.writeText(largePath)
        || !large.writeSecured(securedPath))
        return 1;
    measure(QStringLiteral("text_1mb"), smallPath);
    measure(QStringLiteral("text_10mb"), largePath);
    measure(QStringLiteral("secured_10mb"), securedPath);
    return 0;
}
