#pragma once

#include "logmodel/scaledfield.h"

#include <QtGlobal>

#include <atomic>

class QString;

// One point of a session's dive profile: everything the electronics had reported at one moment.
// The session creates a sample for every sample-starting record and decodes into it the latest
// line of every record type that feeds samples, so each sample carries the complete state.
//
// A long dive has tens of thousands of samples: a sample holds the per-second signals itself and
// shares the state that changes rarely (State) with the samples around it. Its fields are read
// directly by the views and exports and written by the session's handlers.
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

    // What changes a few times a dive (scrubber probes, gas table, configuration, CO2 test,
    // recorded tissues): kept once and shared by the run of samples it describes. A sample
    // writes through mutableState(), which gives it a copy of its own first when the state is
    // shared.
    struct State
    {
        double m_tissueN2[Compartments];
        double m_tissueHe[Compartments];
        double m_co2Test[Co2TestValues];
        double m_gfLow;
        double m_gfHigh;
        // Fixed for a session: the handset's firmware (major x 1000000 + minor x 1000 + patch)
        // and the logging format it wrote.
        int m_firmwareVersion;
        int m_conservatism;
        // Words as the log records them, or -1 when not recorded.
        FloatField m_gasPressure[Diluents];
        FloatField m_oxygenPressure;
        // Quarter degrees as recorded (bytes).
        ScaledField<qint16, 4> m_scrubberTemperature[ScrubberProbes];
        // The configuration line's bytes and word.
        ScaledField<quint16, 1> m_switchHighToLowDepth;
        ScaledField<quint16, 1> m_switchLowToHighDepth;
        ScaledField<quint16, 1> m_backlightSetting;
        ScaledField<quint16, 1> m_backlightBrightness;
        ScaledField<quint16, 1> m_colourTheme;
        ScaledField<quint16, 1> m_hudIntensity;
        ScaledField<quint16, 1> m_gfBailoutLow;
        ScaledField<quint16, 1> m_gfBailoutHigh;
        ScaledField<quint16, 1> m_gfOpenCircuitLow;
        ScaledField<quint16, 1> m_gfOpenCircuitHigh;
        quint8 m_gasO2Percent[Diluents];
        quint8 m_gasHePercent[Diluents];
        quint8 m_loggingFormat;
        // The scrubber line's sensor connections (logging formats 2 and 3).
        quint8 m_ts1Connection;
        quint8 m_i2cConnection;
        quint8 m_i2cMissing;
        bool m_hasConfiguration;
        quint8 m_configOptions;

        bool operator==(const State &other) const;
        bool operator!=(const State &other) const { return !(*this == other); }
    };

    const State &state() const { return m_state.block()->state; }
    State &mutableState();
    // Shares `other`'s state block (after a comparison found them equal).
    void shareState(const LogSample &other);
    bool sharesState(const LogSample &other) const
    {
        return m_state.block() == other.m_state.block();
    }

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

    int firmwareVersion() const { return state().m_firmwareVersion; }
    int loggingFormat() const { return state().m_loggingFormat; }

    // Ordered so that a sample carries no padding between its fields. Readings that the
    // log records in fixed steps are kept as those integers (ScaledField) and read as doubles;
    // what stays the same over many samples is in the shared State.
    double m_averageAmbientPressure;
    double m_time;
    double m_ceilingPressure;
    // The controller's IEEE single, kept as one.
    FloatField m_gradientFactor;
    // Whole millibars as the log records them (words).
    FloatField m_surfacePressure;
    FloatField m_ambientPressure;
    // Percentages as the log records them (bytes); kept as floats because the tissue tracking
    // truncates whatever value it is handed.
    FloatField m_gasInUseO2;
    FloatField m_gasInUseHe;
    Ppo2Field m_measuredPpo2C1;
    Ppo2Field m_measuredPpo2C2;
    quint16 m_ttsMinutes;
    qint16 m_diluentSelected;
    // Volts in 1/40 V, or the state of charge of booster batteries (whole percent, 40 steps
    // each).
    ScaledField<quint16, 40> m_batteryValue[Batteries];
    ScaledField<qint16, 10> m_ambientTemperature;
    ScaledField<quint16, 10> m_co2;
    ScaledField<quint16, 1> m_maxCeilingPressure;
    ScaledField<quint16, 1> m_decoSurfacePressure;
    ScaledField<quint16, 1> m_maxDepthPressure;
    ScaledField<quint16, 100> m_cellPpo2C1[Cells];
    ScaledField<quint16, 100> m_cellPpo2C2[Cells];
    ScaledField<quint8, 1> m_gasInUseByte3;
    ScaledField<quint8, 1> m_cns;
    ScaledField<quint8, 1> m_otu;
    ScaledField<quint8, 100> m_setpoint;
    ScaledField<quint8, 1> m_sampleInterval;
    quint8 m_sourceRecordType = 0;
    quint8 m_setpointState;
    quint8 m_probeActivity;
    quint8 m_errorsC1;
    quint8 m_errorsC2;
    quint8 m_displayErrorsA;
    quint8 m_displayErrorsC;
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
    quint8 m_displayErrorsB;
    qint8 m_trackedDiluent;
    // Tissues: how this sample's loadings are known. Own: they are the ones in its state
    // (decoded from tissue records, or none). Tracked: the session carried them from the sample
    // before, breathing diluent m_trackedDiluent; VyLogSession::sampleTissues gives them.
    enum TissueSource : quint8 { TissuesOwn = 0, TissuesTracked = 1 };
    // One bit each.
    quint8 m_tissueSource : 1;
    bool m_boosterBatteries : 1;
    bool m_hasPpo2Record : 1;
    bool m_hasDecoRecord : 1;
    bool m_warmRestartMarker : 1;
    bool m_coldRestartMarker : 1;

private:
    // A state block and the number of samples sharing it (samples may be copied on any thread,
    // so the count is atomic), held by a pointer half the size of a shared_ptr.
    struct SharedState
    {
        State state;
        std::atomic<int> users {1};
    };
    class StateRef
    {
    public:
        explicit StateRef(SharedState *block) : m_block(block) { }
        StateRef(const StateRef &other) : m_block(other.m_block) { retain(m_block); }
        StateRef &operator=(const StateRef &other)
        {
            retain(other.m_block);
            release(m_block);
            m_block = other.m_block;
            return *this;
        }
        ~StateRef() { release(m_block); }
        SharedState *block() const { return m_block; }

    private:
        static void retain(SharedState *block)
        {
            block->users.fetch_add(1, std::memory_order_relaxed);
        }
        static void release(SharedState *block)
        {
            if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete block;
        }
        SharedState *m_block;
    };
    // The state of a sample that has decoded no state line, shared by every such sample.
    static StateRef defaultState();
    StateRef m_state;

    void decodeFormat1(int recordType, const QString &line);
    void decodeFormat23(int recordType, const QString &line);
    void decodePpo2Format1(const QString &line);
    void decodePpo2Format23(const QString &line, bool booster);
    template<typename Fields>
    void readPpo2Format23(const Fields &fields, bool booster);
    template<typename Fields>
    void readFormat23(int recordType, const Fields &fields);
    void decodeTissues(int recordType, const QString &line);
    void setSessionFacts(int loggingFormat, int firmwareVersion);
};
