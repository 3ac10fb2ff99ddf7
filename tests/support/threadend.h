#pragma once

// The end of a thread a test started, for the clean-ups that run whatever failed.

#include <QThread>
#include <QtGlobal>

namespace ThreadEnd {

// Waits for the thread's end: true when it ended within `timeoutMs`. A thread still running then
// is waited for all the same, to its end: destroying a QThread that runs ends the whole program,
// where an end that comes late fails only its own row and the rows after it still run. A thread
// that never ends is left to Qt Test's time-out of the test function.
inline bool within(QThread &thread, unsigned long timeoutMs)
{
    if (thread.wait(timeoutMs))
        return true;
    qWarning("a thread of the test did not end within %lu ms: waiting for its end", timeoutMs);
    thread.wait();
    return false;
}

} // namespace ThreadEnd
