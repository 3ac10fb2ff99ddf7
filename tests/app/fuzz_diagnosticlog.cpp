// Feeds arbitrary bytes to the diagnostic-file decoder that the decoder tool uses (it must never
// read out of bounds or hang), and checks that messages written as records decode unchanged.

#include "app/diagnosticlog.h"
#include "core/bytescrambler.h"

#include <QTime>

#include <cstdint>
#include <cstdlib>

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
