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
    // Takes the bytes of a record as read (header, payload, stored CRC) with the CRC computed over
    // its header and payload; the record is valid when the two CRCs agree. The bytes are kept as
    // they come, not copied, when `frame` is not shared. False, and nothing taken, for bytes too
    // short for a record or whose length field disagrees with their size.
    bool TakeFrame(QByteArray frame, quint32 crc);
    bool ReplacePayload(const unsigned char *bytes, int n);
    // Hands the record's bytes over as they are (header, payload, CRC, which is not brought up to
    // date first) and leaves the record empty and invalid: for a reader that keeps the payload and
    // needs the record no more.
    QByteArray TakeBuffer();
    void UpdateCrc();
    // After a change through MutablePayload: the CRC is brought up to date when it is next read
    // (Crc, Buffer, ByteAt), so a load that never reads it pays nothing for it. Such a read writes
    // the record: like any change, not at the same time as another thread's read.
    void PayloadChanged();

    const unsigned char *Payload() const;
    // The payload for changing in place (null for an invalid record); UpdateCrc() after.
    unsigned char *MutablePayload();
    unsigned char ByteAt(int index) const;

    quint16 Type() const { return m_type; }
    quint32 Crc() const
    {
        refreshCrc();
        return m_crc;
    }
    int PayloadLength() const { return m_payloadLength; }
    int TotalLength() const { return m_totalLength; }
    bool IsValid() const { return m_valid; }

    // The record's bytes as they go to disk. For a record that failed its CRC check at load this
    // is the record exactly as read, stored CRC included, so that saving passes it on unchanged.
    const QByteArray &Buffer() const
    {
        refreshCrc();
        return m_buffer;
    }

    PayloadForm payloadForm() const { return m_form; }
    int rowSize() const { return m_rowSize; }
    void setPayloadForm(PayloadForm form, int rowSize = 0);

private:
    void buildBuffer(const unsigned char *bytes, int n);
    void refreshCrc() const
    {
        if (m_crcStale)
            computeCrc();
    }
    void computeCrc() const;

    quint16 m_type;
    // The CRC and its bytes in the buffer are brought up to date on reading (see PayloadChanged).
    mutable quint32 m_crc = 0;
    mutable bool m_crcStale = false;
    int m_payloadLength = 0;
    int m_totalLength = 0;
    bool m_valid = false;
    mutable QByteArray m_buffer;
    PayloadForm m_form = PayloadForm::New;
    int m_rowSize = 0;
};
