// VyLogSession's record handlers: starting and filling samples, the session clock, the start and
// end of a dive, and the side records. The session's state, the dispatch table and the lookups
// are in vylogsession.cpp.

#include "logmodel/vylogsession.h"

#include "core/recordtypes.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/logfileinformation.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogbattery.h"
#include "logmodel/vylogdps.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

using LogLineFields::byteField;
using LogLineFields::wordField;
using namespace RecordType;

using LogLineFormat::Format1LineLength;
using LogLineFormat::Format23LineLength;

namespace {

constexpr double NoTime = -1.0;
constexpr double MinInterval = 1.0;
constexpr double MaxInterval = 120.0;
// A dive shorter than this (formats 2-3) was no dive: the session returns to "no dive".
constexpr int CompletedDiveSeconds = 120;
// The handset logs the End of Dive sample's ambient pressure as the surface plus this much.
constexpr double EndOfDiveAmbientAllowance = 90.0; // mbar
// Mode Change lines of one run are spread by this much.
constexpr double ModeChangeStep = 0.125; // s
constexpr double DepthTolerance = 0.001; // m
constexpr double CentimetresPerMetre = 100.0;

// Firmware thresholds of the logging interval's source.
constexpr int IntervalInTimeStampFirmware = 3009036;
constexpr int IntervalInRestartFirmware = 5000040;

// Format 2-3 Start and End of Dive fields.
constexpr int DiveNumberPosition = 10;
constexpr int SequenceNumberPosition = 14;
constexpr int DiveDateTimePosition = 16;
constexpr int DiveDurationPosition = 28;
constexpr int MaxDepthPosition = 32;

// Solenoid lines: 104 one-second states in 13 bytes, the oldest first.
constexpr int SolenoidStates = 104;
constexpr int NewestSolenoidState = SolenoidStates - 1;
constexpr int SolenoidInjtC1Position = 10;
constexpr int SolenoidInjtC2Position = 36;
constexpr int SolenoidShortStatesPosition = 6;
constexpr int SolenoidShortTimePosition = 2;

// Where the logging interval may be read (position 30 of a format-1 line), by firmware.
struct IntervalSource
{
    int type;
    int minFirmware; // inclusive
    int maxFirmware; // exclusive
};

const IntervalSource IntervalSources[] = {
    {PowerOn, 0, IntervalInRestartFirmware},
    {TimeStamp, IntervalInTimeStampFirmware, INT_MAX},
    {TimeStampUw, IntervalInRestartFirmware, INT_MAX},
    {WarmRestart, IntervalInRestartFirmware, INT_MAX},
    {ColdRestart, IntervalInRestartFirmware, INT_MAX},
};
constexpr int IntervalPosition = 30;

// Where the check records and the dive records carry the surface pressure.
struct SurfacePressureSource
{
    bool format1;
    int type;
    int position;
};

const SurfacePressureSource SurfacePressureSources[] = {
    {true, Post, 20},          {true, CalibComb, 2}, {false, Post, 26},
    {false, CalibComb, 10},    {false, CalibO2, 10}, {false, StartOfDive, 40},
    {false, Continuation, 40},
};

// Date-time positions in format 1, 2 and 3.
using DateTimePositions = int[3];
constexpr DateTimePositions PowerOnDatePositions = {2, 10, 14};
constexpr DateTimePositions DiveDatePositions = {2, 16, 16};

int formatIndex(int loggingFormat)
{
    return loggingFormat == 1 ? 0 : (loggingFormat == 3 ? 2 : 1);
}

// The 13 bytes of a line's solenoid states from `position` (a byte that is no hex pair reads as
// 0: no firing).
using SolenoidBytes = std::array<quint8, SolenoidStates / 8>;
SolenoidBytes solenoidBytes(const QString &line, int position)
{
    SolenoidBytes bytes;
    for (int i = 0; i < int(bytes.size()); ++i)
        bytes[i] = quint8(byteField(line, position + 2 * i));
    return bytes;
}

bool solenoidState(const SolenoidBytes &bytes, int state)
{
    return (bytes[state / 8] >> (state % 8)) & 1;
}

// The states of a line that are new, oldest first: each at or after the session's start and
// later than `lastTime`, which follows them.
struct NewStates
{
    int index[SolenoidStates];
    double time[SolenoidStates];
    int count = 0;
};

template<typename TimeOf>
NewStates newStates(TimeOf timeOf, double &lastTime)
{
    NewStates fresh;
    for (int i = 0; i < SolenoidStates; ++i) {
        const double t = timeOf(i);
        if (t < 0 || !(t > lastTime))
            continue;
        fresh.index[fresh.count] = i;
        fresh.time[fresh.count] = t;
        ++fresh.count;
        lastTime = t;
    }
    return fresh;
}

// Whether two states are equal. A state just decoded from the same line as another, from the same
// state before, is the same bytes: that is checked first, the state's own comparison (which
// also sees equal values in different bytes) only when the bytes differ.
bool sameState(const LogSample::State &a, const LogSample::State &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
}

bool sameDateTime(const LogDateTime &a, const LogDateTime &b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a.dateTime() == b.dateTime());
}

} // namespace

// ---- remembered lines -------------------------------------------------------------------------

int VyLogSession::rememberedSlot(int type)
{
    struct Table
    {
        signed char slot[RecordTypeCount];
    };
    static constexpr Table SlotOfType = [] {
        Table table {};
        for (signed char &entry : table.slot)
            entry = -1;
        constexpr struct
        {
            int type;
            RememberedSlot slot;
        } Lines[] = {
            {Caloriq1, ProbeSlot},
            {ScrubberTemp, ProbeSlot},
            {Ppo2, Ppo2Slot},
            {Ppo2Booster, Ppo2Slot},
            {ModeChange, ModeChangeSlot},
            {GasMixes, GasMixesSlot},
            {GasPress, GasPressSlot},
            {Deco, DecoSlot},
            {Configuration, ConfigurationSlot},
            {GasMixesEx, GasMixesExSlot},
            {GasPressEx, GasPressExSlot},
            {Co2Test, Co2TestSlot},
        };
        for (const auto &line : Lines)
            table.slot[line.type] = static_cast<signed char>(line.slot);
        return table;
    }();
    return type >= 0 && type < RecordTypeCount ? SlotOfType.slot[type] : -1;
}

void VyLogSession::remember(int type, const QString &line)
{
    const int slotIndex = rememberedSlot(type);
    if (slotIndex < 0)
        return;
    const auto slot = RememberedSlot(slotIndex);
    // Gas Mixes Ex and Gas Press. Ex feed only format-1 fills, whatever the format.
    const RememberedSet set
        = isFormat1() || type == GasMixesEx || type == GasPressEx ? Format1Set : Format23Set;
    // Copied into the slot's own buffer: sharing the caller's string would make the loader's
    // reused line buffer copy itself on the next line.
    QString &kept = m_lastLines[set][slot];
    if (kept.size() != line.size())
        kept.resize(line.size());
    std::copy(line.cbegin(), line.cend(), kept.data());
    if (slot != Ppo2Slot && slot != ModeChangeSlot)
        updateStateTemplate(set, slot);
}

// The state lines the template holds, and the record type each is decoded as. They fill fields
// of their own (no two of them, nor the PPO2 or Mode Change line, write the same field), so
// decoding them ahead of the PPO2 line gives the sample that decoding them after it gave, and a
// line of the logging format's length can be decoded over the previous one of its slot.
const VyLogSession::TemplateLine *VyLogSession::templateLines(int &count) const
{
    static constexpr TemplateLine Format1Lines[] = {
        {Caloriq1, ProbeSlot},
        {GasMixes, GasMixesSlot},
        {GasPress, GasPressSlot},
        {GasMixesEx, GasMixesExSlot},
        {GasPressEx, GasPressExSlot},
        {Deco, DecoSlot},
        {Configuration, ConfigurationSlot},
        {Co2Test, Co2TestSlot},
    };
    static constexpr TemplateLine Format23Lines[] = {
        {ScrubberTemp, ProbeSlot}, {GasMixes, GasMixesSlot},           {GasPress, GasPressSlot},
        {Deco, DecoSlot},          {Configuration, ConfigurationSlot}, {Co2Test, Co2TestSlot},
    };
    if (isFormat1()) {
        count = int(std::size(Format1Lines));
        return Format1Lines;
    }
    count = int(std::size(Format23Lines));
    return Format23Lines;
}

void VyLogSession::updateStateTemplate(RememberedSet set, RememberedSlot slot)
{
    if (m_stateTemplateStale || set != (isFormat1() ? Format1Set : Format23Set))
        return;
    int count = 0;
    const TemplateLine *lines = templateLines(count);
    const TemplateLine *entry = std::find_if(
        lines, lines + count, [slot](const TemplateLine &line) { return line.slot == slot; });
    if (entry == lines + count)
        return; // a line the template does not hold
    const QString &line = remembered(set, slot);
    if (line.size() != lineLength()) {
        // Such a line decodes to nothing, or only in part: the template is built afresh.
        m_stateTemplateStale = true;
        return;
    }
    // Decoded over the previous line of its slot. A state equal to the one before stays in the
    // block the samples before share.
    const LogSample before = m_stateTemplate;
    m_stateTemplate.decodeLine(entry->type, line);
    if (!m_stateTemplate.sharesState(before) && sameState(m_stateTemplate.state(), before.state()))
        m_stateTemplate.shareState(before);
    shareTemplateStateWithCurrentSample();
}

void VyLogSession::shareTemplateStateWithCurrentSample()
{
    // The current sample decoded the same state line: when it holds the same state, it shares
    // the template's block.
    if (m_currentSample && !m_currentSample->sharesState(m_stateTemplate)
        && sameState(m_currentSample->state(), m_stateTemplate.state()))
        m_currentSample->shareState(m_stateTemplate);
}

const LogSample &VyLogSession::rebuildStateTemplate()
{
    LogSample fresh(m_loggingFormat, m_firmwareVersion, 0);
    const RememberedSet set = isFormat1() ? Format1Set : Format23Set;
    int count = 0;
    const TemplateLine *lines = templateLines(count);
    for (int i = 0; i < count; ++i)
        fresh.decodeLine(lines[i].type, remembered(set, lines[i].slot));
    // Equal state is kept in one block: the template's previous one, and the current sample's
    // when the line it decoded gave it the same state.
    if (sameState(fresh.state(), m_stateTemplate.state()))
        fresh.shareState(m_stateTemplate);
    m_stateTemplate = fresh;
    shareTemplateStateWithCurrentSample();
    m_stateTemplateStale = false;
    return m_stateTemplate;
}

const QString &VyLogSession::remembered(RememberedSet set, RememberedSlot slot) const
{
    return m_lastLines[set][slot];
}

void VyLogSession::decodeIntoCurrentSample(int type, const QString &line)
{
    if (m_currentSample)
        m_currentSample->decodeLine(type, line);
}

void VyLogSession::headerDecodes(int type, const QString &line)
{
    if (m_currentHeader)
        m_currentHeader->decodeLine(type, line);
}

// ---- starting and filling samples ----------------------------------------------------------

void VyLogSession::interpolateDecoCeilings()
{
    if (m_pendingDecoFrom < 0)
        return;
    const LogSample &from = *m_samples.at(m_pendingDecoFrom);
    const LogSample &to = *m_samples.at(m_pendingDecoTo);
    const double span = to.m_time - from.m_time;
    const double rise = to.m_ceilingPressure - from.m_ceilingPressure;
    for (int k = m_pendingDecoFrom + 1; k < m_pendingDecoTo; ++k) {
        LogSample &between = *m_samples.at(k);
        const double share = span == 0 ? 1.0 : (between.m_time - from.m_time) / span;
        between.m_ceilingPressure = from.m_ceilingPressure + rise * share;
    }
    m_pendingDecoFrom = -1;
    m_pendingDecoTo = -1;
}

LogSample *VyLogSession::startSample(const SampleStart &start)
{
    interpolateDecoCeilings();
    LogSample *sample = m_samples.append(stateTemplate());
    sample->m_sourceRecordType = start.type;
    m_currentSample = sample;
    keepTissueCheckpoint();
    if (isFormat1())
        fillFormat1(sample, start);
    else
        fillFormat23(sample, start);
    if (sample->m_tissueSource != LogSample::TissuesTracked)
        m_lastTissues = sampleTissues(int(m_samples.size()) - 1);
    if (m_samples.size() >= 2 && !(sample->m_time >= m_samples.at(m_samples.size() - 2)->m_time))
        m_timesRise = false;
    if (std::isnan(sample->m_time))
        m_timesRise = false;
    return sample;
}

void VyLogSession::applyAmbient(LogSample *sample, Ambient ambient)
{
    switch (ambient) {
    case Ambient::FromPpo2Line:
        return;
    case Ambient::FromPreviousSample:
        if (m_samples.size() >= 2) {
            m_previousSample = m_samples.at(m_samples.size() - 2);
            sample->setAmbientPressure(m_previousSample->m_ambientPressure);
        }
        return;
    case Ambient::FromAtmosphere:
        if (m_currentHeader) {
            sample->setAmbientPressure(m_currentHeader->m_atmosphericPressure
                                       + EndOfDiveAmbientAllowance);
        }
        return;
    }
}

void VyLogSession::fillFormat1(LogSample *sample, const SampleStart &start)
{
    // The sample already holds the state lines (stateTemplate).
    sample->decodeLine(ModeChange,
                       start.modeChangeLine ? *start.modeChangeLine
                                            : remembered(Format1Set, ModeChangeSlot));
    sample->decodePpo2(start.time,
                       start.ppo2Line ? *start.ppo2Line : remembered(Format1Set, Ppo2Slot), false);
    applyAmbient(sample, start.ambient);
    sample->setAverageAmbientPressure(m_averageAmbient);
    sample->setSurfacePressure(m_surfacePressure);
    m_setpointState = quint8(sample->updateSetpointState(m_setpointState));
    sample->setSampleInterval(m_loggingInterval);
}

void VyLogSession::fillFormat23(LogSample *sample, const SampleStart &start)
{
    // The sample already holds the state lines (stateTemplate).
    m_time = m_lineTime;
    sample->decodePpo2(m_time, start.ppo2Line ? *start.ppo2Line : remembered(Format23Set, Ppo2Slot),
                       start.boosterBatteries);
    applyAmbient(sample, start.ambient);
    sample->setAverageAmbientPressure(m_averageAmbient);
    sample->setSurfacePressure(m_surfacePressure);
    calcTissueTrackValues();
}

void VyLogSession::updateRunningAverage(LogSample *sample)
{
    const bool averaging = isFormat1() ? m_diveState == 1 : sample->isInDive();
    if (!averaging || m_samples.size() < 2)
        return;
    const LogSample *previous = m_samples.at(m_samples.size() - 2);
    const double seconds = sample->m_time - previous->m_time;
    m_ambientTimeIntegral
        += (sample->m_ambientPressure + previous->m_ambientPressure) / 2.0 * seconds;
    m_averagedSeconds += seconds;
    if (m_averagedSeconds > 0)
        m_averageAmbient = m_ambientTimeIntegral / m_averagedSeconds;
    sample->setAverageAmbientPressure(m_averageAmbient);
}

// ---- field setters ----------------------------------------------------------------------------

void VyLogSession::setIntervalFromLine(int type, const QString &line)
{
    // Only format-1 lines carry the interval.
    if (!isFormat1() || line.size() != Format1LineLength)
        return;
    for (const IntervalSource &source : IntervalSources) {
        if (source.type == type && m_firmwareVersion >= source.minFirmware
            && m_firmwareVersion < source.maxFirmware) {
            m_loggingInterval = byteField(line, IntervalPosition);
            return;
        }
    }
}

void VyLogSession::setSurfacePressureFromLine(int type, const QString &line)
{
    if (line.size() != lineLength())
        return;
    for (const SurfacePressureSource &source : SurfacePressureSources) {
        if (source.format1 == isFormat1() && source.type == type) {
            m_surfacePressure = wordField(line, source.position);
            return;
        }
    }
}

void VyLogSession::setDateTimeFromLine(int type, const QString &line, int expectedType,
                                       const int (&positions)[3], LogDateTime &target)
{
    if (type != expectedType || line.size() != lineLength())
        return;
    LogLineFormat::parseLineDateTimeAt(line, positions[formatIndex(m_loggingFormat)], target);
}

void VyLogSession::setPowerOnDateTime(int type, const QString &line)
{
    setDateTimeFromLine(type, line, PowerOn, PowerOnDatePositions, m_powerOnDateTime);
}

void VyLogSession::setPowerOffDateTime(int type, const QString &line)
{
    setDateTimeFromLine(type, line, PowerOff, PowerOnDatePositions, m_powerOffDateTime);
}

void VyLogSession::setStartOfDiveDateTime(int type, const QString &line)
{
    setDateTimeFromLine(type, line, StartOfDive, DiveDatePositions, m_startOfDiveDateTime);
}

void VyLogSession::setEndOfDiveDateTime(int type, const QString &line)
{
    setDateTimeFromLine(type, line, EndOfDive, DiveDatePositions, m_endOfDiveDateTime);
}

// ---- the log-book record gate -----------------------------------------------------------------

// A record image that is not a log-book record (its readers answer -1) restricts nothing: it
// would otherwise reject every dive of the file.
bool VyLogSession::hasUsableLogRecord() const
{
    return m_fileInformation && m_fileInformation->hasLogRecord()
        && m_fileInformation->logRecordNumberA() >= 0;
}

bool VyLogSession::startOfDiveCounts(const QString &line) const
{
    if (!hasUsableLogRecord())
        return true;
    LogDateTime recorded;
    m_fileInformation->logRecordDateTime(recorded);
    LogDateTime logged;
    LogLineFormat::parseLineDateTimeAt(line, DiveDateTimePosition, logged);
    return wordField(line, DiveNumberPosition) == m_fileInformation->logRecordNumberA()
        && byteField(line, SequenceNumberPosition) == m_fileInformation->logRecordByte3()
        && sameDateTime(logged, recorded);
}

bool VyLogSession::endOfDiveCounts(const QString &line) const
{
    if (!hasUsableLogRecord())
        return true;
    const double maxDepth = wordField(line, MaxDepthPosition) / CentimetresPerMetre;
    return wordField(line, DiveNumberPosition) == m_fileInformation->logRecordNumberA()
        && byteField(line, SequenceNumberPosition) == m_fileInformation->logRecordByte3()
        && std::abs(maxDepth - m_fileInformation->logRecordMaxDepth()) <= DepthTolerance
        && wordField(line, DiveDurationPosition) == m_fileInformation->logRecordNumberB();
}

// ---- handlers ---------------------------------------------------------------------------------

void VyLogSession::onPowerOn(int type, const QString &line)
{
    LogDiveHeader *header
        = m_diveHeaders.append(std::make_unique<LogDiveHeader>(m_loggingFormat, m_firmwareVersion));
    m_currentHeader = header;
    header->decodeLine(type, line);

    // Once a dive has started, a further Power On keeps what the session gathered.
    if (isFormat1() && !m_inDive) {
        setIntervalFromLine(type, line);
        setPowerOnDateTime(type, line);
        clearSamples();
        clearSolenoidSamples();
        for (QString &remembered : m_lastLines[Format1Set])
            remembered.clear();
        m_stateTemplateStale = true;
        m_time = 0;
        m_setpointState = 0;
    }
    m_firstPpo2Handled = false;
    m_probeLineHandled = false;
    if (!isFormat1()) {
        setPowerOnDateTime(type, line);
        // Session time counts from this line.
        m_frcOffset = -frcSum();
    }
    m_noPostSincePowerOn = true;
}

void VyLogSession::onCheckRecord(int type, const QString &line)
{
    if (type == Post)
        m_noPostSincePowerOn = false;
    headerDecodes(type, line);
    if (!m_inDive)
        setSurfacePressureFromLine(type, line);
}

void VyLogSession::onStartOfDive(int type, const QString &line, bool boosterBatteries)
{
    if (isFormat1()) {
        if (m_diveState == 0) {
            m_diveState = 1;
            m_inDive = true;
            m_hadStartOfDive = true;
            headerDecodes(type, line);
            if (m_currentHeader && m_powerOnDateTime.isValid()
                && m_currentHeader->m_startOfDiveTime.isValid()) {
                const qint64 seconds = LogDateTime::secondsBetween(
                    m_powerOnDateTime, m_currentHeader->m_startOfDiveTime);
                if (seconds != 0)
                    m_time = double(seconds);
            }
            m_startOfDiveTime = m_time;
            setStartOfDiveDateTime(type, line);
        }
        SampleStart start;
        start.type = StartOfDive;
        start.time = m_time;
        startSample(start);
        m_ambientTimeIntegral = 0;
        m_averagedSeconds = 0;
        m_clockSetByStamp = true;
        return;
    }

    if ((m_diveState == 0 || m_diveState == 2) && startOfDiveCounts(line)) {
        m_diveState = 1;
        m_inDive = true;
        m_hadStartOfDive = true;
        headerDecodes(type, line);
        if (m_acceptedDiveNumber == -1)
            m_acceptedDiveNumber = wordField(line, DiveNumberPosition);
        m_startOfDiveTime = m_lineTime;
        setStartOfDiveDateTime(type, line);
        m_ambientTimeIntegral = 0;
        m_averagedSeconds = 0;
        setSurfacePressureFromLine(StartOfDive, line);
    }
    SampleStart start;
    start.type = StartOfDive;
    start.ambient = Ambient::FromPreviousSample;
    start.boosterBatteries = boosterBatteries;
    startSample(start);
}

void VyLogSession::onScrubberRecord(int type, const QString &line)
{
    decodeIntoCurrentSample(type, line);
    // The first scrubber record since the Power On describes the scrubber at the start.
    if (!m_probeLineHandled) {
        headerDecodes(type, line);
        m_probeLineHandled = true;
    }
    remember(type, line);
}

void VyLogSession::onProbeRecord(int type, const QString &line)
{
    if (isFormat1())
        onScrubberRecord(type, line);
}

void VyLogSession::onPpo2(int type, const QString &line, bool boosterBatteries)
{
    if (isFormat1()) {
        // The first PPO2 line after a time stamp or a start of dive is at the time just set.
        if (!m_clockSetByStamp)
            m_time += std::clamp(m_loggingInterval, MinInterval, MaxInterval);
        m_clockSetByStamp = false;
    }
    SampleStart start;
    start.type = Ppo2;
    start.boosterBatteries = boosterBatteries;
    start.time = m_time;
    start.ppo2Line = &line;
    LogSample *sample = startSample(start);
    sample->m_hasPpo2Record = true;
    updateRunningAverage(sample);

    if (!m_firstPpo2Handled) {
        headerDecodes(type, line);
        m_firstPpo2Handled = true;
    }
    if (m_currentHeader)
        m_currentHeader->captureBatteryValues(line, m_noPostSincePowerOn);
    remember(type, line);
}

void VyLogSession::onModeChange(int type, const QString &line)
{
    if (!isFormat1())
        return;
    const double base = m_underwaterStampTime == NoTime ? m_time : m_underwaterStampTime;
    m_modeChangeBase = base;

    SampleStart start;
    start.type = ModeChange;
    start.ambient = Ambient::FromPreviousSample;
    if (!m_inModeChangeRun) {
        // The first change of a run also records the state before it.
        m_inModeChangeRun = true;
        m_modeChangeCount = 0;
        m_modeChangeOffset = 0;
        start.time = base + m_modeChangeOffset;
        startSample(start);
    } else {
        ++m_modeChangeCount;
        m_modeChangeOffset = m_modeChangeCount * ModeChangeStep;
    }
    start.time = base + m_modeChangeOffset;
    start.modeChangeLine = &line;
    startSample(start);

    if (!m_inDive)
        headerDecodes(type, line);
    remember(type, line);
}

void VyLogSession::onEndOfDive(int type, const QString &line, bool boosterBatteries)
{
    if (m_currentHeader) {
        SampleStart start;
        start.type = EndOfDive;
        start.ambient = Ambient::FromAtmosphere;
        start.boosterBatteries = boosterBatteries;
        if (isFormat1()) {
            headerDecodes(type, line);
            // The End of Dive sample closes the profile at the time of the sample before it.
            if (!m_samples.isEmpty())
                m_time = m_samples.last()->m_time;
            start.time = m_time;
            startSample(start)->m_hasPpo2Record = true;
            m_currentHeader->m_endOfDiveSessionTime = m_time;
            m_diveCompleted = true;
        } else {
            if (endOfDiveCounts(line))
                headerDecodes(type, line);
            startSample(start)->m_hasPpo2Record = true;
            bool ok = true;
            const int diveNumber = wordField(line, DiveNumberPosition, &ok);
            if (ok && diveNumber == m_acceptedDiveNumber) {
                m_currentHeader->m_endOfDiveSessionTime = m_time;
                m_endOfDiveTime = m_time;
                if (wordField(line, DiveDurationPosition) >= CompletedDiveSeconds) {
                    m_diveState = 2;
                    m_diveCompleted = true;
                } else {
                    if (m_diveState == 1)
                        m_diveState = 0;
                    m_diveCompleted = false;
                }
            }
            m_inDive = false;
        }
    }
    setEndOfDiveDateTime(type, line);
}

void VyLogSession::onTimeStamp(int type, const QString &line)
{
    if (!isFormat1())
        return;
    if (m_currentHeader) {
        setIntervalFromLine(type, line);
        const LogDateTime stamp = lineDateTime(line);
        if (stamp.isValid()) {
            if (m_diveCompleted) {
                // After the dive the clock counts on from the end of the dive.
                if (m_currentHeader->m_endOfDiveTime.isValid()) {
                    m_time = m_currentHeader->m_endOfDiveSessionTime
                        + double(LogDateTime::secondsBetween(m_currentHeader->m_endOfDiveTime,
                                                             stamp));
                }
            } else if (m_powerOnDateTime.isValid()) {
                const qint64 seconds = LogDateTime::secondsBetween(m_powerOnDateTime, stamp);
                if (seconds != 0)
                    m_time = double(seconds);
            }
            SampleStart start;
            start.type = TimeStamp;
            start.ambient = Ambient::FromPreviousSample;
            start.time = m_time;
            startSample(start);
        }
        m_underwaterStampTime = NoTime;
    }
    m_clockSetByStamp = true;
}

void VyLogSession::onUnderwaterTimeStamp(int type, const QString &line)
{
    setIntervalFromLine(type, line);
    const LogDateTime stamp = lineDateTime(line);
    if (stamp.isValid() && m_powerOnDateTime.isValid()) {
        // The underwater stamps are kept within one interval after the session clock; the
        // correction carries the clocks' drift to the following stamps.
        const double seconds = double(LogDateTime::secondsBetween(m_powerOnDateTime, stamp));
        double stampTime = m_stampCorrection + seconds;
        m_modeChangeBase = stampTime;
        const double window = std::clamp(m_loggingInterval, MinInterval, MaxInterval);
        const double latest = m_time + window - 1;
        if (m_time > stampTime)
            m_stampCorrection += m_time - stampTime;
        else if (stampTime > latest)
            m_stampCorrection += latest - stampTime;
        stampTime = seconds + m_stampCorrection;
        m_modeChangeBase = stampTime;
        m_underwaterStampTime = stampTime;
    }
    headerDecodes(type, line);
}

void VyLogSession::onDeco(int type, const QString &line)
{
    if (m_currentSample) {
        decodeIntoCurrentSample(type, line);
        m_currentSample->m_hasDecoRecord = true;

        // The latest earlier sample with a Deco record. Only the current (last) sample is ever
        // marked, so the two most recent marks answer what a search back would.
        const int current = int(m_samples.size()) - 1;
        int found;
        if (m_lastDecoSample == current) {
            found = m_earlierDecoSample;
        } else {
            found = m_lastDecoSample;
            m_earlierDecoSample = m_lastDecoSample;
            m_lastDecoSample = current;
        }
        // Format 1 logs the ceiling rarely: samples between two Deco records get it by time.
        // Further Deco lines into the same sample change its ceiling again, so the stretch is
        // filled once, when the next sample starts or the session finishes, rather than once per
        // line (which a long stretch and many Deco lines would make quadratic).
        if (isFormat1() && found >= 0 && current - found >= 2) {
            m_pendingDecoFrom = found;
            m_pendingDecoTo = current;
        }
    }
    remember(type, line);
}

void VyLogSession::onConfiguration(int type, const QString &line, bool boosterBatteries)
{
    if (isFormat1()) {
        decodeIntoCurrentSample(type, line);
        remember(type, line);
        return;
    }
    // Remembered first, so that the sample it starts carries this configuration.
    remember(type, line);
    SampleStart start;
    start.type = Configuration;
    start.ambient = Ambient::FromPreviousSample;
    start.boosterBatteries = boosterBatteries;
    startSample(start);
    if (!m_inDive)
        headerDecodes(type, line);
}

void VyLogSession::onFrcTimestamp(int type, const QString &line, bool boosterBatteries)
{
    Q_UNUSED(type)
    Q_UNUSED(line)
    SampleStart start;
    start.type = FrcTimestamp;
    start.ambient = Ambient::FromPreviousSample;
    start.boosterBatteries = boosterBatteries;
    // Format-1 lines carry no counter: such a sample takes the session clock.
    start.time = m_time;
    startSample(start);
}

void VyLogSession::onContinuation(int type, const QString &line)
{
    headerDecodes(type, line);
    if (!isFormat1()) {
        setSurfacePressureFromLine(StartOfDive, line);
        return;
    }
    const LogDateTime stamp = lineDateTime(line);
    if (!stamp.isValid())
        return;
    if (m_powerOnDateTime.isValid()) {
        const qint64 seconds = LogDateTime::secondsBetween(m_powerOnDateTime, stamp);
        if (seconds != 0)
            m_time = double(seconds);
    }
    SampleStart start;
    start.type = Continuation;
    start.ambient = Ambient::FromPreviousSample;
    start.time = m_time;
    startSample(start);
}

void VyLogSession::onWarmRestart(int type, const QString &line, bool boosterBatteries)
{
    onRestart(type, line, boosterBatteries, true);
}

void VyLogSession::onColdRestart(int type, const QString &line, bool boosterBatteries)
{
    onRestart(type, line, boosterBatteries, false);
}

void VyLogSession::onRestart(int type, const QString &line, bool boosterBatteries, bool warm)
{
    if (isFormat1()) {
        setIntervalFromLine(type, line);
        const LogDateTime restart = lineDateTime(line);
        if (restart.isValid() && m_powerOnDateTime.isValid()) {
            const qint64 seconds = LogDateTime::secondsBetween(m_powerOnDateTime, restart);
            if (seconds != 0) {
                m_time = double(seconds);
                m_restartOffset = double(seconds);
            }
        }
    } else if (m_currentHeader) {
        // The counter starts again after a restart: re-base it on the restart's date-time.
        LogDateTime restart;
        LogLineFormat::parseLineDateTimeAt(line, PowerOnDatePositions[formatIndex(m_loggingFormat)],
                                           restart);
        const LogDateTime &powerOn = m_currentHeader->m_powerOnTime;
        if (restart.isValid() && powerOn.isValid()) {
            const double seconds = double(LogDateTime::secondsBetween(powerOn, restart));
            m_frcOffset = seconds - frcSum();
            m_lineTime = seconds;
        } else {
            qDebug().noquote() << (warm ? QStringLiteral("Warm") : QStringLiteral("Cold"))
                    + QStringLiteral(" Restart with an invalid time (or invalid power on time)");
            // Continue one interval after the last clock value; the restart's own sample is
            // placed there too, so that sample times keep rising.
            m_frcOffset
                = std::clamp(m_loggingInterval, MinInterval, MaxInterval) + m_time - frcSum();
            m_lineTime = frcSum() + m_frcOffset;
        }
    }
    SampleStart start;
    start.type = type;
    start.ambient = Ambient::FromPreviousSample;
    start.boosterBatteries = boosterBatteries;
    start.time = m_time;
    LogSample *sample = startSample(start);
    if (warm)
        sample->m_warmRestartMarker = true;
    else
        sample->m_coldRestartMarker = true;
}

void VyLogSession::onTissues(int type, const QString &line)
{
    // A line of the wrong length carries no tissue values, so it does not complete a set.
    if (isFormat1() || !m_currentSample || line.size() != Format23LineLength)
        return;
    // The record overwrites some of the loadings the sample was tracked to: it keeps them all
    // in its own state from now on.
    if (m_currentSample->m_tissueSource == LogSample::TissuesTracked) {
        LogSample::State &state = m_currentSample->mutableState();
        std::copy(std::begin(m_lastTissues.nitrogen), std::end(m_lastTissues.nitrogen),
                  state.m_tissueN2);
        std::copy(std::begin(m_lastTissues.helium), std::end(m_lastTissues.helium),
                  state.m_tissueHe);
        m_currentSample->m_tissueSource = LogSample::TissuesOwn;
    }
    decodeIntoCurrentSample(type, line);
    // The current sample is the last one, and it holds its loadings in its state.
    const LogSample::State &state = m_currentSample->state();
    std::copy(std::begin(state.m_tissueN2), std::end(state.m_tissueN2), m_lastTissues.nitrogen);
    std::copy(std::begin(state.m_tissueHe), std::end(state.m_tissueHe), m_lastTissues.helium);
    if (type != TissueH3)
        return;
    m_tissuesKnown = true;
    if (m_maxTissueLoad == -1) {
        double largest = 0;
        for (int i = 0; i < LogSample::Compartments; ++i)
            largest = std::max(largest, m_lastTissues.nitrogen[i] + m_lastTissues.helium[i]);
        m_maxTissueLoad = largest;
    }
}

bool VyLogSession::onSolenoid(int type, const QString &line, double time, double offset)
{
    if (m_solenoidC1.isEmpty() && m_solenoidC2.isEmpty()) {
        m_lastInjectionTime = 0;
        m_lastSolenoidC1Time = NoTime;
        m_lastSolenoidC2Time = NoTime;
    }
    const int length = line.size();
    if (length != Format23LineLength && length != Format1LineLength)
        return false;

    if (length == Format23LineLength) {
        if (type != SolenoidInjt)
            return true;
        const SolenoidBytes c1 = solenoidBytes(line, SolenoidInjtC1Position);
        const SolenoidBytes c2 = solenoidBytes(line, SolenoidInjtC2Position);
        const NewStates fresh = newStates(
            [time](int i) { return time - (NewestSolenoidState - i); }, m_lastInjectionTime);
        m_solenoidC1.appendRun(fresh.count, [&](VyLogSolenoidSample &sample, int k) {
            sample.set(solenoidState(c1, fresh.index[k]), fresh.time[k]);
        });
        m_solenoidC2.appendRun(fresh.count, [&](VyLogSolenoidSample &sample, int k) {
            sample.set(solenoidState(c2, fresh.index[k]), fresh.time[k]);
        });
        return true;
    }

    const bool controller1 = type == SolenoidC1 || type == SolenoidInjt;
    if (!controller1 && type != SolenoidC2 && type != SolenoidC2P)
        return true;
    BlockStore<VyLogSolenoidSample> &samples = controller1 ? m_solenoidC1 : m_solenoidC2;
    double &lastTime = controller1 ? m_lastSolenoidC1Time : m_lastSolenoidC2Time;
    // Solenoid C1 and C2 lines count from the start of the dive; without one, from the session's
    // start rather than a second before it.
    const bool fromDiveStart = type == SolenoidC1 || type == SolenoidC2;
    const double base = fromDiveStart ? std::max(0.0, m_startOfDiveTime) : 0.0;
    const int lineTime = wordField(line, SolenoidShortTimePosition);
    const SolenoidBytes states = solenoidBytes(line, SolenoidShortStatesPosition);
    const NewStates fresh = newStates(
        [lineTime, offset](int i) { return lineTime - (NewestSolenoidState - i) + offset; },
        lastTime);
    samples.appendRun(fresh.count, [&](VyLogSolenoidSample &sample, int k) {
        sample.set(solenoidState(states, fresh.index[k]), fresh.time[k] + base);
    });
    return true;
}

void VyLogSession::onBattery(int type, const QString &line)
{
    Q_UNUSED(type)
    if (isFormat1())
        return;
    VyLogBattery *battery = m_batteries.append(std::make_unique<VyLogBattery>(m_firmwareVersion));
    m_currentBattery = battery;
    battery->setData(line);
}

void VyLogSession::onPressureSensor(int type, const QString &line)
{
    VyLogDPS *sensor = m_pressureSensors.append(std::make_unique<VyLogDPS>());
    m_currentPressureSensor = sensor;
    sensor->parse(line);
    headerDecodes(type, line);
}

void VyLogSession::onGasMixes(int type, const QString &line)
{
    decodeIntoCurrentSample(type, line);
    m_gasManagement.decodeLine(type, line);
    remember(type, line);
}

void VyLogSession::onPowerOff(int type, const QString &line)
{
    headerDecodes(type, line);
    if (isFormat1() && m_currentHeader && m_powerOnDateTime.isValid()
        && m_currentHeader->m_powerOffTime.isValid()) {
        const qint64 seconds
            = LogDateTime::secondsBetween(m_powerOnDateTime, m_currentHeader->m_powerOffTime);
        if (seconds != 0)
            m_time = double(seconds);
    }
    setPowerOffDateTime(type, line);
}
