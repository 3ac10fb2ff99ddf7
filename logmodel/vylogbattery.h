#pragma once

class QString;

// The battery fuel gauge's report (Battery Gge 1 and 2 records of logging formats 2 and 3).
class VyLogBattery
{
public:
    explicit VyLogBattery(int firmwareVersion);
    virtual ~VyLogBattery();

    // Decodes a 66-character line; any other length changes nothing. Groups that are not hex read
    // as 0 and give one warning.
    void setData(const QString &line);

    double m_time = 0; // s, from the line's counter
    double m_averageCellVoltage = 0; // V
    double m_averageTemperature = 0; // °C
    double m_fullCapacity = 0; // mAh
    double m_remainingCapacity = 0; // mAh
    double m_stateOfCharge = 0; // %
    double m_timeToEmpty = 0; // min
    double m_word42 = 0;
    double m_ageTimer = 0; // h
    double m_word46 = 0;
    double m_temperatureMax = 0; // °C
    double m_temperatureMin = 0; // °C
    double m_voltageMax = 0; // V
    double m_voltageMin = 0; // V
    double m_currentMax = 0; // mA
    double m_currentMin = 0; // mA
    unsigned char m_lastDataByte = 0;
    int m_firmwareVersion = 0;
};
