/*
 * Decodes the header records of one power-on session into the public fields of LogDiveHeader.
 * decodeLine checks the line length for the logging format and hands the line to decodeFormat1 or
 * decodeFormat23. Each switches on the record type and reads values at fixed character positions,
 * where one byte spans two characters. Some records depend on others decoded earlier: the format
 * 2-3 calibration time needs Power On, and CO2 calibration needs the fitted-equipment bits from
 * the Post record. Battery voltages come in separately through captureBatteryValues.
 */
#include "logmodel/logdiveheader.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using LogLineFields::byteField;
using LogLineFields::hexField;
using LogLineFields::signed16Field;
using LogLineFields::wordField;
using LogLineFormat::parseLineDateTimeAt;
using LogLineFormat::parseOptionalLineDateTimeAt;

using LogLineFormat::Format1LineLength;
using LogLineFormat::Format23LineLength;

namespace {

// Format-1 Power On byte 30 moved from setting A to setting B with this firmware.
constexpr int PowerOnSettingBFirmware = 5000040;
// Formats 2-3 Power On carry an extra byte from this firmware.
constexpr int PowerOnExtraFirmware = 7001015;
// Format-1 Mode Change byte 30 holds display errors B from this firmware.
constexpr int ModeChangeErrorsBFirmware = 3009036;
// Only the first Configuration or Mode Change records describe the controllers' set-up.
constexpr int ConfigRecordLimit = 8;
// A stored battery byte of 150 reads as 3.75 V.
constexpr double BatteryUnitsPerVolt = 40.0;
constexpr int AsciiZero = 0x30;
constexpr int SecondsPerDay = 86400;

using namespace RecordType;

// Five ASCII digits, most significant first.
int asciiNumber(const QString &line, int position)
{
    // Each byte holds an ASCII digit, so subtracting 0x30 gives its value; the bytes for '0', '1',
    // '2', '3', '4' build 0, 1, 12, 123, 1234.
    int value = 0;
    for (int i = 0; i < 5; ++i)
        value = value * 10 + (byteField(line, position + 2 * i) - AsciiZero);
    return value;
}

} // namespace

LogDiveHeader::LogDiveHeader(int loggingFormat, int firmwareVersion)
    : m_firmwareVersion(firmwareVersion), m_loggingFormat(loggingFormat)
{
}

void LogDiveHeader::decodeLine(const int &recordType, const QString &line)
{
    // Any format other than 1 is decoded with the formats 2-3 layout, and a line of the wrong
    // length is dropped silently.
    if (m_loggingFormat == 1) {
        if (line.size() == Format1LineLength)
            decodeFormat1(recordType, line);
    } else if (line.size() == Format23LineLength) {
        decodeFormat23(recordType, line);
    }
}

void LogDiveHeader::decodeControllerConfig(const QString &line, int positionC1, int positionC2)
{
    // The configuration bytes are ORed across records, so a bit seen in any counted record stays
    // set; records past the limit change nothing.
    if (m_configRecordCount >= ConfigRecordLimit)
        return;
    m_controllerConfigSeenC1 |= quint8(byteField(line, positionC1));
    m_controllerConfigSeenC2 |= quint8(byteField(line, positionC2));
    ++m_configRecordCount;
}

void LogDiveHeader::decodeCo2Calibration(const QString &line, int position)
{
    m_co2AckChar = quint8(byteField(line, position));
    // The zero offset spans five bytes (ten characters), so the fields after it start at position
    // + 12.
    m_co2ZeroOffset = asciiNumber(line, position + 2);
    m_co2CalErrors = byteField(line, position + 12);
    m_pco2Average = wordField(line, position + 14);
    m_pco2Fast = wordField(line, position + 18);
    // The pCO2 word is in tenths: 123 gives 12.3.
    m_pco2 = wordField(line, position + 22) / 10.0;
    m_pambCo2 = wordField(line, position + 26);
}

void LogDiveHeader::decodeFormat1(int recordType, const QString &line)
{
    switch (recordType) {
    case PowerOn:
        parseLineDateTimeAt(line, 2, m_powerOnTime);
        m_totalTimeSwitchedOn = int(hexField(line, 14, 6));
        m_totalDiveTime = int(hexField(line, 20, 6));
        m_elapsedOnTime = wordField(line, 26);
        // Below the threshold firmware, byte 30 fills setting A; otherwise it fills setting B. The
        // setting that is not written keeps its default (A starts at 10, B at 0).
        if (m_firmwareVersion < PowerOnSettingBFirmware)
            m_powerOnSettingA = byteField(line, 30);
        else
            m_powerOnSettingB = byteField(line, 30);
        m_hasPowerOn = true;
        return;
    case Post: {
        // Only the first Post record of a session is kept; any later one is ignored entirely.
        if (m_hasPost)
            return;
        // The nine consecutive bytes from position 2 go to slots 0-6, 8 and 9, so slot 7 is never
        // filled in format 1.
        static constexpr int Slots[] = {0, 1, 2, 3, 4, 5, 6, 8, 9};
        for (int i = 0; i < int(std::size(Slots)); ++i)
            m_postBytes[Slots[i]] = quint8(byteField(line, 2 + 2 * i));
        m_postAmbientPressure = wordField(line, 20);
        // The atmospheric pressure is whichever of Post and calibration was decoded last.
        m_atmosphericPressure = m_postAmbientPressure;
        // A signed 16-bit value in tenths: -25 reads as -2.5.
        m_postTemperature = signed16Field(line, 24) / 10.0;
        m_postByte28 = quint8(byteField(line, 28));
        m_hasPost = true;
        return;
    }
    case CalibComb:
        m_calibrationAmbientPressure = wordField(line, 2);
        m_atmosphericPressure = m_calibrationAmbientPressure;
        m_calibrationTemperature = signed16Field(line, 6) / 10.0;
        m_calibrationOxygenPercent = byteField(line, 10);
        // Cells sit at 12, 14, 16 for controller 1 and 18, 20, 22 for controller 2, in hundredths:
        // 95 gives 0.95.
        for (int i = 0; i < Cells; ++i) {
            m_calibrationCellsC1[i] = byteField(line, 12 + 2 * i) / 100.0;
            m_calibrationCellsC2[i] = byteField(line, 18 + 2 * i) / 100.0;
        }
        // An hour, minute or second out of range leaves a null time.
        m_calibrationTime = QTime();
        m_calibrationTime.setHMS(byteField(line, 24), byteField(line, 26), byteField(line, 28));
        m_calibrationError = quint8(byteField(line, 30));
        m_hasCombinedCalibration = true;
        return;
    case Co2CalibrationFormat1:
        decodeCo2Calibration(line, 2);
        m_hasCo2Calibration = true;
        return;
    case StartOfDive:
        parseLineDateTimeAt(line, 2, m_startOfDiveTime);
        parseOptionalLineDateTimeAt(line, 14, m_previousDiveEndTime);
        m_diveNumber = wordField(line, 26);
        m_startOfDiveByte30 = byteField(line, 30);
        m_hasStartOfDive = true;
        return;
    case Caloriq1:
    case Caloriq1B:
        // Each probe byte counts quarters: 86 gives 21.5.
        for (int i = 0; i < ScrubberProbes; ++i)
            m_scrubberTemperature[i] = byteField(line, 2 + 2 * i) * 0.25;
        m_probeActivity = quint8(byteField(line, 20));
        m_ambientTemperature = signed16Field(line, 22) / 10.0;
        m_cns = byteField(line, 26);
        m_otu = byteField(line, 28);
        m_co2 = byteField(line, 30) / 10.0;
        m_hasScrubberRecord = true;
        return;
    case Ppo2:
        m_firstAmbientPressure = wordField(line, 2);
        for (int i = 0; i < Cells; ++i) {
            m_firstCellsC1[i] = byteField(line, 6 + 2 * i) / 100.0;
            m_firstCellsC2[i] = byteField(line, 18 + 2 * i) / 100.0;
        }
        m_firstErrorsC1 = quint8(byteField(line, 16));
        m_firstErrorsC2 = quint8(byteField(line, 28));
        m_firstDisplayErrorsA = quint8(byteField(line, 30));
        m_hasFirstPpo2 = true;
        return;
    case ModeChange:
        // Mode Change records count toward the same configuration limit as format 2-3
        // Configuration records.
        decodeControllerConfig(line, 14, 18);
        if (m_firmwareVersion >= ModeChangeErrorsBFirmware)
            m_firstDisplayErrorsB = quint8(byteField(line, 30));
        return;
    case EndOfDive:
        parseLineDateTimeAt(line, 2, m_endOfDiveTime);
        m_diveTimeSeconds = wordField(line, 14);
        m_maxDepth = wordField(line, 18) / 100.0;
        m_endOfDiveDuration1 = qint64(wordField(line, 22)) * 60;
        m_endOfDiveDuration2 = qint64(wordField(line, 26)) * 60;
        m_hasEndOfDive = true;
        return;
    // A Continuation clears the end-of-dive flag, so hasRecord(EndOfDive), maxDepth and the
    // duration texts treat the dive as unfinished until another End Of Dive arrives.
    case Continuation:
        m_hasEndOfDive = false;
        return;
    case DiverId: {
        constexpr int IdBytes = 15;
        QString id;
        for (int i = 0; i < IdBytes; ++i) {
            // A byte outside 0x20-0x7D is dropped rather than replaced, so the id can be shorter
            // than 15 characters; each DiverId record replaces the previous id.
            const int c = byteField(line, 2 + 2 * i);
            if (c >= 0x20 && c <= 0x7D)
                id.append(QChar::fromLatin1(char(c)));
        }
        m_diverId = id;
        return;
    }
    case PowerOff:
        parseLineDateTimeAt(line, 2, m_powerOffTime);
        m_powerOffTotalTimeSwitchedOn = int(hexField(line, 14, 6));
        m_powerOffTotalDiveTime = int(hexField(line, 20, 6));
        m_powerOffElapsedOnTime = wordField(line, 26);
        m_powerOffByte = byteField(line, 30);
        m_hasPowerOff = true;
        return;
    default:
        return;
    }
}

void LogDiveHeader::decodeCalibrationFormat23(int recordType, const QString &line)
{
    const double calibrationFrcSeconds = FrcToSeconds(line.mid(2, 8));
    m_calibrationAmbientPressure = wordField(line, 10);
    m_atmosphericPressure = m_calibrationAmbientPressure;
    m_calibrationTemperature = signed16Field(line, 14) / 10.0;
    m_calibrationOxygenPercent = byteField(line, 18);
    for (int i = 0; i < Cells; ++i) {
        m_calibrationCellsC1[i] = byteField(line, 20 + 2 * i) / 100.0;
        m_calibrationCellsC2[i] = byteField(line, 26 + 2 * i) / 100.0;
    }
    m_calibrationError = quint8(byteField(line, 32));

    // The calibration's time of day follows from the power-on time and the two counter readings.
    if (m_powerOnTime.isValid()) {
        // The difference is taken between whole seconds, and each reading is truncated first.
        // Power on at 10:00:00 with readings of 100.7 s and 190.2 s gives 190 - 100 = 90 s, so the
        // calibration time is 10:01:30. QTime::addSecs wraps past midnight in either direction.
        const qint64 offset
            = qint64(std::trunc(calibrationFrcSeconds)) - qint64(std::trunc(m_powerOnFrcSeconds));
        const QTime powerOn = m_powerOnTime.dateTime().time();
        m_calibrationTime = powerOn.addSecs(int(offset % SecondsPerDay));
    } else {
        m_calibrationTime = QTime();
    }

    // CalibO2 sets only its own flag; the combined flag and the CO2 part belong to CalibComb.
    if (recordType == CalibO2) {
        m_hasO2Calibration = true;
        return;
    }
    m_hasCombinedCalibration = true;
    // With no Post record decoded yet, the equipment slot is 0, so the CO2 part is skipped and its
    // flag is cleared.
    if (m_postBytes[PostFittedEquipment] & Co2SensorFitted) {
        decodeCo2Calibration(line, 34);
        m_hasCo2Calibration = true;
    } else {
        m_hasCo2Calibration = false;
    }
}

void LogDiveHeader::decodeFormat23(int recordType, const QString &line)
{
    // Format 3 carries a 48-bit counter in Power On and Power Off, which moves their later fields
    // four characters to the right.
    const int shift = m_loggingFormat == 3 ? 4 : 0;
    switch (recordType) {
    case PowerOn:
        m_powerOnFrcSeconds = FrcToSeconds(line.mid(2, 8));
        parseLineDateTimeAt(line, 10 + shift, m_powerOnTime);
        m_totalTimeSwitchedOn = int(hexField(line, 22 + shift, 6));
        m_totalDiveTime = int(hexField(line, 28 + shift, 6));
        m_elapsedOnTime = wordField(line, 34 + shift);
        m_powerOnSettingB = byteField(line, 38 + shift);
        if (m_firmwareVersion >= PowerOnExtraFirmware) {
            m_powerOnExtra = byteField(line, 56 + shift);
            m_hasPowerOnExtra = true;
        }
        for (int i = 0; i < PowerOnByteCount; ++i)
            m_powerOnBytes[i] = quint8(byteField(line, 40 + shift + 2 * i));
        m_hasPowerOn = true;
        return;
    case Post:
        if (m_hasPost)
            return;
        // Slots 0-6 come from positions 10-22 and slot 8 from position 24. Slot 7 is filled only
        // in format 3, from position 34, and slot 9 is never filled here.
        for (int i = 0; i <= PostFittedEquipment; ++i)
            m_postBytes[i] = quint8(byteField(line, 10 + 2 * i));
        m_postBytes[8] = quint8(byteField(line, 24));
        m_postAmbientPressure = wordField(line, 26);
        m_atmosphericPressure = m_postAmbientPressure;
        m_postTemperature = signed16Field(line, 30) / 10.0;
        m_hasPost = true;
        if (m_loggingFormat == 3) {
            m_postBytes[7] = quint8(byteField(line, 34));
            m_hasPostByte34 = true;
        }
        return;
    case CalibComb:
    case CalibO2:
        decodeCalibrationFormat23(recordType, line);
        return;
    case CalibCo2:
        // Without the CO2 sensor bit, the record is ignored and its flag is cleared, even if an
        // earlier CalibCo2 record had set it.
        if (!(m_postBytes[PostFittedEquipment] & Co2SensorFitted)) {
            m_hasCo2CalibrationRecord = false;
            return;
        }
        decodeCo2Calibration(line, 10);
        m_co2RetriesRemaining = byteField(line, 40);
        m_hasCo2CalibrationRecord = true;
        return;
    case StartOfDive:
        m_diveNumber = wordField(line, 10);
        m_sequenceNumber = byteField(line, 14);
        parseLineDateTimeAt(line, 16, m_startOfDiveTime);
        parseOptionalLineDateTimeAt(line, 28, m_previousDiveEndTime);
        m_startSurfacePressure = wordField(line, 40);
        m_hasStartOfDive = true;
        return;
    case Ppo2:
    // Both record types share one layout. Each repeated record overwrites these values, and
    // neither sets the first-PPO2 flag that format 1 sets.
    case Ppo2Booster:
        m_firstAmbientPressure = wordField(line, 10);
        m_ambientTemperature = signed16Field(line, 14) / 10.0;
        for (int i = 0; i < Cells; ++i) {
            m_firstCellsC1[i] = byteField(line, 18 + 2 * i) / 100.0;
            m_firstCellsC2[i] = byteField(line, 32 + 2 * i) / 100.0;
        }
        m_firstMeasuredPpo2C1 = byteField(line, 24) / 100.0;
        m_firstErrorsC1 = quint8(byteField(line, 30));
        m_firstMeasuredPpo2C2 = byteField(line, 38) / 100.0;
        m_firstErrorsC2 = quint8(byteField(line, 44));
        m_firstDisplayErrorsA = quint8(byteField(line, 46));
        m_firstDisplayErrorsB = quint8(byteField(line, 48));
        m_firstDisplayErrorsC = quint8(byteField(line, 50));
        m_firstErrorMaskC1 = quint8(byteField(line, 52));
        m_firstErrorMaskC2 = quint8(byteField(line, 54));
        m_firstErrorMaskDisplay = quint8(byteField(line, 56));
        m_firstSetpoint = byteField(line, 58) / 100.0;
        m_cns = byteField(line, 60);
        m_otu = byteField(line, 62);
        return;
    case EndOfDive:
        m_endDiveNumber = wordField(line, 10);
        m_endSequenceNumber = byteField(line, 14);
        parseLineDateTimeAt(line, 16, m_endOfDiveTime);
        m_diveTimeSeconds = wordField(line, 28);
        m_maxDepth = wordField(line, 32) / 100.0;
        m_hasEndOfDive = true;
        return;
    case Configuration:
        decodeControllerConfig(line, 42, 46);
        return;
    case Continuation:
        m_hasEndOfDive = false;
        return;
    case ScrubberTemp:
        for (int i = 0; i < ScrubberProbes; ++i)
            m_scrubberTemperature[i] = byteField(line, 10 + 2 * i) * 0.25;
        m_probeActivity = quint8(byteField(line, 28));
        m_hasScrubberRecord = true;
        // In formats 2-3 the CO2 value is a word in tenths; in format 1 it is a single byte.
        m_co2 = wordField(line, 36) / 10.0;
        return;
    case DpsMeas:
        // Only the first DPS measurement of a session is kept.
        if (m_hasDpsMeasurement)
            return;
        m_dpsValue = byteField(line, 10);
        m_hasDpsMeasurement = true;
        return;
    case PowerOff:
        parseLineDateTimeAt(line, 10 + shift, m_powerOffTime);
        m_powerOffTotalTimeSwitchedOn = int(hexField(line, 22 + shift, 6));
        m_powerOffTotalDiveTime = int(hexField(line, 28 + shift, 6));
        m_powerOffElapsedOnTime = wordField(line, 34 + shift);
        m_powerOffByte = byteField(line, 38 + shift);
        m_hasPowerOff = true;
        return;
    default:
        return;
    }
}

void LogDiveHeader::captureBatteryValues(const QString &line, bool beforePost)
{
    static constexpr int Format1Positions[Batteries] = {12, 14, 24, 26};
    static constexpr int Format23Positions[Batteries] = {26, 28, 40, 42};
    const bool format1 = m_loggingFormat == 1;
    // A line of the wrong length leaves its set unmarked, so the next line of the right length
    // still fills it.
    if (line.size() != (format1 ? Format1LineLength : Format23LineLength))
        return;
    // The flag is bound by reference, so setting it below marks whichever set, before or after
    // Post, was just filled.
    bool &captured = beforePost ? m_hasBatteriesBeforePost : m_hasBatteriesAfterPost;
    if (captured)
        return;
    double *values = beforePost ? m_batteriesBeforePost : m_batteriesAfterPost;
    const int *positions = format1 ? Format1Positions : Format23Positions;
    for (int i = 0; i < Batteries; ++i)
        values[i] = byteField(line, positions[i]) / BatteryUnitsPerVolt;
    captured = true;
}

bool LogDiveHeader::hasRecord(int recordType) const
{
    // Only End Of Dive and Power Off are answered here; any other type gives false, even when its
    // own has-flag is set.
    if (recordType == EndOfDive)
        return m_hasEndOfDive;
    if (recordType == PowerOff)
        return m_hasPowerOff;
    return false;
}

double LogDiveHeader::maxDepth() const
{
    // Gives 0 when no end of dive is recorded or the stored depth is negative.
    return m_hasEndOfDive ? std::max(0.0, m_maxDepth) : 0.0;
}

QString LogDiveHeader::startDateText() const
{
    if (!m_startOfDiveTime.isValid())
        return QString();
    // The C locale gives English month names, for example 5 March 2019.
    return QLocale::c().toString(m_startOfDiveTime.dateTime().date(),
                                 QStringLiteral("d MMMM yyyy"));
}

QString LogDiveHeader::startTimeText() const
{
    if (!m_startOfDiveTime.isValid())
        return QString();
    return QLocale::c().toString(m_startOfDiveTime.dateTime().time(), QStringLiteral("h:mm:ss"));
}

QString LogDiveHeader::durationText(qint64 value) const
{
    if (!m_hasEndOfDive)
        return QStringLiteral("Not logged");
    // A stored 0 is reported as "Invalid" instead of as a zero duration.
    if (value == 0)
        return QStringLiteral("Invalid");
    // The value is split by 60 and the remainder is padded to two digits: 125 gives "2:05 hh:mm".
    return QStringLiteral("%1:%2 hh:mm").arg(value / 60).arg(value % 60, 2, 10, QLatin1Char('0'));
}

QString LogDiveHeader::endOfDiveDuration1Text() const
{
    return durationText(m_endOfDiveDuration1);
}

QString LogDiveHeader::endOfDiveDuration2Text() const
{
    return durationText(m_endOfDiveDuration2);
}
