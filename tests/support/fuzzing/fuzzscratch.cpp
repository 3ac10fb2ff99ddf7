#include "tests/support/fuzzing/fuzzscratch.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace FuzzScratch {

namespace {

QTemporaryDir *g_folder = nullptr;
pid_t g_owner = -1;

void removeFolder()
{
    // A forked child that ends through exit() shares the folder with the run that made it.
    if (::getpid() != g_owner)
        return;
    delete g_folder; // removes the folder and everything in it
    g_folder = nullptr;
}

QTemporaryDir *make()
{
    const QString memory = QStringLiteral("/dev/shm");
    const QDir base = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
        ? QDir(memory)
        : QDir(QDir::tempPath());
    // The target's name in the folder's says whose a folder left by a crash is.
    const QString name = QString::fromLocal8Bit(program_invocation_short_name);
    auto *folder = new QTemporaryDir(base.filePath((name.isEmpty() ? QStringLiteral("fuzz") : name)
                                                   + QStringLiteral("-XXXXXX")));
    if (!folder->isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a folder in %s: %s\n", qPrintable(base.path()),
                     qPrintable(folder->errorString()));
        std::abort();
    }
    g_folder = folder;
    g_owner = ::getpid();
    std::atexit(removeFolder);
    return folder;
}

} // namespace

QString folder()
{
    static const QString path = make()->path();
    return path;
}

QString filePath(const QString &name)
{
    return QDir(folder()).filePath(name);
}

} // namespace FuzzScratch
