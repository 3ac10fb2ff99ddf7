#pragma once

// A pseudo-terminal of the test's own, held open for the test's life: its terminal side stands in
// for a serial port's device (a file name that leads to a terminal), with nothing at the other end.
//
//     PseudoTerminal terminal;
//     QVERIFY(terminal.isOpen());
//     QVERIFY(QFile::link(terminal.path(), dir.filePath("dive.ccl")));

#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            if (const char *name = ::ptsname(m_master))
                m_path = QString::fromLocal8Bit(name);
        }
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isOpen() const { return !m_path.isEmpty(); }
    // The terminal side's device file.
    QString path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};
