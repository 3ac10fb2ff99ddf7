#pragma once

#include "core/deviceids.h"

// The code-validity mark of a unit: one byte at EEPROM address 0 that an upload sets while it
// replaces the unit's code and sets to "end of programming" only once all of it is written.
namespace CodeValidity {

constexpr unsigned char EepromMemory = 2;
constexpr unsigned int Address = 0;
// The mark of complete code: the colour display's, and every other unit's.
constexpr unsigned char ColourEndOfProgramming = 0x08;
constexpr unsigned char EndOfProgramming = 0x00;

constexpr unsigned char endOfProgramming(int deviceId)
{
    return deviceId == DeviceIds::ColourDisplay ? ColourEndOfProgramming : EndOfProgramming;
}

} // namespace CodeValidity
