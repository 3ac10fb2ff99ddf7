/*
 * Keeps a device's address ranges in fixed slots per memory kind and its items in one fixed array
 * in adding order, refusing anything past the limits. All item getters share one linear search and
 * copy fields only on a hit.
 */
#include "core/devicerecord.h"

#include <limits>

namespace {

bool isKindSlot(int memoryKind)
{
    return memoryKind >= 0 && memoryKind < DeviceRecord::MemoryKindSlots;
}

} // namespace

DeviceRecord::DeviceRecord(const QString &name, int deviceId)
    : m_ranges(), m_items(), m_rangeCounts(), m_itemCount(0), m_name(name), m_deviceId(deviceId)
{
}

bool DeviceRecord::AddRange(int memoryKind, int first, int last)
{
    // Each kind fills its own slots in order; a sixth range of one kind, or a kind outside 0-6, is
    // refused and nothing changes.
    if (!isKindSlot(memoryKind) || m_rangeCounts[memoryKind] >= MaxRangesPerKind)
        return false;
    MemoryRange &range = m_ranges[memoryKind][m_rangeCounts[memoryKind]];
    range.first = first;
    range.last = last;
    ++m_rangeCounts[memoryKind];
    return true;
}

bool DeviceRecord::AddItem(int itemId, quint8 memoryKind, int start, int length)
{
    if (m_itemCount >= MaxItems)
        return false;
    // The item's last address, start + length - 1, must be representable: callers compute with
    // it and an item past the int range would make that arithmetic overflow.
    if (start < 0 || length < 0 || length - 1 > std::numeric_limits<int>::max() - start)
        return false;
    // A zero length passes the check above, so GetItemRange would later report last = start - 1.
    DeviceItem &item = m_items[m_itemCount];
    item.itemId = itemId;
    item.memoryKind = memoryKind;
    item.start = start;
    item.length = length;
    item.set = true;
    ++m_itemCount;
    return true;
}

bool DeviceRecord::GetRange(int memoryKind, int rangeIndex, int &first, int &last) const
{
    if (!isKindSlot(memoryKind) || rangeIndex < 0 || rangeIndex >= MaxRangesPerKind)
        return false;
    const MemoryRange &range = m_ranges[memoryKind][rangeIndex];
    first = range.first;
    last = range.last;
    return true;
}

const DeviceItem *DeviceRecord::findItem(int itemId) const
{
    // With a duplicated id the earliest added entry is returned; the set flag skips slots reset by
    // ClearItems.
    for (int i = 0; i < m_itemCount; ++i) {
        if (m_items[i].set && m_items[i].itemId == itemId)
            return &m_items[i];
    }
    return nullptr;
}

bool DeviceRecord::FindItem(int itemId, quint8 &memoryKind, int &start, int &length) const
{
    const DeviceItem *item = findItem(itemId);
    if (!item)
        return false;
    memoryKind = item->memoryKind;
    start = item->start;
    length = item->length;
    return true;
}

bool DeviceRecord::GetItemRange(int itemId, int &first, int &last) const
{
    const DeviceItem *item = findItem(itemId);
    if (!item)
        return false;
    first = item->start;
    // Subtracting before adding keeps the sum in range, since AddItem ensured start + length - 1
    // fits; start 0x4800 with length 0x3800 gives 0x7FFF.
    last = item->start + (item->length - 1);
    return true;
}

bool DeviceRecord::GetItemMemoryKind(int itemId, quint8 &memoryKind) const
{
    const DeviceItem *item = findItem(itemId);
    if (!item)
        return false;
    memoryKind = item->memoryKind;
    return true;
}

bool DeviceRecord::GetItemStart(int itemId, int &start) const
{
    const DeviceItem *item = findItem(itemId);
    if (!item)
        return false;
    start = item->start;
    return true;
}

void DeviceRecord::ClearItems()
{
    // Resets every slot, not just the used ones, while the ranges are left as they were.
    for (DeviceItem &item : m_items)
        item = DeviceItem();
    m_itemCount = 0;
}

int DeviceRecord::rangeCount(int memoryKind) const
{
    return isKindSlot(memoryKind) ? m_rangeCounts[memoryKind] : 0;
}

DeviceItem DeviceRecord::itemAt(int index) const
{
    // An index outside the filled slots yields a default item whose set flag is false, which
    // callers can test.
    if (index < 0 || index >= m_itemCount)
        return DeviceItem();
    return m_items[index];
}
