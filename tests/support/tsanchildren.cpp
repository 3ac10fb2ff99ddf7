// Built into every test executable of the ThreadSanitizer build (VY_SANITIZE=thread, see
// cmake/VyTesting.cmake), so that a test may start child processes there: xmllint for the schema
// check, the program itself, the tools, pdftoppm.
//
// Qt 6.4's QProcess starts its children through forkfd's vforkfd(), which on Linux is
// clone(CLONE_VM | CLONE_VFORK | CLONE_PIDFD): until it calls execve, the child runs in the
// parent's memory. ThreadSanitizer's clone interceptor takes every clone for a fork and runs its
// after-fork bookkeeping in the child; in borrowed memory that bookkeeping is done to the parent.
// From then on the thread that started the child is no longer checked (its memory accesses and
// reports are ignored: a race on it goes unreported), and the next thread the parent starts ends
// the process with "ThreadSanitizer: starting new threads after multi-threaded fork is not
// supported". Setting a child-process modifier does not help: Qt 6.4 still uses vforkfd then.
//
// This clone comes first in the symbol search (the executable precedes ThreadSanitizer's runtime)
// and hands such a clone on to ThreadSanitizer's without CLONE_VM: the child gets a copy of the
// memory, a fork as ThreadSanitizer expects one, and its bookkeeping stays in the copy.
// CLONE_VFORK stays, so the parent still waits until the child has called execve, as Qt expects;
// the child does what it did before (its file descriptors, the working folder, execve, or a
// report of the failure through Qt's pipe). Threads (CLONE_THREAD) and clones without CLONE_VM go
// through unchanged.

#include <sched.h>

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    // The optional arguments, whether or not the caller passed them: the flags say which of them
    // the kernel reads, as ThreadSanitizer's own clone and the C library's do.
    va_list optional;
    va_start(optional, argument);
    pid_t *parentTid = va_arg(optional, pid_t *);
    void *tls = va_arg(optional, void *);
    pid_t *childTid = va_arg(optional, pid_t *);
    va_end(optional);

    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    // ThreadSanitizer's clone, which calls the C library's.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
