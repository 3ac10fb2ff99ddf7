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

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

const int Firmwares[] = {3009021, 3009035, 5000039, 7001003, 7001015, 8001026, 8001027};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

// Invalid dates and bad hex are expected here; their diagnostic messages would only slow the run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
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
