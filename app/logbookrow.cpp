#include "app/logbookrow.h"

#include "core/depthunits.h"
#include "core/helpers.h"
#include "logmodel/logbookentry.h"
#include "logmodel/logmemoryimage.h"

namespace {

constexpr double UnknownValue = -1.0;
constexpr double UnknownTolerance = 0.001;
constexpr int SecondsPerDay = 86400;
constexpr int LargestFourDigitYear = 9999;

void appendDigits(QString &text, int value, int width)
{
    QChar digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    text.append(digits, width);
}

// "hh:mm:ss" of a time of day, as QTime::toString writes it.
void appendClock(QString &text, int hour, int minute, int second)
{
    appendDigits(text, hour, 2);
    text.append(QLatin1Char(':'));
    appendDigits(text, minute, 2);
    text.append(QLatin1Char(':'));
    appendDigits(text, second, 2);
}

// The start as "dd/MM/yyyy - hh:mm:ss". A full log book has thousands of rows, and Qt's formatter
// reads the format and works out the local time again for each; the fields of a valid date of
// four-digit year are written here digit by digit, which gives the same text.
QString startText(const QDateTime &start)
{
    const QDate date = start.isValid() ? start.date() : QDate();
    const QTime time = start.time();
    if (!date.isValid() || date.year() < 0 || date.year() > LargestFourDigitYear)
        return start.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss"));
    QString text;
    text.reserve(21);
    appendDigits(text, date.day(), 2);
    text.append(QLatin1Char('/'));
    appendDigits(text, date.month(), 2);
    text.append(QLatin1Char('/'));
    appendDigits(text, date.year(), 4);
    text.append(QLatin1String(" - "));
    appendClock(text, time.hour(), time.minute(), time.second());
    return text;
}

// A duration as the time of day it would be that long after midnight: a day or more wraps, as
// the handset's own display does.
QString durationText(int seconds)
{
    const int ofDay = ((seconds % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    QString text;
    text.reserve(8);
    appendClock(text, ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    return text;
}

} // namespace

LogBookRow LogBookRow::fromEntry(int diveNumber, const QDateTime &start, int durationSeconds,
                                 double maxDepth, bool metric)
{
    LogBookRow row;
    row.diveNumber = uint(diveNumber);
    row.texts[0] = QString::number(row.diveNumber);
    row.startSeconds = start.toSecsSinceEpoch();
    row.texts[1] = startText(start);
    row.durationSeconds = uint(durationSeconds);
    row.durationKnown = durationSeconds != -1;
    if (row.durationKnown)
        row.texts[2] = durationText(durationSeconds);
    if (!ApproxEqual(maxDepth, UnknownValue, UnknownTolerance)) {
        row.depthKnown = true;
        row.shownDepth = metric ? maxDepth : maxDepth * DepthUnits::SeaWaterFeetPerMetre;
        row.texts[3] = QString::number(row.shownDepth, 'f', 1);
    }
    return row;
}

bool LogBookRow::hasLogBook(const LogMemoryImage &image)
{
    // The first layout sits in the colour display's log-book copy or in the mono display's
    // EEPROM, the second in the colour display's profile memory.
    if (image.logBookCapacity() == LogBookLayout::Layout1Capacity)
        return image.isLoaded(ColourLogBook) || image.isLoaded(DisplayEeprom);
    return image.isLoaded(ColourProfileLogBook);
}

QVector<LogBookRow> LogBookRow::readAll(const LogMemoryImage &image, bool metric)
{
    QVector<LogBookRow> rows;
    // Without the memory every slot is unused: 2,048 of them need not be decoded to say so.
    if (!hasLogBook(image))
        return rows;
    const int capacity = image.logBookCapacity();
    LogBookEntry entry;
    for (int i = 0; i < capacity; ++i) {
        entry = LogBookEntry();
        if (image.logBookEntry(i, entry))
            rows.append(fromEntry(entry.diveNumber, entry.startDateTime, entry.durationSeconds,
                                  entry.maxDepth, metric));
    }
    return rows;
}
