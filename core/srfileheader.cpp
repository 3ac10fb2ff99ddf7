/*
 * Wraps a record-file header as a byte array with fields at fixed offsets: the layout bytes,
 * program id and version, date and time, upload kind and flag, firmware version and log record.
 * The constructor lays out a standard or an upload header. Setters write only when isFullHeader()
 * holds, and getters read through byteAt, so a short header reads as zeros. The text methods
 * render fields as log lines with English month names.
 */
#include "core/srfileheader.h"

#include "core/helpers.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

namespace {

constexpr int ProgramIdOffset = 4;
constexpr int ProgramVersionOffset = 5;
constexpr int DateOffset = 9; // year - 2000, month, day, hour, minute, second
constexpr int UploadKindOffset = 15;
constexpr int UploadFlagOffset = 16;
constexpr int YearBase = 2000;

// Names of the programs that write record files, indexed by program id.
constexpr const char *ProgramNames[] = {
    "Vy Parlex Version ",   "Vy Brinehold Version ",    "Kel Test Suite Version ",
    "Vy Tetherly Version ", "Vy Brinehold PC Version ", "Vy LumiVane Version ",
};
constexpr int ProgramNameCount = int(sizeof ProgramNames / sizeof ProgramNames[0]);

const char DateFormat[] = "d MMMM yyyy";
const char TimeFormat[] = "h:mm:ss";

// Month names are English whatever the user's locale: the lines end up in log files.
const QLocale &englishLocale()
{
    // Built once on first use and shared by every later call.
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

} // namespace

SRFileHeader::SRFileHeader(int kind)
{
    // Any other kind leaves m_data empty, so every byteAt read gives 0.
    if (kind == StandardKind) {
        InitStandard();
    } else if (kind == UploadKind) {
        // The upload layout starts 00 01 00 00, which isUploadHeader accepts. It sets bytes 4 to
        // 15, covering program, version, date and upload kind, to 0xFF, and leaves the upload flag
        // at byte 16 as 0.
        m_data = QByteArray(HeaderLength, '\0');
        m_data[1] = 0x01;
        for (int i = 4; i <= UploadKindOffset; ++i)
            m_data[i] = char(0xFF);
    }
}

SRFileHeader::~SRFileHeader() = default;

void SRFileHeader::InitStandard()
{
    // Bytes 0 and 1 are both zero here, so isUploadHeader rejects this layout and
    // LayoutVersionText gives 0.0.0.2.
    m_data = QByteArray(HeaderLength, char(0xFF));
    m_data[0] = 0x00;
    m_data[1] = 0x00;
    m_data[2] = 0x00;
    m_data[3] = 0x02;
}

bool SRFileHeader::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    return true;
}

unsigned char SRFileHeader::byteAt(int index) const
{
    return index >= 0 && index < m_data.size() ? static_cast<unsigned char>(m_data.at(index)) : 0;
}

void SRFileHeader::setBytes(int offset, const unsigned char *bytes, int count)
{
    // A null source or a header that is not full makes this a no-op for every setter that calls
    // it.
    if (!bytes || !isFullHeader())
        return;
    for (int i = 0; i < count; ++i)
        m_data[offset + i] = static_cast<char>(bytes[i]);
}

int SRFileHeader::ProgramId() const
{
    return byteAt(ProgramIdOffset);
}

void SRFileHeader::SetProgramId(int id)
{
    // Only the low byte is kept; for example, 257 stores 1.
    const unsigned char value = static_cast<unsigned char>(id);
    setBytes(ProgramIdOffset, &value, 1);
}

void SRFileHeader::SetProgramVersion(const unsigned char version[4])
{
    setBytes(ProgramVersionOffset, version, 4);
}

bool SRFileHeader::SetDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid() || !isFullHeader())
        return false;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // The year is stored as its distance from YearBase in one byte, and each other field takes one
    // byte as given.
    const unsigned char fields[6] = {
        static_cast<unsigned char>(date.year() - YearBase),
        static_cast<unsigned char>(date.month()),
        static_cast<unsigned char>(date.day()),
        static_cast<unsigned char>(time.hour()),
        static_cast<unsigned char>(time.minute()),
        static_cast<unsigned char>(time.second()),
    };
    setBytes(DateOffset, fields, 6);
    return true;
}

void SRFileHeader::SetFirmwareVersion(const unsigned char version[4])
{
    setBytes(FirmwareOffset, version, 4);
}

void SRFileHeader::SetLogRecord(const unsigned char record[LogRecordLength])
{
    setBytes(LogRecordOffset, record, LogRecordLength);
}

void SRFileHeader::GetFirmwareVersion(unsigned char version[4]) const
{
    for (int i = 0; i < 4; ++i)
        version[i] = byteAt(FirmwareOffset + i);
}

bool SRFileHeader::GetLogRecord(unsigned char record[LogRecordLength]) const
{
    if (!isFullHeader())
        return false;
    bool allErased = true;
    for (int i = 0; i < LogRecordLength && allErased; ++i)
        allErased = byteAt(LogRecordOffset + i) == 0xFF;
    // An all-0xFF record counts as absent: false is returned and record is left unchanged.
    if (allErased)
        return false;
    for (int i = 0; i < LogRecordLength; ++i)
        record[i] = byteAt(LogRecordOffset + i);
    return true;
}

bool SRFileHeader::isUploadHeader() const
{
    // For example, the upload layout 00 01 00 00 passes this test, while the standard layout 00 00
    // 00 02 fails it.
    return (byteAt(0) != 0 || byteAt(1) != 0) && byteAt(2) == 0 && byteAt(3) == 0;
}

int SRFileHeader::UploadFileKind() const
{
    if (!isUploadHeader())
        return -1;
    // -1 marks a header that is not an upload header; otherwise the kind byte comes back as 0 to
    // 255.
    return byteAt(UploadKindOffset);
}

bool SRFileHeader::IsUploadFlagSet() const
{
    return isUploadHeader() && m_data.size() > UploadFlagOffset && byteAt(UploadFlagOffset) == 1;
}

QString SRFileHeader::ProgramVersionLine() const
{
    const int id = ProgramId();
    // A fresh header holds 0xFF here, past the six names, so it yields an empty line. The four
    // version bytes print in decimal.
    if (id < 0 || id >= ProgramNameCount)
        return QString();
    return QLatin1String(ProgramNames[id])
        + QStringLiteral("%1.%2.%3.%4")
              .arg(byteAt(ProgramVersionOffset))
              .arg(byteAt(ProgramVersionOffset + 1))
              .arg(byteAt(ProgramVersionOffset + 2))
              .arg(byteAt(ProgramVersionOffset + 3));
}

QString SRFileHeader::DateLine() const
{
    const QDate date(YearBase + byteAt(DateOffset), byteAt(DateOffset + 1), byteAt(DateOffset + 2));
    // A month or day of 0xFF, as in a fresh standard header, makes the date invalid and the line
    // empty.
    if (!date.isValid())
        return QString();
    return QStringLiteral("Date ") + englishLocale().toString(date, QLatin1String(DateFormat));
}

QString SRFileHeader::TimeLine() const
{
    const QTime time(byteAt(DateOffset + 3), byteAt(DateOffset + 4), byteAt(DateOffset + 5));
    if (!time.isValid())
        return QString();
    return QStringLiteral("Time ") + englishLocale().toString(time, QLatin1String(TimeFormat));
}

QString SRFileHeader::DateTimeText() const
{
    const QDate date(YearBase + byteAt(DateOffset), byteAt(DateOffset + 1), byteAt(DateOffset + 2));
    const QTime time(byteAt(DateOffset + 3), byteAt(DateOffset + 4), byteAt(DateOffset + 5));
    // Both parts must be valid or the text is empty; the two are joined by a single space.
    if (!date.isValid() || !time.isValid())
        return QString();
    return englishLocale().toString(date, QLatin1String(DateFormat)) + QLatin1Char(' ')
        + englishLocale().toString(time, QLatin1String(TimeFormat));
}

QString SRFileHeader::LayoutVersionText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(byteAt(0))
        .arg(byteAt(1))
        .arg(byteAt(2))
        .arg(byteAt(3));
}

QString SRFileHeader::FirmwareVersionText() const
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << ToHex(byteAt(FirmwareOffset + i), 2);
    return parts.join(QLatin1Char('.'));
}
