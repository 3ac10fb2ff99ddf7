// Loading speed of a session (median of several runs) and the cost of a lookup by time. A four-hour
// format-2 dive at one PPO2 line per second, with scrubber, deco and configuration lines, a set of
// tissue records every minute and a solenoid line every 100 s: about 15000 samples from about 40000
// lines. References in the same run: reading every character of the lines once, and decoding the
// same samples without a session (what no session can avoid).

#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"
#include "tests/support/benchtiming.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using BenchTiming::bestMilliseconds;

namespace {

constexpr int Seconds = 4 * 3600;
constexpr int Lookups = 1000;
constexpr int Firmware = 7001015;

quint32 ticks(int seconds)
{
    return quint32(seconds) * 4096;
}

QStringList diveLines()
{
    QStringList lines;
    lines << LogLineBuilder::format23(0x00, 0).dateTime(10, 2020, 6, 1, 10, 0, 0).text();
    lines << LogLineBuilder::format23(0x09, 0).byte(10, 18).byte(12, 45).text();
    lines << LogLineBuilder::format23(0x0D, 0).byte(38, 0x04).byte(26, 30).byte(28, 85).text();
    for (int t = 1; t <= Seconds; ++t) {
        lines << LogLineBuilder::format23(0x06, ticks(t))
                     .word(10, 1000 + (t * 7) % 4000)
                     .byte(18, 120)
                     .byte(24, 130)
                     .text();
        if (t % 10 == 0) {
            lines << LogLineBuilder::format23(0x14, ticks(t)).byte(10, t & 0xFF).text();
            lines << LogLineBuilder::format23(0x0C, ticks(t))
                         .word(14, 1300)
                         .byte(38, 0)
                         .byte(40, 18)
                         .byte(42, 45)
                         .text();
        }
        if (t % 60 == 0) {
            for (int record = 0x21; record <= 0x26; ++record)
                lines << LogLineBuilder::format23(record, ticks(t)).hex(10, 0x00803B44, 8).text();
        }
        if (t % 100 == 0)
            lines << LogLineBuilder::format23(0x32, ticks(t)).byte(20, 0x5A).text();
    }
    return lines;
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

int main()
{
    qInstallMessageHandler(quiet);
    const QStringList lines = diveLines();

    volatile unsigned sink = 0;
    const double referenceMs = bestMilliseconds([&] {
        unsigned sum = 0;
        for (const QString &line : lines)
            for (QChar c : line)
                sum += c.unicode();
        sink = sink + sum;
    });

    // The decoding no session can avoid: every PPO2 line and five state lines into a sample,
    // here one reused sample, so that no allocation is counted.
    const QString scrubber = LogLineBuilder::format23(0x14, 0).byte(10, 1).text();
    const QString deco = LogLineBuilder::format23(0x0C, 0).word(14, 1300).text();
    LogSample reused(2, Firmware, 6);
    int decoded = 0;
    const double decodeMs = bestMilliseconds([&] {
        decoded = 0;
        for (const QString &line : lines) {
            if (!line.startsWith(QLatin1String("06")))
                continue;
            reused.reset();
            reused.decodeLine(20, scrubber);
            reused.decodePpo2(0, line, false);
            reused.decodeLine(9, lines.at(1));
            reused.decodeLine(12, deco);
            reused.decodeLine(13, lines.at(2));
            ++decoded;
        }
        sink = sink + unsigned(reused.m_ambientPressure);
    });

    // VY_BENCH_ROUNDS=<n> loads the session n times (7 by default), for a profiler.
    const int rounds = qEnvironmentVariableIsSet("VY_BENCH_ROUNDS")
        ? std::max(1, qEnvironmentVariableIntValue("VY_BENCH_ROUNDS"))
        : 7;
    std::unique_ptr<VyLogSession> session;
    const double sessionMs = BenchTiming::medianMilliseconds(
        [&] {
            session = std::make_unique<VyLogSession>(nullptr, 2, Firmware, nullptr);
            int number = 0;
            for (const QString &line : lines)
                session->addLine(++number, line, false);
            session->finish();
        },
        rounds);

    const double lastTime = session->lastTime();
    const double lookupMs = bestMilliseconds([&] {
        int sum = 0;
        for (int i = 0; i < Lookups; ++i)
            sum += session->sampleIndexAtTime(lastTime * i / Lookups);
        sink = sink + unsigned(sum);
    });

    std::printf("lines: %lld\n", static_cast<long long>(lines.size()));
    std::printf("samples: %d\n", session->sampleCount());
    std::printf("solenoid_samples_c1: %lld\n",
                static_cast<long long>(session->solenoidC1().size()));
    // What the solenoid samples of both controllers hold: objects and pointer lists.
    const qsizetype solenoidBytes
        = session->solenoidC1().heldBytes() + session->solenoidC2().heldBytes();
    std::printf("solenoid_held_bytes: %lld\n", static_cast<long long>(solenoidBytes));
    std::printf(
        "solenoid_bytes_per_sample: %.1f\n",
        double(solenoidBytes)
            / std::max<qsizetype>(1, session->solenoidC1().size() + session->solenoidC2().size()));
    std::printf("reference_read_ms: %.3f\n", referenceMs);
    std::printf("decode_alone_ms: %.3f\n", decodeMs);
    std::printf("session_load_ms: %.3f\n", sessionMs);
    std::printf("session_ns_per_line: %.1f\n", sessionMs * 1e6 / lines.size());
    std::printf("session_vs_decode_alone: %.2f\n", sessionMs / decodeMs);
    std::printf("session_vs_reference: %.2f\n", sessionMs / referenceMs);
    std::printf("lookup_by_time_us: %.2f\n", lookupMs * 1e3 / Lookups);
    constexpr double TargetSessionMs = 3.0;
    std::printf("target session_load_ms <= %.1f: %s\n", TargetSessionMs,
                sessionMs <= TargetSessionMs ? "met" : "missed");
    const bool complete
        = session->isValid() && session->tissuesKnown() && session->sampleCount() == decoded + 1;
    return complete ? 0 : 1;
}
