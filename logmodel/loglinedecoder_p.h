#pragma once

// Shared by the decoders of the record layouts (loglinedecoder*.cpp): reading the fields of a
// line by character range and writing them in the renderings that the decode column uses.

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace LogLineDecoding {

// The fields of one line. A field is the run of characters first..last (both included); the part
// of it that lies beyond the end of the line is left out, so a field may be short or empty.
class LineFields
{
public:
    explicit LineFields(const QString &line) : m_line(line) { }

    QStringView field(int first, int last) const;

    // The field as an unsigned hex number (HexToUInt: 0 when empty or not hex).
    quint32 dec(int first, int last) const;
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
    const QString &m_line;
};

// Renderings of a field's value.
QString decText(qint64 value); // decimal, no padding
QString dec2Text(qint64 value); // at least two digits, "0"-padded
QString fixedText(double value, int decimals);
QString shortestText(double value); // the shortest text that reads back as the same value
QString hex2Text(qint64 value); // last two upper-case hex digits
QString hex8Text(quint32 value); // eight upper-case hex digits

// Appends the template with its place markers %1, %2, ... (one or two digits, "%01" is %1)
// replaced by the values, in one pass: a value that itself contains "%1" stays as it is.
void appendFilled(QString &out, QStringView pattern, std::initializer_list<QStringView> values);

// Date and time pairs (day, month, year, hour, minute, second) from `first`, filled into the
// "%1/%2/%3 %4:%5:%6" part of a template; `prefix` and `suffix` are the texts around it.
void appendDateTime(QString &out, const LineFields &fields, int first, QStringView prefix = {},
                    QStringView suffix = {});

// The gas mixes list "n o/h, n+1 o/h, ..." of `count` mixes numbered from `firstNumber`, their
// oxygen and helium pairs from character `first` on.
void appendGasMixes(QString &out, const LineFields &fields, int firstNumber, int count, int first);

// "TTS ..., Diluent Selected n": the decompression fields that both formats show, from `first`.
void appendDeco(QString &out, const LineFields &fields, int first);

// The validation bytes of a Post record: C1 cell and system, C2 cell and system.
void appendPostValidation(QString &out, const LineFields &fields, int c1Cell, int c2Cell);

// Layouts of logging format 1 and of formats 2 and 3 (`dateStart` is where the power and restart
// records keep their date). Each appends the record's text, or nothing for a type without one.
void decodeFormat1(QString &out, const LineFields &fields, int type);
void decodeFormat23(QString &out, const LineFields &fields, int type, int dateStart);
// The sample, configuration, sensor and device layouts of formats 2 and 3; false for other types.
bool decodeFormat23Sensors(QString &out, const LineFields &fields, int type);

} // namespace LogLineDecoding
