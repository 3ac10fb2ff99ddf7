/*
 * Models the bus behind the Bridge, answering each command frame as the devices on it would.
 * answer() first rejects line-level problems, then sends the frame to the Bridge or to a present
 * device, and looks up the command code to choose presence, read, block read or write. Reads and
 * writes must fit a fixed table of real address ranges before they touch the per-device, per-kind
 * memories in m_memories. Three devices add behaviour on top of plain memory: the clock's buffer
 * overlays a running time, the CO2 sensor's buffer follows a two-step bootloader unlock, and the
 * colour display's flash can imitate erase-then-clear-bits programming. Tests set presence,
 * identity, memory contents and ignored ranges before frames arrive.
 */
#include "simbus.h"

#include "device/co2bootloader.h"

namespace {

// The address ranges each device really has, per memory kind (first and last, inclusive). The
// model keeps its own copy rather than asking the program's catalogue, so that a misreading of
// the catalogue shows up as a refused address.
struct RangeEntry
{
    std::uint8_t deviceId;
    // Holds a SimBus::MemoryKind value.
    int kind;
    // Both ends are inclusive, so an entry covers last - first + 1 bytes.
    std::uint32_t first;
    std::uint32_t last;
};

// A device may have several entries for one kind. inBounds needs a whole access inside a single
// entry, so an access that runs from one entry's end into the next entry's start is refused even
// though both addresses exist.
constexpr RangeEntry Ranges[] = {
    // Mono display
    {0xB0, SimBus::Flash, 0x0, 0x1FFFF},
    {0xB0, SimBus::Flash, 0x200000, 0x200007},
    {0xB0, SimBus::Flash, 0x300000, 0x3FFFFF},
    {0xB0, SimBus::Eeprom, 0x0, 0x3FF},
    {0xB0, SimBus::Ram, 0x0, 0xFFF},
    {0xB0, SimBus::Config, 0x300000, 0x30000D},
    {0xB0, SimBus::Buffer, 0x0, 0xFF},
    // Colour display: the mono set plus the profile memory
    {0xBC, SimBus::Flash, 0x0, 0x1FFFF},
    {0xBC, SimBus::Flash, 0x200000, 0x200007},
    {0xBC, SimBus::Flash, 0x300000, 0x3FFFFF},
    {0xBC, SimBus::Eeprom, 0x0, 0x3FF},
    {0xBC, SimBus::Ram, 0x0, 0xFFF},
    {0xBC, SimBus::Config, 0x300000, 0x30000D},
    {0xBC, SimBus::Buffer, 0x0, 0xFF},
    {0xBC, SimBus::Profile, 0x0, 0x1FFFFFF},
    // Controllers
    {0xB2, SimBus::Flash, 0x0, 0x7FFF},
    {0xB2, SimBus::Flash, 0x200000, 0x200007},
    {0xB2, SimBus::Flash, 0x3FFFFE, 0x3FFFFF},
    {0xB2, SimBus::Eeprom, 0x0, 0xFF},
    {0xB2, SimBus::Ram, 0x0, 0xFFF},
    {0xB2, SimBus::Config, 0x300000, 0x30000D},
    {0xB2, SimBus::Buffer, 0x0, 0x100},
    {0xB4, SimBus::Flash, 0x0, 0x7FFF},
    {0xB4, SimBus::Flash, 0x200000, 0x200007},
    {0xB4, SimBus::Flash, 0x3FFFFE, 0x3FFFFF},
    {0xB4, SimBus::Eeprom, 0x0, 0xFF},
    {0xB4, SimBus::Ram, 0x0, 0xFFF},
    {0xB4, SimBus::Config, 0x300000, 0x30000D},
    {0xB4, SimBus::Buffer, 0x0, 0x100},
    // Test-equipment processor
    {0xBE, SimBus::Flash, 0x0, 0x1FFFF},
    {0xBE, SimBus::Flash, 0x200000, 0x200007},
    {0xBE, SimBus::Flash, 0x3FFFFE, 0x3FFFFF},
    {0xBE, SimBus::Eeprom, 0x0, 0x3FF},
    {0xBE, SimBus::Ram, 0x0, 0xFFF},
    {0xBE, SimBus::Config, 0x300000, 0x30000D},
    {0xBE, SimBus::Buffer, 0x0, 0xFF},
    // CO2 sensor
    {0xB6, SimBus::Flash, 0x0, 0x3FFF},
    {0xB6, SimBus::Flash, 0x200000, 0x200007},
    {0xB6, SimBus::Flash, 0x3FFFFE, 0x3FFFFF},
    {0xB6, SimBus::Eeprom, 0x0, 0xFF},
    {0xB6, SimBus::Ram, 0x0, 0xFFF},
    {0xB6, SimBus::Config, 0x300000, 0x30000D},
    {0xB6, SimBus::Buffer, 0x0, 0xFF},
    // Real-time clock: a buffer only
    {0xA2, SimBus::Buffer, 0x0, 0xFF},
};

// How each command code maps to an operation and a memory kind.
enum class Op { Presence, Identify, Read, BlockRead, Write };
// One row of the command table; code is the base command from SimFrame::baseCommand().
struct CommandEntry
{
    std::uint8_t code;
    Op op;
    // Zero for Presence and Identify, which touch no memory.
    int kind;
};

// Codes missing here, such as 11 or 15, make findCommand return nullptr, and answer replies with
// command invalid. Config and Buffer have no block-read code. Identify is listed only so that
// answer can reject it for devices other than the Bridge.
constexpr CommandEntry Commands[] = {
    {0, Op::Presence, 0},
    {12, Op::Identify, 0},
    {1, Op::Read, SimBus::Flash},
    {3, Op::Read, SimBus::Eeprom},
    {5, Op::Read, SimBus::Ram},
    {7, Op::Read, SimBus::Config},
    {9, Op::Read, SimBus::Buffer},
    {13, Op::Read, SimBus::Profile},
    {2, Op::Write, SimBus::Flash},
    {4, Op::Write, SimBus::Eeprom},
    {6, Op::Write, SimBus::Ram},
    {8, Op::Write, SimBus::Config},
    {10, Op::Write, SimBus::Buffer},
    {14, Op::Write, SimBus::Profile},
    {17, Op::BlockRead, SimBus::Flash},
    {19, Op::BlockRead, SimBus::Eeprom},
    {21, Op::BlockRead, SimBus::Ram},
    {29, Op::BlockRead, SimBus::Profile},
};

// Linear search through the small static table. It returns a pointer into that table, or nullptr
// for an unknown code.
const CommandEntry *findCommand(std::uint8_t base)
{
    for (const CommandEntry &c : Commands) {
        if (c.code == base)
            return &c;
    }
    return nullptr;
}

} // namespace

// A colour rig with both controllers and the clock answers unless a test says otherwise.
SimBus::SimBus() : m_present {Bridge, ColourDisplay, C1, C2, Rtc} { }

// A kind of PlainSerialBridge makes answerBridge refuse the identify command; any other kind is
// sent back as one byte.
void SimBus::setBridgeIdentity(int kind, int version)
{
    m_bridgeKind = kind;
    m_bridgeVersion = version;
}

// Uses set semantics: adding a present device again, or removing an absent one, changes nothing.
void SimBus::setPresent(std::uint8_t deviceId, bool present)
{
    if (present)
        m_present.insert(deviceId);
    else
        m_present.erase(deviceId);
}

bool SimBus::isPresent(std::uint8_t deviceId) const
{
    return m_present.count(deviceId) != 0;
}

// Memory that was never written reads as length erased bytes. Because the method is const, it does
// this without creating an entry for that memory.
QByteArray SimBus::peek(std::uint8_t deviceId, int kind, std::uint32_t address, int length) const
{
    const auto memory = m_memories.find(key(deviceId, kind));
    if (memory == m_memories.end())
        return QByteArray(length, char(SimMemory::Erased));
    return memory->second.read(address, length);
}

void SimBus::poke(std::uint8_t deviceId, int kind, std::uint32_t address, const QByteArray &bytes)
{
    // operator[] creates an empty SimMemory on the first write to a device and kind.
    m_memories[key(deviceId, kind)].write(address, bytes);
}

void SimBus::ignoreWrites(std::uint8_t deviceId, int kind, std::uint32_t first, std::uint32_t last)
{
    // Ranges only accumulate; nothing removes them, and overlapping ranges are allowed.
    m_ignored.push_back({deviceId, kind, first, last});
}

// A write is dropped whole if it touches any ignored byte, not only if it lies inside the range.
// For example, with [0x10, 0x1F] ignored, a write at 0x0C of 8 bytes ends at 0x13 and is ignored.
bool SimBus::isIgnored(std::uint8_t deviceId, int kind, std::uint32_t address, int length) const
{
    // answerWrite has already checked that length is positive and that the write is in bounds, so
    // this end does not wrap.
    const std::uint32_t end = address + std::uint32_t(length) - 1;
    for (const IgnoredRange &r : m_ignored) {
        if (r.deviceId == deviceId && r.kind == kind && address <= r.last && end >= r.first)
            return true;
    }
    return false;
}

// Example: a controller's EEPROM is 0x0 to 0xFF. A read at 0xF0 of 16 bytes ends at 0xFF and
// passes; 17 bytes end at 0x100 and fail.
bool SimBus::inBounds(std::uint8_t deviceId, int kind, std::uint32_t address, int length)
{
    if (length <= 0)
        return false;
    // Computed in 64 bits, so an address of 0xFFFFFFFF with length 2 gives 0x100000000 instead of
    // wrapping to 0, and no range can match it.
    const std::uint64_t end = std::uint64_t(address) + std::uint64_t(length) - 1;
    for (const RangeEntry &r : Ranges) {
        if (r.deviceId == deviceId && r.kind == kind && address >= r.first && end <= r.last)
            return true;
    }
    return false;
}

void SimBus::setRtc(const QDateTime &start)
{
    m_rtcBase = start;
    // The start instant comes from whichever time source is set now, so setTimeSource must be
    // called first or the elapsed time mixes two clocks.
    m_rtcSetAt = m_now();
}

// Adds the milliseconds elapsed on the time source since setRtc to the base time. It returns an
// invalid QDateTime while the clock is stopped.
QDateTime SimBus::rtcNow() const
{
    if (!m_rtcBase.isValid())
        return {};
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - m_rtcSetAt);
    return m_rtcBase.addMSecs(elapsed.count());
}

namespace {
// Packs a value from 0 to 99 as two BCD digits; for example, 47 becomes 0x47.
std::uint8_t toBcd(int value)
{
    return std::uint8_t(((value / 10) << 4) | (value % 10));
}
// tensMask keeps only the bits the register uses for tens, so flag bits are dropped. Example: a
// seconds byte of 0xD9 with mask 0x70 gives tens 5 and ones 9, which is 59, and the flag in bit 7
// is ignored.
int fromBcd(std::uint8_t value, std::uint8_t tensMask)
{
    return ((value & tensMask) >> 4) * 10 + (value & 0x0F);
}
} // namespace

// Seconds, minutes, hours, day, weekday (Monday 1), month, year - 2000, in BCD.
QByteArray SimBus::rtcRegisters() const
{
    // Only reached through overlayRtc after it has checked that the clock runs, so now is valid
    // here.
    const QDateTime now = rtcNow();
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray regs;
    // The time-not-valid flag is ORed into bit 7 of the seconds register.
    regs.append(char(toBcd(t.second()) | (m_rtcInvalid ? 0x80 : 0x00)));
    regs.append(char(toBcd(t.minute())));
    regs.append(char(toBcd(t.hour())));
    regs.append(char(toBcd(d.day())));
    // Qt counts weekdays from Monday as 1 to Sunday as 7.
    regs.append(char(toBcd(d.dayOfWeek())));
    regs.append(char(toBcd(d.month())));
    // Only years 2000 to 2099 fit in two BCD digits.
    regs.append(char(toBcd(d.year() - 2000)));
    return regs;
}

// Replaces only the bytes whose addresses fall in 2 to 8; the rest come from memory. For example,
// a read at 0 of 4 bytes gets plain bytes at 0 and 1, and the seconds and minutes registers at 2
// and 3.
void SimBus::overlayRtc(std::uint32_t address, QByteArray *bytes) const
{
    if (!m_rtcBase.isValid())
        return;
    const QByteArray regs = rtcRegisters();
    for (int i = 0; i < bytes->size(); ++i) {
        const std::uint32_t a = address + std::uint32_t(i);
        if (a >= RtcRegisters && a < RtcRegisters + RtcRegisterCount)
            (*bytes)[i] = regs.at(int(a - RtcRegisters));
    }
}

// A write of all seven registers sets the clock; anything else lands in plain memory.
void SimBus::writeRtc(std::uint32_t address, const QByteArray &bytes)
{
    // Only a write that starts exactly at register 2 and carries at least seven bytes sets the
    // clock. Shorter or offset writes still reach memory, because answerWrite has already stored
    // them.
    if (address != RtcRegisters || bytes.size() < RtcRegisterCount)
        return;
    const auto u = [&bytes](int i) { return std::uint8_t(bytes.at(i)); };
    // Each mask keeps only the bits that register uses for tens. The weekday byte, u(4), is not
    // read; the weekday follows from the date.
    const QDate date(2000 + fromBcd(u(6), 0xF0), fromBcd(u(5), 0x10), fromBcd(u(3), 0x30));
    const QTime time(fromBcd(u(2), 0x30), fromBcd(u(1), 0x70), fromBcd(u(0), 0x70));
    m_rtcInvalid = (u(0) & 0x80) != 0;
    setRtc(QDateTime(date, time));
}

// A status reply carries command 0, length 1 and the single status byte, and echoes the request's
// address. The caller picks who raised the status.
QByteArray SimBus::statusReply(std::uint8_t from, const SimFrame &request, std::uint8_t status)
{
    return SimFrame::encode(from, 0, request.address24, 1, QByteArray(1, char(status)));
}

// The order of checks matters. A lost Bridge gives no reply at all. A bad checksum is answered
// before the frame reaches any device. The Bridge is handled before the presence check, so it
// answers even if a test removed it from m_present.
QByteArray SimBus::answer(const SimFrame &request)
{
    if (m_bridgeLost)
        return {};
    if (!request.checksumOk)
        return statusReply(Bridge, request, StatusChecksum);
    if (request.deviceId == Bridge)
        return answerBridge(request);
    if (!isPresent(request.deviceId))
        return statusReply(Bridge, request, StatusDeviceNotFound);

    const CommandEntry *command = findCommand(request.baseCommand());
    // Identify is meant only for the Bridge; sent to any other device, it is rejected with the
    // Bridge as the sender.
    if (!command || command->op == Op::Identify)
        return statusReply(Bridge, request, StatusCommandInvalid);
    switch (command->op) {
    case Op::Presence:
        return statusReply(request.deviceId, request, StatusOk);
    case Op::Read:
        // A plain read is limited to the same byte count as a write.
        if (request.length == 0 || request.length > SimFrame::MaxWriteData)
            return statusReply(Bridge, request, StatusLengthInvalid);
        return answerRead(request, command->kind, request.length);
    case Op::BlockRead:
        // For block reads, length counts blocks from 1 to MaxBlocks, and the data is length times
        // BlockSize bytes. The reply still echoes the block count as its length.
        if (request.length == 0 || request.length > MaxBlocks)
            return statusReply(Bridge, request, StatusLengthInvalid);
        return answerRead(request, command->kind, request.length * SimFrame::BlockSize);
    case Op::Write:
        return answerWrite(request, command->kind);
    case Op::Identify:
        break;
    }
    // Reached only by the Identify case, which the check above has already ruled out.
    return statusReply(Bridge, request, StatusCommandInvalid);
}

// Only presence (0) and identify (12) are known. The identify reply is two bytes, kind and
// version, and it echoes the request's own command byte.
QByteArray SimBus::answerBridge(const SimFrame &request)
{
    switch (request.baseCommand()) {
    case 0:
        return statusReply(Bridge, request, StatusOk);
    case 12:
        if (m_bridgeKind == PlainSerialBridge)
            return statusReply(Bridge, request, StatusCommandInvalid);
        {
            QByteArray identity;
            identity.append(char(m_bridgeKind));
            identity.append(char(m_bridgeVersion));
            return SimFrame::encode(Bridge, request.command, request.address24, 2, identity);
        }
    default:
        return statusReply(Bridge, request, StatusCommandInvalid);
    }
}

// An address out of range is reported by the addressed device as StatusFailed, not by the Bridge.
// The reply's length field echoes request.length.
QByteArray SimBus::answerRead(const SimFrame &request, int kind, int length)
{
    const std::uint32_t address = request.fullAddress();
    if (!inBounds(request.deviceId, kind, address, length))
        return statusReply(request.deviceId, request, StatusFailed);
    QByteArray bytes = peek(request.deviceId, kind, address, length);
    if (request.deviceId == Rtc && kind == Buffer)
        overlayRtc(address, &bytes);
    return SimFrame::encode(request.deviceId, request.command, request.address24, request.length,
                            bytes);
}

// The steps run in order: length, bounds, the bootloader hook, then storage. The hook runs before
// the ignore check, so it still sees writes that are then dropped. An ignored write is still
// acknowledged with StatusOk but is not counted in m_writesApplied.
QByteArray SimBus::answerWrite(const SimFrame &request, int kind)
{
    if (request.length == 0 || request.length > SimFrame::MaxWriteData)
        return statusReply(Bridge, request, StatusLengthInvalid);
    const std::uint32_t address = request.fullAddress();
    if (!inBounds(request.deviceId, kind, address, request.length))
        return statusReply(request.deviceId, request, StatusFailed);
    if (request.deviceId == Co2Sensor && kind == Buffer)
        followBootloaderCommand(address, request.data);
    if (!isIgnored(request.deviceId, kind, address, request.length)) {
        if (m_strictFlash && request.deviceId == ColourDisplay
            && (kind == Flash || kind == Profile))
            programFlash(kind, address, request.data);
        else
            poke(request.deviceId, kind, address, request.data);
        // The bytes are poked first, so memory also holds what was written to the clock registers.
        if (request.deviceId == Rtc && kind == Buffer)
            writeRtc(address, request.data);
        ++m_writesApplied;
    }
    return statusReply(request.deviceId, request, StatusOk);
}

// The CO2 sensor enters its bootloader on the unlock byte followed by the command word; its mode
// word then reads as the bootloader's signature.
void SimBus::followBootloaderCommand(std::uint32_t address, const QByteArray &data)
{
    // Unlocking takes two buffer writes: first the single unlock byte at UnlockAddress, and next
    // the command word at CommandAddress. Any other buffer write in between clears the unlock, and
    // so does the command itself.
    if (!m_co2Bootloader)
        return;
    if (address == Co2Bootloader::UnlockAddress && data.size() == 1
        && quint8(data.at(0)) == Co2Bootloader::UnlockValue) {
        m_co2Unlocked = true;
        return;
    }
    if (address == Co2Bootloader::CommandAddress && m_co2Unlocked
        && data == QByteArray(Co2Bootloader::CommandWord, Co2Bootloader::CommandLength)) {
        // Writes the mode word into flash at 0x3FFFFE, which lies in the CO2 sensor's flash range
        // 0x3FFFFE to 0x3FFFFF.
        poke(Co2Sensor, Flash, Co2ModeAddress,
             QByteArray(reinterpret_cast<const char *>(Co2Bootloader::ModeBytes), 2));
    }
    m_co2Unlocked = false;
}

// Flash as the colour display programs it: a write at the start of a row (program flash, 128
// bytes) or of a sector (SPI memory, 4 KiB) erases it first; every write can only clear bits.
void SimBus::programFlash(int kind, std::uint32_t address, const QByteArray &data)
{
    // Example: a Flash write of 64 bytes at 0x80 starts a row (0x80 % 128 == 0), so 0x80 to 0xFF
    // is erased first and then written. A later write at 0xC0 erases nothing, so it can only clear
    // bits in what 0x80 left there.
    const std::uint32_t unit = kind == Flash ? FlashRowSize : SpiSectorSize;
    if (address % unit == 0)
        poke(ColourDisplay, kind, address, QByteArray(int(unit), char(SimMemory::Erased)));
    QByteArray cells = peek(ColourDisplay, kind, address, int(data.size()));
    for (int i = 0; i < cells.size(); ++i)
        cells[i] = char(quint8(cells.at(i)) & quint8(data.at(i)));
    poke(ColourDisplay, kind, address, cells);
}
