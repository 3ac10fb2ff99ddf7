/*
 * Holds one device-memory record as a flat byte array: a 10-byte header of seed, device id, memory
 * kind and big-endian address, then the memory bytes. The keystream start is derived from the seed
 * and cached, so SetData, Allocate and NewSeed each recompute it. Scramble uses that cached value,
 * and IsLogDataBlock decides whether the pass goes row by row. The text lines are built from the
 * header bytes and payload with no parsing.
 */
#include "core/srmemoryblock.h"

#include "core/bytescrambler.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/recordtypes.h"
#include "core/srlinetext.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int DeviceIdOffset = 4;
constexpr int MemoryKindOffset = 5;
constexpr int AddressOffset = 6;

constexpr int SysInfoItem = 0;
constexpr int LogDataItem = 13;

constexpr int SixRows = 6;
constexpr unsigned char DisplayLogRowMarker = 0x06;

bool isRowErased(const unsigned char *row, int length)
{
    // A row shorter than a full row (the tail of a payload that is not a multiple of 16) never
    // counts as erased, so it is always scrambled.
    if (length < SRMemoryBlock::LogDataRowLength)
        return false;
    for (int i = 0; i < length; ++i) {
        if (row[i] != 0xFF)
            return false;
    }
    return true;
}

} // namespace

SRMemoryBlock::SRMemoryBlock() = default;

SRMemoryBlock::~SRMemoryBlock() = default;

unsigned char SRMemoryBlock::byteAt(int index) const
{
    return index >= 0 && index < m_data.size() ? static_cast<unsigned char>(m_data.at(index)) : 0;
}

bool SRMemoryBlock::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    // Missing seed bytes read as zero through byteAt, so even a buffer under four bytes gets a
    // keystream start.
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    ComputeKeystreamStart();
    return true;
}

bool SRMemoryBlock::Allocate(int payloadSize)
{
    // Keeps HeaderLength + payloadSize from overflowing int.
    if (payloadSize < 0 || payloadSize > INT_MAX - HeaderLength)
        return false;
    m_data = QByteArray(HeaderLength + payloadSize, '\0');
    NewSeed();
    return true;
}

void SRMemoryBlock::NewSeed()
{
    // The seed takes the first four bytes of the buffer, so there must be room for it.
    if (m_data.size() < SeedLength)
        return;
    ByteScrambler::newPayloadSeed(reinterpret_cast<unsigned char *>(m_data.data()));
    ComputeKeystreamStart();
}

void SRMemoryBlock::ComputeKeystreamStart()
{
    const unsigned char seed[SeedLength] = {byteAt(0), byteAt(1), byteAt(2), byteAt(3)};
    m_keystreamStart = ByteScrambler::keystreamStart(seed, &m_keystreamStartValid);
}

void SRMemoryBlock::SetDeviceId(unsigned char id)
{
    if (hasHeader())
        m_data[DeviceIdOffset] = static_cast<char>(id);
}

void SRMemoryBlock::SetMemoryKind(unsigned char kind)
{
    if (hasHeader())
        m_data[MemoryKindOffset] = static_cast<char>(kind);
}

void SRMemoryBlock::SetAddress(quint32 address)
{
    if (hasHeader())
        PutU32BE(address, reinterpret_cast<unsigned char *>(m_data.data()) + AddressOffset);
}

quint32 SRMemoryBlock::Address() const
{
    const unsigned char bytes[4] = {byteAt(AddressOffset), byteAt(AddressOffset + 1),
                                    byteAt(AddressOffset + 2), byteAt(AddressOffset + 3)};
    return GetU32BE(bytes);
}

int SRMemoryBlock::PayloadSize() const
{
    return hasHeader() ? static_cast<int>(m_data.size()) - HeaderLength : 0;
}

const unsigned char *SRMemoryBlock::Payload() const
{
    return hasHeader() ? reinterpret_cast<const unsigned char *>(m_data.constData()) + HeaderLength
                       : nullptr;
}

bool SRMemoryBlock::SetPayload(const unsigned char *bytes, int n)
{
    // The payload size is fixed by SetData or Allocate; a copy of any other length is refused, not
    // resized.
    if (!bytes || !hasHeader() || n != PayloadSize())
        return false;
    std::copy(bytes, bytes + n, reinterpret_cast<unsigned char *>(m_data.data()) + HeaderLength);
    return true;
}

void SRMemoryBlock::SetPayloadByte(unsigned char value, int index)
{
    if (index >= 0 && index < PayloadSize())
        m_data[HeaderLength + index] = static_cast<char>(value);
}

bool SRMemoryBlock::Scramble()
{
    const int size = PayloadSize();
    if (size == 0)
        return true;
    const ByteScrambler scrambler;
    unsigned char *payload = reinterpret_cast<unsigned char *>(m_data.data()) + HeaderLength;
    // A block that is not log data is one row covering the whole payload, at keystream position
    // m_keystreamStart.
    const int rowLength = IsLogDataBlock() ? LogDataRowLength : size;
    for (int row = 0; row < size; row += rowLength) {
        const int length = qMin(rowLength, size - row);
        // Erased rows of log memory stay erased, so a reader can still tell where the log ends.
        if (rowLength == LogDataRowLength && isRowErased(payload + row, length))
            continue;
        // Each row's keystream position is its offset in the block plus the start, so skipping an
        // erased row does not shift the rows after it. With 48 bytes, the rows at 0, 16 and 32 use
        // start+0, start+16 and start+32.
        scrambler.scramble(payload + row, length, row + m_keystreamStart);
    }
    return true;
}

bool SRMemoryBlock::Unscramble()
{
    return Scramble();
}

bool SRMemoryBlock::isBlockOfItem(bool display, int itemId) const
{
    const unsigned char id = DeviceId();
    const bool deviceMatches = display
        ? (id == DeviceIds::MonoDisplay || id == DeviceIds::ColourDisplay)
        : (id == DeviceIds::Controller1 || id == DeviceIds::Controller2);
    if (!hasHeader() || !deviceMatches)
        return false;
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    // The device list's range for the item must begin exactly at this block's address and have the
    // same memory kind. A block starting partway into the item does not match, and the item's
    // length is not checked.
    if (!GlobalDeviceList.FindItem(id, itemId, kind, start, length))
        return false;
    return kind == MemoryKind() && quint32(start) == Address();
}

bool SRMemoryBlock::IsDisplayLogDataBlock() const
{
    return isBlockOfItem(true, LogDataItem);
}

bool SRMemoryBlock::IsControllerLogDataBlock() const
{
    return isBlockOfItem(false, LogDataItem);
}

bool SRMemoryBlock::IsLogDataBlock() const
{
    return IsDisplayLogDataBlock() || IsControllerLogDataBlock();
}

bool SRMemoryBlock::IsDisplaySysInfoBlock() const
{
    return isBlockOfItem(true, SysInfoItem);
}

bool SRMemoryBlock::IsControllerSysInfoBlock() const
{
    return isBlockOfItem(false, SysInfoItem);
}

bool SRMemoryBlock::LooksScrambled() const
{
    const int size = PayloadSize();
    const unsigned char *payload = Payload();
    int run = 0;
    // Plain log memory shows up as six consecutive rows starting with the marker byte. For a
    // 128-byte payload whose rows at 0 to 80 start with 0x06, the run reaches six at row 80 and
    // the result is false. An empty payload counts as scrambled.
    for (int row = 0; row < size; row += LogDataRowLength) {
        run = payload[row] == DisplayLogRowMarker ? run + 1 : 0;
        if (run == SixRows)
            return false;
    }
    return true;
}

QString SRMemoryBlock::HeaderLine() const
{
    QString line;
    line.reserve(16);
    line.append(QLatin1String("B0"));
    // The check starts from the record type rather than zero, so the check pair covers the type as
    // well as the bytes.
    unsigned char check = RecordType::SysDataAddress;
    check ^= SRLineText::appendHexByte(line, DeviceId());
    check ^= SRLineText::appendHexByte(line, MemoryKind());
    const unsigned char address[4] = {byteAt(AddressOffset), byteAt(AddressOffset + 1),
                                      byteAt(AddressOffset + 2), byteAt(AddressOffset + 3)};
    check ^= SRLineText::appendHex(line, address, 4);
    SRLineText::appendCheck(line, check);
    return line;
}

QString SRMemoryBlock::DataLine() const
{
    const int size = PayloadSize();
    QString line;
    line.reserve(4 + 2 * size);
    line.append(QLatin1String("B1"));
    unsigned char check = RecordType::SysData;
    if (size > 0)
        check ^= SRLineText::appendHex(line, Payload(), size, false);
    SRLineText::appendCheck(line, check);
    return line;
}
