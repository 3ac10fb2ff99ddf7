#include "core/recordfile.h"

#include "core/crc32static.h"
#include "core/firmwareversions.h"
#include "core/hashhelper.h"
#include "core/helpers.h"
#include "core/regularfile.h"
#include "core/safefilewriter.h"
#include "core/securedcontainer.h"
#include "core/srdldatacomp.h"
#include "core/srdldatauser.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int OpenAttempts = 10;
constexpr qsizetype ReadReserve = 64 * 1024;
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
bool checkCrc32Data(const QByteArray &data, QString *error)
{
    if (data.size() < TrailerLength) {
        *error = QLatin1String(CrcTooShortError);
        return false;
    }
    const quint32 stored = trailerOf(data);
    if (stored == 0)
        return true;
    const quint32 crc = crc32Of(data.constData(), data.size() - TrailerLength);
    if (stored != crc) {
        *error = QLatin1String(CrcMismatchError);
        return false;
    }
    return true;
}

// Frames shorter than this run their bytes through the CRC of the whole file as well as their
// own; longer ones join it by combination, so that their bytes are read once.
constexpr qint64 CombineFrom = 4096;

// Finds the records in the bytes of a plain record file (its trailer removed), computing in the
// same pass each record's CRC and the CRC of all the bytes. False at the first bytes that form no
// record, with the reason in `error`; the CRC of all the bytes still covers the rest.
bool scanFrames(const unsigned char *data, qint64 size, std::vector<RecordFile::Frame> *frames,
                quint32 *whole, const char **error)
{
    quint32 total = 0;
    qint64 position = 0;
    bool framed = true;
    do {
        const qint64 remaining = size - position;
        if (remaining < StandardRecord::HeaderLength) {
            *error = NoRecordHeaderError;
            framed = false;
            break;
        }
        const auto type = static_cast<quint16>((data[position] << 8) | data[position + 1]);
        const qint64 n = GetU32BE(data + position + 2);
        // 64-bit arithmetic: a length near 4 GiB must not wrap round to a small one.
        if (n > remaining - StandardRecord::FrameLength) {
            *error = NoRecordDataError;
            framed = false;
            break;
        }
        const qint64 covered = StandardRecord::HeaderLength + n;
        const unsigned char *bytes = data + position;
        const quint32 crc = Crc32Static::crc32Update(0, bytes, quint64(covered));
        total = covered >= CombineFrom ? Crc32Static::crc32Combine(total, crc, quint64(covered))
                                       : Crc32Static::crc32Update(total, bytes, quint64(covered));
        total = Crc32Static::crc32Update(total, bytes + covered, StandardRecord::CrcLength);
        frames->push_back({position, covered + StandardRecord::CrcLength, type, crc});
        position += covered + StandardRecord::CrcLength;
    } while (position < size);
    if (!framed)
        total = Crc32Static::crc32Update(total, data + position, quint64(size - position));
    *whole = total;
    return framed;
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
    QFile file;
    RegularFile::Outcome opened = RegularFile::Outcome::OpenFailed;
    // The file may be held briefly by whoever just wrote it: try again at once a few times. A
    // pipe, a device or a file larger than any log or update file is refused unread.
    for (int attempt = 0; attempt < OpenAttempts && opened == RegularFile::Outcome::OpenFailed;
         ++attempt) {
        opened = RegularFile::open(fileName, RegularFile::MaxLogBytes, &file);
    }
    if (opened == RegularFile::Outcome::OpenFailed) {
        m_errorText = openError;
        return false;
    }
    if (opened != RegularFile::Outcome::Read) {
        m_errorText = RegularFile::refusedText(opened, RegularFile::MaxLogBytes);
        return false;
    }
    // Read no more than the size the file reports when opened.
    const qint64 size = file.size();
    if (size < 0) {
        m_errorText = QLatin1String(ShortReadError);
        return false;
    }
    // A little room beyond the file is reserved and left unwritten: a log's rows stay in this
    // storage as its lines, and the few lines that follow them find room here.
    QByteArray bytes;
    bytes.reserve(size + size / 16 + ReadReserve);
    bytes.resize(size);
    const qint64 read = size > 0 ? file.read(bytes.data(), size) : 0;
    file.close();
    if (read < size) {
        m_errorText = QLatin1String(ShortReadError);
        return false;
    }
    *data = std::move(bytes);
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

    // The file is read once; the checks run on the very bytes that are then parsed, so a file
    // that changes between the check and the parse cannot slip past the check.
    QByteArray file;
    m_fileCheckFailed = true;
    if (secured) {
        if (!readWholeFile(fileName, &file, QLatin1String(CheckShaOpenError))
            || !SecuredContainer::checkDigest(file, &m_errorText)) {
            m_errorText = QLatin1String(ShaCheckFailedPrefix) + m_errorText;
            return false;
        }
        m_fileCheckFailed = false;
        Clear();
        // Deciphered where it was read: the plain record file is a view of the same storage.
        if (!SecuredContainer::unwrapInPlace(&file) || file.size() < TrailerLength) {
            m_errorText = QLatin1String(ChecksumFailureError);
            return false;
        }
    } else {
        if (!readWholeFile(fileName, &file, QLatin1String(CheckCrcOpenError))) {
            m_errorText = QLatin1String(CrcCheckFailedPrefix) + m_errorText;
            return false;
        }
        if (file.size() < TrailerLength) {
            m_errorText = QLatin1String(CrcCheckFailedPrefix) + QLatin1String(CrcTooShortError);
            return false;
        }
    }

    // One pass over the records finds them, checks each one's CRC and gives the CRC of them all.
    const quint32 stored = trailerOf(file);
    file.chop(TrailerLength);
    std::vector<Frame> frames;
    quint32 whole = 0;
    const char *framingError = nullptr;
    const bool framed = scanFrames(reinterpret_cast<const unsigned char *>(file.constData()),
                                   file.size(), &frames, &whole, &framingError);
    if (!secured) {
        // A plain file's whole-file check lets a stored 0 pass; its records' check does not.
        if (stored != 0 && stored != whole) {
            m_errorText = QLatin1String(CrcCheckFailedPrefix) + QLatin1String(CrcMismatchError);
            return false;
        }
        m_fileCheckFailed = false;
        Clear();
    }
    if (stored != whole) {
        m_errorText = QLatin1String(ChecksumFailureError);
        return false;
    }
    takeRecords(std::move(file), frames);
    if (!framed) {
        m_errorText = QLatin1String(framingError);
        return false;
    }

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

void RecordFile::takeRecords(QByteArray storage, const std::vector<Frame> &frames)
{
    // The largest record, when it is most of the file (a dive log's rows), keeps the file's own
    // storage; the others are copied out of it first.
    size_t kept = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (2 * frames[i].length >= storage.size()
            && (kept == frames.size() || frames[i].length > frames[kept].length)) {
            kept = i;
        }
    }
    m_records.reserve(m_records.size() + frames.size());
    const size_t first = m_records.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame &frame = frames[i];
        auto record = std::make_unique<StandardRecord>(frame.type);
        if (i != kept)
            record->TakeFrame(QByteArray(storage.constData() + frame.offset, frame.length),
                              frame.crc);
        m_records.push_back(std::move(record));
    }
    if (kept < frames.size()) {
        const Frame &frame = frames[kept];
        // Both cuts keep the storage where it is: the front is dropped by moving the start.
        QByteArray bytes = std::move(storage);
        bytes.truncate(frame.offset + frame.length);
        bytes.remove(0, frame.offset);
        m_records[first + kept]->TakeFrame(std::move(bytes), frame.crc);
    }
    for (size_t i = first; i < m_records.size(); ++i) {
        if (!m_records[i]->IsValid())
            m_errorText = QLatin1String(InvalidRecordError);
    }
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
            record->PayloadChanged();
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
    m_targetRefused = false;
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
    // destroys the file that was there; a link or special file under the name is refused.
    SafeFileWriter file(target);
    if (!file.open()) {
        qDebug() << "RecordFile::Save() - Unable to open target file" << target
                 << file.errorString();
        m_targetRefused = file.targetRefused();
        m_errorText
            = m_targetRefused ? file.errorString() : QString(QLatin1String(OpenTargetError));
        return false;
    }
    if (!file.write(bytes) || !file.commit()) {
        qDebug() << "RecordFile::Save() - Unable to write target file" << target
                 << file.errorString();
        file.cancel();
        m_errorText = QLatin1String(WriteTargetError);
        return false;
    }
    return true;
}
