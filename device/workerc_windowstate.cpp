// The worker state the windows read directly on the GUI thread. The flags themselves are atomics
// of the transport and the device record; the objects are reached under the worker's lock, which
// the worker also takes before it frees them, so a read never meets the objects going away.

#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "workerc.h"

#include <QMutexLocker>

bool WorkerC::isPortOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_comms && m_comms->IsPortOpen();
}

bool WorkerC::isDeviceRecordValid() const
{
    QMutexLocker lock(&m_mutex);
    return m_rbData && m_rbData->IsValid();
}

bool WorkerC::isDevicePresent(unsigned char deviceId) const
{
    QMutexLocker lock(&m_mutex);
    return m_rbData && m_rbData->GetPresent(deviceId);
}

unsigned char WorkerC::displayDeviceId() const
{
    QMutexLocker lock(&m_mutex);
    return m_rbData && m_rbData->IsDisplayDeviceIdValid() ? m_rbData->GetDisplayDeviceId() : 0;
}

int WorkerC::loggingFormat() const
{
    QMutexLocker lock(&m_mutex);
    return m_rbData ? m_rbData->GetLoggingFormat() : int(RBData::LoggingUndefined);
}
