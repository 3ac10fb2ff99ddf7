#include "logmodel/controllerlogcsv.h"

#include "logmodel/controllerlogrecord.h"
#include "logmodel/logmemoryimage.h"

#include "core/safefilewriter.h"
#include "core/srlinetext.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace {

const QString DateTimeFormat = QStringLiteral("dd/MM/yyyy h:mm:ss");
const QString InvalidDateTimeText = QStringLiteral("Invalid Date Time");
const QString FileSuffix = QStringLiteral("-ControllerLogs.csv");

// Header cells after the sixteen byte cells.
const char *const DecodedColumns[] = {
    "Dive Number",  "Date / Time",     "Sensor 1",          "Sensor 2", "Sensor 3",
    "O2 Avg",       "Battery 1",       "Battery 2",         "Errors",   "Config Flags",
    "Status Flags", "Cell Validation", "System Validation",
};

// Where the dates of a section count from until its first start-of-dive or resynch record.
QDateTime firstAnchor()
{
    return QDateTime(QDate(2017, 1, 1), QTime(0, 0, 0));
}

// A cell ",0xHH".
void appendHexCell(QString &line, int value)
{
    line += QLatin1String(",0x");
    SRLineText::appendHexByte(line, static_cast<unsigned char>(value));
}

// About the longest line a record gives (a sensor record's), for reserving a section's text.
constexpr int LineLengthEstimate = 180;

// The date anchor of a section: a date-time and the 32-bit counter (seconds) it belongs to.
// It keeps the text of the last date written and its offset from the anchor, so that a run of
// records at one count (an unwritten memory is a long run of them) formats its date once.
struct Anchor
{
    QDateTime dateTime = firstAnchor();
    double counter = 0.0;
    qint64 lastOffset = 0;
    QString lastText; // empty until a date is written, and again when the anchor moves
};

// Appends the record's line, without its line feed, to the text.
void appendRecordLine(QString &text, const ControllerLogRecord &record, Anchor &anchor)
{
    text += QLatin1String("0x");
    SRLineText::appendHexByte(text, static_cast<unsigned char>(record.kind()));
    text += u',' + QString::number(record.frcSeconds(), 'f', 3);
    for (int i = 0; i < ControllerLogRecord::Size; ++i)
        appendHexCell(text, record.byte(i));

    text += u',';
    if (record.isTimeStamped())
        text += QString::number(record.diveNumber());

    // Start-of-dive and resynch records move the anchor. Differences are taken between the
    // 32-bit counters of bytes 1-4, which every kind carries in every logging format.
    const int kind = record.kind();
    if (kind == ControllerLogRecord::StartOfDiveKind || kind == ControllerLogRecord::ResynchKind) {
        anchor.dateTime = record.dateTime();
        anchor.counter = record.frc32Seconds();
        anchor.lastText.clear();
    }
    if (kind == ControllerLogRecord::ErasedKind) {
        text += u',';
        return;
    }
    const qint64 offset = qint64(std::trunc(record.frc32Seconds() - anchor.counter));
    if (anchor.lastText.isEmpty() || offset != anchor.lastOffset) {
        const QDateTime dateTime
            = anchor.dateTime.isValid() ? anchor.dateTime.addSecs(offset) : QDateTime();
        anchor.lastText
            = dateTime.isValid() ? dateTime.toString(DateTimeFormat) : InvalidDateTimeText;
        anchor.lastOffset = offset;
    }
    text += u',';
    text += anchor.lastText;

    if (kind == ControllerLogRecord::SensorKind) {
        for (const double cell :
             {record.sensor1(), record.sensor2(), record.sensor3(), record.o2Average()})
            text += u',' + QString::number(cell, 'f', 2);
        text += u',' + QString::number(record.battery1(), 'f', 1);
        text += u',' + QString::number(record.battery2(), 'f', 1);
        for (const int flags : {record.errors(), record.configFlags(), record.statusFlags(),
                                record.cellValidation(), record.systemValidation()})
            appendHexCell(text, flags);
    }
}

} // namespace

namespace ControllerLogCsv {

QString fileName(const QString &logFileName)
{
    const QFileInfo info(logFileName);
    return info.path() + u'/' + info.completeBaseName() + FileSuffix;
}

QString headerLine()
{
    QString line = QStringLiteral("Record ID, FRC");
    for (int i = 1; i <= ControllerLogRecord::Size; ++i)
        line += QStringLiteral(",Byte %1").arg(i, 2, 10, QLatin1Char('0'));
    for (const char *column : DecodedColumns)
        line += u',' + QLatin1String(column);
    return line;
}

QString sectionText(const QString &title, int size, const ByteReader &byteAt, int loggingFormat)
{
    QString text = title + u'\n' + headerLine() + u'\n';
    text.reserve(text.size() + qMax(size, 0) / ControllerLogRecord::Size * LineLengthEstimate);
    Anchor anchor;
    for (int offset = 0; offset < size; offset += ControllerLogRecord::Size) {
        ControllerLogRecord record(offset / ControllerLogRecord::Size, loggingFormat);
        for (int i = 0; i < ControllerLogRecord::Size; ++i)
            record.setByte(i, offset + i < size ? byteAt(offset + i) : 0);
        record.decode();
        appendRecordLine(text, record, anchor);
        text += u'\n';
    }
    return text;
}

QString text(const LogMemoryImage &image, int loggingFormat)
{
    return sectionText(
               QStringLiteral("Controller 1"), image.controller1LogSize(),
               [&image](int pos) { return image.controller1LogByte(pos); }, loggingFormat)
        + sectionText(
               QStringLiteral("Controller 2"), image.controller2LogSize(),
               [&image](int pos) { return image.controller2LogByte(pos); }, loggingFormat);
}

bool write(const LogMemoryImage &image, int loggingFormat, const QString &csvPath,
           QString *errorText)
{
    SafeFileWriter file(csvPath);
    file.setTextMode(true);
    const bool written
        = file.open() && file.write(text(image, loggingFormat).toUtf8()) && file.commit();
    if (!written && errorText)
        *errorText = file.errorString();
    return written;
}

} // namespace ControllerLogCsv
