/*
 * Turns the lines of one logging session into dive headers, samples, solenoid samples, batteries,
 * pressure sensors and a gas table, and keeps the session's times and states. Each line goes
 * through addLine, which reads the record type from the first hex pair and, in formats 2-3, times
 * the line by the free-running counter. It then calls the handler that the per-format dispatch
 * table holds for that type. finish() closes the session after the last line. Tissue loadings are
 * advanced sample by sample into m_lastTissues, and every CheckpointSpacing-th tracked sample
 * keeps a copy, so sampleTissues can rebuild any sample's loadings by replaying from the nearest
 * kept loadings.
 */
#include "logmodel/vylogsession.h"

#include "core/deviceclock.h"
#include "core/recordtypes.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"
#include "logmodel/logsample.h"
#include "logmodel/tissuetracker.h"
#include "logmodel/vylogbattery.h"
#include "logmodel/vylogdps.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace RecordType;

using LogLineFormat::Format1LineLength;
using LogLineFormat::Format23LineLength;

namespace {

// One row of the dispatch table: the handler of a run of record types in format 1 and in
// formats 2-3 (null: the type is ignored in that format).
template<typename Action>
struct DispatchEntry
{
    // Both bounds are inclusive: the table builder fills every type from firstType through
    // lastType with this row's handlers.
    int firstType;
    int lastType;
    Action format1;
    Action format23;
};

// The byte of the two hex digits at `text`, or -1 when they are not two hex digits (either case),
// through one look-up in the table of pairs.
inline int hexPair(const LogLineFields::HexPairTable &pairs, const QChar *text)
{
    // Codes are read as whole UTF-16 units so that a character above Latin-1 cannot alias a hex
    // digit through truncation.
    const unsigned first = text[0].unicode();
    const unsigned second = text[1].unicode();
    // OR-ing the two codes tests both at once: for '4' (0x34) and U+0100 the OR is 0x134, above
    // 0xFF, so the pair is rejected before the table is indexed.
    if ((first | second) > 0xFF)
        return -1;
    return pairs.values[LogLineFields::HexPairTable::key(first, second)];
}

} // namespace

// reset() runs first so that every field has its cleared value before the format, firmware version
// and file information are stored.
VyLogSession::VyLogSession(QObject *parent, int loggingFormat, int firmwareVersion,
                           LogFileInformation *fileInformation)
    : QObject(parent)
{
    reset();
    m_loggingFormat = loggingFormat;
    m_firmwareVersion = firmwareVersion;
    m_fileInformation = fileInformation;
    m_gasManagement.m_loggingFormat = loggingFormat;
    // The dispatch table is picked only after m_loggingFormat is stored, so it matches the format
    // passed in; it stays fixed for the session's life.
    m_actions = &actionTable(isFormat1());
    // Edits in the gas table are passed on as this session's sendModified through subModified.
    connect(&m_gasManagement, &VyLogGasManagement::modified, this, &VyLogSession::subModified);
}

VyLogSession::~VyLogSession()
{
    clearDiveHeaders();
    clearSamples();
    clearSolenoidSamples();
    clearBatteries();
    clearPressureSensors();
}

void VyLogSession::subModified(bool modified)
{
    emit sendModified(modified);
}

void VyLogSession::clearDiveHeaders()
{
    // The current-header pointer is dropped together with the list so it never points at a removed
    // header.
    m_diveHeaders.clear();
    m_currentHeader = nullptr;
}

void VyLogSession::clearSamples()
{
    m_samples.clear();
    // Sample times are taken to rise until shown otherwise; sampleIndexAtTime only uses a binary
    // search while this holds.
    m_timesRise = true;
    m_tissueCheckpoints.clear();
    // Tracking restarts from zero loadings, and the checkpoints of the old samples go with them,
    // because their indexes no longer mean anything.
    m_lastTissues = TissueLoadings {};
    m_currentSample = nullptr;
    m_previousSample = nullptr;
    // -1 here means no such deco sample or pending range yet.
    m_lastDecoSample = -1;
    m_earlierDecoSample = -1;
    m_pendingDecoFrom = -1;
    m_pendingDecoTo = -1;
}

void VyLogSession::clearSolenoidSamples()
{
    m_solenoidC1.clear();
    m_solenoidC2.clear();
}

void VyLogSession::clearBatteries()
{
    m_batteries.clear();
    m_currentBattery = nullptr;
}

void VyLogSession::clearPressureSensors()
{
    m_pressureSensors.clear();
    m_currentPressureSensor = nullptr;
}

void VyLogSession::reset()
{
    clearDiveHeaders();
    clearSamples();
    clearSolenoidSamples();
    clearBatteries();
    clearPressureSensors();
    m_gasManagement.reset();

    // The session counts as valid only after finish() has seen at least one sample.
    m_valid = false;
    m_diveState = 0;
    m_inDive = false;
    m_hadStartOfDive = false;
    m_diveCompleted = false;
    m_setpointState = 0;
    m_firstPpo2Handled = false;
    m_probeLineHandled = false;
    m_noPostSincePowerOn = true;
    m_clockSetByStamp = false;
    m_inModeChangeRun = false;
    m_modeChangeCount = 0;
    m_modeChangeOffset = 0;
    // -1 marks that no mode-change base has been taken yet.
    m_modeChangeBase = -1;
    m_tissuesKnown = false;
    m_maxTissueLoad = -1;
    // 10 seconds is the logging interval assumed until a line says otherwise.
    m_loggingInterval = 10.0;
    m_time = 0;
    m_lineTime = 0;
    m_frcLow = 0;
    m_frcHigh = 0;
    m_frcOffset = 0;
    m_restartOffset = 0;
    m_stampCorrection = 0;
    // Times of -1 mean the event has not been seen; finish() fills the end of dive and last time
    // from the samples.
    m_underwaterStampTime = -1;
    m_startOfDiveTime = -1;
    m_endOfDiveTime = -1;
    m_lastTime = -1;
    m_surfacePressure = 0;
    m_averageAmbient = 0;
    m_ambientTimeIntegral = 0;
    m_averagedSeconds = 0;
    m_acceptedDiveNumber = -1;
    m_lastInjectionTime = 0;
    m_lastSolenoidC1Time = -1;
    m_lastSolenoidC2Time = -1;
    m_powerOnDateTime.clear();
    m_startOfDiveDateTime.clear();
    m_endOfDiveDateTime.clear();
    m_powerOffDateTime.clear();
    // The remembered last lines of each set are emptied so a new session compares against nothing
    // from the old one.
    for (auto &set : m_lastLines) {
        for (QString &line : set)
            line.clear();
    }
    m_stateTemplateStale = true;
}

int VyLogSession::lineLength() const
{
    return isFormat1() ? Format1LineLength : Format23LineLength;
}

// Built once per process: the captureless lambdas adapt each handler to the one Action signature,
// so handlers that take no booster flag simply drop it.
const VyLogSession::ActionTable &VyLogSession::actionTable(bool format1)
{
    using Entry = DispatchEntry<Action>;
    // Adapters from the table's one signature to the handlers'.
    static constexpr Action powerOn
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onPowerOn(type, line); };
    static constexpr Action check
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onCheckRecord(type, line); };
    static constexpr Action startOfDive
        = [](VyLogSession &s, int type, const QString &line, bool booster) {
              s.onStartOfDive(type, line, booster);
          };
    static constexpr Action probe
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onProbeRecord(type, line); };
    static constexpr Action ppo2 = [](VyLogSession &s, int type, const QString &line,
                                      bool booster) { s.onPpo2(type, line, booster); };
    static constexpr Action modeChange
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onModeChange(type, line); };
    static constexpr Action endOfDive = [](VyLogSession &s, int type, const QString &line,
                                           bool booster) { s.onEndOfDive(type, line, booster); };
    static constexpr Action gasMixes
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onGasMixes(type, line); };
    static constexpr Action decodeAndRemember
        = [](VyLogSession &s, int type, const QString &line, bool) {
              s.decodeIntoCurrentSample(type, line);
              s.remember(type, line);
          };
    static constexpr Action timeStamp
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onTimeStamp(type, line); };
    static constexpr Action deco
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onDeco(type, line); };
    static constexpr Action configuration
        = [](VyLogSession &s, int type, const QString &line, bool booster) {
              s.onConfiguration(type, line, booster);
          };
    static constexpr Action frcTimestamp
        = [](VyLogSession &s, int type, const QString &line, bool booster) {
              s.onFrcTimestamp(type, line, booster);
          };
    static constexpr Action continuation = [](VyLogSession &s, int type, const QString &line,
                                              bool) { s.onContinuation(type, line); };
    static constexpr Action scrubber = [](VyLogSession &s, int type, const QString &line, bool) {
        s.onScrubberRecord(type, line);
    };
    static constexpr Action underwaterStamp = [](VyLogSession &s, int type, const QString &line,
                                                 bool) { s.onUnderwaterTimeStamp(type, line); };
    static constexpr Action warmRestart
        = [](VyLogSession &s, int type, const QString &line, bool booster) {
              s.onWarmRestart(type, line, booster);
          };
    static constexpr Action coldRestart
        = [](VyLogSession &s, int type, const QString &line, bool booster) {
              s.onColdRestart(type, line, booster);
          };
    static constexpr Action headerOnly
        = [](VyLogSession &s, int type, const QString &line, bool) { s.headerDecodes(type, line); };
    static constexpr Action tissues
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onTissues(type, line); };
    // Solenoid lines are timed by the session clock and the restart offset, except the format 2-3
    // Solenoid Injt line, which is timed by its own counter.
    static constexpr Action solenoid = [](VyLogSession &s, int type, const QString &line, bool) {
        s.onSolenoid(type, line, s.m_time, s.m_restartOffset);
    };
    static constexpr Action solenoidByLineTime
        = [](VyLogSession &s, int type, const QString &line, bool) {
              s.onSolenoid(type, line, s.m_lineTime, 0);
          };
    static constexpr Action battery
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onBattery(type, line); };
    static constexpr Action pressureSensor = [](VyLogSession &s, int type, const QString &line,
                                                bool) { s.onPressureSensor(type, line); };
    static constexpr Action powerOff
        = [](VyLogSession &s, int type, const QString &line, bool) { s.onPowerOff(type, line); };
    static constexpr Action gasTable = [](VyLogSession &s, int type, const QString &line, bool) {
        s.m_gasManagement.decodeLine(type, line);
    };

    // A type that appears in no row keeps a null handler in both formats, so addLine ignores it.
    // Rows with nullptr drop the type in that format: for example, Mode Change and the time stamps
    // in formats 2-3, and the pressure-sensor records in format 1. A later row would overwrite an
    // earlier one if their ranges overlapped.
    static constexpr Entry Entries[] = {
        {PowerOn, PowerOn, powerOn, powerOn},
        {Post, CalibComb, check, check},
        {StartOfDive, StartOfDive, startOfDive, startOfDive},
        {Caloriq1, Caloriq1, probe, nullptr},
        {Ppo2, Ppo2, ppo2, ppo2},
        {ModeChange, ModeChange, modeChange, nullptr},
        {EndOfDive, EndOfDive, endOfDive, endOfDive},
        {GasMixes, GasMixes, gasMixes, gasMixes},
        {GasPress, GasPress, decodeAndRemember, decodeAndRemember},
        {TimeStamp, TimeStamp, timeStamp, nullptr},
        {Deco, Deco, deco, deco},
        {Configuration, Configuration, configuration, configuration},
        {FrcTimestamp, FrcTimestamp, frcTimestamp, frcTimestamp},
        {Continuation, Continuation, continuation, continuation},
        {ScrubberTemp, ScrubberTemp, scrubber, scrubber},
        {GasMixesEx, GasMixesEx, gasMixes, gasMixes},
        {GasPressEx, GasPressEx, decodeAndRemember, decodeAndRemember},
        {TimeStampUw, TimeStampUw, underwaterStamp, nullptr},
        {WarmRestart, WarmRestart, warmRestart, warmRestart},
        {ColdRestart, ColdRestart, coldRestart, coldRestart},
        {DiverId, DiverId, headerOnly, nullptr},
        {TissueN1, TissueH3, tissues, tissues},
        {SolenoidC1, SolenoidC2, solenoid, solenoid},
        {SolenoidInjt, SolenoidInjt, solenoid, solenoidByLineTime},
        {SolenoidC2P, SolenoidC2P, solenoid, solenoid},
        {Co2Test, Co2Test, decodeAndRemember, decodeAndRemember},
        {BatteryGauge1, BatteryGauge1, battery, battery},
        {BatteryGauge2, BatteryGauge2, check, battery},
        {Ppo2Booster, Ppo2Booster, ppo2, ppo2},
        {CalibO2, CalibCo2, check, check},
        {DpsCoeff, DpsMeas, nullptr, pressureSensor},
        {PowerOff, PowerOff, powerOff, powerOff},
        {FirstGasRecord, LastGasRecord, gasTable, gasTable},
    };

    // The rows spread into one handler per type and format, built once.
    static const auto tables = [] {
        // Value-initialised, so every type starts with a null handler before the rows are spread.
        std::array<ActionTable, 2> result {};
        for (const Entry &entry : Entries) {
            for (int type = entry.firstType; type <= entry.lastType; ++type) {
                result[0][type] = entry.format1;
                result[1][type] = entry.format23;
            }
        }
        return result;
    }();
    // Slot 0 holds the format 1 handlers and slot 1 the format 2-3 handlers, matching the loop
    // above.
    return tables[format1 ? 0 : 1];
}

void VyLogSession::addLine(int lineNumber, const QString &line, bool boosterBatteries)
{
    Q_UNUSED(lineNumber)
    // The type and the counter's low word are read here for every line, so they are read from
    // the characters directly: a field that is no hex reads as byteField and longFieldLE read it.
    const QChar *text = line.constData();
    const qsizetype size = line.size();
    static const LogLineFields::HexPairTable &pairs = LogLineFields::pairTable(true);
    // A line shorter than two characters, or whose type pair is not hex, is dispatched as type 0,
    // because the -1 from hexPair is clamped to 0.
    const int type = size >= 2 ? std::max(0, hexPair(pairs, text)) : 0;
    Q_ASSERT(type < RecordTypeCount);

    // A run of Mode Change lines ends at the first other line, whatever it is.
    if (isFormat1() && m_inModeChangeRun && type != ModeChange)
        m_inModeChangeRun = false;

    if (!isFormat1()) {
        // Every line is timed by its free-running counter; format 3 carries the counter's upper
        // word only in the lines that open or re-base a stretch of counting.
        constexpr int FrcHighShift = 20; // one unit of the upper word is 2^32 ticks = 2^20 s
        // Only these types carry the counter's upper word; on every other line m_frcHigh keeps the
        // value that the last such line set, and in format 2 it keeps reset's 0.
        const bool carriesHighWord = type == PowerOn || type == FrcTimestamp || type == WarmRestart
            || type == ColdRestart || type == PowerOff;
        if (m_loggingFormat == 3 && carriesHighWord) {
            bool ok = true;
            const int high = LogLineFields::wordFieldLE(line, 10, &ok);
            // An upper word of 2 gives 2 << 20 = 2,097,152 seconds. A word that does not read
            // leaves -1.0.
            m_frcHigh = ok ? double(qint64(high) << FrcHighShift) : -1.0;
        }
        bool ok = false;
        quint32 low = 0;
        // The low word needs the four pairs at characters 2-9, so a line shorter than 10
        // characters gives no counter.
        if (size >= 10) {
            const int bytes[4] = {hexPair(pairs, text + 2), hexPair(pairs, text + 4),
                                  hexPair(pairs, text + 6), hexPair(pairs, text + 8)};
            // Any pair that failed gives -1, whose sign bit survives the OR, so one bad pair
            // rejects the whole word.
            ok = (bytes[0] | bytes[1] | bytes[2] | bytes[3]) >= 0;
            // The bytes are little-endian: pairs 10 00 00 00 give 16 ticks.
            low = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16
                | quint32(bytes[3]) << 24;
        }
        m_frcLow = ok ? low / DeviceClock::TicksPerSecond : -1.0;
        // The line's time is the upper word, the lower word and the session's counter offset added
        // in seconds; handlers read it as m_lineTime.
        m_lineTime = m_frcHigh + m_frcLow + m_frcOffset;
    }

    // A null handler means this type is ignored in this format.
    if (const Action action = (*m_actions)[type])
        action(*this, type, line, boosterBatteries);
}

QString VyLogSession::powerOnLineFromRestart(const QString &restartLine)
{
    // A line too short to hold a type pair is returned unchanged.
    if (restartLine.size() < 2)
        return restartLine;
    // Only the type pair is replaced with "00"; the rest of the restart line, with its counter and
    // fields, is kept as it is.
    return QStringLiteral("00") + restartLine.mid(2);
}

void VyLogSession::addRestartAsPowerOn(int lineNumber, const QString &restartLine,
                                       bool boosterBatteries)
{
    // The synthesised power-on line is handled first, then the restart line itself, both under the
    // same line number.
    addLine(lineNumber, powerOnLineFromRestart(restartLine), boosterBatteries);
    addLine(lineNumber, restartLine, boosterBatteries);
}

void VyLogSession::finish()
{
    // Deco ceilings are interpolated even when there are no samples; the session then stays
    // invalid.
    interpolateDecoCeilings();
    if (m_samples.isEmpty())
        return;
    m_valid = true;
    const QList<LogSample *> &samples = m_samples.pointers();
    // The end of dive is the time of the last sample still in the dive, found by scanning back
    // from the end.
    for (auto it = samples.crbegin(); it != samples.crend(); ++it) {
        if ((*it)->isInDive()) {
            m_endOfDiveTime = (*it)->m_time;
            break;
        }
    }
    m_lastTime = m_samples.last()->m_time;
    // When the end of dive lies past the last sample, for example an end at 600 s and a last
    // sample at 590 s, the last time becomes 601 s.
    if (m_endOfDiveTime > m_lastTime)
        m_lastTime = m_endOfDiveTime + 1;
}

LogDateTime VyLogSession::lineDateTime(const QString &line)
{
    LogDateTime result;
    // Only a line of format 1 length carries a date and time at character 2; any other line gives
    // an empty LogDateTime.
    if (line.size() == Format1LineLength)
        LogLineFormat::parseLineDateTimeAt(line, 2, result);
    return result;
}

void VyLogSession::getSummaryValues(LogDateTime &powerOn, LogDateTime &startOfDive,
                                    LogDateTime &endOfDive, LogDateTime &powerOff, int &diveNumber,
                                    int &sequenceNumber, int &endDiveNumber, int &endSequenceNumber,
                                    int &diveTimeSeconds, double &maxDepth)
{
    powerOn = m_powerOnDateTime;
    startOfDive = m_startOfDiveDateTime;
    endOfDive = m_endOfDiveDateTime;
    powerOff = m_powerOffDateTime;
    // Side effect: the current header becomes the last header, so later header reads refer to it.
    m_currentHeader = m_diveHeaders.isEmpty() ? nullptr : m_diveHeaders.last();
    if (!m_currentHeader) {
        // With no header, every number comes back as -1 and the depth as -1.0.
        diveNumber = sequenceNumber = endDiveNumber = endSequenceNumber = diveTimeSeconds = -1;
        maxDepth = -1.0;
        return;
    }
    diveNumber = m_currentHeader->m_diveNumber;
    sequenceNumber = m_currentHeader->m_sequenceNumber;
    endDiveNumber = m_currentHeader->m_endDiveNumber;
    endSequenceNumber = m_currentHeader->m_endSequenceNumber;
    diveTimeSeconds = m_currentHeader->m_diveTimeSeconds;
    maxDepth = m_currentHeader->maxDepth();
}

LogSample *VyLogSession::sampleAt(int index) const
{
    if (index < 0 || index >= m_samples.size())
        return nullptr;
    return m_samples.at(index);
}

// Returns the last sample strictly before `seconds`, clamped to 0. For times 0, 10 and 20, asking
// for 15 gives 1, asking for 10 gives 0, and asking for 25 gives 2. With no samples it gives 0,
// which sampleAt turns into null.
int VyLogSession::sampleIndexAtTime(double seconds) const
{
    const int count = int(m_samples.size());
    // NaN would break lower_bound's ordering, so it takes the linear scan, where every comparison
    // fails and the last index comes back.
    if (m_timesRise && !std::isnan(seconds)) {
        const QList<LogSample *> &samples = m_samples.pointers();
        const auto first = std::lower_bound(
            samples.cbegin(), samples.cend(), seconds,
            [](const LogSample *sample, double time) { return sample->m_time < time; });
        if (first == samples.cend())
            return std::max(0, count - 1);
        return std::max(0, int(first - samples.cbegin()) - 1);
    }
    for (int i = 0; i < count; ++i) {
        if (m_samples.at(i)->m_time >= seconds)
            return std::max(0, i - 1);
    }
    return std::max(0, count - 1);
}

LogSample *VyLogSession::sampleAtTime(double seconds) const
{
    return sampleAt(sampleIndexAtTime(seconds));
}

void VyLogSession::trackStep(const LogSample &q, const LogSample &r, TissueLoadings &loadings) const
{
    // The step runs from q to r: r gives the diluent recorded for it when it was tracked, and q
    // gives the mix and whether the loop was open.
    const double seconds = r.m_time - q.m_time;
    const int diluent = r.m_trackedDiluent;
    const bool closedCircuit = !q.isOpenCircuit();
    // The ppO2 and the ambient pressure are averaged over the two ends of the step.
    const double meanPpo2 = (r.ppo2(3) + q.ppo2(3)) / 2.0;
    // Out of a dive TissueTracker takes air; a diluent without inert gas gives no inert pressure,
    // and the inert pressure never goes below 0.
    const TissueTracker::BreathingGas gas = TissueTracker::breathingGas(
        q.oxygenPercent(diluent), q.heliumPercent(diluent), closedCircuit, r.isInDive(), meanPpo2);
    const double meanAmbient = (r.m_ambientPressure + q.m_ambientPressure) / 2.0;
    // Carried in place: the step reads each compartment before it writes it.
    TissueTracker::advance(loadings.nitrogen, loadings.helium, seconds, meanAmbient, gas,
                           loadings.nitrogen, loadings.helium);
}

void VyLogSession::keepTissueCheckpoint()
{
    // Called when a sample starts: the one before it is final now.
    const int previous = int(m_samples.size()) - 2;
    // Checkpoints are appended in rising index order, which keeps the list sorted for the
    // lower_bound in sampleTissues.
    if (previous >= 0 && previous % CheckpointSpacing == 0
        && m_samples.at(previous)->m_tissueSource == LogSample::TissuesTracked)
        m_tissueCheckpoints.emplace_back(previous, m_lastTissues);
}

void VyLogSession::calcTissueTrackValues()
{
    // With no known starting loadings, or only one sample, there is no step to track.
    if (!m_tissuesKnown || m_samples.size() < 2)
        return;
    const LogSample &q = *m_samples.at(m_samples.size() - 2);
    LogSample &r = *m_samples.last();

    const double seconds = r.m_time - q.m_time;
    // The negated test also rejects NaN, which a plain seconds < 0 test would let through.
    if (!(seconds >= 0)) {
        qDebug() << "calcTissueTrackValues() - Invalid time span";
        return;
    }

    // The diluent breathed over the step: the one whose mix the gas in use names, else the one
    // the deco record selected (the gas table of this moment decides, so it is kept).
    int diluent = m_gasManagement.findDiluent(int(q.m_gasInUseO2), int(q.m_gasInUseHe));
    if (diluent == -1)
        diluent = q.diluentIndex();
    // The diluent is stored in r because trackStep reads it from there, so a later replay in
    // sampleTissues uses the same gas even if the gas table has changed since.
    r.m_trackedDiluent = qint8(diluent);
    r.m_tissueSource = LogSample::TissuesTracked;
    // m_lastTissues now holds r's loadings, which sampleTissues returns directly for the last
    // sample.
    trackStep(q, r, m_lastTissues);
}

VyLogSession::TissueLoadings VyLogSession::sampleTissues(int index) const
{
    TissueLoadings result {};
    // An index outside the samples gives all-zero loadings.
    if (index < 0 || index >= m_samples.size())
        return result;
    const LogSample *sample = m_samples.at(index);
    // A sample that was not tracked carries its own loadings in its state, and they are copied out
    // as they are.
    if (sample->m_tissueSource != LogSample::TissuesTracked) {
        std::copy(std::begin(sample->state().m_tissueN2), std::end(sample->state().m_tissueN2),
                  result.nitrogen);
        std::copy(std::begin(sample->state().m_tissueHe), std::end(sample->state().m_tissueHe),
                  result.helium);
        return result;
    }
    if (index == m_samples.size() - 1)
        return m_lastTissues;
    // Back to the nearest kept loadings: a checkpoint or a sample with loadings of its own (the
    // first sample is never tracked).
    const auto checkpointAt = [this](int i) -> const TissueLoadings * {
        const auto found
            = std::lower_bound(m_tissueCheckpoints.cbegin(), m_tissueCheckpoints.cend(), i,
                               [](const std::pair<int, TissueLoadings> &entry, int value) {
                                   return entry.first < value;
                               });
        return found != m_tissueCheckpoints.cend() && found->first == i ? &found->second : nullptr;
    };
    int from = index;
    const TissueLoadings *kept = nullptr;
    // The walk back stops at a checkpoint or at the first sample that is not tracked. It ends
    // because the first sample is never tracked.
    while ((kept = checkpointAt(from)) == nullptr
           && m_samples.at(from)->m_tissueSource == LogSample::TissuesTracked)
        --from;
    // When the walk stopped on an untracked sample, the recursive call returns that sample's own
    // loadings and goes no deeper.
    result = kept ? *kept : sampleTissues(from);
    // The steps after the starting point are replayed: from a checkpoint at 8, asking for 11
    // replays the steps into 9, 10 and 11. When the index is itself a checkpoint, nothing is
    // replayed.
    for (int k = from + 1; k <= index; ++k) {
        trackStep(*m_samples.at(k - 1), *m_samples.at(k), result);
    }
    return result;
}
