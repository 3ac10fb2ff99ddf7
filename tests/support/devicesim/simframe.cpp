/*
 * Encodes frames byte by byte, computes their XOR checksum, rebuilds the 26-bit address from the
 * command's extension bits and recognises block-read commands.
 */
#include "simframe.h"

std::uint32_t SimFrame::fullAddress() const
{
    // Example: command 0xC5 with address bytes 0x123456 sets bits 24 and 25, giving 0x3123456.
    std::uint32_t address = address24 & 0xFFFFFFu;
    if (command & 0x40)
        address |= 1u << 24;
    if (command & 0x80)
        address |= 1u << 25;
    return address;
}

std::uint8_t SimFrame::checksumOf(const char *bytes, int count)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum ^= static_cast<std::uint8_t>(bytes[i]);
    return sum;
}

QByteArray SimFrame::encode(std::uint8_t deviceId, std::uint8_t command, std::uint32_t address24,
                            std::uint8_t length, const QByteArray &data)
{
    QByteArray out;
    out.reserve(Overhead + data.size());
    out.append(char(StartByte));
    out.append("Kel", 3);
    out.append(char(deviceId));
    out.append(char(command));
    out.append(char((address24 >> 16) & 0xFF));
    out.append(char((address24 >> 8) & 0xFF));
    out.append(char(address24 & 0xFF));
    out.append(char(length));
    out.append(data);
    // The checksum covers the start byte through the last data byte, so XOR-ing a whole frame,
    // checksum included, gives zero.
    out.append(char(checksumOf(out.constData(), out.size())));
    return out;
}

bool SimFrame::isBlockReadCommand(std::uint8_t command)
{
    // The extension bits are masked off first, so 0x51 (17 with bit 24 set) also counts as a block
    // read.
    switch (command & 0x3F) {
    case 17:
    case 19:
    case 21:
    case 29:
        return true;
    default:
        return false;
    }
}
