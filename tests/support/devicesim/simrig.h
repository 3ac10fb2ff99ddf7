#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

class DeviceSimulator;

// What one unit (a display or a controller) shows of itself in its memories: the serial number
// and hardware configuration in its first system-information block, the owner's details in the
// next, the code-version and bootloader blocks in flash, and the code-validity marker at EEPROM
// address 0.
struct SimUnit
{
    QString serialNumber = QStringLiteral("12A345678901"); // 12 characters at bytes 22-33
    std::uint8_t hardwareConfig = 1;
    QString userName = QStringLiteral("Simulated Diver");
    QString telephoneNumber = QStringLiteral("0123 456789");
    QString postCode = QStringLiteral("AB1 2CD");
    QDate codeDate = QDate(2023, 6, 14);
    // Bytes 3-7 of the code-version block; bytes 5-7 read as decimal pairs give the version
    // number (07.00.03 is the colour display's newer logging).
    std::array<std::uint8_t, 5> codeVersion = {0x01, 0x00, 0x07, 0x00, 0x03};
    QDate bootloaderDate = QDate(2020, 1, 20);
    std::array<std::uint8_t, 5> bootloaderVersion = {0x0B, 0x00, 0x03, 0x00, 0x01};
    std::uint8_t codeValidity = 0; // 15 or less: the code is valid
};

// Seeds a simulator with complete, consistent units, so that identification finds a rebreather
// as it would on a real one. The memory places are the simulator's own copy of the device
// layout, written down independently of the program's catalogue.
class SimRig
{
public:
    enum Kind { MonoRig, ColourRig };

    // Marks the unit present and writes its blocks.
    static void seedUnit(DeviceSimulator &simulator, std::uint8_t deviceId, const SimUnit &unit);
    // The display's own date-time in its EEPROM (system variables + 42).
    static void seedDisplayTime(DeviceSimulator &simulator, std::uint8_t displayId,
                                const QDateTime &time);
    // A display (mono or colour), both controllers and a running clock, all with one serial
    // number and code version.
    static void seedStandard(DeviceSimulator &simulator, Kind kind, const SimUnit &unit = {});

    // What the colour display's own code of the newer logging keeps in the display's SPI memory
    // (its Profile memory, above the 64 KiB log book): pictures and fonts from 0x10000, and the
    // log above them, from the log-data start that the services relocation block gives (a
    // little-endian word at flash 0x106C). Colour firmware made by the update-file generator is
    // laid out the same way, so uploading it writes no picture where a dive lies.
    static constexpr std::uint32_t ColourPicturesStart = 0x10000;
    static constexpr int ColourPicturesLength = 0x800;
    static constexpr std::uint32_t ColourLogDataStart = 0x100000;
    static constexpr std::uint32_t RelocatedStartAddress = 0x106C;
    static void seedColourCode(DeviceSimulator &simulator);
    // Where a colour display logs from: the relocated start its flash gives, or the start of the
    // log memory when the word is erased.
    static std::uint32_t colourLogDataStart(const DeviceSimulator &simulator);

    // The raw blocks, for tests that check what the program makes of them.
    static QByteArray systemInformationBlock(const SimUnit &unit);
    static QByteArray userInformationBlock(const SimUnit &unit);
    static QByteArray versionBlock(const QDate &date, const std::array<std::uint8_t, 5> &version,
                                   int size);
};
