/*
 * Builds record files in binary, secured and text form, together with the text lines the program's
 * conversion should produce from them. Each add call appends a Part holding the record type, the
 * payload as stored, the expected lines and a bad-CRC mark. Dive-log payloads are always stored
 * scrambled, and memory blocks are in most cases. binary() frames each part with its type, length
 * and CRC and appends a CRC over all the records; secured() enciphers that result; expectedLines()
 * gathers the lines group by group. Call setHeader before addMemoryBlock, because a block's
 * scrambling depends on the header's program id at the moment the block is added. The
 * RecordFuzzing functions reuse this framing to turn fuzzer inputs into files and to write
 * starting inputs.
 */
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include "core/devicelist.h"
#include "core/fixedvalues.h"
#include "core/helpers.h"
#include "core/srdldatacomp.h"
#include "core/srfileheader.h"
#include "core/srmemoryblock.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstdlib>

namespace {

// Record types, written big-endian into each record's first two bytes; expectedLines groups lines
// by them.
constexpr quint16 HeaderType = 0;
constexpr quint16 MemoryBlockType = 16;
constexpr quint16 DiveLogType = 32;
constexpr quint16 UserDataType = 33;
constexpr quint16 DanType = 34;

// Big-endian: 0x01020304 gives 01 02 03 04.
QByteArray u32be(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QString upperHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString withCheck(const QString &text)
{
    // Every text line ends with LineChecksumHex of the text before it.
    return text + LineChecksumHex(text);
}

int bcd(quint8 byte)
{
    // Reads a byte as two decimal digits: 0x12 gives 12. A byte with a nibble above 9, such as
    // 0x1A or 0xFF, gives 0.
    return (byte >> 4) <= 9 && (byte & 0xF) <= 9 ? (byte >> 4) * 10 + (byte & 0xF) : 0;
}

[[noreturn]] void fail(const char *what)
{
    qFatal("RecordFixtureBuilder: %s", what);
    std::abort();
}

} // namespace

RecordFixtureBuilder::RecordFixtureBuilder() = default;

RecordFixtureBuilder::Bytes4 RecordFixtureBuilder::nextSeed()
{
    // Distinct, deterministic seeds whose keystream starts are valid and spread over the table.
    ++m_seedCounter;
    // With the counter at 1 this gives {4, 8, 11, 1}, at 2 {5, 9, 11, 1}. The pair of first bytes
    // repeats only after 2600 steps, the least common multiple of 200 and 13.
    return {quint8(3 + m_seedCounter % 200), quint8(7 + m_seedCounter % 13), 11, 1};
}

int RecordFixtureBuilder::headerProgramId() const
{
    // Only a header at the front with at least five bytes counts. With no records, or no header
    // yet, the result is -1, so blocks added before setHeader are judged without a header.
    if (m_records.isEmpty() || m_records.first().type != HeaderType
        || m_records.first().storedPayload.size() < 5) {
        return -1;
    }
    return quint8(m_records.first().storedPayload.at(4));
}

int RecordFixtureBuilder::loggingFormat() const
{
    // Gives format 1 when there is no header, when the header is marked with a bad CRC, or when
    // its firmware bytes are all 0xFF.
    if (m_records.isEmpty() || m_records.first().type != HeaderType || m_records.first().badCrc) {
        return 1;
    }
    const QByteArray &header = m_records.first().storedPayload;
    const auto at = [&header](int i) { return i < header.size() ? quint8(header.at(i)) : 0; };
    if (at(15) == 0xFF && at(16) == 0xFF && at(17) == 0xFF && at(18) == 0xFF)
        return 1;
    // Firmware bytes 16 to 18 are read as BCD. 08 02 12 gives 8002012 and format 3; 07 00 03 gives
    // 7000003 and format 2; anything lower gives format 1. Byte 15 counts only in the all-0xFF
    // test, and bytes past the header's end read as 0.
    const int version = bcd(at(16)) * 1000000 + bcd(at(17)) * 1000 + bcd(at(18));
    return version >= 8002012 ? 3 : version >= 7000003 ? 2 : 1;
}

RecordFixtureBuilder &RecordFixtureBuilder::setHeader(int programId, Bytes4 programVersion,
                                                      const QDateTime &written, Bytes4 firmware,
                                                      const QByteArray &logBookEntry)
{
    // Header layout, 51 bytes: 00 00 00 02; the program id at byte 4; the program version at 5 to
    // 8; year minus 2000, month, day, hour, minute and second as plain binary at 9 to 14; the
    // firmware at 15 to 18; the log-book entry at 19 to 50, left 0xFF when none is given.
    QByteArray header(51, char(0xFF));
    header[0] = 0;
    header[1] = 0;
    header[2] = 0;
    header[3] = 2;
    header[4] = char(programId);
    for (int i = 0; i < 4; ++i)
        header[5 + i] = char(programVersion[i]);
    const QDate date = written.date();
    const QTime time = written.time();
    const int fields[6]
        = {date.year() - 2000, date.month(), date.day(), time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 6; ++i)
        header[9 + i] = char(fields[i]);
    for (int i = 0; i < 4; ++i)
        header[15 + i] = char(firmware[i]);
    if (!logBookEntry.isEmpty()) {
        if (logBookEntry.size() != 32)
            fail("a log-book entry has 32 bytes");
        header.replace(19, 32, logBookEntry);
    }
    Part part {HeaderType, header, {}, false};
    // Replacing or prepending keeps the header first, where headerProgramId and loggingFormat look
    // for it. Prepending shifts every earlier record's index by one, which changes what
    // corruptRecordCrc indexes mean.
    if (!m_records.isEmpty() && m_records.first().type == HeaderType)
        m_records.first() = part;
    else
        m_records.prepend(part);
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::addDiveLogRows(const QList<QByteArray> &rows)
{
    return addDiveLogRows(rows, nextSeed());
}

RecordFixtureBuilder &RecordFixtureBuilder::addDiveLogRows(const QList<QByteArray> &rows,
                                                           Bytes4 seed)
{
    // The payload is 4 seed bytes, then the rows back to back. The stored form is scrambled, while
    // the lines hold each row unscrambled as upper-case hex with its check.
    QByteArray payload(reinterpret_cast<const char *>(seed.data()), 4);
    QStringList lines;
    for (const QByteArray &row : rows) {
        payload.append(row);
        lines << withCheck(upperHex(row));
    }
    SRDLDataComp comp;
    comp.SetData(reinterpret_cast<const unsigned char *>(payload.constData()), payload.size());
    // The rows are scrambled in units of the first row's size, or 16 when there are no rows.
    const int rowSize = rows.isEmpty() ? 16 : int(rows.first().size());
    comp.ScrambleRows(rowSize);
    m_records.append({DiveLogType, comp.Data(), lines, false});
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::addMemoryBlock(int deviceId, int memoryKind,
                                                           quint32 address,
                                                           const QByteArray &memory)
{
    return addMemoryBlock(deviceId, memoryKind, address, memory, nextSeed());
}

RecordFixtureBuilder &RecordFixtureBuilder::addMemoryBlock(int deviceId, int memoryKind,
                                                           quint32 address,
                                                           const QByteArray &memory, Bytes4 seed)
{
    QByteArray payload(reinterpret_cast<const char *>(seed.data()), 4);
    // The payload is 4 seed bytes, the device id, the memory kind, a big-endian 4-byte address and
    // then the memory. Device 0xBC, kind 6, address 0x10000 with 64 bytes makes a 74-byte payload.
    payload.append(char(deviceId)).append(char(memoryKind)).append(u32be(address)).append(memory);
    SRMemoryBlock block;
    block.SetData(reinterpret_cast<const unsigned char *>(payload.constData()), payload.size());
    // The first program stored blocks whose seed gives no valid keystream start unscrambled.
    if (!(headerProgramId() == 1 && !block.IsKeystreamStartValid()))
        block.Scramble();

    // A block converts to two lines: a B0 line with device, kind and address, and a B1 line with
    // the memory as lower-case hex. Each ends with the check over its own text.
    const QString headerText = QStringLiteral("B0") + ToHex(quint64(deviceId), 2)
        + ToHex(quint64(memoryKind), 2) + ToHex(address, 8);
    const QString dataText = QStringLiteral("B1") + QString::fromLatin1(memory.toHex());
    m_records.append({MemoryBlockType,
                      block.Data(),
                      {withCheck(headerText), dataText + LineChecksumHex(dataText)},
                      false});
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::addCatalogueBlock(int deviceId, int itemId,
                                                              const QByteArray &memory)
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    // FindItem supplies the item's kind, start address and length. A pair the device list lacks
    // ends the test.
    if (!GlobalDeviceList.FindItem(deviceId, itemId, kind, start, length))
        fail("no such catalogue item");
    QByteArray bytes = memory;
    if (bytes.isEmpty()) {
        bytes.resize(length);
        // When no memory is given, this fills length bytes with a pattern that differs per device
        // and item: for device 0xB0 item 0, byte 0 is 0xB0 and byte 1 is 0xB7. Given memory is
        // used as is, whatever its length.
        for (int i = 0; i < length; ++i)
            bytes[i] = char((i * 7 + itemId * 31 + deviceId) & 0xFF);
    }
    return addMemoryBlock(deviceId, kind, quint32(start), bytes);
}

RecordFixtureBuilder &RecordFixtureBuilder::addUserLines(const QStringList &lines)
{
    QByteArray payload;
    for (const QString &line : lines) {
        const QByteArray bytes = QByteArray::fromHex(line.toLatin1());
        // Each line is the hex of a type byte, the data and one check byte, so fewer than two
        // bytes cannot hold it.
        if (bytes.size() < 2)
            fail("a user line has a type and a check pair");
        // Drops the type and check bytes. A line for 80 41 42 43 plus a check byte stores 80, 00
        // 00 00 03, 41 42 43, and the line itself is kept verbatim as the expected line.
        const QByteArray data = bytes.mid(1, bytes.size() - 2);
        payload.append(bytes.at(0)).append(u32be(quint32(data.size()))).append(data);
    }
    m_records.append({UserDataType, payload, lines, false});
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::addDanEntries(const QList<DanEntry> &entries)
{
    QByteArray payload;
    QStringList lines;
    for (const DanEntry &entry : entries) {
        // Each entry is a big-endian segment id, a big-endian data length and the data. Its line
        // is D0, the id, the data as upper-case hex and the check.
        payload.append(u32be(entry.segmentId)).append(u32be(quint32(entry.data.size())));
        payload.append(entry.data);
        lines << withCheck(QStringLiteral("D0") + ToHex(entry.segmentId, 8) + upperHex(entry.data));
    }
    m_records.append({DanType, payload, lines, false});
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::addRawRecord(quint16 type, const QByteArray &payload)
{
    // A raw record carries no lines, so it appears in binary() but adds nothing to expectedLines.
    m_records.append({type, payload, {}, false});
    return *this;
}

RecordFixtureBuilder &RecordFixtureBuilder::corruptRecordCrc(int index)
{
    // The index counts records in their current order, with the header first if one is set.
    if (index < 0 || index >= m_records.size())
        fail("no record at that index");
    m_records[index].badCrc = true;
    return *this;
}

QByteArray RecordFixtureBuilder::binary() const
{
    QByteArray records;
    for (const Part &part : m_records) {
        QByteArray bytes = recordBytes(part.type, part.storedPayload);
        // Flips bits in the last byte of the record's CRC. The file trailer is computed afterwards
        // over the altered bytes, so only that record's own CRC is wrong.
        if (part.badCrc)
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
        records.append(bytes);
    }
    return withCrcTrailer(records);
}

QByteArray RecordFixtureBuilder::secured(const QByteArray &iv) const
{
    return secure(binary(), iv);
}

QStringList RecordFixtureBuilder::expectedLines() const
{
    QStringList lines;
    for (const Part &part : m_records) {
        if (part.type != HeaderType)
            continue;
        // A header marked bad is given no data, so its three lines are those of an SRFileHeader
        // without data. Only the first header record is used.
        SRFileHeader header;
        if (!part.badCrc) {
            header.SetData(reinterpret_cast<const unsigned char *>(part.storedPayload.constData()),
                           part.storedPayload.size());
        }
        lines << header.ProgramVersionLine() << header.DateLine() << header.TimeLine();
        break;
    }
    // Converting lists the groups in this order, whatever the order of the records.
    for (quint16 type : {DiveLogType, UserDataType, MemoryBlockType, DanType}) {
        for (const Part &part : m_records) {
            // Records marked with a bad CRC add no lines.
            if (part.type == type && !part.badCrc)
                lines << part.lines;
        }
    }
    return lines;
}

QByteArray RecordFixtureBuilder::text() const
{
    QByteArray bytes;
    // Every line, the last included, ends with a newline.
    for (const QString &line : expectedLines())
        bytes.append(line.toUtf8()).append('\n');
    return bytes;
}

bool RecordFixtureBuilder::writeBinary(const QString &path) const
{
    return writeFile(path, binary());
}

bool RecordFixtureBuilder::writeSecured(const QString &path, const QByteArray &iv) const
{
    return writeFile(path, secured(iv));
}

bool RecordFixtureBuilder::writeText(const QString &path) const
{
    return writeFile(path, text());
}

QByteArray RecordFixtureBuilder::defaultIv()
{
    // A fixed IV, so secured files are the same on every run.
    return QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
}

QByteArray RecordFixtureBuilder::recordBytes(quint16 type, const QByteArray &payload)
{
    QByteArray bytes;
    // Record layout: 2-byte type, 4-byte length, the payload, then the CRC-32 of those bytes, all
    // big-endian. An empty payload gives a 10-byte record.
    bytes.append(char(type >> 8)).append(char(type & 0xFF));
    bytes.append(u32be(quint32(payload.size()))).append(payload);
    bytes.append(u32be(crc32(bytes)));
    return bytes;
}

QByteArray RecordFixtureBuilder::withCrcTrailer(const QByteArray &records)
{
    // The file trailer is a CRC-32 over all the record bytes together, corrupted ones included.
    return records + u32be(crc32(records));
}

quint32 RecordFixtureBuilder::crc32(const QByteArray &bytes)
{
    // zlib's crc32 started from 0 gives the usual CRC-32 of the bytes.
    return quint32(
        ::crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

QByteArray RecordFixtureBuilder::sha256(const QByteArray &bytes)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
           reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

QByteArray RecordFixtureBuilder::secure(const QByteArray &plain, const QByteArray &iv)
{
    // 16 bytes is the AES block size, as CBC needs for its IV.
    if (iv.size() != 16)
        fail("an IV has 16 bytes");
    unsigned char key[32];
    // Eight 32-bit words give each of the 32-byte AES-256 key and the 32-byte digest constant.
    VyFixedValues::wordsToBytes(VyFixedValues::SecuredKey, 8, key);
    unsigned char constant[32];
    VyFixedValues::wordsToBytes(VyFixedValues::SecuredDigestConstant, 8, constant);

    // OpenSSL's own PKCS#7 padding here, so the program's hand-made padding is checked against it.
    QByteArray cipher(plain.size() + 16, '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    const bool ok = context
        && EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key,
                              reinterpret_cast<const unsigned char *>(iv.constData()))
            == 1
        && EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(cipher.data()), &written,
                             reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size()))
            == 1
        && EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(cipher.data()) + written,
                               &tail)
            == 1;
    // Freed before the result is checked, so the context is released on failure as well.
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        fail("OpenSSL refused to encipher");
    // Padding adds 1 to 16 bytes, so a buffer of plain + 16 always fits and is then cut to the
    // real length. 96 or 100 plain bytes both become 112.
    cipher.resize(written + tail);

    // The file is 4 fixed bytes, the IV, the cipher and the 32-byte constant. The constant is then
    // overwritten by the SHA-256 of the file taken with the constant in place.
    QByteArray file = QByteArray::fromHex("f3534601") + iv + cipher
        + QByteArray(reinterpret_cast<const char *>(constant), 32);
    file.replace(file.size() - 32, 32, sha256(file));
    return file;
}

bool RecordFixtureBuilder::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only if the file opens, every byte is written and the flush succeeds. QFile closes
    // the file when it goes out of scope.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
}

QList<QByteArray> RecordFixtureBuilder::diveRows(int count, int rowSize)
{
    QList<QByteArray> rows;
    rows.reserve(count);
    // The last rows are 0xFF filler: 24 rows give 1 filler row and 40 give 2. A single row is all
    // filler, and no rows give none.
    const int erased = qMin(count, qMax(1, count / 16)); // filler at the end of the log memory
    for (int i = 0; i < count; ++i) {
        QByteArray row(rowSize, '\0');
        if (i >= count - erased) {
            row.fill(char(0xFF));
        } else {
            // Record type: a power-on first, then samples with an occasional event type.
            row[0] = char(i == 0 ? 0x01 : (i % 50 == 0 ? 0x0B : 0x06));
            for (int k = 1; k < rowSize; ++k)
                row[k] = char((i * 13 + k * 29 + (i >> 3)) & 0xFF);
        }
        rows << row;
    }
    return rows;
}

RecordFixtureBuilder RecordFixtureBuilder::secondGenerationDive(int rows)
{
    QByteArray logBookEntry(32, '\0');
    logBookEntry[0] = 0x70;
    for (int i = 1; i < 32; ++i)
        logBookEntry[i] = char(i * 5);
    RecordFixtureBuilder builder;
    // Program id 5 is not 1, so every memory block added below is scrambled. The header goes in
    // first so that this test sees it.
    builder.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)),
                      FirmwareFormat3, logBookEntry);
    builder.addDiveLogRows(diveRows(rows, 32));
    builder.addUserLines({withCheck(QStringLiteral("80") + upperHex("Blue Hole")),
                          withCheck(QStringLiteral("81") + upperHex("MV Seeker")),
                          withCheck(QStringLiteral("A0") + QStringLiteral("150000"))});
    // Each addCatalogueBlock ends the test if the device list lacks that device and item.
    for (int device : {0xBC, 0xB2, 0xB4}) {
        for (int item = 0; item < 4; ++item)
            builder.addCatalogueBlock(device, item);
        builder.addCatalogueBlock(device, 7);
        builder.addCatalogueBlock(device, 8);
    }
    // Part of the colour display's log book and its log data.
    builder.addMemoryBlock(0xBC, 6, 0x0, QByteArray(64, char(0x5C)));
    builder.addMemoryBlock(0xBC, 6, 0x10000, [] {
        // 40 rows of 16 bytes: the first 30 start 06 and the last 10 stay 0xFF.
        QByteArray memory(40 * 16, char(0xFF));
        for (int row = 0; row < 30; ++row)
            for (int k = 0; k < 16; ++k)
                memory[row * 16 + k] = char(k == 0 ? 0x06 : row + k);
        return memory;
    }());
    builder.addDanEntries(
        {{0x5A445030, QByteArray("DL7 0001")}, {0x5A445031, QByteArray(40, 'x')}});
    return builder;
}

RecordFixtureBuilder RecordFixtureBuilder::firstGenerationDive(int rows)
{
    RecordFixtureBuilder builder;
    // Program id 3, so every memory block here is scrambled as well.
    builder.setHeader(3, {1, 4, 2, 0}, QDateTime(QDate(2012, 11, 30), QTime(17, 45, 0)),
                      FirmwareFormat1);
    builder.addDiveLogRows(diveRows(rows, 16));
    for (int item = 0; item < 4; ++item)
        builder.addCatalogueBlock(0xB0, item);
    builder.addCatalogueBlock(0xB0, 7);
    builder.addCatalogueBlock(0xB2, 0);
    builder.addCatalogueBlock(0xB4, 0);
    // A stretch of the mono display's log data, with a run of rows that start 06.
    QByteArray logData(32 * 16, char(0xFF));
    for (int row = 0; row < 24; ++row)
        for (int k = 0; k < 16; ++k)
            logData[row * 16 + k] = char(k == 0 ? 0x06 : (row * 3 + k) & 0xFF);
    builder.addMemoryBlock(0xB0, 1, 0x10000, logData);
    return builder;
}

namespace RecordFuzzing {

Input decode(const QByteArray &input)
{
    if (input.isEmpty())
        return {};
    // The modulo lets every first byte select a framing; the rest of the input is the body.
    const int framing = quint8(input.at(0)) % FramingCount;
    const QByteArray body = input.mid(1);
    switch (framing) {
    case PlainTrailer:
        // With the trailer added, a body of well-formed records makes a file whose overall CRC is
        // right.
        return {RecordFixtureBuilder::withCrcTrailer(body), 0};
    case SecuredLog:
    case SecuredUpload:
        // The secured framings also get the trailer and are then enciphered with the default IV.
        // The second value is 4 for SecuredLog and 3 for SecuredUpload.
        return {RecordFixtureBuilder::secure(RecordFixtureBuilder::withCrcTrailer(body),
                                             RecordFixtureBuilder::defaultIv()),
                framing == SecuredLog ? 4 : 3};
    default:
        // Any other framing passes the body through unchanged.
        return {body, 0};
    }
}

QList<QByteArray> seeds()
{
    QList<QByteArray> records;
    // Dropping the 4-byte trailer leaves bare records, which is what decode expects for the
    // framings that add it back.
    const auto stripTrailer = [](const QByteArray &file) { return file.chopped(4); };
    records << stripTrailer(RecordFixtureBuilder::secondGenerationDive(24).binary());
    records << stripTrailer(RecordFixtureBuilder::firstGenerationDive(24).binary());
    RecordFixtureBuilder damaged = RecordFixtureBuilder::secondGenerationDive(8);
    // Records 0 and 2 are the header and the user-data record, because secondGenerationDive adds
    // the header, the dive log and then the user lines.
    damaged.corruptRecordCrc(0).corruptRecordCrc(2);
    records << stripTrailer(damaged.binary());
    // A 51-byte header with byte 1 set to 1 and firmware bytes 15 and 16 set to 2 and 1, followed
    // by a type-49 record. Neither has a file trailer to strip.
    QByteArray upload(51, '\0');
    upload[1] = 1;
    upload[15] = 2;
    upload[16] = 1;
    records << RecordFixtureBuilder::recordBytes(0, upload)
            + RecordFixtureBuilder::recordBytes(49, QByteArray::fromHex("0003414243000144"));

    QList<QByteArray> inputs;
    for (const QByteArray &body : records) {
        // Each body appears once with each framing from PlainTrailer up to FramingCount, with the
        // framing as its first byte.
        for (int framing = PlainTrailer; framing < FramingCount; ++framing)
            inputs << QByteArray(1, char(framing)) + body;
    }
    // The AsIs inputs carry a whole binary file, trailer included, and a text file.
    inputs << QByteArray(1, char(AsIs)) + RecordFixtureBuilder::firstGenerationDive(8).binary();
    inputs << QByteArray(1, char(AsIs)) + RecordFixtureBuilder::secondGenerationDive(8).text();
    return inputs;
}

int writeSeedsIfEmpty(const QString &folder)
{
    QDir dir(folder);
    // Writes nothing and returns 0 if the folder is missing or already holds files, so inputs
    // already there are kept.
    if (!dir.exists() || !dir.entryList(QDir::Files).isEmpty())
        return 0;
    const QList<QByteArray> inputs = seeds();
    int written = 0;
    for (int i = 0; i < inputs.size(); ++i) {
        // Files are named seed-0, seed-1 and so on. A failed write is not counted and does not
        // stop the others.
        if (RecordFixtureBuilder::writeFile(dir.filePath(QStringLiteral("seed-%1").arg(i)),
                                            inputs.at(i))) {
            ++written;
        }
    }
    return written;
}

} // namespace RecordFuzzing
