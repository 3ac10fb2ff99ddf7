#include "logmodel/vylog.h"

#include "core/deviceclock.h"
#include "core/deviceids.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "core/logfileconverter.h"
#include "core/recordfile.h"
#include "core/recordtypes.h"
#include "core/regularfile.h"
#include "core/srfileheader.h"
#include "logmodel/logdatetime.h"
#include "logmodel/loglinefields.h"
#include "logmodel/loglineformat.h"
#include "logmodel/vylogsession.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// FRC window: a line may follow the last accepted one by less than this.
constexpr double FrcWindowSeconds = 31.0;
// Date-time and counter of a Power On and its dive's Start of Dive agree within this.
constexpr double ConsistencySeconds = 10.0;
constexpr int FrcPosition = 2;
constexpr int Format2PowerOnDatePosition = 10;
constexpr int Format3PowerOnDatePosition = 14;
constexpr int StartOfDiveDatePosition = 16;

const char ExtensionText[] = "Invalid file extension";
const char FormatText[] = "Invalid file format";
const char FileChecksumText[] = "Invalid file checksum";
const char BinaryConvertText[] = "Unable to convert the binary file to a QStringList";
const char SecuredConvertText[] = "Unable to convert the secured file to a QStringList";
const char OpenText[] = "Unable to open the file";
const char LineChecksumText[] = "Invalid checksum in file %1 at line %2 - %3";
const char InvalidDataText[] = "File opened ok but contained invalid data";
const char OffBoundaryText[] = "Power On record found 'off' boundary, Line %1, %2";

int lineType(const QString &line)
{
    return LogLineFields::byteField(line, 0);
}

// The line's free-running counter in seconds, -1 when it cannot be read.
double lineFrc(const QString &line)
{
    bool ok = true;
    const std::uint32_t ticks = LogLineFields::longFieldLE(line, FrcPosition, &ok);
    return ok ? ticks / DeviceClock::TicksPerSecond : -1.0;
}

// The decimal number of two characters of a version text; 0 when they are not decimal.
int decimalAt(const QString &text, int position)
{
    if (position + 2 > text.size())
        return 0;
    const QChar high = text.at(position);
    const QChar low = text.at(position + 1);
    if (!high.isDigit() || !low.isDigit() || high.unicode() > '9' || low.unicode() > '9')
        return 0;
    return (high.unicode() - '0') * 10 + (low.unicode() - '0');
}

// A line as error texts show it: whole when short, else its first characters and its length, so
// that a huge line cannot flood the diagnostic log or a message box.
QString shownLine(const QString &line)
{
    constexpr int ShownCharacters = 64;
    if (line.size() <= ShownCharacters)
        return line;
    return QStringLiteral("%1... (%2 characters)").arg(line.left(ShownCharacters)).arg(line.size());
}

QString secondsText(qint64 nanoseconds)
{
    return QStringLiteral("%1 (s)").arg(double(nanoseconds) / 1e9, 0, 'f', 3);
}

} // namespace

// The lines of the file being loaded: a text file's lines as spans of its bytes, or a record
// file's converted lines. Every pass walks the same lines from the start; the look-ahead returns
// by index. A text line becomes a QString only while a pass looks at it, in one reused buffer, so
// a load makes no copy of the whole file and no string per line.
class VyLog::LineSource
{
public:
    // What the first pass found on each line: a record type, or one of the marks below.
    static constexpr qint16 EmptyLine = -2;
    static constexpr qint16 HeaderLine = -1;

    explicit LineSource(VyLog::LineStore &lines) : store(lines) { }

    VyLog::LineStore &store;
    std::vector<qint16> types;
    bool textFile = false;

    int size() const { return store.size(); }
    // The line at `index`; valid until the next call.
    const QString &at(int index)
    {
        if (!store.fromBytes())
            return store.recordLines.at(index);
        store.fill(index, m_scratch);
        return m_scratch;
    }
    // The free-running counter of line `index` (whose text is `line`) in seconds, as lineFrc
    // reads it; a row kept as its bytes gives it straight from them (bytes 1-4, least
    // significant first, when the row holds them and not only its check pair there).
    double frc(int index, const QString &line) const
    {
        constexpr quint32 CounterEnd = 5;
        if (store.fromBytes()) {
            const quint32 start = store.starts[size_t(index)];
            const quint32 end = store.starts[size_t(index) + 1] & VyLog::LineStore::OffsetMask;
            if ((start & VyLog::LineStore::RowMark) != 0
                && end - (start & VyLog::LineStore::OffsetMask) >= CounterEnd) {
                const auto *bytes = reinterpret_cast<const unsigned char *>(store.text.constData())
                    + (start & VyLog::LineStore::OffsetMask);
                const std::uint32_t ticks = std::uint32_t(bytes[1]) | std::uint32_t(bytes[2]) << 8
                    | std::uint32_t(bytes[3]) << 16 | std::uint32_t(bytes[4]) << 24;
                return ticks / DeviceClock::TicksPerSecond;
            }
        }
        return lineFrc(line);
    }
    // A text file's lines without their line ends, as a text stream reads them. Only a regular
    // file no larger than any log is read: a pipe or a device (a link to /dev/zero) would never
    // end, a huge file would take all the memory; `refusal` then tells why.
    bool readText(const QString &path, QString *refusal)
    {
        QByteArray bytes;
        const RegularFile::Outcome outcome
            = RegularFile::readAll(path, RegularFile::MaxLogBytes, &bytes);
        if (outcome != RegularFile::Outcome::Read) {
            *refusal = RegularFile::refusedText(outcome, RegularFile::MaxLogBytes);
            return false;
        }
        if (!store.splitText(bytes))
            store.recordLines = LogLineFormat::textLines(bytes);
        return true;
    }

private:
    QString m_scratch;
};

namespace {

// A text line of upper-case hex pairs whose last pair is the XOR of the others is written to
// `out` as its bytes without the check pair (it reads back as the same text); returns their
// number, or -1 for any other line, leaving `out` untouched. `out` may lie at or before `line`
// in the same buffer.
int packRow(const char *line, qsizetype length, char *out)
{
    constexpr qsizetype MinimumLength = 4; // one byte and the check pair
    if (length < MinimumLength || length % 2 != 0
        || length / 2 > std::numeric_limits<qint16>::max())
        return -1;
    const int pairs = int(length / 2);
    // The bytes go to a scratch row first (a row is copied out only once it has proved sound, as
    // `out` may overlap the line); rows too long for it to a buffer of their own.
    constexpr int ScratchBytes = 256;
    std::uint8_t scratch[ScratchBytes];
    std::vector<std::uint8_t> longRow;
    std::uint8_t *bytes = scratch;
    if (pairs > ScratchBytes) {
        longRow.resize(size_t(pairs));
        bytes = longRow.data();
    }
    // Record rows are written in upper-case hex: only such rows read back as written once packed.
    // Sound when every pair is a digit pair and the XOR of all, check pair included, is 0.
    if (LogLineFields::readHexPairs(line, pairs, bytes, false) != 0)
        return -1;
    std::memmove(out, bytes, size_t(pairs - 1));
    return pairs - 1;
}

} // namespace

bool VyLog::LineStore::splitText(QByteArray &bytes)
{
    // Only plain ASCII is split in place; any other byte takes the UTF-8 road of the text save.
    const qsizetype size = bytes.size();
    {
        const char *data = bytes.constData();
        // Eight bytes at a time: any byte with its top bit set ends the fast road.
        constexpr quint64 TopBits = Q_UINT64_C(0x8080808080808080);
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if ((word & TopBits) != 0)
                return false;
        }
        for (; i < size; ++i) {
            if (static_cast<unsigned char>(data[i]) >= 0x80)
                return false;
        }
    }
    if (size > std::numeric_limits<qint32>::max())
        return false;
    clear();
    // Record rows are packed to their bytes in the file's own buffer, as a record file's rows
    // are kept, and their type noted for the first pass; other lines keep their characters. What
    // is written never overtakes what is still to be read: a line's bytes or characters take no
    // more room than the line and its line end.
    text = std::move(bytes);
    bytes = QByteArray();
    char *data = text.data();
    constexpr qsizetype TypicalLineBytes = 48;
    starts.reserve(size_t(size / TypicalLineBytes));
    rowTypes.reserve(size_t(size / TypicalLineBytes));
    qsizetype used = 0;
    qsizetype start = 0;
    while (start < size) {
        const char *found
            = static_cast<const char *>(std::memchr(data + start, '\n', size_t(size - start)));
        const qsizetype end = found ? found - data : size;
        qsizetype stop = end;
        if (stop > start && data[stop - 1] == '\r')
            --stop;
        const qsizetype length = stop - start;
        const int packed = packRow(data + start, length, data + used);
        if (packed > 0) {
            rowTypes.push_back(qint16(static_cast<unsigned char>(data[used])));
            addSpan(used, used + packed, true);
            used += packed;
        } else {
            std::memmove(data + used, data + start, size_t(length));
            rowTypes.push_back(-1);
            addSpan(used, used + length, false);
            used += length;
        }
        start = end + 1;
    }
    text.resize(used);
    text.squeeze();
    starts.shrink_to_fit();
    return true;
}

// Takes a record file's converted lines into the line store's run of bytes. A row is kept as its
// own bytes (half the room of its hex text) and read back as the hex pairs and check pair the
// converter defines; its record type is noted so the first pass need not read it. Should a line
// hold a character beyond Latin-1, or the run outgrow its 32-bit offsets, the store turns to a
// list of strings.
class VyLog::RecordLineSink : public LogLineSink
{
public:
    explicit RecordLineSink(VyLog::LineStore &store) : m_store(store) { m_store.clear(); }

    void expect(qsizetype lines, qsizetype rowBytes) override
    {
        if (m_asList) {
            m_store.recordLines.reserve(m_store.recordLines.size() + lines);
            return;
        }
        const size_t more = size_t(lines);
        m_store.starts.reserve(m_store.starts.size() + more + 1);
        m_store.rowTypes.reserve(m_store.rowTypes.size() + more);
        if (m_used + rowBytes <= std::numeric_limits<qint32>::max())
            m_store.text.resize(qMax(m_store.text.size(), m_used + rowBytes));
    }

    void addRow(const unsigned char *bytes, int count) override
    {
        if (count <= 0) { // no bytes to keep: only the check pair
            addLine(QStringLiteral("00"));
            return;
        }
        char *out = m_asList ? nullptr : append(count, true);
        if (!out) {
            QString line;
            VyLog::LineStore::writeRow(reinterpret_cast<const char *>(bytes), count, line);
            m_store.recordLines.append(line);
            return;
        }
        std::memcpy(out, bytes, size_t(count));
        m_store.rowTypes.push_back(qint16(bytes[0]));
    }

    bool takesRowStorage() const override { return !m_asList; }

    void takeRows(QByteArray storage, qsizetype offset, int rows, int rowSize) override
    {
        const qsizetype rowBytes = qsizetype(rows) * rowSize;
        if (m_asList || rows <= 0 || rowSize <= 0 || offset < 0
            || offset + rowBytes > storage.size()
            || m_used + rowBytes > std::numeric_limits<qint32>::max()) {
            LogLineSink::takeRows(std::move(storage), offset, rows, rowSize);
            return;
        }
        // The lines so far go in front of the rows, into the room that the storage has there
        // (what the file held before the rows) when it has enough; the rows stay where they are.
        const qsizetype before = m_used;
        QByteArray text = std::move(storage);
        text.truncate(offset + rowBytes);
        text.remove(0, offset);
        text.prepend(m_store.text.constData(), before);
        m_store.text = std::move(text);
        m_tookStorage = true;
        const auto *bytes = reinterpret_cast<const unsigned char *>(m_store.text.constData());
        for (qsizetype start = before; start < before + rowBytes; start += rowSize) {
            m_store.addSpan(start, start + rowSize, true);
            m_store.rowTypes.push_back(qint16(bytes[start]));
        }
        m_used = before + rowBytes;
    }

    void addLine(const QString &line) override
    {
        char *out = nullptr;
        if (!m_asList) {
            const bool latin1 = std::all_of(line.cbegin(), line.cend(),
                                            [](QChar c) { return c.unicode() <= 0xFF; });
            out = latin1 ? append(line.size(), false) : nullptr;
            if (!out)
                turnToList();
        }
        if (m_asList) {
            m_store.recordLines.append(line);
            return;
        }
        for (QChar c : line)
            *out++ = char(c.unicode());
        m_store.rowTypes.push_back(-1);
    }

    // Gives back what the reservations left unused.
    void finish()
    {
        if (m_asList)
            return;
        m_store.text.resize(m_used);
        // Storage taken over from the file keeps its room: what lies beyond the lines is what
        // the read reserved and never wrote, and squeezing it out would copy every row.
        if (!m_tookStorage && m_store.text.capacity() > m_used + m_used / 8)
            m_store.text.squeeze();
    }

private:
    // Room for `bytes` bytes of a line at the end of the run, noted with `length` (see
    // LineStore::starts); null when the run would outgrow its offsets.
    char *append(qsizetype bytes, bool row)
    {
        const qsizetype start = m_used;
        if (start + bytes > std::numeric_limits<qint32>::max()) {
            turnToList();
            return nullptr;
        }
        if (start + bytes > m_store.text.size()) {
            const qsizetype size = m_store.text.size();
            qsizetype wanted = qMax(start + bytes, size + size / 2 + GrowthBytes);
            // Room already allocated is used first: growing within it moves nothing.
            if (start + bytes <= m_store.text.capacity())
                wanted = qMin(wanted, m_store.text.capacity());
            m_store.text.resize(wanted);
        }
        m_used = start + bytes;
        m_store.addSpan(start, m_used, row);
        return m_store.text.data() + start;
    }

    void turnToList()
    {
        if (m_asList)
            return;
        QStringList lines;
        lines.reserve(m_store.size());
        for (int i = 0; i < m_store.size(); ++i)
            lines.append(m_store.line(i));
        m_store.clear();
        m_store.recordLines = std::move(lines);
        m_asList = true;
    }

    static constexpr qsizetype GrowthBytes = 64 * 1024;

    VyLog::LineStore &m_store;
    qsizetype m_used = 0; // bytes of the run holding lines; the rest is room reserved ahead
    bool m_asList = false;
    bool m_tookStorage = false; // the run is the storage a dive log's rows came in
};

void VyLog::LineStore::writeRow(const char *bytes, int count, QString &line)
{
    // The loader's reused line keeps its length from row to row: only a new length resizes it
    // (writing through data() still gives the line a buffer of its own).
    if (line.size() != 2 * count + 2)
        line.resize(2 * count + 2);
    QChar *out = line.data();
    const auto *row = reinterpret_cast<const std::uint8_t *>(bytes);
    const std::uint8_t check[1] = {std::uint8_t(LogLineFields::writeHexPairs(row, count, out))};
    LogLineFields::writeHexPairs(check, 1, out + 2 * count);
}

void VyLog::LineStore::addSpan(qsizetype start, qsizetype end, bool row)
{
    // The end of the previous line is where this one starts.
    if (starts.empty())
        starts.push_back(quint32(start));
    Q_ASSERT((starts.back() & OffsetMask) == quint32(start));
    if (row)
        starts.back() |= RowMark;
    starts.push_back(quint32(end));
}

void VyLog::LineStore::fill(int index, QString &line) const
{
    const quint32 start = starts[size_t(index)];
    const qint32 length = qint32((starts[size_t(index) + 1] & OffsetMask) - (start & OffsetMask));
    const char *from = text.constData() + (start & OffsetMask);
    if (start & RowMark) {
        writeRow(from, length, line);
        return;
    }
    if (line.size() != length)
        line.resize(length);
    QChar *to = line.data();
    for (qint32 i = 0; i < length; ++i)
        to[i] = QLatin1Char(from[i]);
}

QString VyLog::LineStore::line(int index) const
{
    if (!fromBytes())
        return recordLines.at(index);
    QString result;
    fill(index, result);
    return result;
}

void VyLog::LineStore::clear()
{
    text.clear();
    starts.clear();
    recordLines.clear();
    rowTypes.clear();
}

// The main pass's running state.
struct VyLog::MainPassState
{
    bool accepting = false;
    double lastValid = -1.0;
    // The current session's Power On and last Start of Dive agree in date-time and counter.
    bool consistent = false;
};

VyLog::VyLog(QObject *parent) : QObject(parent), m_information(new VyLogInformation(this))
{
    resetLoadState();
    connect(m_information, &VyLogInformation::modified, this, &VyLog::subModified,
            Qt::DirectConnection);
}

VyLog::~VyLog()
{
    deleteSessions();
}

void VyLog::deleteSessions()
{
    qDeleteAll(m_sessions);
    m_sessions.clear();
}

void VyLog::resetLoadState()
{
    m_errorText.clear();
    m_fileName.clear();
    m_warnings.clear();
    m_currentSessionIndex = 0;
    m_modified = false;
    m_loaded = false;
    m_currentSession = nullptr;
    m_information->clear();
    m_danData.clear();
    m_memoryImage.clear();
    m_fileInformation.clear();
    m_loadTime = 0;
    m_firmwareVersion = 0;
    m_summaryDiveSamples = 0;
    // Every load starts afresh: sessions and lines of an earlier load would otherwise be mixed
    // with the new ones (and chosen from) while a view may still hold the old ones.
    deleteSessions();
    {
        const QMutexLocker locker(&m_linesMutex);
        m_lineStore.clear();
        m_acceptedEnd = 0;
        m_skippedLines.clear();
        m_lines.clear();
        m_linesBuilt = false;
    }
    m_defaultSessionIndex = 0;
}

const QStringList &VyLog::lines() const
{
    const QMutexLocker locker(&m_linesMutex);
    if (!m_linesBuilt) {
        m_lines.reserve(m_acceptedEnd);
        auto skipped = m_skippedLines.cbegin();
        for (int index = 0; index < m_acceptedEnd; ++index) {
            if (skipped != m_skippedLines.cend() && *skipped == index) {
                ++skipped;
                continue;
            }
            m_lines.append(m_lineStore.line(index));
        }
        m_linesBuilt = true;
    }
    return m_lines;
}

void VyLog::subModified(bool modified)
{
    m_modified = modified;
    emit sendModified(modified);
}

void VyLog::debug(int level, const QString &text) const
{
    if (m_messageLevel >= level)
        qDebug().noquote() << text;
}

int VyLog::fail(int result, const QString &text)
{
    m_errorText = text;
    m_loadFinished = true;
    return result;
}

int VyLog::reload()
{
    if (m_fileName.isEmpty())
        return ReloadNoFile;
    const QString path = m_fileName;
    m_loadFinished = false;
    return loadFile(path);
}

void VyLog::setCurrentSession(int index)
{
    if (m_sessions.isEmpty()) {
        m_currentSessionIndex = -1;
        m_currentSession = nullptr;
        return;
    }
    m_currentSessionIndex = qBound(0, index, int(m_sessions.size()) - 1);
    m_currentSession = m_sessions.at(m_currentSessionIndex);
}

int VyLog::diveNumber() const
{
    return m_information->m_logDiveNumber;
}

bool VyLog::hasControllerLogging() const
{
    if (!m_loaded)
        return false;
    if (!m_memoryImage.isLoaded(C1LogData) && !m_memoryImage.isLoaded(C2LogData))
        return false;
    const int minimum = m_memoryImage.displayId() == DeviceIds::ColourDisplay
        ? FirmwareVersions::ColourControllerLoggingFrom
        : FirmwareVersions::MonoControllerLoggingFrom;
    return m_firmwareVersion >= minimum;
}

int VyLog::headerLineKind(const QString &line)
{
    return LogLineFormat::headerLineKind(line);
}

void VyLog::parseLineDateTime(const QString &text, LogDateTime &out)
{
    LogLineFormat::parseLineDateTime(text, out);
}

QString VyLog::recordTypeName(int recordType, int loggingFormat)
{
    return LogLineFormat::recordTypeName(recordType, loggingFormat);
}

int VyLog::parseDanSegment(const QString &line)
{
    return DanDataFields::segmentIndex(line);
}

void VyLog::parseDanLine(DanDataFields &fields, const QString &line)
{
    fields.parseLine(line);
}

// ---- loading ----------------------------------------------------------------------------------

int VyLog::loadFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const auto elapsed = [&timer] { return secondsText(timer.nsecsElapsed()); };
    debug(1, QStringLiteral("VyLog::loadFile() Loading file ") + path);

    // `path` may be this log's own file name, which the reset empties.
    const QString filePath = path;
    resetLoadState();
    m_fileKind = FileKindUnknown;
    m_currentSessionIndex = -1;

    if (QFileInfo(filePath).suffix().toUpper() != QLatin1String("CCL"))
        return fail(LoadInvalidExtension, QLatin1String(ExtensionText));

    LogFileConverter converter;
    m_fileKind = converter.DetectFileKind(filePath);
    if (m_fileKind == FileKindUnknown && converter.Refused())
        return fail(LoadOpenFailed, converter.ErrorText());
    if (m_fileKind == FileKindUnknown)
        return fail(LoadInvalidFormat, QLatin1String(FormatText));
    m_loggingFormat = 1;

    LineSource source(m_lineStore);
    if (m_fileKind == FileKindBinary || m_fileKind == FileKindSecured) {
        const bool secured = m_fileKind == FileKindSecured;
        SRFileHeader header;
        int format = 1;
        // The file is read and checked once, by the conversion itself.
        RecordLineSink sink(source.store);
        if (!converter.Convert(filePath, sink, format, header,
                               secured ? RecordFileModeSecuredLog : RecordFileModePlainLog)) {
            if (converter.FileCheckFailed())
                return fail(LoadFileChecksum, QLatin1String(FileChecksumText));
            return fail(LoadOpenFailed,
                        QLatin1String(secured ? SecuredConvertText : BinaryConvertText));
        }
        sink.finish();
        m_loggingFormat = format;
        m_fileInformation.setBinaryFlag(!secured);
        m_fileInformation.setSecuredFlag(secured);
        m_fileInformation.setLayoutVersionText(header.LayoutVersionText());
        m_fileInformation.setProgramVersionLine(header.ProgramVersionLine());
        m_fileInformation.setDateTimeText(header.DateTimeText());
        m_fileInformation.setFirmwareVersionText(header.FirmwareVersionText());
        unsigned char record[SRFileHeader::LogRecordLength];
        if (header.GetLogRecord(record))
            m_fileInformation.setLogRecordImage(reinterpret_cast<const char *>(record));
    }
    debug(2, QStringLiteral("Load conversion completed ") + elapsed());

    if (m_fileKind == FileKindText) {
        m_fileInformation.setBinaryFlag(false);
        source.textFile = true;
        QString refusal;
        if (!source.readText(filePath, &refusal))
            return fail(LoadOpenFailed,
                        refusal.isEmpty() ? QString(QLatin1String(OpenText)) : refusal);
    }
    m_fileName = filePath;

    debug(2, QStringLiteral("Load first pass starting ") + elapsed());
    if (readFirstPass(source, filePath) != LoadOk)
        return LoadLineChecksum;
    debug(2, QStringLiteral("Load first pass completed ") + elapsed());

    m_memoryImage.decodeSystemInformation();
    findFirmwareVersion();
    m_memoryImage.setLoggingFormat(m_loggingFormat);

    if (m_loggingFormat == 1) {
        debug(2, QStringLiteral("VyLog::loadFile() Off Boundary pass starting ") + elapsed());
        if (checkOffBoundary(source) != LoadOk)
            return LoadOffBoundary;
        debug(2, QStringLiteral("VyLog::loadFile() Off Boundary pass completed ") + elapsed());
    }

    debug(2, QStringLiteral("VyLog::loadFile() Main load pass starting ") + elapsed());
    readMainPass(source);
    debug(2, QStringLiteral("VyLog::loadFile() Main load pass completing ") + elapsed());

    selectDefaultSession();

    debug(2, QStringLiteral("VyLog::loadFile() Gas load pass starting ") + elapsed());
    readGasPass(source);
    debug(2, QStringLiteral("VyLog::loadFile() Gas load pass completed ") + elapsed());

    for (VyLogSession *session : std::as_const(m_sessions))
        session->finish();

    if (!m_sessions.isEmpty()) {
        setCurrentSession(m_defaultSessionIndex);
        m_loaded = m_currentSession->isValid();
        updateSessionSummary();
    } else {
        m_currentSessionIndex = -1;
        m_currentSession = nullptr;
        m_loaded = false;
    }

    if (!m_loaded)
        return fail(LoadInvalidData, QLatin1String(InvalidDataText));
    m_loadTime = timer.elapsed();
    debug(1, QStringLiteral("VyLog::loadFile() Loading completed %1 %2").arg(filePath, elapsed()));
    m_loadFinished = true;
    return LoadOk;
}

int VyLog::readFirstPass(LineSource &source, const QString &path)
{
    m_acceptedEnd = 0;
    m_skippedLines.clear();
    source.types.assign(source.size(), LineSource::EmptyLine);
    int count = 0;
    QString addressLine;
    // Rows kept as bytes read as upper-case hex with a matching check pair: never blank, never a
    // header line, always valid, their type their first byte. Only the system data rows need
    // their text here.
    const std::vector<qint16> &rowTypes = source.store.rowTypes;
    const bool knownRows = rowTypes.size() == size_t(source.size());
    for (int i = 0; i < source.size(); ++i) {
        if (knownRows && rowTypes[size_t(i)] >= 0
            && rowTypes[size_t(i)] != RecordType::SysDataAddress
            && rowTypes[size_t(i)] != RecordType::SysData) {
            ++count;
            source.types[i] = rowTypes[size_t(i)];
            m_acceptedEnd = i + 1;
            continue;
        }
        const QString &line = source.at(i);
        // A blank line (white space only reads as valid type 0) is no record.
        if (LogLineFormat::isBlankLine(line)) {
            m_skippedLines.push_back(i);
            continue;
        }
        const int kind = LogLineFormat::headerLineKind(line);
        if (kind != LogLineFormat::NotHeaderLine) {
            m_skippedLines.push_back(i);
            source.types[i] = LineSource::HeaderLine;
            if (source.textFile) {
                if (kind == LogLineFormat::ProgramVersionLine) {
                    m_fileInformation.setProgramVersionLine(line);
                } else {
                    QString text = line;
                    text.remove(kind == LogLineFormat::DateLine ? QStringLiteral("Date ")
                                                                : QStringLiteral("Time "));
                    if (kind == LogLineFormat::DateLine)
                        m_fileInformation.setDateLine(text);
                    else
                        m_fileInformation.setTimeLine(text);
                }
            }
            continue;
        }
        ++count;
        if (!IsLineChecksumValid(line)) {
            fail(LoadLineChecksum,
                 QString::fromLatin1(LineChecksumText).arg(path).arg(count).arg(shownLine(line)));
            return LoadLineChecksum;
        }
        const int type = lineType(line);
        source.types[i] = qint16(type);
        if (type == RecordType::SysDataAddress)
            addressLine = line;
        else if (type == RecordType::SysData)
            m_memoryImage.loadMemoryBlock(addressLine, line);
        m_acceptedEnd = i + 1;
    }
    source.store.rowTypes = {};
    return LoadOk;
}

void VyLog::findFirmwareVersion()
{
    static constexpr int Devices[] = {DeviceIds::MonoDisplay, DeviceIds::ColourDisplay,
                                      DeviceIds::Controller1, DeviceIds::Controller2};
    // Positions of major, minor and patch in the code-version text "aa.bb.MM.mm.pp".
    static constexpr int MajorPosition = 6;
    static constexpr int MinorPosition = 9;
    static constexpr int PatchPosition = 12;
    for (int device : Devices) {
        if (!m_memoryImage.hasValidCodeVersion(device))
            continue;
        const QString text = m_memoryImage.codeVersionText(device);
        m_firmwareVersion = decimalAt(text, MajorPosition) * 1000000
            + decimalAt(text, MinorPosition) * 1000 + decimalAt(text, PatchPosition);
        if (m_fileKind == FileKindText) {
            if (m_firmwareVersion >= FirmwareVersions::LoggingFormat3From)
                m_loggingFormat = 3;
            else if (m_firmwareVersion >= FirmwareVersions::LoggingFormat2From)
                m_loggingFormat = 2;
            else
                m_loggingFormat = 1;
        }
        return;
    }
    m_firmwareVersion = 0;
}

int VyLog::checkOffBoundary(LineSource &source)
{
    int count = 0;
    for (int i = 0; i < source.size(); ++i) {
        const int type = source.types[i];
        if (type == LineSource::HeaderLine)
            continue;
        const int position = count++;
        if (type == LineSource::EmptyLine)
            continue;
        const QString &line = source.at(i);
        if (type == RecordType::StartOfDive)
            return LoadOk;
        if (type == RecordType::PowerOn && position % LogLineFormat::Format1PowerOnBoundary != 0) {
            fail(LoadOffBoundary,
                 QString::fromLatin1(OffBoundaryText).arg(count).arg(shownLine(line)));
            return LoadOffBoundary;
        }
    }
    return LoadOk;
}

VyLogSession *VyLog::openSession()
{
    auto *session = new VyLogSession(this, m_loggingFormat, m_firmwareVersion, &m_fileInformation);
    m_sessions.append(session);
    m_currentSession = session;
    connect(session, &VyLogSession::sendModified, this, &VyLog::subModified, Qt::DirectConnection);
    return session;
}

bool VyLog::acceptFrc(int type, const LineSource &source, int index, const QString &line,
                      MainPassState &state) const
{
    constexpr double NoCounterTolerance = 0.001;
    if (m_loggingFormat == 1 || type >= RecordType::FirstInformation
        || std::abs(state.lastValid + 1.0) < NoCounterTolerance)
        return true;
    const double frc = source.frc(index, line);
    if (type == RecordType::WarmRestart || type == RecordType::ColdRestart
        || type == RecordType::FrcTimestamp) {
        state.lastValid = frc;
        return true;
    }
    if (frc >= state.lastValid && frc < state.lastValid + FrcWindowSeconds) {
        state.lastValid = frc;
        return true;
    }
    if (type == RecordType::StartOfDive) {
        if (state.consistent) {
            state.lastValid = frc;
            debug(1, QStringLiteral("FRC Start of Dive resetting FRC"));
        }
        return true;
    }
    debug(1,
          QStringLiteral("FRC Record Rejection - FRC %1 lastValid %2 Interval %3")
              .arg(frc, 0, 'f', 1)
              .arg(state.lastValid, 0, 'f', 1)
              .arg(FrcWindowSeconds, 0, 'f', 1));
    return false;
}

void VyLog::readMainPass(LineSource &source)
{
    MainPassState state;
    const bool boosterBatteries = m_memoryImage.sysInfoBit6(DeviceIds::ColourDisplay);
    const int powerOnDatePosition
        = m_loggingFormat == 3 ? Format3PowerOnDatePosition : Format2PowerOnDatePosition;
    int lineNumber = 0;

    // Start of a session: the look-ahead finds the last Start of Dive before the next Power On
    // and checks that its date-time and counter agree with the Power On's.
    const auto startSession = [&](int index, const QString &powerOnLine) {
        openSession();
        state.accepting = true;
        if (m_loggingFormat == 1)
            return;
        int startOfDive = -1;
        for (int k = index + 1; k < source.size(); ++k) {
            const int nextType = source.types[k];
            if (nextType == RecordType::PowerOn)
                break;
            if (nextType == RecordType::StartOfDive)
                startOfDive = k;
        }
        const double powerOnFrc = lineFrc(powerOnLine);
        state.consistent = false;
        if (startOfDive >= 0) {
            const QString diveLine = source.store.line(startOfDive);
            LogDateTime powerOnTime;
            LogDateTime diveTime;
            LogLineFormat::parseLineDateTimeAt(powerOnLine, powerOnDatePosition, powerOnTime);
            LogLineFormat::parseLineDateTimeAt(diveLine, StartOfDiveDatePosition, diveTime);
            if (powerOnTime.isValid() && diveTime.isValid()) {
                const double byClock = double(LogDateTime::secondsBetween(powerOnTime, diveTime));
                const double byCounter = lineFrc(diveLine) - powerOnFrc;
                state.consistent = std::abs(byClock - byCounter) <= ConsistencySeconds;
            }
        }
        state.lastValid = powerOnFrc;
    };

    for (int i = 0; i < source.size(); ++i) {
        int type = source.types[i];
        if (type == LineSource::HeaderLine)
            continue;
        ++lineNumber;
        if (type == LineSource::EmptyLine)
            continue;
        const QString &line = source.at(i);
        bool restartAsPowerOn = false;

        if (type != RecordType::StartOfDive && type != RecordType::EndOfDive) {
            if (type == RecordType::WarmRestart || type == RecordType::ColdRestart) {
                state.accepting = true;
                if (m_sessions.isEmpty()) {
                    debug(1,
                          QStringLiteral(
                              "Warm or Cold Restart without prior Power On, Treating as Power On"));
                    restartAsPowerOn = true;
                    startSession(i, VyLogSession::powerOnLineFromRestart(line));
                }
            } else if (type == RecordType::PowerOn) {
                startSession(i, line);
            }
        }

        if (!acceptFrc(type, source, i, line, state))
            type = RecordType::Unreadable;

        if (type >= RecordType::FirstInformation && type <= RecordType::LastInformation) {
            m_information->decodeLine(type, line);
        } else if (type == RecordType::DanData) {
            parseDanLine(m_danData, line);
        } else if (type != RecordType::Unreadable && m_currentSession && state.accepting) {
            // A restart that opens the log's first session is taken as its Power On and then as
            // the restart it is, whatever the kind of file, so every kind loads alike.
            if (restartAsPowerOn)
                m_currentSession->addRestartAsPowerOn(lineNumber, line, boosterBatteries);
            else
                m_currentSession->addLine(lineNumber, line, boosterBatteries);
        }
        if (type == RecordType::PowerOff)
            state.accepting = false;
    }
}

void VyLog::readGasPass(LineSource &source)
{
    if (m_defaultSessionIndex < 0 || m_defaultSessionIndex >= m_sessions.size())
        return;
    VyLogSession *session = m_sessions.at(m_defaultSessionIndex);
    const bool boosterBatteries = m_memoryImage.sysInfoBit6(DeviceIds::ColourDisplay);
    int lineNumber = 0;
    for (int i = 0; i < source.size(); ++i) {
        const int type = source.types[i];
        if (type == LineSource::HeaderLine)
            continue;
        ++lineNumber;
        if (type >= RecordType::FirstGasRecord && type <= RecordType::LastGasRecord)
            session->addLine(lineNumber, source.at(i), boosterBatteries);
    }
}
