/*
 * Turns one fixed-length hex line from the battery gauge into scaled values on a VyLogBattery. The
 * firmware version given at construction picks the byte order of every multi-character group and
 * which half of each limit pair comes first, so it must be right before setData runs. All reads
 * share one success flag, which is checked once after the last field.
 */
#include "logmodel/vylogbattery.h"

#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "logmodel/loglinefields.h"

#include <QDebug>
#include <QString>

using LogLineFields::byteField;
using LogLineFields::hexField;
using LogLineFields::longFieldLE;
using LogLineFields::wordFieldLE;

namespace {

constexpr int LineLength = 66;
// Versions at or above this one write the words and the age counter as plain big-endian hex.
constexpr int BigEndianFirmware = FirmwareVersions::BatteryGaugeBigEndianFrom;

constexpr double CellVoltsPerUnit = 0.000078125;
constexpr double MinutesPerTimeToEmptyUnit = 0.09375; // 5.625 s
constexpr double SecondsPerAgeUnit = 0.1758;
constexpr double SecondsPerHour = 3600.0;
constexpr double VoltsPerLimitUnit = 0.02;
constexpr double MilliampsPerCurrentUnit = 40.0;
// Word 42 is a fixed-point value with twelve fraction bits (not the counter's tick rate).
constexpr double Word42Scale = 4096.0;

// A current byte: magnitude in the low seven bits, negative values stored as one's complement.
double currentFromByte(int v)
{
    // Bytes below 128 are positive units; the rest are inverted. For example, 0xFA gives 0xFA ^
    // 0xFF = 5, so -5 units or -200 mA, and 0xFF gives 0.
    const int units = v < 128 ? v : -(v ^ 0xFF);
    return units * MilliampsPerCurrentUnit;
}

} // namespace

VyLogBattery::VyLogBattery(int firmwareVersion) : m_firmwareVersion(firmwareVersion) { }

VyLogBattery::~VyLogBattery() = default;

void VyLogBattery::setData(const QString &line)
{
    if (line.size() != LineLength)
        return;
    const bool bigEndian = m_firmwareVersion >= BigEndianFirmware;
    bool ok = true;
    // Both lambdas capture ok by reference, so a failure in any field reaches the single check at
    // the end.
    const auto word = [&](int position) {
        return bigEndian ? int(hexField(line, position, 4, &ok)) : wordFieldLE(line, position, &ok);
    };
    const auto byte = [&](int position) { return byteField(line, position, &ok); };

    m_time = FrcToSeconds(line.mid(2, 8));
    m_averageCellVoltage = word(10) * CellVoltsPerUnit;
    m_averageTemperature = word(14) / 256.0;
    m_fullCapacity = word(18) * 0.5;
    m_remainingCapacity = word(22) * 0.5;
    // A 1/256 fraction: 0x3200 (12800) gives 50%.
    m_stateOfCharge = word(26) / 256.0;
    m_timeToEmpty = word(30) * MinutesPerTimeToEmptyUnit;
    // Eight digits, characters 34 to 41, which is why the next word starts at 42.
    const quint32 age = bigEndian ? hexField(line, 34, 8, &ok) : longFieldLE(line, 34, &ok);
    // 20480 units x 0.1758 s = 3600.4 s, about 1.0 h.
    m_ageTimer = age * SecondsPerAgeUnit / SecondsPerHour;
    m_word42 = word(42) / Word42Scale;
    m_word46 = word(46) * 0.16;

    // Each limit pair is logged maximum first from the big-endian firmware on, minimum first
    // before it.
    const int maxFirst = bigEndian ? 0 : 2;
    // On big-endian firmware the maxima are at 50, 54 and 58 and the minima two characters later;
    // older firmware has them the other way round.
    const int minFirst = bigEndian ? 2 : 0;
    m_temperatureMax = byte(50 + maxFirst);
    m_temperatureMin = byte(50 + minFirst);
    m_voltageMax = byte(54 + maxFirst) * VoltsPerLimitUnit;
    m_voltageMin = byte(54 + minFirst) * VoltsPerLimitUnit;
    m_currentMax = currentFromByte(byte(58 + maxFirst));
    m_currentMin = currentFromByte(byte(58 + minFirst));
    m_lastDataByte = static_cast<unsigned char>(byte(62));

    if (!ok)
        qWarning() << "VyLogBattery::setData - Failed to parse some hex values";
}
