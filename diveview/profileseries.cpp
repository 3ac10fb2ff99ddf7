/*
 * Turns a source's samples and a plan into the chart's series. Flag presence is marked first,
 * because it sets how many flag rows there are. Entries are then placed on axes, with
 * per-controller flags doubled. One walk over the samples fills the depth series, the flag rows
 * and the other values, and tracks the depth and axis ranges within the window. Solenoid bars are
 * built afterwards from the source's firing records. Sample times are forced to rise strictly, and
 * NaN points make the gaps in drawn lines.
 */
#include "diveview/profileseries.h"

#include "diveview/alarmlayer.h"
#include "diveview/profilesource.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int depthTraceId = 1;
constexpr int solenoidTraceId = 1403;
// One series per trace axis at most.
constexpr int maximumEntries = 200;

// Flag rows: two copies of a per-controller flag share a row, one above, one below its middle.
constexpr double controllerRowOffset = 0.15;

// Range sentinels: maxima start at -1e9 and minima at +1e9, so a range with no value in the window
// keeps them.
constexpr double notCounted = -1e9;
constexpr double noPpo2Sample = -1e6;
constexpr double timeStep = 1e-10;

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A sample that exists and has a usable time; anything else is treated as missing.
bool usableSample(const ProfileSource &source, int index)
{
    return source.hasSample(index) && std::isfinite(source.sampleTime(index));
}

double after(double previous)
{
    // previous + timeStep can round back to previous: near 1e9 the spacing of doubles is about
    // 1.2e-7, so nextafter gives the larger value there, while near 3600 the sum already exceeds
    // it and wins.
    return std::max(previous + timeStep, std::nextafter(previous, HUGE_VAL));
}

// The time the flag rows are drawn from: held flags only from the regular samples, edge flags
// from every sample.
bool heldFlag(int flagTiming, int loggingFormat)
{
    return flagTiming == 1 || (flagTiming == 3 && loggingFormat >= 2);
}

bool hidden(const PlotEntry &entry, bool hideEmptyFlags)
{
    return entry.isFlag && !entry.hasData && hideEmptyFlags;
}

// Marks the flag entries (and the solenoid) that have a set bit within the window; returns how
// many were marked.
int markFlagsWithData(const ProfileSource &source, const ProfileSeries::Plan &plan,
                      QList<PlotEntry> &entries)
{
    int marked = 0;
    if (entries.size() <= 1)
        return marked;
    const int sampleCount = source.sampleCount();
    // The walk ends early only once every entry after the first is marked; value entries are never
    // marked, so with one present every sample is read.
    for (int i = 0; i < sampleCount && marked < entries.size() - 1; ++i) {
        if (!usableSample(source, i))
            continue;
        const double t = source.sampleTime(i);
        if (t < plan.windowStart || t > plan.windowEnd)
            continue;
        for (int k = 1; k < entries.size(); ++k) {
            PlotEntry &entry = entries[k];
            if (entry.hasData)
                continue;
            // A solenoid entry counts as having data once any usable sample lies in the window;
            // its flag bits are not read.
            bool set = entry.traceId == solenoidTraceId;
            if (!set && entry.isFlag) {
                bool first = false;
                bool second = false;
                source.flagByTraceId(i, entry.traceId, &first, &second);
                // This runs before placeEntries() doubles per-controller flags, so one entry
                // stands for both controllers and either bit marks it.
                set = first || (entry.perController && second);
            }
            if (set) {
                entry.hasData = true;
                ++marked;
            }
        }
    }
    return marked;
}

// Axes assigned, per-controller flags twice.
QList<PlotEntry> placeEntries(const QList<PlotEntry> &entries, int flagAxisIndex,
                              const QList<int> &unitTypes, const QString &secondSuffix)
{
    QList<PlotEntry> placedEntries;
    for (const PlotEntry &entry : entries) {
        if (placedEntries.size() >= maximumEntries)
            break;
        PlotEntry placed = entry;
        if (entry.onDepthAxis)
            placed.axisIndex = -1;
        else if (entry.isFlag)
            placed.axisIndex = flagAxisIndex;
        else
            placed.axisIndex = int(unitTypes.indexOf(entry.unitType));
        if (entry.isFlag && entry.perController) {
            placed.controller = 1;
            placedEntries.append(placed);
            if (placedEntries.size() >= maximumEntries)
                break;
            PlotEntry second = placed;
            second.controller = 2;
            second.name = entry.name + secondSuffix;
            second.inLegend = false;
            placedEntries.append(second);
        } else {
            placedEntries.append(placed);
        }
    }
    return placedEntries;
}

} // namespace

bool ProfileSeries::Plan::operator==(const Plan &other) const
{
    return metric == other.metric && hideEmptyFlags == other.hideEmptyFlags
        && loggingFormat == other.loggingFormat && diveStart == other.diveStart
        && windowStart == other.windowStart && windowEnd == other.windowEnd
        && hasGroup == other.hasGroup && groupFlagCount == other.groupFlagCount
        && unitTypes == other.unitTypes && entries == other.entries
        && secondControllerSuffix == other.secondControllerSuffix;
}

ProfileSeries::ProfileSeries() = default;
ProfileSeries::~ProfileSeries() = default;
ProfileSeries::ProfileSeries(const ProfileSeries &) = default;
ProfileSeries &ProfileSeries::operator=(const ProfileSeries &) = default;

ProfileSeries ProfileSeries::compute(const ProfileSource &source, const Plan &plan)
{
    ProfileSeries out;
    out.plan = plan;
    out.entries = plan.entries;
    // Stays at notCounted when no depth falls in the window, and is returned so when the plan has
    // no entries.
    out.maximumDepth = notCounted;
    if (out.entries.isEmpty())
        return out;
    const double diveStart = plan.diveStart;
    const bool hideEmptyFlags = plan.hideEmptyFlags;
    const int loggingFormat = plan.loggingFormat;
    const int sampleCount = source.sampleCount();

    // Flag rows and the flag axis.
    if (plan.hasGroup) {
        const int marked = markFlagsWithData(source, plan, out.entries);
        // A per-controller pair was marked once, matching the single row its two copies share.
        out.flagRowCount = hideEmptyFlags ? marked : plan.groupFlagCount;
        out.flagAxisIndex = int(plan.unitTypes.size());
    }
    out.finalEntries
        = placeEntries(out.entries, out.flagAxisIndex, plan.unitTypes, plan.secondControllerSuffix);
    const QList<PlotEntry> &finalEntries = out.finalEntries;
    const int entryCount = int(finalEntries.size());

    // Series from the samples, each reserved for the samples it can take.
    QVector<QVector<QCPGraphData>> &series = out.series;
    series.resize(entryCount);
    for (int k = 0; k < entryCount; ++k) {
        const PlotEntry &entry = finalEntries.at(k);
        if (hidden(entry, hideEmptyFlags) || entry.traceId == solenoidTraceId)
            continue;
        // Edge flags add two points per sample, hence twice the count; solenoid bars reserve from
        // their own count later.
        series[k].reserve(entry.isFlag ? 2 * sampleCount : sampleCount);
    }
    const int valueAxisCount = int(plan.unitTypes.size());
    out.axisMaximum = QVector<double>(valueAxisCount, notCounted);
    out.axisMinimum = QVector<double>(valueAxisCount, -notCounted);
    double &maximumDepth = out.maximumDepth;
    // Indexed by controller 1 or 2; slot 0 is unused, and -1 means that controller's solenoid
    // entry was not seen.
    int solenoidEntry[3] = {-1, -1, -1};
    int solenoidRow[3] = {0, 0, 0};
    bool haveTaken = false;
    double previousTime = 0;
    double lastPpo2X = noPpo2Sample;

    auto flagBit = [&source](int index, const PlotEntry &entry) {
        bool first = false;
        bool second = false;
        source.flagByTraceId(index, entry.traceId, &first, &second);
        return (entry.perController && entry.controller == 2) ? second : first;
    };

    for (int i = 0; i < sampleCount; ++i) {
        if (!usableSample(source, i))
            continue;
        const bool isPpo2 = source.isPpo2Sample(i);
        // A sample right after a missing one is not plotted, but a PPO2 sample still moves
        // lastPpo2X so the next held segment starts there.
        if (i > 0 && !usableSample(source, i - 1)) {
            if (isPpo2)
                lastPpo2X = source.sampleTime(i) - diveStart;
            continue;
        }
        double t = source.sampleTime(i);
        // Samples at 10, 10 and 9 become 10, 10+1e-10 and 10+2e-10; the window test below uses
        // these adjusted times.
        if (haveTaken && !(t > previousTime))
            t = after(previousTime);
        const bool firstTaken = !haveTaken;
        haveTaken = true;
        previousTime = t;
        const double x = t - diveStart;
        const bool inWindow = t >= plan.windowStart && t <= plan.windowEnd;

        bool valid = false;
        const double depth = source.valueByTraceId(i, depthTraceId, plan.metric, &valid);
        if (valid && std::isfinite(depth))
            series[0].append(QCPGraphData(x, depth));
        if (inWindow && std::isfinite(depth))
            maximumDepth = std::max(maximumDepth, depth);

        if (plan.hasGroup) {
            // Rows count down from flagRowCount. With three rows, a plain flag sits at 3, and a
            // following per-controller pair sits at 2.15 and 1.85. The next flag then sits at 1.
            // Hidden flags take no row.
            double row = out.flagRowCount;
            for (int k = 1; k < entryCount; ++k) {
                const PlotEntry &entry = finalEntries.at(k);
                if (entry.traceId == solenoidTraceId) {
                    if (entry.controller == 1 || entry.controller == 2) {
                        solenoidEntry[entry.controller] = k;
                        solenoidRow[entry.controller] = int(row);
                    }
                    continue;
                }
                if (entry.isFlag) {
                    if (hidden(entry, hideEmptyFlags))
                        continue;
                    double offset = 0;
                    if (entry.perController)
                        offset = entry.controller == 2 ? -controllerRowOffset : controllerRowOffset;
                    auto height = [&](bool set) { return set ? row + offset : notANumber; };
                    QVector<QCPGraphData> &points = series[k];
                    if (firstTaken) {
                        points.append(QCPGraphData(x, notANumber));
                    } else if (heldFlag(entry.flagTiming, loggingFormat)) {
                        // Held flags change only on PPO2 samples. This sample's bit fills the span
                        // since the last PPO2 sample or the last point, whichever is later. For
                        // example, PPO2 samples at x = 10 and 20 with the bit set give points at
                        // 10+1e-10 and 20.
                        if (isPpo2) {
                            double segmentStart = lastPpo2X;
                            if (!points.isEmpty())
                                segmentStart = std::max(segmentStart, points.last().key);
                            const double h = height(flagBit(i, entry));
                            points.append(QCPGraphData(std::min(segmentStart + timeStep, x), h));
                            points.append(QCPGraphData(x, h));
                        }
                    } else {
                        // Edge flags step at every sample: a bit going from clear to set gives NaN
                        // at x and the row from x+1e-10.
                        points.append(QCPGraphData(x, height(flagBit(i - 1, entry))));
                        points.append(QCPGraphData(x + timeStep, height(flagBit(i, entry))));
                    }
                    if (!(entry.perController && entry.controller == 1))
                        row -= 1;
                    continue;
                }
                bool valueValid = false;
                const double value
                    = source.valueByTraceId(i, entry.traceId, plan.metric, &valueValid);
                if (valueValid && std::isfinite(value))
                    series[k].append(QCPGraphData(x, value));
                if (!inWindow || !std::isfinite(value))
                    continue;
                // Depth-axis entries and those without a value axis (index -1) go to maximumDepth;
                // no value range is kept for the flag axis, whose index equals valueAxisCount.
                if (entry.onDepthAxis || entry.axisIndex < 0) {
                    maximumDepth = std::max(maximumDepth, value);
                } else if (entry.axisIndex < valueAxisCount) {
                    out.axisMaximum[entry.axisIndex]
                        = std::max(out.axisMaximum[entry.axisIndex], value);
                    out.axisMinimum[entry.axisIndex]
                        = std::min(out.axisMinimum[entry.axisIndex], value);
                }
            }
        }
        if (isPpo2)
            lastPpo2X = source.sampleTime(i) - diveStart;
    }

    // Solenoid bars: one second long, ending at each firing's record.
    if (solenoidEntry[1] >= 0 && solenoidEntry[2] >= 0) {
        for (int controller = 1; controller <= 2; ++controller) {
            const int k = solenoidEntry[controller];
            const double rowHeight = solenoidRow[controller]
                + (controller == 1 ? controllerRowOffset : -controllerRowOffset);
            double previousStart = notCounted;
            const int count = source.solenoidCount(controller);
            QVector<QCPGraphData> &points = series[k];
            points.reserve(2 * count);
            for (int j = 0; j < count; ++j) {
                const double start = source.solenoidTime(controller, j) - 1;
                if (!std::isfinite(start) || !(start > previousStart))
                    continue;
                // A bar that does not touch the previous one gets a NaN just after that bar.
                // Records at 100 and 105 give bars 99..100 and 104..105, with a NaN at 100. The
                // first record always gets one, because previousStart starts at -1e9.
                if (start - previousStart > 1)
                    points.append(QCPGraphData(previousStart + 1 - diveStart, notANumber));
                const double h = source.solenoidFired(controller, j) ? rowHeight : notANumber;
                points.append(QCPGraphData(start - diveStart, h));
                points.append(QCPGraphData(start + 1 - timeStep - diveStart, h));
                previousStart = start;
            }
        }
    }

    out.sorted.resize(entryCount);
    for (int k = 0; k < entryCount; ++k) {
        const QVector<QCPGraphData> &points = series.at(k);
        // Starts under a second apart overlap: records at 100 and 100.5 give keys 99, 100-1e-10
        // and 99.5, which are not in order.
        out.sorted[k]
            = std::is_sorted(points.cbegin(), points.cend(), qcpLessThanSortKey<QCPGraphData>);
    }
    out.eventTimes = AlarmLayer::eventTimesOf(finalEntries, series);
    out.alarms = AlarmStates::fromSource(source, diveStart);
    return out;
}
