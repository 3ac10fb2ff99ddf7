// Feeds arbitrary text to the raw record view's decoders: time stamp, record name and decoded
// fields in every logging format. The first byte picks the logging format and whether the rest
// is read as Latin-1 (one character a byte) or as UTF-16 (any character, unpaired surrogates
// included); the rest is the line. Besides memory safety it checks the rules that hold for every
// line: short lines give empty columns, and format 1 has no time stamp.

#include "logmodel/loglinedecoder.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// One line of every record type a multi-level dive holds, in each logging format.
QList<FuzzSeeds::Seed> seeds()
{
    QList<FuzzSeeds::Seed> out;
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addDive(DiveLogBuilder::multiLevelDive(format));
        QSet<QString> types;
        for (const QString &line : builder.sessionLines()) {
            if (types.contains(line.left(2)))
                continue;
            types.insert(line.left(2));
            out.append({QStringLiteral("f%1-%2").arg(format).arg(line.left(2)),
                        QByteArray(1, char(format)) + line.toLatin1()});
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int format = data[0] % 5; // 0 and 4 as well: below 2 reads as 1, above 3 as 3
    const bool utf16 = (data[0] & 0x80) != 0;
    const char *body = reinterpret_cast<const char *>(data + 1);
    const qsizetype bodySize = qsizetype(size - 1);
    QString line;
    if (utf16) {
        // Copied rather than pointed at: the input need not be aligned for QChar.
        line.resize(bodySize / 2);
        std::memcpy(line.data(), body, size_t(line.size()) * sizeof(QChar));
    } else {
        line = QString::fromLatin1(body, bodySize);
    }

    const QString frc = LogLineDecoder::frcColumn(line, format);
    const QString record = LogLineDecoder::recordColumn(line, format);
    const QString text = LogLineDecoder::decode(line, format);
    LogLineDecoder::recordTypeName(LogLineDecoder::recordType(line), format);

    check(line.size() >= 2 || (record.isEmpty() && text.isEmpty()));
    check((format >= 2 && line.size() >= 14) || frc.isEmpty());
    check(format < 2 || line.size() >= 66 || text.isEmpty());
    return 0;
}
