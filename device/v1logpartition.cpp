/*
 * Splits a first-generation log image into dives by scanning it as a state machine. run walks the
 * image one block at a time looking for block-aligned Power On records. From each one, step2
 * follows the power-on session, step3 follows a dive, and step4 looks at what comes after an End
 * of Dive. All steps share the cursor m_h, the stop address m_end, the visit budget and the mode
 * flags; advance moves the cursor one record, wraps it and detects the end. After run, diveRows
 * and startsWithPowerOn read the resulting dive table.
 */
#include "device/v1logpartition.h"

#include "core/helpers.h"
#include "core/recordtypes.h"

#include <QDate>
#include <QDebug>
#include <QTime>

namespace {

// Below this ambient pressure (mbar) a Power On inside a dive means the unit restarted at the
// surface: the dive has ended.
constexpr int SurfaceRestartPressure = 1150;
// The ambient pressure of a Power On block: bytes 10-11 of its second record.
constexpr int PressureOffset = 26;
// The Post records of a borrowed power-on block count one on in their last byte.
constexpr int PostCounterByte = 15;
// Every record is visited a few times at most (the main scan may go round twice, the nested
// steps once more); beyond that the image is malformed and the scan stops.
constexpr qint64 VisitsPerRecord = 8;

QString hex8(quint32 value)
{
    return ToHex(value, 8);
}

} // namespace

// A null image gives size 0, which makes run return false before any look-up; otherwise the size
// is cut to whole records, e.g. 1000 becomes 992.
V1LogPartition::V1LogPartition(const unsigned char *image, quint32 size, quint32 loggingPointer,
                               Display display, bool trace, int capacity)
    : m_image(image),
      m_size(image ? size / RecordSize * RecordSize : 0),
      m_pointer(loggingPointer),
      m_display(display),
      m_trace(trace),
      m_capacity(capacity)
{
}

void V1LogPartition::trace(const QString &line) const
{
    if (m_trace)
        qDebug().noquote() << line;
}

// Bytes 1 to 6 are day, month, year after 2000, hour, minute, second. For example, 15,3,24,9,5,7
// gives "240315_090507", while month 13 gives "241315_090507_Invalid". startTime is written even
// when invalid.
QString V1LogPartition::nameTextOf(const unsigned char *record, QDateTime *startTime)
{
    const QDate date(record[3] + 2000, record[2], record[1]);
    const QTime time(record[4], record[5], record[6]);
    const QDateTime when(date, time);
    if (startTime)
        *startTime = when;
    if (date.isValid() && time.isValid())
        return date.toString(QStringLiteral("yyMMdd")) + QLatin1Char('_')
            + time.toString(QStringLiteral("hhmmss"));
    const auto two
        = [record](int i) { return QStringLiteral("%1").arg(record[i], 2, 10, QLatin1Char('0')); };
    return two(3) + two(2) + two(1) + QLatin1Char('_') + two(4) + two(5) + two(6)
        + QLatin1String("_Invalid");
}

// Needs a non-zero m_size; run refuses images smaller than a block before any wrap is taken.
quint32 V1LogPartition::wrapped(quint32 position) const
{
    return position % m_size;
}

// True means the current step must stop: the shared budget is spent, or the cursor met m_end,
// either directly or after wrapping. For a colour image m_end is m_size, so reaching the top stops
// before any wrap.
bool V1LogPartition::advance(const char *step)
{
    m_h += RecordSize;
    if (--m_visitsLeft < 0) {
        trace(QStringLiteral("%1  Scan stopped at 0x%2").arg(QLatin1String(step), hex8(m_h)));
        m_endReached = true;
        return true;
    }
    if (m_h == m_end) {
        m_endReached = true;
        return true;
    }
    if (m_h >= m_size) {
        const quint32 from = m_h;
        m_h -= m_size;
        trace(QStringLiteral("%1  Looping from 0x%2 to 0x%3")
                  .arg(QLatin1String(step), hex8(from), hex8(m_h)));
        if (m_h == m_end) {
            m_endReached = true;
            return true;
        }
    }
    return false;
}

// On a full table, the end is moved to this Start of Dive and every mode flag is cleared, so that
// each nested loop unwinds and the last dive's rows stop just before it.
bool V1LogPartition::registerDive()
{
    if (count() >= m_capacity) {
        // The table is full: the log ends before this dive, so the last file stops short of it.
        trace(QStringLiteral("Step 0.  Dive table full at %1 logs, stopping at 0x%2")
                  .arg(count())
                  .arg(hex8(m_h)));
        m_tableFull = true;
        m_endReached = true;
        m_end = m_h;
        m_afterEnd = m_inDive = m_inPowerOn = false;
        return false;
    }
    Dive dive;
    // The pending start is the session's Power On block, or this record itself when step4 found a
    // second dive.
    dive.dataStart = m_pendingStart;
    dive.sodAddress = m_h;
    dive.nameText = nameTextOf(m_image + m_h, &dive.startTime);
    m_dives.push_back(dive);
    return true;
}

// Steps one record at a time through a power-on session until its End of Dive, a Start of Dive or
// the end of the log.
void V1LogPartition::step2()
{
    while (m_inPowerOn) {
        if (m_endReached)
            return;
        if (advance("Step 2.")) {
            trace(QStringLiteral("Step 2.  EOM found at 0x%1").arg(hex8(m_h)));
            return;
        }
        const int t = type(m_h);
        if (t == RecordType::EndOfDive) {
            trace(QStringLiteral("Step 2.  EOD found at 0x%1").arg(hex8(m_h)));
            m_inPowerOn = false;
            // Back to the block start so run's next step continues from the following block. An
            // End of Dive before any dive switches run to record steps until a block-aligned Power
            // On, which then becomes the scan's end.
            m_h -= m_h % BlockSize;
            if (m_dives.empty())
                m_aligned = false;
            return;
        }
        if (t == RecordType::StartOfDive) {
            trace(QStringLiteral("Step 2.  SOD found at 0x%1").arg(hex8(m_h)));
            m_inDive = true;
            // When the table is full the end flag is already set, so returning ends every loop.
            if (!registerDive())
                return;
            // step3 normally clears m_inPowerOn; when step4 found another dive it returns with
            // m_inDive still set, and step3 carries on with that dive.
            step3();
        }
    }
}

void V1LogPartition::step3()
{
    while (m_inDive) {
        if (m_endReached)
            return;
        if (advance("Step 3.")) {
            m_incomplete = true;
            trace(QStringLiteral("Step 3.  EOM found at 0x%1").arg(hex8(m_h)));
            return;
        }
        const int t = type(m_h);
        if (t == RecordType::EndOfDive) {
            trace(QStringLiteral("Step 3.  EOD found at 0x%1").arg(hex8(m_h)));
            m_afterEnd = true;
            step4();
            continue;
        }
        if (t == RecordType::PowerOff) {
            trace(QStringLiteral("Step 3.  Pd found at 0x%1").arg(hex8(m_h)));
            // Start of the following block, e.g. 0x1030 gives 0x1040 and 0x1040 gives 0x1080.
            const quint32 next = m_h + BlockSize - m_h % BlockSize;
            // The next block lies past the end of the log: the dive runs to the end.
            const quint32 toEnd = (m_end % m_size + m_size - m_h) % m_size;
            // Forward ring distance from the cursor to the end, with 0 meaning a whole lap. For
            // example, with size 0x1000, end 0x200 and cursor 0x1F0, toEnd is 0x10 and next is
            // 0x10 away, so the dive runs to the end.
            if (next - m_h >= (toEnd == 0 ? m_size : toEnd)) {
                m_incomplete = true;
                m_endReached = true;
                trace(QStringLiteral("Step 3.  EOM found at 0x%1").arg(hex8(next)));
                return;
            }
            if (type(next) != RecordType::PowerOn) {
                trace(QStringLiteral("Step 3A. Pd Followed by NOT PO"));
                // The dive ends at the record before the power-off; at position 0 that is the
                // image's last record.
                m_dives.back().finishAddress = (m_h == 0 ? m_size : m_h) - RecordSize;
                trace(QStringLiteral("Step 3A.  Dive log no %1 finish found").arg(count() - 1));
                m_h -= m_h % BlockSize;
                m_inDive = m_inPowerOn = false;
                return;
            }
            trace(QStringLiteral("Step 3A. Pd Followed by PO"));
            // Jump to the Power On and fall through to the pressure test below.
            m_h = wrapped(next);
        } else if (t != RecordType::PowerOn) {
            continue;
        }

        // A Power On inside the dive: restarted under water, or at the surface after the dive.
        const int pressure = (m_image[wrapped(m_h + PressureOffset)] << 8)
            | m_image[wrapped(m_h + PressureOffset + 1)];
        trace(QStringLiteral("Step 3.  PO found at 0x%1").arg(hex8(m_h)));
        if (pressure >= SurfaceRestartPressure) {
            trace(QStringLiteral("Step 3B.  PAmb %1 - Underwater restart").arg(pressure));
            continue;
        }
        trace(QStringLiteral("Step 3B.  PAmb %1 - Surface restart").arg(pressure));
        m_dives.back().finishAddress = (m_h == 0 ? m_size : m_h) - RecordSize;
        trace(QStringLiteral("Step 3B.  Dive log no %1 finish found").arg(count() - 1));
        // Run's next one-block step lands on this Power On again and opens a new session there;
        // unsigned wrap-around keeps this true even at position 0.
        m_h -= BlockSize;
        m_inDive = m_inPowerOn = false;
        return;
    }
}

void V1LogPartition::step4()
{
    while (m_afterEnd) {
        if (m_endReached)
            return;
        if (advance("Step 4.")) {
            m_incomplete = true;
            trace(QStringLiteral("Step 4.  EOM found at 0x%1").arg(hex8(m_h)));
            return;
        }
        const int t = type(m_h);
        // Position 0 is treated as the top of the image, so here minus one record is the image's
        // last record.
        const quint32 here = m_h == 0 ? m_size : m_h;
        if (t == RecordType::PowerOff) {
            trace(QStringLiteral("Step 4.  Pd found at 0x%1").arg(hex8(m_h)));
            // Unlike step3, the power-off record itself is the dive's last record.
            m_dives.back().finishAddress = m_h;
            trace(QStringLiteral("Step 4.  Dive log no %1 finish found").arg(count() - 1));
            m_h -= m_h % BlockSize;
            m_afterEnd = m_inDive = m_inPowerOn = false;
            return;
        }
        if (t == RecordType::PowerOn) {
            trace(QStringLiteral("Step 4.  PO found at 0x%1").arg(hex8(m_h)));
            m_dives.back().finishAddress = here - RecordSize;
            // One block back so that run's next step returns to this Power On; at 0 it lands on
            // m_size, which run wraps to 0.
            m_h = here - BlockSize;
            m_afterEnd = m_inDive = m_inPowerOn = false;
            return;
        }
        if (t == RecordType::StartOfDive) {
            // Another dive of the same power-on session: its data starts at its Start of Dive.
            m_dives.back().finishAddress = here - RecordSize;
            trace(QStringLiteral("Step 4.  Dive log no %1 finish found").arg(count() - 1));
            m_pendingStart = m_h;
            trace(QStringLiteral("Step 4.  Dive log no %1 start found").arg(count()));
            trace(QStringLiteral("Step 4.  SOD found at 0x%1").arg(hex8(m_h)));
            if (!registerDive())
                return;
            // m_inDive stays set, so step3 goes on tracing the new dive.
            m_afterEnd = false;
            return;
        }
    }
}

bool V1LogPartition::run()
{
    m_dives.clear();
    m_incomplete = m_tableFull = m_endReached = false;
    m_inPowerOn = m_inDive = m_afterEnd = false;
    m_aligned = true;
    trace(QStringLiteral("Partitioning Started"));
    trace(QStringLiteral("Step 0.  Log memory size 0x%1").arg(hex8(m_size)));
    if (m_size < BlockSize) {
        trace(QStringLiteral("Step 0.  Log memory too small"));
        return false;
    }
    // A colour image is read from 0 to its top; a mono ring starts and stops at the logging
    // pointer.
    if (m_display == Colour) {
        m_h = 0;
        m_end = m_size;
        trace(QStringLiteral("Step 0.  Logging Pointer Not used for colour display"));
    } else {
        if (m_pointer >= m_size) {
            trace(QStringLiteral("Step 1.  Logging Pointer 0x%1 outside the log memory")
                      .arg(hex8(m_pointer)));
            return false;
        }
        m_h = m_end = m_pointer;
        trace(QStringLiteral("Step 1.  Logging Pointer 0x%1").arg(hex8(m_pointer)));
    }
    // For example, 0x1000 bytes hold 256 records, giving 8*256+64 = 2112 visits shared by run and
    // every step.
    m_visitsLeft = VisitsPerRecord * (m_size / RecordSize) + BlockSize;

    while (!m_endReached) {
        if (type(m_h) == RecordType::PowerOn) {
            // Only block-aligned Power On records open a session.
            if (m_h % BlockSize != 0) {
                trace(QStringLiteral("Step 1.  PowerOn found at 0x%1 but ignored as not on "
                                     "boundary")
                          .arg(hex8(m_h)));
            } else {
                // In record-step mode the first aligned Power On is taken as the start of memory
                // and becomes the stop address.
                if (!m_aligned) {
                    m_aligned = true;
                    m_end = m_h;
                    trace(QStringLiteral("Step 1.  StartOfMemory found at 0x%1").arg(hex8(m_h)));
                }
                trace(QStringLiteral("Step 1.  PowerOn found at 0x%1").arg(hex8(m_h)));
                m_inPowerOn = true;
                m_pendingStart = m_h;
                trace(
                    QStringLiteral("Step 1.  Dive log no %1 start found (Possible)").arg(count()));
                step2();
                if (m_endReached)
                    break;
            }
        }
        m_h += m_aligned ? BlockSize : RecordSize;
        if (--m_visitsLeft < 0) {
            trace(QStringLiteral("Step 0.  Scan stopped at 0x%1").arg(hex8(m_h)));
            break;
        }
        if (m_h == m_end) {
            trace(QStringLiteral("Step 0.  EOM found at 0x%1").arg(hex8(m_h)));
            break;
        }
        if (m_h >= m_size) {
            const quint32 from = m_h;
            m_h -= m_size;
            trace(QStringLiteral("Step 0.  Looping from 0x%1 to 0x%2").arg(hex8(from), hex8(m_h)));
            if (m_h == m_end)
                break;
        }
    }

    // An unfinished last dive closes at the record before the end; an end of 0 stands for the top
    // of the image.
    if (m_incomplete && !m_dives.empty()) {
        if (m_end == 0)
            m_end = m_size;
        m_dives.back().finishAddress = m_end - RecordSize;
        trace(QStringLiteral("Step 0.  Incomplete Log - using 0x%1 as end address")
                  .arg(hex8(m_end - RecordSize)));
        trace(QStringLiteral("Step 0.  Dive log no %1 finish found").arg(count() - 1));
    }
    trace(QStringLiteral("Step 0.  Finished with %1 Logs").arg(count()));
    for (int i = 0; i < count(); ++i) {
        const Dive &d = m_dives.at(size_t(i));
        trace(QStringLiteral("Dive %1 0x%2 - 0x%3 - 0x%4")
                  .arg(i)
                  .arg(hex8(d.dataStart), hex8(d.sodAddress), hex8(d.finishAddress)));
    }
    return true;
}

void V1LogPartition::appendSpan(QByteArray &rows, quint32 from, quint32 to) const
{
    // Inclusive and wrapping, e.g. with size 0x1000, from 0xFE0 to 0x020 is (0x20+0x40)/16+1 = 5
    // records; equal ends give one record.
    const quint32 records = ((to >= from ? to - from : m_size - from + to) / RecordSize) + 1;
    for (quint32 r = 0; r < records; ++r) {
        const quint32 at = wrapped(from + RecordSize * r);
        rows.append(reinterpret_cast<const char *>(m_image + at), RecordSize);
    }
}

bool V1LogPartition::startsWithPowerOn(int k) const
{
    return k >= 0 && k < count() && type(m_dives.at(size_t(k)).dataStart) == RecordType::PowerOn;
}

QByteArray V1LogPartition::diveRows(int k, int *supplementFrom) const
{
    if (supplementFrom)
        *supplementFrom = -1;
    QByteArray rows;
    if (k < 0 || k >= count() || m_size == 0)
        return rows;
    const quint32 a = m_dives.at(size_t(k)).dataStart;
    // The next dive's Start of Dive is included; the last dive stops one record before the end.
    const quint32 z = k + 1 < count() ? m_dives.at(size_t(k) + 1).sodAddress
                                      : (m_end == 0 ? m_size : m_end) - RecordSize;

    // A dive sharing another's session borrows the records from that session's Power On up to, but
    // not including, its Start of Dive.
    if (type(a) != RecordType::PowerOn) {
        for (int j = k - 1; j >= 0; --j) {
            quint32 p = m_dives.at(size_t(j)).dataStart;
            if (type(p) != RecordType::PowerOn)
                continue;
            if (supplementFrom)
                *supplementFrom = j;
            // Capped at one image's worth of records, so a block with no Start of Dive cannot loop
            // forever.
            for (quint32 n = 0; n < m_size / RecordSize && type(p) != RecordType::StartOfDive;
                 ++n) {
                QByteArray record(reinterpret_cast<const char *>(m_image + p), RecordSize);
                if (record.at(0) == char(RecordType::Post))
                    record[PostCounterByte] = char(quint8(record.at(PostCounterByte)) + 1);
                rows.append(record);
                p = wrapped(p + RecordSize);
            }
            break;
        }
    }
    appendSpan(rows, a, z);
    return rows;
}
