#include "core/helpers.h"

#include "core/deviceclock.h"
#include "core/deviceids.h"

#include <QDebug>
#include <QString>
#include <QStringView>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int FrcHighShift = 20; // one unit of the counter's top word is 2^32 ticks = 2^20 s
constexpr int BannerLineLength = 86;

// Whole-second values are clamped here before they are converted to integers: far beyond any
// real duration, yet every product formed from them stays inside 64 bits.
constexpr double MaxWholeSeconds = 4611686018427387904.0; // 2^62
// More decimals than a double holds are never useful; the cap keeps the field width arithmetic
// of DurationText far from overflow.
constexpr int MaxDurationDecimals = 99;

struct CodeName
{
    int code;
    const char *name;
};

constexpr CodeName DeviceTypeNames[] = {
    {DeviceIds::MonoDisplay, "Display Mono"},
    {DeviceIds::Controller1, "C1"},
    {DeviceIds::Controller2, "C2"},
    {DeviceIds::Co2Sensor, "CO2 Sensor"},
    {DeviceIds::Bridge, "Bridge"},
    {DeviceIds::ColourDisplay, "Display Colour"},
    {DeviceIds::Ate, "ATE"},
};

constexpr CodeName DeviceIdNames[] = {
    {DeviceIds::MonoDisplay, "Display"},
    {DeviceIds::Controller1, "Controller 1"},
    {DeviceIds::Controller2, "Controller 2"},
    {DeviceIds::ColourDisplay, "Display Colour"},
};

constexpr CodeName MemoryKindNames[] = {
    {1, "Flash"}, {2, "Eeprom"}, {3, "Ram"}, {4, "Config"}, {5, "Buffer"}, {6, "Profile"},
};

template<std::size_t N>
QString nameOf(const CodeName (&table)[N], int code, const char *fallback)
{
    for (const CodeName &entry : table) {
        if (entry.code == code)
            return QString::fromLatin1(entry.name);
    }
    return QString::fromLatin1(fallback);
}

bool isAllHexDigits(QStringView text)
{
    for (QChar c : text) {
        if (HexDigitValue(c.unicode()) < 0)
            return false;
    }
    return true;
}

// Qt's base-16 parse of a short text: plain hex digits are decoded directly (the common case,
// and the hot path of line checksums); anything else goes through Qt's own parser so that its
// rules (white space, prefixes) hold exactly. 0 when the text does not parse.
quint32 parseHex(QStringView text, bool *ok = nullptr)
{
    if (!text.isEmpty() && text.size() <= 8 && isAllHexDigits(text)) {
        quint32 value = 0;
        for (QChar c : text)
            value = (value << 4) | quint32(HexDigitValue(c.unicode()));
        if (ok)
            *ok = true;
        return value;
    }
    bool parsed = false;
    const uint value = text.toUInt(&parsed, 16);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

// Hex digit values of the ASCII characters (either case), -1 for every other character: the
// check pair of every line of a log is read through it.
struct HexDigitTable
{
    qint8 value[128];
    constexpr HexDigitTable() : value()
    {
        for (int c = 0; c < 128; ++c)
            value[c] = qint8(HexDigitValue(char16_t(c)));
    }
    int operator()(char16_t c) const { return c < 128 ? value[c] : -1; }
};
constexpr HexDigitTable HexDigits;

// The XOR of all hex pairs of the text; an odd final character is read on its own. Pairs of two
// hex digits go through the table; anything else takes Qt's parse, as single pairs always did.
quint8 xorOfPairs(QStringView text)
{
    quint8 x = 0;
    const QChar *data = text.data();
    const qsizetype pairs = text.size() / 2;
    for (qsizetype p = 0; p < pairs; ++p) {
        const int high = HexDigits(data[2 * p].unicode());
        const int low = HexDigits(data[2 * p + 1].unicode());
        if ((high | low) >= 0)
            x ^= quint8((high << 4) | low);
        else
            x ^= quint8(parseHex(text.mid(2 * p, 2)) & 0xFF);
    }
    if (text.size() % 2 != 0)
        x ^= quint8(parseHex(text.mid(text.size() - 1, 1)) & 0xFF);
    return x;
}

// Truncation toward zero with NaN and infinity taken as 0 and the result clamped to 64 bits,
// so that no double can make the conversion undefined.
qint64 truncateToInt64(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9223372036854774784.0; // largest double below 2^63
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

QString gasMixName(qint64 oxygen, qint64 helium)
{
    if (helium == 0) {
        if (oxygen == 100)
            return QStringLiteral("OXYGEN");
        if (oxygen == 21)
            return QStringLiteral("AIR");
        return QString::number(oxygen) + QStringLiteral("% Nx");
    }
    if (helium == 100)
        return QStringLiteral("HELIUM");
    return QString::number(oxygen) + QLatin1Char('/') + QString::number(helium);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

quint32 HexToUInt(const QString &text)
{
    return parseHex(text);
}

double HexToDouble(const QString &text)
{
    return double(HexToUInt(text));
}

float HexToFloat(const QString &text)
{
    constexpr int FloatHexLength = 8;
    if (text.size() != FloatHexLength)
        return 0.0f;
    int digits[FloatHexLength];
    for (int i = 0; i < FloatHexLength; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            digits[i] = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digits[i] = c - u'A' + 10;
        else
            return 0.0f;
    }
    quint32 bits = 0;
    for (int digit : digits)
        bits = (bits << 4) | quint32(digit);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

double DeviceFloatToDouble(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    // The device keeps the exponent in a byte of its own; IEEE 754 wants the sign on top and the
    // exponent's lowest bit as the top bit of the third byte.
    const quint32 ieee2 = quint32(b2 & 0x7F) | (quint32(b3 & 0x01) << 7);
    const quint32 ieee3 = quint32(b3 >> 1) | quint32(b2 & 0x80);
    const quint32 bits = quint32(b0) | (quint32(b1) << 8) | (ieee2 << 16) | (ieee3 << 24);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return double(result);
}

QString HexToLatin1(const QString &text)
{
    QString result;
    result.reserve((text.size() + 1) / 2);
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); i += 2) {
        bool ok = false;
        const quint32 value = parseHex(view.mid(i, qMin<qsizetype>(2, view.size() - i)), &ok);
        result.append(QChar(ok ? char16_t(value & 0xFF) : char16_t(0)));
    }
    return result;
}

double FrcToSeconds(const QString &text)
{
    // Every character must be a hex digit: a lenient decoder would skip a damaged character and
    // shift all following digits into other bytes.
    if ((text.size() != 8 && text.size() != 12) || !isAllHexDigits(text))
        return -1.0;
    // Digits arrive least significant byte first, each byte high digit first.
    quint64 ticks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype byteIndex = i / 2;
        const int nibbleShift = (i % 2 == 0) ? 4 : 0;
        ticks |= quint64(HexDigitValue(text.at(i).unicode()) & 0x0F)
            << (8 * byteIndex + nibbleShift);
    }
    return double(ticks) / DeviceClock::TicksPerSecond;
}

double FrcHighToSeconds(const QString &text)
{
    if (text.size() != 4 || !isAllHexDigits(text))
        return -1.0;
    const QString swapped = text.mid(2, 2) + text.left(2);
    const quint64 value = parseHex(swapped);
    return double(value << FrcHighShift);
}

int CodeVersionNumber(const unsigned char *block)
{
    if (!block)
        return 0;
    // Each byte is binary-coded decimal: its two hex digits are read as a decimal number.
    const auto term = [](unsigned char byte) {
        const int high = byte >> 4;
        const int low = byte & 0x0F;
        return (high <= 9 && low <= 9) ? high * 10 + low : 0;
    };
    return term(block[5]) * 1000000 + term(block[6]) * 1000 + term(block[7]);
}

quint32 GetU32BE(const unsigned char *bytes)
{
    if (!bytes)
        return 0;
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8)
        | quint32(bytes[3]);
}

bool PutU32BE(quint32 value, unsigned char *bytes)
{
    if (!bytes)
        return false;
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
    return true;
}

QString ToHex(quint64 value, int width)
{
    if (width <= 0)
        return QString();
    const QString digits = QString::number(value, 16).toUpper();
    if (digits.size() > width)
        return digits.right(width);
    return digits.rightJustified(width, QLatin1Char('0'));
}

QString LineChecksumHex(const QString &text)
{
    return ToHex(xorOfPairs(text), 2);
}

bool IsLineChecksumValid(const QString &text)
{
    constexpr int MinimumLength = 4;
    if (text.size() < MinimumLength)
        return false;
    return xorOfPairs(text) == 0;
}

QString DeviceTypeName(int deviceId)
{
    return nameOf(DeviceTypeNames, deviceId, "Unknown Device");
}

QString DeviceIdName(int deviceId)
{
    return nameOf(DeviceIdNames, deviceId, "Unknown Device ID");
}

QString MemoryKindName(int memoryKind)
{
    return nameOf(MemoryKindNames, memoryKind, "Unknown Memory");
}

QString GasMixName(int oxygenPercent, int heliumPercent)
{
    return gasMixName(oxygenPercent, heliumPercent);
}

QString GasMixName(double oxygenPercent, double heliumPercent)
{
    return gasMixName(truncateToInt64(oxygenPercent), truncateToInt64(heliumPercent));
}

QString DegreesToDmsText(double degrees, const QString &positiveText, const QString &negativeText)
{
    const double a = std::fabs(degrees);
    const double whole = std::floor(a);
    const double r = (a - whole) * 60.0;
    const double minutes = std::floor(r);
    const double seconds = (r - minutes) * 60.0;
    const QString &hemisphere = degrees >= 0.0 ? positiveText : negativeText;
    return QString::number(whole, 'f', 0) + QChar(0x00B0) + QLatin1Char(' ')
        + QString::number(minutes, 'f', 0) + QLatin1String("' ") + QString::number(seconds, 'f', 1)
        + QLatin1String("'' ") + hemisphere;
}

bool LatLongText(double latitude, double longitude, QString &text)
{
    text = LatLongText(latitude, longitude);
    return true;
}

QString LatLongText(double latitude, double longitude)
{
    return DegreesToDmsText(latitude, QStringLiteral("N"), QStringLiteral("S"))
        + QLatin1String(", ")
        + DegreesToDmsText(longitude, QStringLiteral("E"), QStringLiteral("W"));
}

double DmsToDegrees(double degrees, double minutes, double seconds, const QString &hemisphere)
{
    const double value = (minutes / 60.0 + degrees) + seconds / 3600.0;
    const QString side = hemisphere.trimmed();
    if (side == QLatin1String("S") || side == QLatin1String("W"))
        return value * -1.0;
    return value;
}

QString DurationText(double seconds, int decimals)
{
    if (!std::isfinite(seconds))
        seconds = 0.0;
    const QString sign = seconds < 0.0 ? QStringLiteral("-") : QString();
    const double a = qMin(std::fabs(seconds), MaxWholeSeconds);
    const qint64 t = static_cast<qint64>(a);
    const qint64 hours = t / 3600;
    const qint64 minutes = (t / 60) % 60;

    QString secondsField;
    if (decimals <= 0) {
        secondsField = twoDigits(t % 60);
    } else {
        const int d = qMin(decimals, MaxDurationDecimals);
        const double rest = a - double(minutes * 60 + hours * 3600);
        secondsField = QString::number(rest, 'f', d).rightJustified(d + 3, QLatin1Char('0'));
    }
    return sign + QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':')
        + secondsField;
}

bool IsSerialNumberText(const QString &text)
{
    constexpr int MinimumLength = 9;
    if (text.size() < MinimumLength)
        return false;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const QChar letter = text.at(2);
    return isDigit(text.at(0)) && isDigit(text.at(1)) && letter >= QLatin1Char('A')
        && letter <= QLatin1Char('L');
}

bool ApproxEqual(const double &a, const double &b, const double &tolerance)
{
    if (std::isnan(a) || std::isnan(b) || std::isnan(tolerance))
        return false;
    return tolerance > std::fabs(a - b);
}

bool IsClose(double a, double b, double tolerance)
{
    return ApproxEqual(a, b, tolerance);
}

void LogBanner(const QString &text)
{
    qInfo().noquote() << QLatin1String("********** ") + text + QLatin1String(" *********");
}

void LogBannerLine()
{
    qInfo().noquote() << QString(BannerLineLength, QLatin1Char('*'));
}
