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
    QString ErrorText() const { return m_errorText; }

private:
    QString m_errorText;
    RecordFile m_recordFile;
};
