#pragma once

// Display firmware versions (major * 1000000 + minor * 1000 + patch) that changed what the units
// log. A log's format follows from the version that wrote it.
namespace FirmwareVersions {

// The controller log layout: format 1 before the first threshold, 2 from it, 3 from the second.
constexpr int LoggingFormat2From = 7000003;
constexpr int LoggingFormat3From = 8002012;

// From this version the battery fuel gauge's records hold their words most significant byte
// first and each maximum before its minimum; before it, least significant byte first and each
// minimum before its maximum.
constexpr int BatteryGaugeBigEndianFrom = 8001027;

// The displays log the controllers' records from these versions on.
constexpr int ColourControllerLoggingFrom = 7001000;
constexpr int MonoControllerLoggingFrom = 6000027;

} // namespace FirmwareVersions
