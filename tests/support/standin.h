#pragma once

// Something other than a regular file put at a name a program expects a file at (a lock, a
// store), for tests of what the program does when it finds it there.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace StandIn {

// Puts `kind` at `path`: "pipe", "folder", "full folder" (holding a file), "link" (to `target`,
// which need not exist), "device" (needs root) or "socket" (nobody listening). False when it
// cannot be made here.
inline bool put(const QString &kind, const QString &path, const QString &target = QString())
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(name.constData(), 0644) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("full folder")) {
        QFile inside(QDir(path).filePath(QStringLiteral("notes.txt")));
        return QDir().mkdir(path) && inside.open(QIODevice::WriteOnly) && inside.write("x") == 1;
    }
    if (kind == QLatin1String("link"))
        return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0;
    if (kind == QLatin1String("device"))
        return ::mknod(name.constData(), S_IFCHR | 0644, ::makedev(1, 3)) == 0;
    if (kind == QLatin1String("socket")) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0
            && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    return false;
}

} // namespace StandIn
