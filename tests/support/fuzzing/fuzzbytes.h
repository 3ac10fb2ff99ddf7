#pragma once

// Reads a fuzz input from the front, piece by piece. Once the input is used up every read gives
// zeros (or an empty array), so a short input still makes a complete, if dull, case.

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class FuzzBytes
{
public:
    FuzzBytes() = default;
    FuzzBytes(const std::uint8_t *data, std::size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size))
    {
    }
    explicit FuzzBytes(const QByteArray &bytes) : m_bytes(bytes) { }

    bool atEnd() const { return m_at >= m_bytes.size(); }
    qsizetype remaining() const { return m_bytes.size() - m_at; }

    quint8 byte() { return atEnd() ? 0 : quint8(m_bytes.at(m_at++)); }
    bool flag() { return byte() & 1; }
    // Most significant byte first.
    quint16 u16() { return quint16(byte() << 8 | byte()); }
    quint32 u32() { return quint32(u16()) << 16 | u16(); }
    // A number from 0 to limit - 1.
    int below(int limit) { return limit <= 1 ? 0 : int(byte() % limit); }
    // The next `count` bytes, fewer when the input ends first.
    QByteArray take(qsizetype count)
    {
        const QByteArray out = m_bytes.mid(m_at, qMax<qsizetype>(count, 0));
        m_at += out.size();
        return out;
    }
    // A piece that says its own length in one byte first.
    QByteArray counted() { return take(byte()); }
    QByteArray rest() { return take(remaining()); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};
