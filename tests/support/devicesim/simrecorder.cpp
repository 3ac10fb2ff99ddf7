/*
 * Keeps a mutex-guarded log of line traffic. `record` appends with a rising id, `released` later
 * stamps a reply's send time, and each reader works on the list under the same lock.
 */
#include "simrecorder.h"

std::uint64_t SimRecorder::record(Direction direction, std::int64_t atMicroseconds,
                                  const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids keep rising across `clear`, so a late `released` for a cleared entry finds no match
    // rather than stamping a newer one.
    const std::uint64_t id = m_nextId++;
    m_entries.append({direction, atMicroseconds, bytes, -1, id});
    return id;
}

void SimRecorder::released(std::uint64_t id, std::int64_t atMicroseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The reply going out is among the last few entries.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->id == id) {
            it->releasedMicroseconds = atMicroseconds;
            return;
        }
        if (it->id < id)
            return;
    }
}

QList<SimRecorder::Entry> SimRecorder::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy is returned, so the test thread can walk it without holding the lock while the
    // simulator keeps recording.
    return m_entries;
}

QList<QByteArray> SimRecorder::frames(Direction direction) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<QByteArray> out;
    for (const Entry &e : m_entries) {
        if (e.direction == direction)
            out.append(e.bytes);
    }
    return out;
}

int SimRecorder::count(Direction direction) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.direction == direction ? 1 : 0;
    return n;
}

void SimRecorder::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}
