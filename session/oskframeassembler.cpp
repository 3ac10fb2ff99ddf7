/*
 * Keeps the received stream in one buffer with a read offset, and next() takes out one frame per
 * call. It reads the little-endian length at the offset and holds it in m_pendingLength until that
 * many bytes are buffered. It then cuts the frame out, parses it as an OskMessage and accepts it
 * only from the server. Every refusal goes through reject(), which empties all state before it
 * records the text.
 */
#include "oskframeassembler.h"

#include "oskmessage.h"

namespace {

// The length field is 4 bytes, least significant first, and it counts itself as part of the
// frame's length.
constexpr qint64 LengthFieldSize = 4;

} // namespace

const char OskFrameAssembler::InvalidMessageText[] = "Invalid message, closing connection";
const char OskFrameAssembler::InvalidClientTypeText[] = "Invalid client type, closing connection";

void OskFrameAssembler::append(const QByteArray &bytes)
{
    // Once rejected, new bytes are dropped, so nothing after a bad frame can ever be assembled.
    if (!isRejected())
        m_buffer.append(bytes);
}

OskFrameAssembler::Status OskFrameAssembler::next(OskMessage *message)
{
    if (isRejected())
        return Rejected;
    const qint64 available = bufferedBytes();
    if (available < LengthFieldSize) {
        compact();
        return NeedMoreData;
    }
    // The length is decoded once per frame and kept while the rest of the frame arrives in later
    // calls.
    if (m_pendingLength < 0) {
        const qint64 length = readUInt32LE(
            QByteArray::fromRawData(m_buffer.constData() + m_start, LengthFieldSize));
        // Refused at once rather than waited for: a peer cannot make the buffer grow past one
        // frame of the largest size.
        if (length < LengthFieldSize || length > OskMessage::MaxFrameLength)
            return reject(InvalidMessageText);
        m_pendingLength = length;
    }
    // For example, a length of 100 with 60 bytes buffered waits; once 100 or more bytes are
    // buffered, the frame is cut out.
    if (available < m_pendingLength) {
        compact();
        return NeedMoreData;
    }
    const QByteArray frame = m_buffer.mid(m_start, m_pendingLength);
    m_start += m_pendingLength;
    m_pendingLength = -1;

    OskMessage received;
    if (!received.fromByteArray(frame))
        return reject(InvalidMessageText);
    if (received.clientKind() != OskServer)
        return reject(InvalidClientTypeText);
    *message = received;
    return MessageReady;
}

void OskFrameAssembler::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_pendingLength = -1;
    m_rejection.clear();
}

OskFrameAssembler::Status OskFrameAssembler::reject(const char *text)
{
    // clear() also empties m_rejection, so the text has to be set after it.
    clear();
    m_rejection = QString::fromLatin1(text);
    return Rejected;
}

void OskFrameAssembler::compact()
{
    if (m_start == 0)
        return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}
