// Fuzzes RecordFile: loading in every mode, and for every loaded log a save and a reload, which
// must give back the same records.

#include "core/recordfile.h"
#include "core/srfileheader.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// Scratch paths set in LLVMFuzzerInitialize: g_input holds each run's file and g_saved holds the
// save of it.
QString g_input;
QString g_saved;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Collects the raw buffers of all records in order, so two loads can be compared record by record.
QList<QByteArray> recordsOf(const RecordFile &file)
{
    QList<QByteArray> records;
    for (int i = 0; i < file.RecordCount(); ++i)
        records << file.RecordAt(i)->Buffer();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo(argument).isDir())
            RecordFuzzing::writeSeedsIfEmpty(argument);
    }
    g_input = FuzzScratch::filePath(QStringLiteral("input.ccl"));
    g_saved = FuzzScratch::filePath(QStringLiteral("saved.ccl"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const RecordFuzzing::Input input = RecordFuzzing::decode(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!writeFile(g_input, input.file))
        return 0;

    RecordFile file;
    SRFileHeader header;
    // A failed load is allowed; in mode 3 the file is only loaded, never saved and reloaded.
    if (!file.Load(g_input, header, RecordFileMode(input.mode)) || input.mode == 3)
        return 0;

    const QList<QByteArray> loaded = recordsOf(file);
    // Mode 4 is saved secured and the other modes plain, matching the mode the reload uses.
    const bool secured = input.mode == 4;
    // Any log that loaded must also save, and a failing save aborts.
    if (!file.Save(g_saved, 32, false, secured))
        std::abort();
    RecordFile reloaded;
    SRFileHeader again;
    // The reload uses the input's mode again and must give the same record buffers and the same
    // logging format as the first load.
    if (!reloaded.Load(g_saved, again, RecordFileMode(input.mode)) || recordsOf(reloaded) != loaded
        || reloaded.LoggingFormat() != file.LoggingFormat()) {
        std::abort();
    }
    return 0;
}
