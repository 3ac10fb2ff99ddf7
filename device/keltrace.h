#pragma once

#include <QString>

// Small text forms shared by the serial traces.
namespace KelTrace {

// Every byte as upper-case hexadecimal without leading zeros, separated by single blanks.
QString bytesText(const char *bytes, int count);
// A value as upper-case hexadecimal, zero-padded to `width` digits.
QString hex(unsigned value, int width);

} // namespace KelTrace
