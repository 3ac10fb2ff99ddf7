// Requests whose work lives with the identification, port search, clock, download, upload,
// remote-support and display-colour code. Until each of those is in place its slot only notes
// the request, so that the dialogs can be wired to the complete set of requests.

#include "workerc.h"

#include "device/kelcomms.h"

#include <QDebug>

namespace {
void notYetAvailable(const char *request)
{
    qDebug().noquote() << "WorkerC::" << request << "() - not available in this build";
}
} // namespace

// The device check: with the port closed there is nothing to identify.
void WorkerC::LocalCheckForDevices()
{
    if (!m_comms || !m_comms->IsPortOpen()) {
        emitConnectionStatus("LocalCheckForDevices", StatusDisconnected);
        return;
    }
    notYetAvailable("LocalCheckForDevices");
}

void WorkerC::ComPortSearchStart()
{
    notYetAvailable("ComPortSearchStart");
}
void WorkerC::GetCustomColors()
{
    notYetAvailable("GetCustomColors");
}
void WorkerC::SetCustomColors(bool, bool, QByteArray)
{
    notYetAvailable("SetCustomColors");
}
void WorkerC::ClockReadRTCDateTime()
{
    notYetAvailable("ClockReadRTCDateTime");
}
void WorkerC::ClockSynchronise()
{
    notYetAvailable("ClockSynchronise");
}
void WorkerC::UploadLoadUploadFile(QString)
{
    notYetAvailable("UploadLoadUploadFile");
}
void WorkerC::UploadUploadFile()
{
    notYetAvailable("UploadUploadFile");
}
void WorkerC::DownloadV1DownloadData(QString)
{
    notYetAvailable("DownloadV1DownloadData");
}
void WorkerC::RemoteSupportProcessCmdCommand(uint, uchar, uchar)
{
    notYetAvailable("RemoteSupportProcessCmdCommand");
}
void WorkerC::RemoteSupportProcessCmdCommandReturnData(uint, uchar, uchar)
{
    notYetAvailable("RemoteSupportProcessCmdCommandReturnData");
}
void WorkerC::RemoteSupportProcessCmdRead(uint, uchar, uchar, uint, ushort)
{
    notYetAvailable("RemoteSupportProcessCmdRead");
}
void WorkerC::RemoteSupportProcessCmdReadBlocks(uint, uchar, uchar, uint, ushort)
{
    notYetAvailable("RemoteSupportProcessCmdReadBlocks");
}
void WorkerC::RemoteSupportProcessCmdWrite(uint, uchar, uchar, uint, ushort, QByteArray)
{
    notYetAvailable("RemoteSupportProcessCmdWrite");
}
void WorkerC::RemoteSupportProcessCmdWriteAndVerify(uint, uchar, uchar, uint, ushort, QByteArray)
{
    notYetAvailable("RemoteSupportProcessCmdWriteAndVerify");
}
void WorkerC::RemoteSupportProcessCmdIsDevicePresent(uint, uchar)
{
    notYetAvailable("RemoteSupportProcessCmdIsDevicePresent");
}
void WorkerC::RemoteSupportProcessCmdGetPortDetails(uint)
{
    notYetAvailable("RemoteSupportProcessCmdGetPortDetails");
}
void WorkerC::RemoteSupportKeepAlive()
{
    notYetAvailable("RemoteSupportKeepAlive");
}
