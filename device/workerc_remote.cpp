// The remote-support relay: each request of the support server is carried out as exactly one
// transport operation and answered with a result that echoes the server's message number. The
// limits of the transport are checked here first, so a request outside them never reaches the
// line and never touches a buffer beyond its size.

#include "core/deviceids.h"
#include "device/kelcomms.h"
#include "workerc.h"

#include <QDebug>

namespace {

constexpr unsigned char EepromKind = 2;

bool byteLengthAllowed(ushort length)
{
    return length >= 1 && length <= KelComms::MaxData;
}

bool blockCountAllowed(ushort blocks)
{
    return blocks >= 1 && blocks <= KelComms::MaxBlocks;
}

} // namespace

QString WorkerC::remoteReply(bool response) const
{
    return response ? tr("Command succeded") : tr("Command failed, ") + m_comms->GetLastError();
}

QString WorkerC::remoteRefusal()
{
    return tr("Command failed, ") + tr("Request outside the allowed length");
}

void WorkerC::RemoteSupportProcessCmdCommand(uint msgNumber, uchar deviceid, uchar command)
{
    BusyScope busy(this);
    const bool response = m_comms->Command(deviceid, command);
    emitResult(&WorkerC::RemoteSupportResultCmdCommand, msgNumber, response, remoteReply(response),
               m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdCommandReturnData(uint msgNumber, uchar deviceid,
                                                       uchar command)
{
    BusyScope busy(this);
    unsigned char buffer[KelComms::MaxData] = {};
    int length = 0;
    const bool response = m_comms->CommandReturnData(deviceid, command, length, buffer);
    QByteArray data;
    if (response)
        data = QByteArray(reinterpret_cast<const char *>(buffer),
                          qBound(0, length, KelComms::MaxData));
    emitResult(&WorkerC::RemoteSupportResultCmdCommandReturnData, msgNumber, response,
               remoteReply(response), m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdRead(uint msgNumber, uchar deviceid, uchar memory,
                                          uint address, ushort length)
{
    BusyScope busy(this);
    if (!byteLengthAllowed(length)) {
        emitResult(&WorkerC::RemoteSupportResultCmdRead, msgNumber, false, remoteRefusal(),
                   QString(), QByteArray());
        return;
    }
    unsigned char buffer[KelComms::MaxData] = {};
    const bool response = m_comms->Read(deviceid, memory, address, length, buffer);
    const QByteArray data
        = response ? QByteArray(reinterpret_cast<const char *>(buffer), length) : QByteArray();
    emitResult(&WorkerC::RemoteSupportResultCmdRead, msgNumber, response, remoteReply(response),
               m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdReadBlocks(uint msgNumber, uchar deviceid, uchar memory,
                                                uint address, ushort length)
{
    BusyScope busy(this);
    if (!blockCountAllowed(length)) {
        emitResult(&WorkerC::RemoteSupportResultCmdReadBlocks, msgNumber, false, remoteRefusal(),
                   QString(), QByteArray());
        return;
    }
    QByteArray buffer(KelComms::MaxBlocks * KelComms::BlockSize, '\0');
    const bool response = m_comms->ReadBlocks(deviceid, memory, address, length,
                                              reinterpret_cast<unsigned char *>(buffer.data()));
    const QByteArray data = response ? buffer.left(length * KelComms::BlockSize) : QByteArray();
    emitResult(&WorkerC::RemoteSupportResultCmdReadBlocks, msgNumber, response,
               remoteReply(response), m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdWrite(uint msgNumber, uchar deviceid, uchar memory,
                                           uint address, ushort length, QByteArray data)
{
    BusyScope busy(this);
    if (!byteLengthAllowed(length) || data.size() < length) {
        emitResult(&WorkerC::RemoteSupportResultCmdWrite, msgNumber, false, remoteRefusal(),
                   QString());
        return;
    }
    const bool response = m_comms->Write(deviceid, memory, address, length,
                                         reinterpret_cast<const unsigned char *>(data.constData()));
    emitResult(&WorkerC::RemoteSupportResultCmdWrite, msgNumber, response, remoteReply(response),
               m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdWriteAndVerify(uint msgNumber, uchar deviceid, uchar memory,
                                                    uint address, ushort length, QByteArray data)
{
    BusyScope busy(this);
    if (!byteLengthAllowed(length) || data.size() < length) {
        emitResult(&WorkerC::RemoteSupportResultCmdWriteAndVerify, msgNumber, false,
                   remoteRefusal(), QString());
        return;
    }
    const bool response
        = m_comms->WriteAndVerify(deviceid, memory, address, length,
                                  reinterpret_cast<const unsigned char *>(data.constData()));
    emitResult(&WorkerC::RemoteSupportResultCmdWriteAndVerify, msgNumber, response,
               remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdIsDevicePresent(uint msgNumber, uchar deviceid)
{
    BusyScope busy(this);
    const bool response = m_comms->IsDevicePresent(deviceid);
    emitResult(&WorkerC::RemoteSupportResultCmdIsDevicePresent, msgNumber, response,
               remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdGetPortDetails(uint msgNumber)
{
    BusyScope busy(this);
    emitResult(&WorkerC::RemoteSupportResultCmdGetPortDetails, msgNumber, m_comms->IsPortOpen(),
               m_comms->IsBridgeDetailsValid(), m_comms->GetBridgeKind(),
               m_comms->GetBridgeVersion());
}

// Keeps the link to the unit busy while the server is silent; the outcome does not matter.
void WorkerC::RemoteSupportKeepAlive()
{
    BusyScope busy(this);
    unsigned char byte = 0;
    if (!m_comms->Read(DeviceIds::ColourDisplay, EepromKind, 0, 1, &byte))
        m_comms->Read(DeviceIds::MonoDisplay, EepromKind, 0, 1, &byte);
}
