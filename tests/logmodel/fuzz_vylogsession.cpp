// Feeds arbitrary record lines to one session, as the loader would: the first byte picks the
// logging format, the firmware, the booster flag and whether a Log Record gates the dives; the
// rest is split into lines at '\n'. A first line that is a restart opens the session through the
// restart entry point. The session is then finished and every lookup is exercised.

#include "logmodel/logfileinformation.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const int Firmwares[] = {3009021, 3009036, 5000039, 5000040, 7001003, 7001015, 8002012};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

// Invalid dates and time spans are expected here; their messages would only slow the run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int format = 1 + data[0] % 3;
    const int firmware = Firmwares[(data[0] / 3) % std::size(Firmwares)];
    const bool booster = (data[0] & 0x40) != 0;

    LogFileInformation information;
    if (data[0] & 0x80) {
        // A Log Record for dive 1, sequence 1, 1 June 2020 10:00:00, 600 s, 10 m.
        char record[LogFileInformation::LogRecordSize] = {0x70, 0, 1, 1, 1, 6, 20, 10, 0, 0};
        record[18] = 0x02;
        record[19] = 0x58;
        record[20] = 0x03;
        record[21] = char(0xE8);
        information.setLogRecordImage(record);
    }

    VyLogSession session(nullptr, format, firmware, &information);
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    int number = 0;
    for (const QByteArray &bytes : text.split('\n')) {
        const QString line = QString::fromLatin1(bytes);
        const bool restart
            = line.startsWith(QLatin1String("1C")) || line.startsWith(QLatin1String("1D"));
        if (number == 0 && restart)
            session.addRestartAsPowerOn(++number, line, booster);
        else
            session.addLine(++number, line, booster);
    }
    session.finish();

    session.sampleAtTime(session.lastTime());
    session.sampleIndexAtTime(session.startOfDiveTime());
    session.sampleAt(session.sampleCount() / 2);
    LogDateTime a, b, c, d;
    int n1, n2, n3, n4, n5;
    double depth;
    session.getSummaryValues(a, b, c, d, n1, n2, n3, n4, n5, depth);
    return 0;
}
