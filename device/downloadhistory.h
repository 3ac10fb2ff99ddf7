#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The download history file of a colour display: one line per download, "date,time,0xSTART,
// 0xFINISH,0xLOGGINGPOINTER". Its last line tells where the previous download ended, so that a
// partial download can start from the block it finished in. The file is the user's and is read
// as untrusted text.
struct DownloadHistoryEntry
{
    // A last line with enough fields was found; the fields below are read from it.
    bool found = false;
    quint32 start = 0;
    quint32 finish = 0;
    quint32 loggingPointer = 0;
    // The log-data block the previous download finished in.
    quint32 lastBlock = 0;
    // Why the entry cannot be used, or nullptr when it can (or when none was found).
    const char *invalidReason = nullptr;

    bool valid() const { return found && !invalidReason; }
};

// A download adds one line of some 50 bytes to the history: this bound holds some 80,000
// downloads. A larger file is no history this program wrote, and is not read.
constexpr qint64 MaxDownloadHistoryBytes = qint64(4) * 1024 * 1024;

// The bytes of the history file at `path`, read only from a regular file (not through a link)
// of at most MaxDownloadHistoryBytes; false, `bytes` untouched, for any other.
bool readDownloadHistoryBytes(const QString &path, QByteArray *bytes);

// Reads the history file at `path` against the log-data region [base, base + length] and the
// unit's current logging pointer. A missing or unreadable file, a link or other non-regular file,
// one larger than MaxDownloadHistoryBytes, or one without a usable last line, gives an entry that
// was not found.
DownloadHistoryEntry readDownloadHistory(const QString &path, quint32 base, quint32 length,
                                         quint32 loggingPointer);
