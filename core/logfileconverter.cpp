/*
 * Works out what kind of log a file is from its first bytes, and turns a record file into text
 * lines handed to a LogLineSink. DetectFileKind opens the file through RegularFile, retrying only
 * failed opens, and reads no more than three bytes. Convert loads the records into m_recordFile
 * and sends out the file-header lines, then the dive-log rows, user data, memory blocks and DAN
 * data. The records are cleared after every Convert, whether it succeeded or not. The string-list
 * Convert wraps the sink version with a LineListSink.
 */
#include "core/logfileconverter.h"

#include "core/regularfile.h"
#include "core/srdandata.h"
#include "core/srdldatacomp.h"
#include "core/srdldatauser.h"
#include "core/srfileheader.h"
#include "core/srlinetext.h"
#include "core/srmemoryblock.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr int OpenAttempts = 10;
constexpr int KindTestLength = 3;
constexpr unsigned char SecuredMarker[KindTestLength] = {0xF3, 'S', 'F'};
constexpr int ReservedLines = 5000;

const char OpenError[] = "Unable to open source file";
const char TooSmallError[] = "File to small, at least two bytes required for format check";
const char LoadFailedPrefix[] = "Binary file load failed - ";
const char DiveLogGroupError[] = "Create ccl text dive log data comp failed";
const char UserDataGroupError[] = "Create ccl text dive log data user failed";
const char MemoryGroupError[] = "Create ccl memory blocks failed";
const char DanGroupError[] = "Create DAN data failed";

// Passes a whole group's lines to the sink one by one, in order.
void appendLines(LogLineSink &sink, const QStringList &lines)
{
    for (const QString &line : lines)
        sink.addLine(line);
}

// Collects the lines of a conversion as strings.
class LineListSink : public LogLineSink
{
public:
    // Holds a reference to the caller's list, so the list must outlive the sink; Convert keeps the
    // sink local to the call.
    explicit LineListSink(QStringList &lines) : m_lines(lines) { }
    void addLine(const QString &line) override { m_lines.append(line); }
    void addRow(const unsigned char *bytes, int count) override
    {
        // Each dive-log row becomes one string line, built by SRLineText::checkedLine from the
        // row's bytes.
        m_lines.append(SRLineText::checkedLine(bytes, count));
    }
    // Reserves on top of what the list already holds. The row-byte hint is ignored because rows
    // are stored as strings, not bytes.
    void expect(qsizetype lines, qsizetype) override { m_lines.reserve(m_lines.size() + lines); }

private:
    QStringList &m_lines;
};

} // namespace

LogLineSink::~LogLineSink() = default;

// The base sink ignores hints, and reports false for takesRowStorage, so it gets dive-log rows
// through addRow.
void LogLineSink::expect(qsizetype, qsizetype) { }

bool LogLineSink::takesRowStorage() const
{
    return false;
}

// Falls back to one addRow per row. The storage parameter keeps the bytes alive for the loop. With
// offset H and rowSize 10, row 3 starts at H + 30; the qsizetype product keeps large row indices
// from overflowing int.
void LogLineSink::takeRows(QByteArray storage, qsizetype offset, int rows, int rowSize)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(storage.constData()) + offset;
    for (int row = 0; row < rows; ++row)
        addRow(bytes + qsizetype(row) * rowSize, rowSize);
}

LogFileConverter::LogFileConverter() = default;

LogFileConverter::~LogFileConverter() = default;

FileKind LogFileConverter::DetectFileKind(const QString &fileName)
{
    // A pipe, a device or a file larger than any log is refused here, before the first byte is
    // read: a pipe would hold the open, a device would never end.
    QFile file;
    // Reset on every call so that Refused describes only the latest detection.
    m_refused = false;
    RegularFile::Outcome opened = RegularFile::Outcome::OpenFailed;
    // Only OpenFailed repeats the loop. A read or a refusal from RegularFile ends it at once, so
    // at most OpenAttempts opens are tried.
    for (int attempt = 0; attempt < OpenAttempts && opened == RegularFile::Outcome::OpenFailed;
         ++attempt) {
        opened = RegularFile::open(fileName, RegularFile::MaxLogBytes, &file);
    }
    if (opened != RegularFile::Outcome::Read) {
        // A refusal is any outcome other than Read or OpenFailed. Ten failed opens give the plain
        // open error instead.
        m_refused = opened != RegularFile::Outcome::OpenFailed;
        m_errorText = m_refused ? RegularFile::refusedText(opened, RegularFile::MaxLogBytes)
                                : QString(QLatin1String(OpenError));
        return FileKindUnknown;
    }
    // The file is closed straight away; Convert's Load opens it again on its own.
    const QByteArray head = file.read(KindTestLength);
    file.close();
    if (head.size() < 2) {
        m_errorText = QLatin1String(TooSmallError);
        return FileKindUnknown;
    }
    const auto byteAt = [&head](int i) { return static_cast<unsigned char>(head.at(i)); };
    // A zero first byte decides by the second byte: 00 00 gives binary, 00 41 gives text.
    if (byteAt(0) == 0)
        return byteAt(1) == 0 ? FileKindBinary : FileKindText;
    // All three marker bytes must be present. A two-byte file that matches only the first two
    // counts as text.
    if (head.size() == KindTestLength && byteAt(0) == SecuredMarker[0]
        && byteAt(1) == SecuredMarker[1] && byteAt(2) == SecuredMarker[2]) {
        return FileKindSecured;
    }
    return FileKindText;
}

bool LogFileConverter::Convert(const QString &fileName, QStringList &lines, int &loggingFormat,
                               SRFileHeader &header, RecordFileMode mode)
{
    // Cleared first, so after a failure the list holds only the lines this call made before it
    // stopped.
    lines.clear();
    LineListSink sink(lines);
    return Convert(fileName, sink, loggingFormat, header, mode);
}

bool LogFileConverter::Convert(const QString &fileName, LogLineSink &sink, int &loggingFormat,
                               SRFileHeader &header, RecordFileMode mode)
{
    // The records are needed only while their lines are made: their storage (as much as the
    // file) is given back as soon as the lines are out.
    const bool converted = convertRecords(fileName, sink, loggingFormat, header, mode);
    // Runs on failure too, so a failed conversion holds no record storage afterwards either.
    m_recordFile.Clear();
    return converted;
}

bool LogFileConverter::convertRecords(const QString &fileName, LogLineSink &sink,
                                      int &loggingFormat, SRFileHeader &header, RecordFileMode mode)
{
    // On failure, FileCheckFailed then tells whether the file check or a later step failed.
    if (!m_recordFile.Load(fileName, header, mode)) {
        m_errorText = QLatin1String(LoadFailedPrefix) + m_recordFile.ErrorText();
        return false;
    }

    const int count = m_recordFile.RecordCount();
    // Only the first file-header record gives lines: program version, date and time. A file
    // without one starts directly with rows.
    for (int i = 0; i < count; ++i) {
        const StandardRecord *record = m_recordFile.RecordAt(i);
        if (record->Type() != StandardRecordTypeFileHeader)
            continue;
        SRFileHeader fileHeader;
        fileHeader.SetData(record->Payload(), record->PayloadLength());
        sink.addLine(fileHeader.ProgramVersionLine());
        sink.addLine(fileHeader.DateLine());
        sink.addLine(fileHeader.TimeLine());
        break;
    }

    // Set before the rows are planned, because the row size depends on the logging format.
    loggingFormat = m_recordFile.LoggingFormat();

    // Each group takes the valid records of its type in file order.
    const auto validRecords = [this, count](quint16 type, auto &&take) {
        for (int i = 0; i < count; ++i) {
            const StandardRecord *record = m_recordFile.RecordAt(i);
            if (record->Type() == type && record->IsValid() && !take(record))
                return false;
        }
        return true;
    };

    // Storage for all rows at once: a dive log can hold a hundred thousand of them.
    const int rowSize = SRDLDataComp::RowSizeForFormat(loggingFormat);
    const auto rowCount = [rowSize](const StandardRecord *record) {
        // Only whole rows after the seed count. With rowSize 10 and a payload of SeedLength + 25
        // bytes, this gives 2 rows and drops 5 bytes. A payload shorter than the seed gives 0.
        return qMax(0, record->PayloadLength() - SRDLDataComp::SeedLength) / rowSize;
    };
    qsizetype rowLines = 0;
    int diveLogRecords = 0;
    int diveLogIndex = -1;
    // A first pass adds up the rows of all valid dive-log records for the size hint, and notes the
    // index of the last one for the handover.
    for (int i = 0; i < count; ++i) {
        const StandardRecord *record = m_recordFile.RecordAt(i);
        if (record->Type() == StandardRecordTypeDiveLogData && record->IsValid()) {
            rowLines += rowCount(record);
            ++diveLogRecords;
            diveLogIndex = i;
        }
    }

    // A log's one dive-log record hands its rows over with its storage when the sink keeps rows
    // as bytes: the rows stay where the file was read and deciphered, and are not copied.
    if (diveLogRecords == 1 && rowLines > 0 && sink.takesRowStorage()) {
        // No row bytes are hinted, since the rows arrive in storage of their own.
        sink.expect(rowLines, 0);
        // The taken buffer starts with the record header, so rows begin after HeaderLength plus
        // the seed.
        QByteArray storage = m_recordFile.RecordAt(diveLogIndex)->TakeBuffer();
        sink.takeRows(std::move(storage), StandardRecord::HeaderLength + SRDLDataComp::SeedLength,
                      int(rowLines), rowSize);
    } else {
        // Here the rows will be copied by addRow, so their byte total is hinted: rowLines times
        // rowSize.
        sink.expect(rowLines, rowLines * rowSize);
    }

    // The rows go to the sink straight from the unscrambled payload, as SRDLDataComp::ToLines
    // would make them: whole rows after the seed, a short tail left out.
    const bool diveLogDone = validRecords(StandardRecordTypeDiveLogData, [&](auto record) {
        const unsigned char *payload = record->Payload();
        // A record without a payload fails the whole dive-log group.
        if (!payload)
            return false;
        const int rows = rowCount(record);
        for (int row = 0; row < rows; ++row)
            sink.addRow(payload + SRDLDataComp::SeedLength + row * rowSize, rowSize);
        return true;
    });
    // The first failing group stops the conversion. Later groups are not sent, and lines already
    // given to the sink stay there.
    if (!diveLogDone) {
        m_errorText = QLatin1String(DiveLogGroupError);
        return false;
    }

    const bool userDataDone = validRecords(StandardRecordTypeUserData, [&](auto record) {
        SRDLDataUser user;
        if (!user.SetData(record->Payload(), record->PayloadLength()) || !user.ToLines())
            return false;
        appendLines(sink, user.Lines());
        return true;
    });
    if (!userDataDone) {
        m_errorText = QLatin1String(UserDataGroupError);
        return false;
    }

    // A further hint of 5000 lines before the memory blocks, each of which gives a header line and
    // a data line.
    sink.expect(ReservedLines, 0);
    const bool memoryDone = validRecords(StandardRecordTypeMemoryBlock, [&](auto record) {
        SRMemoryBlock block;
        if (!block.SetData(record->Payload(), record->PayloadLength()))
            return false;
        sink.addLine(block.HeaderLine());
        sink.addLine(block.DataLine());
        return true;
    });
    if (!memoryDone) {
        m_errorText = QLatin1String(MemoryGroupError);
        return false;
    }

    // DAN data comes last, after the memory blocks.
    const bool danDone = validRecords(StandardRecordTypeDanData, [&](auto record) {
        SRDANData dan;
        if (!dan.SetData(record->Payload(), record->PayloadLength()) || !dan.ToLines())
            return false;
        appendLines(sink, dan.Lines());
        return true;
    });
    if (!danDone) {
        m_errorText = QLatin1String(DanGroupError);
        return false;
    }
    return true;
}
