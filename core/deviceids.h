#pragma once

// The bus addresses of the units of a rebreather and of the PC bridge: the id of every command
// frame and the key of every per-unit table.
namespace DeviceIds {

constexpr unsigned char Rtc = 0xA2;
constexpr unsigned char MonoDisplay = 0xB0;
constexpr unsigned char Controller1 = 0xB2;
constexpr unsigned char Controller2 = 0xB4;
constexpr unsigned char Co2Sensor = 0xB6;
constexpr unsigned char Bridge = 0xB8;
constexpr unsigned char ColourDisplay = 0xBC;
constexpr unsigned char Ate = 0xBE;

} // namespace DeviceIds
