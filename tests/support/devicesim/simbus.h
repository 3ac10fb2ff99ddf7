#pragma once

#include "simframe.h"
#include "simmemory.h"

#include <QByteArray>
#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// The rebreather's internal bus behind the Bridge: which devices answer, their memories, and how
// each command frame is answered. The reply layout is this model's own choice where the wire
// format leaves it open: a data reply echoes the command, address and length of the request; a
// status reply carries one status byte, the request's address, and the id of whoever raised the
// status (the addressed device, or the Bridge for line-level and absent-device errors).
class SimBus
{
public:
    enum DeviceId : std::uint8_t {
        Rtc = 0xA2,
        MonoDisplay = 0xB0,
        C1 = 0xB2,
        C2 = 0xB4,
        Co2Sensor = 0xB6,
        Bridge = 0xB8,
        ColourDisplay = 0xBC,
        TestProcessor = 0xBE,
    };
    enum MemoryKind { Flash = 1, Eeprom = 2, Ram = 3, Config = 4, Buffer = 5, Profile = 6 };
    enum Status : std::uint8_t {
        StatusOk = 0,
        StatusChecksum = 1,
        StatusCommandInvalid = 2,
        StatusLengthInvalid = 4,
        StatusTimeout = 8,
        StatusDeviceNotFound = 16,
        StatusI2cError = 32,
        StatusI2cChecksum = 64,
        StatusFailed = 128,
    };
    // What the Bridge answers to the identify command: a plain serial bridge rejects the command
    // with status 2, the others send their kind and version.
    enum BridgeKind {
        PlainSerialBridge = -1,
        SerialBridge = 0,
        BluetoothBridge = 1,
        BluetoothHandset = 2,
        UsbHandset = 3
    };
    static constexpr int MaxBlocks = 32;

    SimBus();

    void setBridgeIdentity(int kind, int version);
    int bridgeKind() const { return m_bridgeKind; }
    // A lost Bridge answers nothing at all.
    void setBridgeLost(bool lost) { m_bridgeLost = lost; }
    bool isBridgeLost() const { return m_bridgeLost; }

    void setPresent(std::uint8_t deviceId, bool present);
    bool isPresent(std::uint8_t deviceId) const;

    // Memory access for tests; no bounds are checked here.
    QByteArray peek(std::uint8_t deviceId, int kind, std::uint32_t address, int length) const;
    void poke(std::uint8_t deviceId, int kind, std::uint32_t address, const QByteArray &bytes);
    // Writes into [first, last] are acknowledged with status 0 and forgotten.
    void ignoreWrites(std::uint8_t deviceId, int kind, std::uint32_t first, std::uint32_t last);
    int writesApplied() const { return m_writesApplied; }

    // The real-time clock (0xA2) keeps time from `start` on: its seven BCD registers at buffer
    // addresses 2-8 read the running time, and a write to them sets it. An invalid `start`
    // stops the clock, and the registers read as plain memory again.
    void setRtc(const QDateTime &start);
    QDateTime rtcNow() const;
    // Where the clock takes the passing of time from (the steady clock unless a test steps its
    // own); set it before setRtc.
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
    void setTimeSource(TimeSource now) { m_now = std::move(now); }
    // The clock's time-not-valid flag, bit 7 of the seconds register, as after a power loss. A
    // write of the registers takes the flag from the seconds byte written.
    void setRtcInvalid(bool invalid) { m_rtcInvalid = invalid; }
    bool isRtcInvalid() const { return m_rtcInvalid; }
    static constexpr std::uint32_t RtcRegisters = 2;
    static constexpr int RtcRegisterCount = 7;

    // Strict flash for the colour display's program flash and SPI memory: a write erases the row
    // (128 bytes) or sector (4 KiB) it starts, and otherwise only clears bits, so a page written
    // without its row head or sector start does not read back as written.
    void setStrictFlash(bool strict) { m_strictFlash = strict; }
    static constexpr std::uint32_t FlashRowSize = 128;
    static constexpr std::uint32_t SpiSectorSize = 0x1000;

    // Whether the CO2 sensor follows the bootloader command (on by default); its mode word lies at
    // flash Co2ModeAddress.
    void setCo2BootloaderCommand(bool follows) { m_co2Bootloader = follows; }
    static constexpr std::uint32_t Co2ModeAddress = 0x3FFFFE;

    // True when [address, address + length) lies inside one range of that device's memory kind.
    static bool inBounds(std::uint8_t deviceId, int kind, std::uint32_t address, int length);

    // The reply to one command frame; empty when nobody answers.
    QByteArray answer(const SimFrame &request);

    // Builds a status reply to a request.
    static QByteArray statusReply(std::uint8_t from, const SimFrame &request, std::uint8_t status);

private:
    struct IgnoredRange
    {
        std::uint8_t deviceId;
        int kind;
        std::uint32_t first;
        std::uint32_t last;
    };

    QByteArray answerBridge(const SimFrame &request);
    QByteArray answerRead(const SimFrame &request, int kind, int length);
    QByteArray answerWrite(const SimFrame &request, int kind);
    bool isIgnored(std::uint8_t deviceId, int kind, std::uint32_t address, int length) const;

    static std::uint32_t key(std::uint8_t deviceId, int kind) { return (deviceId << 8) | kind; }

    void followBootloaderCommand(std::uint32_t address, const QByteArray &data);
    void programFlash(int kind, std::uint32_t address, const QByteArray &data);
    QByteArray rtcRegisters() const;
    void overlayRtc(std::uint32_t address, QByteArray *bytes) const;
    void writeRtc(std::uint32_t address, const QByteArray &bytes);

    TimeSource m_now = [] { return std::chrono::steady_clock::now(); };
    QDateTime m_rtcBase;
    std::chrono::steady_clock::time_point m_rtcSetAt;
    bool m_rtcInvalid = false;
    int m_bridgeKind = UsbHandset;
    int m_bridgeVersion = 1;
    bool m_bridgeLost = false;
    std::set<std::uint8_t> m_present;
    std::map<std::uint32_t, SimMemory> m_memories;
    std::vector<IgnoredRange> m_ignored;
    int m_writesApplied = 0;
    bool m_co2Bootloader = true;
    bool m_strictFlash = false;
    bool m_co2Unlocked = false;
};
