/*
 * Turns the bytes of one device's system-information region into the display texts. decode first
 * clears every text, then decides between two layouts: any non-zero byte among bytes 56-63 marks
 * the extended layout, which adds the upgrade-only flag, option bits and an eight-byte dealer
 * code; the basic layout keeps a six-byte dealer code at byte 44. Equipment texts are read unless
 * the unit is upgrade-only, and the owner fields sit at 64 or, on the colour display, 128.
 * cleanedText and shipmentDate do the byte-to-text work for each field.
 */
#include "logmodel/systeminformationtexts.h"

#include "logmodel/boundedbytes.h"

#include <QDate>

namespace {

constexpr int IdentificationPos = 0;
constexpr int SerialNumberPos = 18;
// The identification, serial number and owner fields are 16 bytes each, and the owner fields lie
// 18 bytes apart.
constexpr int FieldLength = 16;
constexpr int ShipmentDatePos = 36;
constexpr int UpgradeOnlyPos = 44; // extended block; the basic block's dealer code starts here
constexpr int BasicDealerCodeLength = 6;
constexpr int OptionBitsPos = 45;
constexpr int TesterIdPos = 50;
constexpr int WingPos = 51;
constexpr int HarnessPos = 52;
constexpr int CounterlungPos = 53;
constexpr int AdvPos = 54;
constexpr int WingCylinderPos = 55;
constexpr int ExtendedDealerCodePos = 56;
constexpr int ExtendedDealerCodeLength = 8;
constexpr int CommentPos = 64;
constexpr int CommentLength = 64;
constexpr int OwnerTelephoneOffset = 18;
constexpr int OwnerPostCodeOffset = 36;

// Printable here excludes the space and the characters after "|", so those also become blanks.
constexpr char FirstPrintable = '!';
constexpr char LastPrintable = '|';

const char *const WingTexts[] = {"16 Kg", "22 Kg", "Jacket"};
const char *const HarnessTexts[] = {"Small", "Medium", "Large", "X Large", "XX Large"};
const char *const CounterlungTexts[] = {"Medium", "Large", "X Large"};

template<std::size_t N>
QString tableText(const char *const (&table)[N], int code)
{
    // A code past the table's end, such as wing code 3, gives "Unknown value".
    if (code >= 0 && code < int(N))
        return QString::fromLatin1(table[code]);
    return QStringLiteral("Unknown value");
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Reads `count` ASCII digits as a decimal number; -1 when any of them is not a digit.
int decimalDigits(const BoundedBytes &bytes, int pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = bytes.at(pos + i);
        // One non-digit gives -1 for the whole field, so a partly blank field never yields a
        // partial number.
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

QString SystemInformationTexts::cleanedText(const BoundedBytes &bytes, int pos, int length)
{
    QString text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes.at(pos + i);
        text[i]
            = (c >= FirstPrintable && c <= LastPrintable) ? QLatin1Char(char(c)) : QLatin1Char(' ');
    }
    // Only the ends are trimmed; blanks made inside the text stay, so "AB", a zero byte and "CD"
    // give "AB CD".
    return text.trimmed();
}

QString SystemInformationTexts::shipmentDate(const BoundedBytes &bytes, int pos)
{
    // The bytes are day, month, year, so "25122019" gives 25/12/2019. A non-digit field becomes
    // -1; a bad day or month makes the date invalid, but a year of -1 with a good day and month is
    // a valid QDate, which is why the year check follows.
    const QDate date(decimalDigits(bytes, pos + 4, 4), decimalDigits(bytes, pos + 2, 2),
                     decimalDigits(bytes, pos, 2));
    if (!date.isValid() || date.year() <= 0)
        return QStringLiteral("Invalid Date");
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

void SystemInformationTexts::decode(const BoundedBytes &region, bool colourDisplay)
{
    // Texts that this layout does not write keep the empty value clear() gives them: the upgrade
    // and option texts in the basic layout, and the equipment texts of an upgrade-only unit.
    clear();
    bool extended = false;
    for (int i = 0; i < ExtendedDealerCodeLength; ++i)
        extended = extended || region.at(ExtendedDealerCodePos + i) != 0;

    identificationText = cleanedText(region, IdentificationPos, FieldLength);
    serialNumberText = cleanedText(region, SerialNumberPos, FieldLength);
    shipmentDateText = shipmentDate(region, ShipmentDatePos);
    // The tester id is the raw byte value in decimal.
    testerIdText = QString::number(region.at(TesterIdPos));

    bool equipmentShown = true;
    if (extended) {
        dealerCodeText = cleanedText(region, ExtendedDealerCodePos, ExtendedDealerCodeLength);
        const bool upgradeOnly = region.at(UpgradeOnlyPos) != 0;
        upgradeOnlyText = yesNo(upgradeOnly);
        const unsigned char options = region.at(OptionBitsPos);
        // Bits 0, 1 and 2 of the option byte give the three options; the other bits are not read.
        caloriqText = yesNo(options & 0x01);
        ocbText = yesNo(options & 0x02);
        husText = yesNo(options & 0x04);
        // An upgrade-only unit was not supplied with its equipment, so none is reported.
        equipmentShown = !upgradeOnly;
    } else {
        // Bytes 44-49 of the basic layout are the dealer code, which the extended layout reads as
        // the upgrade-only and option bytes.
        dealerCodeText = cleanedText(region, UpgradeOnlyPos, BasicDealerCodeLength);
    }
    if (equipmentShown) {
        wingText = tableText(WingTexts, region.at(WingPos));
        harnessText = tableText(HarnessTexts, region.at(HarnessPos));
        counterlungText = tableText(CounterlungTexts, region.at(CounterlungPos));
        advText = yesNo(region.at(AdvPos) != 0);
        wingCylinderText = yesNo(region.at(WingCylinderPos) != 0);
    }

    // On the colour display the name, telephone and post code read bytes 128-143, 146-161 and
    // 164-179.
    const int userInfo = colourDisplay ? ColourUserInfoPos : UserInfoPos;
    ownerNameText = cleanedText(region, userInfo, FieldLength);
    ownerTelephoneText = cleanedText(region, userInfo + OwnerTelephoneOffset, FieldLength);
    ownerPostCodeText = cleanedText(region, userInfo + OwnerPostCodeOffset, FieldLength);
    // Other displays leave commentText empty.
    if (colourDisplay)
        commentText = cleanedText(region, CommentPos, CommentLength);
}
