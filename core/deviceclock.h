#pragma once

// The units' free-running counter (FRC) counts this often a second; log lines carry it as their
// time base.
namespace DeviceClock {

constexpr double TicksPerSecond = 4096.0;

} // namespace DeviceClock
