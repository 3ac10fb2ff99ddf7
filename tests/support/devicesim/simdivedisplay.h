#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class DeviceSimulator;

// One dive as the colour display logs it: 32-byte rows from its Power On to its Power Off, cut
// where its log-book entry points (the Start of Dive row begins the dive data, the End of Dive row
// ends it).
struct SimDive
{
    int diveNumber = 1;
    int sequenceNumber = 0;
    QDateTime start;
    int durationSeconds = 0;
    int depthCentimetres = 0;
    QList<QByteArray> preRows; // Power On and the rows before the Start of Dive
    QList<QByteArray> diveRows; // Start of Dive .. End of Dive
    QList<QByteArray> postRows; // after the End of Dive .. Power Off
    bool complete = true; // false: the dive has no end yet (its entry's end fields are erased)

    // The rows as the downloaded file holds them: every row from the Power On to the Power Off
    // (or to the last row, for a dive without end).
    QList<QByteArray> allRows() const { return preRows + diveRows + postRows; }
};

// A colour display with dives in its log: fills a simulator's Profile memory with the log data
// of generated dives (rows scrambled and placed in the ring as the display stores them) and its
// log book with their entries, and sets the logging and log-book pointers in EEPROM and, when
// asked, a relocated log-data start in the services relocation block. The ring's address model
// is the program's own (device/logdataring.h): the display and the download must agree on it.
//
//     SimDiveDisplay display;
//     display.addDive(SimDiveDisplay::makeDive(1, start, 40));
//     display.seed(simulator);
class SimDiveDisplay
{
public:
    static constexpr int RowSize = 32;
    // The surface pressure (mbar) the Start of Dive rows give; sample depths count from it.
    static constexpr int SurfaceMbar = 1000;
    static constexpr int EntrySize = 32;
    static constexpr int LogBookEntries = 2048;
    static constexpr std::uint32_t LogBookEeprom = 0x100;
    static constexpr std::uint32_t RelocationStartField = 0x1000 + 64 + 44;

    // `loggingFormat` 2 or 3 selects where the Power On and Power Off rows keep their date-time.
    explicit SimDiveDisplay(std::uint32_t logDataStart = 0x10000, int loggingFormat = 2);

    // A plausible dive: Power On, a few surface rows, Start of Dive, `samples` PPO2 rows 10 s
    // apart, End of Dive, a few surface rows, Power Off. FRC and date-times agree.
    static SimDive makeDive(int diveNumber, const QDateTime &start, int samples,
                            int loggingFormat = 2);
    // Rebreather dives as the handset logs them, built by the log fixtures' dive builder
    // (DiveLogBuilder::logBookDive, five different ones in turn): `count` dives numbered from 1,
    // one a day, each starting at the time of day of `firstStart`.
    static QList<SimDive> logBookDives(int count, const QDateTime &firstStart,
                                       int loggingFormat = 2);

    // Where the next row is written (an address of the ring's model); the default is the log-data
    // start. Set it near the end of memory to make a dive wrap.
    void setWriteAddress(std::uint32_t address) { m_writeAddress = address; }
    std::uint32_t writeAddress() const { return m_writeAddress; }
    // Log-book slot of the next entry (0 .. 2047), counted on without end; a slot past 2047 has
    // wrapped the log book.
    void setNextEntrySlot(int slot) { m_nextSlot = slot; }
    // Writes the relocated log-data start into the services relocation block (0xFFFFFFFF: not set).
    void setRelocatedStart(std::uint32_t value) { m_relocatedStart = value; }
    // Keeps the newest dive's entry in the EEPROM entry instead of the log book, as the display
    // does while that dive is still being logged.
    void setEepromEntry(bool on) { m_eepromEntry = on; }
    // A log-book pointer to report instead of the true one (for damaged-pointer tests).
    void overrideLogBookPointer(int pointer) { m_pointerOverride = pointer; }

    // Logs a dive at the write address and adds its entry; returns its index.
    int addDive(const SimDive &dive);
    // Leaves `rows` rows of unrelated log (surface records) before the next dive.
    void addGap(int rows);

    int diveCount() const { return int(m_dives.size()); }
    const SimDive &dive(int index) const { return m_dives.at(index).dive; }
    QByteArray entry(int index) const { return m_dives.at(index).entry; }
    std::uint32_t diveStart(int index) const { return m_dives.at(index).diveStart; }
    std::uint32_t loggingPointer() const { return m_writeAddress; }
    int logBookPointer() const;
    std::uint32_t logDataStart() const { return m_logDataStart; }

    // The log book older display code keeps in EEPROM (16-byte entries, 768 bytes) holding the
    // newest `capacity` dives of this display oldest first, zero after them: what reverting to
    // that code must leave.
    QByteArray oldLayoutLogBook(int capacity = 48) const;

    // Writes everything into the simulator's colour display (0xBC).
    void seed(DeviceSimulator &simulator) const;

    // The display's way of storing a row at a placed address.
    static QByteArray scrambledRow(const QByteArray &row, std::uint32_t placedAddress);

private:
    struct Logged
    {
        SimDive dive;
        QByteArray entry;
        std::uint32_t diveStart = 0;
        int slot = 0;
    };
    struct PlacedRow
    {
        std::uint32_t address;
        QByteArray row;
    };
    std::uint32_t writeRow(const QByteArray &row);

    std::uint32_t m_logDataStart;
    int m_loggingFormat;
    std::uint32_t m_writeAddress;
    int m_nextSlot = 0;
    std::uint32_t m_relocatedStart = 0xFFFFFFFF;
    bool m_eepromEntry = false;
    int m_pointerOverride = -1;
    QList<Logged> m_dives;
    QList<PlacedRow> m_rows;
};
