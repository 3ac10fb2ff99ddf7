#pragma once

class QString;

// A named mutex held for the life of the process, by which other programs could tell that this
// one is running. Only a Windows build makes one (CreateMutexW, not initially owned); on Linux
// there is no such named object, so this class holds nothing and does nothing. Nothing in the
// program examines it.
class PlatformMutex
{
public:
    explicit PlatformMutex(const QString &name);
    ~PlatformMutex();

    PlatformMutex(const PlatformMutex &) = delete;
    PlatformMutex &operator=(const PlatformMutex &) = delete;

private:
    [[maybe_unused]] void *m_handle = nullptr; // the mutex's handle in a Windows build
};
