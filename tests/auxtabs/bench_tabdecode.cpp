// The raw record view over a log of at least 100,000 lines (format-3 dives sampled every
// second): a refresh (three decoders per line, building and adding every row), a search that
// finds nothing (it reads every row text) and Copy All (every cell of every row). The reference
// is the decoders alone over the same lines, the least a refresh must do. Targets, in an
// optimised build: refresh 1 s, search 50 ms, copy 500 ms.

#include "auxtabs/tabdecode.h"
#include "logmodel/vylog.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int MinimumLines = 100000;
constexpr double RefreshTargetMs = 1000.0;
constexpr double SearchTargetMs = 50.0;
constexpr double CopyTargetMs = 500.0;
constexpr int Rounds = 3;

template<typename Run>
double bestMilliseconds(Run &&run)
{
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QSharedPointer<VyLog> bigLog(const QString &path)
{
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 4 * 3600;
    dive.sampleInterval = 1;
    while (builder.sessionLines().size() < MinimumLines)
        builder.addDive(dive);
    if (!builder.writeText(path))
        return {};
    auto log = QSharedPointer<VyLog>::create();
    if (log->loadFile(path) != VyLog::LoadOk)
        return {};
    return log;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSettings().clear();
    QTemporaryDir dir;
    const auto log = bigLog(dir.filePath(QStringLiteral("big.ccl")));
    if (!log) {
        std::fprintf(stderr, "bench_tabdecode: cannot build the log\n");
        return 1;
    }

    const double decodersMs = bestMilliseconds([&log] {
        qsizetype characters = 0;
        for (const QString &line : log->lines()) {
            characters += log->decodeRecordFrc(line).size() + log->decodeRecordType(line).size()
                + log->decodeRecord(line).size();
        }
        if (characters == 0)
            std::fprintf(stderr, "nothing decoded\n");
    });

    tabDecode tab;
    tab.resize(964, 640);
    tab.show();
    tab.setLog(log);
    const double refreshMs = bestMilliseconds([&tab] { tab.refreshRecords(); });
    const int rows = tab.findChild<QTreeWidget *>(QStringLiteral("decode"))->topLevelItemCount();

    auto *find = tab.findChild<QLineEdit *>(QStringLiteral("lineEditFind"));
    auto *down = tab.findChild<QPushButton *>(QStringLiteral("pushButtonFindDown"));
    find->setText(QStringLiteral("no row holds this text"));
    const double searchMs = bestMilliseconds([&] {
        find->setText(find->text()); // keeps the button enabled between rounds
        down->setEnabled(true);
        down->click();
    });
    const bool missed = tab.currentRow() == -1 && !down->isEnabled();

    QString copied;
    const double copyMs = bestMilliseconds([&] { copied = tab.allRowsText(); });

    std::printf("lines: %lld\n", static_cast<long long>(log->lines().size()));
    std::printf("rows: %d\n", rows);
    std::printf("reference_decoders_ms: %.1f\n", decodersMs);
    std::printf("refresh_ms: %.1f\n", refreshMs);
    std::printf("refresh_vs_reference: %.2f\n", refreshMs / decodersMs);
    std::printf("search_miss_ms: %.2f\n", searchMs);
    std::printf("copy_all_ms: %.1f\n", copyMs);
    std::printf("copy_all_characters: %lld\n", static_cast<long long>(copied.size()));
    std::printf("targets_ms: refresh %.0f, search %.0f, copy %.0f\n", RefreshTargetMs,
                SearchTargetMs, CopyTargetMs);
    if (rows < MinimumLines * 9 / 10 || !missed)
        return 1;
#ifdef NDEBUG
    // Timing targets hold for optimised builds only.
    return refreshMs <= RefreshTargetMs && searchMs <= SearchTargetMs && copyMs <= CopyTargetMs ? 0
                                                                                                : 1;
#else
    return 0;
#endif
}
