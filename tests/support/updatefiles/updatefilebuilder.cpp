/*
 * Builds update files for tests. Each Block keeps its code, EEPROM and SPI data as maps from
 * address to bytes, plus id and config areas. lines() turns every block into a header line
 * followed by Intel-HEX data records, and adds a type-04 record whenever the upper 16 address bits
 * change. uploadPayload and uploadHeader build the two record payloads, and recordFile frames them
 * with RecordFixtureBuilder, adds the CRC trailer and, for the secured form, seals the container.
 * The Block image methods rebuild from the same maps what a loader should end up with, so tests
 * can compare against it. The factory methods fill a builder with seeded, repeatable data.
 */
#include "updatefilebuilder.h"

#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Record types passed to RecordFixtureBuilder::recordBytes: the upload-data record that carries
// the lines and the header record.
constexpr int UploadDataType = 49;
constexpr int HeaderType = 0;
constexpr int HeaderLength = 51;
// Positions in the upload header of the update kind and the fix flag; bytes 4 up to the kind
// offset are set to 0xFF.
constexpr int HeaderKindOffset = 15;
constexpr int HeaderFixOffset = 16;
constexpr int TitleLength = 64;
// Hex characters in a block header line's filler, so it takes half as many pseudo-random bytes.
constexpr int BlockFieldLength = 128;
constexpr int EepromSize = 1024;

// Pads with zeros to `digits` but never cuts, so hex(0x1FF, 2) gives "1FF".
QString hex(quint32 value, int digits, bool lower = false)
{
    const QString text = QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
    return lower ? text.toLower() : text.toUpper();
}

quint32 runsStart(const QMap<quint32, QByteArray> &runs)
{
    return runs.isEmpty() ? 0 : runs.firstKey();
}

// Takes the maximum over all runs, because a later short run may end before an earlier long one;
// an empty map gives 0.
quint32 runsEnd(const QMap<quint32, QByteArray> &runs)
{
    quint32 end = 0;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        end = std::max<quint32>(end, it.key() + quint32(it.value().size()) - 1);
    return end;
}

// Lays each run at its offset from the first key, with 0xFF where no run writes. For example, 4
// bytes at 0x100 and 2 at 0x108 give 10 bytes with 0xFF at offsets 4-7. Where runs overlap, the
// run with the higher key is written last and wins.
QByteArray runsImage(const QMap<quint32, QByteArray> &runs)
{
    if (runs.isEmpty())
        return QByteArray();
    const quint32 start = runsStart(runs);
    QByteArray image(int(runsEnd(runs) - start + 1), char(0xFF));
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        image.replace(int(it.key() - start), int(it.value().size()), it.value());
    return image;
}

} // namespace

quint32 UpdateFileBuilder::Block::codeStart() const
{
    return runsStart(code);
}

quint32 UpdateFileBuilder::Block::codeEnd() const
{
    return runsEnd(code);
}

QByteArray UpdateFileBuilder::Block::codeImage() const
{
    return runsImage(code);
}

// Pages are counted from codeStart(), not from address 0, and each byte of each run marks its
// page. A 0x50-byte run at the start therefore covers pages 0 and 1.
QSet<int> UpdateFileBuilder::Block::dataPages() const
{
    QSet<int> pages;
    const quint32 start = codeStart();
    for (auto it = code.cbegin(); it != code.cend(); ++it) {
        for (int j = 0; j < it.value().size(); ++j)
            pages.insert(int((it.key() + quint32(j) - start) / PageSize));
    }
    return pages;
}

quint32 UpdateFileBuilder::Block::spiStart() const
{
    return runsStart(spi);
}

QByteArray UpdateFileBuilder::Block::spiImage() const
{
    return runsImage(spi);
}

// Keys are offsets into the EEPROM, not device addresses; lines() adds EepromAddress when it
// writes them.
QByteArray UpdateFileBuilder::Block::eepromImage() const
{
    QByteArray image(EepromSize, char(0xFF));
    for (auto it = eeprom.cbegin(); it != eeprom.cend(); ++it)
        image.replace(int(it.key()), int(it.value().size()), it.value());
    return image;
}

// An unknown device id gets {0, 0}.
UpdateFileBuilder::DeviceRange UpdateFileBuilder::firmwareRange(int deviceId)
{
    switch (deviceId) {
    case MonoDisplay:
        return {0x4100, 0x1FFFF};
    case ColourDisplay:
        return {0x1000, 0x1FFFF};
    case C1:
    case C2:
        return {0x2100, 0x47FF};
    case Co2Sensor:
        return {0x800, 0x3FFF};
    case Ate:
        return {0x2100, 0xFFFF};
    default:
        return {0, 0};
    }
}

UpdateFileBuilder::DeviceRange UpdateFileBuilder::userInfoRange(int deviceId)
{
    switch (deviceId) {
    case MonoDisplay:
        return {0x4040, 0x407F};
    case ColourDisplay:
        return {0x1100, 0x117F};
    case C1:
    case C2:
        return {0x2040, 0x207F};
    default:
        return {0, 0};
    }
}

quint32 UpdateFileBuilder::displayWarningLimit(int deviceId)
{
    return deviceId == MonoDisplay ? 0xFFFF : deviceId == ColourDisplay ? 0x1FFFF : 0;
}

UpdateFileBuilder &UpdateFileBuilder::setKind(int kind)
{
    m_kind = kind;
    return *this;
}

UpdateFileBuilder &UpdateFileBuilder::setFix(bool fix)
{
    m_fix = fix;
    return *this;
}

UpdateFileBuilder &UpdateFileBuilder::setTitleLine(const QString &line)
{
    m_titleLine = line;
    return *this;
}

UpdateFileBuilder &UpdateFileBuilder::setRecordSize(int bytes)
{
    // Keeps the count within its one-byte field and gives every record data: 300 becomes 255, and
    // 0 becomes 1.
    m_recordSize = qBound(1, bytes, 255);
    return *this;
}

UpdateFileBuilder &UpdateFileBuilder::setLowerCase(bool lower)
{
    m_lowerCase = lower;
    return *this;
}

// The reference points into m_blocks, and a later append may reallocate the list, so fill a block
// before adding the next.
UpdateFileBuilder::Block &UpdateFileBuilder::addBlock(int deviceId)
{
    m_blocks.append(Block());
    m_blocks.last().deviceId = deviceId;
    return m_blocks.last();
}

QStringList UpdateFileBuilder::lines() const
{
    QStringList out;
    if (!m_titleLine.isEmpty())
        out << m_titleLine;
    // The upper address starts at 0 and carries over from block to block, as in any Intel-HEX
    // stream: a type-04 record is written only when it changes.
    quint32 upper = 0;
    // Splits a run into records of at most m_recordSize bytes that never cross a 64 KiB boundary,
    // since a record carries only 16 address bits.
    const auto writeRun = [&](quint32 address, const QByteArray &bytes) {
        int position = 0;
        while (position < bytes.size()) {
            const quint32 at = address + quint32(position);
            if ((at & 0xFFFF0000u) != upper) {
                upper = at & 0xFFFF0000u;
                out << upperAddressRecord(upper);
            }
            // At 0x1FFFA with 16-byte records, room is 6. A 6-byte record ends the segment, and
            // the rest starts at 0x20000 after a new type-04 record.
            const int room = int(0x10000 - (at & 0xFFFF));
            const int n = std::min({m_recordSize, int(bytes.size()) - position, room});
            out << hexRecord(0, at & 0xFFFF, bytes.mid(position, n), m_lowerCase);
            position += n;
        }
    };
    for (const Block &block : m_blocks) {
        // Order within a block: header line, code runs by address, then id, config, EEPROM and SPI
        // at their base addresses, then the end record.
        out << blockHeaderLine(block.deviceId);
        for (auto it = block.code.cbegin(); it != block.code.cend(); ++it)
            writeRun(it.key(), it.value());
        if (!block.id.isEmpty())
            writeRun(IdAddress, block.id);
        if (!block.config.isEmpty())
            writeRun(ConfigAddress, block.config);
        for (auto it = block.eeprom.cbegin(); it != block.eeprom.cend(); ++it)
            writeRun(EepromAddress + it.key(), it.value());
        for (auto it = block.spi.cbegin(); it != block.spi.cend(); ++it)
            writeRun(SpiAddress + it.key(), it.value());
        if (block.endRecord)
            out << endRecord();
    }
    return out;
}

QByteArray UpdateFileBuilder::securedFile() const
{
    // Both forms hold one upload-data record with every line; only the secured form passes through
    // RecordFixtureBuilder::secure.
    return recordFile(uploadHeader(m_kind, m_fix), {uploadPayload(lines())}, true);
}

QByteArray UpdateFileBuilder::plainFile() const
{
    return recordFile(uploadHeader(m_kind, m_fix), {uploadPayload(lines())}, false);
}

bool UpdateFileBuilder::writeSecured(const QString &path) const
{
    return writeFile(path, securedFile());
}

QMap<quint32, QByteArray> UpdateFileBuilder::codeRuns(quint32 first, int pages, quint32 seed)
{
    QMap<quint32, QByteArray> runs;
    const quint32 end = first + quint32(pages) * PageSize; // first address past the data
    quint32 address = first;
    for (int k = 0; address < end; ++k) {
        // Run lengths cycle through 0x50, 0x68, 0x80, 0x98 and 0xB0, cut to what is left before
        // `end`. From 0x800 this gives 0x50 bytes at 0x800, 0x68 at 0x850, then 0x80 at 0x8C0
        // after 8 bytes of gap, and the next run at 0xA00 after three empty pages.
        const int length = int(std::min<quint32>(0x50 + (k % 5) * 0x18, end - address));
        runs.insert(address, pseudoRandom(length, seed * 7919u + quint32(k)));
        // Mostly a few bytes of gap, so records cross page boundaries; now and then whole pages
        // without data.
        const quint32 gap = k % 3 == 2 ? 3 * PageSize : quint32(k % 2) * 8;
        address += quint32(length) + gap;
    }
    return runs;
}

// Day, month, year minus 2000, then the five version bytes: 8 bytes in all, as Block::id expects.
QByteArray UpdateFileBuilder::idArea(const QDate &date, const std::array<quint8, 5> &version)
{
    QByteArray id;
    id.append(char(date.day()));
    id.append(char(date.month()));
    id.append(char(date.year() - 2000));
    for (quint8 v : version)
        id.append(char(v));
    return id;
}

QByteArray UpdateFileBuilder::displayConfig(int deviceId)
{
    // Seeded by the device id, so a device always gets the same bytes. Only bytes 0-1 are
    // overwritten, and only byte 1 for the mono display.
    QByteArray config = pseudoRandom(14, quint32(deviceId));
    if (deviceId == MonoDisplay) {
        config[1] = char(0xA2); // low three bits 2
    } else {
        config[0] = char(0x1C);
        config[1] = char(0x19);
    }
    return config;
}

QByteArray UpdateFileBuilder::servicesBlock(const ColourServices &services)
{
    QByteArray block(ServicesLength, char(0xFF));
    const quint32 words[5] = {services.logDataStart, services.sblStart, services.sblEnd,
                              services.tftStart, services.tftEnd};
    // Word w goes little-endian to LogDataStartField + 4w; a log-data start of 0x100000 gives the
    // bytes 00 00 10 00 at 0x6C.
    for (int w = 0; w < 5; ++w) {
        for (int i = 0; i < 4; ++i)
            block[LogDataStartField + 4 * w + i] = char(words[w] >> (8 * i));
    }
    return block;
}

UpdateFileBuilder::ColourServices UpdateFileBuilder::colourServices(int pages, quint32 logDataStart)
{
    // With 40 pages the quarter is 10 pages (0x280 bytes): SBL 0x1400-0x167F and TFT
    // 0x1680-0x18FF. Below 4 pages the quarter stays one page.
    const quint32 quarter = quint32(std::max(1, pages / 4)) * PageSize;
    ColourServices services;
    services.logDataStart = logDataStart;
    services.sblStart = ColourCodeStart;
    services.sblEnd = ColourCodeStart + quarter - 1;
    services.tftStart = services.sblEnd + 1;
    services.tftEnd = services.tftStart + quarter - 1;
    return services;
}

UpdateFileBuilder UpdateFileBuilder::firmware(int deviceId, int pages, quint32 seed,
                                              quint32 logDataStart)
{
    UpdateFileBuilder builder;
    builder.setKind(KindFirmware);
    Block &block = builder.addBlock(deviceId);
    if (deviceId == ColourDisplay) {
        block.code = codeRuns(ColourCodeStart, pages, seed);
        // The services block at 0x1000 lies below ColourCodeStart, so it becomes the lowest run
        // and codeStart() is 0x1000 for colour-display firmware.
        block.code.insert(ServicesRelocation, servicesBlock(colourServices(pages, logDataStart)));
    } else {
        block.code = codeRuns(firmwareRange(deviceId).first, pages, seed);
    }
    block.id = idArea(QDate(2021, 3, 5), {0x01, 0x00, 0x07, 0x00, 0x03});
    if (deviceId == MonoDisplay || deviceId == ColourDisplay)
        block.config = displayConfig(deviceId);
    if (deviceId == ColourDisplay) {
        // Pictures and fonts for the display's SPI memory, above its log book and below the
        // log-data start.
        block.spi.insert(ColourSpiStart, pseudoRandom(200, seed + 11));
        // The 200 bytes at ColourSpiStart end at +0xC7, so this run leaves a 0x78-byte hole that
        // spiImage() fills with 0xFF.
        block.spi.insert(ColourSpiStart + 0x140, pseudoRandom(100, seed + 12));
    }
    return builder;
}

UpdateFileBuilder UpdateFileBuilder::userInfo(int deviceId, quint32 seed)
{
    UpdateFileBuilder builder;
    builder.setKind(KindUserInfo);
    Block &block = builder.addBlock(deviceId);
    const DeviceRange range = userInfoRange(deviceId);
    // One run over the whole user-information range, e.g. 0x40 bytes at 0x4040 for the mono
    // display. A device without a range gets one byte at 0.
    block.code.insert(range.first, pseudoRandom(int(range.last - range.first + 1), seed));
    return builder;
}

UpdateFileBuilder UpdateFileBuilder::co2Sensor(int pages, quint32 seed)
{
    UpdateFileBuilder builder;
    builder.setKind(KindCo2Sensor);
    Block &block = builder.addBlock(Co2Sensor);
    block.code = codeRuns(firmwareRange(Co2Sensor).first, pages, seed);
    block.id = idArea(QDate(2020, 11, 30), {0x02, 0x00, 0x07, 0x01, 0x05});
    block.config = pseudoRandom(14, seed + 3);
    block.eeprom.insert(0x10, pseudoRandom(32, seed + 4));
    return builder;
}

QString UpdateFileBuilder::titleLine(const QString &title)
{
    // The title is padded with '0' or cut to 64 characters, so the line is always 70 characters
    // long.
    return QStringLiteral(":Kel") + title.leftJustified(TitleLength, QLatin1Char('0'), true)
        + QStringLiteral("Vy");
}

QString UpdateFileBuilder::co2SensorTitle(const QString &device)
{
    return titleLine(QStringLiteral("558044415445") + device);
}

QString UpdateFileBuilder::colourThemeTitle()
{
    return titleLine(QStringLiteral("434F4C4F55525448454D4EBC"));
}

QString UpdateFileBuilder::blockHeaderLine(int deviceId)
{
    QString field;
    // Seeded by the device id, so a device's header line is the same in every file.
    const QByteArray filler = pseudoRandom(BlockFieldLength / 2, quint32(deviceId));
    for (char c : filler)
        field += hex(quint8(c), 2);
    return QStringLiteral(":Kel") + hex(quint32(deviceId), 2) + field + QStringLiteral("Vy");
}

QString UpdateFileBuilder::hexRecord(int type, quint32 address, const QByteArray &data,
                                     bool lowerCase)
{
    // The checksum is the two's complement of the sum of count, both address bytes, type and data,
    // so all record bytes add to 0 mod 256. The end record sums to 1 and gets FF.
    quint32 sum = quint32(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) + quint32(type);
    QString text = QStringLiteral(":") + hex(quint32(data.size()), 2, lowerCase)
        + hex(address & 0xFFFF, 4, lowerCase) + hex(quint32(type), 2, lowerCase);
    for (char c : data) {
        sum += quint8(c);
        text += hex(quint8(c), 2, lowerCase);
    }
    return text + hex((0x100 - (sum & 0xFF)) & 0xFF, 2, lowerCase);
}

QString UpdateFileBuilder::endRecord()
{
    return QStringLiteral(":00000001FF");
}

QString UpdateFileBuilder::upperAddressRecord(quint32 upper)
{
    // Bits 16-31 go big-endian into two data bytes at address 0; 0x200000 gives :020000040020DA.
    const quint32 word = upper >> 16;
    QByteArray data;
    data.append(char(word >> 8));
    data.append(char(word & 0xFF));
    return hexRecord(4, 0, data);
}

QByteArray UpdateFileBuilder::uploadPayload(const QStringList &lines)
{
    QByteArray payload;
    for (const QString &line : lines) {
        const QByteArray bytes = line.toLatin1();
        // Each line is prefixed by its Latin-1 length as two big-endian bytes, and no line end is
        // stored.
        payload.append(char((bytes.size() >> 8) & 0xFF));
        payload.append(char(bytes.size() & 0xFF));
        payload.append(bytes);
    }
    return payload;
}

QByteArray UpdateFileBuilder::uploadHeader(int kind, bool fix)
{
    // Bytes after the fix flag, up to the 51st, stay zero.
    QByteArray header(HeaderLength, '\0');
    header[1] = 0x01; // the upload layout: bytes 0-1 not both zero, bytes 2-3 zero
    for (int i = 4; i < HeaderKindOffset; ++i)
        header[i] = char(0xFF);
    header[HeaderKindOffset] = char(kind);
    header[HeaderFixOffset] = char(fix ? 1 : 0);
    return header;
}

QByteArray UpdateFileBuilder::recordFile(const QByteArray &header,
                                         const QList<QByteArray> &payloads, bool secured)
{
    // The header record comes first, then one type-49 record per payload; the CRC trailer covers
    // all of them before any securing.
    QByteArray records = RecordFixtureBuilder::recordBytes(HeaderType, header);
    for (const QByteArray &payload : payloads)
        records += RecordFixtureBuilder::recordBytes(UploadDataType, payload);
    const QByteArray plain = RecordFixtureBuilder::withCrcTrailer(records);
    return secured ? RecordFixtureBuilder::secure(plain, RecordFixtureBuilder::defaultIv()) : plain;
}

QByteArray UpdateFileBuilder::themeText(const QString &name1, const QString &name2,
                                        const QByteArray &colours, const QString &lineEnd)
{
    QStringList fields;
    for (char c : colours)
        fields << hex(quint8(c), 2);
    // Three lines, each followed by lineEnd: the title, the names, and the colour bytes as
    // comma-separated upper-case hex pairs.
    const QString text = colourThemeTitle() + lineEnd
        + QStringLiteral("Vy,Themes,%1,Custom,%2,End").arg(name1, name2) + lineEnd
        + fields.join(QLatin1Char(',')) + lineEnd;
    return text.toLatin1();
}

QByteArray UpdateFileBuilder::themeColours(quint32 seed)
{
    return pseudoRandom(128, seed);
}

QByteArray UpdateFileBuilder::pseudoRandom(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    // Xorshift on a 32-bit state derived from the seed; each byte is the state's top 8 bits after
    // one step. Equal seeds give equal bytes, and a shorter call gives a prefix of a longer one.
    quint32 x = seed * 2654435761u + 0x9E3779B9u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

bool UpdateFileBuilder::writeFile(const QString &path, const QByteArray &bytes)
{
    return RecordFixtureBuilder::writeFile(path, bytes);
}
