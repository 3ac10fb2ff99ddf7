#pragma once

#include <QString>
#include <QStringList>

class LogDateTime;

// The text form of a ".ccl" log: header lines, the date-time text of a record line and the names
// of the record types. VyLog's static helpers of the same names forward here, so that the record
// decoders, the converter and the raw-record view share one definition.
namespace LogLineFormat {

// Record lines have one fixed length per layout; a line of any other length is ignored by the
// decoder of that layout.
constexpr int Format1LineLength = 34;
constexpr int Format23LineLength = 66;

// Format 1 writes a Power On only at the start of a four-row group of the log memory: the loader
// rejects a Power On off this boundary and the text save pads with filler rows to reach it.
constexpr int Format1PowerOnBoundary = 4;

enum HeaderLineKind {
    NotHeaderLine = 0,
    ProgramVersionLine = 1,
    DateLine = 2,
    TimeLine = 3,
};

// The kind of a header line (case-sensitive prefixes), or NotHeaderLine for a record line.
int headerLineKind(const QString &line);

// True for a line that is empty or white space only: no record, wherever it stands.
bool isBlankLine(const QString &line);

// The lines of a text log's bytes, decoded as UTF-8, split at each line feed, each without its
// line feed and one carriage return before it. The loader and the text save read alike.
QStringList textLines(const QByteArray &bytes);

// Reads six hex pairs (day, month, year - 2000, hour, minute, second); a missing or bad pair reads
// as 0. LogDateTime decides whether the result is valid.
void parseLineDateTime(const QString &text, LogDateTime &out);

// The same, reading the twelve characters at `position` of a line without copying them.
void parseLineDateTimeAt(const QString &line, int position, LogDateTime &out);

// The same for a date-time a unit may leave out, writing twelve zeros in its place (the end of
// the previous dive in the Start of Dive record of a unit's first dive): such a field clears
// `out` quietly, since nothing is wrong with it; any other text is read as above, and a date that
// does not exist is still reported.
void parseOptionalLineDateTimeAt(const QString &line, int position, LogDateTime &out);

// The program's name of a record type in a logging format (1, or 2 and 3 alike); empty when the
// type has no name in that format. The name of 0x13 ends in a blank.
QString recordTypeName(int recordType, int loggingFormat);

} // namespace LogLineFormat
