// Speed of writing and verifying a UDDF document of a four-hour dive at one waypoint a second,
// in MB/s of XML. References measured in the same run: reading the file's bytes, and xmllint's
// parse of the same file (a separate process: its start-up is timed with it, and a run on an
// empty document is reported beside it).

#include "logmodel/uddfverifier.h"
#include "tests/logmodel/uddffixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int DiveSeconds = 4 * 60 * 60;
constexpr int Rounds = 5;

double bestMilliseconds(const std::function<bool()> &run)
{
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

double megabytesPerSecond(qint64 bytes, double ms)
{
    return ms > 0 ? bytes / 1e6 / (ms / 1e3) : 0.0;
}

bool runXmllint(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.uddf"));
    UddfFixture fixture;
    fixture.seconds = DiveSeconds;

    const double writeMs = bestMilliseconds([&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        fixture.write(&file);
        return file.commit();
    });
    const qint64 size = QFileInfo(path).size();

    bool verified = false;
    const double verifyMs = bestMilliseconds([&] {
        UddfVerifier verifier;
        const bool read = verifier.verify(path);
        verified = read && verifier.verified();
        return read;
    });

    const double readMs = bestMilliseconds([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().size() == size;
    });

    std::printf("waypoints: %d\n", DiveSeconds);
    std::printf("xml_mb: %.2f\n", size / 1e6);
    std::printf("write_ms: %.1f\n", writeMs);
    std::printf("write_mb_per_s: %.1f\n", megabytesPerSecond(size, writeMs));
    std::printf("verify_ms: %.1f\n", verifyMs);
    std::printf("verify_mb_per_s: %.1f\n", megabytesPerSecond(size, verifyMs));
    std::printf("reference_read_mb_per_s: %.1f\n", megabytesPerSecond(size, readMs));
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        const QString empty = dir.filePath(QStringLiteral("empty.xml"));
        QFile emptyFile(empty);
        if (emptyFile.open(QIODevice::WriteOnly))
            emptyFile.write("<uddf/>\n");
        emptyFile.close();
        const double startMs = bestMilliseconds([&] { return runXmllint(empty); });
        const double lintMs = bestMilliseconds([&] { return runXmllint(path); });
        std::printf("reference_xmllint_ms: %.1f\n", lintMs);
        std::printf("reference_xmllint_startup_ms: %.1f\n", startMs);
        std::printf("reference_xmllint_mb_per_s: %.1f\n", megabytesPerSecond(size, lintMs));
    }
    std::printf("verified: %d\n", verified ? 1 : 0);
    return verified && writeMs > 0 ? 0 : 1;
}
