// Loads arbitrary files as logs (framed as by the log fuzzer: as they are, as a text log, as
// records under a correct file checksum, or as such records in the secured container) and sends
// every log that loads down the whole save road: its own save, the anonymous copy, the UDDF
// document (plain and anonymous) and the controller-logging CSV, all in a folder of its own.
// The saved file and the anonymous copy must load again and agree with the log they came from:
// the same kind, logging format, firmware, sessions and session rows, dive information and gas
// lines; a text log saved a second time must come out byte for byte the same.

#include "tests/logmodel/fuzzlogframing.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include "logmodel/vylog.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int FirstSessionRowType = 0x00;
constexpr int LastSessionRowType = 0x7F;
constexpr int SysDataAddrType = 0xB0;
constexpr int SysDataType = 0xB1;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// Stops the run with the line of the check that failed.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// The run's own folder (in memory where the system offers it: every save syncs the file it
// writes), emptied for each input.
QString folder()
{
    return FuzzScratch::folder();
}

void emptyFolder()
{
    QDir dir(folder());
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            dir.remove(entry.fileName());
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int lineType(const QString &line)
{
    bool ok = false;
    const int type = QStringView(line).left(2).toInt(&ok, 16);
    return ok ? type : -1;
}

QStringList linesWhere(const VyLog &log, bool (*keep)(int type))
{
    QStringList kept;
    for (const QString &line : log.lines()) {
        if (keep(lineType(line)))
            kept.append(line);
    }
    return kept;
}

bool isSessionRow(int type)
{
    return type >= FirstSessionRowType && type <= LastSessionRowType;
}

bool isMemoryLine(int type)
{
    return type == SysDataAddrType || type == SysDataType;
}

QStringList informationLines(const VyLog &log)
{
    const VyLogInformation &i = log.information();
    return {i.locationLine(),  i.diveSiteLine(),  i.visibilityLine(),    i.partnerLine(),
            i.diveBoatLine(),  i.latLongLine(),   i.weatherLine(),       i.windDirectionLine(),
            i.windSpeedLine(), i.seaStateLine(),  i.diveTypeFlagsLine(), i.otherTextLine(),
            i.notesLine(),     i.diveNumberLine()};
}

QStringList gasLines(const VyLog &log)
{
    QStringList lines;
    const int index = log.defaultSessionIndex();
    if (index < 0 || index >= log.sessionCount())
        return lines;
    const VyLogGasManagement &gas = log.sessions().at(index)->gasManagement();
    for (int type = VyLogGasManagement::FirstGasRecordType;
         type <= VyLogGasManagement::LastGasRecordType; ++type) {
        lines.append(gas.gasLineText(type));
    }
    return lines;
}

// What a saved log must still hold after it is loaded again.
void requireAgreement(const VyLog &original, const VyLog &saved, bool anonymous)
{
    require(saved.fileKind() == original.fileKind());
    require(saved.loggingFormat() == original.loggingFormat());
    require(saved.firmwareVersion() == original.firmwareVersion());
    require(saved.sessionCount() == original.sessionCount());
    require(saved.defaultSessionIndex() == original.defaultSessionIndex());
    require(linesWhere(saved, isSessionRow) == linesWhere(original, isSessionRow));
    if (!anonymous && original.fileKind() == 1)
        require(linesWhere(saved, isMemoryLine) == linesWhere(original, isMemoryLine));
    require(informationLines(saved) == informationLines(original));
    require(gasLines(saved) == gasLines(original));
}

void writeSeedsIfEmpty(const QString &path)
{
    QDir dir(path);
    if (!dir.entryList(QDir::Files).isEmpty())
        return;
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addSurfaceSession(60, 10);
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 240;
        dive.sampleInterval = 10;
        dive.surfaceBeforeSeconds = 20;
        dive.surfaceAfterSeconds = 20;
        dive.alarms = {{60, 30, DiveLogBuilder::ErrorsC1, 1}};
        builder.addDive(dive);
        builder.addDiveInformation(QStringLiteral("Site"), QStringLiteral("Boat"));
        builder.addGasRecord(1, 3, 200, 100);
        builder.addDanEntry(0x5A444430, QByteArray("5Coral"));
        if (format > 1)
            builder.setLogRecordOf(1);
        const QByteArray binary = builder.binary();
        const QByteArray records = binary.left(binary.size() - 4);
        writeFramedSeed(dir, QStringLiteral("text%1").arg(format), TextLog, builder.text());
        writeFramedSeed(dir, QStringLiteral("binary%1").arg(format), PlainRecords, records);
        writeFramedSeed(dir, QStringLiteral("secured%1").arg(format), SecuredRecords, records);
    }
}

} // namespace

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
    const QByteArray file = framedLogFile(data, size);
    emptyFolder();
    const QString path = QDir(folder()).filePath(QStringLiteral("dive.ccl"));
    if (!RecordFixtureBuilder::writeFile(path, file))
        return 0;

    VyLog log;
    if (log.loadFile(path) != VyLog::LoadOk)
        return 0;

    // The exports first: they read the log and change neither it nor its file.
    log.exportUddf(false);
    log.exportUddf(true);
    require(log.exportControllerLogs());
    require(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("dive-ControllerLogs.csv"))));

    // A text save refuses, and leaves the file as it was, only when its first line would make
    // the file read as a record file (two zero bytes at its start).
    const QByteArray original = readFile(path);
    if (!log.saveFile(true)) {
        require(log.fileKind() == 1
                && log.errorText() == QLatin1String("Unable to write the file"));
        require(!QFileInfo::exists(VyLog::anonymousFileName(path)));
        require(!log.saveFile(false));
        require(readFile(path) == original);
        VyLog again;
        require(again.loadFile(path) == VyLog::LoadOk);
        return 0;
    }
    require(log.saveFile(false));

    VyLog saved;
    if (saved.loadFile(path) != VyLog::LoadOk)
        std::fprintf(stderr, "saved log does not load: %s\n", qPrintable(saved.errorText()));
    require(saved.isLoaded());
    requireAgreement(log, saved, false);
    VyLog anonymous;
    if (anonymous.loadFile(VyLog::anonymousFileName(path)) != VyLog::LoadOk)
        std::fprintf(stderr, "anonymous copy does not load: %s\n",
                     qPrintable(anonymous.errorText()));
    require(anonymous.isLoaded());
    requireAgreement(log, anonymous, true);

    if (log.fileKind() == 1) {
        const QByteArray first = readFile(path);
        require(saved.saveFile(false));
        require(readFile(path) == first);
    }
    return 0;
}
