/*
 * Adds tissue records to a DiveLogBuilder's sessions. Each session line is decoded back into a
 * row, and after every everyPpo2-th PPO2 row six tissue rows follow that copy its counter bytes.
 * The rows then go into the record file of an empty builder of the same format, which supplies the
 * header. deviceFloat() turns a float into the byte layout those rows store.
 */
#include "tests/support/logfixtures/tissuelog.h"

#include "tests/support/logfixtures/divelogbuilder.h"

#include <QList>

#include <cstring>

namespace {

constexpr char Ppo2Type = 0x06;
constexpr int FirstTissueType = 0x21;
constexpr int TissueRecords = 6; // nitrogen 1-6, 7-12, 13-16; helium alike
constexpr int ValuesPerRecord = 6;
constexpr int RowBytes = 32;
constexpr int FirstValueByte = 5;

// Records 0-2 carry nitrogen values and 3-5 helium values, each adding 0.001 per set (modulo 500).
// Record 1, value 2, set 3 has compartment 8 and writes 0.75 + 0.08 + 0.003 = 0.833.
QByteArray tissueRow(int record, const QByteArray &counter, int set)
{
    QByteArray row(RowBytes, '\0');
    row[0] = char(FirstTissueType + record);
    // Bytes 1-4 are the PPO2 row's free-running counter, so the set shares its time.
    row.replace(1, counter.size(), counter);
    const bool helium = record >= 3;
    for (int k = 0; k < ValuesPerRecord; ++k) {
        const int compartment = (record % 3) * ValuesPerRecord + k;
        const float base = helium ? 0.05f * float(compartment % 5) : 0.75f + 0.01f * compartment;
        const float value = base + 0.001f * float(set % 500);
        row.replace(FirstValueByte + 4 * k, 4, TissueLog::deviceFloat(value));
    }
    return row;
}

} // namespace

QByteArray TissueLog::deviceFloat(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The sign moves to the top of the third byte and the exponent fills the fourth. 1.0f
    // (0x3F800000) is stored as 00 00 00 7F.
    const quint8 ieee2 = quint8(bits >> 16);
    const quint8 ieee3 = quint8(bits >> 24);
    const char bytes[4]
        = {char(bits & 0xFF), char((bits >> 8) & 0xFF), char((ieee2 & 0x7F) | (ieee3 & 0x80)),
           char(((ieee3 & 0x7F) << 1) | (ieee2 >> 7))};
    return QByteArray(bytes, 4);
}

RecordFixtureBuilder TissueLog::withTissues(const DiveLogBuilder &builder, int everyPpo2)
{
    QList<QByteArray> rows;
    int ppo2Rows = 0;
    int sets = 0;
    for (const QString &line : builder.sessionLines()) {
        // The first 64 characters are the row's 32 bytes, without the check pair.
        const QByteArray row = QByteArray::fromHex(line.left(2 * RowBytes).toLatin1());
        rows << row;
        // The count only advances on PPO2 rows, so with 60 a set follows the 60th, 120th and so
        // on.
        if (row.at(0) != Ppo2Type || ++ppo2Rows % everyPpo2 != 0)
            continue;
        for (int record = 0; record < TissueRecords; ++record)
            rows << tissueRow(record, row.mid(1, 4), sets);
        ++sets;
    }
    // The header and the code-version block of a builder of the same format without sessions,
    // then the rows with their tissue records.
    RecordFixtureBuilder file = DiveLogBuilder(builder.loggingFormat()).recordFile();
    file.addDiveLogRows(rows);
    return file;
}
