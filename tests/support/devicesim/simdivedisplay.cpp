/*
 * Builds a simulated dive log for the colour display and loads it into a DeviceSimulator.
 * makeDive, or logBookDives through DiveLogBuilder, produces SimDive values whose rows fall into
 * the parts before, during and after the dive. addDive and addGap write those rows through
 * writeRow, which stores each row at the ring's current write address and moves that address on.
 * addDive also builds the dive's log-book entry and gives it the next slot. seed turns all stored
 * rows, entries and pointers into one batch of memory writes for the display's profile memory,
 * EEPROM and, optionally, flash.
 */
#include "simdivedisplay.h"

#include "devicesimulator.h"

#include "core/bytescrambler.h"
#include "device/logdataring.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <algorithm>
#include <cmath>

namespace {

// Row type codes, stored in byte 0 of each row.
constexpr int PowerOn = 0x00;
constexpr int StartOfDive = 0x03;
constexpr int Ppo2 = 0x06;
constexpr int EndOfDive = 0x08;
constexpr int PowerOff = 0x7F;
// First byte of a log-book entry that holds a dive.
constexpr std::uint8_t UsedEntry = 0x70;
constexpr std::uint32_t TicksPerSecond = 4096;
// Rows are spaced SampleSeconds apart. The unit is switched on SurfaceSeconds before the dive,
// with SurfaceRows rows at the surface.
constexpr int SampleSeconds = 10;
constexpr int SurfaceRows = 3;
constexpr int SurfaceSeconds = 60;
constexpr std::uint32_t PointersAddress = 1; // EEPROM: logging pointer (4), log-book pointer (2)

// Start and End of Dive: the dive number (bytes 5-6) and its sequence number (byte 7); Start of
// Dive keeps the surface pressure at byte 20, End of Dive the dive's duration in seconds at byte
// 14 and its maximum depth in centimetres at byte 16.
constexpr int DiveNumberOffset = 5;
constexpr int SequenceNumberOffset = 7;
constexpr int SurfacePressureOffset = 20;
constexpr int DiveDurationOffset = 14;
constexpr int MaxDepthOffset = 16;

// Stores the FRC count little-endian in row bytes 1 to 4; for example, 4096 becomes 00 10 00 00.
void putFrc(QByteArray &row, std::uint32_t ticks)
{
    for (int i = 0; i < 4; ++i)
        row[1 + i] = char((ticks >> (8 * i)) & 0xFF);
}

// Stores day, month, year - 2000, hour, minute and second as one plain binary byte each, not in
// BCD.
void putDateTime(QByteArray &row, int offset, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    const int fields[6] = {d.day(), d.month(), d.year() - 2000, c.hour(), c.minute(), c.second()};
    for (int i = 0; i < 6; ++i)
        row[offset + i] = char(fields[i]);
}

// Big-endian, unlike the FRC in the rows.
void putU32(QByteArray &bytes, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * (3 - i))) & 0xFF);
}

// Big-endian; only the low 16 bits of value are kept.
void putU16(QByteArray &bytes, int offset, int value)
{
    bytes[offset] = char((value >> 8) & 0xFF);
    bytes[offset + 1] = char(value & 0xFF);
}

void putDiveIdentity(QByteArray &r, const SimDive &dive)
{
    putU16(r, DiveNumberOffset, dive.diveNumber);
    r[SequenceNumberOffset] = char(dive.sequenceNumber);
}

// Gives a zero-filled row of RowSize bytes with its type and FRC already set.
QByteArray row(int type, std::uint32_t frcTicks)
{
    QByteArray r(SimDiveDisplay::RowSize, '\0');
    r[0] = char(type);
    putFrc(r, frcTicks);
    return r;
}

// Power On and Power Off keep their date-time after the FRC in format 2, after the FRC's upper
// word in format 3; Start and End of Dive keep it at byte 8 in both.
int powerDateOffset(int loggingFormat)
{
    // Format 3 and later use offset 7; earlier formats use offset 5.
    return loggingFormat >= 3 ? 7 : 5;
}
constexpr int DiveDateOffset = 8;

} // namespace

// The first row goes at the start of the log data.
SimDiveDisplay::SimDiveDisplay(std::uint32_t logDataStart, int loggingFormat)
    : m_logDataStart(logDataStart), m_loggingFormat(loggingFormat), m_writeAddress(logDataStart)
{
}

// Example: dive 2 with 3 samples lasts 40 s and reaches 1274 cm. Counted from power on, the
// surface rows come at 10, 20 and 30 s, Start of Dive at 60, samples at 70 to 90, End of Dive at
// 100, post rows at 110 and 120, and Power Off at 130.
SimDive SimDiveDisplay::makeDive(int diveNumber, const QDateTime &start, int samples,
                                 int loggingFormat)
{
    SimDive dive;
    dive.diveNumber = diveNumber;
    dive.start = start;
    // One extra interval, so End of Dive comes one sample interval after the last sample.
    dive.durationSeconds = samples * SampleSeconds + SampleSeconds;
    dive.depthCentimetres = 1200 + 37 * diveNumber;

    const QDateTime powerOn = start.addSecs(-SurfaceSeconds);
    // The starting FRC depends on the dive number, so no two dives share FRC values.
    const std::uint32_t frc0 = TicksPerSecond * std::uint32_t(1000 + 97 * diveNumber);
    auto frcAt = [&](int seconds) { return frc0 + TicksPerSecond * std::uint32_t(seconds); };

    QByteArray on = row(PowerOn, frcAt(0));
    putDateTime(on, powerDateOffset(loggingFormat), powerOn);
    dive.preRows << on;
    for (int i = 1; i <= SurfaceRows; ++i) {
        QByteArray s = row(Ppo2, frcAt(i * SampleSeconds));
        s[20] = char(70 + i);
        dive.preRows << s;
    }

    // Start and End of Dive name their dive as its log-book entry does (number, sequence number,
    // date-time): the log reader takes a dive only from records that match the entry.
    QByteArray sod = row(StartOfDive, frcAt(SurfaceSeconds));
    putDiveIdentity(sod, dive);
    putDateTime(sod, DiveDateOffset, start);
    putU16(sod, SurfacePressureOffset, SimDiveDisplay::SurfaceMbar);
    dive.diveRows << sod;
    for (int i = 1; i <= samples; ++i) {
        QByteArray s = row(Ppo2, frcAt(SurfaceSeconds + i * SampleSeconds));
        // Sample bytes depend on the sample index and the dive number, so every sample row
        // differs.
        s[20] = char(100 + (i * 7) % 50);
        s[21] = char((diveNumber * 13 + i) & 0xFF);
        s[31] = char(i & 0xFF);
        dive.diveRows << s;
    }
    const int diveEnd = SurfaceSeconds + dive.durationSeconds;
    QByteArray eod = row(EndOfDive, frcAt(diveEnd));
    putDiveIdentity(eod, dive);
    putDateTime(eod, DiveDateOffset, start.addSecs(dive.durationSeconds));
    putU16(eod, DiveDurationOffset, dive.durationSeconds);
    putU16(eod, MaxDepthOffset, dive.depthCentimetres);
    dive.diveRows << eod;

    // Only SurfaceRows - 1 rows follow the dive, because Power Off takes the last interval.
    for (int i = 1; i < SurfaceRows; ++i) {
        QByteArray s = row(Ppo2, frcAt(diveEnd + i * SampleSeconds));
        s[20] = char(60 + i);
        dive.postRows << s;
    }
    QByteArray off = row(PowerOff, frcAt(diveEnd + SurfaceRows * SampleSeconds));
    putDateTime(off, powerDateOffset(loggingFormat),
                start.addSecs(dive.durationSeconds + SurfaceRows * SampleSeconds));
    dive.postRows << off;
    return dive;
}

// Dive i starts on day i after firstStart. Its numbers, times and rows come from the session
// DiveLogBuilder recorded for it.
QList<SimDive> SimDiveDisplay::logBookDives(int count, const QDateTime &firstStart,
                                            int loggingFormat)
{
    QList<SimDive> dives;
    DiveLogBuilder log(loggingFormat);
    log.setNextDiveNumber(1);
    for (int i = 0; i < count; ++i) {
        const DiveLogBuilder::Dive plan = DiveLogBuilder::logBookDive(i);
        // Switched on at the surface a little before the dive starts.
        const int surfaceBefore
            = plan.surfaceBeforeSeconds / plan.sampleInterval * plan.sampleInterval;
        log.setNextPowerOn(firstStart.addDays(i).addSecs(-surfaceBefore));
        log.addDive(plan);
        // truth().last() and the index size() - 1 both refer to the session just added.
        const DiveLogBuilder::SessionTruth &truth = log.truth().last();
        const DiveLogBuilder::SessionRows rows = log.sessionRows(int(log.truth().size()) - 1);
        SimDive dive;
        dive.diveNumber = truth.diveNumber;
        dive.sequenceNumber = plan.sequenceNumber;
        dive.start = truth.startOfDive;
        dive.durationSeconds = truth.diveTimeSeconds;
        // The builder gives depth in metres; the entry stores centimetres, rounded.
        dive.depthCentimetres = int(std::lround(truth.maxDepth * 100));
        dive.preRows = rows.before;
        dive.diveRows = rows.dive;
        dive.postRows = rows.after;
        dives.append(dive);
    }
    return dives;
}

// Stores the row at the address LogDataRing::place gives and moves the write address on by one
// row. It returns the unplaced ring address, the form that log-book entries and the logging
// pointer use.
std::uint32_t SimDiveDisplay::writeRow(const QByteArray &r)
{
    const std::uint32_t address = m_writeAddress;
    m_rows.append({LogDataRing::place(address), r});
    m_writeAddress = LogDataRing::advance(address, RowSize, m_logDataStart);
    return address;
}

// Fills the ring with rows that belong to no log-book entry; this moves the write address but adds
// no dive.
void SimDiveDisplay::addGap(int rows)
{
    for (int i = 0; i < rows; ++i) {
        QByteArray r = row(Ppo2, std::uint32_t(i) * TicksPerSecond);
        r[20] = char(0x55);
        writeRow(r);
    }
}

// Returns the dive's index in m_dives. The entry records the address of the first dive row as the
// dive's start and the last dive row as its end.
int SimDiveDisplay::addDive(const SimDive &dive)
{
    Logged logged;
    logged.dive = dive;
    for (const QByteArray &r : dive.preRows)
        writeRow(r);
    std::uint32_t endOfDive = 0;
    for (int i = 0; i < dive.diveRows.size(); ++i) {
        const std::uint32_t address = writeRow(dive.diveRows.at(i));
        if (i == 0)
            logged.diveStart = address;
        endOfDive = address;
    }
    for (const QByteArray &r : dive.postRows)
        writeRow(r);

    QByteArray &e = logged.entry;
    e = QByteArray(EntrySize, '\0');
    // Entry layout: byte 0 is the used marker, 1-2 the dive number, 3 the sequence number, 4-9 the
    // start date-time, 10-13 the start address, 14-17 the end address, 18-19 the duration and
    // 20-21 the depth.
    e[0] = char(UsedEntry);
    putU16(e, 1, dive.diveNumber);
    e[3] = char(dive.sequenceNumber);
    const QDate d = dive.start.date();
    const QTime t = dive.start.time();
    const int when[6] = {d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i)
        e[4 + i] = char(when[i]);
    putU32(e, 10, logged.diveStart);
    if (dive.complete) {
        putU32(e, 14, endOfDive);
        putU16(e, 18, dive.durationSeconds);
        putU16(e, 20, dive.depthCentimetres);
    } else {
        // An incomplete dive leaves the end address, duration and depth as 0xFF.
        for (int i = 14; i < 22; ++i)
            e[i] = char(0xFF);
    }
    // Bytes the program carries without reading them.
    for (int i = 22; i < EntrySize; ++i)
        e[i] = char(0xA0 + i);
    // Slots keep counting up here; seed and logBookPointer wrap them modulo LogBookEntries.
    logged.slot = m_nextSlot++;
    m_dives.append(logged);
    return int(m_dives.size()) - 1;
}

// With an EEPROM entry, the newest dive is kept out of the log book. The pointer is the byte
// offset of the slot after the newest dive in the book, wrapping to 0 after slot LogBookEntries -
// 1.
int SimDiveDisplay::logBookPointer() const
{
    if (m_pointerOverride >= 0)
        return m_pointerOverride;
    const int inBook = int(m_dives.size()) - (m_eepromEntry && !m_dives.isEmpty() ? 1 : 0);
    if (inBook == 0)
        return 0;
    const int newestSlot = m_dives.at(inBook - 1).slot;
    return ((newestSlot + 1) % LogBookEntries) * EntrySize;
}

// Scrambles a copy of the row, seeded from the placed address modulo the scrambler's table size.
QByteArray SimDiveDisplay::scrambledRow(const QByteArray &r, std::uint32_t placedAddress)
{
    QByteArray stored = r;
    // Built once: a seed scrambles thousands of rows.
    static const ByteScrambler scrambler;
    scrambler.scramble(reinterpret_cast<unsigned char *>(stored.data()), stored.size(),
                       int(placedAddress % ByteScrambler::TableSize));
    return stored;
}

// Takes only the last capacity dives, in order; for example, 5 dives with capacity 3 give dives 2
// to 4. Each entry is 16 bytes: number, date-time, duration and depth, then 0xFF. Incomplete dives
// store 0 for duration and depth, and the result is padded with zeros to capacity entries.
QByteArray SimDiveDisplay::oldLayoutLogBook(int capacity) const
{
    constexpr int OldEntrySize = 16;
    QByteArray book;
    for (int i = std::max(0, int(m_dives.size()) - capacity); i < m_dives.size(); ++i) {
        const SimDive &dive = m_dives.at(i).dive;
        QByteArray e(OldEntrySize, char(0xFF));
        putU16(e, 0, dive.diveNumber);
        const QDate d = dive.start.date();
        const QTime t = dive.start.time();
        const int when[6] = {d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(), t.second()};
        for (int k = 0; k < 6; ++k)
            e[2 + k] = char(when[k]);
        putU16(e, 8, dive.complete ? dive.durationSeconds : 0);
        putU16(e, 10, dive.complete ? dive.depthCentimetres : 0);
        book += e;
    }
    return book.leftJustified(capacity * OldEntrySize, '\0');
}

void SimDiveDisplay::seed(DeviceSimulator &simulator) const
{
    constexpr std::uint8_t Display = SimBus::ColourDisplay;
    // Leaves out the newest dive when it goes to EEPROM instead of into the log book.
    const int inBook = int(m_dives.size()) - (m_eepromEntry && !m_dives.isEmpty() ? 1 : 0);
    // Everything is laid out first and handed over in one step: a test often seeds a unit the
    // program is already connected to and keeps alive.
    std::vector<DeviceSimulator::MemoryWrite> writes;
    // One write per row and per entry in the book, plus up to three more: the EEPROM entry, the
    // pointers and the relocated start.
    writes.reserve(size_t(m_rows.size() + inBook + 3));
    for (const PlacedRow &r : m_rows)
        writes.push_back({Display, SimBus::Profile, r.address, scrambledRow(r.row, r.address)});
    for (int i = 0; i < inBook; ++i) {
        const Logged &logged = m_dives.at(i);
        writes.push_back({Display, SimBus::Profile,
                          std::uint32_t(logged.slot % LogBookEntries) * EntrySize, logged.entry});
    }
    if (m_eepromEntry && !m_dives.isEmpty())
        writes.push_back({Display, SimBus::Eeprom, LogBookEeprom, m_dives.last().entry});
    QByteArray pointers(6, '\0');
    // The logging pointer is the next unplaced write address (4 bytes), followed by the log-book
    // pointer (2 bytes), both big-endian.
    putU32(pointers, 0, m_writeAddress);
    putU16(pointers, 4, logBookPointer());
    writes.push_back({Display, SimBus::Eeprom, PointersAddress, pointers});
    // 0xFFFFFFFF means no relocation. Otherwise the start is written little-endian into flash.
    if (m_relocatedStart != 0xFFFFFFFF) {
        QByteArray start(4, '\0');
        for (int i = 0; i < 4; ++i)
            start[i] = char((m_relocatedStart >> (8 * i)) & 0xFF);
        writes.push_back({Display, SimBus::Flash, RelocationStartField, start});
    }
    simulator.pokeAll(writes);
}
