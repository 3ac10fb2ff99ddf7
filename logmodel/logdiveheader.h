#pragma once

#include "logmodel/logdatetime.h"

#include <QString>
#include <QTime>

// The once-per-power-on facts of a session: the power-on record, the self-test and calibrations,
// the start and end of the dive, the first readings of the PPO2 and scrubber records, the battery
// voltages before and after the self-test, the CO2 sensor's calibration and the power-off totals.
// The session creates one header per Power On record and passes it the lines that concern it.
// Fields are read directly by the summary, the default-session choice and the exports.
class LogDiveHeader
{
public:
    static constexpr int PowerOnByteCount = 8;
    static constexpr int PostByteCount = 10;
    static constexpr int Cells = 3;
    static constexpr int Batteries = 4;
    static constexpr int ScrubberProbes = 9;

    // Slots of m_postBytes with a meaning of their own.
    enum PostSlot {
        PostC1CellValidation = 1,
        PostC1SystemValidation = 2,
        PostC2CellValidation = 4,
        PostC2SystemValidation = 5,
        PostFittedEquipment = 6,
    };
    // Bits of the fitted-equipment slot.
    static constexpr quint8 Co2SensorFitted = 0x20;
    static constexpr quint8 ScrubberMonitorFitted = 0x40;

    LogDiveHeader(int loggingFormat, int firmwareVersion);

    // Takes from the line what the layout of its record type and logging format holds; a line of
    // the wrong length or a type without a layout changes nothing.
    void decodeLine(const int &recordType, const QString &line);
    // Called for every PPO2 line: the four battery voltages of the first line before the self-test
    // and of the first line after it.
    void captureBatteryValues(const QString &line, bool beforePost);

    bool hasRecord(int recordType) const;
    double maxDepth() const;
    QString startDateText() const;
    QString startTimeText() const;
    QString endOfDiveDuration1Text() const;
    QString endOfDiveDuration2Text() const;

    int m_firmwareVersion = 0;
    double m_atmosphericPressure = 0;
    double m_firstMeasuredPpo2C1 = 0;
    double m_firstMeasuredPpo2C2 = 0;
    int m_diveStateAtPowerOn = 0;
    LogDateTime m_powerOnTime;
    int m_totalTimeSwitchedOn = 0;
    int m_totalDiveTime = 0;
    int m_elapsedOnTime = 0;
    int m_powerOnSettingA = 10;
    int m_powerOnSettingB = 0;
    bool m_hasPowerOn = false;
    quint8 m_powerOnBytes[PowerOnByteCount] = {};
    double m_powerOnFrcSeconds = 0;
    int m_powerOnExtra = 0;
    bool m_hasPowerOnExtra = false;
    quint8 m_postBytes[PostByteCount] = {};
    double m_postAmbientPressure = 0;
    double m_postTemperature = 0;
    quint8 m_postByte28 = 0;
    bool m_hasPost = false;
    bool m_hasPostByte34 = false;
    double m_calibrationAmbientPressure = 0;
    double m_calibrationTemperature = 0;
    double m_calibrationOxygenPercent = 0;
    double m_calibrationCellsC1[Cells] = {};
    double m_calibrationCellsC2[Cells] = {};
    QTime m_calibrationTime;
    quint8 m_calibrationError = 0;
    bool m_hasCombinedCalibration = false;
    LogDateTime m_startOfDiveTime;
    LogDateTime m_previousDiveEndTime;
    int m_diveNumber = 0;
    int m_sequenceNumber = 0;
    int m_startOfDiveByte30 = 0;
    bool m_hasStartOfDive = false;
    double m_startSurfacePressure = 0;
    double m_scrubberTemperature[ScrubberProbes] = {};
    quint8 m_probeActivity = 0;
    double m_ambientTemperature = 0;
    double m_cns = 0;
    double m_otu = 0;
    double m_co2 = 0;
    bool m_hasScrubberRecord = false;
    double m_firstAmbientPressure = 0;
    double m_firstCellsC1[Cells] = {};
    double m_batteriesBeforePost[Batteries] = {};
    quint8 m_firstErrorsC1 = 0;
    double m_firstCellsC2[Cells] = {};
    quint8 m_firstErrorsC2 = 0;
    quint8 m_firstDisplayErrorsA = 0;
    bool m_hasFirstPpo2 = false;
    double m_batteriesAfterPost[Batteries] = {};
    bool m_hasBatteriesBeforePost = false;
    bool m_hasBatteriesAfterPost = false;
    quint8 m_firstDisplayErrorsC = 0;
    quint8 m_controllerConfigSeenC1 = 0;
    quint8 m_controllerConfigSeenC2 = 0;
    quint8 m_firstErrorMaskC1 = 0;
    quint8 m_firstErrorMaskC2 = 0;
    quint8 m_firstErrorMaskDisplay = 0;
    double m_firstSetpoint = 0;
    int m_configRecordCount = 0;
    quint8 m_firstDisplayErrorsB = 0;
    int m_endDiveNumber = 0;
    int m_endSequenceNumber = 0;
    LogDateTime m_endOfDiveTime;
    int m_diveTimeSeconds = 0;
    double m_maxDepth = 0;
    qint64 m_endOfDiveDuration1 = 0;
    qint64 m_endOfDiveDuration2 = 0;
    bool m_hasEndOfDive = false;
    double m_endOfDiveSessionTime = 0;
    QString m_diverId;
    quint8 m_co2AckChar = 0;
    int m_co2ZeroOffset = 0;
    int m_co2CalErrors = 0;
    double m_pco2Average = 0;
    double m_pco2Fast = 0;
    double m_pco2 = 0;
    double m_pambCo2 = 0;
    double m_co2RetriesRemaining = 0;
    bool m_hasCo2Calibration = false;
    bool m_hasO2Calibration = false;
    bool m_hasCo2CalibrationRecord = false;
    LogDateTime m_powerOffTime;
    int m_powerOffTotalTimeSwitchedOn = 0;
    int m_powerOffTotalDiveTime = 0;
    int m_powerOffElapsedOnTime = 0;
    int m_powerOffByte = 0;
    bool m_hasPowerOff = false;
    int m_loggingFormat = 1;
    bool m_hasDpsMeasurement = false;
    int m_dpsValue = 0;

private:
    void decodeFormat1(int recordType, const QString &line);
    void decodeFormat23(int recordType, const QString &line);
    void decodeControllerConfig(const QString &line, int positionC1, int positionC2);
    // The CO2 sensor's calibration values, laid out alike in every record that carries them.
    void decodeCo2Calibration(const QString &line, int position);
    void decodeCalibrationFormat23(int recordType, const QString &line);
    QString durationText(qint64 value) const;
};
