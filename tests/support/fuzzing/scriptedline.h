#pragma once

#include "tests/support/devicesim/simframe.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// The device end of a serial line for the fuzz targets: a pseudo-terminal in raw mode whose far
// side cuts what the program sends into command frames and answers each one at once with the
// bytes a responder makes, on a thread of its own. The program opens portPath() as it opens any
// serial port, so its transport and worker run unchanged.
//
// The responder runs on the line's thread while the program waits for the reply; whatever state
// it shares with the fuzzing thread needs a lock of its own (ReplyScript has one).
class ScriptedLine
{
public:
    using Responder = std::function<QByteArray(const SimFrame &request)>;

    explicit ScriptedLine(Responder responder);
    ~ScriptedLine();
    ScriptedLine(const ScriptedLine &) = delete;
    ScriptedLine &operator=(const ScriptedLine &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    // The pseudo-terminal's slave, such as "/dev/pts/7"; empty before start.
    QString portPath() const { return m_path; }
    // Command frames answered since start.
    int requests() const { return m_requests; }

private:
    void run();
    bool writeAll(const QByteArray &bytes);

    Responder m_responder;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};
    std::atomic<int> m_requests {0};
};
