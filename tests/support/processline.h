#pragma once

// A line from a child process, waited for without an event loop.

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace ProcessLine {

// Waits up to `boundMs` for a whole line from `process`; false when none came (also when the
// process ended first).
inline bool waitFor(QProcess &process, int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    while (!process.canReadLine() && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
            && process.state() == QProcess::NotRunning) {
            break;
        }
    }
    return process.canReadLine();
}

} // namespace ProcessLine
