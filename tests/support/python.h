#pragma once

// The Python interpreter a test runs its scripts with: the python3 that PATH names, as Python
// itself names it (sys.executable), found once per test. A version manager's python3 on PATH (a
// pyenv shim) is a shell script that starts some forty processes to find the interpreter, on
// every start; on a loaded machine each of them waits for a processor, so a test that ran Python
// a few dozen times spent most of its time there. The interpreter behind it starts at once.

#include "tests/support/hangbound.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace TestPython {

// The interpreter's path; empty when PATH names no python3.
inline QString executable()
{
    static const QString path = [] {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (onPath.isEmpty())
            return onPath;
        QProcess python;
        python.start(onPath, {QStringLiteral("-I"), QStringLiteral("-c"),
                              QStringLiteral("import sys; print(sys.executable)")});
        if (!python.waitForFinished(HangBound::ms(120000)) || python.exitCode() != 0)
            return onPath;
        const QString named = QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed();
        return QFileInfo(named).isAbsolute() && QFileInfo(named).isExecutable() ? named : onPath;
    }();
    return path;
}

} // namespace TestPython
