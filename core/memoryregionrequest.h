#pragma once

#include <QtGlobal>

#include <memory>

class QString;

// The areas of device memory that a download reads as a whole.
enum MemoryRegionType : int {
    MemoryRegionUnset = -1,
    MemoryRegionDisplaySysInfo = 0,
    MemoryRegionDisplayCodeVersion = 1,
    MemoryRegionDisplaySysVars = 2,
    MemoryRegionDisplaySysVarsExtended = 3,
    MemoryRegionDisplayLogBook = 4,
    MemoryRegionDisplayLogBookEeprom = 5,
    MemoryRegionDisplayLogData = 6,
    MemoryRegionC1SysInfo = 7,
    MemoryRegionC1CodeVersion = 8,
    MemoryRegionC1SysVars = 9,
    MemoryRegionC1LogData = 10,
    MemoryRegionC2SysInfo = 11,
    MemoryRegionC2CodeVersion = 12,
    MemoryRegionC2SysVars = 13,
    MemoryRegionC2LogData = 14,
    MemoryRegionDisplayBootLoaderVersion = 15,
    MemoryRegionC1BootLoaderVersion = 16,
    MemoryRegionC2BootLoaderVersion = 17,
};

// The name a request type is shown under in the diagnostic log; "Undefined" for any other value.
QString MemoryRegionTypeName(int requestType);

// One area of one device's memory that a download reads as a whole, with the buffer that
// receives its bytes. Requests live on the device worker's thread only.
class MemoryRegionRequest
{
public:
    // Block reads move up to this many bytes in one exchange, single reads up to SingleReadSize.
    static constexpr int BlockReadSize = 2048;
    static constexpr int SingleReadSize = 64;
    // The colour display's Profile memory ends here; log data reaching it wraps to its start.
    static constexpr qint64 ProfileMemoryEnd = 0x2000000;

    MemoryRegionRequest();
    ~MemoryRegionRequest();
    MemoryRegionRequest(const MemoryRegionRequest &) = delete;
    MemoryRegionRequest &operator=(const MemoryRegionRequest &) = delete;

    // Stores the target and allocates a buffer of `length` bytes (a negative length counts as 0).
    void Set(int requestType, quint8 deviceId, quint8 memoryKind, int start, int length);

    // The buffer, or null before Set and after FreeData.
    unsigned char *Data() const;

    // False, leaving the outputs alone, when there is no buffer.
    bool GetTarget(quint8 &deviceId, int &memoryKind, int &start, int &length) const;

    // Shortens the area (after a download found that its tail need not be read); the buffer keeps
    // its size. A length that is not shorter than the current one, or negative, is ignored.
    void ShrinkLength(int length);

    void FreeData();
    void Fill(quint8 value);
    // Ignored without a buffer or outside 0 .. length - 1.
    void SetByte(quint8 value, int index);

    // Marks the request as belonging to an absent device: it then plans no reads.
    void SetSkip(bool skip);
    bool IsSkipped() const;

    int RequestType() const;

    // Counts the block and single reads the area needs (reads = blockReads + singleReads). False,
    // with all counts 0, when there is no buffer or the request is skipped.
    bool PlanTransfer(bool useBlockReads, int &reads, int &blockReads, int &singleReads) const;

    // "<type name>, <device>, Memory <kind>, Start 0x<start>, Length 0x<length>"
    QString Describe() const;

    bool IsDisplayCodeVersion() const;
    bool IsDisplayLogBook() const;
    bool IsDisplayLogData() const;
    bool IsControllerLogData() const;

private:
    int m_requestType = MemoryRegionUnset;
    int m_length = 0;
    quint8 m_memoryKind = 0;
    int m_start = 0;
    std::unique_ptr<unsigned char[]> m_data; // at least m_length bytes while present
    bool m_skip = false;
    quint8 m_deviceId = 0;
};
