#pragma once

#include <QString>
#include <QtGlobal>

// The memory kinds of a device on the rebreather's bus. Slot 0 exists in every record but no
// device has ranges in it.
namespace MemoryKind {
constexpr quint8 None = 0;
constexpr quint8 Flash = 1;
constexpr quint8 Eeprom = 2;
constexpr quint8 Ram = 3;
constexpr quint8 Config = 4;
constexpr quint8 Buffer = 5;
constexpr quint8 Profile = 6;
} // namespace MemoryKind

// One address range of one memory kind; both ends inclusive.
struct MemoryRange
{
    int first = 0;
    int last = 0;
};

// One numbered memory area of a device; its last address is start + length - 1.
struct DeviceItem
{
    int itemId = 0;
    quint8 memoryKind = 0;
    int start = 0;
    int length = 0;
    bool set = false;
};

// One entry of the device catalogue: a device's name and bus id, its address ranges per memory
// kind and its numbered items. Lookups that miss return false and leave their out arguments as
// they were.
class DeviceRecord
{
public:
    static constexpr int MemoryKindSlots = 7;
    static constexpr int MaxRangesPerKind = 5;
    static constexpr int MaxItems = 20;

    DeviceRecord(const QString &name, int deviceId);

    bool AddRange(int memoryKind, int first, int last);
    bool AddItem(int itemId, quint8 memoryKind, int start, int length);

    // Reads a range slot. An index inside the slot array that was never filled reads as 0-0 and
    // still succeeds: callers ask for fixed slots and the catalogue decides what they hold.
    bool GetRange(int memoryKind, int rangeIndex, int &first, int &last) const;

    bool FindItem(int itemId, quint8 &memoryKind, int &start, int &length) const;
    bool GetItemRange(int itemId, int &first, int &last) const;
    bool GetItemMemoryKind(int itemId, quint8 &memoryKind) const;
    bool GetItemStart(int itemId, int &start) const;

    void ClearItems();

    QString name() const { return m_name; }
    int deviceId() const { return m_deviceId; }
    // Ranges stored for a kind; 0 for a kind outside the slots.
    int rangeCount(int memoryKind) const;
    int itemCount() const { return m_itemCount; }
    // The item in slot `index` in the order added; an empty item outside 0..itemCount() - 1.
    DeviceItem itemAt(int index) const;

private:
    const DeviceItem *findItem(int itemId) const;

    MemoryRange m_ranges[MemoryKindSlots][MaxRangesPerKind];
    DeviceItem m_items[MaxItems];
    int m_rangeCounts[MemoryKindSlots];
    int m_itemCount;
    QString m_name;
    int m_deviceId;
};
