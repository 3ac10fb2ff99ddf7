// Writing a loaded update file into the units, block by block: code pages, SPI pages, the ID and
// configuration areas and the EEPROM bytes of every block whose device is connected, or the two
// custom themes of a colour-theme file. A unit's code is marked valid only after everything of
// its block has been written.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/helpers.h"
#include "core/settingswriter.h"
#include "device/codevalidity.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>

namespace {

// Memory kinds passed as the second argument of the unit reads and writes below. The EEPROM kind
// is also used for the read of the display's byte 0 after each block.
constexpr uchar FlashMemory = 1;
constexpr uchar EepromMemory = 2;
constexpr uchar RamMemory = 3;
constexpr uchar ProfileMemory = 6;
// Item of the colour display in the device list whose start address is the base of the two custom
// themes, written one page after the other.
constexpr int CustomColoursItem = 5;
// A unit's system information: its serial number and hardware in the first block, the owner's
// details in the next, up to the last of four.
constexpr int FirstSystemInformationItem = 0;
constexpr int LastSystemInformationItem = 3;
// RAM byte of the colour display that gets a zero before a firmware upload through a serial
// bridge.
constexpr unsigned int SerialBridgeRamAddress = 0x1D;
// EEPROM is handled in groups of this many bytes. Each group that holds any file byte is read from
// the unit, patched and written back whole.
constexpr int EepromGroup = 16;
// Fewer timed writes than this, or exactly this many, leave the stored write times unchanged, so a
// short upload cannot skew the estimate.
constexpr int MinimumTimedWrites = 20;
// Fraction of the gap between the stored and the measured time per block that one upload closes.
// For example, a stored 0.100 s and a measured 0.200 s give 0.100 + 0.75 × 0.100 = 0.175 s.
constexpr double UploadTimeAdaptation = 0.75;
// Values passed to SetCodeValidity: the start value before a code block's first page, the end
// value once every area of the block is written.
constexpr int ValidityStartOfProgramming = 0;
constexpr int ValidityEndOfProgramming = 9;

// Title used only in the log line for each block. Types without a title here give an empty string.
QString fileTypeTitle(int fileType)
{
    switch (fileType) {
    case UploadData::FileTypeUserInfo:
        return WorkerC::tr("User Info");
    case UploadData::FileTypeFirmware:
        return WorkerC::tr("Firmware Upgrade");
    case UploadData::FileTypeCo2Sensor:
        return WorkerC::tr("CO2 Sensor Update");
    case UploadData::FileTypeAte:
        return WorkerC::tr("ATE Update");
    default:
        return QString();
    }
}

// Whether a page of `length` bytes at `address` reaches into the device's system information.
bool overSystemInformation(uchar device, quint32 address, int length)
{
    // `first` takes the start of the first system-information item and `last` takes the second
    // output of the last one; the other two outputs go to `unused`.
    int first = 0;
    int unused = 0;
    int last = 0;
    if (!GlobalDeviceList.GetItemRange(device, FirstSystemInformationItem, first, unused)
        || !GlobalDeviceList.GetItemRange(device, LastSystemInformationItem, unused, last)) {
        // If either item is unknown for the device, no page counts as over system information, so
        // every page is written.
        return false;
    }
    // The two ranges overlap when the page starts at or before `last` and ends past `first`. The
    // sum is done in 64 bits so it cannot wrap. Example: with first 0x100 and last 0x1FF, a page
    // at 0xC0 of 0x80 bytes ends at 0x140, which is past 0x100, so it overlaps.
    return address <= quint32(last) && quint64(address) + quint64(length) > quint64(quint32(first));
}

// Outcome of reading back the validity mark: set, not set, or not readable.
enum CodeMark { CodeMarkSet, CodeMarkNotSet, CodeMarkUnknown };

// The code-validity mark of a unit whose last write of it failed, read back while the line
// still answers: a write can reach the unit although its reply is lost.
CodeMark readCodeMark(KelComms &comms, uchar device)
{
    // On a closed port nothing is read and the mark stays unknown.
    if (!comms.IsPortOpen())
        return CodeMarkUnknown;
    unsigned char mark = 0;
    if (!comms.Read(device, CodeValidity::EepromMemory, CodeValidity::Address, 1, &mark))
        return CodeMarkUnknown;
    // Only the exact end-of-programming value for this device counts as set. Any other byte means
    // the mark is not set.
    return mark == CodeValidity::endOfProgramming(device) ? CodeMarkSet : CodeMarkNotSet;
}

} // namespace

// Returns false without writing if the slot's EEPROM data or flags are shorter than EepromSize. It
// also returns false at the first group whose read or write fails, and the groups before it stay
// written on the unit.
bool WorkerC::WriteEepromBlock(int slot)
{
    const UploadData::Slot &s = m_uploadData->m_slots[slot];
    if (s.m_eeprom.size() < UploadData::EepromSize
        || s.m_eepromUsed.size() < UploadData::EepromSize)
        return false;
    for (int group = 0; group < UploadData::EepromSize; group += EepromGroup) {
        const char *flags = s.m_eepromUsed.constData() + group;
        // A group with no flagged byte is neither read nor written.
        if (std::none_of(flags, flags + EepromGroup, [](char f) { return f != 0; }))
            continue;
        if (traced())
            qCDebug(detailLogging).noquote()
                << QStringLiteral("EEPROM upload required in block starting address "
                                  "0x%1")
                       .arg(ToHex(quint32(group), 4));
        // Filled by the read below. Bytes that are not flagged keep the unit's current value when
        // the group is written back.
        unsigned char bytes[EepromGroup] = {};
        if (!m_comms->Read(uchar(s.m_deviceId), EepromMemory, uint(group), EepromGroup, bytes))
            return false;
        for (int i = 0; i < EepromGroup; ++i) {
            if (flags[i])
                bytes[i] = uchar(s.m_eeprom.at(group + i));
        }
        // The whole group is written back, including the unflagged bytes just read, so the unit's
        // own values in them are unchanged.
        if (!m_comms->WriteAndVerify(uchar(s.m_deviceId), EepromMemory, uint(group), EepromGroup,
                                     bytes))
            return false;
    }
    return true;
}

// Turns the measured time into seconds per block and moves the stored time for this link kind
// toward it. Example: 6000 ms over 30 writes is 0.2 s per block. The new value is saved in the
// settings so later estimates in CountUploadBlocks' caller use it.
void WorkerC::adaptUploadTimes(qint64 writeMs, int timedWrites, bool bluetooth)
{
    qDebug().noquote() << QString::asprintf("Previous upload times, BT %0.6f - Short %0.6f",
                                            m_uploadBTWriteTime, m_uploadShortWriteTime);
    if (writeMs > 0 && timedWrites > MinimumTimedWrites) {
        const double perBlock = double(writeMs) / timedWrites / 1000.0;
        // A reference, so the update and the saved value both go to the Bluetooth or the
        // short-link time, whichever this upload used.
        double &time = bluetooth ? m_uploadBTWriteTime : m_uploadShortWriteTime;
        time += UploadTimeAdaptation * (perBlock - time);
        SettingsWriter().settings().setValue(
            bluetooth ? QStringLiteral("Settings/Upload BT Write Time")
                      : QStringLiteral("Settings/Upload Short Write Time"),
            time);
    }
    qDebug().noquote() << QString::asprintf("Adjusted upload times, BT %0.6f - Short %0.6f",
                                            m_uploadBTWriteTime, m_uploadShortWriteTime);
}

// Returns false when a write fails or a validity mark cannot be confirmed. Returns true otherwise,
// also when some units were missing; those are listed in the outcome instead. A null `outcome`
// writes to a local.
bool WorkerC::UploadBlocks(UploadOutcome *outcome)
{
    QElapsedTimer clock;
    clock.start();
    UploadData &u = *m_uploadData;
    int timedWrites = 0;
    qint64 writeMs = 0;
    // Adds the duration of each write to `writeMs` and counts it, failed writes included. The
    // total feeds adaptUploadTimes.
    const auto timed = [&](const std::function<bool()> &write) {
        QElapsedTimer t;
        t.start();
        const bool ok = write();
        writeMs += t.elapsed();
        ++timedWrites;
        return ok;
    };
    UploadOutcome local;
    UploadOutcome &result = outcome ? *outcome : local;
    // Cleared first, so nothing from an earlier upload carries into this result.
    result = UploadOutcome();
    QStringList &missing = result.missing;
    // Named while its block is written: a failure leaves the name for the result.
    QString writing;
    // Its destructor copies `writing` into `result.failed` at every return. A block still under
    // way when the method leaves is therefore named as failed, and a cleared name leaves `failed`
    // empty.
    const struct Report
    {
        QString &name;
        QString &out;
        ~Report() { out = name; }
    } report {writing, result.failed};

    // A colour-theme file writes only the two theme pages and returns, without the block loop
    // below.
    if (u.m_fileType == UploadData::FileTypeColourTheme) {
        writing = DeviceTypeName(DeviceIds::ColourDisplay);
        int start = 0;
        GlobalDeviceList.GetItemStart(DeviceIds::ColourDisplay, CustomColoursItem, start);
        emit UploadUploadFileMsg(
            tr("Uploading data to %1").arg(DeviceTypeName(DeviceIds::ColourDisplay)));
        for (int theme = 0; theme < 2; ++theme) {
            // Data shorter than a full page fails the size test and counts as a failed write,
            // without any write to the unit.
            const QByteArray colours
                = u.m_themeColours.mid(theme * UploadData::PageSize, UploadData::PageSize);
            const bool ok
                = colours.size() == UploadData::PageSize && timed([&] {
                      return m_comms->WriteAndVerify(
                          DeviceIds::ColourDisplay, FlashMemory,
                          uint(start + theme * UploadData::PageSize), UploadData::PageSize,
                          reinterpret_cast<const unsigned char *>(colours.constData()));
                  });
            if (!ok) {
                emit UploadUploadFileMsg(tr("Block %1 write failed.  Error - %2")
                                             .arg(theme + 1)
                                             .arg(m_comms->GetLastError()));
                return false;
            }
            // Each of the two pages is half of the progress.
            emit UploadUploadFileProgress(theme == 0 ? 0.5 : 1.0);
        }
        // Cleared before returning, so the report names no failed unit.
        writing.clear();
        qDebug().noquote() << "Upload Completed Correctly";
        qDebug().noquote() << QStringLiteral("Actual upload time %1 (s) - Estimated %2 (s)")
                                  .arg(clock.elapsed() / 1000)
                                  .arg(m_uploadTimeEstimate);
        // With only two timed writes the minimum is not met, so this logs the times but leaves
        // them unchanged.
        adaptUploadTimes(writeMs, timedWrites, m_comms->IsBluetooth());
        return true;
    }

    int planned = 0;
    for (UploadData::Slot &s : u.m_slots) {
        if (!s.m_blockPresent)
            continue;
        // The used-page count is stored on the slot for the messages and the "Finished writing"
        // log below. The total matches CountUploadBlocks for non-theme files.
        s.m_writtenPageCount = int(s.m_pageUsed.count(char(1)));
        planned += s.m_writtenPageCount + (s.m_spiPresent ? s.m_spiPageCount : 0);
    }
    int done = 0;
    const auto progress
        = [&] { emit UploadUploadFileProgress(planned > 0 ? double(done) / planned : 1.0); };
    // Logs and returns false, so `return pageFailed(...)` ends the upload in one step.
    const auto pageFailed = [this](int page, quint32 address) {
        qDebug().noquote() << QStringLiteral("Block write failed. Block %1 Address %2. Error - %3")
                                  .arg(page)
                                  .arg(ToHex(address, 8), m_comms->GetLastError());
        return false;
    };

    // The result of this write is only logged; the upload goes on either way.
    if (u.m_fileType == UploadData::FileTypeFirmware && m_comms->IsSerialBridge()) {
        qDebug().noquote()
            << "Firmware Upload via Serial Bridge - 0x00 to Display Colour RAM 0x001D";
        const unsigned char zero = 0;
        if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, RamMemory, SerialBridgeRamAddress, 1,
                                     &zero))
            qDebug().noquote() << QStringLiteral("Display Colour RAM write failed.  Error - %1")
                                      .arg(m_comms->GetLastError());
    }

    bool anyDevice = false;
    // Code files get the validity marks, the SPI pages, the ID, configuration and EEPROM areas.
    // User information gets only its pages.
    const bool code = u.m_fileType == UploadData::FileTypeFirmware
        || u.m_fileType == UploadData::FileTypeCo2Sensor || u.m_fileType == UploadData::FileTypeAte;
    for (int slot = 0; slot < UploadData::SlotCount; ++slot) {
        const UploadData::Slot &s = u.m_slots[slot];
        if (!s.m_blockPresent)
            continue;
        const uchar device = uchar(s.m_deviceId);
        const QString name = DeviceTypeName(device);
        const int spiPages = s.m_spiPresent ? s.m_spiPageCount : 0;
        // A missing unit's pages are counted as done, so the progress still reaches the end. Its
        // name goes to `missing` rather than `failed`.
        if (!uploadDevicePresent(device)) {
            emit UploadUploadFileMsg(tr("Writing to %2 failed").arg(name));
            missing << name;
            done += s.m_writtenPageCount + spiPages;
            progress();
            continue;
        }
        anyDevice = true;
        writing = name;
        // Whatever this upload finds out about the unit replaces what an earlier one left open.
        m_uploadDoubts.erase(
            std::remove_if(m_uploadDoubts.begin(), m_uploadDoubts.end(),
                           [device](const UploadDoubt &d) { return d.deviceId == device; }),
            m_uploadDoubts.end());
        qDebug().noquote() << tr("Uploading file type %1").arg(fileTypeTitle(u.m_fileType));
        // Any file type other than code or user information writes nothing for this unit; only the
        // log line is kept.
        if (!code && u.m_fileType != UploadData::FileTypeUserInfo) {
            writing.clear();
            continue;
        }

        // The start mark is set before any page, so a unit cut off part-way is not left marked
        // valid. A fix file leaves the mark untouched at both ends.
        if (code && !u.m_fix) {
            emit UploadUploadFileMsg(
                tr("Writing %1 blocks to %2").arg(s.m_writtenPageCount + spiPages).arg(name));
            SetCodeValidity(ValidityStartOfProgramming, slot, 0);
            clearProgrammingMarks();
        } else if (!code) {
            emit UploadUploadFileMsg(
                tr("Writing %1 blocks to %2").arg(s.m_writtenPageCount).arg(name));
        }
        // Per-block state cleared before the block's first page is written.
        m_rangeNoted = false;
        m_flashRowStarted = false;
        // Keeps the message about skipped system information to one per block.
        bool systemInformationKept = false;
        // Only pages that hold file data are written (user information too).
        for (int page = 0; page < s.m_codePageCount && page < s.m_pageUsed.size(); ++page) {
            // Unused pages are not in `planned`, so they do not add to `done` either.
            if (!s.m_pageUsed.at(page)) {
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("Skipping block %1").arg(page);
                continue;
            }
            // The unit's serial number and owner are its own, never a code file's: a page of
            // code over them is left out (counted as done), so an upload never changes who the
            // unit is. User information files are made for the owner's block.
            const qint64 offset = qint64(page) * UploadData::PageSize;
            const quint32 address = s.m_codeStart + quint32(offset);
            // The last page may be short. For example, with a page size of 256 and 1000 bytes of
            // code, page 3 starts at offset 768 and covers 232 bytes.
            const int length = int(std::min<qint64>(UploadData::PageSize, s.codeSize() - offset));
            if (u.m_fileType != UploadData::FileTypeUserInfo
                && overSystemInformation(device, address, length)) {
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("Skipping block %1 write to address %2 to keep the "
                                          "system information")
                               .arg(page)
                               .arg(ToHex(address, 8));
                if (!systemInformationKept) {
                    systemInformationKept = true;
                    tellUpload(tr("The file's data over the system information of %1 (its serial "
                                  "number) is not written, the unit keeps its own")
                                   .arg(name));
                }
                // Counted as done because `planned` included it.
                ++done;
                progress();
                continue;
            }
            if (traced())
                qCDebug(detailLogging).noquote() << QStringLiteral("Writing block %1").arg(page);
            // The first failed page ends the upload. Pages already written stay, and a code unit's
            // mark stays at the start value.
            if (!timed([&] { return WriteProtectedBlock(slot, page, FlashMemory); }))
                return pageFailed(page, address);
            ++done;
            progress();
        }
        if (code) {
            if (s.m_spiPresent) {
                // Reset before the first SPI page of each block.
                m_sectorMark = 0;
                for (int page = 0; page < s.m_spiPageCount; ++page) {
                    if (traced())
                        qCDebug(detailLogging).noquote()
                            << QStringLiteral("Writing block %1").arg(page);
                    if (!timed([&] { return WriteSectorBlock(slot, page, ProfileMemory); }))
                        return pageFailed(page,
                                          s.m_spiStart + quint32(page * UploadData::PageSize));
                    ++done;
                    progress();
                }
                WriteLoggingPointer(slot);
            }
            // An area absent from the file counts as written. One of the wrong size fails without
            // a write.
            const auto area = [&](bool present, const char *what, quint32 address,
                                  const QByteArray &bytes, int size) {
                if (!present)
                    return true;
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("Writing %1").arg(QLatin1String(what));
                const bool ok = bytes.size() == size && timed([&] {
                                    return m_comms->WriteAndVerify(
                                        device, FlashMemory, address, size,
                                        reinterpret_cast<const unsigned char *>(bytes.constData()));
                                });
                if (!ok)
                    qDebug().noquote() << QStringLiteral("%1 write failed.  Error - %2")
                                              .arg(QLatin1String(what), m_comms->GetLastError());
                return ok;
            };
            // The ID area is written before the configuration area. A failure in either ends the
            // upload with the unit named as failed.
            if (!area(s.m_idPresent, "ID", UploadData::IdAddress, s.m_id, UploadData::IdSize)
                || !area(s.m_configPresent, "Config", UploadData::ConfigAddress, s.m_config,
                         UploadData::ConfigSize)) {
                return false;
            }
            if (s.m_eepromPresent) {
                if (traced())
                    qCDebug(detailLogging).noquote() << "Writing Eeprom";
                if (!timed([&] { return WriteEepromBlock(slot); })) {
                    qDebug().noquote() << QStringLiteral("Eeprom write failed.  Error - %1")
                                              .arg(m_comms->GetLastError());
                    return false;
                }
            }
            // Valid only now that every area of the block is on the unit.
            if (!u.m_fix && !SetCodeValidity(ValidityEndOfProgramming, slot, 0)) {
                // A failed mark write is not taken as final until the mark is read back.
                switch (readCodeMark(*m_comms, device)) {
                case CodeMarkSet:
                    // Its reply was lost, the mark was not.
                    qDebug().noquote() << "Code Validity read back as set";
                    break;
                // The mark is surely unset: the unit is reported as failed through `writing`.
                case CodeMarkNotSet:
                    return false;
                case CodeMarkUnknown:
                    qDebug().noquote() << "Code Validity unknown, the unit is told about when it "
                                          "is identified again";
                    // The doubt keeps the display's serial and, when the file has an ID, its ID
                    // and version text. checkUploadAftermath compares these after the next
                    // identification.
                    UploadDoubt doubt;
                    doubt.deviceId = device;
                    doubt.serialNumber = m_rbData->GetSerialNumber(m_rbData->GetDisplayDeviceId());
                    if (s.m_idPresent) {
                        doubt.id = s.m_id;
                        doubt.version = u.GetCodeVersionText(slot);
                    }
                    m_uploadDoubts.append(doubt);
                    result.inDoubt = name;
                    // Cleared so the result names the unit as in doubt rather than as failed.
                    writing.clear();
                    return false;
                }
            }
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("Finished writing %1 blocks to %2")
                           .arg(s.m_writtenPageCount + spiPages)
                           .arg(name);
        }
        if (u.m_fileType == UploadData::FileTypeUserInfo
            || u.m_fileType == UploadData::FileTypeFirmware) {
            bool unsure = false;
            // History is recorded only for user information and firmware. A failure goes to the
            // unsure or the not-recorded list according to `unsure`, and the upload still counts
            // as written.
            if (!UpdateUpgradeHistory(device, u.m_fileType, &unsure))
                (unsure ? result.historyUnsure : result.historyNotRecorded) << name;
        }
        // The block is complete, so a later return does not name this unit.
        writing.clear();
        const uchar display = m_rbData->GetDisplayDeviceId();
        if (m_rbData->GetPresent(display)) {
            unsigned char validity = 0;
            // The byte read is not used afterwards, and a failed read does not stop the upload.
            m_comms->Read(display, EepromMemory, 0, 1, &validity);
        }
    }
    // With no unit present nothing was written. True is returned and the caller sees every unit in
    // `missing`.
    if (!anyDevice)
        return true;

    qDebug().noquote() << (done == planned ? "Upload Completed Correctly" : "Upload Failed");
    qDebug().noquote() << QStringLiteral("Actual upload time %1 (s) - Estimated %2 (s)")
                              .arg(clock.elapsed() / 1000)
                              .arg(m_uploadTimeEstimate);
    // With a missing unit the timing would not match the estimate, so the stored times are kept.
    if (!missing.isEmpty()) {
        qDebug().noquote() << "Not adjusting timings due to missing device";
        return true;
    }
    adaptUploadTimes(writeMs, timedWrites, m_comms->IsBluetooth());
    return true;
}
