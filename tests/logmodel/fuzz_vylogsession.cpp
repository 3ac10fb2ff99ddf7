// Feeds arbitrary record lines to one session, as the loader would: the first byte picks the
// logging format, the firmware, the booster flag and whether a Log Record gates the dives; the
// rest is split into lines at '\n'. A first line that is a restart opens the session through the
// restart entry point. The session is then finished and every lookup is exercised.

#include "tst_vylogsession_lines.h"

#include "logmodel/logfileinformation.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const int Firmwares[] = {3009021, 3009036, 5000039, 5000040, 7001003, 7001015, 8002012};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// Selector bytes of the seeds: format 1 with firmware 5000040, format 2 with 7001015, format 3
// with 8002012.
constexpr char Format1Selector = 9;
constexpr char Format2Selector = 16;
constexpr char Format3Selector = 20;

QByteArray seed(char selector, const QStringList &lines)
{
    return QByteArray(1, selector) + lines.join(QLatin1Char('\n')).toLatin1();
}

// A short dive in each logging format, and each opened by a restart, so that the fuzzer starts
// from lines every handler accepts.
void writeSeedsIfEmpty(const QString &folder)
{
    using namespace SessionLines;
    QDir dir(folder);
    if (!dir.entryList(QDir::Files).isEmpty())
        return;
    const QStringList format1 {f1PowerOn(0),
                               LogLineBuilder::format1(0x01).word(20, 1010).text(),
                               f1Stamp(0x0B, 60),
                               f1Ppo2(),
                               f1Stamp(0x03, 90),
                               f1Ppo2(2000, 120),
                               f1Stamp(0x1B, 100),
                               f1ModeChange(21, 130),
                               f1ModeChange(10, 130),
                               f1Deco(1200),
                               f1Ppo2(2500, 130),
                               f1Deco(1300),
                               f1Solenoid(0x30, 200, QByteArray(13, char(0x11))),
                               f1Stamp(0x08, 300),
                               f1Stamp(0x0B, 400),
                               f1Stamp(0x1C, 500),
                               f1Stamp(0x7F, 600)};
    for (int format : {2, 3}) {
        QStringList lines {f23Stamp(format, 0, 0, 0),    f23GasMixes(1, 18, 45),
                           f23Deco(1, 0, 18, 45),        f23Configuration(2, InDive),
                           f23StartOfDive(10, 1, 1, 10), f23Ppo2(20, 2000)};
        lines << f23TissueSet(20, 800, 100);
        lines << f23Ppo2(30, 3000) << f23(0x32, 130).byte(20, 0x5A).text() << f23(0x41, 140).text()
              << f23(0x59, 150).text() << f23EndOfDive(200, 1, 1, 200, 190, 1500)
              << f23Stamp(format, 0x1D, 5, 300) << f23Ppo2(10, 1000)
              << f23Stamp(format, 0x7F, 20, 320);
        const char selector = format == 2 ? Format2Selector : Format3Selector;
        QFile file(dir.filePath(QStringLiteral("format%1").arg(format)));
        if (file.open(QIODevice::WriteOnly))
            file.write(seed(selector, lines));
        QFile restart(dir.filePath(QStringLiteral("format%1-restart").arg(format)));
        if (restart.open(QIODevice::WriteOnly))
            restart.write(seed(selector, lines.mid(lines.size() - 3)));
    }
    QFile file(dir.filePath(QStringLiteral("format1")));
    if (file.open(QIODevice::WriteOnly))
        file.write(seed(Format1Selector, format1));
    QFile restart(dir.filePath(QStringLiteral("format1-restart")));
    if (restart.open(QIODevice::WriteOnly))
        restart.write(seed(Format1Selector, format1.mid(format1.size() - 2)));
}

} // namespace

// Invalid dates and time spans are expected here; their messages would only slow the run.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo(argument).isDir())
            writeSeedsIfEmpty(argument);
    }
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
