#pragma once

class QString;

// The named mutex the program creates at start-up and holds for the life of the process. Linux
// has no system-wide named mutex, so on Linux this class holds nothing and does nothing; built
// for Windows it creates one (CreateMutexW, not initially owned). Nothing in the program
// examines it.
class PlatformMutex
{
public:
    explicit PlatformMutex(const QString &name);
    ~PlatformMutex();

    PlatformMutex(const PlatformMutex &) = delete;
    PlatformMutex &operator=(const PlatformMutex &) = delete;

private:
    [[maybe_unused]] void *m_handle = nullptr; // the mutex's handle (Windows only)
};
