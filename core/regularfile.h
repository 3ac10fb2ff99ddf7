#pragma once

#include <QIODevice>
#include <QtGlobal>

class QByteArray;
class QFile;
class QString;

// Opens and reads a file whose path a user or a unit can name (a log, an update file, a download
// history, a UDDF document), where a pipe, a device or an endless file may stand under the name:
// - what stands under the name (a link is followed to what it names) is looked at before it is
//   opened: a pipe, a device (/dev/zero reads for ever; opening a serial port's device sets its
//   lines) and a file larger than the bound are refused without being opened, and a folder is not
//   opened either;
// - a file that passes is opened once, without waiting for a pipe's writer and without becoming
//   anybody's controlling terminal, and checked again as opened, so nothing put under the name
//   between the look and the open gets through;
// - only a regular file of at most the given size is kept open or read.
namespace RegularFile {

// The largest log file there can be, and far more than an update file holds. The largest memory
// a log copies is the colour display's 32 MiB log ring; written out as text, two hex digits a
// byte with a check pair and a line end per 32-byte row, that is under 70 MiB, and a log's
// header and memory-image lines add little to it. A file beyond this bound is no log: reading it
// whole would only take the worker's memory.
constexpr qint64 MaxLogBytes = qint64(256) * 1024 * 1024;

enum class Outcome { Read, OpenFailed, NotRegular, TooLarge, ReadFailed };

// Opens `path` for reading into `file` when it is a regular file of at most `maxBytes`; `mode`
// may add QIODevice::Text. On OpenFailed, `errorText` (when given) receives the system's
// description of why, the text a plain QFile::open gives in its errorString().
Outcome open(const QString &path, qint64 maxBytes, QFile *file,
             QIODevice::OpenMode mode = QIODevice::ReadOnly, QString *errorText = nullptr);

// Reads the whole of a file that open() accepts into `bytes`; one that grows past `maxBytes`
// while it is read gives TooLarge. `bytes` is left alone unless the result is Read.
Outcome readAll(const QString &path, qint64 maxBytes, QByteArray *bytes);

// The message for a refused file (NotRegular, TooLarge); empty for the other outcomes.
QString refusedText(Outcome outcome, qint64 maxBytes);

} // namespace RegularFile
