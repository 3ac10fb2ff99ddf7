#pragma once

#include "logmodel/controllerlogcsv.h"
#include "logmodel/controllerlogrecord.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class VyLog;

// The controller logging view's records: a controller's circular logging area read slot by slot
// into decoded records, the dates given to records that carry none, the order in which the view
// lists them and the texts of their rows.
namespace ControllerLogRows {

using Records = std::vector<std::unique_ptr<ControllerLogRecord>>;

// A record is dated from its anchor only while it follows the previous dated record by less
// than this many seconds.
constexpr double ChainGapSeconds = 12.0;

// The kinds the view names; every other kind is "Undefined" to its filter.
const QList<int> &knownKinds();

// Whether the log's firmware writes the controllers' logs: loaded, and at least the first
// version that does on its display (colour or mono).
bool passesGate(const VyLog *log);

// One record per 16 bytes below `size` (bytes at or beyond it read as 0), decoded.
Records readArea(int size, const ControllerLogCsv::ByteReader &byteAt, int loggingFormat);

// Dates the records that carry no date from the nearest time-stamped record before them (in
// formats 1 and 2; the slots before the first Start of Dive continue the chain left by the last
// slot, as the area is circular). Returns the index of the first Start of Dive, -1 when none.
int reconstructDateTimes(Records &records, int loggingFormat);

// The indices in listing order: from the first Start of Dive round to the slot before it when
// `unwrap` is set and there is one, else from 0.
QList<int> listingOrder(int count, int firstStart, bool unwrap);

// The cells of a record's row: Slot, FRC, Record, Data (only with `showData`), Dive Number,
// Date / Time, Sensor 1-3, O2 Avg, Battery 1-2 and the five flag bytes.
QStringList rowTexts(const ControllerLogRecord &record, bool showData);

// The column titles; the trees' header says "Record" where the copy and the CSV say
// "Record ID".
QStringList columnTitles(bool showData, const QString &recordTitle);

} // namespace ControllerLogRows
