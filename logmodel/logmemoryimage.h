#pragma once

#include "core/deviceids.h"
#include "logmodel/logbookentry.h"
#include "logmodel/systeminformationtexts.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class BoundedBytes;
class DeviceList;

// The device memories that a log carries a copy of. Each region mirrors one catalogue item (or
// the four system-information items together) of one device.
enum ImageRegion {
    DisplaySysInfo,
    ColourSysInfo,
    C1SysInfo,
    C2SysInfo,
    DisplayCodeVersion,
    ColourCodeVersion,
    C1CodeVersion,
    C2CodeVersion,
    DisplayBootLoader,
    ColourBootLoader,
    C1BootLoader,
    C2BootLoader,
    DisplayEeprom,
    ColourEeprom,
    ColourEepromHigh,
    C1Eeprom,
    C2Eeprom,
    ColourLogBook,
    ColourProfileLogBook,
    ColourLogBookRecord,
    C1LogData,
    C2LogData,
    ImageRegionCount
};

// The copies of device memory carried by one log: one fixed buffer per region, filled from the
// log's memory address/data line pairs while it loads and read through bounded accessors
// afterwards. Every read outside a region, and every read of a region the log did not carry,
// yields 0.
class LogMemoryImage
{
public:
    static constexpr int UpgradeHistorySize = 21;

    LogMemoryImage();
    ~LogMemoryImage();
    LogMemoryImage(const LogMemoryImage &) = delete;
    LogMemoryImage &operator=(const LogMemoryImage &) = delete;

    // Forgets every region of the previous load (buffers keep their size).
    void clear();
    // Stores one memory block: the "B0" address line and the "B1" data line that follows it.
    void loadMemoryBlock(const QString &addressLine, const QString &dataLine);

    bool isLoaded(ImageRegion region) const;
    int regionSize(ImageRegion region) const;
    unsigned char regionByte(ImageRegion region, int pos) const;

    int displayId() const { return m_displayId; }
    int loggingFormat() const { return m_loggingFormat; }
    void setLoggingFormat(int format) { m_loggingFormat = format; }

    unsigned char controller1LogByte(int pos) const;
    unsigned char controller2LogByte(int pos) const;
    int controller1LogSize() const { return regionSize(C1LogData); }
    int controller2LogSize() const { return regionSize(C2LogData); }
    bool hasController1Logging() const { return isLoaded(C1LogData); }
    bool hasController2Logging() const { return isLoaded(C2LogData); }
    int displayEepromByte(int pos) const { return regionByte(DisplayEeprom, pos); }
    bool hasDisplayEeprom() const { return isLoaded(DisplayEeprom); }
    int logBookRecordByte(int pos) const { return regionByte(ColourLogBookRecord, pos); }

    // Status-byte bits of the display (0xB0 or 0xBC), C1 (0xB2) or C2 (0xB4).
    int statusByte(int deviceId) const;
    bool sysInfoBit7(int deviceId) const;
    bool sysInfoBit6(int deviceId) const;
    // Bit 0 of a controller's status byte; false for the display.
    bool controllerSysInfoBit0(int deviceId) const;

    int logBookCapacity() const;
    bool logBookEntry(int index, LogBookEntry &entry) const;
    bool logBookLayout1Entry(int index, LogBookEntry &entry) const;
    bool logBookLayout2Entry(int index, LogBookEntry &entry) const;

    // Decodes the system-information regions into texts, status bytes and upgrade histories;
    // called once per load after every memory block is in.
    void decodeSystemInformation();
    // The decoded texts of the display, C1 or C2; empty texts for any other id.
    const SystemInformationTexts &systemInformation(int deviceId) const;
    QString idText(int deviceId) const { return systemInformation(deviceId).identificationText; }
    QString serialText(int deviceId) const { return systemInformation(deviceId).serialNumberText; }
    QString ownerName(int deviceId) const { return systemInformation(deviceId).ownerNameText; }
    // The device's upgrade history: slot k holds record k of the memory; empty records leave
    // their slot with code 0xFF and are not counted.
    int upgradeHistoryCount(int deviceId) const;
    UpgradeHistoryEntry upgradeHistoryEntry(int deviceId, int slot) const;
    // The code of the device's most recent unit-option upgrade (an upgrade-history entry that is
    // neither a firmware nor a user-information update); -1 when there is none.
    int unitOptionCode(int deviceId) const;

    QString codeDateText(int deviceId) const;
    QString codeVersionText(int deviceId) const;
    // Here 0xB0 and 0xBC name the mono and the colour display's own blocks.
    bool hasValidCodeVersion(int deviceId) const;

private:
    struct Region
    {
        std::vector<unsigned char> bytes;
        bool loaded = false;
    };

    BoundedBytes view(ImageRegion region) const;
    ImageRegion displaySysInfoRegion() const;
    ImageRegion codeVersionRegion(int deviceId, bool *found) const;
    void allocateRegions();
    void storeDataLine(Region &region, const QString &dataLine);

    std::array<Region, ImageRegionCount> m_regions;
    std::array<unsigned char, 3> m_statusBytes {};
    int m_loggingFormat = 1;
    std::array<SystemInformationTexts, 3> m_texts;
    std::array<std::array<UpgradeHistoryEntry, UpgradeHistorySize>, 3> m_history {};
    std::array<int, 3> m_historyCount {};
    int m_displayId = 0;
    std::unique_ptr<DeviceList> m_deviceList;
};
