#pragma once

#include "logmodel/logdatetime.h"

#include <QString>

#include <array>

// What a log keeps about its file: the version and date texts of its header or header lines, the
// kind flags, and the image of the handset's log-book record (the Log Record) that a record file's
// header carries.
class LogFileInformation
{
public:
    static constexpr int LogRecordSize = 32;

    LogFileInformation();
    ~LogFileInformation();

    void clear();

    void setLayoutVersionText(const QString &text) { m_layoutVersionText = text; }
    void setProgramVersionLine(const QString &text) { m_programVersionLine = text; }
    void setDateTimeText(const QString &text) { m_dateTimeText = text; }
    void setDateLine(const QString &text) { m_dateLine = text; }
    void setTimeLine(const QString &text) { m_timeLine = text; }
    void setFirmwareVersionText(const QString &text) { m_firmwareVersionText = text; }
    void setBinaryFlag(bool binary) { m_binary = binary; }
    void setSecuredFlag(bool secured) { m_secured = secured; }

    // Copies LogRecordSize bytes and marks the Log Record present; false for a null pointer.
    bool setLogRecordImage(const char *bytes);

    const QString &layoutVersionText() const { return m_layoutVersionText; }
    const QString &programVersionLine() const { return m_programVersionLine; }
    const QString &dateTimeText() const { return m_dateTimeText; }
    const QString &dateLine() const { return m_dateLine; }
    const QString &timeLine() const { return m_timeLine; }
    const QString &firmwareVersionText() const { return m_firmwareVersionText; }
    bool isBinary() const { return m_binary; }
    bool isSecured() const { return m_secured; }
    const LogDateTime &dateTime() const { return m_dateTime; }

    // The Log Record readers answer from the image only when a Log Record is present and its type
    // byte is 0x70.
    bool hasLogRecord() const { return m_hasLogRecord; }
    int logRecordNumberA() const; // dive number, else -1
    int logRecordByte3() const; // sequence number, else -1
    int logRecordNumberB() const; // dive time in seconds, else -1 (also for 0xFFFF)
    double logRecordMaxDepth() const; // metres, else -1.0 (also for 0xFFFF)
    void logRecordDateTime(LogDateTime &out) const;

private:
    bool logRecordUsable() const;
    int logRecordWord(int offset) const;

    QString m_layoutVersionText;
    QString m_programVersionLine;
    QString m_dateTimeText;
    QString m_dateLine;
    QString m_timeLine;
    QString m_firmwareVersionText;
    std::array<unsigned char, LogRecordSize> m_logRecord {};
    bool m_hasLogRecord = false;
    bool m_binary = false;
    bool m_secured = false;
    LogDateTime m_dateTime;
};
