// What an upload that ended badly leaves for the unit's next identification: the units cut off
// while their code was marked valid are read and the user is told which code they hold.

#include "core/deviceids.h"
#include "core/helpers.h"
#include "device/codevalidity.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/uploaddata.h"
#include "workerc.h"

#include <QDebug>
#include <QMetaMethod>

namespace {

constexpr uchar FlashMemory = 1;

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
}
