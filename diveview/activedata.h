#ifndef VY_DIVEVIEW_ACTIVEDATA_H
#define VY_DIVEVIEW_ACTIVEDATA_H

#include <QString>

class ViewSource;

// The readouts of the active-data panel at a chart time: dive time, depth, ascent rate and gas.
namespace ActiveData {

struct Texts
{
    QString diveTime;
    QString depth;
    QString ascentRate;
    QString gas;
};

// The depth between two samples at session time t, from their whole-second times. The fraction
// is held to [0, 1]: a time before the first or after the second sample takes that sample's
// depth instead of running the line on.
double interpolatedDepth(double t, double timeA, double depthA, double timeB, double depthB);

// The mix part of a gas text: "100%O2", the air text, "32%Nx", "100%HE" or "18/45".
QString mixText(double hePercent, double o2Percent, const QString &airText);

// Fills `texts` for chart time x (session time x + timeOffset). False, with `texts` untouched,
// when a sample the readouts need is missing.
bool compute(const ViewSource &source, double x, double timeOffset, bool metric, Texts *texts);

} // namespace ActiveData

#endif // VY_DIVEVIEW_ACTIVEDATA_H
