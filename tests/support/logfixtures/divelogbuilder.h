#pragma once

#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <array>

// Builds whole, realistic ".ccl" logs for tests from a short description: a logging format (1, 2
// or 3), then power-on sessions in order (a switch-on at the surface, or a dive with its depth
// profile, alarms, a warm restart and, in format 3, a wrap of the counter's low word), plus dive
// information, gas and DAN lines. Every line it writes is valid for its format. The same content
// comes out as a text log, a binary record file and a secured record file (through
// RecordFixtureBuilder), together with the ground truth a test compares a loaded log against.
//
//     DiveLogBuilder log(3);
//     log.addSurfaceSession(300);
//     DiveLogBuilder::Dive dive;
//     dive.durationSeconds = 3600;
//     dive.maxDepth = 32.5;
//     log.addDive(dive);
//     log.writeText(dir.filePath("dive.ccl"));
//     QCOMPARE(summary.m_diveTime, double(log.truth().at(1).diveTimeSeconds));
//
// Sessions follow each other in time: each power-on starts `gapSeconds` after the previous power
// off. Times are local date-times (the tests run in UTC).
class DiveLogBuilder
{
public:
    // Alarm flag bytes of a sample, in the order of the summary's counters (counter 8 x byte +
    // bit). Format 1 logs carry the first three only.
    enum AlarmByte {
        ErrorsC1 = 0,
        ErrorsC2 = 1,
        DisplayErrorsA = 2,
        DisplayErrorsB = 3,
        DisplayErrorsC = 4
    };
    static constexpr int AlarmCounters = 40;

    // A flag bit set from `startSecond` (seconds into the dive) for `durationSeconds`.
    struct Alarm
    {
        int startSecond = 0;
        int durationSeconds = 60;
        int flagByte = ErrorsC1;
        int bit = 0;
    };

    // From `second` (seconds into the dive) the diver breathes diluent `diluent` (0-based: 0 is
    // gas 1), in open circuit when `openCircuit` is set (a bail-out). Written as a Deco record
    // with the new diluent (and, on a change of mode, a Configuration or, in format 1, a Mode
    // Change record) right after the PPO2 record of that second.
    struct GasSwitch
    {
        int second = 0;
        int diluent = 0;
        bool openCircuit = false;
    };

    // From `second` (seconds into the dive) the controllers hold `setpoint` (bar), which the
    // PPO2 records carry from then on. The cells follow a change within a minute or so, as the
    // loop's oxygen is added or used up.
    struct SetpointChange
    {
        int second = 0;
        double setpoint = 1.3;
    };

    // A breathing gas: oxygen and helium in percent, the rest nitrogen.
    struct Mix
    {
        int oxygen = 21;
        int helium = 0;
    };

    // One stage of a multi-level profile: the diver travels to `depth` (18 m/min down, 9 m/min
    // up) and stays there for `seconds`.
    struct Level
    {
        double depth = 0;
        int seconds = 0;
    };

    struct Dive
    {
        int durationSeconds = 3600; // Start of Dive to End of Dive
        double maxDepth = 30.0; // metres, reached after a descent at 18 m/min
        int sampleInterval = 1; // seconds between PPO2 records (formats 2-3: 1-10)
        int surfaceBeforeSeconds = 120; // switched on at the surface before the dive
        int surfaceAfterSeconds = 120;
        int warmRestartAt = -1; // seconds into the dive; -1: no restart
        bool frcWrap = false; // format 3: the counter's low word wraps during the dive
        bool endOfDive = true; // write the End of Dive record
        double setpoint = 1.3; // bar
        int gfLow = 30;
        int gfHigh = 80;
        QList<Alarm> alarms;
        // Switches in time order; with any, the gas mixes record holds a third mix, oxygen.
        QList<GasSwitch> gasSwitches;
        // A multi-level profile in place of descent, bottom and ascent: the stages in order, then
        // the ascent to the surface; the dive ends at `durationSeconds` whatever is left.
        QList<Level> levels;
        // Deco records carry a ceiling and a time to surface from a simple decompression debt
        // that grows below 18 m and is paid off at the stops, and the gas in use.
        bool decompression = false;
        // Formats 2-3: the six tissue records every minute, the loadings of the compartments
        // from the depths and the gases breathed since the surface, where the dive starts
        // saturated with air.
        bool tissueRecords = false;
        // Solenoid firings of both controllers (format 1: per-controller records with their own
        // times; formats 2-3: the injection record of both).
        bool solenoidRecords = false;
        // Formats 2-3: the two battery fuel-gauge records every five minutes.
        bool batteryRecords = false;
        // Battery voltages of the PPO2 records falling linearly over the dive (0: the fixed
        // 4.0/3.95 V of older fixtures).
        double batteryVoltsStart = 0;
        double batteryVoltsEnd = 0;
        // Formats 2-3: a scrubber record every minute whose gauge loses a block per sixth of
        // the dive.
        bool scrubberRecords = false;
        // The three cells of each controller drift a few hundredths of a bar around the
        // setpoint instead of all reading it.
        bool cellDrift = false;
        // Shifts the drift of the cells, so that dives with different seeds read differently at
        // the same second (0: the drift of older fixtures).
        int cellDriftSeed = 0;
        // The self-test reports a scrubber monitor fitted (bit 6 of its fitted-equipment byte).
        // In format 1 the monitor's Caloriq record follows, at the power-on and every minute of
        // the dive: probe temperatures, the gauge, CNS, OTU and the water temperature, which a
        // format-1 log records nowhere else. (Formats 2-3: see scrubberRecords.)
        bool scrubberMonitor = false;
        // Changes of setpoint in time order; before the first the controllers hold `setpoint`.
        QList<SetpointChange> setpointChanges;
        // The three gases the gas mixes record lists (diluent 1, bail-out 2, oxygen 3); empty:
        // 21/35, 50/0 and 100/0.
        QList<Mix> mixes;
        // Water temperature at the surface in degrees Celsius, falling 0.12 degrees a metre
        // (not below 4); 0: 18 degrees falling 0.1 a metre, as older fixtures have it.
        double waterTemperature = 0;
        // CNS and OTU of the PPO2 records accumulated from the setpoint breathed (NOAA limits);
        // without, they count up by the minute and half minute.
        bool oxygenExposure = false;
        // The sequence number the Start and End of Dive records carry (the handset's count of
        // dives within one power-on, 0 for the first).
        int sequenceNumber = 1;
        // The PPO2 records of the dive lie strictly between its Start and End of Dive, as a
        // unit's do: the unit starts a dive once it is under water and ends it as it comes up,
        // writing those records with the change of mode that goes with them, and takes its
        // readings on its own beat, an interval later and an interval before. Without, the dive
        // also has a reading at the very second of its start and one at its end, both at 0 m,
        // as older fixtures have it.
        bool readingsInsideDive = false;
    };

    // A 90-minute multi-level dive to 40 m with decompression, tissue, solenoid, battery and
    // scrubber records, a bail-out to open circuit and back, a switch of diluent and alarms in
    // every flag byte the format carries.
    static Dive multiLevelDive(int loggingFormat);

    // One of five rebreather dives as an owner's log book holds them (`index` 0 to 4, counted
    // round): each of its own depth, length and water, on a low setpoint at the surface and a
    // high one at depth, with drifting cells, its diluent and a short bail-out to open circuit,
    // batteries, decompression where it goes deep enough, oxygen exposure, tissue loadings and
    // one short fast-ascent alarm. Formats 2 and 3.
    static Dive logBookDive(int index);
    static constexpr int LogBookDives = 5;

    // What a loaded log must show for one session.
    struct SessionTruth
    {
        bool dive = false;
        int ppo2Records = 0; // each starts a sample; the log has at least this many samples
        int diveNumber = 0;
        int diveTimeSeconds = 0;
        double maxDepth = 0; // deepest depth written, metres
        double averageDepth = 0; // time-weighted mean over the dive's PPO2 records, metres
        // The lowest water temperature of the records from the start to the end of the dive,
        // degrees Celsius (format 1: only with a scrubber monitor, else 0).
        double lowestTemperature = 0;
        std::array<int, AlarmCounters> alarmCounts {};
        bool warmRestart = false;
        QDateTime powerOn;
        QDateTime startOfDive;
        QDateTime endOfDive;
        QDateTime powerOff;
    };

    explicit DiveLogBuilder(int loggingFormat,
                            const QDateTime &firstPowerOn
                            = QDateTime(QDate(2024, 3, 5), QTime(9, 0)));

    // The small log most window tests need: `surfaceSessions` switch-ons of two minutes at the
    // surface, then a ten-minute dive to 30 m with a sample every 10 s, in format 3.
    static DiveLogBuilder shortDive(int surfaceSessions = 0);

    // A switch-on at the surface: Power On, self-test, PPO2 records every `sampleInterval`
    // seconds for `seconds`, Power Off.
    DiveLogBuilder &addSurfaceSession(int seconds, int sampleInterval = 10);
    DiveLogBuilder &addDive(const Dive &dive);
    // Time between a Power Off and the next Power On (default 30 minutes), from the next session
    // on.
    DiveLogBuilder &setGapSeconds(int seconds);
    // The next Power On, at or after the last Power Off.
    DiveLogBuilder &setNextPowerOn(const QDateTime &when);
    // The number the next dive takes (default 101), counting on from there.
    DiveLogBuilder &setNextDiveNumber(int number);
    // Dive information (site and boat names), gas records and DAN entries: lines of the whole
    // file, written after the sessions as a downloaded log holds them.
    DiveLogBuilder &addDiveInformation(const QString &site, const QString &boat);
    // A user line exactly as given (hex, with its check pair), for lines none of the builders
    // makes: damaged or odd-length ones. Text logs only: the binary forms hold whole bytes.
    DiveLogBuilder &addUserLine(const QString &line);
    DiveLogBuilder &addGasRecord(int gas, double litres, double pressureIn, double pressureOut);
    DiveLogBuilder &addDanEntry(quint32 segmentId, const QByteArray &data);
    // Gives the record file's header the handset's log-book record of a session's dive, so that
    // the default-session choice and the dive gate see it (binary and secured forms only).
    DiveLogBuilder &setLogRecordOf(int sessionIndex);
    // Adds the code-version blocks of both controllers to the memory image (the display's is
    // always there): controller 1 code CC.00.02.01.07 of 6 May 2024, controller 2 code
    // CC.00.02.00.03 of 11 June 2023.
    DiveLogBuilder &addControllerCodeVersions();

    int loggingFormat() const { return m_format; }
    // The firmware version number the memory image and the header carry.
    int firmwareVersion() const;
    // Ground truth, one entry per session in order.
    const QList<SessionTruth> &truth() const { return m_truth; }
    // The session rows as log lines (with check pairs).
    QStringList sessionLines() const;
    // The rows of one session as the handset stores them, split at its dive: from the Power On
    // to before the Start of Dive, from the Start of Dive to the End of Dive, and after that to
    // the Power Off. A session without a dive has all its rows in `before`.
    struct SessionRows
    {
        QList<QByteArray> before;
        QList<QByteArray> dive;
        QList<QByteArray> after;
    };
    SessionRows sessionRows(int sessionIndex) const;

    // The same content in each form.
    RecordFixtureBuilder recordFile() const;
    QByteArray text() const { return recordFile().text(); }
    QByteArray binary() const { return recordFile().binary(); }
    QByteArray secured() const { return recordFile().secured(); }
    bool writeText(const QString &path) const;
    bool writeBinary(const QString &path) const;
    bool writeSecured(const QString &path) const;

private:
    class Session;

    int rowSize() const { return m_format == 1 ? 16 : 32; }
    void padToPowerOnBoundary();
    void appendRow(const QByteArray &row) { m_rows.append(row); }

    int m_format;
    QDateTime m_clock; // the next power-on
    int m_gapSeconds = 1800;
    int m_diveNumber = 100;
    int m_totalOnMinutes = 5000;
    int m_totalDiveMinutes = 2000;
    QDateTime m_lastDiveEnd;
    QList<QByteArray> m_rows;
    QStringList m_userLines;
    QList<RecordFixtureBuilder::DanEntry> m_dan;
    QList<SessionTruth> m_truth;
    QList<QByteArray> m_logRecords; // one 32-byte log-book record per session
    int m_logRecordSession = -1;
    bool m_controllerCode = false;
    // Where each session's rows are: its first row, its Start and End of Dive rows (-1 without
    // a dive) and the row after its last.
    struct SessionSpan
    {
        int first = 0;
        int startOfDive = -1;
        int endOfDive = -1;
        int end = 0;
    };
    QList<SessionSpan> m_spans;
};
