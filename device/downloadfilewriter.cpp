/*
 * Builds a record file in memory and writes it as one secured file. Each add call encodes one
 * record's payload with its format's own scrambling and appends it through append. append marks
 * the record AsStored, so the record file passes those bytes on unscrambled a second time. save
 * scrambles what remains, wraps the file's plain bytes in the secured container and writes the
 * result through SafeFileWriter. m_refused keeps the refusal from the latest save, which resets it
 * first.
 */
#include "device/downloadfilewriter.h"

#include "core/safefilewriter.h"
#include "core/securedcontainer.h"
#include "core/srdldatacomp.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"
#include "core/standardrecord.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

namespace {
// programId chooses between these two values by application name.
constexpr int OwnProgramId = 5;
constexpr int OtherProgramId = 3;
constexpr int VersionParts = 4;
} // namespace

DownloadFileWriter::DownloadFileWriter() = default;

DownloadFileWriter::~DownloadFileWriter() = default;

int DownloadFileWriter::programId()
{
    // This is a case-sensitive prefix test, so "vylumivane" gives 3.
    return QCoreApplication::applicationName().startsWith(QLatin1String("VyLumiVane"))
        ? OwnProgramId
        : OtherProgramId;
}

void DownloadFileWriter::programVersion(unsigned char version[4])
{
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    for (int i = 0; i < VersionParts; ++i)
        version[i]
            = parts.size() == VersionParts ? static_cast<unsigned char>(parts.at(i).toInt()) : 0;
}

void DownloadFileWriter::append(quint16 type, const QByteArray &payload)
{
    auto record = std::make_unique<StandardRecord>(type);
    record->SetPayload(reinterpret_cast<const unsigned char *>(payload.constData()),
                       int(payload.size()));
    // Scrambled here already: the writer must pass the bytes on as they are.
    record->setPayloadForm(StandardRecord::PayloadForm::AsStored);
    m_file.appendRecord(std::move(record));
}

void DownloadFileWriter::addHeader(const QDateTime &downloadStart,
                                   const unsigned char firmware[FirmwareLength],
                                   const unsigned char *logBookEntry)
{
    // The header records this program's id, its version, the download start and the display
    // firmware.
    SRFileHeader header(SRFileHeader::StandardKind);
    header.SetProgramId(programId());
    unsigned char version[VersionParts];
    programVersion(version);
    header.SetProgramVersion(version);
    header.SetDateTime(downloadStart);
    header.SetFirmwareVersion(firmware);
    // Without a log-book entry, the header carries no log record.
    if (logBookEntry)
        header.SetLogRecord(logBookEntry);
    append(StandardRecordTypeFileHeader, header.Data());
}

void DownloadFileWriter::addDiveData(const QByteArray &rows, int rowSize)
{
    SRDLDataComp data;
    // Each log byte is placed into the payload in turn before the payload is scrambled row by row.
    data.Allocate(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        data.SetPayloadByte(static_cast<unsigned char>(rows.at(i)), i);
    data.ScrambleRows(rowSize);
    append(StandardRecordTypeDiveLogData, data.Data());
}

void DownloadFileWriter::addMemoryBlock(quint8 deviceId, quint8 memoryKind, quint32 address,
                                        const unsigned char *bytes, int length)
{
    SRMemoryBlock block;
    block.Allocate(length);
    block.SetDeviceId(deviceId);
    block.SetMemoryKind(memoryKind);
    block.SetAddress(address);
    block.SetPayload(bytes, length);
    block.Scramble();
    append(StandardRecordTypeMemoryBlock, block.Data());
}

bool DownloadFileWriter::save(const QString &path, QString *error)
{
    // Cleared first so that refused() reports only this save, including one that fails before any
    // writing starts.
    m_refused = SafeFileWriter::Refusal::None;
    QString reason;
    QByteArray secured;
    bool saved = false;
    // If encoding or wrapping fails, save stops before SafeFileWriter is created, so nothing on
    // disk is touched.
    if (!m_file.ScrambleRecords(LogRowSize)
        || !SecuredContainer::wrap(m_file.plainBytes(), &secured)) {
        reason = QCoreApplication::translate("DownloadFileWriter", "Unable to encode data");
    } else {
        // A link or special file under the dive's name is refused, never followed: the folder
        // may hold names that a unit's text or somebody else placed there.
        SafeFileWriter writer(path);
        // Each step runs only after the one before it succeeds, and only commit puts the new bytes
        // under the file's name.
        saved = writer.open() && writer.write(secured) && writer.commit();
        if (!saved) {
            m_refused = writer.refusal();
            reason = writer.errorString();
            // The refusal and error text are read before cancel, so cancelling the failed write
            // cannot change what is reported.
            writer.cancel();
        }
    }
    // The error pointer is optional; the reason is given only when save fails and the caller asked
    // for it.
    if (!saved && error)
        *error = reason;
    return saved;
}

QString DownloadFileWriter::notSavedText(const QString &fileName, SafeFileWriter::Refusal refused)
{
    // A refusal gets SafeFileWriter's own wording, and any other failure gets the download's
    // generic skip message.
    return refused != SafeFileWriter::Refusal::None
        ? SafeFileWriter::refusedText(fileName, refused)
        : QCoreApplication::translate("WorkerC", "File %1 Unable to be opened, Skipped")
              .arg(fileName);
}
