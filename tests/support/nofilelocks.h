#pragma once

// A file system without file locks, as an NFS home whose lock service is not running is: a test
// executable that includes this header (in one source file) defines flock(), which the program's
// code and the toolkit's (QLockFile) call instead of the C library's. While NoFileLocks::active is
// set, in the test and in the processes it forks, every call fails with ENOLCK, as such a file
// system fails it; otherwise each is passed on.

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/file.h>

namespace NoFileLocks {

inline std::atomic<bool> active {false};
// How many calls failed, to show that the code under test met the missing locks.
inline std::atomic<int> refused {0};

// No locks while it lives.
class Scope
{
public:
    explicit Scope(bool noLocks = true) : m_was(active.exchange(noLocks)) { }
    ~Scope() { active = m_was; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    bool m_was;
};

} // namespace NoFileLocks

extern "C" int flock(int fd, int operation) __THROW
{
    if (NoFileLocks::active.load()) {
        ++NoFileLocks::refused;
        errno = ENOLCK;
        return -1;
    }
    using FlockFunction = int (*)(int, int);
    static const auto realFlock = reinterpret_cast<FlockFunction>(dlsym(RTLD_NEXT, "flock"));
    return realFlock(fd, operation);
}
