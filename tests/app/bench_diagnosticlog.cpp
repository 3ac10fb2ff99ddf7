// Cost of one diagnostic record: time, tag, UTF-8, scrambling, the look-up of the data folder and
// the open-append-close of the day's file, measured through the program's own message handler. The
// reference is the bare open-append-close of an already scrambled record of the same size, the
// least any per-message file write can cost.
//
// Prints "name: value" lines; in an optimised build, fails when the median record costs more
// than the target.

#include "app/diagnosticlog.h"
#include "core/bytescrambler.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 15;
constexpr int RecordsPerRound = 2000;
constexpr double TargetMicroseconds = 50.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // A name of its own, so that a run outside the test sandbox leaves the program's files alone.
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVaneBench"));
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    // A typical trace line of the device worker.
    const QString message
        = QStringLiteral("KelComms::Read() - device 0xB2, memory 3, address 0x0001F400, "
                         "64 bytes, try 1 of 3");

    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    std::vector<double> recordTimes;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < RecordsPerRound; ++i)
            qDebug().noquote() << message;
        recordTimes.push_back(double(timer.nsecsElapsed()) / 1000.0 / RecordsPerRound);
    }
    qInstallMessageHandler(previous);
    const QString logFile = DiagnosticLog::instance().filePath(QDate::currentDate());

    const ByteScrambler scrambler;
    const QByteArray record = scrambler.ScrambleLine(
        DiagnosticLog::recordText(QtDebugMsg, QTime(12, 0, 0, 0), message));
    const QString referencePath = dir.filePath(QStringLiteral("reference.log"));
    std::vector<double> referenceTimes;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < RecordsPerRound; ++i) {
            QFile file(referencePath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append)
                || file.write(record) != record.size()) {
                std::fprintf(stderr, "reference write failed\n");
                return 1;
            }
            file.close();
        }
        referenceTimes.push_back(double(timer.nsecsElapsed()) / 1000.0 / RecordsPerRound);
    }

    QFile::remove(logFile);

    const double recordUs = median(recordTimes);
    const double referenceUs = median(referenceTimes);
    std::printf("diagnostic_record_us: %.2f\n", recordUs);
    std::printf("reference_open_append_close_us: %.2f\n", referenceUs);
    std::printf("record_over_reference: %.2f\n", recordUs / referenceUs);
    std::printf("target_record_us: %.0f\n", TargetMicroseconds);

#ifdef NDEBUG
    if (recordUs > TargetMicroseconds) {
        std::fprintf(stderr, "a diagnostic record costs more than %.0f us\n", TargetMicroseconds);
        return 1;
    }
#endif
    return 0;
}
