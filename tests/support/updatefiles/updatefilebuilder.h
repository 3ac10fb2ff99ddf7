#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

// Writes update files (".ccr") for tests and for trying an upload by hand: the record-file form
// (an upload header and an upload-data record of Intel-HEX lines grouped into blocks, sealed in
// the secured container) and the text form of a colour theme.
//
// It shares no code with the program's loader: the lines, their checksums and the expected
// images are produced here; the record framing and the container come from the record-file
// fixture builder, which uses zlib and OpenSSL directly. The device address ranges below are
// written down here from the device layout, not taken from the program's catalogue.
class UpdateFileBuilder
{
public:
    // Update kinds of the upload header.
    enum UpdateKind { KindFirmware = 0, KindCo2Sensor = 1, KindUnused = 2, KindUserInfo = 3 };

    static constexpr int MonoDisplay = 0xB0;
    static constexpr int ColourDisplay = 0xBC;
    static constexpr int C1 = 0xB2;
    static constexpr int C2 = 0xB4;
    static constexpr int Co2Sensor = 0xB6;
    static constexpr int Ate = 0xBE;

    static constexpr quint32 IdAddress = 0x200000;
    static constexpr quint32 ConfigAddress = 0x300000;
    static constexpr quint32 SpiAddress = 0x400000;
    static constexpr quint32 EepromAddress = 0xF00000;
    static constexpr int PageSize = 64;

    // One code block. Addresses are device addresses; SPI addresses are counted from the start of
    // the SPI area, EEPROM addresses from the start of the EEPROM.
    struct Block
    {
        int deviceId = 0;
        QMap<quint32, QByteArray> code;
        QByteArray id; // 8 bytes when present
        QByteArray config; // 14 bytes when present
        QMap<quint32, QByteArray> eeprom;
        QMap<quint32, QByteArray> spi;
        bool endRecord = true;

        // The code image from the lowest to the highest address the block writes, 0xFF between.
        quint32 codeStart() const;
        quint32 codeEnd() const;
        QByteArray codeImage() const;
        // Pages (64 bytes from codeStart()) that hold at least one byte of data.
        QSet<int> dataPages() const;
        quint32 spiStart() const;
        QByteArray spiImage() const;
        QByteArray eepromImage() const; // 1024 bytes, 0xFF where nothing is written
    };

    // The first and last address an update of each device may write (firmware and user
    // information), and the firmware end that a display warns about.
    struct DeviceRange
    {
        quint32 first;
        quint32 last;
    };
    static DeviceRange firmwareRange(int deviceId);
    static DeviceRange userInfoRange(int deviceId);
    static quint32 displayWarningLimit(int deviceId);

    UpdateFileBuilder &setKind(int kind);
    UpdateFileBuilder &setFix(bool fix);
    UpdateFileBuilder &setTitleLine(const QString &line); // written before the first block
    UpdateFileBuilder &setRecordSize(int bytes); // data bytes per record, 1-255, default 16
    UpdateFileBuilder &setLowerCase(bool lower);
    Block &addBlock(int deviceId);

    int kind() const { return m_kind; }
    bool fix() const { return m_fix; }
    const QList<Block> &blocks() const { return m_blocks; }
    Block &block(int index) { return m_blocks[index]; }

    // The upload-data lines, the type-49 payload and the files.
    QStringList lines() const;
    QByteArray securedFile() const;
    QByteArray plainFile() const;
    bool writeSecured(const QString &path) const;

    // The colour display's services relocation block (flash 0x1000-0x107F), the part of its
    // firmware a unit reads besides the code: the log-data start the code logs from (bytes
    // 0x6C-0x6F) and the ranges of its secondary boot loader and display driver (0x70-0x7F: SBL
    // start, SBL end, TFT start, TFT end), each a little-endian word. Bytes the program reads
    // nowhere are left erased (0xFF). Its system information (0x1080-0x127F: serial number,
    // owner) and custom colours (0x1380-0x13FF) belong to the unit and are no part of firmware;
    // its code begins after them.
    static constexpr quint32 ServicesRelocation = 0x1000;
    static constexpr int ServicesLength = 0x80;
    static constexpr int LogDataStartField = 0x6C;
    static constexpr quint32 ColourCodeStart = 0x1400;
    // The pictures and fonts colour-display firmware puts into the display's SPI memory (Profile
    // memory, above its log book), and where its log then starts: 1 MiB in, with room for them
    // below it, so the log never writes over them, nor they over a dive. The simulated colour
    // display's own code keeps the same layout.
    static constexpr quint32 ColourSpiStart = 0x10000;
    static constexpr quint32 ColourLogDataStart = 0x100000;
    struct ColourServices
    {
        quint32 logDataStart = ColourLogDataStart;
        quint32 sblStart = 0;
        quint32 sblEnd = 0;
        quint32 tftStart = 0;
        quint32 tftEnd = 0;
    };
    static QByteArray servicesBlock(const ColourServices &services);
    // The ranges of colour-display code of `pages` pages from ColourCodeStart: the boot loader
    // over its first quarter (at least a page), the display driver over the next.
    static ColourServices colourServices(int pages, quint32 logDataStart = ColourLogDataStart);

    // Ready-made files. `pages` is about how many 64-byte pages the code covers; the data leaves
    // gaps and runs across page boundaries on purpose. Colour-display firmware carries its
    // services relocation block (colourServices, with `logDataStart`), code from
    // ColourCodeStart and SPI data from ColourSpiStart, as a unit gets it.
    static UpdateFileBuilder firmware(int deviceId, int pages = 40, quint32 seed = 1,
                                      quint32 logDataStart = ColourLogDataStart);
    static UpdateFileBuilder userInfo(int deviceId, quint32 seed = 1);
    static UpdateFileBuilder co2Sensor(int pages = 20, quint32 seed = 1);
    // Code runs filling `pages` pages from `first`, with holes and page-crossing records.
    static QMap<quint32, QByteArray> codeRuns(quint32 first, int pages, quint32 seed);
    static QByteArray idArea(const QDate &date, const std::array<quint8, 5> &version);
    static QByteArray displayConfig(int deviceId);

    // Building blocks for hand-made files.
    static QString titleLine(const QString &title); // ":Kel" + 64 characters + "Vy"
    static QString co2SensorTitle(const QString &device = QStringLiteral("B6"));
    static QString colourThemeTitle();
    static QString blockHeaderLine(int deviceId);
    static QString hexRecord(int type, quint32 address, const QByteArray &data,
                             bool lowerCase = false);
    static QString endRecord();
    static QString upperAddressRecord(quint32 upper); // type 04 for an address's upper 16 bits
    static QByteArray uploadPayload(const QStringList &lines);
    static QByteArray uploadHeader(int kind, bool fix);
    // A secured (or plain) record file from a header payload and any upload-data payloads;
    // without payloads the file holds no upload-data record.
    static QByteArray recordFile(const QByteArray &header, const QList<QByteArray> &payloads,
                                 bool secured = true);

    // The colour-theme text file.
    static QByteArray themeText(const QString &name1, const QString &name2,
                                const QByteArray &colours, const QString &lineEnd = "\r\n");
    static QByteArray themeColours(quint32 seed);

    static QByteArray pseudoRandom(int size, quint32 seed);
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    int m_kind = KindFirmware;
    bool m_fix = false;
    QString m_titleLine;
    int m_recordSize = 16;
    bool m_lowerCase = false;
    QList<Block> m_blocks;
};
