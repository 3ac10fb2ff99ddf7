/*
 * Collects one reply frame from a QIODevice into a fixed buffer and answers questions about its
 * fields. Receive polls in 10 ms steps and checks the first four bytes against the header. Once
 * ten bytes are in, it works out the expected size from the length byte, scaled by 64 for
 * block-read commands. It stops on a complete frame, a time-out, a header mismatch or a failed
 * port. The accessors read fixed offsets in m_reply, and validity rests on the header and an XOR
 * checksum placed after the data.
 */
#include "kelreplyframe.h"

#include "core/detaillogging.h"
#include "device/keltrace.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPort>

#include <cstring>

namespace {

constexpr int TraceLevel = 2;
// A frame announcing more than this can never complete and ends by time-out.
constexpr int CollectCapacity = 2100; // bytes beyond this are dropped
constexpr int PollMs = 10;
constexpr int BlockSize = 64;
// These are compared after the two address-extension bits are masked off the command byte.
constexpr unsigned char BlockReadCommands[] = {17, 19, 21, 29};

struct StatusEntry
{
    unsigned char code;
    const char *text;
};

constexpr StatusEntry StatusTexts[] = {
    {0, "Status Message: No error."},
    {1, "Status Message: RS232 - Checksum invalid."},
    {2, "Status Message: RS232 - Command invalid."},
    {4, "Status Message: RS232 - Data length invalid."},
    {8, "Status Message: RS232 - Timeout."},
    {16, "Status Message: I2C - Device not found."},
    {32, "Status Message: I2C - Communication error."},
    {64, "Status Message: I2C - Checksum invalid"},
    {128, "Status Message: Requested operation failed."},
};

bool headerByteMatches(int pos, unsigned char byte)
{
    static constexpr unsigned char Header[] = {0xAC, 'K', 'e', 'l'};
    return byte == Header[pos];
}

// A port that failed with a resource or read error (a vanished USB device or pty) will deliver
// nothing more; waiting on it only spins until the time-out.
bool portHasFailed(QIODevice *port)
{
    const auto *serial = qobject_cast<QSerialPort *>(port);
    return serial
        && (serial->error() == QSerialPort::ResourceError
            || serial->error() == QSerialPort::ReadError);
}

} // namespace

KelReplyFrame::KelReplyFrame()
{
    std::memset(m_reply, 0, sizeof(m_reply));
}

bool KelReplyFrame::isBlockReadCommand(unsigned char command)
{
    // For example, 0xD1 & 0x3F = 0x11 = 17, which is a block read.
    const unsigned char base = command & 0x3F;
    for (unsigned char c : BlockReadCommands) {
        if (c == base)
            return true;
    }
    return false;
}

bool KelReplyFrame::Receive(QIODevice *port, int timeoutMs)
{
    std::memset(m_reply, 0, sizeof(m_reply));
    m_complete = false;
    QElapsedTimer clock;
    clock.start();

    unsigned char collected[CollectCapacity];
    std::memset(collected, 0xFF, sizeof(collected));
    int count = 0;
    // Until the length byte has arrived, the frame is expected to fill the whole buffer.
    int expected = BufferSize;
    bool mismatch = false;
    bool blockRead = false;
    const char *reason = nullptr;

    for (;;) {
        if (!port || !port->isOpen() || portHasFailed(port)) {
            reason = "Invalid due to port closed";
            break;
        }
        // Bytes may already be buffered even when the wait returns false, so bytesAvailable is
        // checked as well.
        if (port->waitForReadyRead(PollMs) || port->bytesAvailable() > 0) {
            const QByteArray chunk = port->readAll();
            const int room = CollectCapacity - count;
            const int take = std::min<int>(room, chunk.size());
            std::memcpy(collected + count, chunk.constData(), size_t(take));
            count += take;
        }
        // Any wrong header byte ends the receive at once instead of waiting for the time-out.
        for (int i = 0; i < std::min(count, 4); ++i) {
            if (!headerByteMatches(i, collected[i]))
                mismatch = true;
        }
        if (count >= 6)
            blockRead = isBlockReadCommand(collected[CommandPos]);
        // For example, length byte 3 on a plain reply gives FrameOverhead + 3, and length byte 2
        // on a block read gives FrameOverhead + 128.
        if (count >= 10)
            expected = FrameOverhead + collected[LengthPos] * (blockRead ? BlockSize : 1);
        const bool complete = count >= expected;

        const qint64 elapsed = clock.elapsed();
        // The time-out is tested before completion, so a frame completed in the same pass after
        // the time-out is rejected.
        if (elapsed > timeoutMs) {
            if (m_messageLevel >= TraceLevel)
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("%1: Timeout - timeout %2").arg(elapsed).arg(timeoutMs);
            reason = "Invalid due to timeout";
            break;
        }
        if (mismatch) {
            reason = "Invalid due to mismatch";
            break;
        }
        if (complete)
            break;
    }

    if (reason) {
        qDebug().noquote() << QLatin1String(reason);
        m_complete = false;
        return false;
    }
    // expected never exceeds BufferSize here: a longer announcement cannot complete within the
    // collection capacity and ends by time-out.
    if (m_messageLevel >= TraceLevel)
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Rcvd %1, Length %2")
                   .arg(KelTrace::bytesText(reinterpret_cast<const char *>(collected), expected))
                   .arg(expected);
    // Bytes beyond the expected frame are dropped.
    std::memcpy(m_reply, collected, size_t(std::min(expected, BufferSize)));
    m_complete = true;
    return true;
}

bool KelReplyFrame::IsHeaderValid() const
{
    return m_reply[0] == 0xAC && m_reply[1] == 'K' && m_reply[2] == 'e' && m_reply[3] == 'l';
}

int KelReplyFrame::DataLength() const
{
    return m_reply[LengthPos] * (isBlockReadCommand(m_reply[CommandPos]) ? BlockSize : 1);
}

bool KelReplyFrame::IsChecksumValid() const
{
    const int end = DataPos + DataLength();
    // The checksum byte sits at end, so an end at or beyond BufferSize has no checksum in the
    // buffer.
    if (end >= BufferSize)
        return false;
    unsigned char sum = 0;
    // The XOR of every byte before the checksum must equal the checksum byte.
    for (int i = 0; i < end; ++i)
        sum ^= m_reply[i];
    return sum == m_reply[end];
}

unsigned char KelReplyFrame::StatusCode() const
{
    // This also returns 0 for an invalid frame or a data reply, and 0 is the code for "No error".
    return IsValid() && IsStatusMessage() ? m_reply[DataPos] : 0;
}

void KelReplyFrame::CopyData(unsigned char *destination) const
{
    std::memcpy(destination, m_reply + DataPos,
                size_t(std::min(DataLength(), BufferSize - DataPos)));
}

unsigned int KelReplyFrame::address24() const
{
    // Bytes 6-8 hold the address high byte first, in the order the command frame sends it.
    return (unsigned(m_reply[6]) << 16) | (unsigned(m_reply[7]) << 8) | m_reply[8];
}

QString KelReplyFrame::StatusText() const
{
    if (!IsValid())
        return QStringLiteral("Invalid message.");
    if (!IsStatusMessage())
        return QStringLiteral("Data Message: Valid data returned");
    for (const StatusEntry &entry : StatusTexts) {
        if (entry.code == m_reply[DataPos])
            return QString::fromLatin1(entry.text);
    }
    // Any code not in the table, such as 3, gives this text.
    return QStringLiteral("Status Message: Unknown message.");
}
