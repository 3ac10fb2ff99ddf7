/*
 * Builds the texts shown for a point on a dive trace: its time, its depth and ascent rate, and its
 * gas. Compute finds the sample at the point's time and the one after, then searches outwards from
 * them for the nearest samples that a PPO2 record made. Depth and rate come from those two
 * samples, interpolated by interpolatedDepth, and the gas text is built from the sample at the
 * point with mixText.
 */
#include "diveview/activedata.h"

#include "core/depthunits.h"
#include "core/helpers.h"
#include "diveview/traceitem.h"
#include "diveview/viewsample.h"
#include "diveview/windowtext.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace ActiveData {

namespace {

// Tolerance for the IsClose comparisons of depths, whole-second times and gas percentages.
constexpr double closeEnough = 0.001;
// Unit-type codes passed to unitSymbol for the depth and rate texts.
constexpr int depthUnitType = 2;
constexpr int rateUnitType = 3;

// From `from` towards the end given by `step`, the first sample a PPO2 record made; `fallback`
// when none is.
bool findPpo2Sample(const ViewSource &source, int from, int step, int fallback, ViewSample *out)
{
    const int count = source.sampleCount();
    // The loop stops at either end of the samples; when it finds no PPO2 sample, the sample at
    // fallback is returned instead.
    for (int k = from; k >= 0 && k < count; k += step) {
        ViewSample candidate;
        if (source.sampleAt(k, &candidate) && candidate.ppo2Record) {
            *out = candidate;
            return true;
        }
    }
    return source.sampleAt(fallback, out);
}

} // namespace

double interpolatedDepth(double t, double timeA, double depthA, double timeB, double depthB)
{
    // Times are cut to whole seconds; two samples in the same second give depthA, which avoids a
    // division by zero.
    const double ta = std::trunc(timeA);
    const double tb = std::trunc(timeB);
    if (IsClose(ta, tb, closeEnough))
        return depthA;
    // Clamped to the two samples: with samples at 10 s and 20 s at depths 5 and 15, t 12.5 gives
    // 0.25 and depth 7.5.
    const double fraction = std::clamp((t - ta) / (tb - ta), 0.0, 1.0);
    return depthA + fraction * (depthB - depthA);
}

// With no helium, 32% oxygen gives "32%Nx" and 21% gives the air text; 21% oxygen with 35% helium
// gives "21/35".
QString mixText(double hePercent, double o2Percent, const QString &airText)
{
    if (IsClose(hePercent, 0, closeEnough)) {
        if (IsClose(o2Percent, 100, closeEnough))
            return QStringLiteral("100%O2");
        if (IsClose(o2Percent, 21, closeEnough))
            return airText;
        return QStringLiteral("%1%Nx").arg(o2Percent, 0, 'f', 0);
    }
    if (IsClose(hePercent, 100, closeEnough))
        return QStringLiteral("100%HE");
    return QStringLiteral("%1/%2").arg(o2Percent, 0, 'f', 0).arg(hePercent, 0, 'f', 0);
}

bool compute(const ViewSource &source, double x, double timeOffset, bool metric, Texts *texts)
{
    const int count = source.sampleCount();
    if (count <= 0)
        return false;
    // Samples are found by the offset time, while the dive time shown uses x alone.
    const double t = x + timeOffset;
    const int i = source.sampleIndexAtTime(t);
    const int j = std::min(i + 1, count - 1);
    ViewSample s;
    ViewSample next;
    ViewSample p;
    ViewSample n;
    if (!source.sampleAt(i, &s) || !source.sampleAt(j, &next)
        || !findPpo2Sample(source, i, -1, 0, &p) || !findPpo2Sample(source, j, 1, count - 1, &n))
        return false;

    texts->diveTime = DurationText(x, 0);

    const double tp = std::trunc(p.time);
    const double tn = std::trunc(n.time);
    // Equal depths, or both samples in the same second, count as still: the depth is p's and the
    // rate is 0.
    const bool still = IsClose(p.depth, n.depth, closeEnough) || IsClose(tp, tn, closeEnough);
    const double depth = still ? p.depth : interpolatedDepth(t, p.time, p.depth, n.time, n.depth);
    const double factor = metric ? 1.0 : DepthUnits::LengthFeetPerMetre;
    texts->depth = QStringLiteral("%1 (%2)")
                       .arg(depth * factor, 0, 'f', 1)
                       .arg(unitSymbol(depthUnitType, metric, false));

    // Positive on an ascent: from 20 m at 100 s to 18 m at 110 s, the rate is 2 / 10 * 60 = 12 per
    // minute.
    const double rate = still ? 0.0 : (p.depth - n.depth) / (tn - tp) * 60;
    texts->ascentRate = QStringLiteral("%1 (%2)")
                            .arg(rate * factor, 0, 'f', 1)
                            .arg(unitSymbol(rateUnitType, metric, false));

    // A match adds the diluent's number counted from 1, padded to two places; -1 adds nothing.
    const int diluent = source.findDiluent(int(s.gasO2), int(s.gasHe));
    QString gas = s.openCircuit ? windowText(QT_TRANSLATE_NOOP("MainWindow", "GAS"))
                                : windowText(QT_TRANSLATE_NOOP("MainWindow", "DIL"));
    if (diluent != -1)
        gas += QStringLiteral("%1").arg(diluent + 1, 2);
    gas += QLatin1Char(' ')
        + mixText(s.gasHe, s.gasO2, windowText(QT_TRANSLATE_NOOP("MainWindow", "AIR")));
    texts->gas = gas;
    return true;
}

} // namespace ActiveData
