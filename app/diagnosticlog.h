#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QByteArray;
class QDate;
class QTime;

// The daily diagnostic file. Every message of Qt's logging, from any thread, becomes one scrambled
// record appended to "<folder>/Vy_LumiVane_yyyy_MM_dd.log". The record text is the local time
// "hh:mm:ss:zzz ", a tag for the message type and the message itself, in UTF-8; the byte scrambler
// frames and hides it. Each record is written with the file opened, appended to and closed under
// one mutex, so records of different threads never interleave.
//
// A day's file is bounded, so that it can always be sent to remote support whole: once it holds
// DetailCapBytes, detailed lines (category DetailLogging::CategoryName) are left out for the rest
// of the day, and once the next record would pass DayCapBytes nothing more is written to it. Each
// of the two cuts is announced by one line in the file; the next day's file starts afresh.
//
// The program uses one instance, instance(), through messageHandler(). Tests build their own with
// a folder and a clock of their choosing.
class DiagnosticLog
{
public:
    using Clock = std::function<QDateTime()>;

    // Newest dated files the purge keeps.
    static constexpr int KeptLogFiles = 5;

    // What a day's file may hold, cut lines included: below the 32 MiB that remote support sends
    // of all log files in one reply, with room for the reply's own fields.
    static constexpr qint64 DayCapBytes = 30 * 1024 * 1024;
    // The size from which detailed lines are left out for the rest of the day.
    static constexpr qint64 DetailCapBytes = 16 * 1024 * 1024;

    // The texts of the two cut lines (a warning each).
    static const char DetailCutText[];
    static const char DayCutText[];

    enum class Detail { Standard, Detailed };

    // An empty folder means the application-local data folder, looked up for every message (it
    // depends on the organisation and application names set at start-up). An empty clock means
    // the current local time.
    explicit DiagnosticLog(const QString &folder = QString(), Clock clock = Clock());

    DiagnosticLog(const DiagnosticLog &) = delete;
    DiagnosticLog &operator=(const DiagnosticLog &) = delete;

    // The process-wide log behind messageHandler(); it lives until the process ends, so messages
    // logged while static objects are destroyed still find it.
    static DiagnosticLog &instance();

    // Appends one record for the message; a message that cannot be written is dropped silently.
    // A message logged while this thread is already inside write() (by something the write
    // itself calls) is appended after the current record instead of deadlocking.
    void write(QtMsgType type, const QString &message, Detail detail = Detail::Standard);

    // Replaces the two bounds of a day's file (for tests, which need not write 30 MiB).
    void setCaps(qint64 detailBytes, qint64 dayBytes);

    // The folder the files go to (see the constructor).
    QString folder() const;

    // The file of the given day in folder().
    QString filePath(const QDate &date) const;

    // Deletes all but the newest KeptLogFiles dated diagnostic files of folder() and logs what it
    // does. Only names of the exact form "Vy_LumiVane_yyyy_MM_dd.log" with a real date count;
    // anything else in the folder is neither ranked nor touched. Returns the paths it deleted
    // (a file that could not be deleted is still counted as purged).
    QStringList purgeLogFiles();

    // "Vy_LumiVane_" + a valid date as yyyy_MM_dd + ".log".
    static bool isDatedLogFileName(const QString &name);

    // The record text of a message: "hh:mm:ss:zzz " + tag + message, as UTF-8. The tag is
    // "DBG ", "WRN ", "CRT ", "FTL " or "MSG "; an unknown message type gets none.
    static QByteArray recordText(QtMsgType type, const QTime &time, const QString &message);

    // The messages held in a diagnostic file's bytes, in order. A message that was too long for
    // one record was stored as consecutive records; they are joined again. Bytes that do not form
    // a whole record are skipped and counted in *skippedBytes.
    static QList<QByteArray> decode(const QByteArray &fileData, qsizetype *skippedBytes = nullptr);

private:
    void appendRecord(QtMsgType type, const QString &message, Detail detail);
    // True when the day's file, of the given size, ends with the day's cut line.
    static bool endsWithDayCut(const QString &path, qint64 size);

    QString m_folder;
    Clock m_clock;
    QMutex m_mutex;
    qint64 m_detailCap = DetailCapBytes;
    qint64 m_dayCap = DayCapBytes;
    // The day's file last written to, and its size when it was found to end with the day's cut
    // line (-1: it does not). Its end is read once a day, and again only when someone else
    // changed the file.
    QString m_dayPath;
    qint64 m_dayCutSize = -1;
};

// The message handler the program installs first thing in main(); writes to
// DiagnosticLog::instance(). Of the context only the category is used: messages of the detail
// category are written as detailed.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
