// Fuzzes LogFileConverter: the kind test and the conversion of binary and secured logs into lines,
// which must all carry a correct check pair (header lines aside).

#include "core/helpers.h"
#include "core/logfileconverter.h"
#include "core/srfileheader.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// Path of the scratch file each run writes its input to; it is set once in LLVMFuzzerInitialize,
// which must run first.
QString g_input;

// Returns true for an empty line or for one starting with any of the four listed words, as the
// header lines of a converted file do.
bool isHeaderLine(const QString &line)
{
    for (const char *start : {"Vy ", "Kel ", "Date ", "Time "}) {
        if (line.startsWith(QLatin1String(start)))
            return true;
    }
    return line.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Arguments starting with '-' are fuzzer options; any other argument that names a directory is
    // a corpus, which gets the seed files when it is empty.
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo(argument).isDir())
            RecordFuzzing::writeSeedsIfEmpty(argument);
    }
    g_input = FuzzScratch::filePath(QStringLiteral("input.ccl"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const RecordFuzzing::Input input = RecordFuzzing::decode(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    QFile file(g_input);
    // A failed or short write ends the run without a verdict, as does any conversion the converter
    // refuses further down.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(input.file) != input.file.size()) {
        return 0;
    }
    file.close();

    LogFileConverter converter;
    const FileKind kind = converter.DetectFileKind(g_input);
    // Only binary and secured logs are converted; a file of any other kind ends the run unchecked.
    if (kind != FileKindBinary && kind != FileKindSecured)
        return 0;
    QStringList lines;
    int format = 0;
    SRFileHeader header;
    const RecordFileMode mode
        = kind == FileKindSecured ? RecordFileModeSecuredLog : RecordFileModePlainLog;
    if (!converter.Convert(g_input, lines, format, header, mode))
        return 0;
    // A successful conversion must report a logging format from 1 to 3.
    if (format < 1 || format > 3)
        std::abort();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Only the first three lines may be excused as header lines; from the fourth line on,
        // every line needs a valid check pair.
        if (i < 3 && isHeaderLine(line))
            continue; // the header lines carry no check pair
        if (!IsLineChecksumValid(line))
            std::abort();
    }
    return 0;
}
