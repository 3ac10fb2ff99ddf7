/*
 * Keeps the mix and cylinder data of every gas of a session and writes the cylinder data back as
 * log lines. decodeLine routes by record type. Gas Mixes fills gases 1-6 (logging format 1) or 1-9
 * and sets gas 0 to pure oxygen, Gas Mixes Ex fills gases 7-12, and types 0xA0 to 0xAC fill one
 * gas's cylinder values. gasLineText writes the same five-field layout that decodeGasRecord reads,
 * so the two must change together. m_loggingFormat must be set before Gas Mixes lines are decoded.
 */
#include "logmodel/vyloggasmanagement.h"

#include "core/helpers.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"

#include <cmath>

using LogLineFields::byteField;
using LogLineFields::hexField;

using LogLineFormat::Format1LineLength;
using LogLineFormat::Format23LineLength;

namespace {

constexpr int GasMixesType = 9;
constexpr int GasMixesExType = 25;
// Gas Mixes Ex is written short (26 characters) by the log memory reader and full-length (34) by
// the record-file converter; both carry the same fields.
constexpr int ShortExLineLength = 26;
// Two type characters plus five six-digit fields end at character 32; a full record is 34.
constexpr int GasRecordLength = 34;

// Gas record fields: five values x 100 in six hex digits each, from character 2.
constexpr int GasFieldDigits = 6;
constexpr int GasFieldCount = 5;
constexpr double GasFieldScale = 100.0;
constexpr double GasFieldMaxRaw = 0xFFFFFF;
// Pressures in and out read from a record are capped at this value.
constexpr double MaxRecordPressure = 400.0; // bar

// An edit this close to the stored value counts as no change.
constexpr double EditTolerance = 0.1;

constexpr int DefaultO2 = 21;
constexpr double DefaultCylinderLitres = 2.0;
constexpr double DefaultCylinderCubicFeet = 12.5;
constexpr double DefaultMaxPressure = 2640.0; // psi

// A value as a gas-record field: rounded to the nearest hundredth, so that a value read back
// from a record writes the same digits again, and kept within the field.
quint32 gasFieldRaw(double value)
{
    // For example, 12.5 becomes 1250, written "0004E2", which hexField reads back as 1250 / 100 =
    // 12.5.
    const double raw = std::round(value * GasFieldScale);
    // Zero, negative values and NaN are all written as 0.
    if (!(raw > 0.0)) // also NaN
        return 0;
    // Anything at or past 0xFFFFFF, that is 167772.15, is written as the largest field.
    return raw >= GasFieldMaxRaw ? quint32(GasFieldMaxRaw) : quint32(raw);
}

} // namespace

VyLogGasManagement::VyLogGasManagement(QObject *parent) : QObject(parent) { }

void VyLogGasManagement::reset()
{
    for (int g = 0; g < GasCount; ++g) {
        m_o2Percent[g] = DefaultO2;
        m_hePercent[g] = 0;
        m_cylinderSizeSI[g] = DefaultCylinderLitres;
        m_cylinderSizeI[g] = DefaultCylinderCubicFeet;
        m_maxPressure[g] = DefaultMaxPressure;
        m_pressureIn[g] = 0;
        m_pressureOut[g] = 0;
        m_valuesPresent[g] = false;
    }
}

void VyLogGasManagement::decodeMixes(const QString &line, int position, int firstGas, int lastGas)
{
    for (int g = firstGas; g <= lastGas; ++g) {
        // Each gas takes four characters, oxygen pair then helium pair. Starting at position 10,
        // gas 9 begins at 10 + 4 x 8 = 42.
        const int at = position + 4 * (g - firstGas);
        m_o2Percent[g] = byteField(line, at);
        m_hePercent[g] = byteField(line, at + 2);
        m_mixPresent[g] = true;
    }
}

void VyLogGasManagement::decodeLine(int recordType, const QString &line)
{
    const int length = line.size();
    if (recordType == GasMixesType) {
        // A line of the wrong length for the format is ignored and leaves every mix as it was.
        if (m_loggingFormat == 1) {
            if (length != Format1LineLength)
                return;
            decodeMixes(line, 2, 1, 6);
        } else {
            if (length != Format23LineLength)
                return;
            decodeMixes(line, 10, 1, 9);
        }
        // A Gas Mixes line sets gas 0 to pure oxygen whatever it held.
        m_o2Percent[0] = 100;
        m_hePercent[0] = 0;
        m_mixPresent[0] = true;
        return;
    }
    if (recordType == GasMixesExType) {
        // Both lengths hold gases 7-12 at the same places; any other length is ignored.
        if (length == ShortExLineLength || length == Format1LineLength)
            decodeMixes(line, 2, 7, 12);
        return;
    }
    // Lines longer than a full record are still read; shorter ones are skipped.
    if (recordType >= FirstGasRecordType && recordType <= LastGasRecordType
        && length >= GasRecordLength)
        decodeGasRecord(recordType - FirstGasRecordType, line);
}

void VyLogGasManagement::decodeGasRecord(int gas, const QString &line)
{
    double values[GasFieldCount];
    for (int i = 0; i < GasFieldCount; ++i)
        values[i] = hexField(line, 2 + GasFieldDigits * i, GasFieldDigits) / GasFieldScale;
    m_cylinderSizeSI[gas] = values[0];
    m_cylinderSizeI[gas] = values[1];
    m_maxPressure[gas] = values[2];
    m_pressureIn[gas] = std::min(values[3], MaxRecordPressure);
    m_pressureOut[gas] = std::min(values[4], MaxRecordPressure);
    m_valuesPresent[gas] = true;
}

QString VyLogGasManagement::gasLineText(int recordType) const
{
    if (recordType < FirstGasRecordType || recordType > LastGasRecordType)
        return QString();
    const int gas = recordType - FirstGasRecordType;
    const double values[GasFieldCount]
        = {m_cylinderSizeSI[gas], m_cylinderSizeI[gas], m_maxPressure[gas], m_pressureIn[gas],
           m_pressureOut[gas]};
    QString text = ToHex(quint64(recordType), 2);
    for (double value : values)
        text += ToHex(gasFieldRaw(value), GasFieldDigits);
    return text + LineChecksumHex(text);
}

int VyLogGasManagement::findDiluent(int o2Percent, int hePercent) const
{
    // Gas 0 is oxygen and is skipped; gas g is diluent g - 1, and when mixes are duplicated the
    // lowest gas wins.
    for (int g = 1; g < GasCount; ++g) {
        if (m_o2Percent[g] == o2Percent && m_hePercent[g] == hePercent)
            return g - 1;
    }
    return -1;
}

void VyLogGasManagement::setCylinderValue(double (&values)[GasCount], int gas, double value)
{
    // An out-of-range gas or a NaN or infinite value changes nothing.
    if (gas < 0 || gas >= GasCount || !std::isfinite(value))
        return;
    // A value that ApproxEqual judges within 0.1 of the stored one neither changes it nor emits
    // modified.
    if (ApproxEqual(values[gas], value, EditTolerance))
        return;
    values[gas] = value;
    // An edit marks the gas as having cylinder values, just as a decoded record does.
    m_valuesPresent[gas] = true;
    emit modified(true);
}

void VyLogGasManagement::setCylinderSizeSI(int gas, double litres)
{
    setCylinderValue(m_cylinderSizeSI, gas, litres);
}

void VyLogGasManagement::setCylinderSizeI(int gas, double cubicFeet)
{
    setCylinderValue(m_cylinderSizeI, gas, cubicFeet);
}

void VyLogGasManagement::setMaxPressure(int gas, double psi)
{
    setCylinderValue(m_maxPressure, gas, psi);
}

void VyLogGasManagement::setPressureIn(int gas, double bar)
{
    setCylinderValue(m_pressureIn, gas, bar);
}

void VyLogGasManagement::setPressureOut(int gas, double bar)
{
    setCylinderValue(m_pressureOut, gas, bar);
}
