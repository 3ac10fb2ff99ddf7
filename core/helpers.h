#pragma once

#include <QtGlobal>

class QString;

// Conversion and formatting helpers shared by every part of the program: hexadecimal log text and
// raw device bytes to numbers, numbers and codes to the texts that logs, tables and exports show.
// All functions are stateless and reentrant; bad input gives a fixed fallback value (0, 0.0, -1,
// false or a fallback name) instead of an error. Numbers are always written with "." decimals,
// whatever the locale.

// --- Numbers from hexadecimal text ------------------------------------------------------------

// The value of one hexadecimal digit, "0"-"9", "A"-"F" or "a"-"f"; -1 for every other character
// (signs, blanks and the digits of other scripts included). Every reader of hex text in the
// program decides with this what a digit is.
constexpr int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The text as an unsigned 32-bit hexadecimal number (Qt's base-16 parse); 0 when it does not
// parse or does not fit in 32 bits.
quint32 HexToUInt(const QString &text);

// HexToUInt(text) as a double.
double HexToDouble(const QString &text);

// Exactly eight characters "0"-"9" / "A"-"F" (upper case only), read as the bit pattern of an
// IEEE 754 single, first pair most significant; any other text gives 0.0.
float HexToFloat(const QString &text);

// A device float in stored byte order: b3 is the biased exponent, bit 7 of b2 the sign and the
// rest of b2, b1 and b0 the mantissa (b0 least significant).
double DeviceFloatToDouble(quint8 b0, quint8 b1, quint8 b2, quint8 b3);

// One Latin-1 character per hex pair; a pair that does not parse gives U+0000, an odd final
// character is read as a single hex digit.
QString HexToLatin1(const QString &text);

// A free-running counter of 8 or 12 hex characters, least significant byte first, in seconds
// (4096 ticks a second); -1 for any other length or any character that is not a hex digit.
double FrcToSeconds(const QString &text);

// The upper 16 bits of the 48-bit counter as 4 hex characters, least significant byte first, in
// seconds (one unit is 2^20 s); -1 for any other length or any character that is not a hex digit.
double FrcHighToSeconds(const QString &text);

// Bytes 5, 6 and 7 of a code-version block, each byte's two hex digits read as a decimal number,
// combined as a * 1000000 + b * 1000 + c. A byte with a digit above 9 contributes 0; a null
// pointer gives 0.
int CodeVersionNumber(const unsigned char *block);

// Four bytes, most significant first. A null pointer gives 0.
quint32 GetU32BE(const unsigned char *bytes);

// Stores the value most significant byte first; false only for a null destination.
bool PutU32BE(quint32 value, unsigned char *bytes);

// --- Texts from numbers and codes --------------------------------------------------------------

// Upper-case hexadecimal, cut to its last `width` digits and padded with "0" on the left to
// `width` digits; empty for a width of 0 or less. Signed values arrive sign-extended to 64 bits.
QString ToHex(quint64 value, int width);

// The XOR of all hex pairs of the text (an odd final character counts as one digit, a pair that
// does not parse as 0) as two upper-case hex digits.
QString LineChecksumHex(const QString &text);

// True when the text has at least 4 characters and the XOR of all its pairs, the check pair
// included, is 0.
bool IsLineChecksumValid(const QString &text);

// "Display Mono", "C1", "C2", "CO2 Sensor", "Bridge", "Display Colour", "ATE" or "Unknown Device".
QString DeviceTypeName(int deviceId);

// "Display", "Controller 1", "Controller 2", "Display Colour" or "Unknown Device ID".
QString DeviceIdName(int deviceId);

// "Flash", "Eeprom", "Ram", "Config", "Buffer", "Profile" for 1-6, else "Unknown Memory".
QString MemoryKindName(int memoryKind);

// "AIR", "OXYGEN", "HELIUM", "<O2>% Nx" or "<O2>/<He>".
QString GasMixName(int oxygenPercent, int heliumPercent);

// As above with each percentage truncated toward zero; NaN and infinity count as 0.
QString GasMixName(double oxygenPercent, double heliumPercent);

// "<d>° <m>' <s.s>'' <hemisphere>" of the absolute value; positiveText for values >= 0 (also
// -0.0), negativeText otherwise (also NaN).
QString DegreesToDmsText(double degrees, const QString &positiveText, const QString &negativeText);

// Latitude and longitude as "<lat> N|S, <long> E|W"; always true.
bool LatLongText(double latitude, double longitude, QString &text);
QString LatLongText(double latitude, double longitude);

// Decimal degrees; negative when the trimmed hemisphere text is exactly "S" or "W".
double DmsToDegrees(double degrees, double minutes, double seconds, const QString &hemisphere);

// "[-]h:mm:ss" or, with decimals > 0, "[-]h:mm:ss.ddd" (seconds never carry into the minutes).
// NaN and infinity count as 0.
QString DurationText(double seconds, int decimals);

// At least 9 characters, two decimal digits and then an upper-case letter "A" to "L".
bool IsSerialNumberText(const QString &text);

// --- Comparisons and diagnostic output -----------------------------------------------------------

// tolerance > |a - b|, strictly; false when any operand is NaN.
bool ApproxEqual(const double &a, const double &b, const double &tolerance);
bool IsClose(double a, double b, double tolerance);

// One information message "********** <text> *********", unquoted.
void LogBanner(const QString &text);

// One information message of 86 "*".
void LogBannerLine();
