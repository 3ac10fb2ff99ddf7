#pragma once

// Shared by the decoders of the record layouts (loglinedecoder*.cpp): reading the fields of a
// line by character range and writing them in the renderings that the decode column uses.

#include "logmodel/loglinefields.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace LogLineDecoding {

// The fields of one line. A field is the run of characters first..last (both included); the part
// of it that lies beyond the end of the line is left out, so a field may be short or empty.
class LineFields
{
public:
    explicit LineFields(const QString &line) : m_line(line) { }

    QStringView field(int first, int last) const
    {
        const qsizetype end = std::min<qsizetype>(last + 1, m_line.size());
        if (first < 0 || first >= end)
            return {};
        return QStringView(m_line).mid(first, end - first);
    }

    // The field as an unsigned hex number (HexToUInt: 0 when empty or not hex).
    quint32 dec(int first, int last) const
    {
        const QStringView text = field(first, last);
        const qint64 plain = plainHexValue(text);
        return plain >= 0 ? quint32(plain) : parsedHexValue(text);
    }
    // The field as QString::toInt reads it with base 16 (a sign is allowed; 0 when not hex).
    int toInt16(int first, int last) const;
    // Four hex digits whose low 16 bits are a two's-complement number.
    int signed16(int first, int last) const;
    // Eight upper-case hex digits as the bit pattern of an IEEE single; 0 for other text.
    double hexFloat(int first) const;
    // Four pairs from `first`, in line order b0..b3, as a device floating-point number.
    double deviceFloat(int first) const;
    // Five pairs from `first` holding the character codes of decimal digits, as one number.
    int digits5(int first) const;

private:
    // Digits of a field that is all hex and fits in 32 bits; -1 when the field needs Qt's general
    // parser (signs, blanks, prefixes, other characters) or is empty.
    static qint64 plainHexValue(QStringView text)
    {
        if (text.isEmpty() || text.size() > 8)
            return -1;
        quint32 value = 0;
        for (const QChar c : text) {
            const int digit = LogLineFields::hexDigitValue(c.unicode());
            if (digit < 0)
                return -1;
            value = (value << 4) | quint32(digit);
        }
        return value;
    }
    static quint32 parsedHexValue(QStringView text);

    const QString &m_line;
};

// A number written out, held without a heap allocation: the decoders write a dozen numbers
// into every line, and the raw record view decodes every line of a log.
class NumberText
{
public:
    // Room for any double in fixed notation with up to six decimals.
    static constexpr int Capacity = 330;

    NumberText() = default;
    explicit NumberText(const char *latin1, int size);
    operator QStringView() const { return QStringView(m_text, m_size); }
    int size() const { return m_size; }

private:
    char16_t m_text[Capacity];
    int m_size = 0;
};

// Renderings of a field's value. Numbers never follow the locale: "." decimals, no grouping.
NumberText decText(qint64 value); // decimal, no padding
NumberText dec2Text(qint64 value); // at least two digits, "0"-padded
// Fixed-point with `decimals` (0-6) decimals, as QString::number(value, 'f', decimals) writes it.
NumberText fixedText(double value, int decimals);
QString shortestText(double value); // the shortest text that reads back as the same value
NumberText hex2Text(qint64 value); // last two upper-case hex digits
NumberText hex8Text(quint32 value); // eight upper-case hex digits

// The decoded text of one line, built in a buffer of its own and handed out at its exact size.
class DecodedText
{
public:
    DecodedText &operator+=(QStringView text)
    {
        append(text);
        return *this;
    }
    DecodedText &operator+=(QChar c)
    {
        append(QStringView(&c, 1));
        return *this;
    }
    QString take() const;

private:
    static constexpr qsizetype LocalCapacity = 1024;
    void append(QStringView text)
    {
        if (m_spilled || m_size + text.size() > LocalCapacity) {
            appendToSpill(text);
            return;
        }
        // Pieces are a few characters long: a plain loop beats a call to memmove.
        const char16_t *from = text.utf16();
        char16_t *to = m_local + m_size;
        for (qsizetype i = 0; i < text.size(); ++i)
            to[i] = from[i];
        m_size += text.size();
    }
    void appendToSpill(QStringView text);

    char16_t m_local[LocalCapacity];
    qsizetype m_size = 0;
    bool m_spilled = false; // longer than LocalCapacity: the text is in m_spill
    QString m_spill;
};

// Appends the template with its place markers %1, %2, ... (one or two digits, "%01" is %1)
// replaced by the values, in one pass: a value that itself contains "%1" stays as it is.
void appendFilled(DecodedText &out, QStringView pattern, std::initializer_list<QStringView> values);

// Date and time pairs (day, month, year, hour, minute, second) from `first`, as the
// "%1/%2/%3 %4:%5:%6" part of a template, after `prefix`.
void appendDateTime(DecodedText &out, const LineFields &fields, int first, QStringView prefix = {});

// The gas mixes list "n o/h, n+1 o/h, ..." of `count` mixes numbered from `firstNumber`, their
// oxygen and helium pairs from character `first` on.
void appendGasMixes(DecodedText &out, const LineFields &fields, int firstNumber, int count,
                    int first);

// "TTS ..., Diluent Selected n": the decompression fields that both formats show, from `first`.
void appendDeco(DecodedText &out, const LineFields &fields, int first);

// The validation bytes of a Post record: C1 cell and system, C2 cell and system.
void appendPostValidation(DecodedText &out, const LineFields &fields, int c1Cell, int c2Cell);

// Layouts of logging format 1 and of formats 2 and 3 (`dateStart` is where the power and restart
// records keep their date). Each appends the record's text, or nothing for a type without one.
void decodeFormat1(DecodedText &out, const LineFields &fields, int type);
void decodeFormat23(DecodedText &out, const LineFields &fields, int type, int dateStart);
// The sample, configuration, sensor and device layouts of formats 2 and 3; false for other types.
bool decodeFormat23Sensors(DecodedText &out, const LineFields &fields, int type);

} // namespace LogLineDecoding
