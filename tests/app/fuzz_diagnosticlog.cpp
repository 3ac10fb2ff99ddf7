// Feeds arbitrary bytes to the diagnostic-file decoder that the decoder tool uses (it must never
// read out of bounds or hang), and checks that messages written as records decode unchanged.

#include "app/diagnosticlog.h"
#include "core/bytescrambler.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QTime>

#include <cstdint>
#include <cstdlib>

namespace {

// A day's file as the program writes it: records of every message type, one of them empty and
// one in another script, and the same file cut short in its last record.
QList<FuzzSeeds::Seed> seeds()
{
    const ByteScrambler scrambler;
    QByteArray file;
    const struct
    {
        QtMsgType type;
        const char *text;
    } messages[] = {{QtInfoMsg, "Vy LumiVane 2.0.6.1 started"},
                    {QtDebugMsg, "WorkerC::OpenComPort( /dev/ttyUSB0 Handset true )"},
                    {QtWarningMsg, ""},
                    {QtCriticalMsg, "Unable to write the file"},
                    {QtDebugMsg, "Tauchgang \xc3\xbc\xe6\xbd\x9c\xe6\xb0\xb4"}};
    for (const auto &m : messages)
        file += scrambler.ScrambleLine(
            DiagnosticLog::recordText(m.type, QTime(9, 41, 7, 250), QString::fromUtf8(m.text)));
    return {{QStringLiteral("day"), file}, {QStringLiteral("cut"), file.chopped(5)}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    qsizetype skipped = 0;
    DiagnosticLog::decode(bytes, &skipped);
    if (skipped < 0 || skipped > bytes.size())
        std::abort();

    // The input split at its zero bytes, each piece one message of the file.
    const ByteScrambler scrambler;
    const QList<QByteArray> pieces = bytes.split('\0');
    QByteArray file;
    QList<QByteArray> expected;
    for (const QByteArray &piece : pieces) {
        const QByteArray text
            = DiagnosticLog::recordText(QtDebugMsg, QTime(1, 2, 3, 4), QString::fromUtf8(piece));
        expected.append(text);
        file += scrambler.ScrambleLine(text);
    }
    if (DiagnosticLog::decode(file, &skipped) != expected || skipped != 0)
        std::abort();
    return 0;
}
