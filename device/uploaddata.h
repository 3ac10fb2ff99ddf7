#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One loaded update file (".ccr"): its type, up to ten code blocks with the memory images the
// file carries for each block's device, the names and colours of a colour-theme file, and the
// text of the last failed validation. The device worker owns the one instance and uses it on its
// own thread only; the loader fills it, the upload reads it. A plain holder: no locking, no
// signals.
class UploadData
{
    Q_DECLARE_TR_FUNCTIONS(UploadData)

public:
    enum FileType {
        FileTypeNone = -1,
        FileTypeUserInfo = 1001,
        FileTypeFirmware = 1003,
        FileTypeCo2Sensor = 1005,
        FileTypeAte = 1006,
        FileTypeColourTheme = 1007,
        FileTypeUnused = 1008,
    };

    static constexpr int SlotCount = 10;
    static constexpr int PageSize = 64;
    static constexpr int IdSize = 8;
    static constexpr int ConfigSize = 14;
    static constexpr int EepromSize = 1024;
    static constexpr int ThemeColourSize = 128;

    // Where each area starts in the address space of an update file.
    static constexpr quint32 IdAddress = 0x200000;
    static constexpr quint32 ConfigAddress = 0x300000;
    static constexpr quint32 SpiAddress = 0x400000;
    static constexpr quint32 EepromAddress = 0xF00000;

    // A file names its own image ranges, so a few bytes could ask for images of many megabytes
    // in every slot. Real update files stay far below this total of all code and SPI images.
    static constexpr qint64 MaxImageBytes = 32 * 1024 * 1024;

    // One code block: the device it is for and the images of the areas the file carries.
    struct Slot
    {
        int m_deviceId = 0;
        int m_codePageCount = 0;
        int m_spiPageCount = 0;
        int m_writtenPageCount = 0;
        bool m_blockPresent = false;
        bool m_idPresent = false;
        bool m_configPresent = false;
        bool m_eepromPresent = false;
        bool m_spiPresent = false;
        quint32 m_codeStart = 0;
        quint32 m_codeEnd = 0;
        quint32 m_spiStart = 0;
        quint32 m_spiEnd = 0;
        QByteArray m_code;
        QByteArray m_spi;
        QByteArray m_id;
        QByteArray m_config;
        QByteArray m_eeprom;
        QByteArray m_eepromUsed;
        QByteArray m_pageUsed;

        // Image sizes from the ranges; 0 when the range is empty (end below start).
        qint64 codeSize() const;
        qint64 spiSize() const;
    };

    UploadData();

    void Reset();
    // Images of 0xFF and zeroed flags for every present slot and area. False, with nothing
    // allocated, when the images together would exceed MaxImageBytes.
    bool AllocateBuffers();
    void SetThemeInfo(const QString &theme1Name, const QString &theme2Name,
                      const QByteArray &colours);
    int GetFileType() const { return m_fileType; }
    bool Validate();
    bool Describe(QStringList &lines) const;

    // Readings of a slot's ID area (an absent area reads as 0xFF bytes).
    QDate GetCodeDate(int slot) const;
    QString GetCodeDateText(int slot) const;
    int GetCodeVersionNumber(int slot) const;
    QString GetCodeVersionText(int slot) const;

    int m_fileType = FileTypeNone;
    Slot m_slots[SlotCount];
    bool m_fix = false;
    QString m_theme1Name;
    QString m_theme2Name;
    QByteArray m_themeColours;
    QString m_errorText;

private:
    QByteArray idArea(int slot) const;
    bool validateSlot(const Slot &slot);
};
