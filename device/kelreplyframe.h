#pragma once

#include <QString>

class QIODevice;

// The reply frame from the rebreather's bus, collected from the port byte by byte until the
// length announced in its header has arrived. Same layout as the command frame; a reply whose
// command byte is 0 is a status message with the status code as its first data byte, any other
// reply is a data message. Block-read replies count their length byte in 64-byte blocks.
class KelReplyFrame
{
public:
    static constexpr int BufferSize = 2059; // 11 + 32 blocks of 64 bytes
    static constexpr int FrameOverhead = 11;
    static constexpr int CommandPos = 5;
    static constexpr int LengthPos = 9;
    static constexpr int DataPos = 10;

    KelReplyFrame();

    void SetMessageLevel(int level) { m_messageLevel = level; }
    bool Receive(QIODevice *port, int timeoutMs);

    bool IsHeaderValid() const;
    bool IsChecksumValid() const;
    bool IsValid() const { return IsHeaderValid() && IsChecksumValid(); }
    bool IsStatusMessage() const { return m_reply[CommandPos] == 0; }
    bool IsStatusOK() const { return m_reply[DataPos] == 0; }
    unsigned char StatusCode() const;
    int DataLength() const;
    void CopyData(unsigned char *destination) const;
    QString StatusText() const;

    // Fields of the held reply, for matching it to the request.
    bool isComplete() const { return m_complete; }
    unsigned char deviceId() const { return m_reply[4]; }
    unsigned char commandByte() const { return m_reply[CommandPos]; }
    unsigned int address24() const;
    unsigned char lengthByte() const { return m_reply[LengthPos]; }
    const unsigned char *data() const { return m_reply + DataPos; }

    // Whether a command byte names a block read (its length counts 64-byte blocks).
    static bool isBlockReadCommand(unsigned char command);

private:
    int m_messageLevel = 0;
    unsigned char m_reply[BufferSize];
    bool m_complete = false;
};
