#include "simrecorder.h"

void SimRecorder::record(Direction direction, std::int64_t atMicroseconds, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.append({direction, atMicroseconds, bytes});
}

QList<SimRecorder::Entry> SimRecorder::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
