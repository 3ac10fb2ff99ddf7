#include "logmodel/loglinedecoder.h"
#include "logmodel/loglinedecoder_p.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/loglineformat.h"

#include <QLocale>

#include <algorithm>

namespace LogLineDecoding {

namespace {

// Digits of a field that is all hex and fits in 32 bits, read without Qt's general parser; -1
// when the field needs that parser (signs, blanks, prefixes, other characters) or is empty.
qint64 plainHexValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 8)
        return -1;
    quint32 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return -1;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

} // namespace

QStringView LineFields::field(int first, int last) const
{
    const int end = std::min(last + 1, int(m_line.size()));
    if (first < 0 || first >= end)
        return {};
    return QStringView(m_line).mid(first, end - first);
}

quint32 LineFields::dec(int first, int last) const
{
    const QStringView text = field(first, last);
    const qint64 plain = plainHexValue(text);
    if (plain >= 0)
        return quint32(plain);
    return text.isEmpty() ? 0 : HexToUInt(text.toString());
}

int LineFields::toInt16(int first, int last) const
{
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
    return qint16(quint16(toInt16(first, last) & 0xFFFF));
}

double LineFields::hexFloat(int first) const
{
    constexpr int FloatDigits = 8;
    const QStringView text = field(first, first + FloatDigits - 1);
    return text.size() == FloatDigits ? double(HexToFloat(text.toString())) : 0.0;
}

double LineFields::deviceFloat(int first) const
{
    const auto byteAt = [this, first](int index) {
        const int position = first + 2 * index;
        return quint8(dec(position, position + 1) & 0xFF);
    };
    return DeviceFloatToDouble(byteAt(0), byteAt(1), byteAt(2), byteAt(3));
}

int LineFields::digits5(int first) const
{
    constexpr int DigitZero = 48; // the character code of "0"
    int value = 0;
    for (int k = 0; k < 5; ++k) {
        const int position = first + 2 * k;
        value = value * 10 + (int(dec(position, position + 1)) - DigitZero);
    }
    return value;
}

QString decText(qint64 value)
{
    return QString::number(value);
}

QString dec2Text(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString fixedText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString shortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString hex2Text(qint64 value)
{
    return ToHex(quint64(value), 2);
}

QString hex8Text(quint32 value)
{
    return ToHex(value, 8);
}

void appendFilled(QString &out, QStringView pattern, std::initializer_list<QStringView> values)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype size = pattern.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype marker = pattern.indexOf(QLatin1Char('%'), i);
        if (marker < 0 || marker + 1 >= size) {
            out += pattern.mid(i);
            return;
        }
        out += pattern.mid(i, marker - i);
        qsizetype next = marker + 1;
        int number = -1;
        if (isDigit(pattern.at(next))) {
            number = pattern.at(next++).unicode() - u'0';
            if (next < size && isDigit(pattern.at(next)))
                number = number * 10 + (pattern.at(next++).unicode() - u'0');
        }
        if (number >= 1 && number <= int(values.size())) {
            out += *(values.begin() + (number - 1));
            i = next;
        } else {
            out += QLatin1Char('%');
            i = marker + 1;
        }
    }
}

void appendDateTime(QString &out, const LineFields &fields, int first, QStringView prefix,
                    QStringView suffix)
{
    const auto pair = [&fields, first](int index) {
        const int position = first + 2 * index;
        return dec2Text(fields.dec(position, position + 1));
    };
    out += prefix;
    appendFilled(out, u"%1/%2/%3 %4:%5:%6", {pair(0), pair(1), pair(2), pair(3), pair(4), pair(5)});
    out += suffix;
}

void appendGasMixes(QString &out, const LineFields &fields, int firstNumber, int count, int first)
{
    for (int k = 0; k < count; ++k) {
        const int position = first + 4 * k;
        if (k > 0)
            out += u", ";
        appendFilled(out, u"%1 %2/%3",
                     {decText(firstNumber + k), dec2Text(fields.dec(position, position + 1)),
                      dec2Text(fields.dec(position + 2, position + 3))});
    }
}

void appendDeco(QString &out, const LineFields &fields, int first)
{
    constexpr double Percent = 100.0;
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

void appendPostValidation(QString &out, const LineFields &fields, int c1Cell, int c2Cell)
{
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
    if (loggingFormat < 2 || line.size() < MinimumCounterLineLength)
        return QString();
    const int type = recordType(line);
    QStringView counter;
    if (loggingFormat >= 3 && hasWideCounter(type))
        counter = QStringView(line).mid(2, 12);
    else if (type >= RecordType::FirstInformation || type == RecordType::LogRecord)
        return QString();
    else
        counter = QStringView(line).mid(2, 8);
    return QLatin1Char(' ') + fixedText(FrcToSeconds(counter.toString()), 1) + QLatin1Char(' ');
}

QString decode(const QString &line, int loggingFormat)
{
    QString result;
    if (line.size() < MinimumLineLength)
        return result;
    const LineFields fields(line);
    const int type = recordType(line);
    if (type > RecordType::LastSessionRecord)
        return result;
    if (loggingFormat < 2) {
        decodeFormat1(result, fields, type);
    } else if (line.size() >= LogLineFormat::Format23LineLength) {
        result.reserve(256);
        decodeFormat23(result, fields, type,
                       loggingFormat >= 3 ? Format3DateStart : Format23DateStart);
    }
    return result;
}

} // namespace LogLineDecoder
