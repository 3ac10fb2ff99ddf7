/*
 * Holds one read request for device memory (type, device, memory kind, start, length and a zeroed
 * buffer) and works out how many block and single reads it takes. Set allocates the buffer, Fill
 * and SetByte write into it, and FreeData drops it; without a buffer, GetTarget and PlanTransfer
 * report false. PlanTransfer splits display log data that reaches ProfileMemoryEnd into two runs
 * and counts each one with planRun. MemoryRegionTypeName and Describe give the text for the
 * diagnostic log.
 */
#include "core/memoryregionrequest.h"

#include "core/helpers.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {

struct RegionTypeName
{
    int type;
    const char *name;
};

// Searched front to back; the first entry with a matching type gives the name.
constexpr RegionTypeName RegionTypeNames[] = {
    {MemoryRegionDisplaySysInfo, "Display Sys Info - Magic Number"},
    {MemoryRegionDisplayCodeVersion, "Display Code Version"},
    {MemoryRegionDisplaySysVars, "Display Sys Vars"},
    {MemoryRegionDisplaySysVarsExtended, "Display Sys Vars Extended"},
    {MemoryRegionDisplayLogBook, "Display Log Book"},
    {MemoryRegionDisplayLogBookEeprom, "Display Log Book EEPROM"},
    {MemoryRegionDisplayLogData, "Display Log Data"},
    {MemoryRegionC1SysInfo, "C1 Sys Info - Magic Number"},
    {MemoryRegionC1CodeVersion, "C1 Code Version"},
    {MemoryRegionC1SysVars, "C1 Sys Vars"},
    {MemoryRegionC1LogData, "C1 Log Data"},
    {MemoryRegionC2SysInfo, "C2 Sys Info - Magic Number"},
    {MemoryRegionC2CodeVersion, "C2 Code Version"},
    {MemoryRegionC2SysVars, "C2 Sys Vars"},
    {MemoryRegionC2LogData, "C2 Log Data"},
    {MemoryRegionDisplayBootLoaderVersion, "Display Boot Loader Version"},
    {MemoryRegionC1BootLoaderVersion, "C1 Boot Loader Version"},
    {MemoryRegionC2BootLoaderVersion, "C2 Boot Loader Version"},
};

// Collects counts across both runs of a split area.
struct ReadCounts
{
    int block = 0;
    int single = 0;
};

// Adds the reads of one contiguous run of `n` bytes.
void planRun(qint64 n, bool useBlockReads, ReadCounts &counts)
{
    constexpr qint64 block = MemoryRegionRequest::BlockReadSize;
    constexpr qint64 single = MemoryRegionRequest::SingleReadSize;
    if (n <= 0)
        return;
    // Example with block reads: n = 5000 gives 2 block reads of 2048 bytes, leaving 904. That is
    // above 64, so one more block read covers 896 bytes, and 8 bytes are left for one single read:
    // 3 block reads and 1 single read. A rest of exactly 64 goes as a single read.
    if (useBlockReads) {
        counts.block += int(n / block);
        n %= block;
        // A rest above one single read goes as one block read of its whole 64-byte blocks.
        if (n > single) {
            ++counts.block;
            n %= single;
        }
        if (n > 0)
            ++counts.single;
    } else {
        // Rounds up to whole single reads: 5000 bytes need 79 of them.
        counts.single += int((n + single - 1) / single);
    }
}

} // namespace

QString MemoryRegionTypeName(int requestType)
{
    for (const RegionTypeName &entry : RegionTypeNames) {
        if (entry.type == requestType)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Undefined");
}

MemoryRegionRequest::MemoryRegionRequest() = default;

MemoryRegionRequest::~MemoryRegionRequest() = default;

void MemoryRegionRequest::Set(int requestType, quint8 deviceId, quint8 memoryKind, int start,
                              int length)
{
    m_requestType = requestType;
    m_deviceId = deviceId;
    m_memoryKind = memoryKind;
    m_start = start;
    // A negative length becomes 0. The buffer then has no elements but is still allocated, so
    // GetTarget returns true.
    m_length = std::max(length, 0);
    // Zeroed rather than left undefined, so that a buffer handed on before it was read or
    // filled carries no stale heap contents.
    m_data = std::make_unique<unsigned char[]>(std::size_t(m_length));
}

unsigned char *MemoryRegionRequest::Data() const
{
    return m_data.get();
}

bool MemoryRegionRequest::GetTarget(quint8 &deviceId, int &memoryKind, int &start,
                                    int &length) const
{
    // memoryKind is widened from quint8 to int for the caller.
    if (!m_data)
        return false;
    deviceId = m_deviceId;
    memoryKind = m_memoryKind;
    start = m_start;
    length = m_length;
    return true;
}

void MemoryRegionRequest::ShrinkLength(int length)
{
    // The buffer keeps its size, so it still holds at least m_length bytes; Fill and SetByte then
    // stay within the shorter length.
    if (length >= 0 && length < m_length)
        m_length = length;
}

void MemoryRegionRequest::FreeData()
{
    m_data.reset();
}

void MemoryRegionRequest::Fill(quint8 value)
{
    if (m_data)
        std::memset(m_data.get(), value, std::size_t(m_length));
}

void MemoryRegionRequest::SetByte(quint8 value, int index)
{
    if (m_data && index >= 0 && index < m_length)
        m_data[std::size_t(index)] = value;
}

void MemoryRegionRequest::SetSkip(bool skip)
{
    m_skip = skip;
}

bool MemoryRegionRequest::IsSkipped() const
{
    return m_skip;
}

int MemoryRegionRequest::RequestType() const
{
    return m_requestType;
}

bool MemoryRegionRequest::PlanTransfer(bool useBlockReads, int &reads, int &blockReads,
                                       int &singleReads) const
{
    reads = blockReads = singleReads = 0;
    // A skipped request plans no reads even though its buffer is allocated.
    if (!m_data || m_skip)
        return false;

    // 64-bit sums: start + length may pass the end of int.
    const qint64 start = m_start;
    const qint64 end = start + m_length;
    qint64 firstRun = m_length;
    qint64 secondRun = 0;
    // Only display log data is split. For example, start 0x1FFF000 with length 0x2000 ends at
    // 0x2001000, giving runs of 0x1000 and 0x1000. An end exactly at ProfileMemoryEnd gives an
    // empty second run.
    if (m_requestType == MemoryRegionDisplayLogData && end >= ProfileMemoryEnd) {
        firstRun = ProfileMemoryEnd - start;
        secondRun = end - ProfileMemoryEnd;
    }
    // A start at or beyond ProfileMemoryEnd, or a zero length, returns true with all counts 0, and
    // the second run is not planned.
    if (firstRun <= 0)
        return true;

    ReadCounts counts;
    planRun(firstRun, useBlockReads, counts);
    planRun(secondRun, useBlockReads, counts);
    blockReads = counts.block;
    singleReads = counts.single;
    reads = blockReads + singleReads;
    return true;
}

QString MemoryRegionRequest::Describe() const
{
    // Start and length are widened to 64 bits and written as hex, with 8 passed to ToHex as the
    // width.
    return QStringLiteral("%1, %2, Memory %3, Start 0x%4, Length 0x%5")
        .arg(MemoryRegionTypeName(m_requestType), DeviceIdName(m_deviceId),
             MemoryKindName(m_memoryKind), ToHex(quint64(qint64(m_start)), 8),
             ToHex(quint64(qint64(m_length)), 8));
}

bool MemoryRegionRequest::IsDisplayCodeVersion() const
{
    return m_requestType == MemoryRegionDisplayCodeVersion;
}

bool MemoryRegionRequest::IsDisplayLogBook() const
{
    return m_requestType == MemoryRegionDisplayLogBook;
}

bool MemoryRegionRequest::IsDisplayLogData() const
{
    return m_requestType == MemoryRegionDisplayLogData;
}

bool MemoryRegionRequest::IsControllerLogData() const
{
    // True for the log data of either controller, C1 or C2.
    return m_requestType == MemoryRegionC1LogData || m_requestType == MemoryRegionC2LogData;
}
