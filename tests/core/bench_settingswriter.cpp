// The cost of one settings write as a dialog makes it: a SettingsWriter over a store of a user's
// size, one key set, the commit. Printed as "name: value" lines in milliseconds, the median of many
// writes, for a store of 300 keys (about 12 kB, a store after some years) and of 2,000 keys:
//   open_ms     making the writer (the store read into settings())
//   commit_ms   the commit (the store read again, merged, checked and replaced)
// Uses only the writer's public calls, so two builds of any age can be compared
// (scripts/bench-compare).

#include "core/settingswriter.h"
#include "tests/support/benchtiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Writes = 60;

void measure(const char *label, int keys)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VyLumiVane.conf"));
    {
        QSettings earlier(store, QSettings::IniFormat);
        for (int i = 0; i < keys; ++i)
            earlier.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 9).arg(i),
                             QStringLiteral("a stored value of some length, number %1").arg(i));
    }
    std::vector<double> open;
    std::vector<double> commit;
    for (int write = 0; write < Writes; ++write) {
        QElapsedTimer timer;
        timer.start();
        SettingsWriter writer(store);
        open.push_back(timer.nsecsElapsed() / 1e6);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"),
                                   QByteArray::number(write % 10));
        timer.restart();
        if (!writer.commit()) {
            std::printf("%s: the commit failed\n", label);
            return;
        }
        commit.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("%s_open_ms: %.3f\n", label, BenchTiming::median(open));
    std::printf("%s_commit_ms: %.3f\n", label, BenchTiming::median(commit));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    measure("store300", 300);
    measure("store2000", 2000);
    return 0;
}
