#pragma once

#include <QByteArray>
#include <QStringList>

// The payload of a type-34 record: DAN data as entries [segment id (4)][n (u32 big-endian)][n
// bytes], each of which becomes one "D0" log line.
class SRDANData
{
public:
    static constexpr int EntryHeaderLength = 8;

    SRDANData();
    virtual ~SRDANData();

    bool SetData(const unsigned char *data, int length);
    bool ToLines();
    QString LineAt(int index) const;
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const QStringList &Lines() const { return m_lines; }
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
    QStringList m_lines;
};
