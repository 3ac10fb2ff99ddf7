/*
 * Holds one record as a single buffer laid out as it goes to disk: header, payload, then the CRC
 * of both. An empty record can be filled in three ways: SetPayload builds it from bytes, Parse
 * builds it from a payload and checks a stored trailer, and TakeFrame adopts a whole frame as
 * read. After an in-place edit, PayloadChanged puts off the CRC until the next read (Crc, Buffer,
 * ByteAt), which calls refreshCrc. An invalid record gives no payload. TakeBuffer empties the
 * record so that Parse or TakeFrame will take it again.
 */
#include "core/standardrecord.h"

#include "core/hashhelper.h"
#include "core/helpers.h"

#include <climits>
#include <cstring>

StandardRecord::StandardRecord(quint16 type) : m_type(type) { }

StandardRecord::~StandardRecord() = default;

void StandardRecord::buildBuffer(const unsigned char *bytes, int n)
{
    // For n = 3 this is 13 bytes: type at 0–1, length at 2–5, payload at 6–8 and CRC at 9–12.
    m_buffer = QByteArray(FrameLength + n, Qt::Uninitialized);
    unsigned char *out = reinterpret_cast<unsigned char *>(m_buffer.data());
    // The type goes high byte first, so type 32 is stored as 0x00 0x20.
    out[0] = static_cast<unsigned char>(m_type >> 8);
    out[1] = static_cast<unsigned char>(m_type);
    PutU32BE(static_cast<quint32>(n), out + 2);
    if (n > 0)
        std::memcpy(out + HeaderLength, bytes, n);
    m_payloadLength = n;
    m_totalLength = FrameLength + n;
    // Computes the CRC over the first 6 + n bytes, writes it at offset 6 + n and clears staleness.
    UpdateCrc();
}

bool StandardRecord::SetPayload(const unsigned char *bytes, int n)
{
    // The bound keeps FrameLength + n from overflowing int. Unlike Parse, this also replaces a
    // record that already holds bytes.
    if (!bytes || n <= 0 || n > INT_MAX - FrameLength)
        return false;
    buildBuffer(bytes, n);
    m_valid = true;
    return true;
}

bool StandardRecord::Parse(const unsigned char *payload, int n, const unsigned char *trailer)
{
    // Refuses a record that already holds bytes. An empty payload with a null pointer is allowed,
    // but a trailer is always required.
    if (!m_buffer.isEmpty() || !trailer || n < 0 || n > INT_MAX - FrameLength
        || (n > 0 && !payload)) {
        return false;
    }
    buildBuffer(payload, n);
    // buildBuffer has just put the computed CRC into m_crc, so this compares it with the stored
    // trailer.
    m_valid = GetU32BE(trailer) == m_crc;
    if (!m_valid) {
        // Keep the record as it was read, stored CRC included.
        std::memcpy(m_buffer.data() + HeaderLength + n, trailer, CrcLength);
    }
    return m_valid;
}

bool StandardRecord::TakeFrame(QByteArray frame, quint32 crc)
{
    if (!m_buffer.isEmpty() || frame.size() < FrameLength)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(frame.constData());
    const qsizetype n = frame.size() - FrameLength;
    // The 32-bit length field must equal the payload size actually present; both sides are
    // compared as 64-bit values.
    if (n > INT_MAX - FrameLength || GetU32BE(bytes + 2) != quint64(n))
        return false;
    m_payloadLength = int(n);
    m_totalLength = FrameLength + int(n);
    m_crc = crc;
    // The caller has already computed the CRC of these bytes, so no later read recomputes it.
    m_crcStale = false;
    // A record that failed its check keeps its bytes as read, stored CRC included.
    m_valid = GetU32BE(bytes + HeaderLength + n) == crc;
    m_buffer = std::move(frame);
    return true;
}

bool StandardRecord::ReplacePayload(const unsigned char *bytes, int n)
{
    // Only a payload of the same length fits the existing frame, and an empty record has no frame
    // to write into.
    if (!bytes || m_buffer.isEmpty() || n != m_payloadLength)
        return false;
    if (n > 0)
        std::memcpy(m_buffer.data() + HeaderLength, bytes, n);
    UpdateCrc();
    m_valid = true;
    return true;
}

QByteArray StandardRecord::TakeBuffer()
{
    QByteArray bytes = std::move(m_buffer);
    m_buffer = QByteArray();
    m_crc = 0;
    m_crcStale = false;
    m_payloadLength = 0;
    m_totalLength = 0;
    m_valid = false;
    return bytes;
}

void StandardRecord::PayloadChanged()
{
    // Only a buffer holding a full frame has a CRC slot, so an emptied record never becomes stale.
    m_crcStale = m_buffer.size() >= FrameLength;
}

void StandardRecord::UpdateCrc()
{
    computeCrc();
}

void StandardRecord::computeCrc() const
{
    // Staleness is cleared first, so an empty buffer does not trigger this again on every read.
    m_crcStale = false;
    if (m_buffer.size() < FrameLength)
        return;
    HashHelper hash;
    hash.SetAlgorithm(HashHelper::AlgorithmCrc32);
    hash.SetInputKind(HashHelper::InputBuffer);
    hash.SetData(m_buffer.constData(), HeaderLength + m_payloadLength);
    m_crc = hash.Crc32();
    // This writes into the mutable buffer even when it is reached from a const read.
    PutU32BE(m_crc,
             reinterpret_cast<unsigned char *>(m_buffer.data()) + HeaderLength + m_payloadLength);
}

const unsigned char *StandardRecord::Payload() const
{
    if (!m_valid)
        return nullptr;
    return reinterpret_cast<const unsigned char *>(m_buffer.constData()) + HeaderLength;
}

unsigned char *StandardRecord::MutablePayload()
{
    if (!m_valid)
        return nullptr;
    return reinterpret_cast<unsigned char *>(m_buffer.data()) + HeaderLength;
}

unsigned char StandardRecord::ByteAt(int index) const
{
    // The index spans the whole frame (0 to TotalLength − 1). An out-of-range index or an invalid
    // record reads as 0, the same as a real zero byte.
    if (!m_valid || index < 0 || index >= m_totalLength)
        return 0;
    // This makes the four CRC bytes current before any of them is read.
    refreshCrc();
    return static_cast<unsigned char>(m_buffer.at(index));
}

void StandardRecord::setPayloadForm(PayloadForm form, int rowSize)
{
    m_form = form;
    m_rowSize = rowSize;
}
