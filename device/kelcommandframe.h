#pragma once

#include <QByteArray>

class QIODevice;

// The command frame sent to the rebreather's bus: 0xAC "Kel", device id, command, three address
// bytes, a length byte, the data (only for commands whose bit 0 is clear) and an XOR checksum of
// everything before it. One object is built and sent again for every transaction.
class KelCommandFrame
{
public:
    static constexpr int FrameCapacity = 75;
    static constexpr int DataCapacity = 64;
    static constexpr int FrameOverhead = 11;

    KelCommandFrame();

    void Build(unsigned char deviceId, unsigned char command, unsigned char addressHigh,
               unsigned char addressMiddle, unsigned char addressLow, unsigned char length,
               const unsigned char *data = nullptr);
    void Send(QIODevice *port);
    void SetMessageLevel(int level) { m_messageLevel = level; }

    // The frame's bytes as they go on the wire.
    QByteArray bytes() const;
    bool isBuilt() const { return m_built; }
    unsigned char deviceId() const { return m_deviceId; }
    unsigned char command() const { return m_command; }

private:
    int m_messageLevel = 0;
    unsigned char m_header[4];
    unsigned char m_deviceId = 0;
    unsigned char m_command = 0;
    unsigned char m_addressHigh = 0;
    unsigned char m_addressMiddle = 0;
    unsigned char m_addressLow = 0;
    unsigned char m_length = 0;
    unsigned char m_data[DataCapacity] = {};
    bool m_built = false;
};
