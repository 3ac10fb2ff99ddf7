#pragma once

#include "core/standardrecord.h"

#include <QString>

#include <memory>
#include <vector>

class SRFileHeader;
class SRDLDataUser;

// How a record file is loaded.
enum RecordFileMode : int {
    RecordFileModePlainLog = 0, // plain record file holding a log
    RecordFileModeUpload = 3, // secured update file with an upload header
    RecordFileModeSecuredLog = 4, // secured record file holding a log
};

// Loads a record file (plain or secured) into an ordered list of records, undoing the scrambling
// of log payloads, and saves such a list again. One object per load or save; it owns its records.
class RecordFile
{
    Q_DISABLE_COPY(RecordFile)

public:
    RecordFile();
    ~RecordFile();

    // Finds the records and checks each record's CRC and the whole file's in one pass over the
    // bytes: the whole-file CRC is combined from the records' own (Crc32Static::crc32Combine).
    bool Load(const QString &fileName, SRFileHeader &header, RecordFileMode mode);
    bool Save(const QString &fileName, int rowSize, bool anonymous, bool secured);
    bool CheckCRC32(const QString &fileName);
    bool CheckSHA256(const QString &fileName);
    bool ScrambleRecords(int rowSize);
    bool ReplaceUserDataRecord(const SRDLDataUser &userRecord);
    void Clear();

    QString ErrorText() const { return m_errorText; }
    // After a failed Save: a link or special file stood under the target name and was not
    // replaced; ErrorText() then says so.
    bool targetRefused() const { return m_targetRefused; }
    int RecordCount() const { return static_cast<int>(m_records.size()); }
    StandardRecord *RecordAt(int index) const;
    int LoggingFormat() const { return m_loggingFormat; }
    bool IsProgramOneHeader() const { return m_programOneHeader; }
    // After a failed Load: true when the file could not be read or failed its whole-file check.
    bool FileCheckFailed() const { return m_fileCheckFailed; }
    int UploadFileKind() const { return m_uploadFileKind; }
    bool UploadFlag() const { return m_uploadFlag; }

    // Adds a record at the end of the list (for writers that build a file from scratch).
    void appendRecord(std::unique_ptr<StandardRecord> record);
    // The plain record file of the records as they are now: the records back to back, then the
    // CRC-32 of all of them.
    QByteArray plainBytes() const;
    // Where Save writes for a file name.
    static QString saveTarget(const QString &fileName, bool anonymous);
    // The logging format that a header's firmware-version bytes select.
    static int loggingFormatOf(const SRFileHeader &header);

    // Where a record lies in the bytes of a plain record file.
    struct Frame
    {
        qint64 offset; // of its first byte
        qint64 length; // header, payload and CRC
        quint16 type;
        quint32 crc; // computed over its header and payload
    };

private:
    bool readWholeFile(const QString &fileName, QByteArray *data, const QString &openError);
    void takeRecords(QByteArray storage, const std::vector<Frame> &frames);
    void unscrambleLogRecords(SRFileHeader &header);

    int m_loggingFormat = 1;
    bool m_programOneHeader = false;
    int m_uploadFileKind = -1;
    bool m_uploadFlag = false;
    bool m_fileCheckFailed = false;
    bool m_targetRefused = false;
    QString m_errorText;
    std::vector<std::unique_ptr<StandardRecord>> m_records;
};
