/*
 * Decodes one 66-character depth-sensor line whose first byte selects its kind. Type 88 fills the
 * calibration coefficients, type 89 fills the measurement fields, and any other type sets only the
 * time and the record type. Fields of the other kind are left as they were, so one object reused
 * across lines keeps the latest values of both.
 */
#include "logmodel/vylogdps.h"

#include "core/helpers.h"
#include "logmodel/loglinefields.h"

#include <QString>

using LogLineFields::byteField;
using LogLineFields::hexField;
using LogLineFields::wordField;

namespace {

constexpr int LineLength = 66;
constexpr int CoefficientsType = 88;
constexpr int MeasurementType = 89;

} // namespace

VyLogDPS::~VyLogDPS() = default;

void VyLogDPS::parse(const QString &line)
{
    if (line.size() != LineLength)
        return;
    // The first hex pair, characters 0 and 1.
    m_recordType = byteField(line, 0);
    m_time = FrcToSeconds(line.mid(2, 8));
    if (m_recordType == CoefficientsType) {
        m_w1 = wordField(line, 10);
        m_w2 = wordField(line, 14);
        m_w3 = wordField(line, 18);
        m_w4 = wordField(line, 22);
        m_c1 = wordField(line, 26);
        m_c2 = wordField(line, 30);
        m_c3 = wordField(line, 34);
        m_c4 = wordField(line, 38);
        m_c5 = wordField(line, 42);
        m_c6 = byteField(line, 46);
        m_dT = wordField(line, 48);
        m_pOff = wordField(line, 52);
        m_pSens = wordField(line, 56);
    } else if (m_recordType == MeasurementType) {
        m_errorCode = byteField(line, 10);
        m_errorCount = byteField(line, 12);
        m_rawTemperature = wordField(line, 14);
        // Tenths of a degree: 0x00FA (250) gives 25.0 °C.
        m_temperature = wordField(line, 18) / 10.0;
        m_rawPressure = wordField(line, 22);
        m_pressure = wordField(line, 26);
        // Six-digit groups of three bytes each, which is why the counts follow at 36 and 44.
        m_pressureSum = int(hexField(line, 30, 6));
        m_sumCount = byteField(line, 36);
        m_glitchPressure = int(hexField(line, 38, 6));
        m_glitchCount = byteField(line, 44);
        m_averagePressure = wordField(line, 46);
        m_surfacePressure = wordField(line, 50);
    }
}
