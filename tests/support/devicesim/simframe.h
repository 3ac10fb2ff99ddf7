#pragma once

#include <QByteArray>

#include <cstdint>

// One frame on the rebreather's serial line as the device side sees it. The layout is the same in
// both directions: 0xAC "Kel", device id, command, three address bytes (bits 23-0, most significant
// first), a length byte, the data, and an XOR checksum of everything before it.
struct SimFrame
{
    static constexpr int Overhead = 11;
    static constexpr int HeaderSize = 10;
    static constexpr int MaxWriteData = 64;
    static constexpr int BlockSize = 64;
    static constexpr std::uint8_t StartByte = 0xAC;

    std::uint8_t deviceId = 0;
    std::uint8_t command = 0;
    std::uint32_t address24 = 0; // the three address bytes only
    std::uint8_t length = 0;
    QByteArray data;
    bool checksumOk = false;
    QByteArray raw; // the frame exactly as it arrived

    // The command without the address-extension bits 0x40 (bit 24) and 0x80 (bit 25).
    std::uint8_t baseCommand() const { return command & 0x3F; }
    // The full 26-bit address: the extension bits of the command added to the three bytes.
    std::uint32_t fullAddress() const;

    // Builds a frame's bytes with its checksum.
    static QByteArray encode(std::uint8_t deviceId, std::uint8_t command, std::uint32_t address24,
                             std::uint8_t length, const QByteArray &data = {});
    static std::uint8_t checksumOf(const char *bytes, int count);
    // Block reads (17, 19, 21, 29 with any address bits) count their length in 64-byte blocks.
    static bool isBlockReadCommand(std::uint8_t command);
};
