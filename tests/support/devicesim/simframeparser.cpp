/*
 * Buffers incoming bytes and cuts frames off the front. `feed` only appends. `next` first
 * resynchronises to the signature, then waits until the header and any data are all buffered.
 * `reset` discards the buffer and adds its size to the skipped count.
 */
#include "simframeparser.h"

namespace {
constexpr char Signature[] = {char(SimFrame::StartByte), 'K', 'e', 'l'};
constexpr int SignatureSize = 4;
} // namespace

void SimFrameParser::feed(const char *bytes, int count)
{
    m_buffer.append(bytes, count);
}

void SimFrameParser::reset()
{
    m_skipped += m_buffer.size();
    m_buffer.clear();
}

// Drops bytes from the front until the buffer starts with what may be a frame signature.
void SimFrameParser::resynchronise()
{
    // A partial signature at the end of the buffer, such as 0xAC followed by 'K' alone, is kept,
    // because the rest may arrive with the next feed. When no position matches, the whole buffer
    // is dropped.
    int drop = 0;
    while (drop < m_buffer.size()) {
        const int avail = std::min<int>(SignatureSize, m_buffer.size() - drop);
        bool matches = true;
        for (int i = 0; i < avail; ++i) {
            if (m_buffer.at(drop + i) != Signature[i]) {
                matches = false;
                break;
            }
        }
        if (matches)
            break;
        ++drop;
    }
    if (drop > 0) {
        m_skipped += drop;
        m_buffer.remove(0, drop);
    }
}

bool SimFrameParser::next(SimFrame *frame)
{
    resynchronise();
    if (m_buffer.size() < SimFrame::HeaderSize)
        return false;
    const auto u = [this](int i) { return static_cast<std::uint8_t>(m_buffer.at(i)); };
    const std::uint8_t command = u(5);
    const std::uint8_t length = u(9);
    // A command with bit 0 set carries no data even when its length byte is nonzero. Example:
    // length 4 gives a 15-byte frame for command 0x10 but an 11-byte frame for 0x11.
    const int dataSize = (command & 0x01) ? 0 : length;
    const int total = SimFrame::Overhead + dataSize;
    if (m_buffer.size() < total)
        return false;

    frame->deviceId = u(4);
    frame->command = command;
    frame->address24 = (std::uint32_t(u(6)) << 16) | (std::uint32_t(u(7)) << 8) | u(8);
    frame->length = length;
    frame->data = m_buffer.mid(SimFrame::HeaderSize, dataSize);
    // A bad checksum does not hold the frame back: it is removed from the buffer and flagged, and
    // the caller decides what to do.
    frame->checksumOk = SimFrame::checksumOf(m_buffer.constData(), total - 1) == u(total - 1);
    frame->raw = m_buffer.left(total);
    m_buffer.remove(0, total);
    return true;
}
