#pragma once

#include <QString>

class BoundedBytes;

// One entry of a device's upgrade history: what was installed (code) and a value stored with it
// (the day count of the installation for the entries this program writes).
struct UpgradeHistoryEntry
{
    int code = 0;
    int value = 0;
};

// The readable texts of one device's system-information memory (display, C1 or C2).
struct SystemInformationTexts
{
    QString identificationText;
    QString serialNumberText;
    QString shipmentDateText;
    QString dealerCodeText;
    QString testerIdText;
    QString upgradeOnlyText;
    QString wingText;
    QString harnessText;
    QString counterlungText;
    QString advText;
    QString wingCylinderText;
    QString caloriqText;
    QString ocbText;
    QString husText;
    QString ownerNameText;
    QString ownerTelephoneText;
    QString ownerPostCodeText;
    QString commentText;

    void clear() { *this = SystemInformationTexts(); }

    // Fills every text from a system-information region. The colour display keeps a comment in
    // bytes 64-127 and therefore its user information at byte 128 instead of 64.
    void decode(const BoundedBytes &region, bool colourDisplay);

    // Byte positions inside a system-information region.
    static constexpr int StatusBytePos = 35;
    static constexpr int UserInfoPos = 64;
    static constexpr int ColourUserInfoPos = 128;
    static constexpr int UpgradeHistoryPos = 128;
    static constexpr int ColourUpgradeHistoryPos = 256;

    // The bytes as Latin-1 characters, everything outside "!" to "|" made a blank, white space
    // trimmed from both ends.
    static QString cleanedText(const BoundedBytes &bytes, int pos, int length);
    // Eight ASCII digits day (2), month (2), year (4) as "dd/MM/yyyy", or "Invalid Date".
    static QString shipmentDate(const BoundedBytes &bytes, int pos);
};
