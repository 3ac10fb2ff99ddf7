#pragma once

#include "core/recordfile.h"

#include <QString>

#include <QStringList>

class SRFileHeader;

// The kind of a ".ccl" file.
enum FileKind : int {
    FileKindUnknown = 0, // the test failed
    FileKindText = 1,
    FileKindBinary = 2, // plain record file
    FileKindSecured = 3, // record file in the secured container
};

// Receives the lines of a conversion in file order.
class LogLineSink
{
public:
    virtual ~LogLineSink();
    virtual void addLine(const QString &line) = 0;
    // A dive-log row: its bytes as upper-case hex pairs closed by their check pair.
    virtual void addRow(const unsigned char *bytes, int count) = 0;
    // How many more lines are coming at least, and how many bytes their rows hold (hints for
    // storage).
    virtual void expect(qsizetype lines, qsizetype rowBytes);
    // True when the sink keeps rows as their bytes and can take a dive log's rows together with
    // the storage they lie in (see takeRows).
    virtual bool takesRowStorage() const;
    // `rows` rows of `rowSize` bytes from `offset` in `storage`, handed over with the storage
    // itself, in place of as many addRow calls. Only called when takesRowStorage() is true.
    virtual void takeRows(QByteArray storage, qsizetype offset, int rows, int rowSize);
};

// Tells the kind of a log file from its first bytes, and turns a binary or secured log into the
// lines that a text log of the same dive holds.
class LogFileConverter
{
    Q_DISABLE_COPY(LogFileConverter)

public:
    LogFileConverter();
    ~LogFileConverter();

    FileKind DetectFileKind(const QString &fileName);
    bool Convert(const QString &fileName, QStringList &lines, int &loggingFormat,
                 SRFileHeader &header, RecordFileMode mode);
    // The same, handing the lines to `sink` as they are made.
    bool Convert(const QString &fileName, LogLineSink &sink, int &loggingFormat,
                 SRFileHeader &header, RecordFileMode mode);
    // After a failed Convert: true when the file could not be read or failed its whole-file
    // check (CRC-32 or SHA-256), false when it failed later.
    bool FileCheckFailed() const { return m_recordFile.FileCheckFailed(); }
    QString ErrorText() const { return m_errorText; }
    // After DetectFileKind gave FileKindUnknown: true when the file was refused unread (not a
    // regular file, or larger than any log), with ErrorText saying why.
    bool Refused() const { return m_refused; }

private:
    bool convertRecords(const QString &fileName, LogLineSink &sink, int &loggingFormat,
                        SRFileHeader &header, RecordFileMode mode);

    QString m_errorText;
    bool m_refused = false;
    RecordFile m_recordFile;
};
