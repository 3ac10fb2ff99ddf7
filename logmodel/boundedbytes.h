#pragma once

#include <QString>
#include <QtGlobal>

// A read-only view of some bytes in which every position outside the bytes reads 0, so that the
// decoders below never leave their buffer whatever index they are given.
class BoundedBytes
{
public:
    BoundedBytes(const unsigned char *data, int size) : m_data(data), m_size(data ? size : 0) { }

    int size() const { return m_size; }
    unsigned char at(int pos) const { return pos >= 0 && pos < m_size ? m_data[pos] : 0; }
    int u16(int pos) const { return (at(pos) << 8) | at(pos + 1); }
    quint32 u32(int pos) const
    {
        return (quint32(at(pos)) << 24) | (quint32(at(pos + 1)) << 16) | (quint32(at(pos + 2)) << 8)
            | quint32(at(pos + 3));
    }
    // `count` bytes from `pos` as upper-case hex pairs.
    QString hexText(int pos, int count) const;

private:
    const unsigned char *m_data;
    int m_size;
};
