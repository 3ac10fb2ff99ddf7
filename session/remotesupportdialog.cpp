// The session side of remote support: the form, the address lookup, the server connection and
// its byte stream, sending, the chat, the keep-alive and the unit's link display. What each
// server message does is in remotesupportdialog_relay.cpp.

#include "session/remotesupportdialog.h"

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/questionanswer.h"
#include "core/settingswriter.h"
#include "device/workerc.h"
#include "session/connectdialog.h"
#include "session/devicestatus.h"
#include "session/devicestatussnapshot.h"
#include "session/oskmessage.h"
#include "session/remotesupportendpoints.h"
#include "ui_remotesupportdialog.h"
#include "widgets/makerinfo.h"
#include "widgets/yesno.h"

#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <cstddef>
#endif
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

const char ClientNameKey[] = "Settings/Client Name";
const char GeometryKey[] = "Settings/Geometry Remote Support";
const char ServerAddressKey[] = "Settings/Connect/Remote Support IP Address";
const char NoServerAddress[] = "0.0.0.0";
const char QuestionIcon[] = ":/Vy-T.ico";
// The lookup's answer is one address; nothing longer is read, or held while it arrives.
constexpr qint64 MaxLookupReplyBytes = 256;
// A text longer than this goes to the diagnostic log cut, with its length.
constexpr int MaxLoggedCharacters = 300;
// Qt's socket buffer holds at most a frame and a little more before the stream is read.
constexpr qint64 SocketReadBufferBytes = OskMessage::MaxFrameLength + 64 * 1024;

RemoteSupportDialog::MonotonicClock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// What the diagnostic log gets of a text of any length.
QString loggedText(const QString &text)
{
    if (text.size() <= MaxLoggedCharacters)
        return text;
    return text.left(MaxLoggedCharacters)
        + QStringLiteral(" ... (%1 characters in all)").arg(text.size());
}

} // namespace

RemoteSupportDialog::RemoteSupportDialog(QWidget *parent)
    : QDialog(parent), form(new Ui_RemoteSupportDialog), m_clock(steadyClock())
{
    form->setupUi(this);
    // The area only ever shows: an undo history would keep a copy of every message.
    form->messagesEdit->setUndoRedoEnabled(false);
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &RemoteSupportDialog::showGatheredText);
    qDebug().noquote() << "Remote Support session started";

    m_userId = QSettings().value(QLatin1String(ClientNameKey)).toString();
    if (m_userId.isEmpty())
        m_userId = qEnvironmentVariable("USER");
    if (m_userId.isEmpty())
        m_userId = qEnvironmentVariable("USERNAME");

    setStyleSheet(QStringLiteral("QLabel {color: rgb(156, 156, 156)}QGroupBox {background-color: "
                                 "black;border: none}"));
    form->connectBtn->setProperty("BtnYellow", true);
    form->connectBtn->setStyleSheet(QStringLiteral(
        "QPushButton {background-image: url(:/Images/supportconnect.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: margin}"));
    form->connectBtn->setEnabled(false);
    form->unitConnectBtn->setProperty("BtnYellow", true);
    form->unitConnectBtn->setStyleSheet(ConnectDialog::statusButtonStyle(0));
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    form->sendBtn->setProperty("BtnYellow", true);
    form->sendBtn->setStyleSheet(QStringLiteral(
        "QPushButton {background-image: url(:/Images/sendmessage.png);background-repeat: "
        "no-repeat;background-position: left middle;background-origin: margin}"));
    {
        // Showing the id is not the user typing it.
        const QSignalBlocker blocker(form->userIDEdit);
        form->userIDEdit->setText(m_userId);
    }

    prepareCommunications();

    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(SocketReadBufferBytes);
    connect(m_socket, &QTcpSocket::disconnected, this, &RemoteSupportDialog::disconnected);
    connect(m_socket, &QTcpSocket::connected, this, &RemoteSupportDialog::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteSupportDialog::readyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &RemoteSupportDialog::socketError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &RemoteSupportDialog::unsentBytesWritten);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &RemoteSupportDialog::handleFrames);
    m_unsentTimer = new QTimer(this);
    m_unsentTimer->setInterval(UnsentCheckMs);
    connect(m_unsentTimer, &QTimer::timeout, this, &RemoteSupportDialog::checkUnsentProgress);
    m_logReply = new RemoteSupportLogReply(MaxLogReplyLength, this);
    connect(m_logReply, &RemoteSupportLogReply::built, this, &RemoteSupportDialog::logReplyBuilt);

    m_unitStatusTimer = new QTimer(this);
    m_unitStatusTimer->setSingleShot(true);
    connect(m_unitStatusTimer, &QTimer::timeout, this, &RemoteSupportDialog::showPendingUnitStatus);

    m_lastUnitActivity = m_clock();
    m_keepAliveTimer = new QTimer(this);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &RemoteSupportDialog::onKeepAliveTimer);
    m_keepAliveTimer->start(KeepAliveTickMs);

    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
}

RemoteSupportDialog::~RemoteSupportDialog()
{
    endSession();
    {
        SettingsWriter writer;
        writer.settings().setValue(QLatin1String(GeometryKey), saveGeometry());
        writer.settings().setValue(QLatin1String(ClientNameKey), m_userId);
    }
    // No slot of this dialog may run on a half-destroyed form, and no reply is built for it any
    // more.
    m_socket->disconnect(this);
    m_socket->abort();
    delete std::exchange(m_logReply, nullptr);
    delete form;
}

void RemoteSupportDialog::setWorker(WorkerC *worker)
{
    m_worker = worker;
    connect(this, &RemoteSupportDialog::processCmdCommand, worker,
            &WorkerC::RemoteSupportProcessCmdCommand);
    connect(this, &RemoteSupportDialog::processCmdCommandReturnData, worker,
            &WorkerC::RemoteSupportProcessCmdCommandReturnData);
    connect(this, &RemoteSupportDialog::processCmdRead, worker,
            &WorkerC::RemoteSupportProcessCmdRead);
    connect(this, &RemoteSupportDialog::processCmdReadBlocks, worker,
            &WorkerC::RemoteSupportProcessCmdReadBlocks);
    connect(this, &RemoteSupportDialog::processCmdWrite, worker,
            &WorkerC::RemoteSupportProcessCmdWrite);
    connect(this, &RemoteSupportDialog::processCmdWriteAndVerify, worker,
            &WorkerC::RemoteSupportProcessCmdWriteAndVerify);
    connect(this, &RemoteSupportDialog::processCmdIsDevicePresent, worker,
            &WorkerC::RemoteSupportProcessCmdIsDevicePresent);
    connect(this, &RemoteSupportDialog::processCmdGetPortDetails, worker,
            &WorkerC::RemoteSupportProcessCmdGetPortDetails);
    connect(this, &RemoteSupportDialog::keepAlive, worker, &WorkerC::RemoteSupportKeepAlive);
    connect(worker, &WorkerC::RemoteSupportResultCmdCommand, this,
            &RemoteSupportDialog::resultCmdCommand);
    connect(worker, &WorkerC::RemoteSupportResultCmdCommandReturnData, this,
            &RemoteSupportDialog::resultCmdCommandReturnData);
    connect(worker, &WorkerC::RemoteSupportResultCmdRead, this,
            &RemoteSupportDialog::resultCmdRead);
    connect(worker, &WorkerC::RemoteSupportResultCmdReadBlocks, this,
            &RemoteSupportDialog::resultCmdReadBlocks);
    connect(worker, &WorkerC::RemoteSupportResultCmdWrite, this,
            &RemoteSupportDialog::resultCmdWrite);
    connect(worker, &WorkerC::RemoteSupportResultCmdWriteAndVerify, this,
            &RemoteSupportDialog::resultCmdWriteAndVerify);
    connect(worker, &WorkerC::RemoteSupportResultCmdIsDevicePresent, this,
            &RemoteSupportDialog::resultCmdIsDevicePresent);
    connect(worker, &WorkerC::RemoteSupportResultCmdGetPortDetails, this,
            &RemoteSupportDialog::resultCmdGetPortDetails);
    connect(worker, &WorkerC::ConnectionStatusResult, this,
            &RemoteSupportDialog::connectionStatusResult);
    connect(worker, &WorkerC::remoteSessionStarted, this,
            &RemoteSupportDialog::remoteSessionStarted);
}

void RemoteSupportDialog::setMonotonicClock(MonotonicClock clock)
{
    m_clock = std::move(clock);
    m_lastUnitActivity = m_clock();
}

void RemoteSupportDialog::appendMessage(const QString &text, bool plain)
{
    const QString line
        = plain ? text : QTime::currentTime().toString(QStringLiteral("hh:mm:ss ")) + text;
    queueMessageText(lastLineCharacters() < 0 ? line : QLatin1Char('\n') + line);
    qDebug().noquote() << loggedText(text);
}

int RemoteSupportDialog::lastLineCharacters() const
{
    const QTextDocument *document = form->messagesEdit->document();
    const int shown = document->lastBlock().length() - 1;
    if (m_gathered.isEmpty())
        return document->isEmpty() ? -1 : shown;
    const qsizetype lastBreak = m_gathered.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak >= 0)
        return int(m_gathered.size() - lastBreak - 1);
    return (m_gatheredDropped ? 0 : shown) + int(m_gathered.size());
}

// Gathers text for the end of the area, keeping no more of it than the area could show, and
// shows it at once unless much has shown within the interval.
void RemoteSupportDialog::queueMessageText(const QString &text)
{
    m_gathered += text;
    m_gatheredBreaks += int(text.count(QLatin1Char('\n')));
    if (m_gathered.size() > MaxShownCharacters || m_gatheredBreaks >= MaxShownLines) {
        // Whole lines go from the front, down to three quarters of each bound.
        qsizetype from = m_gathered.size() - MaxShownCharacters * 3 / 4;
        int breaks = 0;
        for (qsizetype i = m_gathered.size() - 1; i > from; --i) {
            if (m_gathered.at(i) == QLatin1Char('\n') && ++breaks >= MaxShownLines * 3 / 4) {
                from = i;
                break;
            }
        }
        const qsizetype lineStart = m_gathered.indexOf(QLatin1Char('\n'), qMax<qsizetype>(from, 0));
        if (lineStart > 0) {
            m_gathered.remove(0, lineStart);
            m_gatheredBreaks = int(m_gathered.count(QLatin1Char('\n')));
            m_gatheredDropped = true;
        }
    }
    // A slice of the server's frames shows what it gathered once, at its end.
    if (!m_handlingFrames)
        showGatheredSoon(text.size());
}

void RemoteSupportDialog::showGatheredSoon(qsizetype added)
{
    if (m_showTimer->isActive())
        return;
    if (!m_showInterval.isValid() || m_showInterval.elapsed() >= ShowIntervalMs) {
        m_showInterval.start();
        m_shownInInterval = 0;
    }
    m_shownInInterval += added;
    if (m_shownInInterval <= ImmediateCharacters)
        showGatheredText();
    else
        m_showTimer->start(ShowIntervalMs);
}

void RemoteSupportDialog::showGatheredText()
{
    m_showTimer->stop();
    if (m_gathered.isEmpty() && !m_gatheredDropped)
        return;
    QPlainTextEdit *edit = form->messagesEdit;
    const QScrollBar *bar = edit->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    if (m_gatheredDropped) {
        // All the area shows is older than what was dropped.
        const QString gathered
            = m_gathered.startsWith(QLatin1Char('\n')) ? m_gathered.mid(1) : m_gathered;
        edit->setPlainText(droppedNote() + QLatin1Char('\n') + gathered);
        m_messagesTrimmed = true;
    } else {
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(m_gathered);
        boundMessageArea();
    }
    m_gathered.clear();
    m_gatheredBreaks = 0;
    m_gatheredDropped = false;
    if (atEnd) {
        edit->moveCursor(QTextCursor::End);
        edit->ensureCursorVisible();
    }
}

QString RemoteSupportDialog::droppedNote()
{
    return tr("[Earlier messages were removed: this area keeps the latest ones only.]");
}

// Removes the oldest lines once the area holds more than its bounds, keeping the note of the
// removal as its first line. Whole lines go, never the last one, which raw chat may continue.
void RemoteSupportDialog::boundMessageArea()
{
    QTextDocument *document = form->messagesEdit->document();
    if (document->blockCount() <= MaxShownLines && document->characterCount() <= MaxShownCharacters)
        return;
    if (!m_messagesTrimmed) {
        QTextCursor start(document);
        start.insertText(droppedNote());
        start.insertBlock();
        m_messagesTrimmed = true;
    }
    const QTextBlock first = document->begin().next();
    int lines = document->blockCount();
    int characters = document->characterCount();
    QTextBlock past = first;
    while (past.isValid() && past != document->lastBlock()
           && (lines > MaxShownLines * 3 / 4 || characters > MaxShownCharacters * 3 / 4)) {
        characters -= past.length();
        --lines;
        past = past.next();
    }
    QTextCursor removed(document);
    removed.setPosition(first.position());
    removed.setPosition(past.position(), QTextCursor::KeepAnchor);
    removed.removeSelectedText();
}

void RemoteSupportDialog::prepareCommunications()
{
    appendMessage(tr("Preparing communications..."));
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &RemoteSupportDialog::getIPFinished);
    QNetworkRequest request(RemoteSupportEndpoints::lookupUrl());
    request.setMaximumRedirectsAllowed(0);
    m_lookup = m_network->get(request);
    m_lookup->setReadBufferSize(MaxLookupReplyBytes);
    // A reply that never ends must not keep CONNECT from the user. QTimer runs on the monotonic
    // clock, so a change of the wall clock neither ends nor prolongs the wait.
    m_lookupTimer = new QTimer(this);
    m_lookupTimer->setSingleShot(true);
    connect(m_lookupTimer, &QTimer::timeout, this, &RemoteSupportDialog::lookupTimedOut);
    m_lookupTimer->start(LookupTimeoutMs);
    appendMessage(tr("Preparation complete."));
    appendMessage(QString(), true);
    appendMessage(
        QStringLiteral("This is a pre-arranged Support connection used by the factory to access "
                       "your rebreather, to help with diagnostic support, downloading  data and "
                       "changing details on the handset, including new firmware installation."),
        true);
    appendMessage(
        QStringLiteral("To pre-arrange a Support connection, e-mail %1 or telephone %2 "
                       "and agree a time with the factory.")
            .arg(QLatin1String(MakerInfo::supportEmail), QLatin1String(MakerInfo::telephone)),
        true);
    appendMessage(QStringLiteral("If you have already pre-arranged a connection, use the "
                                 "'CONNECT' button above and you will receive a personal text "
                                 "message in the box below at the pre-arranged time"),
                  true);
    appendMessage(QString(), true);
}

void RemoteSupportDialog::getIPFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A lookup given up after its time-out has been answered already.
    if (reply != m_lookup)
        return;
    m_lookup = nullptr;
    m_lookupTimer->stop();
    const QString configured
        = QSettings()
              .value(QLatin1String(ServerAddressKey), QLatin1String(NoServerAddress))
              .toString();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "No IP Address available";
        return;
    }
    const QString address = QString::fromLatin1(reply->read(MaxLookupReplyBytes)).trimmed();
    qDebug().noquote() << "IP Address reported" << address;
    m_host = address == configured ? RemoteSupportEndpoints::localServerAddress() : configured;
    m_port = RemoteSupportEndpoints::ServerPort;
    form->connectBtn->setEnabled(true);
}

void RemoteSupportDialog::lookupTimedOut()
{
    QNetworkReply *reply = std::exchange(m_lookup, nullptr);
    if (!reply)
        return;
    reply->abort();
    qDebug().noquote() << "No IP Address available: the lookup did not answer in time";
    m_host = QSettings()
                 .value(QLatin1String(ServerAddressKey), QLatin1String(NoServerAddress))
                 .toString();
    m_port = RemoteSupportEndpoints::ServerPort;
    appendMessage(tr("The address lookup did not answer. CONNECT uses the stored server "
                     "address."));
    form->connectBtn->setEnabled(true);
}

void RemoteSupportDialog::offerConnect()
{
    form->connectBtn->setText(tr("CONNECT"));
    form->connectBtn->setEnabled(true);
}

void RemoteSupportDialog::on_connectBtn_clicked()
{
    form->connectBtn->setEnabled(false);
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        endSession();
        m_socket->close();
        offerConnect();
        qDebug().noquote() << "User disconnected from the support server";
        return;
    }
    endSession();
    m_socket->abort();
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    const auto state = m_socket->state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::HostLookupState)
        appendMessage(tr("Attempting to connect to Vy Remote Support."));
    else
        appendMessage(tr("Client socket failed to open."));
}

void RemoteSupportDialog::connected()
{
    beginSession();
    // Requests and replies are small and each waits for the other: send them at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    qDebug().noquote() << "Connected to the support server, Attempting join";
    OskMessage join(OskEndUserClient, VyUserJoin, 0);
    join.addParameter(form->userIDEdit->text());
    sendMessageToServer(join);
    form->connectBtn->setText(tr("DISCONNECT"));
    form->connectBtn->setEnabled(true);
}

// The server closed (or the session closed the socket). What the server sent before closing is
// still handled when the session was in progress; every other way of ending has dropped it.
void RemoteSupportDialog::disconnected()
{
    const bool closedByServer = m_sessionLive;
    endSession(closedByServer);
    offerConnect();
    if (!closedByServer) {
        appendMessage(tr("Connection closed."));
        return;
    }
    m_closing = true;
    handleFrames();
}

void RemoteSupportDialog::finishClosedStream()
{
    m_closing = false;
    m_assembler.clear();
    m_frameTimer->stop();
    appendMessage(tr("Connection closed."));
}

void RemoteSupportDialog::socketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        appendMessage(tr("Vy Remote Support connection refused. Please check the host name and "
                         "port settings."));
        break;
    case QAbstractSocket::HostNotFoundError:
        appendMessage(tr("Vy Remote Support not found. Please check the host name and port "
                         "settings."));
        break;
    case QAbstractSocket::RemoteHostClosedError:
        // The disconnection follows; what arrived before it is still to be handled.
        offerConnect();
        return;
    default:
        appendMessage(
            tr("The following connection error occured: %1").arg(m_socket->errorString()));
        break;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        endSession();
    offerConnect();
}

// What arrived is handled at once, unless a slice is already waiting for its turn (it takes the
// new bytes after the frames before them); while frames are held the socket is not read at all,
// so its buffer fills and TCP holds the server back.
void RemoteSupportDialog::readyRead()
{
    if (!m_framesHeld && !m_frameTimer->isActive())
        handleFrames();
}

// Takes the server's frames in order, reading the socket only when the frames already read are
// used up, until the stream needs more bytes, too much waits to be sent, a log files' reply is
// being built or the slice's time is up; then the event loop has its turn before the next slice.
// After the server has closed, the frames that came before the close are taken the same way, and
// the session's end is shown when they are used up.
void RemoteSupportDialog::handleFrames()
{
    const auto taking = [this] {
        return m_closing
            || (m_sessionLive && m_socket->state() == QAbstractSocket::ConnectedState);
    };
    if (!taking() || m_logReplyTicket != 0)
        return;
    const qint64 sliceEnd = m_clock() + FrameSliceMs;
    bool more = false;
    m_handlingFrames = true;
    OskMessage message;
    for (;;) {
        if (!m_closing && unsentBytes() > MaxUnsentBytes) {
            m_framesHeld = true;
            break;
        }
        const OskFrameAssembler::Status status = m_assembler.next(&message);
        if (status == OskFrameAssembler::NeedMoreData) {
            if (m_socket->bytesAvailable() > 0) {
                m_assembler.append(m_socket->readAll());
                continue;
            }
            if (m_closing)
                finishClosedStream();
            break;
        }
        if (status == OskFrameAssembler::Rejected) {
            if (m_closing) {
                qDebug().noquote() << m_assembler.rejection();
                finishClosedStream();
            } else {
                rejectStream(m_assembler.rejection());
            }
            break;
        }
        processMessage(message);
        // A message's effect may end the session; what follows it is not acted on then. Nor is
        // it taken before the log files' reply a message asked for has gone.
        if (!taking() || m_logReplyTicket != 0)
            break;
        if (m_clock() >= sliceEnd) {
            more = true;
            break;
        }
    }
    m_handlingFrames = false;
    if (!m_gathered.isEmpty() || m_gatheredDropped)
        showGatheredSoon(m_gathered.size());
    if (more)
        m_frameTimer->start(0);
}

qint64 RemoteSupportDialog::unsentBytes() const
{
    return m_socket->bytesToWrite() + m_bytesBehindLogReply;
}

qint64 RemoteSupportDialog::bytesTakenByServer() const
{
    qint64 inSystem = 0;
#ifdef Q_OS_LINUX
    // The bytes the server's end has not acknowledged yet, sent or not.
    int queued = 0;
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0 && ::ioctl(int(descriptor), SIOCOUTQ, &queued) == 0)
        inSystem = queued;
#endif
    return m_sentBytes - m_socket->bytesToWrite() - inSystem;
}

// SIOCOUTQ counts what the system holds that the server's end has not acknowledged, SIOCOUTQNSD
// the part of it not sent yet; the room is what the server's end last said it has (its window,
// which the system tells from Linux 5.4 on) beyond what is in flight. Less than a segment is no
// room: the system waits for more before it sends. What is in flight may never be acknowledged
// either: an end short of memory drops what it had room for and says it has none.
bool RemoteSupportDialog::serverEndHasNoRoom() const
{
#ifdef Q_OS_LINUX
    const qintptr descriptor = m_socket->socketDescriptor();
    int queued = 0;
    int unsent = 0;
    tcp_info info {};
    socklen_t length = sizeof info;
    if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &queued) != 0
        || ::ioctl(int(descriptor), SIOCOUTQNSD, &unsent) != 0
        || ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        return false;
    const qint64 room = qint64(info.tcpi_snd_wnd) - (queued - unsent);
    return room < qint64(info.tcpi_snd_mss);
#else
    return false;
#endif
}

qint64 RemoteSupportDialog::stallTimeoutMs() const
{
    return m_noRoomSeen ? FullServerStallTimeoutMs : UnsentStallTimeoutMs;
}

// A server's end with no room for more shows what its reader takes only when it makes room again,
// which for a reader of 1 KiB a second takes longer than UnsentStallTimeoutMs; so once it has been
// seen so, the time without progress is judged by FullServerStallTimeoutMs until it takes
// something again.
void RemoteSupportDialog::lookAtSending()
{
    const qint64 taken = bytesTakenByServer();
    if (taken != m_takenBytes || taken >= m_sentBytes) {
        m_takenBytes = taken;
        m_lastSendProgress = m_clock();
        m_noRoomSeen = false;
    }
    if (taken < m_sentBytes && serverEndHasNoRoom())
        m_noRoomSeen = true;
    if (m_framesHeld && unsentBytes() <= MaxUnsentBytes) {
        m_framesHeld = false;
        m_frameTimer->start(0);
    }
}

// The socket handed bytes to the system, which may let frames be taken again.
void RemoteSupportDialog::unsentBytesWritten()
{
    if (m_sessionLive)
        lookAtSending();
}

// Runs all through a session: the time without progress counts whether or not frames are held,
// since the replies already asked for can leave more than the bound waiting after the last frame
// was taken.
void RemoteSupportDialog::checkUnsentProgress()
{
    if (!m_sessionLive || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    lookAtSending();
    if (m_takenBytes < m_sentBytes && m_clock() - m_lastSendProgress >= stallTimeoutMs())
        endStalledConnection();
}

// The server has stopped reading: what waits for it is dropped with the connection (abort, as a
// close would wait for it to be sent, and a reset, as the system would still hold it). What is
// said is what the session knows: that the server's end took none of what was sent, or, once it
// was seen with no room, that it made none, since what its reader took does not show there.
void RemoteSupportDialog::endStalledConnection()
{
    const qint64 seconds = stallTimeoutMs() / 1000;
    if (m_noRoomSeen) {
        qDebug().noquote() << QStringLiteral("Remote support: the server's end made no room for "
                                             "any of the %1 bytes waiting to be sent for %2 "
                                             "seconds, closing connection")
                                  .arg(m_sentBytes - m_takenBytes)
                                  .arg(seconds);
        appendMessage(tr("Vy Remote Support has stopped receiving: it has made no room for "
                         "anything more for %1 seconds, so the connection is closed.")
                          .arg(seconds));
    } else {
        qDebug().noquote() << QStringLiteral("Remote support: the server took none of the %1 "
                                             "bytes waiting to be sent for %2 seconds, closing "
                                             "connection")
                                  .arg(m_sentBytes - m_takenBytes)
                                  .arg(seconds);
        appendMessage(tr("Vy Remote Support has stopped receiving: nothing sent to it was taken "
                         "for %1 seconds, so the connection is closed.")
                          .arg(seconds));
    }
    endSession();
#ifdef Q_OS_UNIX
    // Reset rather than closed: the system would otherwise go on holding what waits, for a
    // server that takes nothing.
    const linger reset {1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
    m_socket->abort();
    offerConnect();
}

// The assembler has emptied its buffer and stays rejected until the next connection, so nothing
// that came with or after the bad frame is acted on.
void RemoteSupportDialog::rejectStream(const QString &text)
{
    qDebug().noquote() << text;
    endSession();
    m_socket->close();
    offerConnect();
}

// Everything the worker does for this connection belongs to one session of its own.
void RemoteSupportDialog::beginSession()
{
    endSession();
    m_sessionLive = true;
    m_session = m_worker ? m_worker->beginRemoteSession() : 0;
    m_sentBytes = 0;
    m_takenBytes = 0;
    m_lastSendProgress = m_clock();
    m_noRoomSeen = false;
    m_unsentTimer->start();
}

// Idempotent: every way a connection ends comes here, some more than once.
void RemoteSupportDialog::endSession(bool keepReceivedFrames)
{
    if (m_closing)
        finishClosedStream();
    if (m_worker && m_session != 0)
        m_worker->endRemoteSession(m_session);
    m_session = 0;
    m_sessionLive = false;
    m_sessionResults = false;
    m_requestsInFlight = 0;
    // The frames not yet handled belong to the ended session.
    if (!keepReceivedFrames)
        m_assembler.clear();
    m_frameTimer->stop();
    m_framesHeld = false;
    m_unsentTimer->stop();
    // A reply being built is dropped, and so is what was to follow it.
    if (m_logReply)
        m_logReply->cancel();
    m_logReplyTicket = 0;
    m_framesBehindLogReply.clear();
    m_bytesBehindLogReply = 0;
}

// Results reach the dialog in the order the worker sent them, and this mark after every result
// of an earlier session: from here on the results are the present session's.
void RemoteSupportDialog::remoteSessionStarted(quint64 session)
{
    if (m_sessionLive && session == m_session)
        m_sessionResults = true;
}

bool RemoteSupportDialog::takeResult()
{
    if (!m_sessionLive || !m_sessionResults)
        return false;
    if (m_requestsInFlight > 0)
        --m_requestsInFlight;
    return true;
}

void RemoteSupportDialog::sendMessageToServer(const OskMessage &message)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray frame;
    message.toByteArray(frame);
    if (m_messageLevel > 0)
        logSending(message.typeName(), message.headerHex(), frame.size());
    writeFrame(frame);
}

void RemoteSupportDialog::logSending(const QString &typeName, const QString &headerHex,
                                     qsizetype size) const
{
    qCDebug(detailLogging).noquote() << "RemoteSupportDialog::sendMessageToServer()";
    qCDebug(detailLogging).noquote()
        << "Sending Type:" << OskMessage(OskEndUserClient, 0, 0).clientKindName()
        << "Header:" << headerHex << "Size:" << size << "bytes";
    qCDebug(detailLogging).noquote() << "Message content:" << typeName;
}

void RemoteSupportDialog::writeFrame(const QByteArray &frame)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_logReplyTicket != 0) {
        m_framesBehindLogReply.append(frame);
        m_bytesBehindLogReply += frame.size();
        return;
    }
    m_sentBytes += m_socket->write(frame);
    m_socket->flush();
}

void RemoteSupportDialog::sendTextMessage(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    OskMessage message(OskEndUserClient, VyText, 0);
    message.addParameter(text);
    message.addParameter(false);
    sendMessageToServer(message);
    appendMessage(tr("Sent: ") + text);
    form->sendMessageEdit->clear();
}

void RemoteSupportDialog::on_sendBtn_clicked()
{
    sendTextMessage(form->sendMessageEdit->text());
}

void RemoteSupportDialog::on_sendMessageEdit_returnPressed()
{
    sendTextMessage(form->sendMessageEdit->text());
}

void RemoteSupportDialog::on_userIDEdit_textChanged(const QString &arg1)
{
    m_userId = arg1;
}

void RemoteSupportDialog::onKeepAliveTimer()
{
    const qint64 now = m_clock();
    if (now - m_lastUnitActivity < KeepAliveAfterMs)
        return;
    m_lastUnitActivity = now;
    emit keepAlive();
    if (m_messageLevel > 0)
        qCDebug(detailLogging).noquote() << "Keep alive sent to unit";
}

// The worker checks the unit every second, passing through "verifying" on its way back to
// "connected" within a few milliseconds. Shown, each pass would re-lay out and repaint the dialog
// twice a second, on the thread that also relays the server's requests, which then wait for it.
// So the verifying state shows only when it lasts VerifyingShownAfterMs; every other status shows
// at once, and so does the first.
void RemoteSupportDialog::connectionStatusResult(int status, QString serialno)
{
    if (status == WorkerC::StatusVerifying && m_unitStatusShown) {
        m_pendingStatus = status;
        m_pendingSerial = serialno;
        if (!m_unitStatusTimer->isActive())
            m_unitStatusTimer->start(VerifyingShownAfterMs);
        return;
    }
    m_unitStatusTimer->stop();
    updateUnitConnectionStatus(status, serialno);
}

void RemoteSupportDialog::showPendingUnitStatus()
{
    updateUnitConnectionStatus(m_pendingStatus, m_pendingSerial);
}

// Only what changes is set: a new style sheet alone re-lays out the dialog.
void RemoteSupportDialog::updateUnitConnectionStatus(int status, const QString &serialno)
{
    m_unitStatusShown = true;
    form->unitConnectBtn->setText(ConnectDialog::statusText(status));
    const bool serialShown = status == 3 || status == WorkerC::StatusConnected;
    form->unitConnectionDetails->setText(serialShown ? tr("Serial Number %1").arg(serialno)
                                                     : QString());
    const QString style = ConnectDialog::statusButtonStyle(status);
    if (form->unitConnectBtn->styleSheet() != style)
        form->unitConnectBtn->setStyleSheet(style);
}

void RemoteSupportDialog::on_unitConnectBtn_clicked()
{
    if (!m_worker)
        return;
    if (!m_worker->isDeviceRecordValid()) {
        emit reconnect();
        return;
    }
    if (m_worker->isDevicePresent(DeviceIds::MonoDisplay)
        || m_worker->isDevicePresent(DeviceIds::ColourDisplay)
        || m_worker->isDevicePresent(DeviceIds::Controller1)
        || m_worker->isDevicePresent(DeviceIds::Controller2)) {
        showDeviceStatus();
        activateWindow();
    }
}

void RemoteSupportDialog::showDeviceStatus()
{
    DeviceStatus status;
    fillDeviceStatus(status, *m_worker, tr(" - Invalid"));
    status.setWindowIcon(QIcon(QLatin1String(QuestionIcon)));
    status.setModal(true);
    status.updateFields();
    status.exec();
}

void RemoteSupportDialog::on_closeBtn_clicked()
{
    close();
}

void RemoteSupportDialog::reject()
{
    qDebug().noquote() << "Remote support session closing";
    close();
}

void RemoteSupportDialog::closeEvent(QCloseEvent *event)
{
    YesNo question;
    question.setQuestion(tr("Are you sure you wish to end this support session?"));
    question.setWindowIcon(QIcon(QLatin1String(QuestionIcon)));
    question.setModal(true);
    question.exec();
    if (question.m_response != QuestionAnswer::Yes) {
        event->ignore();
        return;
    }
    qDebug().noquote() << "Remote Support session closing";
    endSession();
    event->accept();
    // Ends the modal loop the connection dialog runs.
    done(QDialog::Accepted);
}
