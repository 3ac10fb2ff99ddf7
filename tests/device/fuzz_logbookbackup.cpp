// Reads arbitrary bytes as a log-book backup file. What is taken as a backup must hold complete
// areas and write out to the very bytes it was read from; a backup made from the input's bytes
// must read back as itself.

#include "device/logbookbackup.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LogBookBackup read;
    if (LogBookBackup::fromBytes(bytes, &read)) {
        if (!read.isComplete() || read.toBytes() != bytes)
            std::abort();
    }

    // The input as the areas and serial number of a backup of its own.
    LogBookBackup made;
    made.serialNumber = QString::fromUtf8(bytes.left(LogBookBackup::MaxSerialBytes / 4));
    made.original = bytes.left(LogBookBackup::Length).leftJustified(LogBookBackup::Length, '\0');
    made.written = bytes.right(LogBookBackup::Length).leftJustified(LogBookBackup::Length, '\x7F');
    made.restored = size % 2 == 1;
    LogBookBackup again;
    if (!LogBookBackup::fromBytes(made.toBytes(), &again) || again.original != made.original
        || again.written != made.written || again.restored != made.restored
        || again.serialNumber != made.serialNumber)
        std::abort();
    return 0;
}
