#pragma once

#include <QByteArray>
#include <QtGlobal>

// Record types of a record file.
enum StandardRecordType : quint16 {
    StandardRecordTypeFileHeader = 0,
    StandardRecordTypeMemoryBlock = 16,
    StandardRecordTypeDiveLogData = 32,
    StandardRecordTypeUserData = 33,
    StandardRecordTypeDanData = 34,
    StandardRecordTypeUploadData = 49,
};

// One record of a record file in its on-disk form: type (2), payload length n (u32 big-endian),
// payload (n), CRC-32 of everything before it (u32 big-endian).
class StandardRecord
{
    Q_DISABLE_COPY(StandardRecord)

public:
    static constexpr int HeaderLength = 6;
    static constexpr int CrcLength = 4;
    static constexpr int FrameLength = HeaderLength + CrcLength;

    // What the payload in memory is, relative to its stored form. Saving re-applies exactly the
    // scrambling that loading undid, so that a save after a load reproduces the stored bytes.
    enum class PayloadForm {
        New, // built in memory: saving scrambles it by the file's general rules
        AsStored, // exactly as stored: saving writes it unchanged
        PlainRows, // unscrambled by rows of rowSize(): saving scrambles it the same way
        PlainBlock, // a memory block unscrambled whole: saving scrambles it again
    };

    explicit StandardRecord(quint16 type);
    ~StandardRecord();

    bool SetPayload(const unsigned char *bytes, int n);
    bool Parse(const unsigned char *payload, int n, const unsigned char *trailer);
    bool ReplacePayload(const unsigned char *bytes, int n);
    void UpdateCrc();

    const unsigned char *Payload() const;
    // The payload for changing in place (null for an invalid record); UpdateCrc() after.
    unsigned char *MutablePayload();
    unsigned char ByteAt(int index) const;

    quint16 Type() const { return m_type; }
    quint32 Crc() const { return m_crc; }
    int PayloadLength() const { return m_payloadLength; }
    int TotalLength() const { return m_totalLength; }
    bool IsValid() const { return m_valid; }

    // The record's bytes as they go to disk. For a record that failed its CRC check at load this
    // is the record exactly as read, stored CRC included, so that saving passes it on unchanged.
    const QByteArray &Buffer() const { return m_buffer; }

    PayloadForm payloadForm() const { return m_form; }
    int rowSize() const { return m_rowSize; }
    void setPayloadForm(PayloadForm form, int rowSize = 0);

private:
    void buildBuffer(const unsigned char *bytes, int n);

    quint16 m_type;
    quint32 m_crc = 0;
    int m_payloadLength = 0;
    int m_totalLength = 0;
    bool m_valid = false;
    QByteArray m_buffer;
    PayloadForm m_form = PayloadForm::New;
    int m_rowSize = 0;
};
