// VyLog's choice of the session to show first and the summary of the shown session.

#include "logmodel/vylog.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/logsample.h"
#include "logmodel/sessionsummary.h"
#include "logmodel/vylogsession.h"

#include <QTime>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Scoring of the default-session choice.
constexpr double DepthMatchTolerance = 0.001; // m
// A session that lasts more than this many seconds scores c points as a long dive.
constexpr int LongDiveSeconds = 180;
// The duration rank rises by this step for each strictly longer duration in ascending order, so
// equal durations share a rank.
constexpr int DurationRankStep = 2;

// Record types the summary asks the header about.

// Starting values of the extremes; a session without dive samples keeps them.
constexpr double NoLowestPpo2 = 2.55; // bar
constexpr double NoLowestTemperature = 999.0; // degrees Celsius
constexpr double NoGfLow = 255.0;
// Marks a GF value that a sample does not carry; such values are left out of the GF extremes.
constexpr double UnsetSampleValue = -1.0;

constexpr int SecondsPerHour = 3600;
// 100 hours; a surface interval of this length or longer is shown as "> 99:59:59".
constexpr int LongestIntervalSeconds = 360000;
// A header dive time whose magnitude is at most this counts as zero, and the dive time is then
// taken from other sources.
constexpr double ZeroDiveTime = 0.1;
// The arguments passed to LogSample::ppo2 for the values summarised as C1 and C2.
constexpr int MeasuredPpo2C1 = 3;
constexpr int MeasuredPpo2C2 = 7;
// Bit 3 of a sample's configuration options gives the absorbent type, 0 or 1.
constexpr int AbsorbentBit = 3;
// Positions of the high and low bytes of the maximum depth in centimetres in the memory image's
// logbook record.
constexpr int LogBookMaxDepthHigh = 20;
constexpr int LogBookMaxDepthLow = 21;
constexpr double CentimetresPerMetre = 100.0;

// Alarm flag bytes of a sample, in counter order; the third display byte counts bits 0-5 only.
constexpr int AlarmBytes = 5;
constexpr quint8 DisplayErrorsCMask = 0x3F;

// Byte g feeds alarm counters 8g to 8g+7, so C1 errors use counters 0-7, C2 errors 8-15 and the
// display bytes 16-39.
std::array<quint8, AlarmBytes> alarmBytes(const LogSample &sample)
{
    return {sample.m_errorsC1, sample.m_errorsC2, sample.m_displayErrorsA, sample.m_displayErrorsB,
            quint8(sample.m_displayErrorsC & DisplayErrorsCMask)};
}

// Pads with zeros to at least two digits: 5 gives "05", and 123 stays "123".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "h:mm:ss (hh:mm:ss)" from an hour on (hours never wrap at a day), else "mm:ss (mm:ss)".
QString diveTimeText(qint64 seconds)
{
    // For example, 3725 s gives "1:02:05 (hh:mm:ss)" and 125 s gives "02:05 (mm:ss)".
    const qint64 minutes = (seconds / 60) % 60;
    if (seconds >= SecondsPerHour) {
        return QStringLiteral("%1:%2:%3 (hh:mm:ss)")
            .arg(seconds / SecondsPerHour)
            .arg(twoDigits(minutes), twoDigits(seconds % 60));
    }
    return QStringLiteral("%1:%2 (mm:ss)").arg(twoDigits(minutes), twoDigits(seconds % 60));
}

// Scans from the back for the last non-null sample; returns null when there are no samples or all
// are null.
const LogSample *lastSample(const VyLogSession &session)
{
    const QList<LogSample *> &samples = session.samples();
    const auto it = std::find_if(samples.crbegin(), samples.crend(),
                                 [](const LogSample *sample) { return sample != nullptr; });
    return it == samples.crend() ? nullptr : *it;
}

} // namespace

// Builds one summary per session, scores each in units of the session count c, and picks the front
// after a series of stable sorts, so each sort only breaks the ties left by the sorts after it.
void VyLog::selectDefaultSession()
{
    // With no session or one session, index 0 stays the choice.
    m_defaultSessionIndex = 0;
    const int c = int(m_sessions.size());
    if (c <= 1)
        return;

    // Each summary keeps its session's position, so the choice survives the reordering by the
    // sorts.
    std::vector<SessionSummary> summaries;
    summaries.reserve(c);
    for (int i = 0; i < c; ++i) {
        LogDateTime powerOn, startOfDive, endOfDive, powerOff;
        int sodDive = -1, sodSequence = -1, eodDive = -1, eodSequence = -1, eodTime = -1;
        double maxDepth = -1.0;
        m_sessions.at(i)->getSummaryValues(powerOn, startOfDive, endOfDive, powerOff, sodDive,
                                           sodSequence, eodDive, eodSequence, eodTime, maxDepth);
        summaries.emplace_back(i, powerOn, startOfDive, endOfDive, powerOff, sodDive, sodSequence,
                               eodDive, eodSequence, eodTime, maxDepth);
    }

    // Sorts descending by total; the stable sort keeps the previous order among equal totals.
    const auto byTotal
        = [](const SessionSummary &a, const SessionSummary &b) { return a.m_total > b.m_total; };

    // A matching dive number scores c, and a matching dive time or depth scores 2c each. These
    // fields stay set for the final scoring, while this sort only orders sessions that the later
    // sorts leave tied.
    if (m_fileInformation.hasLogRecord()) {
        const int number = m_fileInformation.logRecordNumberA();
        const int diveTime = m_fileInformation.logRecordNumberB();
        const double depth = m_fileInformation.logRecordMaxDepth();
        for (SessionSummary &s : summaries) {
            s.m_diveNumberMatch = s.m_eodDiveNumber == number ? c : 0;
            s.m_diveTimeMatch = s.m_eodDiveTime == diveTime ? 2 * c : 0;
            s.m_depthMatch = std::abs(s.m_maxDepth - depth) < DepthMatchTolerance ? 2 * c : 0;
            s.totalScore();
        }
        std::stable_sort(summaries.begin(), summaries.end(), byTotal);
    }

    // The first summary after this sort gets date rank c and the last gets 1.
    std::stable_sort(summaries.begin(), summaries.end(), &SessionSummary::startsLater);
    for (int i = 0; i < c; ++i)
        summaries[i].m_dateRank = c - i;

    // Ascending duration, so the shortest session gets duration rank 0.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const SessionSummary &a, const SessionSummary &b) {
                         return a.m_duration < b.m_duration;
                     });
    int rank = 0;
    for (int i = 0; i < c; ++i) {
        // Durations 60, 60 and 300 give ranks 0, 0 and 2.
        if (i > 0 && summaries[i].m_duration > summaries[i - 1].m_duration)
            rank += DurationRankStep;
        summaries[i].m_durationRank = rank;
    }

    for (SessionSummary &s : summaries) {
        // A session with a valid end-of-dive date-time scores c as completed.
        s.m_completed = s.m_endOfDiveDateTime.isValid() ? c : 0;
        s.m_longDive = s.m_duration > LongDiveSeconds ? c : 0;
        s.totalScore();
    }
    std::stable_sort(summaries.begin(), summaries.end(), byTotal);
    // The front has the highest total; among equal totals the order left by the duration sort
    // decides.
    m_defaultSessionIndex = summaries.front().m_index;
}

void VyLog::updateSessionSummary()
{
    // The count is cleared even without a current session; the information is then left as it was.
    m_summaryDiveSamples = 0;
    if (m_currentSession)
        summariseSession(*m_currentSession, *m_information, m_summaryDiveSamples);
}

void VyLog::summariseSession(const VyLogSession &session, VyLogInformation &info,
                             int &diveSamples) const
{
    // A session without dive headers leaves the information untouched and reports no dive samples.
    diveSamples = 0;
    if (session.diveHeaders().isEmpty())
        return;
    const LogDiveHeader &header = *session.diveHeaders().first();
    const LogSample *last = lastSample(session);

    info.m_diveDateTime = header.m_startOfDiveTime;
    info.m_logDiveNumber = header.m_diveNumber;

    const bool hasEndOfDive = header.hasRecord(RecordType::EndOfDive);
    // The Power Off record carries the totals. Otherwise minutes are added from the header's dive
    // time or the last sample's time; for example, 1830 s adds 30 minutes.
    if (header.hasRecord(RecordType::PowerOff)) {
        info.m_totalTimeSwitchedOn = header.m_powerOffTotalTimeSwitchedOn;
        info.m_totalDiveTime = header.m_powerOffTotalDiveTime;
        info.m_elapsedOnTime = header.m_powerOffElapsedOnTime;
    } else {
        // Without either record the header's totals stand as they are.
        int minutes = 0;
        if (hasEndOfDive)
            minutes = header.m_diveTimeSeconds / 60;
        else if (last)
            minutes = int(last->m_time / 60);
        info.m_totalTimeSwitchedOn = header.m_totalTimeSwitchedOn + minutes;
        info.m_totalDiveTime = header.m_totalDiveTime + minutes;
        info.m_elapsedOnTime = header.m_elapsedOnTime + minutes;
    }

    info.m_atmosphericPressure = header.m_atmosphericPressure;
    info.m_airTemperature = header.m_postTemperature;
    // The equipment byte is stored sign-extended, as the handset's firmware reads it.
    info.m_equipmentFlags = qint8(header.m_postBytes[LogDiveHeader::PostFittedEquipment]);

    // Dive time. An unset start of dive (-1) counts from the power-on, and restarts that moved
    // the clock back cannot make it negative.
    qint64 diveTime = 0;
    // Takes the header's dive time first, then the seconds between the start and end date-times,
    // and then the last sample's time.
    if (hasEndOfDive && std::abs(double(header.m_diveTimeSeconds)) > ZeroDiveTime)
        diveTime = header.m_diveTimeSeconds;
    if (hasEndOfDive && diveTime == 0 && session.startOfDiveDateTime().isValid()
        && header.m_endOfDiveTime.isValid()) {
        diveTime
            = LogDateTime::secondsBetween(session.startOfDiveDateTime(), header.m_endOfDiveTime);
    }
    // Without samples, the dive time falls back to 1 s.
    if (diveTime == 0 || !hasEndOfDive) {
        if (last) {
            const double start = std::max(0.0, session.startOfDiveTime());
            diveTime = qint64(std::max(0.0, last->m_time - start));
        } else {
            diveTime = 1;
        }
    }
    // A negative header dive time ends up as 0 here.
    diveTime = std::max<qint64>(0, diveTime);
    info.m_diveTime = double(diveTime);
    info.m_diveTimeText = diveTimeText(diveTime);

    // Needs both date-times; otherwise the interval is -1 and its text is "Invalid".
    if (header.m_previousDiveEndTime.isValid() && session.startOfDiveDateTime().isValid()) {
        const qint64 interval = LogDateTime::secondsBetween(header.m_previousDiveEndTime,
                                                            session.startOfDiveDateTime());
        // Clamped into the int range; the text is formed from the unclamped seconds.
        info.m_surfaceInterval = int(std::clamp<qint64>(interval, INT_MIN, INT_MAX));
        info.m_surfaceIntervalText = interval >= LongestIntervalSeconds
            ? QStringLiteral("> 99:59:59")
            : DurationText(double(interval), 0) + QStringLiteral(" (hh:mm:ss)");
    } else {
        info.m_surfaceInterval = -1;
        info.m_surfaceIntervalText = QStringLiteral("Invalid");
    }

    info.m_durationText1 = header.endOfDiveDuration1Text();
    info.m_durationText2 = header.endOfDiveDuration2Text();

    double depthIntegral = 0;
    double diveSeconds = 0;
    double largestDepth = 0;
    double maxAmbient = 0;
    double peakSetpoint = 0;
    double highC1 = 0, lowC1 = NoLowestPpo2, highC2 = 0, lowC2 = NoLowestPpo2;
    double highInUse = 0, lowInUse = NoLowestPpo2;
    double peakCns = 0, peakOtu = 0;
    double gfLow = NoGfLow, gfHigh = 0;
    double lowestTemperature = NoLowestTemperature;
    int conservatism = -1;
    int absorbent = -1;
    bool coldRestart = false, warmRestart = false;
    std::array<int, VyLogInformation::AlarmCount> alarms {};
    std::array<quint8, AlarmBytes> previousAlarms {};
    const LogSample *previous = nullptr;

    // Restart markers are gathered from every non-null sample, but the statistics only from dive
    // samples.
    for (const LogSample *sample : session.samples()) {
        if (!sample)
            continue;
        coldRestart = coldRestart || sample->m_coldRestartMarker;
        warmRestart = warmRestart || sample->m_warmRestartMarker;
        if (!sample->isInDive())
            continue;
        ++diveSamples;
        const double d = sample->depth();
        const double t = sample->m_time;
        // The first dive sample pairs with itself and adds no area or time. Later ones pair with
        // the previous dive sample, so a stretch of surface samples is bridged. Depths of 10 m and
        // 20 m over 4 s add 60 m·s.
        const double previousDepth = previous ? previous->depth() : d;
        const double previousTime = previous ? previous->m_time : t;
        depthIntegral += (d + previousDepth) * 0.5 * (t - previousTime);
        diveSeconds += t - previousTime;
        largestDepth = std::max(largestDepth, d);
        maxAmbient = std::max(maxAmbient, double(sample->m_ambientPressure));
        peakSetpoint = std::max(peakSetpoint, double(sample->m_setpoint));

        const double c1 = sample->ppo2(MeasuredPpo2C1);
        const double c2 = sample->ppo2(MeasuredPpo2C2);
        // Controller 2 selects the C2 value; any other value selects C1.
        const double inUse = sample->controllerInUse() == 2 ? c2 : c1;
        highC1 = std::max(highC1, c1);
        lowC1 = std::min(lowC1, c1);
        highC2 = std::max(highC2, c2);
        lowC2 = std::min(lowC2, c2);
        highInUse = std::max(highInUse, inUse);
        lowInUse = std::min(lowInUse, inUse);
        peakCns = std::max(peakCns, sample->cnsPercent());
        peakOtu = std::max(peakOtu, sample->otuPercent());
        if (sample->state().m_gfLow != UnsetSampleValue)
            gfLow = std::min(gfLow, sample->state().m_gfLow);
        if (sample->state().m_gfHigh != UnsetSampleValue)
            gfHigh = std::max(gfHigh, sample->state().m_gfHigh);
        lowestTemperature = std::min(lowestTemperature, double(sample->m_ambientTemperature));
        // The last dive sample that carries a conservatism or a configuration supplies it.
        if (sample->state().m_conservatism != -1)
            conservatism = sample->state().m_conservatism;
        if (sample->state().m_hasConfiguration)
            absorbent = (sample->state().m_configOptions >> AbsorbentBit) & 1;

        // A counter counts each rise of its flag bit from one dive sample to the next.
        const std::array<quint8, AlarmBytes> flags = alarmBytes(*sample);
        for (int g = 0; g < AlarmBytes; ++g) {
            // A bit counts when it is set now and was clear in the previous dive sample; on the
            // first dive sample every set bit counts. For example, 0b0101 followed by 0b0110 rises
            // bit 1 only.
            const quint8 rising = flags[g] & quint8(~(previous ? previousAlarms[g] : 0));
            // Most samples raise no flag: their bytes cost one test each.
            if (rising == 0)
                continue;
            for (int b = 0; b < 8; ++b) {
                if (rising & (1u << b))
                    ++alarms[8 * g + b];
            }
        }
        previousAlarms = flags;
        previous = sample;
    }

    // Zero when the dive samples span no time, as with a single dive sample.
    info.m_averageDepth = diveSeconds > 0 ? depthIntegral / diveSeconds : 0.0;

    // The maximum depth comes from the first source that is present: the header with an end of
    // dive; for format 1 the last sample's maximum depth unless it is 0, then the largest sampled
    // depth; the log record's depth unless it is -1; the logbook bytes unless both are 0xFF;
    // otherwise -1.
    if (hasEndOfDive) {
        info.m_maxDepth = header.maxDepth();
    } else if (m_loggingFormat == 1) {
        info.m_maxDepth = last && last->maxDepth() != 0 ? last->maxDepth() : largestDepth;
    } else if (m_fileInformation.logRecordMaxDepth() != -1.0) {
        info.m_maxDepth = m_fileInformation.logRecordMaxDepth();
    } else if (m_memoryImage.isLoaded(ColourLogBookRecord)
               && !(m_memoryImage.logBookRecordByte(LogBookMaxDepthHigh) == 0xFF
                    && m_memoryImage.logBookRecordByte(LogBookMaxDepthLow) == 0xFF)) {
        // Bytes 0x01 and 0x2C give 300 cm, which is 3.00 m.
        info.m_maxDepth = (m_memoryImage.logBookRecordByte(LogBookMaxDepthHigh) * 256
                           + m_memoryImage.logBookRecordByte(LogBookMaxDepthLow))
            / CentimetresPerMetre;
    } else {
        info.m_maxDepth = -1;
    }

    info.m_maxAmbientPressure = maxAmbient;
    info.m_peakSetpoint = peakSetpoint;
    info.m_highestC1Ppo2 = highC1;
    info.m_lowestC1Ppo2 = lowC1;
    info.m_highestC2Ppo2 = highC2;
    info.m_lowestC2Ppo2 = lowC2;
    info.m_highestPpo2 = highInUse;
    info.m_lowestPpo2 = lowInUse;
    info.m_peakCns = peakCns;
    info.m_peakOtu = peakOtu;
    info.m_gfLow = gfLow;
    info.m_gfHigh = gfHigh;
    info.m_lowestTemperature = lowestTemperature;
    info.m_conservatism = conservatism;
    info.m_absorbentType = absorbent;
    info.m_alarmCounters = alarms;
    // Marks the summary as filled; it is only reached with a dive header.
    info.m_summaryPresent = true;
    info.m_coldRestartSeen = coldRestart;
    info.m_warmRestartSeen = warmRestart;
}
