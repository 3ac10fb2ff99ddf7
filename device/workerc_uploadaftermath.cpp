// What an upload that ended badly leaves for the unit's next identification: the units cut off
// while their code was marked valid are read and the user is told which code they hold, and a
// log-book area a reversion left behind is confirmed as it should be, or put back from its backup.

#include "core/deviceids.h"
#include "core/downloadfolder.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "device/codevalidity.h"
#include "device/kelcomms.h"
#include "device/logbookbackup.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDebug>
#include <QFile>
#include <QMetaMethod>

namespace {

constexpr uchar FlashMemory = 1;
constexpr int OldLogBookItem = 10;

} // namespace

void WorkerC::checkUploadAftermath()
{
    const uchar display = m_rbData->GetDisplayDeviceId();
    const QString serial = m_rbData->GetSerialNumber(display);

    // A unit in doubt is told about only where somebody reads the messages; otherwise it waits
    // for an identification that is shown.
    if (isSignalConnected(QMetaMethod::fromSignal(&WorkerC::GeneralMsg))) {
        for (auto doubt = m_uploadDoubts.begin(); doubt != m_uploadDoubts.end();) {
            const uchar device = doubt->deviceId;
            unsigned char mark = 0;
            QByteArray id(UploadData::IdSize, '\0');
            const bool read = doubt->serialNumber == serial && m_comms->IsDevicePresent(device)
                && m_comms->Read(device, CodeValidity::EepromMemory, CodeValidity::Address, 1,
                                 &mark)
                && (doubt->id.isEmpty()
                    || m_comms->Read(device, FlashMemory, UploadData::IdAddress, UploadData::IdSize,
                                     reinterpret_cast<unsigned char *>(id.data())));
            if (!read) {
                ++doubt;
                continue;
            }
            const QString name = DeviceTypeName(device);
            const bool updated = mark == CodeValidity::endOfProgramming(device)
                && (doubt->id.isEmpty() || id == doubt->id);
            QString message;
            if (!updated)
                message = tr("Last upload - %1 not updated, upload the file again").arg(name);
            else if (doubt->id.isEmpty())
                message = tr("Last upload - %1 updated").arg(name);
            else
                message = tr("Last upload - %1 updated, code %2").arg(name, doubt->version);
            qDebug().noquote() << message;
            emitResult(&WorkerC::GeneralMsg, message);
            doubt = m_uploadDoubts.erase(doubt);
        }
    }

    if (display != DeviceIds::ColourDisplay || !m_rbData->GetPresent(display))
        return;
    const QString path = LogBookBackup::fileName(DownloadFolder::stored(), serial);
    LogBookBackup backup;
    if (!LogBookBackup::load(path, &backup) || backup.serialNumber != serial)
        return;
    QByteArray area;
    if (!readColourItem(OldLogBookItem, LogBookBackup::Length, &area)) {
        qDebug().noquote() << "Log Book backup kept, the area was not read" << path;
        return;
    }
    const bool valid = m_rbData->GetCodeValidityFlag(display);
    const bool olderCode
        = m_rbData->GetCodeVersionNumber(display) < FirmwareVersions::LoggingFormat2From;
    const char *confirmation = nullptr;
    if (area == backup.original) {
        confirmation = "Log Book area confirmed as backed up";
    } else if (backup.restored) {
        // Put back and read back during the upload: what differs now, the unit wrote since.
        confirmation = "Log Book area confirmed as restored";
    } else if (valid && olderCode) {
        // The reversion went through: the older code keeps its own log book there.
        confirmation = "Log Book area confirmed as reverted";
    } else if (valid && backup.isOriginalOrWritten(area)) {
        // The newer code runs over an area that a reversion left part-way.
        if (writeColourItem(OldLogBookItem, backup.original)) {
            confirmation = "Log Book area restored from backup";
            emitResult(&WorkerC::GeneralMsg,
                       tr("Log Book area of %1 restored").arg(DeviceTypeName(display)));
        }
    }
    if (!confirmation) {
        qDebug().noquote() << "Log Book backup kept, the area is not confirmed" << path;
        return;
    }
    qDebug().noquote() << confirmation;
    if (!QFile::remove(path))
        qDebug().noquote() << "Log Book backup not removed" << path;
}
