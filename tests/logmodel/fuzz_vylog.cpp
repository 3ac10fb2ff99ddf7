// Loads arbitrary files as logs. The input's first byte chooses how the rest becomes a ".ccl"
// file: as it is (the kind test decides), as a text log, as records under a correct whole-file
// CRC (so that the record parser and the converter are reached), or as such records sealed in
// the secured container. Seeds are generated logs of every format and kind.

#include "tests/logmodel/fuzzlogframing.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include "logmodel/vylog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

QString scratchPath()
{
    static const QString path = FuzzScratch::filePath(QStringLiteral("log.ccl"));
    return path;
}

void writeSeedsIfEmpty(const QString &folder)
{
    QDir dir(folder);
    if (!dir.entryList(QDir::Files).isEmpty())
        return;
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addSurfaceSession(60, 10);
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 300;
        dive.sampleInterval = 10;
        dive.surfaceBeforeSeconds = 20;
        dive.surfaceAfterSeconds = 20;
        dive.warmRestartAt = 150;
        dive.frcWrap = true;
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
        writeFramedSeed(dir, QStringLiteral("asis%1").arg(format), AsIs, binary);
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
    if (!RecordFixtureBuilder::writeFile(scratchPath(), file))
        return 0;

    VyLog log;
    const int result = log.loadFile(scratchPath());
    if (result < 0 || result > 7)
        __builtin_trap();
    if (log.currentSession() && log.currentSessionIndex() < 0)
        __builtin_trap();
    log.setCurrentSession(log.sessionCount() - 1);
    log.hasControllerLogging();
    return 0;
}
