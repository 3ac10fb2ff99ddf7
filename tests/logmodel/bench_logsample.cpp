// Decoding speed and size of samples. A four-hour format-2 dive at one sample per second is about
// 15000 samples, each filled from six remembered lines; the reference is the least any decoder
// must do: read every character of the same lines once.

#include "logmodel/logsample.h"
#include "tests/support/logfixtures/loglinebuilder.h"
#include "tests/support/benchtiming.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using BenchTiming::bestMilliseconds;

namespace {

// At one sample per second, 15000 samples are about four hours.
constexpr int SampleCount = 15000;

// Builds the six lines of sample i, in the same order as Types. Only the first two lines vary with
// i.
QStringList sampleLines(int i)
{
    return {
        LogLineBuilder::format23(0x14, quint32(i) * 4096).byte(10, i & 0xFF).word(36, 55).text(),
        LogLineBuilder::format23(0x06, quint32(i) * 4096)
            .word(10, 1000 + i % 4000)
            .byte(18, 120)
            .byte(58, 130)
            .text(),
        LogLineBuilder::format23(0x09).byte(10, 21).byte(12, 35).text(),
        LogLineBuilder::format23(0x0A).word(10, 200).text(),
        LogLineBuilder::format23(0x0C).word(14, 1300).hex(30, 0x3F400000, 8).text(),
        LogLineBuilder::format23(0x0D).byte(26, 30).byte(28, 85).text(),
    };
}

} // namespace

int main()
{
    // All lines are built before any timing, so their construction is never measured.
    std::vector<QStringList> lines;
    lines.reserve(SampleCount);
    for (int i = 0; i < SampleCount; ++i)
        lines.push_back(sampleLines(i));
    // These are the decimal values of the record codes in sampleLines: 0x14 is 20, 0x0C is 12 and
    // 0x0D is 13. The order must match sampleLines, because decodeInto pairs them by index.
    static const int Types[] = {20, 6, 9, 10, 12, 13};

    // Writing the sum into a volatile keeps the reading loop from being optimized away.
    volatile unsigned sink = 0;
    const double referenceMs = bestMilliseconds([&] {
        unsigned sum = 0;
        for (const QStringList &set : lines)
            for (const QString &line : set)
                for (QChar c : line)
                    sum += c.unicode();
        sink = sink + sum;
    });

    // Type 6 goes through decodePpo2 with the sample index. Every other type goes through
    // decodeLine.
    const auto decodeInto = [&lines](LogSample &sample, int i) {
        for (int k = 0; k < 6; ++k) {
            if (Types[k] == 6)
                sample.decodePpo2(i, lines[i][k], false);
            else
                sample.decodeLine(Types[k], lines[i][k]);
        }
    };

    // Decoding alone, into samples that already exist.
    std::vector<LogSample> reused(SampleCount, LogSample(2, 8001027, 6));
    // Only decoding is timed here: the samples are allocated once, outside the measured lambda.
    const double decodeMs = bestMilliseconds([&] {
        for (int i = 0; i < SampleCount; ++i) {
            // Each sample is reset before decoding, so every pass starts from the same state.
            reused[i].reset();
            decodeInto(reused[i], i);
        }
    });

    // As a session builds them: one heap sample per sample-starting record.
    std::vector<std::unique_ptr<LogSample>> samples;
    // This timing includes one heap allocation per sample. Clearing first frees the samples of the
    // previous run.
    const double createMs = bestMilliseconds([&] {
        samples.clear();
        samples.reserve(SampleCount);
        for (int i = 0; i < SampleCount; ++i) {
            auto sample = std::make_unique<LogSample>(2, 8001027, 6);
            decodeInto(*sample, i);
            samples.push_back(std::move(sample));
        }
    });

    std::printf("samples: %d\n", SampleCount);
    std::printf("reference_read_ms: %.3f\n", referenceMs);
    std::printf("decode_ms: %.3f\n", decodeMs);
    // Milliseconds are turned into nanoseconds per sample. For example, 15 ms over 15000 samples
    // is 1000 ns.
    std::printf("decode_ns_per_sample: %.1f\n", decodeMs * 1e6 / SampleCount);
    std::printf("decode_vs_reference: %.2f\n", decodeMs / referenceMs);
    std::printf("create_and_decode_ms: %.3f\n", createMs);
    std::printf("sample_bytes: %zu\n", sizeof(LogSample));
    // The size is sizeof times the count, in units of 2^20 bytes.
    std::printf("samples_mib: %.2f\n", double(sizeof(LogSample)) * SampleCount / (1 << 20));
    // The exit code checks that the last creating pass kept every sample.
    return samples.size() == SampleCount ? 0 : 1;
}
