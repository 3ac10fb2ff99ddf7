/*
 * Turns a log summary into the summary page's display texts. Times go through minutesText as h:mm.
 * Measured values are written fixed-point with their unit symbol. When metric is false,
 * temperature and average depth are converted to imperial first.
 */
#include "diveview/summarytexts.h"

#include "core/depthunits.h"
#include "diveview/traceitem.h"
#include "logmodel/vyloginformation.h"

#include <QCoreApplication>

namespace {

constexpr int depthUnitType = 2;
constexpr int temperatureUnitType = 4;
constexpr int setpointUnitType = 6;

} // namespace

QString SummaryTexts::minutesText(int minutes)
{
    // Zero or negative minutes give an empty text rather than 0:00.
    if (minutes < 1)
        return QString();
    // Hours are neither padded nor capped, and minutes take two digits: 125 minutes gives 125 / 60
    // = 2 and 125 % 60 = 5, written "2:05 (hh:mm)".
    return QStringLiteral("%1:%2 (hh:mm)")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

SummaryTexts SummaryTexts::fromSummary(const VyLogInformation &s, bool metric)
{
    SummaryTexts texts;
    texts.totalTimeSwitchedOn = minutesText(s.m_totalTimeSwitchedOn);
    texts.totalDiveTime = minutesText(s.m_totalDiveTime);
    texts.elapsedOnTime = minutesText(s.m_elapsedOnTime);
    texts.atmPressure = QStringLiteral("%1 (mBar)").arg(s.m_atmosphericPressure, 0, 'f', 0);
    // Celsius to Fahrenheit: 20 becomes 20 × 1.8 + 32 = 68, written with one decimal.
    const double temperature = metric ? s.m_airTemperature : s.m_airTemperature * 1.8 + 32;
    texts.atmTemperature = QStringLiteral("%1 (%2)")
                               .arg(temperature, 0, 'f', 1)
                               .arg(unitSymbol(temperatureUnitType, metric, false));
    texts.peakSetpoint = QStringLiteral("%1 (%2)")
                             .arg(s.m_peakSetpoint, 0, 'f', 2)
                             .arg(unitSymbol(setpointUnitType, metric, false));
    // CNS and OTU are rounded to whole numbers, and both carry a percent sign.
    texts.peakCns = QString::number(s.m_peakCns, 'f', 0) + QStringLiteral(" (%)");
    texts.peakOtu = QString::number(s.m_peakOtu, 'f', 0) + QStringLiteral(" (%)");
    texts.surfaceInterval = s.m_surfaceIntervalText;
    // Average depth in feet uses the same sea-water factor as the data table's metresToFeet.
    const double depth
        = metric ? s.m_averageDepth : s.m_averageDepth * DepthUnits::SeaWaterFeetPerMetre;
    texts.averageDepth = QStringLiteral("%1 (%2)")
                             .arg(depth, 0, 'f', 1)
                             .arg(unitSymbol(depthUnitType, metric, false));
    texts.gfLowTitle = QCoreApplication::translate("MainWindow", "GF Low");
    // The gradient factors are written as whole numbers without a unit; only the low one gets a
    // translated title.
    texts.gfLow = QStringLiteral("%1").arg(s.m_gfLow, 0, 'f', 0);
    texts.gfHigh = QStringLiteral("%1").arg(s.m_gfHigh, 0, 'f', 0);
    return texts;
}
