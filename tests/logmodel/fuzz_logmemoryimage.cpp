// Feeds arbitrary text, line by line, to the parts of the log model that take the log's whole-file
// lines: memory address/data pairs, dive-information lines and DAN lines; then reads everything
// back through the memory image's accessors and log-book decoders.
#include "logmodel/dandatafields.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// The lines of a text log of each format that this target reads: memory address and data lines,
// dive information and DAN lines, the first line set for the logging format.
QList<FuzzSeeds::Seed> seeds()
{
    QList<FuzzSeeds::Seed> out;
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addSurfaceSession(60);
        builder.addDiveInformation(QStringLiteral("Reef"), QStringLiteral("Boat"));
        builder.addDanEntry(0x5A444430, QByteArray("5Coral"));
        // A line of type 00 sets the logging format to its length modulo 4.
        QByteArray kept = QByteArray("00") + QByteArray((format + 2) % 4, '0') + '\n';
        for (const QByteArray &line : builder.text().split('\n')) {
            if (line.startsWith("B0") || line.startsWith("B1") || line.startsWith('8')
                || line.startsWith("D0"))
                kept += line + '\n';
        }
        out.append({QStringLiteral("format%1").arg(format), kept});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static LogMemoryImage image; // reused across inputs, as a log reuses its image across loads
    image.clear();
    VyLogInformation information;
    DanDataFields dan;

    const QString text
        = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString addressLine;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        bool ok = false;
        const int type = line.left(2).toInt(&ok, 16);
        if (!ok)
            continue;
        if (type == 0xB0)
            addressLine = line;
        else if (type == 0xB1)
            image.loadMemoryBlock(addressLine, line);
        else if (type >= 0x80 && type <= 0x8E)
            information.decodeLine(type, line);
        else if (type == 0xD0)
            dan.parseLine(line);
        else if (type == 0x00)
            image.setLoggingFormat(line.size() % 4);
    }
    image.decodeSystemInformation();

    unsigned sum = 0;
    LogBookEntry entry;
    for (int i = -1; i <= image.logBookCapacity(); ++i)
        sum += image.logBookEntry(i, entry) ? 1 : 0;
    for (int id : {0xB0, 0xBC, 0xB2, 0xB4, 0xB6}) {
        sum += unsigned(image.codeDateText(id).size() + image.codeVersionText(id).size());
        sum += image.hasValidCodeVersion(id) + image.sysInfoBit6(id) + image.sysInfoBit7(id);
        sum += unsigned(image.unitOptionCode(id));
    }
    for (int pos : {-1, 0, 23, image.controller1LogSize() - 1, image.controller1LogSize()})
        sum += image.controller1LogByte(pos) + image.controller2LogByte(pos)
            + unsigned(image.displayEepromByte(pos));
    sum += unsigned(information.diveTypeText().size() + information.latLongText().size());
    sum += unsigned(dan.field(0).size());
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
