// Decoding speed of the raw record view's columns: 100,000 format-2 lines of every record type
// with a layout, in the mix of a dive log (mostly samples), through the time-stamp, record and
// decode columns. The reference is the least any decoder must do: read every character of the
// same lines once. The target is 100 ms for all lines in an optimised build.

#include "tests/support/benchtiming.h"
#include "logmodel/loglinedecoder.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <vector>

using BenchTiming::bestMilliseconds;

namespace {

constexpr int LineCount = 100000;
constexpr int LoggingFormat = 2;
constexpr double TargetMs = 100.0;

// Record types with a format-2 layout and how many of every hundred lines of a log they make.
struct TypeShare
{
    int type;
    int share;
};
const TypeShare Mix[] = {
    {0x06, 40}, {0x0C, 10}, {0x14, 8}, {0x21, 2}, {0x22, 2}, {0x23, 2}, {0x24, 2}, {0x25, 2},
    {0x26, 2},  {0x09, 3},  {0x0D, 3}, {0x41, 2}, {0x42, 2}, {0x46, 3}, {0x58, 1}, {0x59, 2},
    {0x00, 1},  {0x01, 1},  {0x02, 1}, {0x03, 1}, {0x08, 1}, {0x10, 1}, {0x13, 1}, {0x1C, 1},
    {0x1D, 1},  {0x52, 1},  {0x53, 1}, {0x70, 1}, {0x7F, 1},
};

// A whole line of `type` whose bytes after the counter vary with `seed`. The floating-point
// fields hold values of the size a unit logs (0.5 to 4, gradient factors below 1), so that
// their text is as long as in a real log.
QString lineOf(int type, quint32 seed)
{
    LogLineBuilder builder = LogLineBuilder::format23(type, seed * 4096);
    quint32 state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0xFF);
    };
    for (int position = 10; position < 64; position += 2)
        builder.byte(position, next());
    const auto deviceFloat = [&](int position) {
        builder.byte(position + 4, next() & 0x7F).byte(position + 6, 0x7E + next() % 3);
    };
    if (type >= 0x21 && type <= 0x26) {
        for (int position = 10; position < 58; position += 8)
            deviceFloat(position);
    } else if (type == 0x0C) {
        builder.hex(30, 0x3E800000u + quint32(next()) * 0x1000u, 8);
        deviceFloat(46);
        deviceFloat(54);
    }
    return builder.text();
}

// The three columns of a line, as the raw record view asks for them; their total length.
qsizetype decodeAll(const QString &line)
{
    return LogLineDecoder::frcColumn(line, LoggingFormat).size()
        + LogLineDecoder::recordColumn(line, LoggingFormat).size()
        + LogLineDecoder::decode(line, LoggingFormat).size();
}

} // namespace

int main()
{
    std::vector<QString> lines;
    std::vector<int> types;
    lines.reserve(LineCount);
    for (int i = 0; lines.size() < LineCount; ++i) {
        for (const TypeShare &entry : Mix) {
            for (int k = 0; k < entry.share && lines.size() < LineCount; ++k) {
                lines.push_back(lineOf(entry.type, quint32(lines.size())));
                types.push_back(entry.type);
            }
        }
    }

    volatile qsizetype sink = 0;
    const double referenceMs = bestMilliseconds([&] {
        unsigned sum = 0;
        for (const QString &line : lines)
            for (QChar c : line)
                sum += c.unicode();
        sink = sink + sum;
    });
    qsizetype decodedCharacters = 0;
    // The best of more rounds than usual: other builds on the machine make single runs noisy.
    constexpr int Rounds = 15;
    const double decodeMs = bestMilliseconds(
        [&] {
            qsizetype total = 0;
            for (const QString &line : lines)
                total += decodeAll(line);
            decodedCharacters = total;
            sink = sink + total;
        },
        Rounds);

    // Each column on its own.
    const auto columnMs = [&](QString (*column)(const QString &, int)) {
        return bestMilliseconds([&] {
            qsizetype total = 0;
            for (const QString &line : lines)
                total += column(line, LoggingFormat).size();
            sink = sink + total;
        });
    };
    const double frcMs = columnMs(&LogLineDecoder::frcColumn);
    const double recordMs = columnMs(&LogLineDecoder::recordColumn);
    const double decodeColumnMs = columnMs(&LogLineDecoder::decode);

    std::printf("lines: %d\n", LineCount);
    std::printf("decoded_characters: %lld\n", static_cast<long long>(decodedCharacters));
    std::printf("reference_read_ms: %.3f\n", referenceMs);
    std::printf("decode_ms: %.3f\n", decodeMs);
    std::printf("decode_ns_per_line: %.1f\n", decodeMs * 1e6 / LineCount);
    std::printf("decode_vs_reference: %.2f\n", decodeMs / referenceMs);
    std::printf("target_ms: %.0f\n", TargetMs);
    std::printf("time_stamp_column_ms: %.3f\n", frcMs);
    std::printf("record_column_ms: %.3f\n", recordMs);
    std::printf("decode_column_ms: %.3f\n", decodeColumnMs);

    // Time per line of each record type, on lines of that type alone.
    for (const TypeShare &entry : Mix) {
        std::vector<QString> ofType;
        for (size_t i = 0; i < lines.size() && ofType.size() < 2000; ++i)
            if (types[i] == entry.type)
                ofType.push_back(lines[i]);
        const double ms = bestMilliseconds([&] {
            qsizetype total = 0;
            for (const QString &line : ofType)
                total += decodeAll(line);
            sink = sink + total;
        });
        std::printf("type_%02X_%s_ns_per_line: %.1f\n", entry.type,
                    qPrintable(LogLineDecoder::recordTypeName(entry.type, LoggingFormat)
                                   .trimmed()
                                   .replace(QLatin1Char(' '), QLatin1Char('_'))),
                    ms * 1e6 / ofType.size());
    }
#ifdef NDEBUG
    // Only an optimised build is held to the target.
    return decodeMs <= TargetMs ? 0 : 1;
#else
    return 0;
#endif
}
