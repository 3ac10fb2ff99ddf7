#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <mutex>

// Every frame that crossed the simulated line, in order: the requests as the device side parsed
// them and the replies as it sent them (after faults), with the time each reply's last byte
// actually left. Safe to read from the test thread while the simulator runs.
class SimRecorder
{
public:
    enum Direction { In, Out };
    struct Entry
    {
        Direction direction;
        std::int64_t atMicroseconds; // since the simulator started
        QByteArray bytes;
        // A reply: when its last byte was written to the line, -1 until then (and for requests).
        // On a paced line it is due at atMicroseconds plus its line time; what comes later is
        // the simulator's own delay, not the line's.
        std::int64_t releasedMicroseconds = -1;
        std::uint64_t id = 0;
    };

    // Returns the entry's id, for released().
    std::uint64_t record(Direction direction, std::int64_t atMicroseconds, const QByteArray &bytes);
    // Notes when the last byte of the reply recorded under `id` went out (nothing when the
    // entry was cleared meanwhile).
    void released(std::uint64_t id, std::int64_t atMicroseconds);
    QList<Entry> entries() const;
    QList<QByteArray> frames(Direction direction) const;
    int count(Direction direction) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    std::uint64_t m_nextId = 1;
};
