/*
 * Writes seed files into new, empty corpus folders named on the command line, building the seeds
 * only once and only when some folder needs them. It also offers a message handler that discards
 * Qt's output.
 */
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FuzzSeeds {

int writeIfEmpty(int argc, char **argv, const std::function<QList<Seed>()> &make)
{
    QList<Seed> seeds;
    bool made = false;
    int written = 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // Arguments starting with '-' are fuzzer options, not folders.
        if (argument.startsWith(QLatin1Char('-')) || !QFileInfo(argument).isDir())
            continue;
        const QDir folder(argument);
        // Hidden files count too, so a folder holding only dotfiles is not seeded.
        if (!folder.entryList(QDir::Files | QDir::Hidden).isEmpty())
            continue;
        if (!made) {
            seeds = make();
            made = true;
        }
        for (const Seed &seed : std::as_const(seeds)) {
            QFile file(folder.filePath(seed.name));
            // A file counts only when every byte of its seed was written.
            if (file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size())
                ++written;
        }
    }
    return written;
}

void silenceMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace FuzzSeeds
