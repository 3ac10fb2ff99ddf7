#pragma once

class QString;

// A named system mutex held for the life of the process, so that tools such as an installer can
// see that the program is running. On Windows it is a kernel mutex (not initially owned); other
// platforms have no such object and the stand-in does nothing. Nothing in the program examines
// the result.
class PlatformMutex
{
public:
    explicit PlatformMutex(const QString &name);
    ~PlatformMutex();

    PlatformMutex(const PlatformMutex &) = delete;
    PlatformMutex &operator=(const PlatformMutex &) = delete;

private:
    [[maybe_unused]] void *m_handle = nullptr; // only Windows has the object
};
