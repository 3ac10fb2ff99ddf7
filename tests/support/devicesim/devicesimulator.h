#pragma once

#include "simbus.h"
#include "simfaultplan.h"
#include "simlinkprofile.h"
#include "simrecorder.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A rebreather on a pseudo-terminal. It opens a pty in raw mode and keeps its own slave
// descriptor open, so the program can close and reopen the port as often as it likes without the
// line hanging up; publishes the slave's path (and optionally a stable symlink to it); and answers
// the command frames that arrive from the bus model, through the link model and the fault plan,
// on a thread of its own. The test thread can therefore drive the program's side synchronously.
//
// Everything public is thread-safe. The calls that reach the bus hold the simulator while they
// run, and a held simulator answers nothing: a connected program whose keep-alive request is not
// answered within half a second takes the unit for gone and closes its port. So whatever a test
// does to a connected unit is prepared beforehand and handed over in one short step (pokeAll).
class DeviceSimulator
{
public:
    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The slave's path, such as "/dev/pts/7"; empty before start.
    QString portPath() const;
    // Makes `path` a symlink to the slave while the simulator runs (replacing an old symlink).
    bool setSymlink(const QString &path, QString *error = nullptr);

    void setLink(const SimLinkProfile &profile);
    SimLinkProfile link() const;

    // Runs `f` on the bus model under the simulator's lock (seed memories, add devices, ...). The
    // simulator answers nothing until `f` returns: keep it short.
    void withBus(const std::function<void(SimBus &)> &f);
    // Calls `watcher` with each whole request the moment it arrives, before it is answered: a
    // test can act at a given point of a transaction instead of guessing when it is under way.
    // It runs on the simulator's thread under its lock, so it must not call the simulator.
    void setRequestWatcher(std::function<void(const QByteArray &request)> watcher);
    void poke(std::uint8_t deviceId, int kind, std::uint32_t address, const QByteArray &bytes);
    // One write into a unit's memory, for pokeAll.
    struct MemoryWrite
    {
        std::uint8_t deviceId;
        int kind;
        std::uint32_t address;
        QByteArray bytes;
    };
    // Makes the writes in their order, in one step: a whole log memory built beforehand (its
    // rows scrambled, its log book laid out) holds the simulator only as long as copying it in.
    void pokeAll(const std::vector<MemoryWrite> &writes);
    QByteArray peek(std::uint8_t deviceId, int kind, std::uint32_t address, int length) const;
    void setPresent(std::uint8_t deviceId, bool present);
    void setBridgeIdentity(int kind, int version);
    void setBridgeLost(bool lost);
    void ignoreWrites(std::uint8_t deviceId, int kind, std::uint32_t first, std::uint32_t last);

    void addFault(const SimFault &fault);
    void clearFaults();
    void seedFaults(std::uint32_t seed);

    // Hangs the line up, as a pulled USB cable does: `frames` more requests are answered, later
    // ones are not, and once those replies are out (and the program has read them, however late)
    // both ends of the pty are closed and the port path disappears, however busy the program
    // keeps the line. disconnectNow cuts at once, dropping replies still on their way. A
    // SimFault::HangUp cuts in the middle of a reply (the unit has acted on the request),
    // a SimFault::HangUpUnseen as a request arrives (the unit never sees it). A restart (stop,
    // start) forgets the mark.
    void disconnectAfter(int frames);
    void disconnectNow();
    bool isDisconnected() const { return m_disconnected; }
    // How often a hang-up past its grace time was held back because the program had not read
    // the last reply yet.
    int hangUpsHeldForReader() const { return m_hangUpsHeld; }
    // Partial requests dropped because the rest did not follow in time.
    int stalledFramesDropped() const { return m_stalledFrames; }

    SimRecorder &recorder() { return m_recorder; }
    // The instant the recorder's times count from (set by start()).
    std::chrono::steady_clock::time_point clockOrigin() const;
    int requestsReceived() const { return m_requests; }
    int bytesSkipped() const;

private:
    struct Impl;

    void run();
    void wake();

    std::unique_ptr<Impl> d;
    mutable std::mutex m_mutex; // guards the bus, the fault plan and the link profile
    SimRecorder m_recorder;
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};
    std::atomic<bool> m_disconnected {false};
    std::atomic<int> m_requests {0};
    std::atomic<int> m_stalledFrames {0};
    std::atomic<int> m_hangUpsHeld {0};
};
