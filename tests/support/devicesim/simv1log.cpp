/*
 * Builds a first-generation log memory for a simulated mono or colour display and predicts what a
 * download of it should recover. addDives generates dives with DiveLogBuilder, cuts its rows into
 * sessions at Power On records and places each session at the write position, which wraps round
 * the mono ring and only grows in the colour Profile memory. addBreak (colour only) and padToBlock
 * move that position, and seed scrambles the laid-out records and writes them, with the code
 * version, the pointers and the colour log book, in one pokeAll. expectedImage and expectedDives
 * replay the same layout, dropping mono sessions the ring has overwritten and the region a
 * download skips after the first break.
 */
#include "simv1log.h"

#include "devicesimulator.h"
#include "simdivedisplay.h"
#include "simrig.h"

#include "tests/support/logfixtures/divelogbuilder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t MonoDisplay = SimBus::MonoDisplay;
constexpr std::uint8_t ColourDisplay = SimBus::ColourDisplay;
constexpr int PowerOnType = 0x00;
constexpr int StartOfDiveType = 0x03;
constexpr char Erased = char(0xFF);
// Each session is padded with erased records to a multiple of this many records.
constexpr int RecordsPerPowerOnBlock = 4;
// The first 32 hex digits of a builder line are one 16-byte record; whatever follows on the line
// is not used.
constexpr int LineHexDigits = 32;
constexpr int SampleSeconds = 10;
constexpr int SurfaceSeconds = 60;
constexpr std::uint32_t PointerAddress = 1; // EEPROM: logging pointer, then log-book pointer
constexpr std::uint32_t CodeVersionAddress = 0x200000;
constexpr int CodeVersionSize = 8;
// Code versions of the first logging generation (16-byte records).
constexpr std::array<std::uint8_t, 5> MonoCodeVersion = {0x01, 0x00, 0x06, 0x00, 0x10};
constexpr std::array<std::uint8_t, 5> ColourCodeVersion = {0x01, 0x00, 0x07, 0x00, 0x02};

// Also true for an empty record.
bool isErased(const QByteArray &record)
{
    return std::all_of(record.begin(), record.end(), [](char c) { return c == Erased; });
}

// Most significant byte first; bits above the requested width are dropped, so bigEndian(0x12345,
// 2) gives 23 45.
QByteArray bigEndian(std::uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

} // namespace

// Mono's write position counts from the start of the ring while colour's is an absolute address
// from LogStart; loggingPointer adds LogStart back for mono.
SimV1Log::SimV1Log(Kind kind, const QDateTime &firstPowerOn)
    : m_kind(kind), m_clock(firstPowerOn), m_write(kind == Mono ? 0 : LogStart)
{
}

// The record as uppercase hex followed by the XOR of all its bytes as two hex digits; the bytes 01
// 02 give "010203".
QString SimV1Log::lineOf(const QByteArray &record)
{
    quint8 check = 0;
    for (char c : record)
        check ^= quint8(c);
    return QString::fromLatin1(record.toHex().toUpper())
        + QStringLiteral("%1").arg(check, 2, 16, QLatin1Char('0')).toUpper();
}

void SimV1Log::addDives(int count, int durationSeconds)
{
    DiveLogBuilder log(1, m_clock);
    for (int i = 0; i < count; ++i) {
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = durationSeconds;
        dive.sampleInterval = SampleSeconds;
        dive.surfaceBeforeSeconds = SurfaceSeconds;
        dive.surfaceAfterSeconds = SurfaceSeconds;
        // Maximum depths cycle from 18 m to 29 m, counted from the first dive of this call.
        dive.maxDepth = 18.0 + i % 12;
        log.addDive(dive);
    }

    // The builder's rows, cut into sessions at their Power On records.
    QList<QList<QByteArray>> rowsOfSession;
    for (const QString &line : log.sessionLines()) {
        const QByteArray record = QByteArray::fromHex(line.left(LineHexDigits).toLatin1());
        // Rows before the first Power On record belong to no session and are dropped, as are
        // erased records.
        if (record.at(0) == char(PowerOnType))
            rowsOfSession.append(QList<QByteArray>());
        if (!rowsOfSession.isEmpty() && !isErased(record))
            rowsOfSession.last().append(record);
    }
    const QList<DiveLogBuilder::SessionTruth> &truth = log.truth();
    // Sessions and the builder's truth are paired by index; any extra entries on either side are
    // ignored.
    for (int s = 0; s < rowsOfSession.size() && s < truth.size(); ++s) {
        Session session;
        session.rows = rowsOfSession.at(s);
        while (session.rows.size() % RecordsPerPowerOnBlock != 0)
            session.rows.append(QByteArray(RecordSize, Erased));
        for (int r = 0; r < session.rows.size(); ++r) {
            if (session.rows.at(r).at(0) == char(StartOfDiveType)) {
                // Only the first Start of Dive row in the session is recorded.
                session.sodRow = r;
                break;
            }
        }
        // Address and cumulative are taken before this session's bytes are counted, so survives
        // can compare how much was written after the session started.
        session.address = m_write;
        session.cumulative = m_written;
        // Dive numbers keep counting across calls.
        session.diveNumber = m_nextDiveNumber++;
        session.start = truth.at(s).startOfDive;
        session.durationSeconds = truth.at(s).diveTimeSeconds;
        session.maxDepthCm = int(truth.at(s).maxDepth * 100);
        const std::uint32_t bytes = std::uint32_t(session.rows.size() * RecordSize);
        m_written += bytes;
        m_write = m_kind == Mono ? (m_write + bytes) % MonoRingSize : m_write + bytes;
        m_sessions.append(session);
        // The next session, or the next call, starts an hour after this session's power-off.
        m_clock = truth.at(s).powerOff.addSecs(3600);
    }
}

void SimV1Log::addBreak(int erasedBlocks)
{
    if (m_kind != Colour)
        return;
    // The write position moves to the start of the block erasedBlocks + 1 blocks after the current
    // one: from inside block n with 3 erased blocks, writing resumes at block n + 4. A negative
    // count is treated as 0.
    const std::uint32_t resume
        = (m_write / BlockSize + 1 + std::uint32_t(std::max(0, erasedBlocks))) * BlockSize;
    m_breaks.append({m_write, resume});
    m_write = resume;
}

void SimV1Log::padToBlock()
{
    if (m_sessions.isEmpty())
        return;
    // Does nothing without sessions or when the write position is already on a block boundary; the
    // padding records belong to the last session.
    while (m_write % BlockSize != 0) {
        m_sessions.last().rows.append(QByteArray(RecordSize, Erased));
        m_write = m_kind == Mono ? (m_write + RecordSize) % MonoRingSize : m_write + RecordSize;
        m_written += RecordSize;
    }
}

void SimV1Log::setDiveStart(int index, const QDateTime &when)
{
    if (index < 0 || index >= m_sessions.size())
        return;
    Session &s = m_sessions[index];
    // Bytes 1 to 6 of the Start of Dive row take day, month, year minus 2000, hour, minute and
    // second, each as one byte; an index out of range is ignored.
    QByteArray &sod = s.rows[s.sodRow];
    const QDate d = when.date();
    const QTime t = when.time();
    const int fields[6] = {d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i)
        sod[1 + i] = char(fields[i]);
    s.start = when;
}

// The plain records by position: the whole ring (mono), or the Profile memory from the log start
// to the logging pointer (colour). Later writes overwrite earlier ones.
QByteArray SimV1Log::plainMemory() const
{
    // For colour the image runs only up to the write position, so break gaps appear as erased
    // records inside it.
    const std::uint32_t size = m_kind == Mono ? MonoRingSize : m_write - LogStart;
    QByteArray memory(int(size), Erased);
    for (const Session &s : m_sessions) {
        for (int r = 0; r < s.rows.size(); ++r) {
            std::uint32_t at = s.address + std::uint32_t(r * RecordSize);
            at = m_kind == Mono ? at % MonoRingSize : at - LogStart;
            memory.replace(int(at), RecordSize, s.rows.at(r));
        }
    }
    return memory;
}

std::uint32_t SimV1Log::loggingPointer() const
{
    return m_kind == Mono ? LogStart + m_write : m_write;
}

QByteArray SimV1Log::logBook() const
{
    // Slots with no session stay erased; past LogBookEntries sessions the index wraps and later
    // sessions overwrite the earliest slots.
    QByteArray book(LogBookEntries * RecordSize, Erased);
    for (int i = 0; i < m_sessions.size(); ++i) {
        const Session &s = m_sessions.at(i);
        const QDate d = s.start.date();
        const QTime t = s.start.time();
        QByteArray entry = bigEndian(std::uint32_t(s.diveNumber), 2);
        for (int v : {d.day(), d.month(), d.year() - 2000, t.hour(), t.minute(), t.second()})
            entry.append(char(v));
        entry += bigEndian(std::uint32_t(s.durationSeconds), 2);
        // Each entry is a 2-byte dive number, six date and time bytes, 2-byte duration, 2-byte
        // depth word and four fixed bytes: 16 bytes, the last of which is then replaced by the low
        // byte of the index.
        entry += bigEndian(std::uint32_t(1013 + s.maxDepthCm), 2);
        // Bytes the display keeps for itself.
        entry += QByteArray::fromHex("5AA53C00");
        entry[15] = char(i);
        book.replace((i % LogBookEntries) * RecordSize, RecordSize, entry);
    }
    return book;
}

int SimV1Log::logBookPointer() const
{
    if (m_sessions.isEmpty())
        return int(LogBookAddress);
    // The address of the newest entry: three sessions give LogBookAddress + 2 * RecordSize, and
    // with none it is the first slot.
    return int(LogBookAddress) + ((int(m_sessions.size()) - 1) % LogBookEntries) * RecordSize;
}

void SimV1Log::seed(DeviceSimulator &simulator) const
{
    const std::uint8_t display = m_kind == Mono ? MonoDisplay : ColourDisplay;
    const QByteArray plain = plainMemory();
    // The whole log memory is scrambled first and handed over in one step: a test often seeds a
    // unit the program is already connected to and keeps alive.
    QByteArray stored;
    stored.reserve(plain.size());
    for (int at = 0; at < plain.size(); at += RecordSize) {
        const QByteArray record = plain.mid(at, RecordSize);
        const std::uint32_t address = LogStart + std::uint32_t(at);
        // Erased records are stored as they are; every other record is scrambled with its absolute
        // address, so the same record scrambles differently at another position.
        stored += isErased(record) ? record : SimDiveDisplay::scrambledRow(record, address);
    }
    std::vector<DeviceSimulator::MemoryWrite> writes;
    writes.push_back({display, SimBus::Flash, CodeVersionAddress,
                      SimRig::versionBlock(QDate(2012, 3, 1),
                                           m_kind == Mono ? MonoCodeVersion : ColourCodeVersion,
                                           CodeVersionSize)});
    // Mono keeps its log in Flash and a 3-byte logging pointer; colour keeps it in the Profile
    // memory and stores a 4-byte logging pointer followed by the 2-byte log-book pointer.
    writes.push_back({display, m_kind == Mono ? SimBus::Flash : SimBus::Profile, LogStart, stored});
    if (m_kind == Mono) {
        writes.push_back({display, SimBus::Eeprom, PointerAddress, bigEndian(loggingPointer(), 3)});
    } else {
        writes.push_back(
            {display, SimBus::Eeprom, PointerAddress,
             bigEndian(loggingPointer(), 4) + bigEndian(std::uint32_t(logBookPointer()), 2)});
        writes.push_back({display, SimBus::Eeprom, LogBookAddress, logBook()});
    }
    simulator.pokeAll(writes);
}

bool SimV1Log::survives(int session) const
{
    // A mono session survives while no more than one ring's worth of bytes has been written since
    // it started, that is, before the ring wraps onto it; colour sessions always survive.
    return m_kind == Colour || m_written <= m_sessions.at(session).cumulative + MonoRingSize;
}

std::uint32_t SimV1Log::breakEnd(const Break &b) const
{
    // The download notices a break once eight erased records follow the log, and takes the end
    // of that 2048-byte block as the break's end.
    return (b.stop + 8 * RecordSize - 1) | (BlockSize - 1);
}

std::uint32_t SimV1Log::restartOf(const Break &b) const
{
    // The block before the resume position; if it does not lie past the break's end, 0 means
    // nothing is skipped.
    const std::uint32_t restart = b.resume - BlockSize;
    return restart > breakEnd(b) ? restart : 0;
}

std::uint32_t SimV1Log::expectedSkipped() const
{
    if (m_breaks.isEmpty() || restartOf(m_breaks.first()) == 0)
        return 0;
    // Bytes from just after the break's end up to the restart block; only the first break is taken
    // into account.
    return restartOf(m_breaks.first()) - (breakEnd(m_breaks.first()) + 1);
}

QByteArray SimV1Log::expectedImage() const
{
    const QByteArray memory = plainMemory();
    const std::uint32_t skipped = expectedSkipped();
    if (skipped == 0)
        return memory;
    // The image keeps everything up to the break's end and joins it directly to the restart block.
    const int cut = int(breakEnd(m_breaks.first()) + 1 - LogStart);
    return memory.left(cut) + memory.mid(cut + int(skipped));
}

QList<SimV1Log::Dive> SimV1Log::expectedDives() const
{
    const QByteArray image = expectedImage();
    const std::uint32_t skipped = expectedSkipped();
    // With nothing skipped the cut is the largest address, so no position is shifted.
    const std::uint32_t cut = skipped == 0 ? 0xFFFFFFFF : breakEnd(m_breaks.first()) + 1;
    const auto position = [&](std::uint32_t address) {
        if (m_kind == Mono)
            return address % MonoRingSize;
        return address - LogStart - (address >= cut ? skipped : 0);
    };

    QList<Dive> dives;
    for (int i = 0; i < m_sessions.size(); ++i) {
        if (!survives(i))
            continue;
        const Session &s = m_sessions.at(i);
        Dive dive;
        dive.dataStart = position(s.address);
        dive.sodAddress = position(s.address + std::uint32_t(s.sodRow * RecordSize));
        dive.nameText = s.start.toString(QStringLiteral("yyMMdd_hhmmss"));
        dive.diveNumber = s.diveNumber;
        dives.append(dive);
    }
    // Each file runs to the next dive's Start of Dive, the last one to the logging pointer.
    const std::uint32_t size = std::uint32_t(image.size());
    for (int k = 0; k < dives.size(); ++k) {
        const std::uint32_t from = dives.at(k).dataStart;
        const std::uint32_t to = k + 1 < dives.size()
            ? dives.at(k + 1).sodAddress
            : (m_kind == Mono ? m_write : size) + size - RecordSize;
        // Walks record by record, wrapping at the image size, and includes the end record itself,
        // so each dive but the last ends with the next dive's Start of Dive record.
        for (std::uint32_t at = from;; at += RecordSize) {
            dives[k].lines << lineOf(image.mid(int(at % size), RecordSize));
            if (at % size == to % size)
                break;
        }
    }
    return dives;
}
