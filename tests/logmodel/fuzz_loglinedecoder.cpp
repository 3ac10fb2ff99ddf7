// Feeds arbitrary text to the raw record view's decoders: time stamp, record name and decoded
// fields in every logging format. The first byte picks the logging format and whether the rest
// is read as Latin-1 (one character a byte) or as UTF-16 (any character, unpaired surrogates
// included); the rest is the line. Besides memory safety it checks the rules that hold for every
// line: short lines give empty columns, format 1 has no time stamp, and no type from 128 up (the
// dive information, gas and memory lines) has a decoded text in any format, whichever firmware's
// byte order the decoder reads.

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

// The record type of a line whose first two characters are hex digits (either case); -1 for any
// other line, whose type the decoder reads as 0 (Power On) or through Qt's number parser.
int hexTypePair(const QString &line)
{
    if (line.size() < 2)
        return -1;
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        return -1;
    };
    const int high = digit(line.at(0));
    const int low = digit(line.at(1));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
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
    // Firmware before the gauge's byte order changed: the gauge lines are read reordered.
    const QString olderFirmwareText = LogLineDecoder::decode(line, format, 0);
    const int type = LogLineDecoder::recordType(line);
    LogLineDecoder::recordTypeName(type, format);

    check(line.size() >= 2 || (record.isEmpty() && text.isEmpty()));
    check((format >= 2 && line.size() >= 14) || frc.isEmpty());
    for (const QString &decoded : {text, olderFirmwareText}) {
        check(format < 2 || line.size() >= 66 || decoded.isEmpty());
        check(hexTypePair(line) <= 0x7F || decoded.isEmpty());
    }
    check(hexTypePair(line) < 0 || hexTypePair(line) == type);
    return 0;
}
