#pragma once

#include <QByteArray>
#include <QStringList>

// The payload of a type-32 record: the controller's dive-log memory as rows of 16 bytes (logging
// format 1) or 32 bytes (formats 2 and 3), after a four-byte seed that fixes where the scrambling
// keystream starts. Each row is one log line.
class SRDLDataComp
{
public:
    static constexpr int SeedLength = 4;

    SRDLDataComp();
    virtual ~SRDLDataComp();

    // Row length of a logging format.
    static int RowSizeForFormat(int loggingFormat);

    bool SetData(const unsigned char *data, int length);
    bool Allocate(int payloadSize);
    void NewSeed();
    void ComputeKeystreamStart();
    void SetPayloadByte(unsigned char value, int index);

    // Scrambling by rows is its own inverse: the same call scrambles and unscrambles. Rows whose
    // bytes are all 0xFF are left alone.
    bool ScrambleRows(int rowSize);
    // The same on a payload held elsewhere (seed, then rows), changed in place.
    static void ScrambleRowsOf(unsigned char *data, int length, int rowSize);
    bool ScrambleForFormat(int loggingFormat);

    bool ToLines(int loggingFormat);
    QString LineAt(int index) const;
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const QStringList &Lines() const { return m_lines; }

    const QByteArray &Data() const { return m_data; }
    int DataLength() const { return static_cast<int>(m_data.size()); }
    int PayloadSize() const;
    int KeystreamStart() const { return m_keystreamStart; }

private:
    unsigned char byteAt(int index) const;

    QByteArray m_data;
    int m_keystreamStart = 0;
    QStringList m_lines;
};
