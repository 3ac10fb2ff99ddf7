#pragma once

class QString;

// The depth-pressure sensor's calibration (DPS Coeff) and measurement (DPS Meas) reports.
class VyLogDPS
{
public:
    VyLogDPS() = default;
    virtual ~VyLogDPS();

    // Decodes a 66-character line; any other length changes nothing. Sets the time, the record
    // type and the fields of that type only.
    void parse(const QString &line);

    double m_time = 0; // s, from the line's counter
    int m_w1 = 0;
    int m_w2 = 0;
    int m_w3 = 0;
    int m_w4 = 0;
    int m_c1 = 0;
    int m_c2 = 0;
    int m_c3 = 0;
    int m_c4 = 0;
    int m_c5 = 0;
    int m_c6 = 0;
    int m_dT = 0;
    int m_pOff = 0;
    int m_pSens = 0;
    int m_errorCode = 0;
    int m_errorCount = 0;
    int m_rawTemperature = 0;
    double m_temperature = 0; // °C
    int m_rawPressure = 0;
    double m_pressure = 0; // mbar
    int m_pressureSum = 0;
    int m_sumCount = 0;
    int m_glitchPressure = 0;
    int m_glitchCount = 0;
    double m_averagePressure = 0; // mbar
    double m_surfacePressure = 0; // mbar
    int m_recordType = 0;
};
