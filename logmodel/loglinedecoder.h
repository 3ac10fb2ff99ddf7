#pragma once

#include <QString>

// The readable columns of one log line, as the raw record view lists them: the time stamp (the
// line's free-running counter in seconds), the record name and the decoded fields. Each is a pure
// function of the line text and the log's logging format (1, 2 or 3; below 2 reads as format 1,
// 3 and above as format 3). None of them fails: a line too short for a column, a type without a
// name or layout, or fields that are not hex give an empty text or the fallback value of the
// field. Texts never depend on the user's locale. VyLog offers the same as members that pass
// its own logging format.
namespace LogLineDecoder {

// Characters 0-1 as a hex number; 0 when they are not hex (such a line counts as Power On).
int recordType(const QString &line);

// The name of a record type in a logging format, or an empty text when it has none.
QString recordTypeName(int recordType, int loggingFormat);

// The record column: the name of the line's type; empty for a line shorter than 2 characters.
QString recordColumn(const QString &line, int loggingFormat);

// The time-stamp column: " <seconds with one decimal> ", or empty for format-1 logs, lines
// shorter than 14 characters and records without a counter (Log Record, types from 128 up).
QString frcColumn(const QString &line, int loggingFormat);

// The decode column: the record's fields with their labels; empty when the line has no layout,
// as for every type from 128 up (the dive information, gas and memory lines), which the record
// column names all the same, and for a format-2 or format-3 line shorter than a whole record.
// The battery fuel gauge's fields are read as written by firmware that logs them most
// significant byte first.
QString decode(const QString &line, int loggingFormat);
// The same for a log written by `firmwareVersion` (major * 1000000 + minor * 1000 + patch):
// the fuel gauge's fields are read in the byte order that firmware logs them in.
QString decode(const QString &line, int loggingFormat, int firmwareVersion);

} // namespace LogLineDecoder
