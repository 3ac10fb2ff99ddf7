// Feeds arbitrary text to every decoder of a single log line: samples and dive headers in all
// logging formats and firmware layouts, the gas table, the side records and the date-time text.
// The first byte picks the record type, the second the format and firmware; the rest is the line.

#include "logmodel/logdatetime.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/loglineformat.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogbattery.h"
#include "logmodel/vylogdps.h"
#include "logmodel/vyloggasmanagement.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

const int Firmwares[] = {3009021, 3009035, 5000039, 7001003, 7001015, 8001026, 8001027};

// The firmware of each logging format's seeds (an index into Firmwares).
constexpr int SeedFirmware[] = {2, 4, 6};

// One line of every record type a multi-level dive holds, in each logging format, and the lines
// of the whole file (gas table, dive information, memory lines) of a log with them.
QList<FuzzSeeds::Seed> seeds()
{
    QList<FuzzSeeds::Seed> out;
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addDive(DiveLogBuilder::multiLevelDive(format));
        builder.addDiveInformation(QStringLiteral("Reef"), QStringLiteral("Boat"));
        builder.addGasRecord(1, 3, 200, 50);
        const char selector = char(format - 1 + 3 * SeedFirmware[format - 1]);
        QStringList lines = builder.sessionLines();
        lines += QString::fromLatin1(builder.text()).split(QLatin1Char('\n'));
        QSet<QString> types;
        for (const QString &line : std::as_const(lines)) {
            bool ok = false;
            const int type = line.left(2).toInt(&ok, 16);
            if (!ok || types.contains(line.left(2)))
                continue;
            types.insert(line.left(2));
            out.append({QStringLiteral("f%1-%2").arg(format).arg(line.left(2)),
                        QByteArray(1, char(type)) + QByteArray(1, selector) + line.toLatin1()});
        }
    }
    return out;
}

} // namespace

// Invalid dates and bad hex are expected here; their diagnostic messages would only slow the run.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int recordType = data[0];
    const int format = 1 + data[1] % 3;
    const int firmware = Firmwares[(data[1] / 3) % std::size(Firmwares)];
    const QString line
        = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    LogSample sample(format, firmware, 6);
    sample.decodeLine(recordType, line);
    sample.decodePpo2(1.0, line, (data[1] & 0x80) != 0);
    sample.updateSetpointState(data[1] & 1);
    bool valid = false;
    bool first = false;
    bool second = false;
    for (int id : {1, 504, 601, 603, 701})
        sample.valueByTraceId(id, (data[1] & 0x40) != 0, valid);
    for (int id : {901, 1105, 1113, 1302})
        sample.flagByTraceId(id, first, second);

    LogDiveHeader header(format, firmware);
    header.decodeLine(recordType, line);
    header.captureBatteryValues(line, (data[1] & 0x20) != 0);
    header.startDateText();
    header.endOfDiveDuration1Text();

    VyLogGasManagement gases;
    gases.reset();
    gases.m_loggingFormat = format;
    gases.decodeLine(recordType, line);
    gases.decodeLine(0xA0 + recordType % 13, line);
    for (int type = 0xA0; type <= 0xAC; ++type)
        gases.gasLineText(type);

    VyLogBattery battery(firmware);
    battery.setData(line);
    VyLogDPS dps;
    dps.parse(line);

    LogDateTime dateTime;
    LogLineFormat::parseLineDateTime(line, dateTime);
    dateTime.toText();
    LogLineFormat::headerLineKind(line);
    return 0;
}
