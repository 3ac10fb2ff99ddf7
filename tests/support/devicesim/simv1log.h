#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdint>

class DeviceSimulator;

// The log memory of a first-generation display, filled with generated dives (16-byte records of
// the first logging format, from DiveLogBuilder), and what a download of it must find.
//
// A mono display logs into a 64 KiB ring in flash: writing goes round and overwrites the oldest
// dives, and the logging pointer (EEPROM) is where the next record goes. A colour display logs
// upwards through its Profile memory from 0x10000; its logging may break (the rest of the 2048-byte
// block and some blocks after it stay erased) and restart at a later block. Every session starts
// on a 64-byte boundary and is padded with erased records to the next one. Records are stored
// scrambled by their address, as the displays keep them; the log book of the colour display (48
// entries of 16 bytes in EEPROM) lists the dives.
//
//     SimV1Log log(SimV1Log::Mono);
//     log.addDives(45);
//     log.seed(simulator);
//     QCOMPARE(downloadedDives, log.expectedDives());
class SimV1Log
{
public:
    enum Kind { Mono, Colour };
    static constexpr int RecordSize = 16;
    static constexpr std::uint32_t LogStart = 0x10000; // both displays' log data
    static constexpr std::uint32_t MonoRingSize = 0x10000;
    static constexpr std::uint32_t BlockSize = 2048;
    static constexpr int LogBookEntries = 48;
    static constexpr std::uint32_t LogBookAddress = 0x100; // EEPROM

    // What the download of the memory must find for one dive: where it lies in the downloaded
    // image, its name text, and the lines of its file (its rows up to and including the next
    // dive's Start of Dive, the last dive's up to the logging pointer).
    struct Dive
    {
        std::uint32_t dataStart = 0;
        std::uint32_t sodAddress = 0;
        QString nameText;
        QStringList lines;
        int diveNumber = 0;
    };

    explicit SimV1Log(Kind kind,
                      const QDateTime &firstPowerOn
                      = QDateTime(QDate(2023, 5, 17), QTime(13, 40, 0)));

    // Appends `count` dives of `durationSeconds` with a sample every 10 s.
    void addDives(int count, int durationSeconds = 600);
    // Colour: the logging stops after the last dive; the rest of its 2048-byte block and
    // `erasedBlocks` more stay erased, and the next dive starts on the block after them.
    void addBreak(int erasedBlocks);
    // Pads the last dive with erased records up to the next 2048-byte block, so that the logging
    // pointer lies on a block boundary.
    void padToBlock();
    // Writes `when` into dive `index`'s Start of Dive record (to name several dives alike).
    void setDiveStart(int index, const QDateTime &when);

    // Fills the simulator: the display's log memory, its logging pointer and (colour) its log book
    // and log-book pointer, and a code version of the first logging generation.
    void seed(DeviceSimulator &simulator) const;

    // The logging pointer as the display stores it: the mono ring's absolute flash address, or the
    // colour display's Profile address.
    std::uint32_t loggingPointer() const;
    // The colour log book as stored (48 entries, erased beyond the dives) and its pointer.
    QByteArray logBook() const;
    int logBookPointer() const;

    // The dives a download finds, oldest first, and the bytes the whole download of the log-data
    // area holds after its unscrambling and break repair.
    QList<Dive> expectedDives() const;
    QByteArray expectedImage() const;
    // Bytes between the break and the restart that the download passes over (0 without a break).
    std::uint32_t expectedSkipped() const;

    int diveCount() const { return int(m_sessions.size()); }
    // Where the first break left the memory erased (0 without a break).
    std::uint32_t breakStart() const { return m_breaks.isEmpty() ? 0 : m_breaks.first().stop; }

    // A log line of a record: upper-case hex and the XOR check pair.
    static QString lineOf(const QByteArray &record);

private:
    struct Session
    {
        QList<QByteArray> rows; // Power On .. Power Off, padded to 64 bytes
        int sodRow = 0;
        std::uint32_t address = 0; // of the Power On: ring offset (mono) or Profile address
        std::uint64_t cumulative = 0; // bytes logged before it
        int diveNumber = 0;
        QDateTime start;
        int durationSeconds = 0;
        int maxDepthCm = 0;
    };
    struct Break
    {
        std::uint32_t stop; // the first erased address
        std::uint32_t resume; // the first address logged again
    };

    QByteArray plainMemory() const;
    // A mono dive survives while the ring has not come round to its Power On.
    bool survives(int session) const;
    std::uint32_t breakEnd(const Break &b) const;
    // The block the download restarts at (the last erased one), or 0 when it finds none.
    std::uint32_t restartOf(const Break &b) const;

    Kind m_kind;
    QDateTime m_clock;
    int m_nextDiveNumber = 101;
    std::uint32_t m_write; // next record: ring offset (mono) or Profile address (colour)
    std::uint64_t m_written = 0; // bytes logged in all (mono: how far the ring went round)
    QList<Session> m_sessions;
    QList<Break> m_breaks;
};
