#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <array>

// Builds record files for tests from their parts: a file header, controller dive-log rows (type
// 32), memory blocks (type 16, placed by the device catalogue where wanted), user-data lines (type
// 33), DAN entries (type 34) and raw records of any type. It writes the plain (binary) form, the
// secured form and the text form of the same content, and gives the lines that converting the
// file must produce.
//
// The on-disk framing is done here independently of the program's record classes: CRC-32 by zlib,
// AES-256-CBC and SHA-256 by OpenSSL directly. Only the scrambling of payloads uses the program's
// own record classes, since the scrambler's table is the program's own.
class RecordFixtureBuilder
{
public:
    using Bytes4 = std::array<quint8, 4>;

    // Firmware versions (header bytes 15-18) that select each logging format.
    static constexpr Bytes4 FirmwareFormat1 = {0x0F, 0x06, 0x00, 0x10};
    static constexpr Bytes4 FirmwareFormat2 = {0x0F, 0x07, 0x00, 0x03};
    static constexpr Bytes4 FirmwareFormat3 = {0x0F, 0x08, 0x02, 0x12};
    static constexpr Bytes4 FirmwareUnknown = {0xFF, 0xFF, 0xFF, 0xFF};

    // Records are appended in call order, except that the header (when set) always comes first.
    RecordFixtureBuilder();

    // The standard log header, filled as the download writers fill it.
    RecordFixtureBuilder &setHeader(int programId, Bytes4 programVersion, const QDateTime &written,
                                    Bytes4 firmware, const QByteArray &logBookEntry = QByteArray());
    // Type-32 record of plain rows (each 16 or 32 bytes, matching the logging format).
    RecordFixtureBuilder &addDiveLogRows(const QList<QByteArray> &rows);
    RecordFixtureBuilder &addDiveLogRows(const QList<QByteArray> &rows, Bytes4 seed);
    // Type-16 record of plain memory at a given place.
    RecordFixtureBuilder &addMemoryBlock(int deviceId, int memoryKind, quint32 address,
                                         const QByteArray &memory);
    RecordFixtureBuilder &addMemoryBlock(int deviceId, int memoryKind, quint32 address,
                                         const QByteArray &memory, Bytes4 seed);
    // Type-16 record of a catalogue item: kind and address from the device catalogue; `memory`
    // defaults to the item's whole length of patterned bytes. False-free: an unknown item aborts.
    RecordFixtureBuilder &addCatalogueBlock(int deviceId, int itemId,
                                            const QByteArray &memory = QByteArray());
    // Type-33 record built from text log lines (upper-case hex with their check pair).
    RecordFixtureBuilder &addUserLines(const QStringList &lines);
    // Type-34 record of DAN entries.
    struct DanEntry
    {
        quint32 segmentId;
        QByteArray data;
    };
    RecordFixtureBuilder &addDanEntries(const QList<DanEntry> &entries);
    // Any record, payload written as given.
    RecordFixtureBuilder &addRawRecord(quint16 type, const QByteArray &payload);
    // Makes the CRC of the record at `index` (file order, header included) wrong.
    RecordFixtureBuilder &corruptRecordCrc(int index);

    int loggingFormat() const;
    int recordCount() const { return int(m_records.size()); }

    // The plain record file.
    QByteArray binary() const;
    // The secured container around binary(), with a given IV (16 bytes).
    QByteArray secured(const QByteArray &iv = defaultIv()) const;
    // The lines that converting the file gives (header lines, rows, user lines, memory lines, DAN).
    QStringList expectedLines() const;
    // The text log of the same content: expectedLines() ended by line feeds.
    QByteArray text() const;

    bool writeBinary(const QString &path) const;
    bool writeSecured(const QString &path, const QByteArray &iv = defaultIv()) const;
    bool writeText(const QString &path) const;

    static QByteArray defaultIv();

    // Building blocks for hand-made files.
    static QByteArray recordBytes(quint16 type, const QByteArray &payload);
    static QByteArray withCrcTrailer(const QByteArray &records);
    static QByteArray secure(const QByteArray &plain, const QByteArray &iv);
    static quint32 crc32(const QByteArray &bytes);
    static QByteArray sha256(const QByteArray &bytes);
    static bool writeFile(const QString &path, const QByteArray &bytes);

    // Realistic dives. Second generation: program-5 header with a log-book entry, logging format
    // 3, `rows` type-32 rows of 32 bytes, the fixed memory blocks of a colour display and two
    // controllers, user-data lines and a DAN entry. First generation: program-3 header, format 1,
    // rows of 16 bytes, mono display and controller blocks.
    static RecordFixtureBuilder secondGenerationDive(int rows);
    static RecordFixtureBuilder firstGenerationDive(int rows);
    // Rows of a plausible dive log: power-on, samples, and erased (all 0xFF) filler at the end.
    static QList<QByteArray> diveRows(int count, int rowSize);

private:
    struct Part
    {
        quint16 type;
        QByteArray storedPayload; // as it goes to disk (scrambled where the format scrambles)
        QStringList lines; // what converting this record gives
        bool badCrc = false;
    };

    QByteArray m_header;
    QList<Part> m_records;
    int m_seedCounter = 0;

    Bytes4 nextSeed();
    int headerProgramId() const;
};

// Seed inputs for the record-file fuzz targets. An input's first byte chooses how the rest becomes
// a file: see FuzzRecordInput.
namespace RecordFuzzing {

enum Framing : quint8 {
    AsIs = 0, // the bytes are the file; loaded as a plain log
    PlainTrailer = 1, // the bytes are records; a correct CRC trailer is added; plain log
    SecuredLog = 2, // records plus trailer, sealed in the secured container; secured log
    SecuredUpload = 3, // the same, loaded as an upload file
};
constexpr int FramingCount = 4;

// The file that an input stands for, and the load mode to use.
struct Input
{
    QByteArray file;
    int mode = 0;
};
Input decode(const QByteArray &input);

// Seed inputs built from realistic and crafted record files.
QList<QByteArray> seeds();

// Writes the seeds into `folder` when it holds no file yet; returns the number written.
int writeSeedsIfEmpty(const QString &folder);

} // namespace RecordFuzzing
