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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextCursor>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Fixed bytes a parameter adds to a frame besides its contents: the tag, and for texts and byte
// arrays their count.
constexpr qint64 TaggedCountBytes = 5;
constexpr qint64 TaggedIntBytes = 5;

enum LogSelector { NewestLogFile = 0, AllLogFiles = 1 };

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

// A log file of the program's own is a regular file with one link: a symbolic link leads
// elsewhere, and a hard link is another name of a file that may live anywhere, not a log this
// program wrote.
#ifdef Q_OS_UNIX
bool isOwnLogFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}
#endif

bool isOwnLogFile(const QFileInfo &info)
{
    if (!info.isFile() || info.isSymLink())
        return false;
#ifdef Q_OS_UNIX
    struct stat status;
    return ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0
        && isOwnLogFile(status);
#else
    return true;
#endif
}

// The diagnostic folder's own log files, newest first.
QFileInfoList logFilesNewestFirst()
{
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QFileInfoList files;
    const QFileInfoList listed = folder.entryInfoList(
        {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    for (const QFileInfo &info : listed) {
        if (isOwnLogFile(info))
            files.append(info);
    }
    return files;
}

// Opens a listed log file only if it is, as opened, still one of the program's own: checked on
// the open file itself, so nothing put in the file's place after the listing gets through.
bool openOwnLogFile(const QString &path, QFile *file)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so that a pipe put in the file's place cannot stall the dialog.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !isOwnLogFile(status)) {
        ::close(fd);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    file->setFileName(path);
    return file->open(QIODevice::ReadOnly);
#endif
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

void RemoteSupportDialog::switchEnhancedLogging(const OskMessage &message)
{
    m_messageLevel = message.parameter(0).toBool() ? 1 : 0;
    emit setMessageLevel(m_messageLevel);
}

// Sends the chosen diagnostic log files as they are stored. Which files is all the server says;
// names and paths never come from it. The frame stays below MaxLogReplyLength: a file that would
// push it past is left out, as is one that does not open. A server that asks again before it has
// taken the reply is not heard until the reply has gone (RemoteSupportDialog::handleFrames), so
// replies never pile up.
void RemoteSupportDialog::sendLogFiles(const OskMessage &message)
{
    qDebug().noquote() << "Rcvd from Remote Support - VyCmdRequestLogs:";
    const int selector = message.parameterCount() > 0 ? message.parameter(0).toInt() : 0;
    sendMessageToServer(
        OskMessage(OskEndUserClient, VyResultRequestLogsInProgress, LogReplyNumber));

    const QFileInfoList files = logFilesNewestFirst();
    if (files.isEmpty()) {
        qDebug().noquote() << "No log file available";
        return;
    }
    QFileInfoList chosen;
    if (selector == NewestLogFile)
        chosen.append(files.first());
    else if (selector == AllLogFiles)
        chosen = files;

    OskMessage reply(OskEndUserClient, VyResultRequestLogs, LogReplyNumber);
    qint64 frameLength = OskMessage::EmptyFrameLength + TaggedIntBytes;
    int count = 0;
    for (const QFileInfo &info : chosen) {
        QFile file;
        if (!openOwnLogFile(info.absoluteFilePath(), &file))
            continue;
        const QByteArray name = info.fileName().toLatin1();
        const qint64 fixed = TaggedCountBytes + name.size() + TaggedIntBytes + TaggedCountBytes;
        const qint64 room = MaxLogReplyLength - frameLength - fixed;
        if (room < 0)
            continue;
        // One byte more than fits tells a file that is too large (or grew meanwhile).
        const QByteArray content = file.read(room + 1);
        if (content.size() > room) {
            qDebug().noquote() << "Log file too large to send:" << info.fileName();
            continue;
        }
        frameLength += fixed + content.size();
        ++count;
        if (count == 1)
            reply.addParameter(count);
        else
            reply.setParameter(0, count);
        reply.addParameter(info.fileName());
        reply.addParameter(qint64(content.size()));
        reply.addParameter(content);
    }
    sendMessageToServer(reply);
    qDebug().noquote()
        << QStringLiteral("Sent to Remote Support - VyResultRequestLogs: %1 Files").arg(count);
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
