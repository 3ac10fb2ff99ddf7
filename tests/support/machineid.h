#pragma once

// This machine's id as a test chooses it, without touching the machine: a test executable that
// includes this header (in one source file) defines open64(), through which the toolkit reads the
// machine's id (QSysInfo::machineUniqueId opens /etc/machine-id, then the D-Bus copies under
// /var/lib/dbus and /usr/local/var/lib/dbus). While a MachineId::Scope lives, in the test and in
// the processes it forks, those files read as holding the id it was given, or as missing when it
// is empty, as on a minimal root or in a container without one; every other open is passed on.
// It asks the system itself, not the C library: ThreadSanitizer leaves the toolkit's calls
// unwatched (tests/support/tsan.supp), and would otherwise see a descriptor made here that the
// toolkit then closes unseen. Test support only.

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace MachineId {

// The id read while a scope lives (at most 63 bytes; empty: no id).
inline std::atomic<bool> chosen {false};
inline char id[64] = {};
// How often the id was read as chosen, to show that the code under test read it.
inline std::atomic<int> reads {0};

// This machine's id is `machineId` while it lives (empty: the machine has none).
class Scope
{
public:
    explicit Scope(const QByteArray &machineId)
    {
        const std::size_t length
            = std::min<std::size_t>(std::size_t(machineId.size()), sizeof id - 1);
        std::memcpy(id, machineId.constData(), length);
        id[length] = '\0';
        chosen = true;
    }
    ~Scope() { chosen = false; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

inline bool isIdFile(const char *path)
{
    return path
        && (std::strcmp(path, "/etc/machine-id") == 0
            || std::strcmp(path, "/var/lib/dbus/machine-id") == 0
            || std::strcmp(path, "/usr/local/var/lib/dbus/machine-id") == 0);
}

// A descriptor that reads as an id file holding the chosen id, or -1 (ENOENT) for none.
inline int openChosen()
{
    ++reads;
    const std::size_t length = std::strlen(id);
    if (length == 0) {
        errno = ENOENT;
        return -1;
    }
    int ends[2];
    if (::syscall(SYS_pipe2, ends, O_CLOEXEC) != 0)
        return -1;
    // A pipe holds far more than an id and its line end: neither write waits.
    const bool written = ::syscall(SYS_write, ends[1], id, length) == long(length)
        && ::syscall(SYS_write, ends[1], "\n", 1) == 1;
    ::syscall(SYS_close, ends[1]);
    if (!written) {
        ::syscall(SYS_close, ends[0]);
        errno = EIO;
        return -1;
    }
    return ends[0];
}

} // namespace MachineId

extern "C" int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    if (MachineId::chosen.load() && MachineId::isIdFile(path))
        return MachineId::openChosen();
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
