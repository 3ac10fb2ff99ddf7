// The remote-support relay: each request of the support server is carried out as exactly one
// transport operation and answered with a result that echoes the server's message number. The
// limits of the transport are checked here first, so a request outside them never reaches the
// line and never touches a buffer beyond its size. Requests belong to a session: once it has
// ended, what it left in the queue is dropped and nothing more is answered for it.

#include "core/deviceids.h"
#include "device/kelcomms.h"
#include "workerc.h"

#include <QDebug>

namespace {

// Memory kind 2 of the list below, Eeprom. RemoteSupportKeepAlive reads one byte of it at address
// 0.
constexpr unsigned char EepromKind = 2;
// The memory kinds the transport has commands for: Flash, Eeprom, Ram, Config, Buffer, Profile.
constexpr uchar FirstMemoryKind = 1;
constexpr uchar LastMemoryKind = 6;
// A frame carries address bits 0-23, and bits 24 and 25 in its command byte.
constexpr quint64 AddressSpace = quint64(1) << 26;

} // namespace

// Builds the message text of every answered request: the success text, or the failure text
// followed by the transport's last error.
QString WorkerC::remoteReply(bool response) const
{
    return response ? tr("Command succeded") : tr("Command failed, ") + m_comms->GetLastError();
}

// Gives an empty string when a request may go to the line; otherwise it gives the failure text
// with the first reason found. Length is checked before memory kind, and kind before address. A
// negative dataSize means there is no payload to check. Example for a byte read: address 67108856
// with length 16 reaches 67108872, past 2^26 = 67108864, so it is refused as outside the range.
QString WorkerC::remoteRequestRefusal(uchar memory, uint address, ushort length, bool blocks,
                                      qsizetype dataSize)
{
    // For block requests the length counts blocks, so MaxBlocks caps it and the span in bytes is
    // length times BlockSize. Otherwise both are the byte count.
    const int most = blocks ? KelComms::MaxBlocks : KelComms::MaxData;
    // Working in 64 bits keeps this product, and the sum with the address below, from wrapping
    // round.
    const quint64 bytes = quint64(length) * quint64(blocks ? KelComms::BlockSize : 1);
    QString reason;
    // A zero length is refused. So is a payload shorter than the length, so a write is never
    // handed fewer bytes than it is told to send.
    if (length < 1 || length > most || (dataSize >= 0 && dataSize < length))
        reason = tr("Request outside the allowed length");
    else if (memory < FirstMemoryKind || memory > LastMemoryKind)
        reason = tr("Unknown memory kind");
    else if (quint64(address) + bytes > AddressSpace)
        reason = tr("Address outside the unit's range");
    else
        return QString();
    return tr("Command failed, ") + reason;
}

// Numbers a new session and makes it the live one at once; the queued number follows only when the
// event loop runs the lambda below. Until then the two differ, so remoteSessionEnded is true and
// requests still waiting from before are dropped. The live number is atomic, so this and
// endRemoteSession can be called from another thread. The queued number is written only inside
// these queued lambdas.
quint64 WorkerC::beginRemoteSession()
{
    // Pre-increment numbers the first session 1. That leaves 0 to mean no live session, the value
    // endRemoteSession stores.
    const quint64 session = ++m_remoteSessionCount;
    m_remoteLiveSession = session;
    // Queued behind every request emitted so far: those belong to earlier sessions.
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            // If another begin or an end has changed the live number meanwhile, the two still
            // differ and this session's requests are dropped too.
            m_remoteQueuedSession = session;
            emit remoteSessionStarted(session);
        },
        Qt::QueuedConnection);
    return session;
}

void WorkerC::endRemoteSession(quint64 session)
{
    // Ends only the session named: a late call for an old one leaves a newer one alone.
    quint64 live = session;
    // Example: with session 3 live, a late call for session 2 fails the exchange and returns. On
    // success the live number is 0 while the queued one still names the session, so
    // remoteSessionEnded turns true straight away. That also stops a request at work through its
    // StopCheck.
    if (!m_remoteLiveSession.compare_exchange_strong(live, 0))
        return;
    // Queued behind the session's last request: requests after it are outside any session.
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            if (m_remoteQueuedSession == session)
                m_remoteQueuedSession = 0;
        },
        Qt::QueuedConnection);
}

// Each request checks this twice: before any work, and again before its answer, so a session that
// ends during the transport operation gets no reply. A dropped request is logged with its message
// number zero-padded to six digits, e.g. 42 as 000042.
bool WorkerC::remoteSessionLive(const char *slot, uint msgNumber) const
{
    if (!remoteSessionEnded())
        return true;
    qDebug().noquote() << QStringLiteral("WorkerC::%1() - session ended, (%2) dropped")
                              .arg(QLatin1String(slot))
                              .arg(msgNumber, 6, 10, QLatin1Char('0'));
    return false;
}

// A request stops between its frames once its session has ended: the frame at work is
// finished, a repeated try or a read-back is not sent.
bool WorkerC::remoteSessionEnded() const
{
    // Example: after endRemoteSession(5) the live number is 0 and the queued one 5. After
    // beginRemoteSession gives 6 but before its lambda runs, the live number is 6 and the queued
    // one is still the older number.
    return m_remoteQueuedSession != m_remoteLiveSession.load();
}

void WorkerC::RemoteSupportProcessCmdCommand(uint msgNumber, uchar deviceid, uchar command)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdCommand";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    // For as long as stop lives, the transport has remoteSessionEnded as its stop test.
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    const bool response = m_comms->Command(deviceid, command);
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdCommand, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdCommandReturnData(uint msgNumber, uchar deviceid,
                                                       uchar command)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdCommandReturnData";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    unsigned char buffer[KelComms::MaxData] = {};
    int length = 0;
    const bool response = m_comms->CommandReturnData(deviceid, command, length, buffer);
    QByteArray data;
    if (response)
        data = QByteArray(reinterpret_cast<const char *>(buffer),
                          qBound(0, length, KelComms::MaxData));
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdCommandReturnData, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdRead(uint msgNumber, uchar deviceid, uchar memory,
                                          uint address, ushort length)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdRead";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    // A refused request is answered at once with empty status text and no data, and no transport
    // call is made.
    const QString refusal = remoteRequestRefusal(memory, address, length, false);
    if (!refusal.isEmpty()) {
        emitResult(&WorkerC::RemoteSupportResultCmdRead, msgNumber, false, refusal, QString(),
                   QByteArray());
        return;
    }
    unsigned char buffer[KelComms::MaxData] = {};
    // The refusal check above keeps length at or below MaxData, so the read fits this buffer.
    const bool response = m_comms->Read(deviceid, memory, address, length, buffer);
    const QByteArray data
        = response ? QByteArray(reinterpret_cast<const char *>(buffer), length) : QByteArray();
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdRead, msgNumber, response, remoteReply(response),
                   m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdReadBlocks(uint msgNumber, uchar deviceid, uchar memory,
                                                uint address, ushort length)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdReadBlocks";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    const QString refusal = remoteRequestRefusal(memory, address, length, true);
    if (!refusal.isEmpty()) {
        emitResult(&WorkerC::RemoteSupportResultCmdReadBlocks, msgNumber, false, refusal, QString(),
                   QByteArray());
        return;
    }
    // Sized for the most blocks a request may ask for. With length at most MaxBlocks, left() takes
    // length times BlockSize bytes from inside it.
    QByteArray buffer(KelComms::MaxBlocks * KelComms::BlockSize, '\0');
    const bool response = m_comms->ReadBlocks(deviceid, memory, address, length,
                                              reinterpret_cast<unsigned char *>(buffer.data()));
    const QByteArray data = response ? buffer.left(length * KelComms::BlockSize) : QByteArray();
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdReadBlocks, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText(), data);
}

void WorkerC::RemoteSupportProcessCmdWrite(uint msgNumber, uchar deviceid, uchar memory,
                                           uint address, ushort length, QByteArray data)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdWrite";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    // Passing data.size() turns a payload shorter than length into a refusal, so Write always has
    // at least length bytes to send.
    const QString refusal = remoteRequestRefusal(memory, address, length, false, data.size());
    if (!refusal.isEmpty()) {
        emitResult(&WorkerC::RemoteSupportResultCmdWrite, msgNumber, false, refusal, QString());
        return;
    }
    const bool response = m_comms->Write(deviceid, memory, address, length,
                                         reinterpret_cast<const unsigned char *>(data.constData()));
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdWrite, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdWriteAndVerify(uint msgNumber, uchar deviceid, uchar memory,
                                                    uint address, ushort length, QByteArray data)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdWriteAndVerify";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    const QString refusal = remoteRequestRefusal(memory, address, length, false, data.size());
    if (!refusal.isEmpty()) {
        emitResult(&WorkerC::RemoteSupportResultCmdWriteAndVerify, msgNumber, false, refusal,
                   QString());
        return;
    }
    const bool response
        = m_comms->WriteAndVerify(deviceid, memory, address, length,
                                  reinterpret_cast<const unsigned char *>(data.constData()));
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdWriteAndVerify, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdIsDevicePresent(uint msgNumber, uchar deviceid)
{
    static constexpr char Slot[] = "RemoteSupportProcessCmdIsDevicePresent";
    if (!remoteSessionLive(Slot, msgNumber))
        return;
    BusyScope busy(this);
    const KelComms::StopCheck stop(m_comms.get(), [this] { return remoteSessionEnded(); });
    const bool response = m_comms->IsDevicePresent(deviceid);
    if (remoteSessionLive(Slot, msgNumber))
        emitResult(&WorkerC::RemoteSupportResultCmdIsDevicePresent, msgNumber, response,
                   remoteReply(response), m_comms->GetStatusText());
}

void WorkerC::RemoteSupportProcessCmdGetPortDetails(uint msgNumber)
{
    // This request makes no command, read or write call, so it has no stop test and no second
    // session check.
    if (!remoteSessionLive("RemoteSupportProcessCmdGetPortDetails", msgNumber))
        return;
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
    // The colour display is tried first; the mono display is read only when that read fails.
    if (!m_comms->Read(DeviceIds::ColourDisplay, EepromKind, 0, 1, &byte))
        m_comms->Read(DeviceIds::MonoDisplay, EepromKind, 0, 1, &byte);
}
