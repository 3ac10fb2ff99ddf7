/*
 * Loads an update file with the .ccr extension into an UploadData. A text file must be a colour
 * theme made of a title line, a line of theme names and a line of colour bytes. Any other file is
 * read as a record file: its header gives the fix flag and the update kind, and its upload-data
 * record splits into Intel-HEX style lines grouped into blocks by header lines. loadRecordLines
 * reads those lines twice. Pass 1 checks them and measures each block's ranges so
 * UploadData::AllocateBuffers can size the images, and pass 2 copies the data in. Each failure
 * goes through fail, which logs it and fills the caller's failure text.
 */
#include "uploadfilereader.h"

#include "core/helpers.h"
#include "core/logfileconverter.h"
#include "core/recordfile.h"
#include "core/srfileheader.h"
#include "core/sruploaddatablock.h"
#include "core/standardrecord.h"
#include "device/uploaddata.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Fields of the comma-separated names line of a theme file: at least six are needed, and the two
// names sit at indexes 2 and 4.
constexpr int ThemeNameFields = 6;
constexpr int Theme1NameField = 2;
constexpr int Theme2NameField = 4;

// Title and block-header lines both start with this prefix and end with this suffix; each kind
// also has its own required length.
const QLatin1String LinePrefix(":Kel");
const QLatin1String LineSuffix("Vy");
// Compared with the title line from character 4 on, to tell which family of title it is.
const QLatin1String SensorTitle("558044415445");
const QLatin1String ThemeTitle("434F4C4F55525448454D4E");

// The kinds of update a record-file header names, by its upload kind.
constexpr int UpdateKindFileTypes[] = {
    UploadData::FileTypeFirmware,
    UploadData::FileTypeCo2Sensor,
    UploadData::FileTypeUnused,
    UploadData::FileTypeUserInfo,
};

const char OldFormatText[] = "~~~The file selected is an old file format that is no longer "
                             "supported~~~Please download the latest version from the Vy website "
                             "with the filename suffix _S";

void trace(const char *what)
{
    qDebug().noquote()
        << QStringLiteral("WorkerC::UploadLoadUploadFile - %1").arg(QLatin1String(what));
}

// Returns false so callers can write return fail(...). The log gets logLine when one is given and
// the user text otherwise; failure always gets the user text.
bool fail(QString &failure, const QString &text, const char *logLine = nullptr)
{
    if (logLine)
        trace(logLine);
    else
        qDebug().noquote() << QStringLiteral("WorkerC::UploadLoadUploadFile - %1").arg(text);
    failure = text;
    return false;
}

// A field of hexadecimal digits; a field with any other character reads as 0.
quint32 hexField(const QString &line, int position, int digits)
{
    // Example: "1A" reads as 0x1A, while "1G" reads as 0 because G is not a hex digit. Callers
    // must keep position + digits inside the line.
    quint32 value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexDigitValue(line.at(position + i).unicode());
        if (digit < 0)
            return 0;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

// The areas of an update file's address space; the upper address of a type-04 record picks one.
enum class Area { Code, Id, Config, Spi, Eeprom };

// Example: an upper address of 0x200000 selects the ID area, 0x3F0000 the config area, and
// anything from 0xF00000 up the EEPROM area.
Area areaOf(quint32 upper)
{
    if (upper < UploadData::IdAddress)
        return Area::Code;
    if (upper < UploadData::ConfigAddress)
        return Area::Id;
    if (upper < UploadData::SpiAddress)
        return Area::Config;
    if (upper < UploadData::EepromAddress)
        return Area::Spi;
    return Area::Eeprom;
}

// First address past each area, for the check that a record stays inside the area it selects.
quint64 areaEnd(Area area)
{
    // The ID, config and EEPROM areas end at their fixed image sizes, so pass 1 catches a record
    // that reaches past them. Code and SPI end where the next area starts.
    switch (area) {
    case Area::Code:
        return UploadData::IdAddress;
    case Area::Id:
        return UploadData::IdAddress + UploadData::IdSize;
    case Area::Config:
        return UploadData::ConfigAddress + UploadData::ConfigSize;
    case Area::Spi:
        return UploadData::EepromAddress;
    case Area::Eeprom:
        return UploadData::EepromAddress + UploadData::EepromSize;
    }
    return 0;
}

quint32 areaStart(Area area)
{
    switch (area) {
    case Area::Code:
        return 0;
    case Area::Id:
        return UploadData::IdAddress;
    case Area::Config:
        return UploadData::ConfigAddress;
    case Area::Spi:
        return UploadData::SpiAddress;
    case Area::Eeprom:
        return UploadData::EepromAddress;
    }
    return 0;
}

// One Intel-HEX record: characters 1-2 the byte count, 3-6 the address, 7-8 the type, then the
// data bytes and the checksum. Character 0 is not looked at.
struct HexRecord
{
    // Only these three types are acted on; any other type that parses with a good checksum is
    // passed over.
    enum Type { Data = 0x00, EndOfBlock = 0x01, ExtendedLinearAddress = 0x04 };
    enum Fault { None, Short, BadChecksum };

    int count = 0;
    quint32 address = 0;
    int type = 0;
    QByteArray data;

    Fault parse(const QString &line)
    {
        constexpr int MinimumLength = 11; // ":" + count + address + type + checksum
        // A line needs at least 11 characters plus two per data byte. Lines shorter than that
        // return before hexField runs, so it never reads past the end.
        if (line.size() < MinimumLength)
            return Short;
        count = int(hexField(line, 1, 2));
        if (line.size() < MinimumLength + 2 * count)
            return Short;
        address = hexField(line, 3, 4);
        type = int(hexField(line, 7, 2));
        data.resize(count);
        // Count, both address bytes, type, data and checksum must sum to 0 modulo 256: the end
        // record ":00000001FF" sums 0x01 + 0xFF = 0x100 and passes. A non-hex digit reads as 0, so
        // it shows up only through this sum.
        quint32 sum = quint32(count) + (address >> 8) + (address & 0xFF) + quint32(type);
        for (int j = 0; j < count; ++j) {
            const quint32 byte = hexField(line, 9 + 2 * j, 2);
            data[j] = char(byte);
            sum += byte;
        }
        sum += hexField(line, 9 + 2 * count, 2);
        return (sum & 0xFF) == 0 ? None : BadChecksum;
    }

    quint32 upperAddress() const
    {
        // The first two data bytes form bits 16 to 31: data 00 20 gives 0x200000, the ID area.
        // Pass 1 rejects a type-04 record with fewer than two bytes before calling this.
        return ((quint32(quint8(data.at(0))) << 8) | quint8(data.at(1))) << 16;
    }
};

QString lineMessage(const char *text, int index)
{
    return QStringLiteral("Invalid upload file. %1 line %2").arg(QLatin1String(text)).arg(index);
}

// Pass 2's store of one data record into its slot; false when a byte would fall outside the
// image (which pass 1 has already ruled out).
bool storeData(UploadData::Slot &slot, Area area, quint64 first, const QByteArray &bytes)
{
    // fits checks offset + n <= size without adding the two, so a large offset cannot overflow.
    const int n = int(bytes.size());
    const auto fits = [n](quint64 offset, qint64 size) {
        return offset <= quint64(size) && quint64(n) <= quint64(size) - offset;
    };
    switch (area) {
    case Area::Code: {
        if (first < slot.m_codeStart || !fits(first - slot.m_codeStart, slot.m_code.size()))
            return false;
        const int offset = int(first - slot.m_codeStart);
        // Each byte marks its 64-byte page as written: offset 62 with 4 bytes marks pages 0 and 1.
        for (int j = 0; j < n; ++j) {
            const int page = (offset + j) / UploadData::PageSize;
            if (page >= slot.m_pageUsed.size())
                return false;
            slot.m_code[offset + j] = bytes.at(j);
            slot.m_pageUsed[page] = 1;
        }
        return true;
    }
    case Area::Id:
    case Area::Config: {
        QByteArray &image = area == Area::Id ? slot.m_id : slot.m_config;
        // ID and config offsets count from the area's fixed start, whatever the block's ranges
        // are.
        const quint64 offset = first - areaStart(area);
        if (!fits(offset, image.size()))
            return false;
        image.replace(int(offset), n, bytes);
        return true;
    }
    case Area::Spi: {
        // A slot's SPI range is stored relative to SpiAddress, so the record's address is made
        // relative before it is compared with m_spiStart.
        const quint64 spiAddress = first - UploadData::SpiAddress;
        if (spiAddress < slot.m_spiStart || !fits(spiAddress - slot.m_spiStart, slot.m_spi.size()))
            return false;
        slot.m_spi.replace(int(spiAddress - slot.m_spiStart), n, bytes);
        return true;
    }
    case Area::Eeprom: {
        const quint64 offset = first - UploadData::EepromAddress;
        // EEPROM marks each byte as written, so m_eepromUsed must be the same size as the image.
        if (!fits(offset, slot.m_eeprom.size()) || slot.m_eepromUsed.size() != slot.m_eeprom.size())
            return false;
        for (int j = 0; j < n; ++j) {
            slot.m_eeprom[int(offset) + j] = bytes.at(j);
            slot.m_eepromUsed[int(offset) + j] = 1;
        }
        return true;
    }
    }
    return false;
}

} // namespace

bool UploadFileReader::isTitleLine(const QString &line)
{
    // A title line must have the exact title length, start with the prefix and have the suffix as
    // its last two characters.
    return line.size() == TitleLineLength && line.startsWith(LinePrefix)
        && line.mid(TitleLineLength - 2) == LineSuffix;
}

bool UploadFileReader::isBlockHeaderLine(const QString &line)
{
    return line.size() == BlockHeaderLineLength && line.startsWith(LinePrefix)
        && line.endsWith(LineSuffix);
}

bool UploadFileReader::detectFileType(const QString &titleLine, int &fileType)
{
    // Once the family is recognised, a device code at a fixed position picks the type. A
    // recognised family returns true even when the code matches nothing, which leaves fileType
    // unchanged.
    if (titleLine.mid(4, SensorTitle.size()) == SensorTitle) {
        const QString device = titleLine.mid(16, 2);
        if (device == QLatin1String("B6"))
            fileType = UploadData::FileTypeCo2Sensor;
        else if (device == QLatin1String("BE"))
            fileType = UploadData::FileTypeAte;
        return true;
    }
    if (titleLine.mid(4, ThemeTitle.size()) == ThemeTitle) {
        if (titleLine.mid(26, 2) == QLatin1String("BC"))
            fileType = UploadData::FileTypeColourTheme;
        return true;
    }
    return false;
}

bool UploadFileReader::readThemeLines(const QString &namesLine, const QString &coloursLine,
                                      QString &theme1Name, QString &theme2Name, QByteArray &colours)
{
    // Missing names are not an error: with fewer than six fields both names stay empty.
    const QStringList names = namesLine.split(QLatin1Char(','));
    theme1Name.clear();
    theme2Name.clear();
    if (names.size() >= ThemeNameFields) {
        theme1Name = names.at(Theme1NameField);
        theme2Name = names.at(Theme2NameField);
    }
    const QStringList fields = coloursLine.split(QLatin1Char(','));
    // At least 128 comma-separated fields are needed; any extra fields are ignored.
    if (fields.size() < UploadData::ThemeColourSize)
        return false;
    colours = QByteArray(UploadData::ThemeColourSize, '\0');
    for (int i = 0; i < UploadData::ThemeColourSize; ++i) {
        bool ok = false;
        // Each field is read as hex. An unreadable field gives 0, and a larger value keeps only
        // its low byte, so "1FF" stores 0xFF.
        const qulonglong value = fields.at(i).trimmed().toULongLong(&ok, 16);
        colours[i] = char(ok ? value & 0xFF : 0);
    }
    return true;
}

// Expects data to be freshly reset, with its file type and fix flag already set. Pass 1 must
// finish before anything is stored, because the image sizes come from the ranges it finds.
bool UploadFileReader::loadRecordLines(const QStringList &lines, UploadData &data, QString &failure)
{
    // Pass 1: check every line and find the ranges of each block.
    int slot = -1;
    bool blockOpen = false;
    quint32 upper = 0;
    quint64 codeMinimum = 0;
    quint64 codeMaximum = 0;
    quint64 spiMinimum = 0;
    quint64 spiMaximum = 0;
    // The minimum starts at 0xFFFFFFFF and the maximum at 0, so the first record sets both. A
    // block with no code records keeps these values and ends with codeEnd below codeStart, which
    // gives an empty code image.
    const auto startRanges = [&] {
        codeMinimum = spiMinimum = 0xFFFFFFFF;
        codeMaximum = spiMaximum = 0;
    };
    startRanges();

    HexRecord record;
    for (int index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        // Title lines inside the record data are logged and skipped here, and skipped in pass 2 as
        // well.
        if (isTitleLine(line)) {
            trace("Unexpected title line");
            continue;
        }
        if (isBlockHeaderLine(line)) {
            // Each header opens the next slot. A header that comes before the previous block's end
            // record fails, and so does an eleventh block.
            if (blockOpen)
                return fail(failure, lineMessage("Missing end record", index));
            if (slot + 1 >= UploadData::SlotCount)
                return fail(failure, lineMessage("Too many blocks", index));
            ++slot;
            UploadData::Slot &s = data.m_slots[slot];
            s.m_blockPresent = true;
            // Characters 4 and 5 of the header give the device id in hex.
            s.m_deviceId = int(hexField(line, 4, 2));
            blockOpen = true;
            startRanges();
            continue;
        }
        if (line.isEmpty())
            return fail(failure, lineMessage("Blank", index));
        switch (record.parse(line)) {
        case HexRecord::Short:
            return fail(failure, lineMessage("Bad record", index));
        case HexRecord::BadChecksum:
            return fail(failure, lineMessage("Bad checksum", index));
        case HexRecord::None:
            break;
        }

        if (record.type == HexRecord::ExtendedLinearAddress) {
            if (record.count < 2)
                return fail(failure, lineMessage("Bad record", index));
            // The upper address stays in force until the next type-04 record, across block
            // boundaries too, because headers do not reset it.
            upper = record.upperAddress();
        } else if (record.type == HexRecord::Data) {
            if (!blockOpen)
                return fail(failure, lineMessage("Data outside a block", index));
            // Data records with no bytes are skipped and do not widen any range.
            if (record.count == 0)
                continue;
            const Area area = areaOf(upper);
            const quint64 first = quint64(upper) + record.address;
            const quint64 last = first + quint64(record.count) - 1;
            // The whole record must lie in the area its upper address selects. With upper
            // 0x200000, address 6 and 4 bytes, the record runs to 0x200009, past the ID area's end
            // at 0x200008, and fails.
            if (first < areaStart(area) || last >= areaEnd(area))
                return fail(failure, lineMessage("Address outside area", index));
            UploadData::Slot &s = data.m_slots[slot];
            switch (area) {
            case Area::Code:
                codeMinimum = qMin(codeMinimum, first);
                codeMaximum = qMax(codeMaximum, last);
                break;
            case Area::Id:
                s.m_idPresent = true;
                break;
            case Area::Config:
                s.m_configPresent = true;
                break;
            case Area::Eeprom:
                s.m_eepromPresent = true;
                break;
            case Area::Spi:
                s.m_spiPresent = true;
                spiMinimum = qMin(spiMinimum, first);
                spiMaximum = qMax(spiMaximum, last);
                break;
            }
        } else if (record.type == HexRecord::EndOfBlock) {
            if (!blockOpen)
                return fail(failure, lineMessage("Data outside a block", index));
            UploadData::Slot &s = data.m_slots[slot];
            // A block's ranges are committed only at its end record. SPI limits are kept as
            // offsets from SpiAddress, the form that storeData and Validate compare against.
            s.m_codeStart = quint32(codeMinimum);
            s.m_codeEnd = quint32(codeMaximum);
            s.m_spiStart = quint32(spiMinimum - UploadData::SpiAddress);
            s.m_spiEnd = quint32(spiMaximum - UploadData::SpiAddress);
            blockOpen = false;
            startRanges();
        }
    }
    if (blockOpen)
        return fail(failure, lineMessage("Missing end record", int(lines.size())));

    // Allocation happens between the passes and fails when all images together would exceed
    // UploadData::MaxImageBytes.
    if (!data.AllocateBuffers())
        return fail(failure, QStringLiteral("Invalid upload file. Data too large"));

    // Pass 2: fill the images.
    slot = -1;
    upper = 0;
    for (int index = 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        if (isTitleLine(line))
            continue;
        if (isBlockHeaderLine(line)) {
            ++slot;
            continue;
        }
        if (record.parse(line) != HexRecord::None)
            continue;
        if (record.type == HexRecord::ExtendedLinearAddress) {
            upper = record.upperAddress();
        } else if (record.type == HexRecord::Data && slot >= 0 && slot < UploadData::SlotCount) {
            const quint64 first = quint64(upper) + record.address;
            if (!storeData(data.m_slots[slot], areaOf(upper), first, record.data))
                return fail(failure, lineMessage("Address outside area", index));
        }
    }
    return true;
}

bool UploadFileReader::loadFile(const QString &fileName, UploadData &data, QString &failure)
{
    // The extension test ignores case, so both .ccr and .CCR pass.
    if (QFileInfo(fileName).suffix().toUpper() != QLatin1String("CCR"))
        return fail(failure, QStringLiteral("Invalid file extension"), "Invalid file extension");

    LogFileConverter converter;
    const FileKind kind = converter.DetectFileKind(fileName);
    if (kind == FileKindUnknown)
        return fail(failure, QStringLiteral("Invalid file type"), "Invalid file type");
    // The data is reset only once the file kind is known, so an earlier failure leaves the
    // previous contents in place.
    data.Reset();

    if (kind == FileKindText) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return fail(failure, QStringLiteral("~~~Unable to open the file"),
                        "Unable to open the text format file");
        }
        QTextStream in(&file);
        // Each line read is capped at MaxTextLineLength characters.
        const QString title = in.readLine(MaxTextLineLength);
        if (!isTitleLine(title)) {
            return fail(failure, QLatin1String(OldFormatText),
                        "Invalid text file format, missing title line");
        }
        int fileType = UploadData::FileTypeNone;
        // The result is not used: an unrecognised title leaves FileTypeNone, which then fails the
        // colour-theme test like any other type.
        detectFileType(title, fileType);
        data.m_fileType = fileType;
        if (fileType != UploadData::FileTypeColourTheme)
            return fail(failure, QLatin1String(OldFormatText),
                        "Invalid text file, Not Colour Theme");
        const QString namesLine = in.readLine(MaxTextLineLength);
        const QString coloursLine = in.readLine(MaxTextLineLength);
        QString theme1;
        QString theme2;
        QByteArray colours;
        if (!readThemeLines(namesLine, coloursLine, theme1, theme2, colours)) {
            return fail(failure, QStringLiteral("~~~Invalid upload data"),
                        "Invalid colour theme data");
        }
        data.SetThemeInfo(theme1, theme2, colours);
        return true;
    }

    RecordFile recordFile;
    SRFileHeader header(SRFileHeader::UploadKind);
    if (!recordFile.Load(fileName, header, RecordFileModeUpload)) {
        return fail(failure, QStringLiteral("~~~Unable to load the data file"),
                    "Unable to load the binary data file");
    }
    // The fix flag later makes Validate skip its address checks and makes Describe list only the
    // word Fix.
    data.m_fix = recordFile.UploadFlag();
    const int updateKind = recordFile.UploadFileKind();
    constexpr int KindCount = int(sizeof UpdateKindFileTypes / sizeof UpdateKindFileTypes[0]);
    // Kinds outside the table are rejected before the table is indexed.
    if (updateKind < 0 || updateKind >= KindCount) {
        return fail(failure, QStringLiteral("~~~File is not a valid upload type"),
                    "File is not a valid binary upload type");
    }
    data.m_fileType = UpdateKindFileTypes[updateKind];

    const StandardRecord *uploadRecord = nullptr;
    // Only the first upload-data record is used; any later one is ignored.
    for (int i = 0; i < recordFile.RecordCount() && !uploadRecord; ++i) {
        const StandardRecord *r = recordFile.RecordAt(i);
        if (r && r->Type() == StandardRecordTypeUploadData)
            uploadRecord = r;
    }
    if (!uploadRecord) {
        return fail(failure, QStringLiteral("~~~Unable to locate the upload data"),
                    "Unable to locate the binary upload data");
    }
    SRUploadDataBlock block;
    QStringList lines;
    // A record that failed its own CRC check has no payload to split.
    if (!uploadRecord->Payload()
        || !block.SetData(uploadRecord->Payload(), uploadRecord->PayloadLength())
        || !block.GetLines(lines)) {
        return fail(failure, QStringLiteral("~~~Invalid upload data"),
                    "Invalid binary upload data");
    }
    // The file type and fix flag are already in data by this point, and Validate needs both once
    // the lines are loaded.
    return loadRecordLines(lines, data, failure);
}
