/*
 * Keeps the fields of one command frame, which Build overwrites for each transaction. bytes()
 * serialises them with an XOR checksum, and Send logs the frame and writes it to the port.
 */
#include "kelcommandframe.h"

#include "core/detaillogging.h"
#include "device/keltrace.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {
// How long Send waits for the frame to leave the port.
constexpr int WriteWaitMs = 50;
// Frames are logged only when the message level is 2 or higher.
constexpr int TraceLevel = 2;
} // namespace

KelCommandFrame::KelCommandFrame() : m_header {0xAC, 'K', 'e', 'l'} { }

void KelCommandFrame::Build(unsigned char deviceId, unsigned char command,
                            unsigned char addressHigh, unsigned char addressMiddle,
                            unsigned char addressLow, unsigned char length,
                            const unsigned char *data)
{
    m_deviceId = deviceId;
    m_command = command;
    m_addressHigh = addressHigh;
    m_addressMiddle = addressMiddle;
    m_addressLow = addressLow;
    m_length = length;
    // At most 64 data bytes are copied. With null data, the data left by the previous Build stays
    // in place.
    if (data)
        std::memcpy(m_data, data, std::min<int>(length, DataCapacity));
    m_built = true;
}

QByteArray KelCommandFrame::bytes() const
{
    QByteArray out;
    out.reserve(FrameCapacity);
    out.append(reinterpret_cast<const char *>(m_header), 4);
    out.append(char(m_deviceId));
    out.append(char(m_command));
    out.append(char(m_addressHigh));
    out.append(char(m_addressMiddle));
    out.append(char(m_addressLow));
    out.append(char(m_length));
    // Only commands with bit 0 clear (writes, presence, identify) carry data.
    if (!(m_command & 0x01))
        out.append(reinterpret_cast<const char *>(m_data), std::min<int>(m_length, DataCapacity));
    // The XOR includes the header bytes; for example, bytes 0x01 and 0x03 alone would give 0x02.
    unsigned char sum = 0;
    for (char c : qAsConst(out))
        sum ^= static_cast<unsigned char>(c);
    out.append(char(sum));
    return out;
}

void KelCommandFrame::Send(QIODevice *port)
{
    const QByteArray frame = bytes();
    if (m_messageLevel >= TraceLevel)
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Sent %1, Length %2")
                   .arg(KelTrace::bytesText(frame.constData(), frame.size()))
                   .arg(frame.size());
    // The frame is still logged without a port, but nothing is written.
    if (!port)
        return;
    port->write(frame);
    // Waits up to 50 ms for the frame to leave the port.
    port->waitForBytesWritten(WriteWaitMs);
}
