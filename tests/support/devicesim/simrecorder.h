#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <mutex>

// Every frame that crossed the simulated line, in order: the requests as the device side parsed
// them and the replies as it sent them (after faults). Safe to read from the test thread while
// the simulator runs.
class SimRecorder
{
public:
    enum Direction { In, Out };
    struct Entry
    {
        Direction direction;
        std::int64_t atMicroseconds; // since the simulator started
        QByteArray bytes;
    };

    void record(Direction direction, std::int64_t atMicroseconds, const QByteArray &bytes);
    QList<Entry> entries() const;
    QList<QByteArray> frames(Direction direction) const;
    int count(Direction direction) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};
