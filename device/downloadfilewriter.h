#pragma once

#include "core/recordfile.h"
#include "core/safefilewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Builds the secured record files that downloads write (the dive logs ".ccl" and the memory image
// ".ccx"): a standard file header, the dive's log rows and memory blocks, each scrambled as the
// record formats ask, then sealed in the secured container and written through SafeFileWriter,
// which replaces only a regular file, and only once the whole file is on disk.
class DownloadFileWriter
{
public:
    static constexpr int FirmwareLength = 4;
    static constexpr int LogRowSize = 32;

    DownloadFileWriter();
    ~DownloadFileWriter();
    DownloadFileWriter(const DownloadFileWriter &) = delete;
    DownloadFileWriter &operator=(const DownloadFileWriter &) = delete;

    // The standard header: program id and version of this program, the download's start (left
    // erased when not valid), the display's firmware version, and the dive's log-book entry (32
    // bytes) or none.
    void addHeader(const QDateTime &downloadStart, const unsigned char firmware[FirmwareLength],
                   const unsigned char *logBookEntry = nullptr);
    // The dive's log rows, scrambled by rows of `rowSize` bytes under a new seed (32 for the
    // second logging generation, 16 for the first).
    void addDiveData(const QByteArray &rows, int rowSize = LogRowSize);
    // One stretch of device memory, scrambled under a new seed.
    void addMemoryBlock(quint8 deviceId, quint8 memoryKind, quint32 address,
                        const unsigned char *bytes, int length);

    // Writes the secured file; false, with the reason in *error and the old file untouched, when
    // the file cannot be written completely, or when a link or other non-regular file, or a file
    // the user made read-only, stands under the name (refused(), nothing written anywhere).
    bool save(const QString &path, QString *error = nullptr);
    // Why the last save() left what stood under its name alone, if it was refused.
    SafeFileWriter::Refusal refused() const { return m_refused; }

    // The download's message for a file it did not save: the refusal of a link or special file,
    // or of a write-protected file, else "File %1 Unable to be opened, Skipped".
    static QString notSavedText(const QString &fileName, SafeFileWriter::Refusal refused);

    // 5 when the application name begins with "VyLumiVane", else 3.
    static int programId();
    // The four numbers of a four-part application version, else zeros.
    static void programVersion(unsigned char version[4]);

private:
    void append(quint16 type, const QByteArray &payload);

    RecordFile m_file;
    SafeFileWriter::Refusal m_refused = SafeFileWriter::Refusal::None;
};
