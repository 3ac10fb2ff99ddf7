#include "tests/support/fuzzing/fuzzscratch.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/statvfs.h>
#include <unistd.h>

namespace FuzzScratch {

namespace {

// The free room memory must have to be used: several targets run at once, each writing logs,
// exports and settings of up to a few megabytes a run.
constexpr quint64 MemoryRoomBytes = quint64(512) << 20;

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

// Where the folder goes: TMPDIR when it is set (the caller chose it); else memory (/dev/shm), which
// spares the disk the targets' many small writes, when it has room to spare (a container's is
// often 64 MiB, shared with whatever else runs there); else the system's temporary folder.
QDir baseFolder()
{
    if (!qEnvironmentVariableIsEmpty("TMPDIR"))
        return QDir(QDir::tempPath());
    const QByteArray memory("/dev/shm");
    struct statvfs room;
    if (::access(memory.constData(), W_OK | X_OK) == 0 && ::statvfs(memory.constData(), &room) == 0
        && quint64(room.f_bavail) * room.f_frsize >= MemoryRoomBytes) {
        return QDir(QString::fromLatin1(memory));
    }
    return QDir(QDir::tempPath());
}

QTemporaryDir *make()
{
    const QDir base = baseFolder();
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
