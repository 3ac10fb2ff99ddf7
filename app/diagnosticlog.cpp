#include "app/diagnosticlog.h"

#include "core/bytescrambler.h"
#include "core/detaillogging.h"
#include "core/helpers.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTime>

#include <utility>
#include <vector>

namespace {

const QString FilePrefix = QStringLiteral("Vy_LumiVane_");
const QString FileDateFormat = QStringLiteral("yyyy_MM_dd");
const QString FileSuffix = QStringLiteral(".log");

// Indexed by QtMsgType: QtDebugMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg, QtInfoMsg.
constexpr const char *MessageTags[] = {"DBG ", "WRN ", "CRT ", "FTL ", "MSG "};
constexpr int MessageTagCount = int(sizeof(MessageTags) / sizeof(MessageTags[0]));

// "hh:mm:ss:zzz ": the fixed-width time that starts every record text.
constexpr int TimeTextLength = 13;

// Messages logged from inside a write on the same thread (for example by Qt code the write
// calls) wait here until the current record is out. Bounded, so that a write that logs on every
// call cannot loop for ever.
constexpr int MaxNestedMessages = 16;

struct NestedMessage
{
    QtMsgType type;
    QString message;
    DiagnosticLog::Detail detail;
};

// The scrambled length of a cut line's record: its time has a fixed width.
qsizetype cutRecordLength(const char *text)
{
    return ByteScrambler::LineHeaderSize
        + DiagnosticLog::recordText(QtWarningMsg, QTime(0, 0), QString::fromLatin1(text)).size();
}

qsizetype dayCutLength()
{
    static const qsizetype length = cutRecordLength(DiagnosticLog::DayCutText);
    return length;
}

qsizetype detailCutLength()
{
    static const qsizetype length = cutRecordLength(DiagnosticLog::DetailCutText);
    return length;
}

thread_local bool t_writing = false;
thread_local std::vector<NestedMessage> t_nested;

void putDigits(char *out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when the text begins like a record text that the handler writes ("hh:mm:ss:zzz ").
bool startsWithRecordTime(const QByteArray &text)
{
    static constexpr char Pattern[] = "00:00:00:000 ";
    if (text.size() < TimeTextLength)
        return false;
    for (int i = 0; i < TimeTextLength; ++i) {
        const bool digitExpected = Pattern[i] == '0';
        if (digitExpected ? !isDigit(text.at(i)) : text.at(i) != Pattern[i])
            return false;
    }
    return true;
}

} // namespace

const char DiagnosticLog::DetailCutText[]
    = "Diagnostic log: detailed lines are left out for the rest of the day, so that the day's "
      "file stays small enough to send";
const char DiagnosticLog::DayCutText[]
    = "Diagnostic log: nothing more is written today, the day's file has reached its limit";

DiagnosticLog::DiagnosticLog(const QString &folder, Clock clock)
    : m_folder(folder), m_clock(std::move(clock))
{
}

DiagnosticLog &DiagnosticLog::instance()
{
    // Deliberately never destroyed: Qt and static destructors may still log during exit.
    static DiagnosticLog *const log = new DiagnosticLog;
    return *log;
}

QString DiagnosticLog::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString DiagnosticLog::filePath(const QDate &date) const
{
    return folder() + QLatin1Char('/') + FilePrefix + date.toString(FileDateFormat) + FileSuffix;
}

void DiagnosticLog::setCaps(qint64 detailBytes, qint64 dayBytes)
{
    QMutexLocker locker(&m_mutex);
    m_detailCap = detailBytes;
    m_dayCap = dayBytes;
    m_dayPath.clear();
    m_dayCutSize = -1;
}

void DiagnosticLog::write(QtMsgType type, const QString &message, Detail detail)
{
    if (t_writing) {
        if (int(t_nested.size()) < MaxNestedMessages)
            t_nested.push_back({type, message, detail});
        return;
    }

    t_writing = true;
    {
        QMutexLocker locker(&m_mutex);
        appendRecord(type, message, detail);
        // Each nested message may log again; the bound on the queue ends the chain.
        for (int written = 0; !t_nested.empty() && written < MaxNestedMessages; ++written) {
            NestedMessage nested = std::move(t_nested.front());
            t_nested.erase(t_nested.begin());
            appendRecord(nested.type, nested.message, nested.detail);
        }
        t_nested.clear();
    }
    t_writing = false;
}

// The bounds of the day's file follow from the file itself, so a program started again later in
// the day goes on where the file stands: a file at the detail bound or beyond has had its detail
// cut line (written right after the record that reached the bound), and a file that ends with the
// day's cut line takes nothing more.
void DiagnosticLog::appendRecord(QtMsgType type, const QString &message, Detail detail)
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();

    // The date is taken for every message, so the first one after midnight opens the next day's
    // file, and the record's time and its file always agree.
    const QString path = filePath(now.date());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The folder may not exist yet (first start, or deleted while running).
        const QString dir = folder();
        if (dir.isEmpty() || !QDir().mkpath(dir)
            || !file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    const qint64 size = file.size();
    if (path != m_dayPath || (m_dayCutSize >= 0 && size != m_dayCutSize)) {
        m_dayPath = path;
        m_dayCutSize = endsWithDayCut(path, size) ? size : -1;
    }
    if (m_dayCutSize >= 0 || (detail == Detail::Detailed && size >= m_detailCap))
        return;

    const ByteScrambler scrambler;
    const QByteArray record = scrambler.ScrambleLine(recordText(type, now.time(), message));
    // Room is kept for the day's cut line.
    const qint64 dayCutLength = ::dayCutLength();
    if (size + record.size() > m_dayCap - dayCutLength) {
        if (size + dayCutLength <= m_dayCap) {
            const QByteArray cut = scrambler.ScrambleLine(
                recordText(QtWarningMsg, now.time(), QString::fromLatin1(DayCutText)));
            if (file.write(cut) == cut.size())
                m_dayCutSize = size + cut.size();
        }
        return;
    }
    // A failed or short write cannot be reported anywhere; a reader resynchronises on the next
    // whole record.
    file.write(record);
    const qint64 grown = size + record.size();
    if (size < m_detailCap && grown >= m_detailCap
        && grown + detailCutLength() <= m_dayCap - dayCutLength)
        file.write(scrambler.ScrambleLine(
            recordText(QtWarningMsg, now.time(), QString::fromLatin1(DetailCutText))));
    file.close();
}

bool DiagnosticLog::endsWithDayCut(const QString &path, qint64 size)
{
    const qint64 length = dayCutLength();
    if (size < length)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(size - length))
        return false;
    const QList<QByteArray> records = ByteScrambler().unscrambleLines(file.read(length));
    const QByteArray tail = QByteArray("WRN ") + DayCutText;
    return records.size() == 1 && records.first().size() == TimeTextLength + tail.size()
        && records.first().endsWith(tail);
}

QByteArray DiagnosticLog::recordText(QtMsgType type, const QTime &time, const QString &message)
{
    char head[TimeTextLength];
    putDigits(head, time.hour(), 2);
    head[2] = ':';
    putDigits(head + 3, time.minute(), 2);
    head[5] = ':';
    putDigits(head + 6, time.second(), 2);
    head[8] = ':';
    putDigits(head + 9, time.msec(), 3);
    head[12] = ' ';

    const QByteArray text = message.toUtf8();
    const char *tag = (type >= 0 && type < MessageTagCount) ? MessageTags[type] : "";
    const int tagLength = int(qstrlen(tag));

    QByteArray record;
    record.reserve(TimeTextLength + tagLength + text.size());
    record.append(head, TimeTextLength);
    record.append(tag, tagLength);
    record.append(text);
    return record;
}

bool DiagnosticLog::isDatedLogFileName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Vy_LumiVane_(\\d{4}_\\d{2}_\\d{2})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && QDate::fromString(match.captured(1), FileDateFormat).isValid();
}

QStringList DiagnosticLog::purgeLogFiles()
{
    LogBanner(QStringLiteral("Purge log files"));

    const QString dir = folder();
    QStringList names;
    const QStringList candidates = QDir(dir).entryList({FilePrefix + QLatin1Char('*') + FileSuffix},
                                                       QDir::Files, QDir::NoSort);
    for (const QString &name : candidates) {
        if (isDatedLogFileName(name))
            names.append(name);
    }
    // The date runs from year to day in fixed widths, so text order is date order.
    names.sort(Qt::CaseSensitive);

    QStringList deleted;
    const qsizetype excess = names.size() - KeptLogFiles;
    if (excess <= 0) {
        qInfo().noquote() << "No purging required";
        return deleted;
    }

    qInfo().noquote() << QStringLiteral("Purging log files from ") + dir;
    for (qsizetype i = 0; i < excess; ++i) {
        const QString path = dir + QLatin1Char('/') + names.at(i);
        qInfo().noquote() << QStringLiteral("Deleting ") + path;
        QFile::remove(path);
        deleted.append(path);
    }
    return deleted;
}

QList<QByteArray> DiagnosticLog::decode(const QByteArray &fileData, qsizetype *skippedBytes)
{
    // A message longer than one record was cut into records of nearly the maximum length, only
    // ever between UTF-8 characters (up to three bytes short of the maximum).
    constexpr int MinCutRecordLength = ByteScrambler::MaxLineTextLength - 3;

    const ByteScrambler scrambler;
    const QList<QByteArray> records = scrambler.unscrambleLines(fileData, skippedBytes);

    QList<QByteArray> messages;
    messages.reserve(records.size());
    bool continues = false;
    for (const QByteArray &record : records) {
        if (continues && !startsWithRecordTime(record))
            messages.last().append(record);
        else
            messages.append(record);
        continues = record.size() >= MinCutRecordLength;
    }
    return messages;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const bool detailed = context.category != nullptr
        && qstrcmp(context.category, DetailLogging::CategoryName) == 0;
    DiagnosticLog::instance().write(
        type, msg, detailed ? DiagnosticLog::Detail::Detailed : DiagnosticLog::Detail::Standard);
}
