/*
 * Copies the worker's device details straight into the dialog's public fields through one
 * GetDeviceDetails call, which writes them through its reference parameters. The bridge flag and
 * the three serial-validity flags land in locals, and only the validity flags are used afterwards.
 */
#include "session/devicestatussnapshot.h"

#include "device/workerc.h"
#include "session/devicestatus.h"

void fillDeviceStatus(DeviceStatus &status, WorkerC &worker, const QString &invalidSuffix)
{
    bool bridgePresent = false;
    bool displaySerialValid = false;
    bool c1SerialValid = false;
    bool c2SerialValid = false;
    worker.GetDeviceDetails(bridgePresent, status.m_displayPresent, status.m_c1Present,
                            status.m_c2Present, status.m_displaySerial, status.m_c1Serial,
                            status.m_c2Serial, displaySerialValid, c1SerialValid, c2SerialValid,
                            status.m_displayCodeVersion, status.m_c1CodeVersion,
                            status.m_c2CodeVersion, status.m_displayCodeDate, status.m_c1CodeDate,
                            status.m_c2CodeDate, status.m_displayCodeValid, status.m_c1CodeValid,
                            status.m_c2CodeValid, status.m_deviceStatus);
    // The suffix is added to the copied text: with " - Invalid", a display serial "1234" whose
    // format is not valid reads "1234 - Invalid".
    if (!displaySerialValid)
        status.m_displaySerial += invalidSuffix;
    if (!c1SerialValid)
        status.m_c1Serial += invalidSuffix;
    if (!c2SerialValid)
        status.m_c2Serial += invalidSuffix;
}
