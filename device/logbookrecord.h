#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One entry of the colour display's log book, parsed: the dive's number, start, the addresses of
// its data in the display's log memory, and what the download has made of it (selected, on the
// PC, still available, where its three memory regions were placed).
//
// The display stores the entry as 32 bytes, multi-byte numbers big-endian:
//   0 record id (0x70 used), 1-2 dive number, 3 sequence number, 4-9 day, month, year - 2000,
//   hour, minute, second (binary), 10-13 start-of-dive data address, 14-17 end-of-dive data
//   address (the dive's last byte is 31 further on), 18-19 duration (s), 20-21 depth (cm).
class LogBookRecord
{
public:
    static constexpr int EntrySize = 32;
    static constexpr int EntriesPerBlock = 64;
    static constexpr int BlockSize = EntrySize * EntriesPerBlock;
    static constexpr unsigned char UsedEntryId = 0x70;

    LogBookRecord();

    // Parses entry `index` of a block of 64 entries; false, record unchanged, for an index beyond
    // the block.
    bool SetData(const unsigned char *block, int index);

    bool SetPreDiveStart(quint32 address);
    bool SetPreDiveEnd(quint32 address);
    bool SetPostDiveStart(quint32 address);
    bool SetPostDiveEnd(quint32 address);
    // Recomputes the valid flag; returns whether the required addresses are all non-zero.
    bool CheckAddressOrder();

    // The dive's file name: prefix (the display's serial number), "_", the start as
    // "yyMMdd_hhmmss" (or its bytes and "_Invalid"), a "_NNN" counter after a duplicate, ".ccl".
    // Prefix and start pass through PlainFileName, so the name never leaves its folder; an
    // ordinary serial number comes through unchanged, and a prefix too long for a file name is
    // cut while the start stays whole.
    QString FileName() const;
    QString NextFileName();

    unsigned char RawByte(int index) const;
    void SetSource(int source) { m_source = source; }

    QString SummaryText() const;
    QString MemorySlotText() const;

    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool selected) { m_selected = selected ? 1 : 0; }
    bool IsOnPc() const { return m_onPc != 0; }
    void SetOnPc(bool onPc) { m_onPc = onPc ? 1 : 0; }
    bool IsAvailable() const { return m_available != 0; }
    void SetAvailable(bool available) { m_available = available ? 1 : 0; }
    bool IsComplete() const { return m_complete != 0; }
    bool IsValid() const { return m_valid; }

    int DiveNumber() const { return m_diveNumber; }
    int SequenceNumber() const { return m_sequenceNumber; }
    int Source() const { return m_source; }
    int DuplicateCounter() const { return m_duplicateCounter; }
    QDateTime Start() const { return m_start; }
    double Duration() const { return m_duration; }
    double Depth() const { return m_depth; }
    QString Prefix() const { return m_fileNamePrefix; }
    void SetPrefix(const QString &prefix) { m_fileNamePrefix = prefix; }
    QString DatePart() const { return m_datePart; }

    quint32 PreStart() const { return m_preStart; }
    quint32 PreEnd() const { return m_preEnd; }
    quint32 DiveStart() const { return m_diveStart; }
    quint32 DiveEnd() const { return m_diveEnd; }
    quint32 PostStart() const { return m_postStart; }
    quint32 PostEnd() const { return m_postEnd; }

    // Indices of the transfer areas that hold the dive's regions; -1 for none.
    int PreDiveSlot() const { return m_preDiveSlot; }
    int DiveSlot() const { return m_diveSlot; }
    int PostDiveSlot() const { return m_postDiveSlot; }
    void SetSlots(int preDive, int dive, int postDive)
    {
        m_preDiveSlot = preDive;
        m_diveSlot = dive;
        m_postDiveSlot = postDive;
    }

private:
    QString startText() const;

    quint8 m_selected = 0;
    quint8 m_onPc = 0;
    quint8 m_available = 0;
    quint8 m_complete = 0;
    int m_diveNumber = 0;
    int m_sequenceNumber = 0;
    int m_source = 0;
    int m_preDiveSlot = -1;
    int m_diveSlot = -1;
    int m_postDiveSlot = -1;
    int m_duplicateCounter = 0;
    QDateTime m_start;
    unsigned char m_raw[EntrySize] = {};
    quint32 m_preStart = 0;
    quint32 m_preEnd = 0;
    quint32 m_diveStart = 0;
    quint32 m_diveEnd = 0;
    quint32 m_postStart = 0;
    quint32 m_postEnd = 0;
    double m_duration = 0.0;
    double m_depth = 0.0;
    bool m_valid = false;
    QString m_fileNamePrefix;
    QString m_datePart;
};
