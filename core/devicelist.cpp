#include "core/devicelist.h"

#include "core/devicerecord.h"

#include <new>

namespace {

struct RangeEntry
{
    quint8 memoryKind;
    int first;
    int last;
};

struct ItemEntry
{
    int itemId;
    quint8 memoryKind;
    int start;
    int length;
};

// A fixed-size table seen through a pointer and a count, so that catalogue rows can share sets.
template<typename T>
struct TableRef
{
    // Implicit on purpose: a catalogue row names its tables directly.
    template<std::size_t N>
    constexpr TableRef(const T (&table)[N]) : data(table), size(static_cast<int>(N))
    {
    }
    constexpr TableRef() = default;

    const T *data = nullptr;
    int size = 0;
};

struct CatalogueEntry
{
    const char *name;
    int deviceId;
    TableRef<RangeEntry> ranges;
    TableRef<ItemEntry> items;
};

using namespace MemoryKind;

// clang-format off

// Ranges in the order they are added: Flash, Eeprom, Ram, Config, Buffer, Profile.
constexpr RangeEntry displayRanges[] = {
    {Flash,  0x0,      0x1FFFF},
    {Flash,  0x200000, 0x200007},
    {Flash,  0x300000, 0x3FFFFF},
    {Eeprom, 0x0,      0x3FF},
    {Ram,    0x0,      0xFFF},
    {Config, 0x300000, 0x30000D},
    {Buffer, 0x0,      0xFF},
};

constexpr RangeEntry colourDisplayRanges[] = {
    {Flash,   0x0,      0x1FFFF},
    {Flash,   0x200000, 0x200007},
    {Flash,   0x300000, 0x3FFFFF},
    {Eeprom,  0x0,      0x3FF},
    {Ram,     0x0,      0xFFF},
    {Config,  0x300000, 0x30000D},
    {Buffer,  0x0,      0xFF},
    {Profile, 0x0,      0x1FFFFFF},
};

// The controllers' Buffer really ends at 0x100, one address further than every other device's.
constexpr RangeEntry controllerRanges[] = {
    {Flash,  0x0,      0x7FFF},
    {Flash,  0x200000, 0x200007},
    {Flash,  0x3FFFFE, 0x3FFFFF},
    {Eeprom, 0x0,      0xFF},
    {Ram,    0x0,      0xFFF},
    {Config, 0x300000, 0x30000D},
    {Buffer, 0x0,      0x100},
};

constexpr RangeEntry largeProcessorRanges[] = {
    {Flash,  0x0,      0x1FFFF},
    {Flash,  0x200000, 0x200007},
    {Flash,  0x3FFFFE, 0x3FFFFF},
    {Eeprom, 0x0,      0x3FF},
    {Ram,    0x0,      0xFFF},
    {Config, 0x300000, 0x30000D},
    {Buffer, 0x0,      0xFF},
};

constexpr RangeEntry smallProcessorRanges[] = {
    {Flash,  0x0,      0x3FFF},
    {Flash,  0x200000, 0x200007},
    {Flash,  0x3FFFFE, 0x3FFFFF},
    {Eeprom, 0x0,      0xFF},
    {Ram,    0x0,      0xFFF},
    {Config, 0x300000, 0x30000D},
    {Buffer, 0x0,      0xFF},
};

constexpr RangeEntry bufferOnlyRanges[] = {
    {Buffer, 0x0, 0xFF},
};

// Items in the order they are added; a lookup answers with the first item of an id. Items may
// overlap and are not checked against the ranges.
constexpr ItemEntry displayItems[] = {
    { 0, Flash,  0x4000,   0x40},      // system information, first of four blocks
    { 1, Flash,  0x4040,   0x40},
    { 2, Flash,  0x4080,   0x40},
    { 3, Flash,  0x40C0,   0x40},      // system information, last block
    { 4, Flash,  0x4100,   0x1BF00},   // address limits of update files
    { 6, Flash,  0x4100,   0xBF00},    // address limits of update files
    { 7, Flash,  0x200000, 0x8},       // code version
    {18, Flash,  0x20,     0x10},      // boot loader version
    { 8, Eeprom, 0x0,      0x400},     // system variables
    {13, Flash,  0x10000,  0x10000},   // log data
    {16, Flash,  0x3FFFFE, 0x2},
};

constexpr ItemEntry colourDisplayItems[] = {
    {15, Flash,   0x1000,   0x80},      // services relocation block
    { 0, Flash,   0x1080,   0x80},      // system information, first of four blocks
    { 1, Flash,   0x1100,   0x80},
    { 2, Flash,   0x1180,   0x80},
    { 3, Flash,   0x1200,   0x80},      // system information, last block
    { 5, Flash,   0x1380,   0x80},      // custom display colours
    { 4, Flash,   0x1000,   0x1F000},   // address limits of update files
    { 6, Flash,   0x1000,   0x1F000},   // address limits of update files
    {14, Flash,   0x1400,   0x4200},
    { 7, Flash,   0x200000, 0x8},       // code version
    {18, Flash,   0x20,     0x10},      // boot loader version
    { 8, Eeprom,  0x0,      0x100},     // system variables
    { 9, Eeprom,  0x120,    0x2E0},     // extended system variables
    {10, Eeprom,  0x100,    0x300},     // log book of the first logging generation
    {12, Eeprom,  0x100,    0x20},      // log-book EEPROM entry
    {11, Profile, 0x0,      0x10000},   // log book of the second logging generation
    {13, Profile, 0x10000,  0x1FF0000}, // log data
    {16, Flash,   0x3FFFFE, 0x2},
};

constexpr ItemEntry controllerItems[] = {
    { 0, Flash,  0x2000,   0x40},      // system information, first of four blocks
    { 1, Flash,  0x2040,   0x40},
    { 2, Flash,  0x2080,   0x40},
    { 3, Flash,  0x20C0,   0x40},      // system information, last block
    { 4, Flash,  0x2100,   0x2700},    // address limits of update files
    { 7, Flash,  0x200000, 0x8},       // code version
    {18, Flash,  0x20,     0x10},      // boot loader version
    { 8, Eeprom, 0x0,      0x100},     // system variables
    {13, Flash,  0x4800,   0x3800},    // log data
    {16, Flash,  0x3FFFFE, 0x2},
};

constexpr ItemEntry ateProcessorItems[] = {
    { 4, Flash, 0x2100, 0xDF00},       // address limits of update files
};

constexpr ItemEntry co2SensorItems[] = {
    { 4, Flash, 0x800,    0x3800},     // address limits of update files
    { 7, Flash, 0x200000, 0x8},        // code version
    {16, Flash, 0x3FFFFE, 0x2},        // boot-loader mode check
};

// List order matters to IndexOfDevice only; no id occurs twice. "T1" at 0x80 is deliberate.
constexpr CatalogueEntry catalogue[] = {
    {"Display",          0xB0, displayRanges,        displayItems},
    {"Display - Colour", 0xBC, colourDisplayRanges,  colourDisplayItems},
    {"C1",               0xB2, controllerRanges,     controllerItems},
    {"C2",               0xB4, controllerRanges,     controllerItems},
    {"RTC",              0xA2, bufferOnlyRanges,     {}},
    {"T0",               0x90, bufferOnlyRanges,     {}},
    {"T1",               0x80, bufferOnlyRanges,     {}},
    {"T2",               0x92, bufferOnlyRanges,     {}},
    {"T3",               0x94, bufferOnlyRanges,     {}},
    {"T4",               0x96, bufferOnlyRanges,     {}},
    {"T5",               0x98, bufferOnlyRanges,     {}},
    {"T6",               0x9A, bufferOnlyRanges,     {}},
    {"T7",               0x9C, bufferOnlyRanges,     {}},
    {"T8",               0x9E, bufferOnlyRanges,     {}},
    {"ATE Processor",    0xBE, largeProcessorRanges, ateProcessorItems},
    {"ATE Sensor Pots",  0x58, bufferOnlyRanges,     {}},
    {"ATE Battery Pots", 0x5A, bufferOnlyRanges,     {}},
    {"ATE Dig I/O 1",    0x40, bufferOnlyRanges,     {}},
    {"ATE Dig I/O 2",    0x42, bufferOnlyRanges,     {}},
    {"ATE Dig I/O 3",    0x44, bufferOnlyRanges,     {}},
    {"CO2 Sensor",       0xB6, smallProcessorRanges, co2SensorItems},
    {"Compass",          0x3A, bufferOnlyRanges,     {}},
    {"User Defined",     0x00, bufferOnlyRanges,     {}},
};

// clang-format on

// Every row must fit a record's slots, or the constructor would silently drop entries.
constexpr bool fitsRecord(const CatalogueEntry &entry)
{
    if (entry.items.size > DeviceRecord::MaxItems)
        return false;
    int perKind[DeviceRecord::MemoryKindSlots] = {};
    for (int i = 0; i < entry.ranges.size; ++i) {
        const int kind = entry.ranges.data[i].memoryKind;
        if (kind >= DeviceRecord::MemoryKindSlots
            || ++perKind[kind] > DeviceRecord::MaxRangesPerKind)
            return false;
    }
    return true;
}

constexpr bool catalogueFitsRecords()
{
    for (const CatalogueEntry &entry : catalogue) {
        if (!fitsRecord(entry))
            return false;
    }
    return true;
}

static_assert(catalogueFitsRecords(), "a catalogue row exceeds the slots of a DeviceRecord");

} // namespace

DeviceList::DeviceList(QObject *parent) : QObject(parent)
{
    m_records.reserve(std::size(catalogue));
    for (const CatalogueEntry &entry : catalogue) {
        auto device
            = std::make_unique<DeviceRecord>(QString::fromLatin1(entry.name), entry.deviceId);
        for (int i = 0; i < entry.ranges.size; ++i) {
            const RangeEntry &range = entry.ranges.data[i];
            device->AddRange(range.memoryKind, range.first, range.last);
        }
        for (int i = 0; i < entry.items.size; ++i) {
            const ItemEntry &item = entry.items.data[i];
            device->AddItem(item.itemId, item.memoryKind, item.start, item.length);
        }
        m_records.push_back(std::move(device));
    }
}

DeviceList::~DeviceList() = default;

int DeviceList::IndexOfDevice(int deviceId) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->deviceId() == deviceId)
            return static_cast<int>(i);
    }
    return -1;
}

const DeviceRecord *DeviceList::recordOf(int deviceId) const
{
    return record(IndexOfDevice(deviceId));
}

bool DeviceList::GetMemoryRange(int deviceId, int memoryKind, int rangeIndex, int &first,
                                int &last) const
{
    const DeviceRecord *device = recordOf(deviceId);
    return device && device->GetRange(memoryKind, rangeIndex, first, last);
}

bool DeviceList::FindItem(int deviceId, int itemId, quint8 &memoryKind, int &start,
                          int &length) const
{
    const DeviceRecord *device = recordOf(deviceId);
    return device && device->FindItem(itemId, memoryKind, start, length);
}

bool DeviceList::GetItemRange(int deviceId, int itemId, int &first, int &last) const
{
    const DeviceRecord *device = recordOf(deviceId);
    return device && device->GetItemRange(itemId, first, last);
}

bool DeviceList::GetItemMemoryKind(int deviceId, int itemId, quint8 &memoryKind) const
{
    const DeviceRecord *device = recordOf(deviceId);
    return device && device->GetItemMemoryKind(itemId, memoryKind);
}

bool DeviceList::GetItemStart(int deviceId, int itemId, int &start) const
{
    const DeviceRecord *device = recordOf(deviceId);
    return device && device->GetItemStart(itemId, start);
}

int DeviceList::deviceCount() const
{
    return static_cast<int>(m_records.size());
}

const DeviceRecord *DeviceList::record(int index) const
{
    if (index < 0 || index >= deviceCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

// The global instance lives in storage that is constant-initialised (zero work at start-up), so
// the reference to it is valid from the first instruction; the initialisers below construct and
// destroy the object in place.
namespace {

union GlobalStorage
{
    constexpr GlobalStorage() : placeholder(0) { }
    ~GlobalStorage() { }

    char placeholder;
    DeviceList list;
};

GlobalStorage globalStorage;
int globalInitialiserCount = 0;

} // namespace

DeviceList &GlobalDeviceList = globalStorage.list;

GlobalDeviceListInitialiser::GlobalDeviceListInitialiser()
{
    if (globalInitialiserCount++ == 0)
        new (&globalStorage.list) DeviceList(nullptr);
}

GlobalDeviceListInitialiser::~GlobalDeviceListInitialiser()
{
    if (--globalInitialiserCount == 0)
        globalStorage.list.~DeviceList();
}
