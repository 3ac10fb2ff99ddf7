#pragma once

#include <cstdint>

// The program's one source of pseudo-random numbers: initialisation vectors, payload seeds and
// diagnostic-log offsets all come from here. It is a 15-bit generator (0..32767) with a fixed
// start, so runs are repeatable, and it is safe to call from any thread. The 15-bit range matters:
// callers scale its values with formulas such as x * 255 / 32767.

namespace VyRandom {

constexpr int Max = 32767;

// The next value, 0..Max.
int next();

// Restarts the sequence; the program starts as if seed(1) had been called.
void seed(std::uint32_t value);

} // namespace VyRandom
