// The serial port search: every port of the computer in the order of its number, and on each
// where a Bridge identifies itself and a display with a valid serial number answers, the user
// chooses to connect, go on or cancel.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/serialportlister.h"
#include "workerc.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace {

constexpr int SettleMs = 50; // between closing one port and opening the next

} // namespace

bool WorkerC::takeComPortSearchAbort()
{
    QMutexLocker lock(&m_mutex);
    const bool abort = m_comPortSearchAbort;
    m_comPortSearchAbort = false;
    return abort;
}

// The end of a search that kept no port: forget what the probes found, close the last probed
// port and open again the port of the connection that was there before; the next ping
// identifies the rebreather on it.
void WorkerC::endComPortSearchWithoutPort(bool wasOpen, const QString &formerPort)
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::ComPortSearchStart() - Calling ClearRbData()";
    ClearRbData();
    m_comms->CloseComPort();
    bool shuttingDown = false;
    {
        QMutexLocker lock(&m_mutex);
        shuttingDown = m_shuttingDown;
    }
    // At shutdown nobody waits for the former connection, and its Bridge may take seconds to
    // answer.
    if (wasOpen && !shuttingDown) {
        const QString msg = tr("Restoring original com port");
        if (traced())
            qCDebug(detailLogging).noquote() << msg;
        // Follows the search's ending signals, as the reopening does.
        emitResult(&WorkerC::ComPortSearchMsg, msg);
        m_comms->OpenComPort(formerPort, true);
    }
}

void WorkerC::ComPortSearchStart()
{
    if (m_messageLevel >= 1)
        qDebug().noquote() << "WorkerC::ComPortSearchStart()";
    emitConnectionStatus("ComPortSearchStart", StatusSearching);

    const QString formerPort = m_comms->GetPortName();
    const bool wasOpen = m_comms->IsPortOpen();
    BusyScope busy(this, BusyScope::MuteTransport);
    if (takeComPortSearchAbort() || searchPorts(formerPort, wasOpen)) {
        endComPortSearchWithoutPort(wasOpen, formerPort);
        emitConnectionStatus("ComPortSearchStart", StatusDisconnected);
        emitResult(&WorkerC::ComPortSearchAborted);
    }
}

// The loop over the ports; true when an abort request ended it.
bool WorkerC::searchPorts(const QString &formerPort, bool wasOpen)
{
    emit ComPortSearchMsg(tr("Searching for valid connections to devices"));

    bool accepted = false;
    bool cancelled = false;
    SerialPortEntry acceptedPort;
    for (const SortedSerialPort &port :
         SerialPortLister::sorted(SerialPortLister::availablePorts())) {
        if (traced())
            qCDebug(detailLogging).noquote()
                << "WorkerC::ComPortSearchStart() - Calling ClearRbData()";
        ClearRbData();
        m_comms->CloseComPort();
        QThread::msleep(SettleMs);

        const QString msg = tr("Checking ") + port.entry.portName;
        if (traced())
            qCDebug(detailLogging).noquote() << msg;
        emit ComPortSearchMsg(msg);

        QString detail;
        if (m_comms->OpenComPort(port.entry.systemLocation, true)
            && m_comms->IsBridgeDetailsValid()) {
            struct Candidate
            {
                unsigned char id;
                const char *label;
            };
            static const Candidate candidates[] = {
                {DeviceIds::MonoDisplay, QT_TRANSLATE_NOOP("WorkerC", "ORBIC / %1")},
                {DeviceIds::ColourDisplay, QT_TRANSLATE_NOOP("WorkerC", "ORBIC 2020 / %1")},
            };
            for (const Candidate &c : candidates) {
                if (!m_comms->IsDevicePresent(c.id))
                    continue;
                ReadSerialNumber(c.id);
                if (m_rbData->IsDisplaySerialValid())
                    detail = tr(c.label).arg(m_rbData->GetSerialNumber(c.id));
                break;
            }
        }

        if (!detail.isEmpty()) {
            const int answer = WaitForResponse(QuestionCancelNextConnect, detail);
            if (answer == AnswerConnect) {
                accepted = true;
                acceptedPort = port.entry;
                break;
            }
            if (answer == AnswerCancel) {
                cancelled = true;
                break;
            }
        }
        if (takeComPortSearchAbort())
            return true;
    }

    if (accepted) {
        const QString msg = tr("Accepted port %1").arg(acceptedPort.portName);
        if (traced())
            qCDebug(detailLogging).noquote() << msg;
        LocalCheckForDevices();
        emitResult(&WorkerC::ComPortSearchAccepted, acceptedPort.systemLocation, msg);
        return false;
    }
    emitConnectionStatus("ComPortSearchStart", StatusDisconnected);
    if (cancelled)
        emitResult(&WorkerC::ComPortSearchCancelled);
    else
        emitResult(&WorkerC::ComPortSearchFinished);
    endComPortSearchWithoutPort(wasOpen, formerPort);
    return false;
}
