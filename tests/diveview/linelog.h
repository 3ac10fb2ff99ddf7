#pragma once

// A whole ".ccl" log around record lines a test states one by one (format 2): the header and
// code-version block of the log builder, then the lines as the log's dive rows. Loaded by the log
// model as the program loads a file, so a page under test reads a real VyLog.

#include "logmodel/vylog.h"
#include "tests/logmodel/tst_vylogsession_lines.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QSharedPointer>
#include <QStringList>

namespace LineLog {

constexpr int Format = 2;
constexpr int RowBytes = 32;

// Writes the log to `path`; null when it does not load.
inline QSharedPointer<VyLog> load(const QStringList &lines, const QString &path)
{
    QList<QByteArray> rows;
    for (const QString &line : lines)
        rows.append(QByteArray::fromHex(line.left(2 * RowBytes).toLatin1()));
    RecordFixtureBuilder file = DiveLogBuilder(Format).recordFile();
    file.addDiveLogRows(rows);
    if (!file.writeText(path))
        return {};
    auto log = QSharedPointer<VyLog>::create();
    if (log->loadFile(path) != VyLog::LoadOk || !log->currentSession())
        return {};
    return log;
}

// A Deco record with the surface pressure (mbar) of the decompression computation.
inline QString decoWithSurface(double seconds, int surfaceMbar)
{
    return SessionLines::f23(0x0C, seconds).word(22, surfaceMbar).text();
}

// A Configuration record in the dive with the gradient factors in percent.
inline QString configurationWithGf(double seconds, int gfLow, int gfHigh)
{
    return SessionLines::f23(0x0D, seconds)
        .byte(26, gfLow)
        .byte(28, gfHigh)
        .byte(38, SessionLines::InDive)
        .text();
}

// The six tissue records giving compartment i the nitrogen and helium pressures nitrogen[i] and
// helium[i] (mbar).
inline QStringList tissueSet(double seconds, const double (&nitrogen)[16],
                             const double (&helium)[16])
{
    constexpr int valuesPerRecord = 6;
    constexpr int compartments = 16;
    QStringList lines;
    for (int record = 0; record < 6; ++record) {
        LogLineBuilder b = SessionLines::f23(0x21 + record, seconds);
        const double *values = record < 3 ? nitrogen : helium;
        for (int k = 0; k < valuesPerRecord; ++k) {
            const int compartment = (record % 3) * valuesPerRecord + k;
            const float value = compartment < compartments ? float(values[compartment]) : 0.0f;
            b.bytes(10 + 8 * k, SessionLines::deviceFloat(value));
        }
        lines << b.text();
    }
    return lines;
}

} // namespace LineLog
