// The upload request: which units answer, the CO2 sensor's switch into its bootloader, the
// questions before older or differently logging code replaces a unit's own, the conversions of
// the colour display's log book and system variables, the writing, and the units read anew.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "device/co2bootloader.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDebug>

namespace {

// Memory kind for the unlock and command writes to the CO2 sensor.
constexpr uchar BufferMemory = 5;

// An invalid date comes before every valid one.
bool later(const QDate &a, const QDate &b)
{
    if (!a.isValid())
        return false;
    // Example: an invalid `a` is never later; a valid `a` against an invalid `b` always is.
    return !b.isValid() || a > b;
}

} // namespace

// Runs PrepareUpload, then UploadBlocks, then reads the display and controllers anew. The result
// is sent only once, at the end. A failed preparation gives the same "not permitted" text as a
// refused load.
void WorkerC::UploadUploadFile()
{
    BusyScope busy(this);
    if (!m_uploadData || !PrepareUpload()) {
        emitResult(&WorkerC::UploadUploadFileResult, false, tr("Upload not permitted~~~"));
        return;
    }
    UploadOutcome outcome;
    if (!UploadBlocks(&outcome)) {
        EvaluateDeviceStatus();
        QString message = tr("Upload failed");
        // A unit in doubt is reported before a failed one, and both take precedence over the
        // generic text.
        if (!outcome.inDoubt.isEmpty())
            message = tr("Upload failed - not known whether %1 was updated, connect again to check")
                          .arg(outcome.inDoubt);
        else if (!outcome.failed.isEmpty())
            message = tr("Upload failed - %1 not updated").arg(outcome.failed);
        emitResult(&WorkerC::UploadUploadFileResult, false, message);
        return;
    }
    emit UploadUploadFileMsg(tr("Upload complete - Verifying data"));
    const uchar display = m_rbData->GetDisplayDeviceId();
    // Only the display and the controllers are read back here; the CO2 sensor and ATE are not.
    if (m_rbData->GetPresent(display))
        CheckDetails(display);
    for (const uchar controller : {DeviceIds::Controller1, DeviceIds::Controller2}) {
        if (m_rbData->GetPresent(controller))
            CheckDetails(controller);
    }
    EvaluateDeviceStatus();
    // The code went in; what was not recorded beside it is a warning, not a failure.
    const QString separator = QStringLiteral(", ");
    QStringList warnings;
    if (!outcome.historyNotRecorded.isEmpty())
        warnings << tr("Warning, upgrade history of %1 not recorded")
                        .arg(outcome.historyNotRecorded.join(separator));
    if (!outcome.historyUnsure.isEmpty())
        warnings << tr("Warning, upgrade history of %1 may not be recorded")
                        .arg(outcome.historyUnsure.join(separator));
    // Blocks for the units that were present are already written, yet the result is false. The
    // missing units head the warning list.
    if (!outcome.missing.isEmpty()) {
        // Some blocks had no unit to go to: the user must not take the upload as complete.
        warnings.prepend(
            tr("Upload incomplete - %1 not updated").arg(outcome.missing.join(separator)));
        emitResult(&WorkerC::UploadUploadFileResult, false, warnings.join(QStringLiteral("~~~")));
        return;
    }
    const QString complete = tr("Upload complete");
    // Warnings are joined with "~~~", the same separator as the "not permitted" text, after
    // "Upload complete - ".
    emitResult(&WorkerC::UploadUploadFileResult, true,
               warnings.isEmpty()
                   ? complete
                   : complete + QStringLiteral(" - ") + warnings.join(QStringLiteral("~~~")));
}

// Probes the units the file is for and records who answered (nothing answers on a closed port).
// False, with the reason sent in the wording of the load's check or of the upload, when the units
// the file needs are not there.
bool WorkerC::probeUploadDevices(DeviceCheck check)
{
    const int type = m_uploadData->GetFileType();
    bool mono = false;
    bool colour = false;
    bool c1 = false;
    bool c2 = false;
    bool co2 = false;
    bool ate = false;
    // On a closed port or without comms every flag stays false, so all units below are recorded as
    // absent.
    if (m_comms && m_comms->IsPortOpen()) {
        // The mute is held only while the probes run.
        KelComms::LoggingMute mute(m_comms.get());
        // Only the units the file type can be for are probed; the others stay false and are
        // recorded as absent.
        if (type == UploadData::FileTypeUserInfo || type == UploadData::FileTypeFirmware) {
            mono = m_comms->IsDevicePresent(DeviceIds::MonoDisplay);
            colour = m_comms->IsDevicePresent(DeviceIds::ColourDisplay);
            c1 = m_comms->IsDevicePresent(DeviceIds::Controller1);
            c2 = m_comms->IsDevicePresent(DeviceIds::Controller2);
        } else if (type == UploadData::FileTypeCo2Sensor) {
            co2 = m_comms->IsDevicePresent(DeviceIds::Co2Sensor);
        } else if (type == UploadData::FileTypeAte) {
            ate = m_comms->IsDevicePresent(DeviceIds::Ate);
        } else if (type == UploadData::FileTypeColourTheme) {
            colour = m_comms->IsDevicePresent(DeviceIds::ColourDisplay);
        }
    }
    // The display id changes only when exactly one display answers. With both or neither answering
    // it stays, and that display's presence becomes whether any display answered.
    if (mono != colour && (mono || colour))
        m_rbData->SetDisplayDeviceId(mono ? DeviceIds::MonoDisplay : DeviceIds::ColourDisplay);
    m_rbData->SetPresent(m_rbData->GetDisplayDeviceId(), mono || colour);
    m_rbData->SetPresent(DeviceIds::Controller1, c1);
    m_rbData->SetPresent(DeviceIds::Controller2, c2);
    m_rbData->SetPresent(DeviceIds::Co2Sensor, co2);
    m_rbData->SetPresent(DeviceIds::Ate, ate);

    QString message;
    if (type == UploadData::FileTypeColourTheme) {
        if (!colour)
            message = tr("Missing device - %1").arg(DeviceTypeName(DeviceIds::ColourDisplay));
    } else if (type == UploadData::FileTypeCo2Sensor) {
        // Its switch into the bootloader writes to it: a sensor that is not there gets nothing.
        if (!co2 && check == DeviceCheckOfUpload)
            message = tr("Missing device - %1").arg(DeviceTypeName(DeviceIds::Co2Sensor));
    } else if (type != UploadData::FileTypeAte) {
        // Records whether the file has a block for either display, to compare with the display
        // that answered.
        bool monoBlock = false;
        bool colourBlock = false;
        for (const UploadData::Slot &slot : m_uploadData->m_slots) {
            monoBlock |= slot.m_blockPresent && slot.m_deviceId == DeviceIds::MonoDisplay;
            colourBlock |= slot.m_blockPresent && slot.m_deviceId == DeviceIds::ColourDisplay;
        }
        // Every remaining type, user information included, needs a display. A file with blocks for
        // both displays fails on whichever one is absent.
        if (!mono && !colour)
            message = tr("Error, Incompatible display connected");
        else if (monoBlock && !mono)
            message = check == DeviceCheckOfLoad
                ? tr("Error, Code is for a mono display - Colour display connected")
                : tr("Error, Mono Code - Colour display connected");
        else if (colourBlock && !colour)
            message = check == DeviceCheckOfLoad
                ? tr("Error, Code is for a Colour display - Mono display connected")
                : tr("Error, Colour Code - Mono display connected");
    }
    if (message.isEmpty())
        return true;
    emit UploadUploadFileMsg(message);
    return false;
}

bool WorkerC::PrepareUpload()
{
    // Cleared before any check, so a failed check does not leave an earlier backup to restore.
    m_logBookAreaBackup.clear();
    if (!probeUploadDevices(DeviceCheckOfUpload) || !checkCodeLogDataStarts())
        return false;
    UploadData &u = *m_uploadData;
    if (u.GetFileType() == UploadData::FileTypeCo2Sensor)
        return switchCo2SensorToBootloader();
    // Fix files and non-firmware files skip the version questions and the conversions.
    if (u.GetFileType() != UploadData::FileTypeFirmware || u.m_fix)
        return true;
    for (int slot = 0; slot < UploadData::SlotCount; ++slot) {
        const UploadData::Slot &s = u.m_slots[slot];
        // A block whose unit is absent is skipped here; UploadBlocks reports it as missing.
        if (!s.m_blockPresent || !uploadDevicePresent(s.m_deviceId))
            continue;
        if (!CheckVersionAndDate(slot)) {
            emit UploadUploadFileMsg(tr("Error, Code Version & Date checks"));
            return false;
        }
        if (s.m_deviceId != DeviceIds::ColourDisplay)
            continue;
        // Only a colour display block goes through the logging question and the conversions.
        if (!UploadTestLoggingFormatChange(slot)) {
            emit UploadUploadFileMsg(tr("Logging Format Change Check - Aborting Upload"));
            return false;
        }
        bool migrated = false;
        int lastDive = 0;
        int pointer = 0;
        // New code must not land over a log book or system variables left half converted, and
        // the code that stays must find its log-book area as it left it.
        if (!MigrateLogBook(slot, migrated, lastDive, pointer)) {
            // The log-book area is put back before aborting, so the code that stays finds it as it
            // left it.
            restoreLogBookArea();
            emit UploadUploadFileMsg(tr("Log Book conversion failed - Aborting Upload"));
            return false;
        }
        if (migrated)
            qDebug().noquote() << QStringLiteral("Log Migrated, Last Dive Number %1, Log Book "
                                                 "Pointer 0x%2")
                                      .arg(lastDive)
                                      .arg(ToHex(quint32(pointer), 8));
        else
            qDebug().noquote() << "Log Book NOT migrated";
        if (!MigrateEeprom(slot, migrated, lastDive, pointer)) {
            // The log book may already be converted here, so its area is put back as well.
            restoreLogBookArea();
            emit UploadUploadFileMsg(tr("Eeprom conversion failed - Aborting Upload"));
            return false;
        }
        m_logBookAreaBackup.clear(); // converted: the code comes next
    }
    return true;
}

bool WorkerC::IsCo2SensorInBootloader()
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    // The result of the lookup is not checked; the read below decides.
    GlobalDeviceList.FindItem(DeviceIds::Co2Sensor, Co2Bootloader::ModeItem, kind, start, length);
    unsigned char mode[2] = {};
    // A failed read counts as not in the bootloader.
    return m_comms->Read(DeviceIds::Co2Sensor, kind, uint(start), 2, mode)
        && Co2Bootloader::isBootloaderMode(mode);
}

bool WorkerC::switchCo2SensorToBootloader()
{
    // A sensor already in its bootloader gets no writes.
    if (IsCo2SensorInBootloader())
        return true;
    if (traced())
        qCDebug(detailLogging).noquote() << "Unlock Command";
    // The results of both writes are not checked; only the mode read afterwards decides.
    m_comms->Write(DeviceIds::Co2Sensor, BufferMemory, Co2Bootloader::UnlockAddress, 1,
                   &Co2Bootloader::UnlockValue);
    if (traced())
        qCDebug(detailLogging).noquote() << "Bootloader Command";
    m_comms->Write(DeviceIds::Co2Sensor, BufferMemory, Co2Bootloader::CommandAddress,
                   Co2Bootloader::CommandLength,
                   reinterpret_cast<const unsigned char *>(Co2Bootloader::CommandWord));
    const bool inBootloader = IsCo2SensorInBootloader();
    if (traced())
        qCDebug(detailLogging).noquote()
            << (inBootloader ? "In bootloader Mode - After command"
                             : "NOT In bootloader Mode - After command");
    if (!inBootloader)
        emit UploadUploadFileMsg(QStringLiteral("Error, Unable to set CO2 sensor mode correctly."));
    return inBootloader;
}

// The unit's code details are read afresh first, so the comparisons use what the unit holds now.
// Any question answered no returns false, and the upload aborts.
bool WorkerC::CheckVersionAndDate(int slot)
{
    const uchar device = uchar(m_uploadData->m_slots[slot].m_deviceId);
    ReadCodeDetails(device);
    const QDate current = m_rbData->GetCodeDate(device);
    const QDate next = m_uploadData->GetCodeDate(slot);
    const QString overwrite = tr("\n\nDo you wish to overwrite the existing code?");
    // Any answer other than yes counts as a refusal.
    const auto ask = [this](const QString &question, const char *what) {
        const bool yes = WaitForResponse(QuestionYesNo, question) == AnswerYes;
        qDebug().noquote() << QStringLiteral("Version And Date Checks - User %1 %2 overwrite")
                                  .arg(yes ? QStringLiteral("accepted")
                                           : QStringLiteral("rejected"),
                                       QLatin1String(what));
        return yes;
    };
    // An invalid date on either side asks one question, and the date comparison is skipped.
    if (!current.isValid() || !next.isValid()) {
        if (!ask(tr("An invalid code date was encountered!") + overwrite, "invalid date"))
            return false;
    } else if (later(current, next)) {
        if (!ask(tr("The new code date for %1 is older than the current code date!")
                         .arg(DeviceTypeName(device))
                     + tr("\n\nNew Date ") + m_uploadData->GetCodeDateText(slot)
                     + tr(", Current Date ") + m_rbData->GetCodeDateText(device) + overwrite,
                 "date"))
            return false;
    }
    // An older version is asked about only when the current date is also later. Example: current
    // version 5 with a later date against new version 4 asks about the date and then about the
    // version, while version 4 with a newer date passes.
    if (m_rbData->GetCodeVersionNumber(device) > m_uploadData->GetCodeVersionNumber(slot)
        && later(current, next)) {
        if (!ask(tr("The new code version for %1 is older than the current code version!")
                         .arg(DeviceTypeName(device))
                     + tr("\n\nNew Version ") + m_uploadData->GetCodeVersionText(slot)
                     + tr(", Current Version ") + m_rbData->GetCodeVersionText(device) + overwrite,
                 "version"))
            return false;
    }
    return true;
}

// Only code crossing from below the logging-format version to at or above it asks. Going the other
// way, or staying on one side, passes without questions.
bool WorkerC::UploadTestLoggingFormatChange(int slot)
{
    const uchar device = uchar(m_uploadData->m_slots[slot].m_deviceId);
    const int line = FirmwareVersions::LoggingFormat2From;
    if (m_rbData->GetCodeVersionNumber(device) < line
        && m_uploadData->GetCodeVersionNumber(slot) >= line) {
        const QString question = tr("This Upgrade will change the dive logging system.")
            + QStringLiteral("\n\n")
            + tr("If you want to keep your current dive profiles you need to download them now.")
            + QStringLiteral("\n\n") + tr("Do you want to continue with the upgrade?");
        // Both stages must be answered yes; a refusal at either aborts the upload.
        if (WaitForResponse(QuestionYesNo, question) != AnswerYes) {
            qDebug().noquote() << "Logging format change - User cancelled at stage 1";
            return false;
        }
        qDebug().noquote() << "Logging format change - User accepted at stage 1";
        if (WaitForResponse(QuestionYesConfirmation) != AnswerYes) {
            qDebug().noquote() << "Logging format change - User cancelled at stage 2";
            return false;
        }
        qDebug().noquote() << "Logging format change - User accepted at stage 2";
    }
    qDebug().noquote() << "WorkerC::UploadTestLoggingFormatChange - Returning";
    return true;
}
