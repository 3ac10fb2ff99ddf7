/*
 * Builds the HTML of two reports. The dive report takes the summary, the information and the notes
 * of the loaded log's current session, and the log-book report takes a table of dives. Every user
 * or log text goes through value(), which escapes it and turns line ends into breaks. Both reports
 * are made of tables, each opened by tableHeading() and closed by the caller. Labels are
 * translated in the window's context. The unit symbols come from unitSymbol() for the metric or
 * imperial choice, and depth uses feet and inches in imperial.
 */
#include "app/reporthtml.h"

#include "core/deviceids.h"
#include "diveview/formatdepthfeetinches.h"
#include "diveview/summarytexts.h"
#include "diveview/traceitem.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"

#include <QCoreApplication>

namespace {

// Unit types of the unit-symbol table.
constexpr int DepthUnit = 2;
constexpr int TemperatureUnit = 4;
constexpr int SetpointUnit = 6;
constexpr int PercentUnit = 11;
// The device whose unit option code decides whether the summary shows conservatism or the two
// gradient factors.
constexpr int OwnerDeviceId = DeviceIds::MonoDisplay;
// The display option codes that show the conservatism, or the two gradient factors.
constexpr int ConservatismOptionCode = 25;
constexpr int GradientFactorOptionCode = 43;
// Firmware from which the log records the absorbent in use.
constexpr int FirstAbsorbentFirmware = 3009022;

// The context is the window's, so these labels share its translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The value keeps a gap on its right as well: in the two-pair rows of the summary the next
// label follows it at once, and the widest value of its column would run into that label.
QString labelCell(const QString &label, const QString &value)
{
    return QStringLiteral("<td style=\"padding-right: 10px\"><b>") + ReportHtml::value(label)
        + QStringLiteral("</b></td><td style=\"padding-right: 20px\">") + ReportHtml::value(value)
        + QStringLiteral("</td>");
}

// One label and value pair alone on its row, for the rows whose right half stays empty.
QString labelRow(const QString &label, const QString &value)
{
    return QStringLiteral("<tr>") + labelCell(label, value) + QStringLiteral("</tr>");
}

// There are always four cells: value() gives an empty string for a missing cell, and any cells
// past the fourth are dropped. {"12", "date"} gives two filled cells and two empty ones.
QString logBookRow(const QStringList &cells)
{
    QString row = QStringLiteral("<tr>");
    for (int i = 0; i < 4; ++i)
        row += QStringLiteral("<td style=\"padding-right: 20px\">")
            + ReportHtml::value(cells.value(i)) + QStringLiteral("</td>");
    return row + QStringLiteral("</tr>");
}

// Opens a table and leaves it open; each caller appends the rows and closes it with "</table>".
QString tableHeading(const QString &title, int columns)
{
    return QStringLiteral("<table><tr><th style=\"text-align:left;\"colspan=\"%1\"><h3>%2</h3>"
                          "</th></tr>")
        .arg(columns)
        .arg(ReportHtml::value(title));
}

// Example: 23.456 with 1 decimal gives "23.5 (symbol)", with the symbol for the unit type.
QString withUnit(double number, int decimals, int unitType, bool metric)
{
    return QStringLiteral("%1 (%2)")
        .arg(number, 0, 'f', decimals)
        .arg(unitSymbol(unitType, metric, false));
}

QString absorbentText(int firmware, int code)
{
    // Older firmware does not record the absorbent, so the cell is left empty rather than guessed.
    if (firmware < FirstAbsorbentFirmware)
        return QString();
    switch (code) {
    case 0:
        return QStringLiteral("SOFNOLIME 797");
    case 1:
        return QStringLiteral("SODASORB 6-12");
    default:
        return QStringLiteral("Unknown Type");
    }
}

} // namespace

// Escaping comes first so that the inserted <br> tags are not escaped in turn. CRLF is replaced
// before LF, so "a<b\r\nc" becomes "a&lt;b<br>c" with one break and no stray carriage return.
QString ReportHtml::value(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

QString ReportHtml::dataReport(const VyLog &log, const QString &heading, bool metric)
{
    const VyLogSession *session = log.currentSession();
    // A log that is not loaded, or that has no session or no dive header, gives an empty report.
    if (!log.isLoaded() || !session || session->diveHeaders().isEmpty())
        return QString();
    const LogDiveHeader &header = *session->diveHeaders().first();
    const VyLogInformation &info = log.information();
    const int optionCode = log.memoryImage().unitOptionCode(OwnerDeviceId);
    const auto wholeNumber = [](double number) { return QString::number(number, 'f', 0); };

    QString rightLabel4;
    QString rightValue4;
    QString rightLabel5;
    QString rightValue5;
    // Any other option code leaves both right-hand pairs of rows four and five empty.
    if (optionCode == ConservatismOptionCode) {
        rightLabel4 = tr("Conservatism");
        rightValue4 = wholeNumber(info.m_conservatism);
    } else if (optionCode == GradientFactorOptionCode) {
        rightLabel4 = tr("GF Low");
        rightValue4 = wholeNumber(info.m_gfLow);
        rightLabel5 = tr("GF High");
        rightValue5 = wholeNumber(info.m_gfHigh);
    }
    // Fahrenheit for imperial: 20 degrees becomes 20 × 1.8 + 32 = 68.0.
    const double temperature = metric ? info.m_airTemperature : info.m_airTemperature * 1.8 + 32.0;
    // The imperial depth is formatted by formatDepthFeetInches rather than given a single unit
    // symbol.
    const QString maxDepth = metric ? withUnit(info.m_maxDepth, 1, DepthUnit, metric)
                                    : formatDepthFeetInches(info.m_maxDepth);

    // The heading is escaped like every other text put into the page.
    QString html = QStringLiteral("<h3>%1</h3>").arg(value(heading)) + QStringLiteral("<br>");
    html += tableHeading(tr("Summary"), 2);
    const auto row
        = [&html](const QString &l1, const QString &v1, const QString &l2, const QString &v2) {
              html += QStringLiteral("<tr>") + labelCell(l1, v1) + labelCell(l2, v2)
                  + QStringLiteral("</tr>");
          };
    const QString emptyRow = QStringLiteral("<tr></tr>");
    row(tr("Date"), header.startDateText(), tr("Atm. Pressure"),
        QStringLiteral("%1 (mBar)").arg(info.m_atmosphericPressure, 0, 'f', 1));
    row(tr("Time"), header.startTimeText(), tr("Atm. Temperature"),
        withUnit(temperature, 1, TemperatureUnit, metric));
    // The empty rows separate the summary into visual groups.
    html += emptyRow;
    row(tr("Dive Time"), info.m_diveTimeText, tr("Absorbent Type"),
        absorbentText(log.firmwareVersion(), info.m_absorbentType));
    row(tr("Max Depth"), maxDepth, rightLabel4, rightValue4);
    row(tr("Dive Number"), QString::number(log.diveNumber()), rightLabel5, rightValue5);
    html += labelRow(tr("Surface Interval"), info.m_surfaceIntervalText);
    html += emptyRow;
    row(QStringLiteral("Total Time Switched On"),
        SummaryTexts::minutesText(info.m_totalTimeSwitchedOn), tr("Peak CNS"),
        withUnit(info.m_peakCns, 0, PercentUnit, metric));
    row(QStringLiteral("Total Dive Time"), SummaryTexts::minutesText(info.m_totalDiveTime),
        tr("Peak OTU"), withUnit(info.m_peakOtu, 0, PercentUnit, metric));
    row(QStringLiteral("Elapsed On Time"), SummaryTexts::minutesText(info.m_elapsedOnTime),
        tr("Peak Setpoint"),
        QStringLiteral("%1 (%2)")
            .arg(QString::number(info.m_peakSetpoint))
            .arg(unitSymbol(SetpointUnit, metric, false)));
    html += QStringLiteral("</table>") + QStringLiteral("<br>");

    html += tableHeading(tr("Information"), 2);
    // QT_TRANSLATE_NOOP only marks the labels for extraction; they are translated when each row is
    // added.
    const std::pair<const char *, QString> information[] = {
        {QT_TRANSLATE_NOOP("MainWindow", "Location"), info.location()},
        {QT_TRANSLATE_NOOP("MainWindow", "Dive Site"), info.diveSite()},
        {QT_TRANSLATE_NOOP("MainWindow", "Visibility"), info.visibility()},
        {QT_TRANSLATE_NOOP("MainWindow", "Partner"), info.partner()},
        {QT_TRANSLATE_NOOP("MainWindow", "Dive Boat"), info.diveBoat()},
        {QT_TRANSLATE_NOOP("MainWindow", "Dive Number"), info.diveNumber()},
        {QT_TRANSLATE_NOOP("MainWindow", "Lat / Long"), info.latLongText()},
        {QT_TRANSLATE_NOOP("MainWindow", "Weather"), info.weatherText()},
        {QT_TRANSLATE_NOOP("MainWindow", "Wind Direction"), info.windDirectionText()},
        {QT_TRANSLATE_NOOP("MainWindow", "Wind Speed"), info.windSpeedText()},
        {QT_TRANSLATE_NOOP("MainWindow", "Sea State"), info.seaStateText()},
        {QT_TRANSLATE_NOOP("MainWindow", "Dive Type"), info.diveTypeText()},
    };
    for (const auto &[label, text] : information)
        html += labelRow(tr(label), text);
    html += QStringLiteral("</table>");

    html += tableHeading(tr("Notes"), 1);
    // The notes fill one cell, and their line ends become breaks through value().
    html += QStringLiteral("<tr>\n<td>") + value(info.notes()) + QStringLiteral("</td>\n</tr>")
        + QStringLiteral("</table>");
    return html;
}

QString ReportHtml::logBookReport(const QString &ownerName, const QList<QStringList> &rows,
                                  bool metric)
{
    // The count is the number of rows passed in: three rows give "… - 3 Dives".
    QString html = QStringLiteral("<h3>%1 - ").arg(value(ownerName)) + tr("Log Book")
        + QStringLiteral(" - %1 ").arg(rows.size()) + tr("Dives") + QStringLiteral("</h3>");
    html += QStringLiteral("<table>");
    // The depth column's heading carries the unit symbol for the chosen system.
    html += logBookRow({tr("Dive Number"), tr("Date - Time"), tr("Duration (hh:mm:ss)"),
                        tr("Max Depth (%1)").arg(unitSymbol(DepthUnit, metric, false))});
    for (const QStringList &cells : rows)
        html += logBookRow(cells);
    return html + QStringLiteral("</table>");
}
