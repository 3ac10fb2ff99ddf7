#pragma once

#include "core/ownedlist.h"
#include "logmodel/logdatetime.h"
#include "logmodel/logsample.h"
#include "logmodel/samplestore.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class LogDiveHeader;
class LogFileInformation;
class VyLogBattery;
class VyLogDPS;

// What one power-on of the handset left in a log: its dive headers, profile samples, solenoid
// firing samples of both controllers, battery-gauge and pressure-sensor records, and its gas
// table. The log creates one session per Power On and feeds it the following record lines in file
// order; the session keeps the session clock, decides which record or handler receives each line,
// starts samples and fills every new sample with the last line of each record type that describes
// the rebreather's state, so that a sample carries the complete state.
//
// Times are seconds since the session's power-on. The session owns every record in its lists.
class VyLogSession : public QObject
{
    Q_OBJECT

public:
    VyLogSession(QObject *parent, int loggingFormat, int firmwareVersion,
                 LogFileInformation *fileInformation);
    ~VyLogSession() override;

    // Deletes every record and returns every member to its initial value; the settings handed to
    // the constructor stay.
    void reset();

    // Processes one record line. `lineNumber` is the log's count and plays no part here;
    // `boosterBatteries` keeps the PPO2 lines' battery values as logged (formats 2-3).
    void addLine(int lineNumber, const QString &line, bool boosterBatteries);

    // A Warm or Cold Restart that arrives when the log has no session yet opens a session of its
    // own: the restart line is taken as a Power On ("00" in place of its type, check pair kept)
    // and then processed as the restart it is, so the restart's sample and marker are kept. The
    // loader uses this for every kind of file, so a log loads the same from any container.
    static QString powerOnLineFromRestart(const QString &restartLine);
    void addRestartAsPowerOn(int lineNumber, const QString &restartLine, bool boosterBatteries);

    // Closes the session after loading: completes the ceilings between Deco records, then sets
    // validity, end of dive and last time.
    void finish();

    // Carries the tissue loadings from the second-last sample to the last one (once the session
    // has seen a complete set of tissue records): the last sample becomes a tracked one.
    void calcTissueTrackValues();

    // The tissue loadings of a sample, mbar per compartment. Recorded loadings are kept in the
    // sample's state; tracked ones are carried forward from the nearest kept loadings on
    // request (the session keeps one every few tracked samples), so a long dive stores no
    // tissue set per second.
    struct TissueLoadings
    {
        double nitrogen[LogSample::Compartments];
        double helium[LogSample::Compartments];
    };
    // Zeros for an index outside the samples.
    TissueLoadings sampleTissues(int index) const;
    // The date-time at position 2 of a 34-character line; not valid for any other length.
    static LogDateTime lineDateTime(const QString &line);

    // The four date-times and the last dive header's numbers (-1 each, and -1.0 for the depth,
    // without a header). Makes the last dive header the current one.
    void getSummaryValues(LogDateTime &powerOn, LogDateTime &startOfDive, LogDateTime &endOfDive,
                          LogDateTime &powerOff, int &diveNumber, int &sequenceNumber,
                          int &endDiveNumber, int &endSequenceNumber, int &diveTimeSeconds,
                          double &maxDepth);

    LogSample *sampleAt(int index) const;
    // The sample before the first one whose time is at or after `seconds` (the first sample when
    // that is the first one, the last when none is); null without samples. While the sample times
    // rise (the usual case) this is a binary search; times that fall back somewhere (restarts)
    // are scanned from the start.
    LogSample *sampleAtTime(double seconds) const;
    // The index sampleAtTime uses; 0 without samples.
    int sampleIndexAtTime(double seconds) const;

    // Record handlers: the record types that do more than decode into the current sample.
    void onPowerOn(int type, const QString &line);
    void onCheckRecord(int type, const QString &line);
    void onStartOfDive(int type, const QString &line, bool boosterBatteries);
    void onProbeRecord(int type, const QString &line);
    void onPpo2(int type, const QString &line, bool boosterBatteries);
    void onModeChange(int type, const QString &line);
    void onEndOfDive(int type, const QString &line, bool boosterBatteries);
    void onTimeStamp(int type, const QString &line);
    void onDeco(int type, const QString &line);
    void onConfiguration(int type, const QString &line, bool boosterBatteries);
    void onFrcTimestamp(int type, const QString &line, bool boosterBatteries);
    void onContinuation(int type, const QString &line);
    void onWarmRestart(int type, const QString &line, bool boosterBatteries);
    void onColdRestart(int type, const QString &line, bool boosterBatteries);
    void onTissues(int type, const QString &line);
    // False when the line is neither 34 nor 66 characters long.
    bool onSolenoid(int type, const QString &line, double time, double offset);
    void onBattery(int type, const QString &line);

    // Field setters: each acts only on the record types that carry the field and on a line of the
    // logging format's length.
    void setIntervalFromLine(int type, const QString &line);
    void setSurfacePressureFromLine(int type, const QString &line);
    void setPowerOnDateTime(int type, const QString &line);
    void setPowerOffDateTime(int type, const QString &line);
    void setStartOfDiveDateTime(int type, const QString &line);
    void setEndOfDiveDateTime(int type, const QString &line);

    // Read access for the views, the summaries and the exports.
    const OwnedList<LogDiveHeader> &diveHeaders() const { return m_diveHeaders; }
    // The samples in time order. The pointers stay valid until the session is reset or deleted;
    // a sample's time must not be changed through them (the lookups by time rely on it).
    const QList<LogSample *> &samples() const { return m_samples.pointers(); }
    int sampleCount() const { return int(m_samples.size()); }
    // A controller's solenoid samples in time order, one a second; pointers as for samples().
    const BlockStore<VyLogSolenoidSample> &solenoidC1() const { return m_solenoidC1; }
    const BlockStore<VyLogSolenoidSample> &solenoidC2() const { return m_solenoidC2; }
    const OwnedList<VyLogBattery> &batteries() const { return m_batteries; }
    const OwnedList<VyLogDPS> &pressureSensors() const { return m_pressureSensors; }
    const LogDateTime &powerOnDateTime() const { return m_powerOnDateTime; }
    const LogDateTime &startOfDiveDateTime() const { return m_startOfDiveDateTime; }
    const LogDateTime &endOfDiveDateTime() const { return m_endOfDiveDateTime; }
    const LogDateTime &powerOffDateTime() const { return m_powerOffDateTime; }
    bool isValid() const { return m_valid; }
    bool hadStartOfDive() const { return m_hadStartOfDive; }
    double startOfDiveTime() const { return m_startOfDiveTime; }
    double endOfDiveTime() const { return m_endOfDiveTime; }
    double lastTime() const { return m_lastTime; }
    double maxTissueLoad() const { return m_maxTissueLoad; }
    // The gas table; the gas-management tab edits it.
    VyLogGasManagement &gasManagement() { return m_gasManagement; }
    const VyLogGasManagement &gasManagement() const { return m_gasManagement; }
    int loggingFormat() const { return m_loggingFormat; }
    int firmwareVersion() const { return m_firmwareVersion; }

    // The session's running state, for diagnostics and the detail views.
    int diveState() const { return m_diveState; }
    bool inDive() const { return m_inDive; }
    bool diveCompleted() const { return m_diveCompleted; }
    bool tissuesKnown() const { return m_tissuesKnown; }
    double sessionTime() const { return m_time; }
    double lineTime() const { return m_lineTime; }
    double loggingInterval() const { return m_loggingInterval; }
    double surfacePressure() const { return m_surfacePressure; }
    double stampCorrection() const { return m_stampCorrection; }
    double underwaterStampTime() const { return m_underwaterStampTime; }
    double averageAmbient() const { return m_averageAmbient; }
    int acceptedDiveNumber() const { return m_acceptedDiveNumber; }
    LogDiveHeader *currentHeader() const { return m_currentHeader; }
    LogSample *currentSample() const { return m_currentSample; }

signals:
    void sendModified(bool modified);

private slots:
    void subModified(bool modified);

private:
    // A handler of the dispatch table; null for a type that the format ignores.
    using Action
        = void (*)(VyLogSession &session, int type, const QString &line, bool boosterBatteries);
    static constexpr int RecordTypeCount = 256;
    using ActionTable = std::array<Action, RecordTypeCount>;
    static const ActionTable &actionTable(bool format1);
    // The table of this session's logging format.
    const ActionTable *m_actions = nullptr;

    // The remembered state lines: which record of a set a line fills.
    enum RememberedSlot {
        ProbeSlot, // Caloriq 1 / 1B (format 1), Scrubber Temp (formats 2-3)
        Ppo2Slot,
        ModeChangeSlot,
        GasMixesSlot,
        GasPressSlot,
        DecoSlot,
        ConfigurationSlot,
        GasMixesExSlot,
        GasPressExSlot,
        Co2TestSlot,
        SlotCount
    };
    enum RememberedSet { Format1Set, Format23Set, SetCount };

    // How a new sample gets its ambient pressure besides its PPO2 line.
    enum class Ambient { FromPpo2Line, FromPreviousSample, FromAtmosphere };

    struct SampleStart
    {
        int type = 0;
        Ambient ambient = Ambient::FromPpo2Line;
        bool boosterBatteries = false;
        double time = 0; // format 1
        const QString *ppo2Line = nullptr; // the remembered PPO2 line when null
        const QString *modeChangeLine = nullptr; // format 1; the remembered one when null
    };

    bool isFormat1() const { return m_loggingFormat == 1; }
    int lineLength() const;
    // The slot a record type's line is remembered in, -1 for a type that is not remembered.
    static int rememberedSlot(int type);
    void remember(int type, const QString &line);
    const QString &remembered(RememberedSet set, RememberedSlot slot) const;
    // A state line the template holds: the slot and the record type it is decoded as.
    struct TemplateLine
    {
        int type;
        RememberedSlot slot;
    };
    const TemplateLine *templateLines(int &count) const;
    // Brings the template up to a state line just remembered (or marks it for a rebuild).
    void updateStateTemplate(RememberedSet set, RememberedSlot slot);
    void shareTemplateStateWithCurrentSample();
    void decodeIntoCurrentSample(int type, const QString &line);
    void headerDecodes(int type, const QString &line);
    void onScrubberRecord(int type, const QString &line);
    void onUnderwaterTimeStamp(int type, const QString &line);
    void onGasMixes(int type, const QString &line);
    void onPressureSensor(int type, const QString &line);
    void onPowerOff(int type, const QString &line);
    void onRestart(int type, const QString &line, bool boosterBatteries, bool warm);

    LogSample *startSample(const SampleStart &start);
    const LogSample &stateTemplate()
    {
        return m_stateTemplateStale ? rebuildStateTemplate() : m_stateTemplate;
    }
    const LogSample &rebuildStateTemplate();
    void fillFormat1(LogSample *sample, const SampleStart &start);
    void fillFormat23(LogSample *sample, const SampleStart &start);
    void applyAmbient(LogSample *sample, Ambient ambient);
    void updateRunningAverage(LogSample *sample);
    // Fills the pending stretch between two format-1 Deco records.
    void interpolateDecoCeilings();
    bool hasUsableLogRecord() const;
    bool startOfDiveCounts(const QString &line) const;
    bool endOfDiveCounts(const QString &line) const;
    void setDateTimeFromLine(int type, const QString &line, int expectedType,
                             const int (&positions)[3], LogDateTime &target);
    double frcSum() const { return m_frcHigh + m_frcLow; }

    void clearDiveHeaders();
    void clearSamples();
    void clearSolenoidSamples();
    void clearBatteries();
    void clearPressureSensors();

    OwnedList<LogDiveHeader> m_diveHeaders;
    BlockStore<LogSample> m_samples;
    BlockStore<VyLogSolenoidSample> m_solenoidC1;
    BlockStore<VyLogSolenoidSample> m_solenoidC2;
    OwnedList<VyLogBattery> m_batteries;
    OwnedList<VyLogDPS> m_pressureSensors;

    LogFileInformation *m_fileInformation = nullptr;
    int m_firmwareVersion = 0;
    int m_loggingFormat = 1;

    bool m_valid = false;
    int m_diveState = 0;
    bool m_inDive = false;
    bool m_hadStartOfDive = false;
    bool m_diveCompleted = false;
    quint8 m_setpointState = 0;
    bool m_firstPpo2Handled = false;
    bool m_probeLineHandled = false;
    bool m_noPostSincePowerOn = true;
    bool m_clockSetByStamp = false;
    bool m_inModeChangeRun = false;
    int m_modeChangeCount = 0;
    double m_modeChangeOffset = 0;
    double m_modeChangeBase = -1;
    bool m_tissuesKnown = false;
    double m_maxTissueLoad = -1;
    double m_loggingInterval = 10.0;
    double m_time = 0;
    double m_lineTime = 0;
    double m_frcLow = 0;
    double m_frcHigh = 0;
    double m_frcOffset = 0;
    double m_restartOffset = 0;
    double m_stampCorrection = 0;
    double m_underwaterStampTime = -1;
    double m_startOfDiveTime = -1;
    double m_endOfDiveTime = -1;
    double m_lastTime = -1;
    double m_surfacePressure = 0;
    double m_averageAmbient = 0;
    double m_ambientTimeIntegral = 0;
    double m_averagedSeconds = 0;
    int m_acceptedDiveNumber = -1;
    double m_lastInjectionTime = 0;
    double m_lastSolenoidC1Time = -1;
    double m_lastSolenoidC2Time = -1;
    LogDateTime m_powerOnDateTime;
    LogDateTime m_startOfDiveDateTime;
    LogDateTime m_endOfDiveDateTime;
    LogDateTime m_powerOffDateTime;
    VyLogGasManagement m_gasManagement;
    LogSample *m_currentSample = nullptr;
    LogSample *m_previousSample = nullptr;
    LogDiveHeader *m_currentHeader = nullptr;
    VyLogBattery *m_currentBattery = nullptr;
    VyLogDPS *m_currentPressureSensor = nullptr;
    QString m_lastLines[SetCount][SlotCount];
    // A sample holding the decoded remembered state lines (all but PPO2 and Mode Change): every
    // new sample starts as a copy of it, so a state line is decoded once when it arrives rather
    // than into every sample. A new state line is decoded into it over the previous one of its
    // slot; it is rebuilt from all remembered lines when it is stale (after a reset, or a line
    // of another length).
    LogSample m_stateTemplate {1, 0, 0};
    bool m_stateTemplateStale = true;
    // The loadings of the last sample, and those of every CheckpointSpacing-th tracked sample
    // once a later sample has started (by sample index).
    static constexpr int CheckpointSpacing = 128;
    TissueLoadings m_lastTissues {};
    std::vector<std::pair<int, TissueLoadings>> m_tissueCheckpoints;
    // Carries `loadings` from sample `from` to sample `to`.
    void trackStep(const LogSample &from, const LogSample &to, TissueLoadings &loadings) const;
    void keepTissueCheckpoint();
    // The sample times never fall from one sample to the next (NaN counts as a fall).
    bool m_timesRise = true;
    // Indexes of the last two samples marked by a Deco record (-1: none), so that the stretch
    // between Deco records is found without searching the list.
    int m_lastDecoSample = -1;
    int m_earlierDecoSample = -1;
    // The stretch between two Deco records whose ceilings are still to be interpolated.
    int m_pendingDecoFrom = -1;
    int m_pendingDecoTo = -1;
};
