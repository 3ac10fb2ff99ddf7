#pragma once

#include <QtGlobal>

// The address model of the colour display's log-data ring in its Profile memory, in one place for
// the download and for the simulated display that tests download from.
//
// The display counts log-data addresses upwards without end (the logging pointer and the
// addresses in its log book). An address is placed in memory by its low 25 bits. The ring runs
// from the log-data start to the end of the 32 MiB Profile memory; when writing passes that end
// it goes on at the log-data start of the next lap, so the addresses of each lap below the
// log-data start are never used. Bytes are stored scrambled by their placed address modulo 2048
// (the scrambler's table size); the log-data start lies on a 2048-byte boundary, so a region read
// across the end keeps counting its keystream positions from its own start.
namespace LogDataRing {

constexpr quint32 MemoryEnd = 0x2000000;
constexpr quint32 AddressMask = MemoryEnd - 1;
constexpr quint32 DefaultStart = 0x10000;
constexpr quint32 StartAlignment = 2048;
constexpr quint32 RowSize = 32;

// Where an address lies in the Profile memory.
constexpr quint32 place(quint32 address)
{
    return address & AddressMask;
}

// A relocated log-data start is usable only inside the log memory and on a 2048-byte boundary.
constexpr bool isUsableStart(quint32 start, quint32 memoryFirst, quint32 memoryEnd)
{
    return start >= memoryFirst && start < memoryEnd && start % StartAlignment == 0;
}

// Bytes of the region from address `first` to address `last` (inclusive), both placed first: a
// region whose placed start is not above its placed end is contiguous; any other runs to the end
// of memory and on from the log-data start.
constexpr quint32 regionLength(quint32 first, quint32 last, quint32 start)
{
    const quint32 a = place(first);
    const quint32 b = place(last);
    return a <= b ? b - a + 1 : (MemoryEnd - a) + (b - start + 1);
}

// The address `bytes` further on than `address` (at most one ring's size), for a writer that
// moves through the ring: passing the end of memory skips the unused stretch below the start.
constexpr quint32 advance(quint32 address, quint32 bytes, quint32 start)
{
    return quint64(place(address)) + bytes >= MemoryEnd ? address + bytes + start : address + bytes;
}

} // namespace LogDataRing
