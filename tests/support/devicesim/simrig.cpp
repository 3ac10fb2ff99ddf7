/*
 * Writes a rebreather's identity into a simulator's memories. For each unit it writes the system,
 * user, code-version and bootloader blocks and the validity byte; for the display it also writes
 * its date-time and starts the clock. For the colour display it can add picture bytes and a
 * relocated log-data start. The block builders are static, so tests can compare their bytes
 * directly. `seedStandard` combines them for one display and both controllers, marking the other
 * display absent.
 */
#include "simrig.h"

#include "devicesimulator.h"

namespace {

// Where each unit keeps its blocks (flash addresses).
struct UnitLayout
{
    std::uint8_t deviceId;
    std::uint32_t systemInformation;
    std::uint32_t userInformation;
};

// Both controllers share one layout. A device id not listed here makes `seedUnit` do nothing, not
// even mark the unit present.
constexpr UnitLayout Layouts[] = {
    {SimBus::MonoDisplay, 0x4000, 0x4040},
    {SimBus::ColourDisplay, 0x1080, 0x1100},
    {SimBus::C1, 0x2000, 0x2040},
    {SimBus::C2, 0x2000, 0x2040},
};

constexpr std::uint32_t CodeVersionAddress = 0x200000;
constexpr int CodeVersionSize = 8;
constexpr std::uint32_t BootloaderAddress = 0x20;
constexpr int BootloaderSize = 16;
constexpr int BlockSize = 64;
constexpr std::uint32_t DisplayTimeAddress = 42; // system variables start at EEPROM 0

// Text is cut to `width` characters and padded with spaces, so a field always fills its whole
// width.
void putText(QByteArray &block, int offset, int width, const QString &text)
{
    const QByteArray latin = text.toLatin1().left(width);
    for (int i = 0; i < width; ++i)
        block[offset + i] = i < latin.size() ? latin.at(i) : ' ';
}

} // namespace

QByteArray SimRig::systemInformationBlock(const SimUnit &unit)
{
    // Bytes outside the serial number and hardware configuration stay 0xFF, as in erased flash.
    QByteArray block(BlockSize, char(0xFF));
    putText(block, 22, 12, unit.serialNumber);
    block[35] = char(unit.hardwareConfig);
    return block;
}

QByteArray SimRig::userInformationBlock(const SimUnit &unit)
{
    QByteArray block(BlockSize, char(0xFF));
    putText(block, 0, 16, unit.userName);
    putText(block, 18, 16, unit.telephoneNumber);
    putText(block, 36, 16, unit.postCode);
    return block;
}

QByteArray SimRig::versionBlock(const QDate &date, const std::array<std::uint8_t, 5> &version,
                                int size)
{
    // Day, month and two-digit year come first, then the five version bytes. Any bytes past the
    // eighth stay 0xFF, so the 16-byte bootloader block ends in eight 0xFF bytes.
    QByteArray block(size, char(0xFF));
    block[0] = char(date.day());
    block[1] = char(date.month());
    block[2] = char(date.year() % 100);
    for (int i = 0; i < 5; ++i)
        block[3 + i] = char(version[size_t(i)]);
    return block;
}

void SimRig::seedUnit(DeviceSimulator &simulator, std::uint8_t deviceId, const SimUnit &unit)
{
    for (const UnitLayout &layout : Layouts) {
        if (layout.deviceId != deviceId)
            continue;
        simulator.setPresent(deviceId, true);
        simulator.poke(deviceId, SimBus::Flash, layout.systemInformation,
                       systemInformationBlock(unit));
        simulator.poke(deviceId, SimBus::Flash, layout.userInformation, userInformationBlock(unit));
        simulator.poke(deviceId, SimBus::Flash, CodeVersionAddress,
                       versionBlock(unit.codeDate, unit.codeVersion, CodeVersionSize));
        simulator.poke(deviceId, SimBus::Flash, BootloaderAddress,
                       versionBlock(unit.bootloaderDate, unit.bootloaderVersion, BootloaderSize));
        // One byte at EEPROM 0 holds the code-validity marker.
        simulator.poke(deviceId, SimBus::Eeprom, 0, QByteArray(1, char(unit.codeValidity)));
        return;
    }
}

void SimRig::seedDisplayTime(DeviceSimulator &simulator, std::uint8_t displayId,
                             const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    QByteArray bytes;
    // Six bytes in the order day, month, year minus 2000, hour, minute, second.
    for (int v : {d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(), t.second()})
        bytes.append(char(v));
    simulator.poke(displayId, SimBus::Eeprom, DisplayTimeAddress, bytes);
}

void SimRig::seedColourCode(DeviceSimulator &simulator)
{
    QByteArray pictures(ColourPicturesLength, '\0');
    // A xorshift generator with a fixed seed gives the same picture bytes on every run.
    std::uint32_t x = 0x2545F491;
    for (char &b : pictures) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x & 0xFF);
    }
    // Stored least significant byte first: 0x100000 becomes 00 00 10 00.
    QByteArray start(4, '\0');
    for (int i = 0; i < 4; ++i)
        start[i] = char((ColourLogDataStart >> (8 * i)) & 0xFF);
    simulator.pokeAll({{SimBus::ColourDisplay, SimBus::Profile, ColourPicturesStart, pictures},
                       {SimBus::ColourDisplay, SimBus::Flash, RelocatedStartAddress, start}});
}

std::uint32_t SimRig::colourLogDataStart(const DeviceSimulator &simulator)
{
    const QByteArray word
        = simulator.peek(SimBus::ColourDisplay, SimBus::Flash, RelocatedStartAddress, 4);
    std::uint32_t start = 0;
    // Read back least significant byte first. An erased word (0xFFFFFFFF) falls back to the
    // pictures start.
    for (int i = 3; i >= 0; --i)
        start = (start << 8) | std::uint8_t(word.at(i));
    return start == 0xFFFFFFFF ? ColourPicturesStart : start;
}

void SimRig::seedStandard(DeviceSimulator &simulator, Kind kind, const SimUnit &unit)
{
    const std::uint8_t display = kind == MonoRig ? SimBus::MonoDisplay : SimBus::ColourDisplay;
    // The display of the other kind is marked absent, so only one display answers.
    simulator.setPresent(kind == MonoRig ? SimBus::ColourDisplay : SimBus::MonoDisplay, false);
    seedUnit(simulator, display, unit);
    seedUnit(simulator, SimBus::C1, unit);
    seedUnit(simulator, SimBus::C2, unit);
    // One timestamp feeds both the display's EEPROM time and the clock, so the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    seedDisplayTime(simulator, display, now);
    simulator.setPresent(SimBus::Rtc, true);
    simulator.withBus([&now](SimBus &bus) { bus.setRtc(now); });
}
