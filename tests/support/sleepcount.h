#pragma once

// Counts the sleeps of a process, to show by what happened, not by the clock, that something did
// not wait: a test executable that includes this header (in one source file) defines nanosleep()
// and clock_nanosleep(), which the program's code and the toolkit's (QThread::msleep) call instead
// of the C library's. While SleepCount::active is set, every call is counted, on any thread of the
// process, and passed on.

#include <atomic>
#include <ctime>

#include <dlfcn.h>

namespace SleepCount {

inline std::atomic<bool> active {false};
inline std::atomic<int> sleeps {0};

// Counts from zero while it lives.
class Scope
{
public:
    Scope()
    {
        sleeps = 0;
        active = true;
    }
    ~Scope() { active = false; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace SleepCount

extern "C" int nanosleep(const struct timespec *request, struct timespec *remaining)
{
    if (SleepCount::active.load())
        ++SleepCount::sleeps;
    using Function = int (*)(const struct timespec *, struct timespec *);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "nanosleep"));
    return real(request, remaining);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                               struct timespec *remaining)
{
    if (SleepCount::active.load())
        ++SleepCount::sleeps;
    using Function = int (*)(clockid_t, int, const struct timespec *, struct timespec *);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    return real(clock, flags, request, remaining);
}
