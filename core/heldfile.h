#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <sys/stat.h>

// What the file writers know of a file they hold open: whether they hold it as their own (an
// exclusive flock, which the kernel lets go of when the process ends, however it ends), and
// whether a name still names it. A file system without such locks (an NFS home whose lock service
// is not running) says so, and then only other signs can tell a running writer's file from a
// killed one's.
namespace HeldFile {

enum class Hold {
    Taken, // held now by this descriptor
    HeldElsewhere, // another open of the file holds it
    NoLocks, // the file system keeps no such locks
};

// Takes the lock on `fd` without waiting.
Hold hold(int fd);
bool sameFile(const struct stat &a, const struct stat &b);
// Whether `name` in the open folder `folderFd` (AT_FDCWD: `name` is a path), not followed if it
// is a link, names the file open as `fd`.
bool isNamed(int fd, int folderFd, const char *name);

} // namespace HeldFile

#endif
