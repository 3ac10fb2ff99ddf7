#pragma once

// How the CO2 sensor is switched into its bootloader before new code is written: an unlock byte
// and then a command word into its buffer memory; in the bootloader its mode word (catalogue item
// 16) reads as the signature. The values are this program's own, shared with the simulated sensor.
namespace Co2Bootloader {

constexpr unsigned char UnlockValue = 0xA5;
constexpr unsigned int UnlockAddress = 0x7F;
constexpr char CommandWord[] = "BOOT";
constexpr int CommandLength = 4;
constexpr unsigned int CommandAddress = 0x40;
constexpr int ModeItem = 16;
constexpr int ModeSignature = 138;
// Mode word bytes a sensor in its bootloader reads (0x11 x 8 | 0x40 >> 5 = 138).
constexpr unsigned char ModeBytes[2] = {0x40, 0x11};

inline bool isBootloaderMode(const unsigned char mode[2])
{
    return ((mode[1] * 8) | (mode[0] >> 5)) == ModeSignature;
}

} // namespace Co2Bootloader
