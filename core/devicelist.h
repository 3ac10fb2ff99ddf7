#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>
#include <vector>

class DeviceRecord;

// The fixed catalogue of the devices on the rebreather's bus: for each device its name, one-byte
// bus id, address ranges per memory kind and numbered memory items. Built completely by the
// constructor and never changed afterwards, so any thread may read an instance without locking.
//
// Every lookup that misses (unknown device, unknown item, memory kind outside 0-6, range index
// outside 0-4) returns false and leaves its out arguments untouched.
class DeviceList : public QObject
{
    Q_OBJECT

public:
    explicit DeviceList(QObject *parent = nullptr);
    ~DeviceList() override;

    // List index of the first record with this device id, or -1.
    int IndexOfDevice(int deviceId) const;

    bool GetMemoryRange(int deviceId, int memoryKind, int rangeIndex, int &first, int &last) const;
    bool FindItem(int deviceId, int itemId, quint8 &memoryKind, int &start, int &length) const;
    // first = the item's start, last = start + length - 1.
    bool GetItemRange(int deviceId, int itemId, int &first, int &last) const;
    bool GetItemMemoryKind(int deviceId, int itemId, quint8 &memoryKind) const;
    bool GetItemStart(int deviceId, int itemId, int &start) const;

    int deviceCount() const;
    // The record at a list index, null outside 0..deviceCount() - 1.
    const DeviceRecord *record(int index) const;

private:
    const DeviceRecord *recordOf(int deviceId) const;

    std::vector<std::unique_ptr<DeviceRecord>> m_records;
};

// The process-wide catalogue used by the device worker and the upload-file model.
extern DeviceList &GlobalDeviceList;

// Every file that includes this header holds one of these. The first one constructed builds
// GlobalDeviceList and the last one destroyed tears it down, so the catalogue is complete before
// any static initialiser of an including file runs (and before main), and outlives their static
// destructors, whatever order the linker gives the files.
class GlobalDeviceListInitialiser
{
public:
    GlobalDeviceListInitialiser();
    ~GlobalDeviceListInitialiser();
    Q_DISABLE_COPY_MOVE(GlobalDeviceListInitialiser)
};

static const GlobalDeviceListInitialiser globalDeviceListInitialiser;
