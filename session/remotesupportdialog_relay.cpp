// The command relay of a remote-support session: what each message from the support server does,
// and the replies built from the device worker's results. The worker takes the device commands
// one at a time in the order they were emitted, so replies come back in request order; each reply
// carries its request's number, so no table of open requests is kept, only their count. A request
// that is refused gets its reply at once, as failed, so the server never waits for it.
//
// The diagnostic log gets one line per request and reply, never more than a few hundred
// characters: data shows by its first bytes and its length.

#include "session/remotesupportdialog.h"

#include "core/deviceids.h"
#include "device/workerc.h"
#include "session/oskmessage.h"
#include "ui_remotesupportdialog.h"

#include <QDebug>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <utility>

namespace {

// Data bytes a log line shows; more are counted, not shown.
constexpr int MaxLoggedDataBytes = 64;

// The log-file replies carry no request's number.
constexpr uint LogReplyNumber = 0;

// The reply type of each device request.
struct ReplyOf
{
    int request;
    int reply;
};
constexpr ReplyOf ReplyTypes[] = {
    {VyCmdCommand, VyResultCommand},
    {VyCmdCommandReturnData, VyResultCommandReturnData},
    {VyCmdRead, VyResultRead},
    {VyCmdReadBlocks, VyResultReadBlocks},
    {VyCmdWrite, VyResultWrite},
    {VyCmdWriteAndVerify, VyResultWriteAndVerify},
    {VyCmdIsDevicePresent, VyResultIsDevicePresent},
    {VyCmdGetPortDetails, VyResultGetPortDetails},
};

int replyTypeOf(int request)
{
    for (const ReplyOf &entry : ReplyTypes) {
        if (entry.request == request)
            return entry.reply;
    }
    return -1;
}

QString numberText(uint number)
{
    return QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

QString hexByte(uint value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexAddress(uint value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// " 0xAB" for each byte, for the first MaxLoggedDataBytes; a longer array ends in its length.
QString hexBytes(const QByteArray &data)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const qsizetype shown = qMin<qsizetype>(data.size(), MaxLoggedDataBytes);
    QString text(shown * 5, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < shown; ++i) {
        const uchar byte = uchar(data.at(i));
        *out++ = QLatin1Char(' ');
        *out++ = QLatin1Char('0');
        *out++ = QLatin1Char('x');
        *out++ = QLatin1Char(Digits[byte >> 4]);
        *out++ = QLatin1Char(Digits[byte & 0xF]);
    }
    if (data.size() > shown)
        text += QStringLiteral(" ... (%1 bytes)").arg(data.size());
    return text;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

uchar lowByte(const QVariant &value)
{
    return uchar(value.toUInt() & 0xFF);
}

bool isDisplay(uchar deviceid)
{
    return deviceid == DeviceIds::MonoDisplay || deviceid == DeviceIds::ColourDisplay;
}

// The parameters a request needs at least.
int neededParameters(int type)
{
    switch (type) {
    case VyText:
    case VyCmdCommand:
    case VyCmdCommandReturnData:
        return 2;
    case VyCmdRead:
    case VyCmdReadBlocks:
        return 4;
    case VyCmdWrite:
    case VyCmdWriteAndVerify:
        return 5;
    case VyCmdIsDevicePresent:
        return 1;
    default:
        return 0;
    }
}

} // namespace

void RemoteSupportDialog::processMessage(const OskMessage &message)
{
    const int type = message.type();
    if (message.parameterCount() < neededParameters(type))
        return;
    switch (type) {
    case VyText:
        showChatText(message);
        return;
    case VyCmdCommand:
    case VyCmdCommandReturnData:
    case VyCmdRead:
    case VyCmdReadBlocks:
    case VyCmdWrite:
    case VyCmdWriteAndVerify:
    case VyCmdIsDevicePresent:
        processDeviceCommand(message);
        return;
    case VyCmdGetPortDetails:
        qDebug().noquote() << QStringLiteral("Rcvd from Remote Support - (%1) VyCmdGetPortDetails:")
                                  .arg(numberText(message.messageNumber()));
        if (admitDeviceRequest(type, message.messageNumber()))
            emit processCmdGetPortDetails(message.messageNumber());
        return;
    case VyResultGetRemoteSupportStatus:
        return;
    case VyResultRequestLink:
        recordLink(message);
        return;
    case VyCmdRequestLogs:
        sendLogFiles(message);
        return;
    case VyCmdEnhancedLogging:
        switchEnhancedLogging(message);
        return;
    default:
        qDebug().noquote() << "Undefined message type - Not handled";
        return;
    }
}

// A request arriving when the session is over is not passed on: the worker would carry it out for
// nobody. One beyond the bound is refused with a failed reply.
bool RemoteSupportDialog::admitDeviceRequest(int type, uint number)
{
    if (!m_sessionLive || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_requestsInFlight >= MaxRequestsInFlight) {
        qDebug().noquote() << QStringLiteral("Refused from Remote Support - (%1) %2: too many "
                                             "requests in progress")
                                  .arg(numberText(number), OskMessage::typeName(type));
        refuseDeviceRequest(type, number,
                            tr("Command failed, ") + tr("Too many requests in progress"));
        return false;
    }
    ++m_requestsInFlight;
    return true;
}

// The reply a request would have had from the worker, as failed: nothing read, and for the port
// details a closed port without a Bridge.
void RemoteSupportDialog::refuseDeviceRequest(int type, uint number, const QString &reply)
{
    const int replyType = replyTypeOf(type);
    switch (replyType) {
    case VyResultCommandReturnData:
    case VyResultRead:
    case VyResultReadBlocks:
        sendResultWithData(replyType, number, false, reply, QString(), QByteArray());
        break;
    case VyResultGetPortDetails:
        sendPortDetails(number, false, false, -1, -1);
        break;
    case -1:
        break;
    default:
        sendResult(replyType, number, false, reply, QString());
        break;
    }
}

void RemoteSupportDialog::noteUnitActivity(uchar deviceid)
{
    if (isDisplay(deviceid))
        m_lastUnitActivity = m_clock();
}

bool RemoteSupportDialog::processDeviceCommand(const OskMessage &message)
{
    const int type = message.type();
    const uint number = message.messageNumber();
    const QString prefix = QStringLiteral("Rcvd from Remote Support - (%1) %2:")
                               .arg(numberText(number), OskMessage::typeName(type));
    const uchar deviceid = lowByte(message.parameter(0));

    if (type == VyCmdCommand || type == VyCmdCommandReturnData || type == VyCmdIsDevicePresent) {
        const uchar command = type == VyCmdIsDevicePresent ? 0 : lowByte(message.parameter(1));
        QString line = prefix + QStringLiteral(" Device 0x") + hexByte(deviceid);
        if (type != VyCmdIsDevicePresent)
            line += QStringLiteral(", Command 0x") + hexByte(command);
        qDebug().noquote() << line;
        if (!admitDeviceRequest(type, number))
            return false;
        if (type == VyCmdCommand)
            emit processCmdCommand(number, deviceid, command);
        else if (type == VyCmdCommandReturnData)
            emit processCmdCommandReturnData(number, deviceid, command);
        else
            emit processCmdIsDevicePresent(number, deviceid);
        noteUnitActivity(deviceid);
        return true;
    }

    const uchar memory = lowByte(message.parameter(1));
    const uint address = message.parameter(2).toUInt();
    const ushort length = lowByte(message.parameter(3));
    const bool blocks = type == VyCmdReadBlocks;
    const bool writing = type == VyCmdWrite || type == VyCmdWriteAndVerify;
    // Only the bytes the write uses are kept.
    const QByteArray given = writing ? message.parameter(4).toByteArray() : QByteArray();
    const QByteArray data = given.left(length);

    // The worker's limits, checked before anything is logged or passed on: a refused request
    // never reaches the line, and its data is never copied into the log.
    const QString refusal = WorkerC::remoteRequestRefusal(memory, address, length, blocks,
                                                          writing ? given.size() : -1);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Refused from Remote Support - (%1) %2: Memory 0x%3, "
                                             "Address 0x%4, Length %5: %6")
                                  .arg(numberText(number), message.typeName(), hexByte(memory),
                                       hexAddress(address))
                                  .arg(length)
                                  .arg(refusal);
        refuseDeviceRequest(type, number, refusal);
        return false;
    }

    QString line = prefix
        + QStringLiteral(" Device 0x%1, Memory 0x%2, Address 0x%3, Length %4")
              .arg(hexByte(deviceid), hexByte(memory), hexAddress(address))
              .arg(length);
    if (type == VyCmdWrite)
        line += QStringLiteral(", Data Data") + hexBytes(data);
    else if (type == VyCmdWriteAndVerify)
        line += QStringLiteral(", Data ") + hexBytes(data);
    qDebug().noquote() << line;
    if (!admitDeviceRequest(type, number))
        return false;

    switch (type) {
    case VyCmdRead:
        emit processCmdRead(number, deviceid, memory, address, length);
        break;
    case VyCmdReadBlocks:
        emit processCmdReadBlocks(number, deviceid, memory, address, length);
        break;
    case VyCmdWrite:
        emit processCmdWrite(number, deviceid, memory, address, length, data);
        break;
    default:
        emit processCmdWriteAndVerify(number, deviceid, memory, address, length, data);
        break;
    }
    noteUnitActivity(deviceid);
    return true;
}

// A message of any length shows at once: the text editor lays out a line as a whole, so one very
// long line would hold the window for minutes. A message is cut at MaxShownChatCharacters, with a
// note of its length, and raw text that would make the last line longer than
// MaxRawLineCharacters starts a line of its own.
QString RemoteSupportDialog::chatShown(const QString &text) const
{
    if (text.size() <= MaxShownChatCharacters)
        return text;
    return text.left(MaxShownChatCharacters)
        + tr(" [... a message of %1 characters, cut]").arg(text.size());
}

void RemoteSupportDialog::showChatText(const OskMessage &message)
{
    const QString text = chatShown(message.parameter(0).toString());
    if (!message.parameter(1).toBool()) {
        appendMessage(tr("Rcvd: %1").arg(text));
        return;
    }
    // Shown as it came, never interpreted: the message area holds plain text only.
    const qsizetype firstLine = text.indexOf(QLatin1Char('\n'));
    const qsizetype added = firstLine < 0 ? text.size() : firstLine;
    const int last = lastLineCharacters();
    const bool newLine = last > 0 && last + 1 + added > MaxRawLineCharacters;
    queueMessageText(newLine ? QLatin1Char('\n') + text : text);
}

void RemoteSupportDialog::recordLink(const OskMessage &message)
{
    m_linked = message.parameter(0).toBool();
    if (m_linked) {
        m_staffId = message.parameter(1).toInt();
        qDebug().noquote() << "Linked to Support Staff" << m_staffId;
    } else {
        m_staffId = -1;
        qDebug().noquote() << "Unlinked";
    }
}

// A switch that arrives after the server has closed is not passed on: the session it was for is
// over.
void RemoteSupportDialog::switchEnhancedLogging(const OskMessage &message)
{
    if (!m_sessionLive)
        return;
    m_messageLevel = message.parameter(0).toBool() ? 1 : 0;
    emit setMessageLevel(m_messageLevel);
}

// Sends the chosen diagnostic log files as they are stored. Which files is all the server says;
// names and paths never come from it. The reply is built on a thread of its own
// (RemoteSupportLogReply) and sent when it is ready; meanwhile no further frame of the server is
// taken and what else is to be sent waits behind it, so the replies keep their order. A server
// that asks again before it has taken the reply is not heard until the reply has gone
// (RemoteSupportDialog::handleFrames), so replies never pile up. Once the connection is down
// there is nobody to send them to, and nothing is read.
void RemoteSupportDialog::sendLogFiles(const OskMessage &message)
{
    qDebug().noquote() << "Rcvd from Remote Support - VyCmdRequestLogs:";
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const int selector = message.parameterCount() > 0 ? message.parameter(0).toInt() : 0;
    sendMessageToServer(
        OskMessage(OskEndUserClient, VyResultRequestLogsInProgress, LogReplyNumber));
    m_logReplyTicket = m_logReply->request(selector);
}

void RemoteSupportDialog::logReplyBuilt(const RemoteSupportLogReply::Reply &reply)
{
    if (reply.ticket != m_logReplyTicket)
        return;
    m_logReplyTicket = 0;
    if (!reply.anyFile) {
        qDebug().noquote() << "No log file available";
    } else {
        for (const QString &name : reply.tooLarge)
            qDebug().noquote() << "Log file too large to send:" << name;
        if (m_messageLevel > 0)
            logSending(QStringLiteral("VyResultRequestLogs"), reply.headerHex,
                       reply.frame.size());
        writeFrame(reply.frame);
        qDebug().noquote()
            << QStringLiteral("Sent to Remote Support - VyResultRequestLogs: %1 Files")
                   .arg(reply.count);
    }
    // What was to be sent meanwhile goes after it, in order.
    const QList<QByteArray> waiting = std::exchange(m_framesBehindLogReply, {});
    m_bytesBehindLogReply = 0;
    for (const QByteArray &frame : waiting)
        writeFrame(frame);
    if (m_sessionLive)
        m_frameTimer->start(0);
}

void RemoteSupportDialog::sendResult(int type, uint msgNumber, bool response, const QString &reply,
                                     const QString &status)
{
    OskMessage message(OskEndUserClient, type, msgNumber);
    message.addParameter(response);
    message.addParameter(reply);
    message.addParameter(status);
    sendMessageToServer(message);
    qDebug().noquote() << QStringLiteral("Sent to support server - (%1) %2: Response - %3, "
                                         "Reply - %4, Status - %5")
                              .arg(numberText(msgNumber), OskMessage::typeName(type),
                                   boolText(response), reply, status);
}

void RemoteSupportDialog::sendResultWithData(int type, uint msgNumber, bool response,
                                             const QString &reply, const QString &status,
                                             const QByteArray &data)
{
    OskMessage message(OskEndUserClient, type, msgNumber);
    message.addParameter(response);
    message.addParameter(reply);
    message.addParameter(status);
    message.addParameter(qint64(data.size()));
    message.addParameter(data);
    sendMessageToServer(message);
    // The returned-data reply has its own name in the log.
    const QString name = type == VyResultCommandReturnData ? QStringLiteral("VyCommandReturnData")
                                                           : OskMessage::typeName(type);
    qDebug().noquote() << QStringLiteral("Sent to support server - (%1) %2: Response - %3, "
                                         "Reply - %4, Status - %5, Data%6")
                              .arg(numberText(msgNumber), name, boolText(response), reply, status,
                                   hexBytes(data));
}

void RemoteSupportDialog::sendPortDetails(uint msgNumber, bool portOpen, bool bridgeDetailsValid,
                                          int bridgeType, int bridgeVersion)
{
    OskMessage message(OskEndUserClient, VyResultGetPortDetails, msgNumber);
    message.addParameter(portOpen);
    message.addParameter(bridgeDetailsValid);
    message.addParameter(bridgeType);
    message.addParameter(bridgeVersion);
    sendMessageToServer(message);
    qDebug().noquote() << QStringLiteral("Sent to support server - (%1) VyResultGetPortDetails: "
                                         "Port Open - %2, Bridge Details Valid - %3, Bridge Type "
                                         "- %4, Bridge Version - %5")
                              .arg(numberText(msgNumber), boolText(portOpen),
                                   boolText(bridgeDetailsValid))
                              .arg(bridgeType)
                              .arg(bridgeVersion);
}

// The worker's results: each is sent only while the session that asked for it is in progress.
void RemoteSupportDialog::resultCmdCommand(uint msgNumber, bool response, QString reply,
                                           QString status)
{
    if (takeResult())
        sendResult(VyResultCommand, msgNumber, response, reply, status);
}

void RemoteSupportDialog::resultCmdCommandReturnData(uint msgNumber, bool response, QString reply,
                                                     QString status, QByteArray data)
{
    if (takeResult())
        sendResultWithData(VyResultCommandReturnData, msgNumber, response, reply, status, data);
}

void RemoteSupportDialog::resultCmdRead(uint msgNumber, bool response, QString reply,
                                        QString status, QByteArray data)
{
    if (takeResult())
        sendResultWithData(VyResultRead, msgNumber, response, reply, status, data);
}

void RemoteSupportDialog::resultCmdReadBlocks(uint msgNumber, bool response, QString reply,
                                              QString status, QByteArray data)
{
    if (takeResult())
        sendResultWithData(VyResultReadBlocks, msgNumber, response, reply, status, data);
}

void RemoteSupportDialog::resultCmdWrite(uint msgNumber, bool response, QString reply,
                                         QString status)
{
    if (takeResult())
        sendResult(VyResultWrite, msgNumber, response, reply, status);
}

void RemoteSupportDialog::resultCmdWriteAndVerify(uint msgNumber, bool response, QString reply,
                                                  QString status)
{
    if (takeResult())
        sendResult(VyResultWriteAndVerify, msgNumber, response, reply, status);
}

void RemoteSupportDialog::resultCmdIsDevicePresent(uint msgNumber, bool response, QString reply,
                                                   QString status)
{
    if (takeResult())
        sendResult(VyResultIsDevicePresent, msgNumber, response, reply, status);
}

void RemoteSupportDialog::resultCmdGetPortDetails(uint msgNumber, bool portOpen,
                                                  bool bridgeDetailsValid, int bridgeType,
                                                  int bridgeVersion)
{
    if (takeResult())
        sendPortDetails(msgNumber, portOpen, bridgeDetailsValid, bridgeType, bridgeVersion);
}
