#ifndef VY_DIVEVIEW_SUMMARYTEXTS_H
#define VY_DIVEVIEW_SUMMARYTEXTS_H

#include <QString>

class VyLogInformation;

// The summary page's texts for the session on show.
struct SummaryTexts
{
    QString totalTimeSwitchedOn;
    QString totalDiveTime;
    QString elapsedOnTime;
    QString atmPressure;
    QString atmTemperature;
    QString peakSetpoint;
    QString peakCns;
    QString peakOtu;
    QString surfaceInterval;
    QString averageDepth;
    QString gfLowTitle;
    QString gfLow;
    QString gfHigh;

    static SummaryTexts fromSummary(const VyLogInformation &summary, bool metric);
    // "h:mm (hh:mm)" of whole minutes; empty below one minute.
    static QString minutesText(int minutes);
};

#endif // VY_DIVEVIEW_SUMMARYTEXTS_H
