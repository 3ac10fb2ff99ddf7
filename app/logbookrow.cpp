#include "app/logbookrow.h"

#include "core/helpers.h"
#include "logmodel/logbookentry.h"
#include "logmodel/logmemoryimage.h"

#include <QTimeZone>

namespace {

constexpr double FeetPerMetre = 3.2568;
constexpr double UnknownValue = -1.0;
constexpr double UnknownTolerance = 0.001;

} // namespace

LogBookRow LogBookRow::fromEntry(int diveNumber, const QDateTime &start, int durationSeconds,
                                 double maxDepth, bool metric)
{
    LogBookRow row;
    row.diveNumber = uint(diveNumber);
    row.texts[0] = QString::number(row.diveNumber);
    row.startSeconds = start.toSecsSinceEpoch();
    row.texts[1] = start.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss"));
    row.durationSeconds = uint(durationSeconds);
    row.durationKnown = durationSeconds != -1;
    if (row.durationKnown) {
        // A duration of a day or more wraps, as the handset's own display does.
        row.texts[2] = QDateTime::fromSecsSinceEpoch(durationSeconds, QTimeZone::utc())
                           .toString(QStringLiteral("hh:mm:ss"));
    }
    if (!ApproxEqual(maxDepth, UnknownValue, UnknownTolerance)) {
        row.depthKnown = true;
        row.shownDepth = metric ? maxDepth : maxDepth * FeetPerMetre;
        row.texts[3] = QStringLiteral("%1").arg(row.shownDepth, 0, 'f', 1);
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
