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
// The program uses one instance, instance(), through messageHandler(). Tests build their own with
// a folder and a clock of their choosing.
class DiagnosticLog
{
public:
    using Clock = std::function<QDateTime()>;

    // Newest dated files the purge keeps.
    static constexpr int KeptLogFiles = 5;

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
    void write(QtMsgType type, const QString &message);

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
    void appendRecord(QtMsgType type, const QString &message);

    QString m_folder;
    Clock m_clock;
    QMutex m_mutex;
};

// The message handler the program installs first thing in main(); writes to
// DiagnosticLog::instance(). The context is not used.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
