// VyLog's saves: the text log rewritten with its rebuilt user lines, the record file with a new
// user-data record, and the anonymous copy of either beside the file.

#include "logmodel/vylog.h"

#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/recordfile.h"
#include "core/recordtypes.h"
#include "core/regularfile.h"
#include "core/safefilewriter.h"
#include "core/srdldatauser.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"
#include "core/standardrecord.h"
#include "logmodel/loglineformat.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/systeminformationtexts.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vylogsession.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Record types the text save sorts lines by.

const QLatin1String FillerRow("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");

// "Sys Data Addr" line: "B0", device id, memory kind, 8-digit address, check pair.
constexpr int AddressLineLength = 16;
constexpr int AddressDevicePos = 2;
constexpr int AddressKindPos = 4;
constexpr int AddressPos = 6;
constexpr int AddressDigits = 8;
// Data pairs of a record line start after the type pair.
constexpr int DataPos = 2;
constexpr int SysInfoItem = 0;

// Owner fields of a device's user information, relative to its start. The name reads
// "Anonymous" and blanks; telephone and post code become blanks over their whole width, so that
// none of their characters survives. The bytes between the fields are kept.
const char AnonymousName[] = "Anonymous";
constexpr int OwnerNameLength = 16;
constexpr int TelephonePos = 18;
constexpr int PostCodePos = 36;
constexpr int OwnerFieldLength = 16;
constexpr int UserInfoAnonymisedEnd = PostCodePos + OwnerFieldLength;
constexpr unsigned char Blank = 0x20;

// Record-file row sizes by logging format.
constexpr int Format1RowSize = 16;
constexpr int Format23RowSize = 32;

const QLatin1String UnableToOpenText("Unable to open the file");
const QLatin1String UnableToWriteText("Unable to write the file");
const QLatin1String BinarySourceText("Binary file save unable to open source file");
const QLatin1String SecuredSourceText("Secured file save unable to open source file");
const QLatin1String BinaryTargetText("Binary file save unable to save target file");

// The anonymised value of a user-information byte, or -1 when the byte is kept.
int anonymisedByte(int offset)
{
    constexpr int nameLetters = int(sizeof AnonymousName) - 1;
    if (offset >= 0 && offset < nameLetters)
        return static_cast<unsigned char>(AnonymousName[offset]);
    if (offset >= nameLetters && offset < OwnerNameLength)
        return Blank;
    if (offset >= TelephonePos && offset < TelephonePos + OwnerFieldLength)
        return Blank;
    if (offset >= PostCodePos && offset < PostCodePos + OwnerFieldLength)
        return Blank;
    return -1;
}

int recordType(const QString &line)
{
    bool ok = false;
    const int type = QStringView(line).left(2).toInt(&ok, 16);
    return ok ? type : 0;
}

// Where a device keeps its owner fields: its system information's catalogue place and the
// offset of the user information in it.
struct OwnerPlace
{
    quint32 sysInfoStart = 0;
    quint8 kind = 0;
    int userInfoBase = -1;
};

bool ownerPlace(int deviceId, OwnerPlace &place)
{
    place.userInfoBase = VyLog::userInfoBase(deviceId);
    int start = 0;
    int length = 0;
    if (place.userInfoBase < 0
        || !GlobalDeviceList.FindItem(deviceId, SysInfoItem, place.kind, start, length)) {
        return false;
    }
    place.sysInfoStart = quint32(start);
    return true;
}

// Where the user information starts relative to a block of device memory (it may lie before or
// after the block), or false when the block cannot hold owner fields. A block of the system
// information's memory kind holds them wherever it overlaps them; a block that starts where the
// system information starts is read as system information by the memory image whatever its
// kind, so it is anonymised too.
bool userInfoIndexIn(int deviceId, int kind, quint32 address, qint64 &index)
{
    OwnerPlace place;
    if (!ownerPlace(deviceId, place) || (kind != place.kind && address != place.sysInfoStart))
        return false;
    index = qint64(place.sysInfoStart) + place.userInfoBase - qint64(address);
    return true;
}

// Calls set(position, value) for each owner byte that lies inside a block of `length` bytes whose
// user information starts at `userInfoIndex`.
template<typename SetByte>
void forEachOwnerByte(qint64 userInfoIndex, int length, SetByte set)
{
    for (int offset = 0; offset < UserInfoAnonymisedEnd; ++offset) {
        const int value = anonymisedByte(offset);
        const qint64 position = userInfoIndex + offset;
        if (value >= 0 && position >= 0 && position < length)
            set(int(position), static_cast<unsigned char>(value));
    }
}

// The data line with the owner bytes replaced; its length, its other pairs and their letter case
// stay, and the check pair is made right again.
QString anonymisedDataLine(const QString &line, qint64 userInfoIndex)
{
    if (recordType(line) != RecordType::SysData || line.size() < DataPos + 2)
        return line;
    const int dataBytes = int(line.size() - DataPos) / 2 - 1;
    const bool lowerCase = std::any_of(line.begin() + DataPos, line.end() - 2, [](QChar c) {
        return c >= QLatin1Char('a') && c <= QLatin1Char('f');
    });
    QString result = line.left(line.size() - 2);
    forEachOwnerByte(userInfoIndex, dataBytes, [&](int position, unsigned char value) {
        const QString pair = ToHex(value, 2);
        result.replace(DataPos + 2 * position, 2, lowerCase ? pair.toLower() : pair);
    });
    return result + LineChecksumHex(result);
}

// Anonymises the data lines of the memory lines in place: a data line belongs to the address line
// right before it.
void anonymiseMemoryLines(QStringList &memory)
{
    for (int i = 0; i + 1 < memory.size(); ++i) {
        const QString &address = memory.at(i);
        if (address.size() != AddressLineLength || recordType(address) != RecordType::SysDataAddress
            || recordType(memory.at(i + 1)) != RecordType::SysData) {
            continue;
        }
        bool ok[3] = {false, false, false};
        const int device = QStringView(address).mid(AddressDevicePos, 2).toInt(&ok[0], 16);
        const int kind = QStringView(address).mid(AddressKindPos, 2).toInt(&ok[1], 16);
        const uint start = QStringView(address).mid(AddressPos, AddressDigits).toUInt(&ok[2], 16);
        qint64 userInfoIndex = 0;
        if (ok[0] && ok[1] && ok[2] && userInfoIndexIn(device, kind, start, userInfoIndex))
            memory[i + 1] = anonymisedDataLine(memory.at(i + 1), userInfoIndex);
        ++i;
    }
}

// Writes bytes whole or not at all: the old file stays until every byte is on disk, and a link
// or special file under the name is refused.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString &errorText)
{
    SafeFileWriter file(path);
    if (!file.open()) {
        qWarning().noquote() << "VyLog::saveTextFile() - Unable to open" << path
                             << file.errorString();
        errorText = file.targetRefused() ? file.errorString() : QString(UnableToOpenText);
        return false;
    }
    if (!file.write(bytes) || !file.commit()) {
        qWarning().noquote() << "VyLog::saveTextFile() - Unable to write" << path
                             << file.errorString();
        file.cancel();
        errorText = UnableToWriteText;
        return false;
    }
    return true;
}

} // namespace

int VyLog::userInfoBase(int deviceId)
{
    switch (deviceId) {
    case DeviceIds::ColourDisplay:
        return SystemInformationTexts::ColourUserInfoPos;
    case DeviceIds::MonoDisplay:
    case DeviceIds::Controller1:
    case DeviceIds::Controller2:
        return SystemInformationTexts::UserInfoPos;
    default:
        return -1;
    }
}

QString VyLog::anonymousFileName(const QString &fileName)
{
    return RecordFile::saveTarget(fileName, true);
}

QString VyLog::anonymiseSysDataLine(const QString &line, int userInfoBase)
{
    return anonymisedDataLine(line, userInfoBase);
}

bool VyLog::anonymiseMemoryBlock(SRMemoryBlock &block)
{
    qint64 userInfoIndex = 0;
    if (userInfoIndexIn(block.DeviceId(), block.MemoryKind(), block.Address(), userInfoIndex)) {
        forEachOwnerByte(
            userInfoIndex, block.PayloadSize(),
            [&block](int position, unsigned char value) { block.SetPayloadByte(value, position); });
    }
    return true;
}

QStringList VyLog::rebuiltUserLines() const
{
    QStringList lines = m_information->lines();
    if (m_defaultSessionIndex >= 0 && m_defaultSessionIndex < m_sessions.size()) {
        const VyLogGasManagement &gas = m_sessions.at(m_defaultSessionIndex)->gasManagement();
        for (int type = VyLogGasManagement::FirstGasRecordType;
             type <= VyLogGasManagement::LastGasRecordType; ++type) {
            lines.append(gas.gasLineText(type));
        }
    }
    return lines;
}

void VyLog::saveSucceeded()
{
    subModified(false);
}

bool VyLog::saveFile(bool anonymous)
{
    // Only a log read to its end holds every user line; saving a log whose load stopped early
    // would replace the lines it never read with empty ones.
    if (!m_loaded || m_fileKind < 1 || m_fileKind > 3)
        return false;
    const bool saved
        = m_fileKind == 1 ? saveTextFile(anonymous) : saveRecordFile(anonymous, m_fileKind == 3);
    if (m_messageLevel >= 1) {
        qDebug() << "VyLog::saveFile - Anonymous mode" << anonymous << m_fileName
                 << (saved ? "Saved OK" : "Saved Failed");
    }
    return saved;
}

bool VyLog::saveTextFile(bool anonymous)
{
    const QStringList rebuilt = rebuiltUserLines();

    // The lines are read as the loader reads them: a line the loader took whole (a lone carriage
    // return inside it, say) must not come back as two. What stands under the name now is read
    // as the loader reads it too: only a regular file no larger than any log.
    QByteArray sourceBytes;
    const RegularFile::Outcome read
        = RegularFile::readAll(m_fileName, RegularFile::MaxLogBytes, &sourceBytes);
    if (read != RegularFile::Outcome::Read) {
        const QString refusal = RegularFile::refusedText(read, RegularFile::MaxLogBytes);
        m_errorText = refusal.isEmpty() ? QString(UnableToOpenText) : refusal;
        return false;
    }
    QStringList output;
    QStringList memory;
    QStringList dan;
    qint64 sessionRows = 0;
    for (const QString &line : LogLineFormat::textLines(sourceBytes)) {
        if (headerLineKind(line) != 0) {
            output.append(line);
            continue;
        }
        // Blank lines are no records: read as type 0 they would be taken for Power On rows and
        // bring filler rows with them on every save.
        if (LogLineFormat::isBlankLine(line))
            continue;
        const int type = recordType(line);
        if (type <= RecordType::LastSessionRecord) {
            if (type == RecordType::PowerOn
                && sessionRows % LogLineFormat::Format1PowerOnBoundary != 0) {
                const int fillers = LogLineFormat::Format1PowerOnBoundary
                    - int(sessionRows % LogLineFormat::Format1PowerOnBoundary);
                for (int i = 0; i < fillers; ++i)
                    output.append(FillerRow);
                sessionRows += fillers;
            }
            output.append(line);
            ++sessionRows;
        } else if (type == RecordType::SysDataAddress || type == RecordType::SysData) {
            memory.append(line);
        } else if (type == RecordType::DanData) {
            // The loader reads DAN data from these lines; they are kept in file order.
            dan.append(line);
        }
        // Every other line is dropped: the user lines are rebuilt below, and empty rows (of an
        // earlier save's filler among them) are added again where needed.
    }

    if (anonymous)
        anonymiseMemoryLines(memory);

    QByteArray bytes;
    const auto append = [&bytes](const QStringList &lines) {
        for (const QString &l : lines) {
            bytes.append(l.toUtf8());
            bytes.append('\n');
        }
    };
    append(output);
    append(rebuilt);
    append(memory);
    append(dan);

    const QString target = anonymous ? anonymousFileName(m_fileName) : m_fileName;
    // A file that starts with two zero bytes is taken for a record file and would not load
    // again. Only a damaged line that passed its check can start so, once the lines before it
    // are dropped; the file stays as it was.
    if (bytes.startsWith(QByteArray(2, '\0'))) {
        qWarning().noquote() << "VyLog::saveTextFile() - First line would read as a record file"
                             << target;
        m_errorText = UnableToWriteText;
        return false;
    }
    if (!writeWholeFile(target, bytes, m_errorText))
        return false;
    saveSucceeded();
    return true;
}

bool VyLog::saveRecordFile(bool anonymous, bool secured)
{
    RecordFile file;
    SRFileHeader header;
    if (!file.Load(m_fileName, header,
                   secured ? RecordFileModeSecuredLog : RecordFileModePlainLog)) {
        m_errorText = secured ? SecuredSourceText : BinarySourceText;
        return false;
    }

    SRDLDataUser user;
    for (const QString &line : rebuiltUserLines())
        user.AddLine(line);
    if (!user.BuildBinary() || !file.ReplaceUserDataRecord(user)) {
        m_errorText = BinaryTargetText;
        return false;
    }

    if (anonymous) {
        qDebug() << "Anonymising Data";
        for (int i = 0; i < file.RecordCount(); ++i) {
            StandardRecord *record = file.RecordAt(i);
            if (!record || record->Type() != StandardRecordTypeMemoryBlock) {
                qDebug().noquote()
                    << QStringLiteral("%1. Other data that does not require anonymising").arg(i);
                continue;
            }
            qDebug().noquote() << QStringLiteral("%1. Memory Block").arg(i);
            // A record that failed its check was not unscrambled and is passed on as read.
            if (!record->IsValid())
                continue;
            SRMemoryBlock block;
            block.SetData(record->Payload(), record->PayloadLength());
            // Besides the system-information blocks themselves, any block that overlaps the
            // owner fields (a part of the system information stored on its own) is anonymised.
            qint64 userInfoIndex = 0;
            if (!userInfoIndexIn(block.DeviceId(), block.MemoryKind(), block.Address(),
                                 userInfoIndex)
                || userInfoIndex + UserInfoAnonymisedEnd <= 0
                || userInfoIndex >= block.PayloadSize()) {
                continue;
            }
            if (block.DeviceId() == DeviceIds::MonoDisplay
                || block.DeviceId() == DeviceIds::ColourDisplay) {
                qDebug() << "-  Display Sys Info";
            } else {
                qDebug() << "-  Controller Sys Info";
            }
            anonymiseMemoryBlock(block);
            record->ReplacePayload(
                reinterpret_cast<const unsigned char *>(block.Data().constData()),
                block.DataLength());
        }
    }

    const int rowSize = m_loggingFormat == 1 ? Format1RowSize : Format23RowSize;
    if (!file.Save(m_fileName, rowSize, anonymous, secured)) {
        m_errorText = file.targetRefused() ? file.ErrorText() : QString(BinaryTargetText);
        return false;
    }
    saveSucceeded();
    return true;
}
