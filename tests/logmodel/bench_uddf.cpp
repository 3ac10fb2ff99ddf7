// Speed of writing and verifying a UDDF document of a four-hour dive at one waypoint a second,
// in MB/s of XML: a document of the test fixture, the profile part alone written from samples,
// and the whole export of a session decoded from log lines. References measured in the same
// run: reading the file's bytes, and xmllint's parse of the same file (a separate process: its
// start-up is timed with it, and a run on an empty document is reported beside it).

#include "tst_vylogsession_lines.h"

#include "logmodel/logmemoryimage.h"
#include "logmodel/logsample.h"
#include "logmodel/uddfexporter.h"
#include "logmodel/uddfprofilewriter.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"
#include "tests/logmodel/uddffixture.h"
#include "tests/support/benchtiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using BenchTiming::bestMilliseconds;
using BenchTiming::megabytesPerSecond;
using BenchTiming::runXmllint;

namespace {

// 4 × 60 × 60 = 14400 seconds, and therefore 14400 waypoints.
constexpr int DiveSeconds = 4 * 60 * 60;

// The samples of a dive as a session holds them: descent, a stage, ascent, with deco, alarms and
// cell readings that vary.
std::vector<LogSample> diveSamples()
{
    std::vector<LogSample> samples;
    samples.reserve(DiveSeconds);
    for (int t = 0; t < DiveSeconds; ++t) {
        LogSample s(2, 8001027, 6);
        s.m_time = t;
        s.m_surfacePressure = 1000.0;
        // Ambient pressure rises by 100 per unit of depthAt on top of the surface value. A depth
        // of 10 gives 2000.
        s.m_ambientPressure = 1000.0 + 100.0 * UddfFixture::depthAt(t, DiveSeconds);
        // The setpoint drops halfway, at t = 7200.
        s.m_setpoint = t < DiveSeconds / 2 ? 1.3 : 1.2;
        s.mutableState().m_gfLow = 30;
        s.mutableState().m_gfHigh = 85;
        s.m_diluentSelected = 0;
        // Each cell's reading cycles with its own period, so consecutive samples differ.
        for (int c = 0; c < LogSample::Cells; ++c) {
            s.m_cellPpo2C1[c] = 1.2 + 0.01 * ((t + c) % 9);
            s.m_cellPpo2C2[c] = 1.21 + 0.01 * ((t + 2 * c) % 7);
        }
        for (auto &b : s.m_batteryValue)
            b = 3.6;
        s.m_ambientTemperature = 11.5;
        s.m_ttsMinutes = 20;
        s.m_decoSurfacePressure = 1000.0;
        // The ceiling alternates every 300 seconds within each 600-second cycle.
        s.m_ceilingPressure = t % 600 < 300 ? 1270.0 : 970.0;
        // An error flag is set only on seconds that are multiples of 97.
        s.m_displayErrorsA = t % 97 == 0 ? 0x01 : 0x00;
        s.m_probeActivity = quint8(t / 60);
        samples.push_back(s);
    }
    return samples;
}

} // namespace

int main()
{
    // The files written below live in this temporary directory.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.uddf"));
    UddfFixture fixture;
    fixture.seconds = DiveSeconds;

    // QSaveFile writes to a temporary file and replaces path only on commit. The size is read
    // after the last run.
    const double writeMs = bestMilliseconds([&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        fixture.write(&file);
        return file.commit();
    });
    const qint64 size = QFileInfo(path).size();

    // The export's profile alone, from samples.
    const std::vector<LogSample> samples = diveSamples();
    const QString profilePath = dir.filePath(QStringLiteral("profile.uddf"));
    const double profileMs = bestMilliseconds([&] {
        QSaveFile file(profilePath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The samples are wrapped in a minimal document: a uddf root with a version, a samples
        // element, and the verification code written before the document ends.
        UddfWriter writer(&file);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("uddf"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("3.3.0"));
        writer.writeStartElement(QStringLiteral("samples"));
        UddfProfileWriter profile(writer, true, 0x1, 0, DiveSeconds);
        for (const LogSample &s : samples)
            profile.addSample(s);
        profile.finish();
        writer.writeEndElement();
        writer.writeVerificationCode();
        writer.writeEndDocument();
        return !writer.hasError() && file.commit();
    });
    const qint64 profileSize = QFileInfo(profilePath).size();
    UddfVerifier profileVerifier;
    // Both results are needed: verify reports whether the file could be read, and verified reports
    // the outcome of the check.
    const bool profileVerified = profileVerifier.verify(profilePath) && profileVerifier.verified();

    bool verified = false;
    // The fixture's file is verified, not the profile file.
    const double verifyMs = bestMilliseconds([&] {
        UddfVerifier verifier;
        const bool read = verifier.verify(path);
        verified = read && verifier.verified();
        return read;
    });

    // The reference only reads the file's bytes and checks that the count matches the size.
    const double readMs = bestMilliseconds([&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().size() == size;
    });

    std::printf("waypoints: %d\n", DiveSeconds);
    std::printf("xml_mb: %.2f\n", size / 1e6);
    std::printf("write_ms: %.1f\n", writeMs);
    std::printf("write_mb_per_s: %.1f\n", megabytesPerSecond(size, writeMs));
    // The whole export of a session decoded from the lines of a four-hour format-2 dive.
    using namespace SessionLines;
    // The session is built from lines once, outside any timing, so only the export is measured.
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    session.addLine(1, f23Stamp(2, 0, 0, 0), false);
    session.addLine(2, f23StartOfDive(1, 412, 1, 1, 1000), false);
    session.addLine(3, f23Configuration(1, InDive), false);
    // One line is added per second from t = 2, with pressure following the same curve as
    // diveSamples.
    for (int t = 2; t < DiveSeconds; ++t)
        session.addLine(4, f23Ppo2(t, 1000 + int(100 * UddfFixture::depthAt(t, DiveSeconds))),
                        false);
    session.finish();
    VyLogInformation information;
    information.m_equipmentFlags = 0x60;
    LogMemoryImage image;
    const QString exportPath = dir.filePath(QStringLiteral("export.uddf"));
    // The exporter is constructed inside the lambda, so its set-up is part of the export time.
    const double exportMs = bestMilliseconds([&] {
        UddfExporter exporter(session, information, information, image, 2);
        return exporter.exportTo(exportPath, false) == UddfExporter::Written;
    });
    const qint64 exportSize = QFileInfo(exportPath).size();
    bool exportVerified = false;
    const double exportVerifyMs = bestMilliseconds([&] {
        UddfVerifier verifier;
        const bool read = verifier.verify(exportPath);
        exportVerified = read && verifier.verified();
        return read;
    });
    std::printf("export_xml_mb: %.2f\n", exportSize / 1e6);
    std::printf("export_ms: %.1f\n", exportMs);
    std::printf("export_mb_per_s: %.1f\n", megabytesPerSecond(exportSize, exportMs));
    std::printf("export_verify_mb_per_s: %.1f\n", megabytesPerSecond(exportSize, exportVerifyMs));
    std::printf("profile_xml_mb: %.2f\n", profileSize / 1e6);
    std::printf("profile_write_ms: %.1f\n", profileMs);
    std::printf("profile_write_mb_per_s: %.1f\n", megabytesPerSecond(profileSize, profileMs));
    std::printf("verify_ms: %.1f\n", verifyMs);
    std::printf("verify_mb_per_s: %.1f\n", megabytesPerSecond(size, verifyMs));
    std::printf("reference_read_mb_per_s: %.1f\n", megabytesPerSecond(size, readMs));
    // The xmllint references are printed only when xmllint is found among the executables.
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
    // The exit code requires all three documents to verify and every write timing to be positive.
    const bool allVerified = verified && profileVerified && exportVerified;
    std::printf("verified: %d\n", allVerified ? 1 : 0);
    return allVerified && writeMs > 0 && profileMs > 0 && exportMs > 0 ? 0 : 1;
}
