#pragma once

#include <QtGlobal>

class QString;

// One point of a session's dive profile: everything the electronics had reported at one moment.
// The session creates a sample for every sample-starting record and decodes into it the latest
// line of every record type that feeds samples, so each sample carries the complete state.
//
// A sample is a plain record that owns no heap memory: a long dive has tens of thousands of them.
// Its fields are read directly by the views and exports and written by the session's handlers.
class LogSample
{
public:
    static constexpr int ScrubberProbes = 9;
    static constexpr int Cells = 3;
    static constexpr int Batteries = 4;
    static constexpr int Diluents = 12;
    static constexpr int Co2TestValues = 8;
    static constexpr int Compartments = 16;

    LogSample(int loggingFormat, int firmwareVersion, int sourceRecordType);

    void reset();

    // Stores the time, then decodes a PPO2 or PPO2 Booster line. `booster` keeps the battery
    // values as logged (state of charge) instead of volts in logging formats 2 and 3.
    void decodePpo2(const double &time, const QString &line, bool booster);
    // Decodes one line of the given record type; a line of the wrong length, or a type without a
    // layout in this logging format, leaves the sample unchanged.
    void decodeLine(const int &recordType, const QString &line);

    void setAmbientPressure(double mbar) { m_ambientPressure = mbar; }
    void setAverageAmbientPressure(double mbar) { m_averageAmbientPressure = mbar; }
    // Implausible surface pressures (above 1080 or below 600 mbar) become 1000 mbar.
    void setSurfacePressure(const double &mbar);
    // Clamped to 1..120 s.
    void setSampleInterval(double seconds);
    // The automatic low/high setpoint switch of logging format 1; returns the state to carry on.
    int updateSetpointState(int state);

    double depth() const;
    double decoCeiling() const;
    double maxDepth() const;
    double gradientFactorPercent() const { return m_gradientFactor * 100.0; }
    int ttsMinutes() const { return m_ttsMinutes; }
    int diluentIndex() const { return m_diluentSelected; }
    double cnsPercent() const { return m_cns; }
    double otuPercent() const { return m_otu; }
    double ppo2(const int &index) const;
    double batteryVoltage(const int &index) const;
    int oxygenPercent(const int &gas) const;
    int heliumPercent(const int &gas) const;
    int controllerStatus(const int &controller) const;
    int controllerInUse() const;
    bool isOpenCircuit() const;
    bool isInDive() const;
    quint64 errorFlags() const;
    quint64 statusFlags() const;

    // The value of a numeric chart trace, in imperial units when `metric` is false. `valid` tells
    // whether the sample carries a real value for the trace; the value is defined either way.
    double valueByTraceId(int traceId, bool metric, bool &valid) const;
    // The bits of an on/off chart trace: `first` controller 1's (or the only) bit, `second`
    // controller 2's.
    void flagByTraceId(int traceId, bool &first, bool &second) const;

    int m_firmwareVersion = 0;
    int m_sourceRecordType = 0;
    double m_surfacePressure;
    double m_averageAmbientPressure;
    double m_time;
    double m_measuredPpo2C1;
    double m_measuredPpo2C2;
    quint8 m_setpointState;
    double m_scrubberTemperature[ScrubberProbes];
    quint8 m_probeActivity;
    double m_ambientTemperature;
    double m_cns;
    double m_otu;
    double m_co2;
    quint8 m_ts1Connection;
    quint8 m_i2cConnection;
    quint8 m_i2cMissing;
    double m_ambientPressure;
    double m_cellPpo2C1[Cells];
    double m_batteryValue[Batteries];
    bool m_boosterBatteries;
    quint8 m_errorsC1;
    double m_cellPpo2C2[Cells];
    quint8 m_errorsC2;
    quint8 m_displayErrorsA;
    bool m_hasPpo2Record;
    quint8 m_displayErrorsC;
    double m_gasInUseO2;
    double m_gasInUseHe;
    double m_gasInUseByte3;
    double m_setpoint;
    quint8 m_modeFlagsA;
    quint8 m_modeFlagsB;
    quint8 m_controllerConfigC1;
    quint8 m_statusFlagsC1;
    quint8 m_controllerConfigC2;
    quint8 m_statusFlagsC2;
    quint8 m_errorMaskC1;
    quint8 m_errorMaskC2;
    quint8 m_errorMaskDisplay;
    quint8 m_switches;
    double m_sampleInterval;
    quint8 m_displayErrorsB;
    int m_gasO2Percent[Diluents];
    int m_gasHePercent[Diluents];
    int m_conservatism;
    double m_gasPressure[Diluents];
    double m_oxygenPressure;
    int m_ttsMinutes;
    double m_ceilingPressure;
    double m_maxCeilingPressure;
    double m_decoSurfacePressure;
    double m_maxDepthPressure;
    double m_gradientFactor;
    int m_diluentSelected;
    bool m_hasDecoRecord;
    bool m_hasConfiguration;
    quint8 m_configOptions;
    double m_switchHighToLowDepth;
    double m_switchLowToHighDepth;
    double m_backlightSetting;
    double m_backlightBrightness;
    double m_colourTheme;
    double m_hudIntensity;
    double m_gfLow;
    double m_gfHigh;
    double m_gfBailoutLow;
    double m_gfBailoutHigh;
    double m_gfOpenCircuitLow;
    double m_gfOpenCircuitHigh;
    double m_co2Test[Co2TestValues];
    bool m_warmRestartMarker;
    bool m_coldRestartMarker;
    double m_tissueN2[Compartments];
    double m_tissueHe[Compartments];
    int m_loggingFormat = 1;

private:
    void decodeFormat1(int recordType, const QString &line);
    void decodeFormat23(int recordType, const QString &line);
    void decodePpo2Format1(const QString &line);
    void decodePpo2Format23(const QString &line, bool booster);
    void decodeTissues(int recordType, const QString &line);
};
