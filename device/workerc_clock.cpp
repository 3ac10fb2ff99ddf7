// The clocks: the rebreather's real-time clock on the bus and the date-time the display keeps in
// its EEPROM. Read at connection and for the clock dialog, compared with the PC clock, and set
// from it.

#include "workerc.h"

#include "core/detaillogging.h"
#include "core/devicelist.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/rtcregisters.h"

#include <QDebug>
#include <QThread>

#include <limits>

namespace {

const QString TraceFormat = QStringLiteral("hh:mm:ss dd.MM.yyyy");

// A clock more than this far from the PC clock either way asks for a synchronisation.
constexpr qint64 ClockDifferenceLimitSeconds = 120;

constexpr unsigned char EepromKind = 2;
constexpr int SystemVariablesItem = 8;
constexpr unsigned int DisplayTimeOffset = 42;
constexpr int DisplayTimeBytes = 6;

enum DisplayTimeByte { Day, Month, Year, Hour, Minute, Second };

} // namespace

// Reads the bus clock's registers and stores the result in the data object, so callers read it
// from there. A failed read or a set invalid bit stores an invalid date-time rather than keeping
// the last one. Returns true only when a valid time was stored.
bool WorkerC::ReadRtcDateTime()
{
    unsigned char registers[RtcRegisters::Count] = {};
    if (!m_comms->Read(RtcRegisters::DeviceId, RtcRegisters::MemoryKind, RtcRegisters::Address,
                       RtcRegisters::Count, registers)) {
        m_rbData->SetRtcDateTime(QDateTime());
        return false;
    }
    // The invalid bit is taken from the first register alone; the other registers are then not
    // decoded.
    if (registers[0] & RtcRegisters::InvalidBit) {
        m_rbData->SetRtcDateTime(QDateTime());
        return false;
    }
    m_rbData->SetRtcDateTime(RtcRegisters::decode(registers, true));
    return true;
}

// Encodes the date-time into register bytes, writes them in one call, and returns whether the
// write succeeded. The outcome is only traced, not stored.
bool WorkerC::WriteRtcDateTime(const QDateTime &dateTime)
{
    const QByteArray bytes = RtcRegisters::encode(dateTime);
    if (m_comms->Write(RtcRegisters::DeviceId, RtcRegisters::MemoryKind, RtcRegisters::Address,
                       int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.data()))) {
        if (traced())
            qCDebug(detailLogging).noquote() << "RTC Time successfully synchronised, RTC Time - "
                    + dateTime.toString(TraceFormat);
        return true;
    }
    if (traced())
        qCDebug(detailLogging).noquote()
            << "RTC Time synchronise failure, PC Time - " + dateTime.toString(TraceFormat);
    return false;
}

// Where the display keeps its date-time: its system variables + 42 in EEPROM.
bool WorkerC::displayTimeAddress(unsigned char &displayId, unsigned int &address)
{
    // An unknown display id triggers detection first. Validity is checked again afterwards because
    // detection may leave the id invalid.
    if (!m_rbData->IsDisplayDeviceIdValid())
        DetectDisplayDevice();
    displayId = m_rbData->GetDisplayDeviceId();
    int start = 0;
    if (!m_rbData->IsDisplayDeviceIdValid()
        || !GlobalDeviceList.GetItemStart(displayId, SystemVariablesItem, start))
        return false;
    // For example, system variables starting at 0x100 give the date-time address 0x12A.
    address = unsigned(start) + DisplayTimeOffset;
    return true;
}

// A failed address lookup or a failed read stores an invalid date-time. Otherwise the six bytes
// are assembled, with the year byte counted from 2000, so a byte of 25 gives 2025.
void WorkerC::ReadEepromDateTime()
{
    unsigned char displayId = 0;
    unsigned int address = 0;
    unsigned char bytes[DisplayTimeBytes] = {};
    if (!displayTimeAddress(displayId, address)
        || !m_comms->Read(displayId, EepromKind, address, DisplayTimeBytes, bytes)) {
        m_rbData->SetEepromDateTime(QDateTime());
        return;
    }
    const QDate date(2000 + bytes[Year], bytes[Month], bytes[Day]);
    const QTime time(bytes[Hour], bytes[Minute], bytes[Second]);
    m_rbData->SetEepromDateTime(RtcRegisters::localDateTime(date, time));
}

// Packs the date-time in the same six-byte order that ReadEepromDateTime unpacks. The year is
// stored as years since 2000 in one byte. Failure is only traced; nothing is returned.
void WorkerC::WriteEepromDateTime(const QDateTime &dateTime)
{
    unsigned char displayId = 0;
    unsigned int address = 0;
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    unsigned char bytes[DisplayTimeBytes];
    bytes[Day] = static_cast<unsigned char>(d.day());
    bytes[Month] = static_cast<unsigned char>(d.month());
    bytes[Year] = static_cast<unsigned char>(d.year() - 2000);
    bytes[Hour] = static_cast<unsigned char>(t.hour());
    bytes[Minute] = static_cast<unsigned char>(t.minute());
    bytes[Second] = static_cast<unsigned char>(t.second());
    if (displayTimeAddress(displayId, address)
        && m_comms->Write(displayId, EepromKind, address, DisplayTimeBytes, bytes)) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, New Eeprom Time - " + dateTime.toString(TraceFormat);
    } else if (traced()) {
        qCDebug(detailLogging).noquote() << "RB Time synchronise failure, Writing new Eeprom time";
    }
}

// Does nothing while other work is in progress. Otherwise it marks the worker busy for the call
// and emits the RTC time, which is invalid when the read failed.
void WorkerC::ClockReadRTCDateTime()
{
    if (m_workInProgress) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "WorkerC::ClockReadRTCDateTime() - Blocked by work in progress";
        return;
    }
    BusyScope busy(this);
    ReadRtcDateTime();
    emitResult(&WorkerC::ClockDisplayDateTime, m_rbData->GetRtcDateTime());
}

// Reads both clocks, writes the PC time to the RTC at a second boundary, then moves the display
// time by as much as the RTC moved. This keeps the display's offset from the RTC while never
// letting the display run ahead of it.
void WorkerC::ClockSynchronise()
{
    if (m_workInProgress)
        return;
    BusyScope busy(this);

    ReadRtcDateTime();
    ReadEepromDateTime();
    const QDateTime oldRtc = m_rbData->GetRtcDateTime();
    const QDateTime oldDisplay = m_rbData->GetEepromDateTime();
    if (traced()) {
        if (oldRtc.isValid() && oldDisplay.isValid()) {
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, RTC Time    - " + oldRtc.toString(TraceFormat);
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, Eeprom Time - " + oldDisplay.toString(TraceFormat);
            qCDebug(detailLogging).noquote() << "RB Time synchronise, Offset      - "
                    + QString::number(oldRtc.secsTo(oldDisplay));
        } else {
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, Offset Not calculated due to an invalid time";
        }
    }

    // The clock keeps whole seconds: set it just as the PC's second turns, so it starts the
    // second in step with the PC. Sleep until shortly before the turn, then watch for it.
    const int startSecond = QTime::currentTime().second();
    // Example: at 12:00:05.300, msLeft is 700, so the thread sleeps 699 ms. If the second is still
    // 5, the remaining one or two milliseconds are polled without sleeping.
    QDateTime now = QDateTime::currentDateTime();
    while (now.time().second() == startSecond) {
        const int msLeft = 1000 - now.time().msec();
        QThread::msleep(msLeft > 2 ? unsigned(msLeft - 1) : 0u);
        now = QDateTime::currentDateTime();
    }

    // When the RTC write fails, the display time is left untouched.
    if (!WriteRtcDateTime(now))
        return;

    QDateTime newDisplay;
    if (oldDisplay.isValid()) {
        // Example: old RTC 10:00:00, old display 09:59:30, now 10:01:00. The correction is 60 s,
        // giving a display time of 10:00:30. An invalid old RTC gives a correction of 0, so the
        // display time is rewritten unchanged.
        const qint64 correction = oldRtc.isValid() ? oldRtc.secsTo(now) : 0;
        newDisplay = oldDisplay.addSecs(correction);
        // Clamps the display time so it never ends up later than the newly set RTC time.
        if (newDisplay > now) {
            newDisplay = now;
            if (traced())
                qCDebug(detailLogging).noquote()
                    << "RB Time synchronise, New Eeprom ahead of RTC so matched to it";
        } else if (traced()) {
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, New Eeprom time offset correctly";
        }
    } else {
        newDisplay = now;
        if (traced())
            qCDebug(detailLogging).noquote()
                << "RB Time synchronise, Old Eeprom time invalid - New Eeprom time matched "
                   "to RTC time";
    }
    WriteEepromDateTime(newDisplay);
}

// Returns true whenever both times were valid and compared, whether or not a synchronisation was
// requested. The comparison result is not stored in the data object.
bool WorkerC::CompareClocks()
{
    // Without an RTC on the bus nothing is read and the comparison is reported as not done.
    if (!m_rbData->GetPresent(RtcRegisters::DeviceId)) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "WorkerC::CompareClocks - RTC not present, compare aborted";
        return false;
    }
    unsigned char registers[RtcRegisters::Count] = {};
    if (!m_comms->Read(RtcRegisters::DeviceId, RtcRegisters::MemoryKind, RtcRegisters::Address,
                       RtcRegisters::Count, registers)) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "Compare Clocks - Failure, Unable to read the RTC time";
        return false;
    }
    // Decodes the same registers that ReadRtcDateTime reads, passing false where that method
    // passes true.
    const QDateTime rtc = RtcRegisters::decode(registers, false);
    const QDateTime pc = QDateTime::currentDateTime();
    if (rtc.isValid() && pc.isValid()) {
        const qint64 diff = pc.secsTo(rtc);
        // The difference is RTC minus PC: an RTC three minutes behind gives -180, which is
        // emitted. A difference of exactly 120 s either way does not trigger a request.
        if (diff < -ClockDifferenceLimitSeconds || diff > ClockDifferenceLimitSeconds)
            // A clock decades off would overflow the signal's int.
            emitResult(&WorkerC::ClockSynchRequired,
                       int(qBound(qint64(std::numeric_limits<int>::min()), diff,
                                  qint64(std::numeric_limits<int>::max()))));
        return true;
    }
    if (traced()) {
        if (!rtc.isValid())
            qCDebug(detailLogging).noquote() << "Compare Clocks - Failure, Invalid RTC time";
        if (!pc.isValid())
            qCDebug(detailLogging).noquote() << "Compare Clocks - Failure, Invalid PC time";
    }
    return false;
}
