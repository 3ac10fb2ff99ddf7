#pragma once

#include <QByteArray>
#include <QString>

// The payload of a type-16 record: one stretch of one device's memory, tagged with the device id,
// the memory kind and the start address, and scrambled under a four-byte seed of its own.
//
// Layout: seed (4), device id (1), memory kind (1), start address (4, big-endian), memory bytes.
class SRMemoryBlock
{
public:
    static constexpr int HeaderLength = 10;
    static constexpr int SeedLength = 4;
    // Log-data blocks are scrambled by rows of this size whatever the logging format.
    static constexpr int LogDataRowLength = 16;

    SRMemoryBlock();
    virtual ~SRMemoryBlock();

    bool SetData(const unsigned char *data, int length);
    bool Allocate(int payloadSize);
    void NewSeed();
    void ComputeKeystreamStart();

    void SetDeviceId(unsigned char id);
    void SetMemoryKind(unsigned char kind);
    void SetAddress(quint32 address);
    bool SetPayload(const unsigned char *bytes, int n);
    void SetPayloadByte(unsigned char value, int index);

    unsigned char DeviceId() const { return byteAt(4); }
    unsigned char MemoryKind() const { return byteAt(5); }
    quint32 Address() const;
    const QByteArray &Data() const { return m_data; }
    int DataLength() const { return static_cast<int>(m_data.size()); }
    int PayloadSize() const;
    const unsigned char *Payload() const;
    int KeystreamStart() const { return m_keystreamStart; }
    bool IsKeystreamStartValid() const { return m_keystreamStartValid; }

    bool Scramble();
    bool Unscramble();

    bool IsDisplayLogDataBlock() const;
    bool IsControllerLogDataBlock() const;
    bool IsLogDataBlock() const;
    bool IsDisplaySysInfoBlock() const;
    bool IsControllerSysInfoBlock() const;

    bool LooksScrambled() const;

    QString HeaderLine() const;
    QString DataLine() const;

private:
    unsigned char byteAt(int index) const;
    bool hasHeader() const { return m_data.size() >= HeaderLength; }
    bool isBlockOfItem(bool display, int itemId) const;

    QByteArray m_data;
    int m_keystreamStart = 0;
    bool m_keystreamStartValid = true;
};
