#include "core/recordfile.h"

#include "core/firmwareversions.h"
#include "core/hashhelper.h"
#include "core/helpers.h"
#include "core/securedcontainer.h"
#include "core/srdldatacomp.h"
#include "core/srdldatauser.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

constexpr int OpenAttempts = 10;
constexpr int TrailerLength = 4;
constexpr int FirmwareBytes = 4;
constexpr int ProgramOneId = 1;

const char CheckCrcOpenError[] = "CheckCRC32 Unable to open source file";
const char CheckShaOpenError[] = "CheckSHA256 Unable to open source file";
const char ShortReadError[] = "Unable to read full file contents";
const char CrcMismatchError[] = "crc32 mismatch";
const char CrcTooShortError[] = "File too small, at least four bytes required for CRC32 check";
const char CrcCheckFailedPrefix[] = "Binary file load inital CRC32 check failed - ";
const char ShaCheckFailedPrefix[] = "Secured file load initial SHA256 check failed - ";
const char ChecksumFailureError[] = "Standard Records Checksum failure";
const char NoRecordHeaderError[] = "File to small, at least six bytes required for record header";
const char NoRecordDataError[]
    = "File to small, insufficient data for a standard record plus checksum";
const char InvalidRecordError[] = "Invalid record, continuing";
const char EncodeError[] = "Unable to encode data";
const char OpenTargetError[] = "Unable to open target file";
const char WriteTargetError[] = "Unable to write target file";

quint32 crc32Of(const char *data, qsizetype length)
{
    HashHelper hash;
    hash.SetAlgorithm(HashHelper::AlgorithmCrc32);
    hash.SetInputKind(HashHelper::InputBuffer);
    hash.SetData(data, static_cast<int>(length));
    return hash.Crc32();
}

quint32 trailerOf(const QByteArray &data)
{
    return GetU32BE(reinterpret_cast<const unsigned char *>(data.constData()) + data.size()
                    - TrailerLength);
}

// The whole-file CRC check: the trailer must match, except that a stored 0 passes unchecked.
// `computed`, when given, receives the CRC of the data before the trailer (left alone when the
// check needed none).
bool checkCrc32Data(const QByteArray &data, QString *error,
                    std::optional<quint32> *computed = nullptr)
{
    if (data.size() < TrailerLength) {
        *error = QLatin1String(CrcTooShortError);
        return false;
    }
    const quint32 stored = trailerOf(data);
    if (stored == 0)
        return true;
    const quint32 crc = crc32Of(data.constData(), data.size() - TrailerLength);
    if (computed)
        *computed = crc;
    if (stored != crc) {
        *error = QLatin1String(CrcMismatchError);
        return false;
    }
    return true;
}

// Firmware version byte in binary-coded decimal; 0 when a digit is not decimal.
int bcdValue(unsigned char byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high <= 9 && low <= 9 ? high * 10 + low : 0;
}

} // namespace

RecordFile::RecordFile() = default;

RecordFile::~RecordFile() = default;

void RecordFile::Clear()
{
    m_records.clear();
}

StandardRecord *RecordFile::RecordAt(int index) const
{
    if (index < 0 || index >= RecordCount())
        return nullptr;
    return m_records[index].get();
}

void RecordFile::appendRecord(std::unique_ptr<StandardRecord> record)
{
    if (record)
        m_records.push_back(std::move(record));
}

bool RecordFile::readWholeFile(const QString &fileName, QByteArray *data, const QString &openError)
{
    QFile file(fileName);
    bool opened = false;
    // The file may be held briefly by whoever just wrote it: try again at once a few times.
    for (int attempt = 0; attempt < OpenAttempts && !opened; ++attempt)
        opened = file.open(QIODevice::ReadOnly);
    if (!opened) {
        m_errorText = openError;
        return false;
    }
    // Read no more than the size the file reports, so a device or pipe named as a file cannot
    // make the read run on without end.
    const qint64 size = file.size();
    *data = file.read(size);
    file.close();
    if (data->size() < size) {
        m_errorText = QLatin1String(ShortReadError);
        return false;
    }
    return true;
}

bool RecordFile::CheckCRC32(const QString &fileName)
{
    QByteArray data;
    if (!readWholeFile(fileName, &data, QLatin1String(CheckCrcOpenError)))
        return false;
    return checkCrc32Data(data, &m_errorText);
}

bool RecordFile::CheckSHA256(const QString &fileName)
{
    QByteArray data;
    if (!readWholeFile(fileName, &data, QLatin1String(CheckShaOpenError)))
        return false;
    return SecuredContainer::checkDigest(data, &m_errorText);
}

int RecordFile::loggingFormatOf(const SRFileHeader &header)
{
    unsigned char firmware[FirmwareBytes];
    header.GetFirmwareVersion(firmware);
    if (firmware[0] == 0xFF && firmware[1] == 0xFF && firmware[2] == 0xFF && firmware[3] == 0xFF)
        return 1;
    const int version
        = bcdValue(firmware[1]) * 1000000 + bcdValue(firmware[2]) * 1000 + bcdValue(firmware[3]);
    if (version >= FirmwareVersions::LoggingFormat3From)
        return 3;
    if (version >= FirmwareVersions::LoggingFormat2From)
        return 2;
    return 1;
}

bool RecordFile::Load(const QString &fileName, SRFileHeader &header, RecordFileMode mode)
{
    const bool secured = mode == RecordFileModeUpload || mode == RecordFileModeSecuredLog;

    // The checks run on the very bytes that are then parsed, so a file that changes between the
    // check and the parse cannot slip past the check.
    QByteArray file;
    bool checked = false;
    // A plain file's CRC, once computed by the check, serves the record check below as well.
    std::optional<quint32> plainCrc;
    m_fileCheckFailed = true;
    if (secured) {
        checked = readWholeFile(fileName, &file, QLatin1String(CheckShaOpenError))
            && SecuredContainer::checkDigest(file, &m_errorText);
        if (!checked)
            m_errorText = QLatin1String(ShaCheckFailedPrefix) + m_errorText;
    } else {
        checked = readWholeFile(fileName, &file, QLatin1String(CheckCrcOpenError))
            && checkCrc32Data(file, &m_errorText, &plainCrc);
        if (!checked)
            m_errorText = QLatin1String(CrcCheckFailedPrefix) + m_errorText;
    }
    if (!checked)
        return false;
    m_fileCheckFailed = false;

    Clear();

    QByteArray plain;
    if (secured) {
        plain.swap(file);
        if (!SecuredContainer::unwrapInPlace(&plain)) {
            m_errorText = QLatin1String(ChecksumFailureError);
            return false;
        }
    } else {
        plain.swap(file);
    }

    const auto recordsCrc = [&plain, &plainCrc] {
        return plainCrc ? *plainCrc : crc32Of(plain.constData(), plain.size() - TrailerLength);
    };
    if (plain.size() < TrailerLength || trailerOf(plain) != recordsCrc()) {
        m_errorText = QLatin1String(ChecksumFailureError);
        return false;
    }
    plain.chop(TrailerLength);

    if (!parseRecords(plain))
        return false;

    switch (mode) {
    case RecordFileModeUpload: {
        m_uploadFileKind = -1;
        bool headerFound = false;
        for (const auto &record : m_records) {
            record->setPayloadForm(StandardRecord::PayloadForm::AsStored);
            if (record->Type() != StandardRecordTypeFileHeader)
                continue;
            // The last header record wins.
            header.SetData(record->Payload(), record->PayloadLength());
            m_uploadFileKind = header.UploadFileKind();
            m_uploadFlag = header.IsUploadFlagSet();
            headerFound = true;
        }
        return headerFound;
    }
    case RecordFileModePlainLog:
    case RecordFileModeSecuredLog:
        unscrambleLogRecords(header);
        return true;
    default:
        for (const auto &record : m_records)
            record->setPayloadForm(StandardRecord::PayloadForm::AsStored);
        return true;
    }
}

bool RecordFile::parseRecords(const QByteArray &plain)
{
    const unsigned char *data = reinterpret_cast<const unsigned char *>(plain.constData());
    const qint64 size = plain.size();
    qint64 position = 0;
    do {
        const qint64 remaining = size - position;
        if (remaining < StandardRecord::HeaderLength) {
            m_errorText = QLatin1String(NoRecordHeaderError);
            return false;
        }
        const quint16 type = static_cast<quint16>((data[position] << 8) | data[position + 1]);
        const qint64 n = GetU32BE(data + position + 2);
        // 64-bit arithmetic: a length near 4 GiB must not wrap round to a small one.
        if (n > remaining - StandardRecord::FrameLength) {
            m_errorText = QLatin1String(NoRecordDataError);
            return false;
        }
        auto record = std::make_unique<StandardRecord>(type);
        const unsigned char *payload = data + position + StandardRecord::HeaderLength;
        const bool valid = record->Parse(payload, static_cast<int>(n), payload + n);
        m_records.push_back(std::move(record));
        if (!valid)
            m_errorText = QLatin1String(InvalidRecordError);
        position += StandardRecord::FrameLength + n;
    } while (position < size);
    return true;
}

void RecordFile::unscrambleLogRecords(SRFileHeader &header)
{
    m_loggingFormat = 1;
    m_programOneHeader = false;
    for (const auto &record : m_records) {
        if (record->Type() == StandardRecordTypeFileHeader) {
            header.InitStandard();
            header.SetData(record->Payload(), record->PayloadLength());
            m_loggingFormat = loggingFormatOf(header);
            m_programOneHeader = header.ProgramId() == ProgramOneId;
            break;
        }
    }

    const int rowSize = SRDLDataComp::RowSizeForFormat(m_loggingFormat);
    for (const auto &record : m_records) {
        record->setPayloadForm(StandardRecord::PayloadForm::AsStored);
        if (!record->IsValid())
            continue;
        if (record->Type() == StandardRecordTypeDiveLogData) {
            // Unscrambled where it lies: a dive log's rows are most of the file.
            SRDLDataComp::ScrambleRowsOf(record->MutablePayload(), record->PayloadLength(),
                                         rowSize);
            record->UpdateCrc();
            record->setPayloadForm(StandardRecord::PayloadForm::PlainRows, rowSize);
        } else if (record->Type() == StandardRecordTypeMemoryBlock) {
            SRMemoryBlock block;
            block.SetData(record->Payload(), record->PayloadLength());
            // Blocks written by the first program under a seed whose keystream start is not
            // valid were stored unscrambled.
            if (m_programOneHeader && !block.IsKeystreamStartValid())
                continue;
            block.Unscramble();
            record->ReplacePayload(
                reinterpret_cast<const unsigned char *>(block.Data().constData()),
                block.DataLength());
            record->setPayloadForm(StandardRecord::PayloadForm::PlainBlock);
        }
    }
}

bool RecordFile::ScrambleRecords(int rowSize)
{
    for (const auto &record : m_records) {
        if (record->IsValid() && record->payloadForm() == StandardRecord::PayloadForm::New
            && record->Type() == StandardRecordTypeDiveLogData && rowSize < 1) {
            return false; // would be written unscrambled
        }
    }

    for (const auto &record : m_records) {
        const StandardRecord::PayloadForm form = record->payloadForm();
        const int loadedRowSize = record->rowSize();
        record->setPayloadForm(StandardRecord::PayloadForm::AsStored);
        if (!record->IsValid() || form == StandardRecord::PayloadForm::AsStored)
            continue;
        if (record->Type() == StandardRecordTypeDiveLogData) {
            SRDLDataComp rows;
            rows.SetData(record->Payload(), record->PayloadLength());
            rows.ScrambleRows(form == StandardRecord::PayloadForm::PlainRows ? loadedRowSize
                                                                             : rowSize);
            record->ReplacePayload(reinterpret_cast<const unsigned char *>(rows.Data().constData()),
                                   rows.DataLength());
        } else if (record->Type() == StandardRecordTypeMemoryBlock) {
            SRMemoryBlock block;
            block.SetData(record->Payload(), record->PayloadLength());
            // A new display log-data block may hold memory read straight from the display,
            // which stores it scrambled already.
            if (form == StandardRecord::PayloadForm::New && block.IsDisplayLogDataBlock()
                && block.LooksScrambled()) {
                continue;
            }
            block.Scramble();
            record->ReplacePayload(
                reinterpret_cast<const unsigned char *>(block.Data().constData()),
                block.DataLength());
        }
    }
    return true;
}

bool RecordFile::ReplaceUserDataRecord(const SRDLDataUser &userRecord)
{
    auto record = std::make_unique<StandardRecord>(StandardRecordTypeUserData);
    record->SetPayload(reinterpret_cast<const unsigned char *>(userRecord.Data().constData()),
                       userRecord.DataLength());
    record->setPayloadForm(StandardRecord::PayloadForm::AsStored);

    for (auto &existing : m_records) {
        if (existing->Type() == StandardRecordTypeUserData) {
            existing = std::move(record);
            return true;
        }
    }
    auto position = m_records.end();
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->Type() == StandardRecordTypeDiveLogData) {
            position = it + 1;
            break;
        }
    }
    m_records.insert(position, std::move(record));
    return true;
}

QByteArray RecordFile::plainBytes() const
{
    qsizetype total = TrailerLength;
    for (const auto &record : m_records)
        total += record->Buffer().size();
    QByteArray bytes;
    bytes.reserve(total);
    for (const auto &record : m_records)
        bytes.append(record->Buffer());
    unsigned char trailer[TrailerLength];
    PutU32BE(crc32Of(bytes.constData(), bytes.size()), trailer);
    bytes.append(reinterpret_cast<const char *>(trailer), TrailerLength);
    return bytes;
}

QString RecordFile::saveTarget(const QString &fileName, bool anonymous)
{
    if (!anonymous)
        return fileName;
    const QFileInfo info(fileName);
    return info.path() + QLatin1Char('/') + info.completeBaseName()
        + QLatin1String("_Anonymous.ccl");
}

bool RecordFile::Save(const QString &fileName, int rowSize, bool anonymous, bool secured)
{
    const QString target = saveTarget(fileName, anonymous);
    if (!ScrambleRecords(rowSize)) {
        m_errorText = QLatin1String(EncodeError);
        return false;
    }

    QByteArray bytes = plainBytes();
    if (secured) {
        QByteArray wrapped;
        if (!SecuredContainer::wrap(bytes, &wrapped)) {
            m_errorText = QLatin1String(EncodeError);
            return false;
        }
        bytes.swap(wrapped);
    }

    // Written aside and renamed over the target only when complete, so a failed save never
    // destroys the file that was there.
    QSaveFile file(target);
    // Unbuffered, so that a short write shows in write()'s result rather than being lost in a
    // later flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qDebug() << "RecordFile::Save() - Unable to open target file" << target
                 << file.errorString() << "open:" << file.isOpen();
        m_errorText = QLatin1String(OpenTargetError);
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << "RecordFile::Save() - Unable to write target file" << target
                 << file.errorString();
        file.cancelWriting();
        m_errorText = QLatin1String(WriteTargetError);
        return false;
    }
    return true;
}
