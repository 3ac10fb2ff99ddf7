/*
 * Makes a simulated device's reply to each request frame from a fuzz input. Each reply reads one
 * step byte that picks its shape: a matching reply, a status, a matching reply with one field
 * changed, a broken checksum, raw bytes, or the previous reply again. Further bytes are read as
 * data. Every public entry takes the same mutex over the input, the previous reply and the
 * exchange log. isDataReplyFor and isStatusReplyFor judge a reply against its request, and
 * exchanges() returns each request with its reply in order.
 */
#include "tests/support/fuzzing/replyscript.h"

#include <QtGlobal>

namespace {

constexpr quint8 BridgeId = 0xB8;
constexpr quint8 IdentifyBridgeCommand = 12;
constexpr int BridgeDetailsLength = 2;
constexpr int MaxBlocks = 32;
constexpr int LengthPos = 9;
constexpr int CommandPos = 5;

enum Shape {
    Belonging,
    Status = 8,
    OtherDevice,
    OtherCommand,
    OtherAddress,
    OtherLength,
    BadChecksum,
    Raw,
    Again,
    ShapeCount
};

quint8 at(const QByteArray &frame, int i)
{
    return quint8(frame.at(i));
}

// The data length a frame with this command and length byte carries.
int dataLength(quint8 command, quint8 length)
{
    // Block reads count their length byte in blocks of SimFrame::BlockSize, and other commands
    // count it in bytes.
    return length * (SimFrame::isBlockReadCommand(command) ? SimFrame::BlockSize : 1);
}

// A length byte that keeps the frame within what a reply can be.
quint8 boundedLength(quint8 command, quint8 length)
{
    // For block reads the length is taken modulo 33, so it lies in 0..32 blocks (for example, 40
    // gives 7).
    return SimFrame::isBlockReadCommand(command) ? quint8(length % (MaxBlocks + 1)) : length;
}

QByteArray statusReply(quint8 deviceId, quint32 address24, quint8 code)
{
    // A status is command 0 with one data byte, the code.
    return SimFrame::encode(deviceId, 0, address24, 1, QByteArray(1, char(code)));
}

bool isValidFrame(const QByteArray &reply)
{
    // Checks the start byte and the "Kel" signature at bytes 1..3, then the total size that the
    // command and length byte imply, then the last byte as the checksum of all bytes before it.
    if (reply.size() < SimFrame::Overhead || at(reply, 0) != SimFrame::StartByte
        || reply.mid(1, 3) != "Kel") {
        return false;
    }
    const int size = SimFrame::Overhead + dataLength(at(reply, CommandPos), at(reply, LengthPos));
    return reply.size() == size
        && SimFrame::checksumOf(reply.constData(), size - 1) == at(reply, size - 1);
}

quint32 address24Of(const QByteArray &reply)
{
    // The address is 24 bits, most significant byte first, at bytes 6..8.
    return quint32(at(reply, 6)) << 16 | quint32(at(reply, 7)) << 8 | at(reply, 8);
}

} // namespace

void ReplyScript::reset(const QByteArray &script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Restarts reading from the front and drops the previous reply, so a repeat step then falls
    // back to a matching reply.
    m_input = FuzzBytes(script);
    m_previous.clear();
    m_exchanges.clear();
}

bool ReplyScript::exhausted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_input.atEnd();
}

std::vector<ReplyScript::Exchange> ReplyScript::exchanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exchanges;
}

QByteArray ReplyScript::answer(const SimFrame &request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QByteArray reply = makeReply(request);
    m_exchanges.push_back({request, reply});
    m_previous = reply;
    return reply;
}

bool ReplyScript::isRead(const SimFrame &request)
{
    return (request.command & 0x01) != 0;
}

int ReplyScript::requestedLength(const SimFrame &request)
{
    return dataLength(request.command, request.length);
}

QByteArray ReplyScript::belonging(const SimFrame &request)
{
    if (request.deviceId == BridgeId && request.baseCommand() == IdentifyBridgeCommand) {
        // Bridge details are padded with zeros when the input runs short.
        QByteArray details = m_input.take(BridgeDetailsLength);
        details = details.leftJustified(BridgeDetailsLength, '\0');
        return SimFrame::encode(BridgeId, request.command, request.address24, BridgeDetailsLength,
                                details);
    }
    if (!isRead(request))
        return statusReply(request.deviceId, request.address24, StatusOk);
    const quint8 length = boundedLength(request.command, request.length);
    QByteArray data = m_input.take(dataLength(request.command, length));
    // Data is padded with 0xFF, erased memory, when the input runs short.
    data = data.leftJustified(dataLength(request.command, length), char(0xFF));
    return SimFrame::encode(request.deviceId, request.command, request.address24, length, data);
}

QByteArray ReplyScript::makeReply(const SimFrame &request)
{
    if (m_input.atEnd()) {
        // Reads get erased memory, everything else "device not found": a unit that is not there
        // stays away, and one that is costs a single exchange per read, not three failed tries.
        if (!isRead(request))
            return statusReply(request.deviceId, request.address24, StatusDeviceNotFound);
        const quint8 length = boundedLength(request.command, request.length);
        return SimFrame::encode(request.deviceId, request.command, request.address24, length,
                                QByteArray(dataLength(request.command, length), char(0xFF)));
    }
    const quint8 step = m_input.byte();
    // The high nibble varies the changed field; never zero, so the field really changes.
    const quint8 change = quint8((step >> 4) | 1);
    // Low nibbles 0..7 all give a matching reply. The values 8..15 pick a shape, and 15 falls to
    // the default, the repeat. ShapeCount is never chosen.
    const int shape = (step & 0x0F) < Status ? Belonging : (step & 0x0F);
    switch (shape) {
    case Belonging:
        return belonging(request);
    case Status: {
        const quint8 code = m_input.byte();
        // One flag bit decides whether the status seems to come from the bridge instead.
        const quint8 from = m_input.flag() ? BridgeId : request.deviceId;
        return statusReply(from, request.address24, code);
    }
    case OtherDevice:
    case OtherCommand:
    case OtherAddress:
    case OtherLength: {
        QByteArray reply = belonging(request);
        // The fields are read back from the matching reply, which for a write request is a status
        // frame.
        quint8 device = at(reply, 4);
        quint8 command = at(reply, CommandPos);
        quint32 address = address24Of(reply);
        quint8 length = at(reply, LengthPos);
        QByteArray data = dataOf(reply);
        if (shape == OtherDevice)
            device ^= change;
        else if (shape == OtherCommand)
            command ^= change;
        else if (shape == OtherAddress)
            address ^= quint32(change) << (8 * m_input.below(3));
        else
            length = quint8(length + change);
        // A changed command can switch between block and byte lengths, so the length is bounded
        // again and the data is cut or 0xFF-padded to fit.
        length = boundedLength(command, length);
        data = data.leftJustified(dataLength(command, length), char(0xFF), true);
        return SimFrame::encode(device, command, address & 0xFFFFFF, length, data);
    }
    case BadChecksum: {
        QByteArray reply = belonging(request);
        // The XOR with a nonzero change makes the checksum always wrong.
        reply[reply.size() - 1] = char(at(reply, reply.size() - 1) ^ change);
        return reply;
    }
    case Raw: {
        const quint8 device = m_input.byte();
        const quint8 command = m_input.byte();
        // Four input bytes are read, and the top one is dropped.
        const quint32 address = m_input.u32() & 0xFFFFFF;
        const quint8 length = boundedLength(command, m_input.byte());
        QByteArray data = m_input.take(dataLength(command, length));
        data = data.leftJustified(dataLength(command, length), '\0');
        QByteArray reply = SimFrame::encode(device, command, address, length, data);
        // A broken signature ends the reply's reading at once.
        const quint8 signature = m_input.byte();
        if (signature & 0x80)
            reply[signature & 0x03] = char(at(reply, signature & 0x03) ^ 0x20);
        return reply;
    }
    default:
        // The first reply after a reset has no previous one, so a matching reply is given instead.
        return m_previous.isEmpty() ? belonging(request) : m_previous;
    }
}

bool ReplyScript::isDataReplyFor(const SimFrame &request, const QByteArray &reply)
{
    // Command 0 marks a status. A data reply must echo the device, command and address and carry
    // exactly the requested data length.
    return isValidFrame(reply) && at(reply, CommandPos) != 0 && at(reply, 4) == request.deviceId
        && at(reply, CommandPos) == request.command && address24Of(reply) == request.address24
        && dataLength(at(reply, CommandPos), at(reply, LengthPos)) == requestedLength(request);
}

bool ReplyScript::isStatusReplyFor(const SimFrame &request, const QByteArray &reply)
{
    // A status may come from the device or from the bridge, and it must carry exactly one data
    // byte.
    return isValidFrame(reply) && at(reply, CommandPos) == 0 && at(reply, LengthPos) == 1
        && (at(reply, 4) == request.deviceId || at(reply, 4) == BridgeId)
        && address24Of(reply) == request.address24;
}

QByteArray ReplyScript::dataOf(const QByteArray &reply)
{
    if (reply.size() < SimFrame::Overhead)
        return {};
    // The data lies between the header and the trailing checksum.
    return reply.mid(SimFrame::HeaderSize, reply.size() - SimFrame::Overhead);
}
