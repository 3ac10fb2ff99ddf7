// Reads arbitrary files as a colour display's download history. The first four bytes are the
// unit's current logging pointer, the rest is the file. An entry taken as valid must lie inside
// the log data and start no later than it finishes. Then a line as a download appends it is added
// to the file: the reader must find exactly the numbers that line holds.

#include "core/devicelist.h"
#include "core/helpers.h"
#include "device/downloadhistory.h"
#include "tests/support/fuzzing/fuzzscratch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int ColourDisplayId = 0xBC;
constexpr int LogDataItem = 13;
constexpr quint32 BlockSize = 2048;
constexpr quint32 BlockLimit = 0x3FE0;

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

QString scratchPath()
{
    static const QString path = FuzzScratch::filePath(QStringLiteral("DownloadHistory.dat"));
    return path;
}

bool writeFile(const QByteArray &bytes)
{
    QFile file(scratchPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

quint32 u32At(const uint8_t *data)
{
    return quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
}

void checkValid(const DownloadHistoryEntry &entry, quint32 base, quint32 length, quint32 pointer)
{
    if (!entry.valid())
        return;
    if (entry.start < base || entry.start > base + length || entry.finish < entry.start
        || entry.finish > base + length || entry.lastBlock >= BlockLimit
        || entry.lastBlock != (entry.finish - base) / BlockSize || pointer < entry.loggingPointer) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A corpus folder that is still empty gets a pointer and a history of two downloads.
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        QDir dir(argument);
        if (argument.startsWith(QLatin1Char('-')) || !dir.exists()
            || !dir.entryList(QDir::Files).isEmpty()) {
            continue;
        }
        QFile seed(dir.filePath(QStringLiteral("history")));
        if (seed.open(QIODevice::WriteOnly)) {
            seed.write(QByteArray::fromHex("00123456"));
            seed.write("24/05/16,09:00:00,0x00010000,0x00054321,0x00054321\n"
                       "24/05/17,10:20:30,0x00054000,0x00060000,0x00060000\n");
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silence), true);
    (void)quiet;
    if (size < 4)
        return 0;
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    if (!GlobalDeviceList.FindItem(ColourDisplayId, LogDataItem, kind, start, length))
        std::abort();
    const quint32 base = quint32(start);
    const quint32 size32 = quint32(length);
    const quint32 pointer = u32At(data);
    QByteArray file(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    if (!writeFile(file))
        return 0;
    const DownloadHistoryEntry entry = readDownloadHistory(scratchPath(), base, size32, pointer);
    checkValid(entry, base, size32, pointer);
    if (entry.invalidReason && !entry.found)
        std::abort();

    // A download appends "yy/MM/dd,hh:mm:ss,0xSTART,0xFINISH,0xPOINTER" and a line feed; the
    // numbers come from the input so that valid and invalid entries are both met.
    const quint32 s = base + (pointer % (size32 + 1));
    const quint32 f = s + ((pointer >> 7) % (size32 + 1));
    const quint32 p = pointer ^ 0x5A5A5A5Au;
    if (!file.isEmpty() && !file.endsWith('\n'))
        file.append('\n');
    file.append(QStringLiteral("24/05/17,10:20:30,0x%1,0x%2,0x%3\n")
                    .arg(ToHex(s, 8), ToHex(f, 8), ToHex(p, 8))
                    .toUtf8());
    if (!writeFile(file))
        return 0;
    const DownloadHistoryEntry appended = readDownloadHistory(scratchPath(), base, size32, pointer);
    if (!appended.found || appended.start != s || appended.finish != f
        || appended.loggingPointer != p) {
        std::abort();
    }
    checkValid(appended, base, size32, pointer);
    const bool expectValid
        = f <= base + size32 && (f - base) / BlockSize < BlockLimit && pointer >= p;
    if (appended.valid() != expectValid)
        std::abort();
    return 0;
}
