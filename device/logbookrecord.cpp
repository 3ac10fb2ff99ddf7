/*
 * Parses one 32-byte log-book entry into a LogBookRecord and derives its file name and trace
 * texts. SetData copies the entry, decodes dive number, start and data addresses, and marks the
 * dive complete when an end address, duration and depth are present. The four region setters add
 * the pre- and post-dive addresses. Each setter and SetData rerun CheckAddressOrder, so m_valid
 * reflects the latest addresses. FileName joins the serial-number prefix and the date part, and
 * NextFileName raises the duplicate counter for a clashing name.
 */
#include "device/logbookrecord.h"

#include "core/helpers.h"
#include "core/plainfilename.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// 2048 - 32 = 2016, the offset of the 64th entry in a block.
constexpr int LastEntryOffset = LogBookRecord::BlockSize - LogBookRecord::EntrySize;
// The end-of-dive address names the dive's last row; its last byte is this much further on.
constexpr quint32 LastRowOffset = 31;
constexpr double CentimetresPerMetre = 100.0;

quint32 u32At(const unsigned char *p)
{
    return GetU32BE(p);
}

int u16At(const unsigned char *p)
{
    // Big-endian 16 bits: bytes 0x01 0x2C give 300.
    return (p[0] << 8) | p[1];
}

bool allBytes(const unsigned char *p, int count, unsigned char value)
{
    return std::all_of(p, p + count, [value](unsigned char b) { return b == value; });
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

LogBookRecord::LogBookRecord() = default;

QString LogBookRecord::startText() const
{
    return m_start.toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
}

bool LogBookRecord::SetData(const unsigned char *block, int index)
{
    const int offset = index * EntrySize;
    // Index 63 gives offset 2016 and is accepted, 64 gives 2048 and is refused; the check comes
    // before the copy, so a refused call changes nothing.
    if (!block || index < 0 || offset > LastEntryOffset) {
        qDebug().noquote()
            << QStringLiteral("LogBookRecord::SetData Pointer %1 out of bounds").arg(offset);
        return false;
    }
    const unsigned char *e = block + offset;
    std::memcpy(m_raw, e, EntrySize);

    m_diveNumber = u16At(e + 1);
    m_sequenceNumber = e[3];
    // A year byte of 25 means 2025; a field such as month 0 or 13 makes the QDateTime invalid,
    // which the branch below handles.
    m_start = QDateTime(QDate(e[6] + 2000, e[5], e[4]), QTime(e[7], e[8], e[9], 0));
    if (m_start.isValid()) {
        m_datePart = m_start.toString(QStringLiteral("yyMMdd")) + QLatin1Char('_')
            + m_start.toString(QStringLiteral("hhmmss"));
    } else {
        // The raw bytes stay in the name: year 25, month 13, day 1 at 10:05:00 gives
        // "251301_100500_Invalid".
        m_datePart = QStringLiteral("%1%2%3_%4%5%6_Invalid")
                         .arg(twoDigits(e[6]), twoDigits(e[5]), twoDigits(e[4]), twoDigits(e[7]),
                              twoDigits(e[8]), twoDigits(e[9]));
    }
    m_diveStart = u32At(e + 10);

    // No end when bytes 14-21 are all 0xFF, or when the end address is zero and duration and depth
    // are 0xFF.
    const bool noEnd
        = allBytes(e + 14, 8, 0xFF) || (allBytes(e + 14, 4, 0x00) && allBytes(e + 18, 4, 0xFF));
    if (noEnd) {
        // m_diveEnd, m_duration and m_depth keep whatever they held before.
        m_complete = 0;
        qDebug().noquote()
            << QStringLiteral("Dive Num %1, Seq Num %2, SOD %3, SOD Data 0x%4, EOD Data Invalid")
                   .arg(m_diveNumber)
                   .arg(m_sequenceNumber)
                   .arg(startText(), ToHex(m_diveStart, 8));
    } else {
        const quint32 end = u32At(e + 14);
        // An end of 0 stays 0, so CheckAddressOrder takes the order without an end; 0x1000 becomes
        // 0x101F.
        m_diveEnd = end == 0 ? 0 : end + LastRowOffset;
        m_duration = u16At(e + 18);
        // Centimetres to metres: 2345 gives 23.45.
        m_depth = u16At(e + 20) / CentimetresPerMetre;
        m_complete = 1;
        qDebug().noquote() << QStringLiteral("Dive Numr %1, Seq Num %2, SOD %3, SOD Data 0x%4, EOD "
                                             "Data 0x%5, Duration %6s, Depth %7m")
                                  .arg(m_diveNumber)
                                  .arg(m_sequenceNumber)
                                  .arg(startText(), ToHex(m_diveStart, 8), ToHex(m_diveEnd, 8))
                                  .arg(m_duration, 0, 'f', 0)
                                  .arg(m_depth, 0, 'f', 2);
    }
    // Only the valid flag matters here; the result is not used.
    CheckAddressOrder();
    return true;
}

bool LogBookRecord::SetPreDiveStart(quint32 address)
{
    m_preStart = address;
    return CheckAddressOrder();
}

bool LogBookRecord::SetPreDiveEnd(quint32 address)
{
    m_preEnd = address;
    return CheckAddressOrder();
}

bool LogBookRecord::SetPostDiveStart(quint32 address)
{
    m_postStart = address;
    return CheckAddressOrder();
}

bool LogBookRecord::SetPostDiveEnd(quint32 address)
{
    m_postEnd = address;
    return CheckAddressOrder();
}

bool LogBookRecord::CheckAddressOrder()
{
    // diveEnd and postStart are not required, since a dive without an end has neither.
    const bool present = m_preStart != 0 && m_preEnd != 0 && m_diveStart != 0 && m_postEnd != 0;
    bool ordered;
    // Without an end the chain skips diveEnd and postStart: pre 0x100 < 0x200 < dive 0x300 < post
    // end 0x400 is valid.
    if (m_diveEnd == 0 && m_postStart == 0) {
        ordered = m_preStart < m_preEnd && m_preEnd < m_diveStart && m_diveStart < m_postEnd;
    } else {
        ordered = m_preStart < m_preEnd && m_preEnd < m_diveStart && m_diveStart < m_diveEnd
            && m_diveEnd < m_postStart && m_postStart < m_postEnd;
    }
    m_valid = present && ordered;
    return present;
}

QString LogBookRecord::FileName() const
{
    // The prefix is the display's serial number, which anyone who can write the display's
    // flash can set: the name made of it must stay one plain name in the download folder. Only
    // the prefix is cut when the name is too long: the date part tells the dives apart.
    QString name = PlainFileName::fromText(m_fileNamePrefix, QLatin1Char('_') + m_datePart);
    // A counter of 2 adds "_002".
    if (m_duplicateCounter > 0)
        name += QStringLiteral("_%1").arg(m_duplicateCounter, 3, 10, QLatin1Char('0'));
    return name + QLatin1String(".ccl");
}

QString LogBookRecord::NextFileName()
{
    // Raised before the name is built, so the first call gives "_001".
    ++m_duplicateCounter;
    return FileName();
}

unsigned char LogBookRecord::RawByte(int index) const
{
    // An index outside the entry gives 0.
    return index >= 0 && index < EntrySize ? m_raw[index] : 0;
}

QString LogBookRecord::SummaryText() const
{
    QString text;
    if (m_complete) {
        text = QStringLiteral("Dive Number %1, Sequence Number %2, Start Of Dive %3, Start Of Dive "
                              "Data 0x%4, End Of Dive Data 0x%5, Duration %6s, Depth %7m")
                   .arg(m_diveNumber)
                   .arg(m_sequenceNumber)
                   .arg(startText(), ToHex(m_diveStart, 8), ToHex(m_diveEnd, 8))
                   .arg(m_duration, 0, 'f', 0)
                   .arg(m_depth, 0, 'f', 2);
    } else {
        text = QStringLiteral("Dive Number %1, Sequence Number %2, Start Of Dive %3, Start Of Dive "
                              "Data 0x%4, End Of Dive Data Invalid")
                   .arg(m_diveNumber)
                   .arg(m_sequenceNumber)
                   .arg(startText(), ToHex(m_diveStart, 8));
    }
    // Source 0 is the one marked as EEPROM.
    if (m_source == 0)
        text += QLatin1String(" (EEPROM)");
    return text;
}

QString LogBookRecord::MemorySlotText() const
{
    return QStringLiteral("Pre Dive %1, Dive %2, Post Dive %3")
        .arg(m_preDiveSlot)
        .arg(m_diveSlot)
        .arg(m_postDiveSlot);
}
