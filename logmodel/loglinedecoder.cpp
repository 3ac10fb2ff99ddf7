/*
 * Implements the shared field readers and renderings of LogLineDecoding, and the public
 * LogLineDecoder entry points. LineFields reads hex fields by character range from a line it holds
 * by reference, so the line must outlive it. NumberText and DecodedText build text in fixed
 * buffers; DecodedText moves into a QString once it passes 1024 characters. appendFilled fills
 * numbered markers in one pass. decode checks the length and type, then hands off to decodeFormat1
 * or decodeFormat23, and the firmware overload first reorders fuel-gauge lines into the byte order
 * those layouts read.
 */
#include "logmodel/loglinedecoder.h"
#include "logmodel/loglinedecoder_p.h"

#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/loglineformat.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace LogLineDecoding {

quint32 LineFields::parsedHexValue(QStringView text)
{
    // An empty field gives 0 without calling HexToUInt.
    return text.isEmpty() ? 0 : HexToUInt(text.toString());
}

int LineFields::toInt16(int first, int last) const
{
    // Up to eight plain hex digits take the fast path. Anything else, or a value above 0x7FFFFFFF,
    // goes to QString::toInt; "FFFFFFFF" overflows int there and gives 0.
    const QStringView text = field(first, last);
    const qint64 plain = plainHexValue(text);
    if (plain >= 0 && plain <= 0x7FFFFFFF)
        return int(plain);
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

int LineFields::signed16(int first, int last) const
{
    // Keeps the low 16 bits as two's complement: "FFFE" gives -2.
    return qint16(quint16(toInt16(first, last) & 0xFFFF));
}

double LineFields::hexFloat(int first) const
{
    constexpr int FloatDigits = 8;
    const QStringView text = field(first, first + FloatDigits - 1);
    // A field cut short by the line's end gives 0.0.
    return text.size() == FloatDigits ? double(HexToFloat(text.toString())) : 0.0;
}

double LineFields::deviceFloat(int first) const
{
    // The pairs sit at first, first+2, first+4 and first+6.
    const auto byteAt = [this, first](int index) {
        const int position = first + 2 * index;
        return quint8(dec(position, position + 1) & 0xFF);
    };
    return DeviceFloatToDouble(byteAt(0), byteAt(1), byteAt(2), byteAt(3));
}

int LineFields::digits5(int first) const
{
    // Each pair holds a character code: "3132333435" gives 12345.
    constexpr int DigitZero = 48; // the character code of "0"
    int value = 0;
    for (int k = 0; k < 5; ++k) {
        const int position = first + 2 * k;
        value = value * 10 + (int(dec(position, position + 1)) - DigitZero);
    }
    return value;
}

void DecodedText::appendToSpill(QStringView text)
{
    // On the first overflow, the local buffer is copied into m_spill once. Later appends go
    // straight to m_spill, because append tests m_spilled first.
    if (!m_spilled) {
        m_spill = QString(reinterpret_cast<const QChar *>(m_local), m_size);
        m_spilled = true;
    }
    m_spill += text;
}

QString DecodedText::take() const
{
    // Returns a copy and leaves the object unchanged.
    return m_spilled ? m_spill : QString(reinterpret_cast<const QChar *>(m_local), m_size);
}

// Text longer than Capacity is cut. Each Latin-1 byte is widened to one char16_t.
NumberText::NumberText(const char *latin1, int size) : m_size(std::min(size, Capacity))
{
    std::copy(latin1, latin1 + m_size, m_text);
}

namespace {

// The value in decimal, at least `minimumDigits` digits, "0"-padded after the sign.
NumberText integerText(qint64 value, int minimumDigits)
{
    // Twenty digits of a 64-bit magnitude plus a sign fit in 24 characters.
    char digits[24];
    char *end = digits + sizeof digits;
    char *begin = end;
    // Work in unsigned so that the most negative value has a magnitude too.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--begin = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Example: -5 with minimumDigits 2 writes "5", pads to "05", then prefixes "-05".
    while (end - begin < minimumDigits)
        *--begin = '0';
    if (value < 0)
        *--begin = '-';
    return NumberText(begin, int(end - begin));
}

NumberText upperHexText(quint64 value, int width)
{
    static const char HexDigits[] = "0123456789ABCDEF";
    char digits[16];
    // Keeps only the lowest `width` digits: hex2Text(0x1AB) writes "AB". Width must not exceed 16.
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = HexDigits[value & 0xF];
        value >>= 4;
    }
    return NumberText(digits, width);
}

} // namespace

NumberText decText(qint64 value)
{
    return integerText(value, 1);
}

NumberText dec2Text(qint64 value)
{
    return integerText(value, 2);
}

NumberText fixedText(double value, int decimals)
{
    static constexpr quint64 Scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // Decimals outside 0-6 are clamped to the nearest end.
    decimals = std::clamp(decimals, 0, int(std::size(Scales)) - 1);
    if (std::isnan(value))
        return NumberText("nan", 3);
    if (std::isinf(value))
        return value < 0 ? NumberText("-inf", 4) : NumberText("inf", 3);

    // Written as QString::number(value, 'f', decimals) writes it: correctly rounded, a value
    // exactly halfway rounded away from zero, a minus sign on every negative value (also one
    // that rounds to 0) and none on a negative zero.
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const double scale = double(Scales[decimals]);
    const double scaled = magnitude * scale;
    constexpr double ExactHalvesBelow = 4503599627370496.0; // 2^52
    // Example: 2.675 is stored slightly below 2.675, and times 100 it rounds to exactly 267.5. The
    // fma error is negative, so whole stays 267 and the text is "2.67". For 0.125 with two
    // decimals, scaled is exactly 12.5 and the error is 0, so it rounds up to "0.13".
    if (scaled < ExactHalvesBelow) {
        // `scaled` is the product rounded; `error` what the rounding left out, exactly. Halves
        // are exact doubles here, so the rounded product lies on the same side of a half as the
        // exact one, and only a product that lands on a half needs the error to decide.
        const double error = std::fma(magnitude, scale, -scaled);
        double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (fraction > 0.5 || (fraction == 0.5 && error >= 0))
            whole += 1;
        const quint64 units = quint64(whole);
        char text[40];
        char *end = text + sizeof text;
        char *begin = end;
        quint64 rest = units;
        // The decimals are written first, from the right. Then the do-while writes at least one
        // integer digit: units 5 with two decimals gives "0.05".
        for (int digit = 0; digit < decimals; ++digit) {
            *--begin = char('0' + rest % 10);
            rest /= 10;
        }
        if (decimals > 0)
            *--begin = '.';
        do {
            *--begin = char('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative)
            *--begin = '-';
        return NumberText(begin, int(end - begin));
    }
    // Beyond 2^52 units every value is written in full by the standard library, which rounds
    // halves to even; no field of a log line comes near such values except as damaged data.
    char text[NumberText::Capacity];
    const std::to_chars_result written
        = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // If to_chars fails, the text is empty.
    return NumberText(text, written.ec == std::errc() ? int(written.ptr - text) : 0);
}

QString shortestText(double value)
{
    // QString::number ignores the locale, so the "." decimal holds here too.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

NumberText hex2Text(qint64 value)
{
    return upperHexText(quint64(value), 2);
}

NumberText hex8Text(quint32 value)
{
    return upperHexText(value, 8);
}

void appendFilled(DecodedText &out, QStringView pattern, std::initializer_list<QStringView> values)
{
    const char16_t *const begin = pattern.utf16();
    const char16_t *const end = begin + pattern.size();
    const auto digitAt = [end](const char16_t *p) {
        return p < end && *p >= u'0' && *p <= u'9' ? int(*p - u'0') : -1;
    };
    const char16_t *copied = begin; // characters before this one are in `out`
    for (const char16_t *p = begin; p < end; ++p) {
        if (*p != u'%')
            continue;
        // A "%" not followed by a digit is copied as it is.
        int number = digitAt(p + 1);
        if (number < 0)
            continue;
        const char16_t *next = p + 2;
        if (digitAt(next) >= 0)
            number = number * 10 + digitAt(next++);
        // Markers outside 1..values.size(), such as %0 or %12 with three values, are left in the
        // text unchanged.
        if (number < 1 || number > int(values.size()))
            continue;
        // Flushes the literal run since the last marker, then the value. Values are never
        // rescanned, so a "%1" inside a value stays as it is.
        out += QStringView(copied, p);
        out += *(values.begin() + (number - 1));
        copied = next;
        // The loop's increment resumes scanning right after the marker.
        p = next - 1;
    }
    out += QStringView(copied, end);
}

void appendDateTime(DecodedText &out, const LineFields &fields, int first, QStringView prefix)
{
    const auto pair = [&fields, first](int index) {
        // The six pairs sit at first, first+2, ..., first+10, each padded to two digits.
        const int position = first + 2 * index;
        return dec2Text(fields.dec(position, position + 1));
    };
    out += prefix;
    appendFilled(out, u"%1/%2/%3 %4:%5:%6", {pair(0), pair(1), pair(2), pair(3), pair(4), pair(5)});
}

void appendGasMixes(DecodedText &out, const LineFields &fields, int firstNumber, int count,
                    int first)
{
    for (int k = 0; k < count; ++k) {
        // Each mix takes four characters: an oxygen pair, then a helium pair.
        const int position = first + 4 * k;
        if (k > 0)
            out += u", ";
        appendFilled(out, u"%1 %2/%3",
                     {decText(firstNumber + k), dec2Text(fields.dec(position, position + 1)),
                      dec2Text(fields.dec(position + 2, position + 3))});
    }
}

void appendDeco(DecodedText &out, const LineFields &fields, int first)
{
    constexpr double Percent = 100.0;
    // There are five 4-character fields at first..first+19, then an 8-digit hex float at
    // first+20..first+27. That float is shown as a percentage, so 0.3 gives "30.0". The diluent
    // pair follows at first+28.
    appendFilled(out,
                 u"TTS %1, Ceiling %2, Max Ceiling %3, Surface Pressure %4, Max Depth Pressure "
                 u"%5, Gradient Factor %6, Diluent Selected %7",
                 {decText(fields.dec(first, first + 3)), decText(fields.dec(first + 4, first + 7)),
                  decText(fields.dec(first + 8, first + 11)),
                  decText(fields.dec(first + 12, first + 15)),
                  decText(fields.dec(first + 16, first + 19)),
                  fixedText(fields.hexFloat(first + 20) * Percent, 1),
                  decText(fields.dec(first + 28, first + 29))});
}

void appendPostValidation(DecodedText &out, const LineFields &fields, int c1Cell, int c2Cell)
{
    // The validation pairs are shown as raw text, not converted.
    appendFilled(out, u"C1 Cell Validation 0x%1", {fields.field(c1Cell, c1Cell + 1)});
    appendFilled(out, u" ,C1 System Validation 0x%1", {fields.field(c1Cell + 2, c1Cell + 3)});
    appendFilled(out, u" ,C2 Cell Validation 0x%1", {fields.field(c2Cell, c2Cell + 1)});
    appendFilled(out, u" ,C2 System Validation 0x%1", {fields.field(c2Cell + 2, c2Cell + 3)});
}

} // namespace LogLineDecoding

namespace LogLineDecoder {

using namespace LogLineDecoding;

namespace {

constexpr int MinimumLineLength = 2;
// Two type characters plus a twelve-character counter.
constexpr int MinimumCounterLineLength = 14;
constexpr int Format23DateStart = 10;
constexpr int Format3DateStart = 14;

// Format 3 widens the counter of these types to six bytes.
bool hasWideCounter(int type)
{
    return type == RecordType::PowerOn || type == RecordType::FrcTimestamp
        || type == RecordType::WarmRestart || type == RecordType::ColdRestart
        || type == RecordType::PowerOff;
}

} // namespace

int recordType(const QString &line)
{
    // A non-hex or short type field gives 0.
    return int(LineFields(line).dec(0, 1));
}

QString recordTypeName(int recordType, int loggingFormat)
{
    // The shared table knows format 1 and the newer formats; every format below 2 reads as 1.
    return LogLineFormat::recordTypeName(recordType, loggingFormat < 2 ? 1 : 2);
}

QString recordColumn(const QString &line, int loggingFormat)
{
    if (line.size() < MinimumLineLength)
        return QString();
    return recordTypeName(recordType(line), loggingFormat);
}

QString frcColumn(const QString &line, int loggingFormat)
{
    // Format-1 records have no counter column.
    if (loggingFormat < 2 || line.size() < MinimumCounterLineLength)
        return QString();
    const int type = recordType(line);
    QStringView counter;
    // Format 3 reads 12 counter characters for the wide types. In format 2 those types take the
    // 8-character branch. Log Record and types from FirstInformation up have no counter.
    if (loggingFormat >= 3 && hasWideCounter(type))
        counter = QStringView(line).mid(2, 12);
    else if (type >= RecordType::FirstInformation || type == RecordType::LogRecord)
        return QString();
    else
        counter = QStringView(line).mid(2, 8);
    // The counter becomes seconds with one decimal, framed by a space on each side.
    const NumberText seconds = fixedText(FrcToSeconds(counter.toString()), 1);
    QString column;
    column.reserve(seconds.size() + 2);
    column += QLatin1Char(' ');
    column += QStringView(seconds);
    column += QLatin1Char(' ');
    return column;
}

QString decode(const QString &line, int loggingFormat)
{
    if (line.size() < MinimumLineLength)
        return QString();
    const LineFields fields(line);
    const int type = recordType(line);
    // Types above LastSessionRecord have no layout, so the decode column is empty.
    if (type > RecordType::LastSessionRecord)
        return QString();
    DecodedText result;
    if (loggingFormat < 2) {
        decodeFormat1(result, fields, type);
    } else if (line.size() >= LogLineFormat::Format23LineLength) {
        decodeFormat23(result, fields, type,
                       loggingFormat >= 3 ? Format3DateStart : Format23DateStart);
    }
    return result.take();
}

QString decode(const QString &line, int loggingFormat, int firmwareVersion)
{
    const int type = recordType(line);
    // Newer firmware, other types, format 1 and short lines are decoded unchanged.
    if (loggingFormat < 2 || firmwareVersion >= FirmwareVersions::BatteryGaugeBigEndianFrom
        || (type != RecordType::BatteryGauge1 && type != RecordType::BatteryGauge2)
        || line.size() < LogLineFormat::Format23LineLength) {
        return decode(line, loggingFormat);
    }
    // Older firmware logs the gauge's words least significant byte first and each limit pair
    // minimum first: put them in the order the layout reads.
    QString ordered = line;
    // Reads from the original line, not `ordered`, so earlier swaps never feed later ones.
    const auto pair = [&line](int position) { return QStringView(line).mid(position, 2); };
    const auto reverse = [&](int position, int pairs) {
        for (int k = 0; k < pairs; ++k)
            ordered.replace(position + 2 * k, 2, pair(position + 2 * (pairs - 1 - k)).toString());
    };
    constexpr int WordsFrom = 10;
    constexpr int WordsBeforeAge = 6;
    constexpr int AgeAt = 34;
    constexpr int WordsAfterAge = 42;
    constexpr int LimitPairsAt = 50;
    // Six words at 10, 14, ..., 30; the four-byte age at 34; two words at 42 and 46; and three
    // limit pairs at 50, 54 and 58.
    for (int k = 0; k < WordsBeforeAge; ++k)
        reverse(WordsFrom + 4 * k, 2);
    reverse(AgeAt, 4);
    for (int k = 0; k < 2; ++k)
        reverse(WordsAfterAge + 4 * k, 2);
    for (int k = 0; k < 3; ++k)
        reverse(LimitPairsAt + 4 * k, 2);
    return decode(ordered, loggingFormat);
}

} // namespace LogLineDecoder
