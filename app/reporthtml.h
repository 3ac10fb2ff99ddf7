#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class VyLog;

// The HTML of the printed reports. Every value is escaped, so a note or a dive site that holds
// mark-up prints as the text the user typed, and line breaks in values print as line breaks.
namespace ReportHtml {

// A value as report HTML: escaped, with each line break turned into "<br>".
QString value(const QString &text);

// The data report of the log's current session: its summary, dive information and notes under
// the heading `heading`; empty when the log is not loaded or the session has no dive header.
QString dataReport(const VyLog &log, const QString &heading, bool metric);

// The log-book report: a heading with the owner's name and the number of rows, then one table
// row per entry of `rows` (four column texts each), in the order given.
QString logBookReport(const QString &ownerName, const QList<QStringList> &rows, bool metric);

} // namespace ReportHtml
