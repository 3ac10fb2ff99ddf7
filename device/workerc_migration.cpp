// What an upload converts on a colour display that crosses the logging change at code 7.00.03
// (its log book and system variables, every write read back), and the upgrade history it adds
// to after a block.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/downloadfolder.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "device/kelcomms.h"
#include "device/logbookbackup.h"
#include "device/logbookmigration.h"
#include "device/logbookv2.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr int SysVarsItem = 8;
constexpr int OldLogBookItem = 10;
constexpr int NewLogBookItem = 11;
constexpr int HistoryItem = 2;
constexpr int HistorySize = 64;
constexpr int HistoryEntries = 21;
constexpr int HistoryEntrySize = 3;
constexpr uchar UnusedOpCode = 0xFF;
constexpr uchar UserInformationOpCode = 0xFA;
constexpr uchar FirmwareOpCode = 0xFE;
constexpr int Piece = 64;

void traceBytes(const QByteArray &bytes, int perLine)
{
    for (int at = 0; at < bytes.size(); at += perLine) {
        QString line;
        for (int i = at; i < at + perLine && i < bytes.size(); ++i)
            line += QStringLiteral("0x%1 ").arg(ToHex(quint8(bytes.at(i)), 2));
        qDebug().noquote() << line;
    }
}

} // namespace

WorkerC::Conversion WorkerC::conversionFor(int slot) const
{
    const int current = m_rbData->GetCodeVersionNumber(DeviceIds::ColourDisplay);
    const int next = m_uploadData->GetCodeVersionNumber(slot);
    const int line = FirmwareVersions::LoggingFormat2From;
    if (current < line && next >= line)
        return Migration;
    if (current >= line && next < line)
        return Reversion;
    return NoConversion;
}

// Reads `length` bytes of an item of the colour display in 64-byte pieces.
bool WorkerC::readColourItem(int item, int length, QByteArray *bytes)
{
    quint8 kind = 0;
    int start = 0;
    int itemLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, item, kind, start, itemLength);
    bytes->resize(length);
    for (int at = 0; at < length; at += Piece) {
        if (!m_comms->Read(DeviceIds::ColourDisplay, kind, uint(start + at),
                           std::min(Piece, length - at),
                           reinterpret_cast<unsigned char *>(bytes->data()) + at))
            return false;
    }
    return true;
}

// Writes bytes to an item of the colour display in 64-byte pieces, each read back.
bool WorkerC::writeColourItem(int item, const QByteArray &bytes)
{
    quint8 kind = 0;
    int start = 0;
    int itemLength = 0;
    GlobalDeviceList.FindItem(DeviceIds::ColourDisplay, item, kind, start, itemLength);
    for (int at = 0; at < bytes.size(); at += Piece) {
        if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, kind, uint(start + at),
                                     std::min(Piece, int(bytes.size()) - at),
                                     reinterpret_cast<const unsigned char *>(bytes.constData())
                                         + at))
            return false;
    }
    return true;
}

QString WorkerC::conversionLine(int slot, const char *needs) const
{
    return QStringLiteral("The code version for %1 is %2, the new code is %3 and %4")
        .arg(DeviceTypeName(DeviceIds::ColourDisplay),
             m_rbData->GetCodeVersionText(DeviceIds::ColourDisplay),
             m_uploadData->GetCodeVersionText(slot), QLatin1String(needs));
}

bool WorkerC::MigrateLogBook(int slot, bool &migrated, int &lastDiveNumber, int &logBookPointer)
{
    migrated = false;
    switch (conversionFor(slot)) {
    case NoConversion:
        qDebug().noquote() << conversionLine(slot,
                                             "does not require Log Book Migration / Reversion");
        return true;
    case Reversion:
        qDebug().noquote() << conversionLine(slot, "requires Log Book Reversion");
        if (!revertLogBook(lastDiveNumber, logBookPointer))
            return false;
        migrated = true;
        qDebug().noquote() << "Log Book Reversion completed";
        return true;
    case Migration:
        break;
    }
    qDebug().noquote() << conversionLine(slot, "requires Log Book Migration");
    QByteArray old;
    if (!readColourItem(OldLogBookItem, LogBookMigration::OldLogBookSize, &old)) {
        qDebug().noquote() << "Log Book Migration - Read failed";
        return false;
    }
    qDebug().noquote() << "Current Log Book Data";
    traceBytes(old, LogBookMigration::OldEntrySize);
    const LogBookMigration::MigratedLogBook book = LogBookMigration::migrateLogBook(old);
    qDebug().noquote() << "New Log Book Data";
    traceBytes(book.bytes, LogBookMigration::NewEntrySize);
    if (!writeColourItem(NewLogBookItem, book.bytes)) {
        qDebug().noquote() << "Log Book Migration - Write failed";
        return false;
    }
    lastDiveNumber = book.lastDiveNumber;
    logBookPointer = book.count * LogBookMigration::NewEntrySize;
    migrated = true;
    qDebug().noquote() << "Log Book Migration completed";
    return true;
}

bool WorkerC::ReadLogBookForMigration()
{
    m_logBook->Clear();
    switch (scanLogBook(LogBookScanReversion, false, nullptr)) {
    case LogBookScanned:
        return true;
    case LogBookNeverLogged:
        // A unit that never logged has an empty log book, which reverts like any other.
        return true;
    default:
        return false;
    }
}

// The new log book read and written back in the old layout, oldest dive first, each entry read
// back. False, with nothing or part of the old log book written, when a read or write fails.
bool WorkerC::revertLogBook(int &lastDiveNumber, int &logBookPointer)
{
    if (!ReadLogBookForMigration()) {
        qDebug().noquote() << "Log Book Reversion - Read failed";
        return false;
    }
    QByteArray old(LogBookMigration::OldLogBookSize, '\0');
    int count = 0;
    lastDiveNumber = 0;
    {
        QMutexLocker lock(&m_logBook->Mutex());
        const int records = m_logBook->Count();
        if (records == 0)
            qDebug().noquote() << "Current Log Book Data is empty";
        else
            m_logBook->DumpSummary();
        // Newest first in the list, so the old log book gets them oldest first.
        for (int i = records - 1; i >= 0 && count < LogBookMigration::OldEntries; --i) {
            const LogBookRecord *r = m_logBook->GetRecord(i);
            // The date and time as the unit stored them, which a damaged date keeps as well.
            int when[6];
            for (int k = 0; k < 6; ++k)
                when[k] = r->RawByte(4 + k);
            // Depth is held in metres; rounding gives back the unit's centimetres exactly.
            old.replace(count * LogBookMigration::OldEntrySize, LogBookMigration::OldEntrySize,
                        LogBookMigration::oldEntry(r->DiveNumber(), when, int(r->Duration()),
                                                   qRound(r->Depth() * 100)));
            ++count;
        }
        if (records > 0)
            lastDiveNumber = m_logBook->GetRecord(0)->DiveNumber();
    }
    qDebug().noquote() << "New Log Book Data";
    traceBytes(old, LogBookMigration::OldEntrySize);
    if (!backUpLogBookArea(old)) {
        qDebug().noquote() << "Log Book Reversion - Backup failed";
        return false;
    }
    if (!writeColourItem(OldLogBookItem, old)) {
        qDebug().noquote() << "Log Book Reversion - Write failed";
        return false;
    }
    logBookPointer = count * LogBookMigration::OldEntrySize - LogBookMigration::OldEntrySize;
    return true;
}

// The area the old log book goes to, kept in memory for this upload and in a file beside the
// download history until a later connection confirms it. An earlier backup that no connection
// has confirmed is kept instead while the display's code is not valid: the area may then hold
// what that earlier reversion wrote, and the file the area from before it.
bool WorkerC::backUpLogBookArea(const QByteArray &reverted)
{
    QByteArray area;
    if (!readColourItem(OldLogBookItem, LogBookBackup::Length, &area))
        return false;
    LogBookBackup backup;
    backup.serialNumber = m_rbData->GetSerialNumber(DeviceIds::ColourDisplay);
    backup.original = area;
    backup.written = reverted;
    const QString path = LogBookBackup::fileName(DownloadFolder::stored(), backup.serialNumber);
    LogBookBackup earlier;
    if (LogBookBackup::load(path, &earlier) && earlier.serialNumber == backup.serialNumber
        && !m_rbData->GetCodeValidityFlag(DeviceIds::ColourDisplay)) {
        qDebug().noquote() << "Log Book backup kept from an earlier upload" << path;
    } else {
        QString error;
        if (!backup.save(path, &error)) {
            qDebug().noquote() << "Log Book backup not saved" << path << error;
            emit UploadUploadFileMsg(tr("Log Book backup not saved - %1").arg(error));
            return false;
        }
        qDebug().noquote() << "Log Book backup saved" << path;
    }
    m_logBookAreaBackup = area;
    return true;
}

// After a failed conversion: the log-book area back as the reversion found it, each piece read
// back. Over a lost line the file stays for the next connection to put back.
void WorkerC::restoreLogBookArea()
{
    if (m_logBookAreaBackup.isEmpty())
        return;
    const QByteArray area = std::exchange(m_logBookAreaBackup, QByteArray());
    const QString serial = m_rbData->GetSerialNumber(DeviceIds::ColourDisplay);
    const QString path = LogBookBackup::fileName(DownloadFolder::stored(), serial);
    if (!m_comms->IsPortOpen() || !writeColourItem(OldLogBookItem, area)) {
        qDebug().noquote() << "Log Book area not restored, backup kept" << path;
        emit UploadUploadFileMsg(
            tr("Log Book area not restored - backup kept in %1, restored at the next connection")
                .arg(QDir::toNativeSeparators(path)));
        return;
    }
    qDebug().noquote() << "Log Book area restored";
    emit UploadUploadFileMsg(tr("Log Book area restored"));
    // The next connection then need not write it again.
    LogBookBackup backup;
    if (LogBookBackup::load(path, &backup) && backup.serialNumber == serial
        && backup.original == area) {
        backup.restored = true;
        QString error;
        if (!backup.save(path, &error))
            qDebug().noquote() << "Log Book backup not marked restored" << error;
    }
}

bool WorkerC::MigrateEeprom(int slot, bool migrated, int lastDiveNumber, int logBookPointer)
{
    const Conversion conversion = conversionFor(slot);
    if (conversion == NoConversion) {
        qDebug().noquote() << conversionLine(slot, "does not require Eeprom Migration / Reversion");
        return true;
    }
    const bool up = conversion == Migration;
    const QString what
        = up ? QStringLiteral("Eeprom Migration") : QStringLiteral("Eeprom Reversion");
    qDebug().noquote() << conversionLine(
        slot, up ? "requires Eeprom Migration" : "requires Eeprom Reversion");
    QByteArray current;
    if (!readColourItem(SysVarsItem, LogBookMigration::SystemVariablesSize, &current)) {
        qDebug().noquote() << what + QStringLiteral(" - Read failed");
        return false;
    }
    qDebug().noquote() << "Current Eeprom Data 0x00 - 0xFF";
    traceBytes(current, 16);
    QByteArray converted;
    if (up) {
        qDebug().noquote() << "Current version < 7.00.03 - Setting Logging Pointer to 0x00010000";
        qDebug().noquote() << (migrated ? "Log Book migrated - Setting new log book pointer"
                                        : "Log Book NOT migrated and current version < 7.00.03 - "
                                          "Setting log book pointer to 0x0000");
        converted = LogBookMigration::migrateSystemVariables(current, migrated, lastDiveNumber,
                                                             logBookPointer);
    } else {
        if (migrated)
            qDebug().noquote() << "Log Book migrated - Setting new log book pointer";
        converted = LogBookMigration::revertSystemVariables(current, migrated, lastDiveNumber,
                                                            logBookPointer);
    }
    qDebug().noquote() << "New Eeprom Data 0x00 - 0xFF";
    traceBytes(converted, 16);
    if (!writeColourItem(SysVarsItem, converted)) {
        qDebug().noquote() << what + QStringLiteral(" - Write failed");
        // The upload stops here: put back what was read rather than leave the system variables
        // half converted under the unit's own code.
        const bool restored = m_comms->IsPortOpen() && writeColourItem(SysVarsItem, current);
        qDebug().noquote() << (restored ? "Eeprom restored" : "Eeprom not restored");
        emit UploadUploadFileMsg(restored ? tr("Eeprom restored") : tr("Eeprom not restored"));
        return false;
    }
    qDebug().noquote() << what + QStringLiteral(" completed");
    return true;
}

bool WorkerC::UpdateUpgradeHistory(int deviceId, int fileType, bool *unsure)
{
    if (unsure)
        *unsure = false;
    const QString device = DeviceTypeName(deviceId);
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Reading the current history data from %1").arg(device);
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    GlobalDeviceList.FindItem(deviceId, HistoryItem, kind, start, length);
    unsigned char data[HistorySize] = {};
    if (!m_comms->Read(uchar(deviceId), kind, uint(start), HistorySize, data)) {
        qDebug().noquote()
            << QStringLiteral("Unable to download the current history data from %1").arg(device);
        return false;
    }
    int used = 0;
    for (int i = 0; i < HistoryEntries; ++i)
        used += data[i * HistoryEntrySize] != UnusedOpCode ? 1 : 0;

    uchar opCode = 0;
    if (fileType == UploadData::FileTypeUserInfo) {
        opCode = UserInformationOpCode;
    } else if (fileType == UploadData::FileTypeFirmware) {
        opCode = FirmwareOpCode;
    } else {
        qDebug().noquote() << "Invalid New Op Code, Writing history skipped";
        return false;
    }
    const int days = int(QDate(2000, 1, 1).daysTo(QDate::currentDate()));
    for (int i = 0; i < used; ++i) {
        const unsigned char *e = data + i * HistoryEntrySize;
        if (e[0] == opCode && ((e[1] << 8) | e[2]) == days) {
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Item %1 with Op Code %2 and days value %3 already exists")
                           .arg(i + 1)
                           .arg(ToHex(opCode, 2))
                           .arg(days);
            return true;
        }
    }
    int position = used;
    if (used >= HistoryEntries) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("Removing item 1 Op Code %1 days value %2")
                       .arg(ToHex(data[0], 2))
                       .arg((data[1] << 8) | data[2]);
        std::copy(data + HistoryEntrySize, data + HistoryEntries * HistoryEntrySize, data);
        position = HistoryEntries - 1;
    }
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("Adding new item %1 with Op Code %2 and days value %3")
                   .arg(position + 1)
                   .arg(ToHex(opCode, 2))
                   .arg(days);
    unsigned char *entry = data + position * HistoryEntrySize;
    entry[0] = opCode;
    entry[1] = uchar(days >> 8);
    entry[2] = uchar(days);
    std::fill(data + (position + 1) * HistoryEntrySize, data + HistoryEntries * HistoryEntrySize,
              UnusedOpCode);
    data[HistorySize - 1] = 0x00;
    if (!m_comms->WriteAndVerify(uchar(deviceId), kind, uint(start), HistorySize, data)) {
        qDebug().noquote()
            << QStringLiteral("Unable to write the new history data to %1").arg(device);
        // A write can reach the unit although its reply is lost: read it back while the line
        // still answers.
        unsigned char held[HistorySize] = {};
        if (!m_comms->IsPortOpen()
            || !m_comms->Read(uchar(deviceId), kind, uint(start), HistorySize, held)) {
            if (unsure)
                *unsure = true;
            return false;
        }
        if (!std::equal(std::begin(held), std::end(held), std::begin(data)))
            return false;
        qDebug().noquote() << QStringLiteral("History data of %1 read back as written").arg(device);
    }
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("New history data written to %1").arg(device);
    return true;
}
