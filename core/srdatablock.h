#pragma once

#include <QByteArray>

// A record payload taken as it is: no header of its own. Base of the upload data block.
class SRDataBlock
{
public:
    SRDataBlock();
    virtual ~SRDataBlock();

    bool SetData(const unsigned char *data, int length);
    unsigned char PayloadByte(int index) const;

    const QByteArray &Data() const { return m_data; }
    int DataLength() const { return static_cast<int>(m_data.size()); }
    int HeaderLength() const { return m_headerLength; }
    int PayloadLength() const { return m_payloadLength; }
    int PayloadOffset() const { return m_payloadOffset; }

protected:
    QByteArray m_data;
    int m_headerLength = 0;
    int m_payloadLength = 0;
    int m_payloadOffset = 0;
};
