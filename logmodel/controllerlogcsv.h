#pragma once

#include <QString>

#include <functional>

class LogMemoryImage;

// The CSV export of both controllers' logging memories, for service staff: per controller a
// title line, a header line and one line per 16-byte record with its raw bytes and decoded
// values. Records are read with the layout of the log's logging format; dates count on from the
// last start-of-dive or resynch record (from 1 January 2017 before the first).
namespace ControllerLogCsv {

// Reads byte `position` of a logging memory; 0 outside it.
using ByteReader = std::function<quint8(int position)>;

// The log's folder, "/", its name without the last suffix, "-ControllerLogs.csv".
QString fileName(const QString &logFileName);

// The "Record ID, FRC" header line (without line end).
QString headerLine();

// One section: the title line, the header line and one line per record at byte offsets 0, 16,
// ... below size (bytes beyond the memory read as 0); every line ends with a line feed.
QString sectionText(const QString &title, int size, const ByteReader &byteAt, int loggingFormat);

// Both sections: "Controller 1" then "Controller 2". A controller whose memory the image lacks
// still gets its full section, of zero records.
QString text(const LogMemoryImage &image, int loggingFormat);

// Writes text() to csvPath whole or not at all (SafeFileWriter): true only when every byte was
// written and the file committed; on failure an existing file keeps its old content, and a link
// or special file under the path is refused. The reason of a failure goes to errorText.
bool write(const LogMemoryImage &image, int loggingFormat, const QString &csvPath,
           QString *errorText = nullptr);

} // namespace ControllerLogCsv
