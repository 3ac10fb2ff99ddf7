#pragma once

// A process slowed between judging a lock left over and removing it, as a loaded machine or a slow
// network file system slows it: a test executable that includes this header (in one source file)
// defines unlink(), which the program's code calls instead of the C library's. While
// StalledRemoval::active is set, in the test and in the processes it forks, a removal of a lock
// file (a name ending in ".lock") that was last changed more than a minute ago first sleeps
// StallMs; every other call is passed on at once. Test support only.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StalledRemoval {

inline std::atomic<bool> active {false};
// How many removals were slowed, to show that the code under test met the stall.
inline std::atomic<int> stalled {0};
constexpr int StallMs = 50;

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

inline bool isOldLock(const char *path)
{
    const std::size_t length = std::strlen(path);
    constexpr std::size_t Suffix = sizeof ".lock" - 1;
    struct stat status;
    return length > Suffix && std::strcmp(path + length - Suffix, ".lock") == 0
        && ::lstat(path, &status) == 0 && status.st_mtime < std::time(nullptr) - 60;
}

} // namespace StalledRemoval

extern "C" int unlink(const char *path) __THROW
{
    if (StalledRemoval::active.load() && StalledRemoval::isOldLock(path)) {
        ++StalledRemoval::stalled;
        const int cause = errno;
        timespec stall {0, long(StalledRemoval::StallMs) * 1000000L};
        while (::nanosleep(&stall, &stall) != 0 && errno == EINTR) { }
        errno = cause;
    }
    using UnlinkFunction = int (*)(const char *);
    static const auto realUnlink = reinterpret_cast<UnlinkFunction>(dlsym(RTLD_NEXT, "unlink"));
    return realUnlink(path);
}
