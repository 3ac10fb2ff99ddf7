#pragma once

#include <QByteArray>
#include <QStringList>

// The payload of a type-33 record: the user-data lines of a log (dive information and gas lines,
// RecordType::FirstUserLine to LastUserLine) as entries [type (1)][n (u32 big-endian)][n bytes].
class SRDLDataUser
{
public:
    static constexpr int EntryHeaderLength = 5;

    SRDLDataUser();
    virtual ~SRDLDataUser();

    // Keeps a line whose record type is one of the user's (RecordType::FirstUserLine to
    // LastUserLine); ignores any other. Always true.
    bool AddLine(const QString &line);
    bool BuildBinary();
    bool SetData(const unsigned char *data, int length);
    bool ToLines();

    QString LineAt(int index) const;
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const QStringList &Lines() const { return m_lines; }
    const QByteArray &Data() const { return m_data; }
    int DataLength() const { return static_cast<int>(m_data.size()); }

private:
    QByteArray m_data;
    QStringList m_lines;
};
