// Speed of a log's UDDF export and of verifying the document, through VyLog: a four-hour dive
// logged once a second, loaded from a text log, exported beside it and verified, in MB/s of XML.
// References measured in the same run: reading the document's bytes and xmllint's parse of the
// same file (a separate process: its start-up is timed with it and reported beside it). The
// log's text and binary saves are timed too, in MB/s of log file.

#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/benchtiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using BenchTiming::bestMilliseconds;
using BenchTiming::megabytesPerSecond;
using BenchTiming::runXmllint;

namespace {

constexpr int DiveSeconds = 4 * 60 * 60;

} // namespace

int main()
{
    QTemporaryDir dir;
    DiveLogBuilder built(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = DiveSeconds;
    dive.maxDepth = 45.0;
    dive.sampleInterval = 1;
    built.addDive(dive);
    built.addDiveInformation(QStringLiteral("Eddystone"), QStringLiteral("Sea Sprite"));
    const QString logPath = dir.filePath(QStringLiteral("long.ccl"));
    const QString binaryPath = dir.filePath(QStringLiteral("long-binary.ccl"));
    if (!built.writeText(logPath) || !built.writeBinary(binaryPath)) {
        std::printf("error: cannot write the logs\n");
        return 1;
    }

    VyLog log;
    if (log.loadFile(logPath) != VyLog::LoadOk) {
        std::printf("error: load failed: %s\n", qPrintable(log.errorText()));
        return 1;
    }
    const QString uddfPath = UddfWriter::fileNameFor(logPath);
    const double exportMs
        = bestMilliseconds([&] { return log.exportUddf(false) == VyLog::UddfWritten; });
    const qint64 size = QFileInfo(uddfPath).size();

    bool verified = false;
    const double verifyMs = bestMilliseconds([&] {
        UddfVerifier verifier;
        const bool read = verifier.verify(uddfPath);
        verified = read && verifier.verified();
        return read;
    });
    const double readMs = bestMilliseconds([&] {
        QFile file(uddfPath);
        return file.open(QIODevice::ReadOnly) && file.readAll().size() == size;
    });

    // Saves rewrite the whole log: text from its source lines, binary through the record file.
    const qint64 textSize = QFileInfo(logPath).size();
    const double textSaveMs = bestMilliseconds([&] { return log.saveFile(false); });
    VyLog binary;
    if (binary.loadFile(binaryPath) != VyLog::LoadOk) {
        std::printf("error: binary load failed: %s\n", qPrintable(binary.errorText()));
        return 1;
    }
    const qint64 binarySize = QFileInfo(binaryPath).size();
    const double binarySaveMs = bestMilliseconds([&] { return binary.saveFile(false); });

    std::printf("log_lines: %d\n", int(log.lines().size()));
    std::printf("xml_mb: %.2f\n", size / 1e6);
    std::printf("export_ms: %.1f\n", exportMs);
    std::printf("export_mb_per_s: %.1f\n", megabytesPerSecond(size, exportMs));
    std::printf("verify_ms: %.1f\n", verifyMs);
    std::printf("verify_mb_per_s: %.1f\n", megabytesPerSecond(size, verifyMs));
    std::printf("reference_read_mb_per_s: %.1f\n", megabytesPerSecond(size, readMs));
    std::printf("text_log_mb: %.2f\n", textSize / 1e6);
    std::printf("text_save_mb_per_s: %.1f\n", megabytesPerSecond(textSize, textSaveMs));
    std::printf("binary_log_mb: %.2f\n", binarySize / 1e6);
    std::printf("binary_save_mb_per_s: %.1f\n", megabytesPerSecond(binarySize, binarySaveMs));
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        const QString empty = dir.filePath(QStringLiteral("empty.xml"));
        QFile emptyFile(empty);
        if (emptyFile.open(QIODevice::WriteOnly))
            emptyFile.write("<uddf/>\n");
        emptyFile.close();
        const double startMs = bestMilliseconds([&] { return runXmllint(empty); });
        const double lintMs = bestMilliseconds([&] { return runXmllint(uddfPath); });
        std::printf("reference_xmllint_ms: %.1f\n", lintMs);
        std::printf("reference_xmllint_startup_ms: %.1f\n", startMs);
        std::printf("reference_xmllint_mb_per_s: %.1f\n", megabytesPerSecond(size, lintMs));
    }
    std::printf("verified: %d\n", verified ? 1 : 0);
    return verified && exportMs > 0 && textSaveMs > 0 && binarySaveMs > 0 ? 0 : 1;
}
