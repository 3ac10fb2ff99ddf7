#include "core/heldfile.h"

#ifdef Q_OS_UNIX

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace HeldFile {

Hold hold(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Hold::Taken;
    // Any other error (ENOLCK, EINVAL, EOPNOTSUPP) comes from a file system that has no locks.
    return errno == EWOULDBLOCK || errno == EINTR ? Hold::HeldElsewhere : Hold::NoLocks;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isNamed(int fd, int folderFd, const char *name)
{
    struct stat named;
    struct stat open;
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && sameFile(named, open);
}

} // namespace HeldFile

#endif
