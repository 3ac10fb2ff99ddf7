#pragma once

// Timing helpers shared by the benchmarks.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace BenchTiming {

// The best of `rounds` runs, in milliseconds. A run that returns false stops the measurement
// and gives -1.
template<typename Run>
double bestMilliseconds(Run &&run, int rounds = 5)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if constexpr (std::is_same_v<decltype(run()), bool>) {
            if (!run())
                return -1;
        } else {
            run();
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The median of `rounds` runs, in milliseconds: the typical run rather than the luckiest one.
template<typename Run>
double medianMilliseconds(Run &&run, int rounds = 7)
{
    std::vector<double> runs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// The median of measured values (the upper one of an even count); -1 without values.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// This process's resident set in bytes, 0 when it cannot be read.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

inline double megabytesPerSecond(qint64 bytes, double ms)
{
    return ms > 0 ? bytes / 1e6 / (ms / 1e3) : 0.0;
}

// xmllint's own parse of a file, the reference for the UDDF writer and verifier.
inline bool runXmllint(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

} // namespace BenchTiming
