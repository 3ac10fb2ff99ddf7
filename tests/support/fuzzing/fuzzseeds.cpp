#include "tests/support/fuzzing/fuzzseeds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace FuzzSeeds {

int writeIfEmpty(int argc, char **argv, const std::function<QList<Seed>()> &make)
{
    QList<Seed> seeds;
    bool made = false;
    int written = 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1Char('-')) || !QFileInfo(argument).isDir())
            continue;
        const QDir folder(argument);
        if (!folder.entryList(QDir::Files | QDir::Hidden).isEmpty())
            continue;
        if (!made) {
            seeds = make();
            made = true;
        }
        for (const Seed &seed : std::as_const(seeds)) {
            QFile file(folder.filePath(seed.name));
            if (file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size())
                ++written;
        }
    }
    return written;
}

void useScratchHome()
{
    static QTemporaryDir *home = nullptr;
    if (home)
        return;
    home = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("vy-fuzz-home-XXXXXX")));
    if (!home->isValid())
        std::abort();
    std::atexit([] { delete home; });
    const QDir dir(home->path());
    const struct
    {
        const char *variable;
        const char *folder;
    } places[] = {{"HOME", "."},
                  {"XDG_CONFIG_HOME", ".config"},
                  {"XDG_DATA_HOME", ".local/share"},
                  {"XDG_CACHE_HOME", ".cache"},
                  {"XDG_RUNTIME_DIR", "run"}};
    for (const auto &place : places) {
        const QString path = dir.filePath(QLatin1String(place.folder));
        dir.mkpath(path);
        qputenv(place.variable, QFile::encodeName(QDir::cleanPath(path)));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void silenceMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace FuzzSeeds
