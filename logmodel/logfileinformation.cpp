/*
 * Holds what a log keeps about its file: header texts, kind flags and a 32-byte copy of the
 * handset's Log Record. Setters and getters store the texts and flags as given. The Log Record
 * readers decode big-endian fields from fixed offsets of the copy, but only while a copy is
 * present and its first byte is 0x70; otherwise they answer -1, -1.0 or a cleared date.
 */
#include "logmodel/logfileinformation.h"

#include <cstring>

namespace {

constexpr unsigned char LogRecordType = 0x70;
constexpr int UnsetWord = 0xFFFF;

// Byte offsets inside the Log Record.
constexpr int DiveNumberOffset = 1;
constexpr int SequenceOffset = 3;
constexpr int DateTimeOffset = 4;
constexpr int DiveTimeOffset = 18;
constexpr int MaxDepthOffset = 20;

} // namespace

LogFileInformation::LogFileInformation() = default;

LogFileInformation::~LogFileInformation() = default;

// Assigning a default-constructed object resets every field to its initializer, including the
// image and the presence flag.
void LogFileInformation::clear()
{
    *this = LogFileInformation();
}

bool LogFileInformation::setLogRecordImage(const char *bytes)
{
    if (!bytes)
        return false;
    // Always reads exactly LogRecordSize (32) bytes, so the caller must pass at least that many.
    std::memcpy(m_logRecord.data(), bytes, LogRecordSize);
    m_hasLogRecord = true;
    return true;
}

bool LogFileInformation::logRecordUsable() const
{
    return m_hasLogRecord && m_logRecord[0] == LogRecordType;
}

int LogFileInformation::logRecordWord(int offset) const
{
    // Big-endian: bytes 0x01 0x2C give 300. The highest offset read is 21, inside the 32-byte
    // image.
    return (m_logRecord[offset] << 8) | m_logRecord[offset + 1];
}

int LogFileInformation::logRecordNumberA() const
{
    return logRecordUsable() ? logRecordWord(DiveNumberOffset) : -1;
}

int LogFileInformation::logRecordByte3() const
{
    return logRecordUsable() ? m_logRecord[SequenceOffset] : -1;
}

int LogFileInformation::logRecordNumberB() const
{
    if (!logRecordUsable())
        return -1;
    const int value = logRecordWord(DiveTimeOffset);
    return value == UnsetWord ? -1 : value;
}

double LogFileInformation::logRecordMaxDepth() const
{
    if (!logRecordUsable())
        return -1.0;
    const int value = logRecordWord(MaxDepthOffset);
    // A stored 1234 gives 12.34 metres.
    return value == UnsetWord ? -1.0 : value / 100.0;
}

void LogFileInformation::logRecordDateTime(LogDateTime &out) const
{
    if (!logRecordUsable()) {
        out.clear();
        return;
    }
    const unsigned char *b = m_logRecord.data() + DateTimeOffset;
    // Passes the three date bytes in reverse order and the three time bytes in order.
    out.set(b[2], b[1], b[0], b[3], b[4], b[5]);
}
