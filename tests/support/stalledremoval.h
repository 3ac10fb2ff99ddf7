#pragma once

// A process slowed before each change to the names of a lock's files, as a loaded machine or a slow
// network file system slows it, to race several takers of a lock left over: a test executable that
// includes this header (in one source file) defines unlink(), unlinkat(), rename(), renameat(),
// renameat2(), link() and linkat(), which the program's code and the toolkit's call instead of the
// C library's. While StalledRemoval::active is set, in the test and in the processes it forks,
// each such call on a lock's file (a file name with ".lock" in it: the lock, its takeover file
// <lock>.rmlock, and any name made beside them while one is removed) first sleeps StallMs; every
// other call is passed on at once.
//
// Each stall is counted, and where tallyInto() names a file, also tallied there, a byte a stall,
// so that a test can show that the stalls met the removals it meant to slow, in other processes
// too: 'l' at the lock's own name, 'r' at its takeover file's, 'o' at any other name of a lock's;
// in upper case when the file was last changed over a minute ago (a lock left over that the test
// made old). Test support only.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StalledRemoval {

inline std::atomic<bool> active {false};
// How many calls were slowed in this process.
inline std::atomic<int> stalled {0};
constexpr int StallMs = 50;
inline int tallyFd = -1;

// Stalled removals while it lives.
class Scope
{
public:
    explicit Scope(bool stall = true) : m_was(active.exchange(stall)) { }
    ~Scope() { active = m_was; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    bool m_was;
};

// Every stall of this process from now on is tallied at the end of the file `path`.
inline bool tallyInto(const char *path)
{
    tallyFd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return tallyFd >= 0;
}

// The byte a stall at `path` (in the folder `folder`, or AT_FDCWD) is tallied as, or 0 when
// the name is none of a lock's.
inline char kindOf(int folder, const char *path)
{
    if (!path)
        return 0;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (!std::strstr(name, ".lock"))
        return 0;
    const std::size_t length = std::strlen(name);
    const auto endsWith = [name, length](const char *suffix) {
        const std::size_t size = std::strlen(suffix);
        return length >= size && std::strcmp(name + length - size, suffix) == 0;
    };
    const char kind = endsWith(".rmlock") ? 'r' : endsWith(".lock") ? 'l' : 'o';
    struct stat status;
    const bool old = ::fstatat(folder, path, &status, AT_SYMLINK_NOFOLLOW) == 0
        && status.st_mtime < std::time(nullptr) - 60;
    return old ? char(kind - 'a' + 'A') : kind;
}

// Sleeps before a call on a lock's name while active; errno stays as it was.
inline void stallAt(int folder, const char *path, const char *other = nullptr,
                    int otherFolder = AT_FDCWD)
{
    if (!active.load())
        return;
    char kind = kindOf(folder, path);
    if (!kind)
        kind = kindOf(otherFolder, other);
    if (!kind)
        return;
    const int cause = errno;
    ++stalled;
    if (tallyFd >= 0 && ::write(tallyFd, &kind, 1) != 1) {
        // A tally that misses a stall shows fewer: the check that counts it fails, and says so.
    }
    timespec stall {0, long(StallMs) * 1000000L};
    while (::nanosleep(&stall, &stall) != 0 && errno == EINTR) { }
    errno = cause;
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace StalledRemoval

extern "C" int unlink(const char *path) __THROW
{
    StalledRemoval::stallAt(AT_FDCWD, path);
    static const auto call = StalledRemoval::real<int (*)(const char *)>("unlink");
    return call(path);
}

extern "C" int unlinkat(int folder, const char *path, int flags) __THROW
{
    StalledRemoval::stallAt(folder, path);
    static const auto call = StalledRemoval::real<int (*)(int, const char *, int)>("unlinkat");
    return call(folder, path, flags);
}

extern "C" int rename(const char *from, const char *to) __THROW
{
    StalledRemoval::stallAt(AT_FDCWD, from, to);
    static const auto call = StalledRemoval::real<int (*)(const char *, const char *)>("rename");
    return call(from, to);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to) __THROW
{
    StalledRemoval::stallAt(fromFolder, from, to, toFolder);
    static const auto call
        = StalledRemoval::real<int (*)(int, const char *, int, const char *)>("renameat");
    return call(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags) __THROW
{
    StalledRemoval::stallAt(fromFolder, from, to, toFolder);
    static const auto call
        = StalledRemoval::real<int (*)(int, const char *, int, const char *, unsigned int)>(
            "renameat2");
    return call(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char *from, const char *to) __THROW
{
    StalledRemoval::stallAt(AT_FDCWD, from, to);
    static const auto call = StalledRemoval::real<int (*)(const char *, const char *)>("link");
    return call(from, to);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to,
                      int flags) __THROW
{
    StalledRemoval::stallAt(fromFolder, from, to, toFolder);
    static const auto call
        = StalledRemoval::real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return call(fromFolder, from, toFolder, to, flags);
}
