#include "device/downloadhistory.h"

#include "core/regularfile.h"
#include "core/safefilewriter.h"

#include <QStringList>

namespace {

constexpr int HistoryBlockSize = 2048;
constexpr quint32 HistoryBlockLimit = 0x3FE0; // 16352 blocks of 2048 bytes fill the log memory
constexpr int HistoryMinFields = 5;

// A history field as a hexadecimal number: "0x" and surrounding blanks allowed, else 0.
quint32 historyNumber(const QString &field)
{
    QString text = field.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

bool readDownloadHistoryBytes(const QString &path, QByteArray *bytes)
{
    if (SafeFileWriter::targetKind(path) != SafeFileWriter::TargetKind::RegularFile)
        return false;
    return RegularFile::readAll(path, MaxDownloadHistoryBytes, bytes) == RegularFile::Outcome::Read;
}

DownloadHistoryEntry readDownloadHistory(const QString &path, quint32 base, quint32 length,
                                         quint32 loggingPointer)
{
    DownloadHistoryEntry entry;
    // The history is read only from a regular file: what a link in the folder points to is not
    // this display's history, and the download will not write through it either.
    QByteArray bytes;
    if (!readDownloadHistoryBytes(path, &bytes))
        return entry;
    bytes.replace("\r\n", "\n");
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return entry;
    const QStringList fields = lines.last().split(QLatin1Char(','));
    if (fields.size() < HistoryMinFields)
        return entry;

    const quint32 B = base;
    const quint32 L = length;
    entry.found = true;
    entry.start = historyNumber(fields.at(2));
    entry.finish = historyNumber(fields.at(3));
    entry.loggingPointer = historyNumber(fields.at(4));
    entry.lastBlock = (entry.finish - B) / HistoryBlockSize;
    const quint32 s = entry.start;
    const quint32 f = entry.finish;
    if (s < B)
        entry.invalidReason = "Invalid history, Start address invalid - Too low";
    else if (s > B + L)
        entry.invalidReason = "Invalid history, Start address invalid - Too high";
    else if (f < s)
        entry.invalidReason = "Invalid history, Finish address invalid - Less than start address";
    else if (f > B + L)
        entry.invalidReason = "Invalid history, Finish address invalid - Too high";
    else if (entry.lastBlock >= HistoryBlockLimit)
        entry.invalidReason = "Invalid history, Invalid block pointer";
    else if (loggingPointer < entry.loggingPointer)
        entry.invalidReason = "Invalid history, Current logging pointer is before the last "
                              "recorded logging pointer";
    return entry;
}
