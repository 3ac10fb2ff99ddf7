// The worker state the windows read directly on the GUI thread. The transport and the device
// record publish these flags as atomics; the objects themselves live as long as the worker.

#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "workerc.h"

bool WorkerC::isPortOpen() const
{
    return m_comms && m_comms->IsPortOpen();
}

bool WorkerC::isDeviceRecordValid() const
{
    return m_rbData && m_rbData->IsValid();
}

bool WorkerC::isDevicePresent(unsigned char deviceId) const
{
    return m_rbData && m_rbData->GetPresent(deviceId);
}
