/*
 * Plays the server side of a support session on a loopback TCP port for tests. It keeps one client
 * socket at a time, splits its byte stream into length-prefixed frames, and stores each one,
 * decoded or not, in m_received. Tests send requests with send() or sendRaw() and wait on that
 * list with waitForJoin(), ask() or waitForReply(), which poll with QTest::qWaitFor.
 * pauseReading(), takeSome() and resumeReading() let a test stop taking bytes so the client's
 * sends back up, then drain them a chosen amount at a time.
 */
#include "fakesupportserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// Message type numbers matched against Frame::type or sent in requests.
constexpr int RequestLogsInProgress = 27;
constexpr int GetPortDetails = 19;
constexpr int PortDetailsReply = 20;
constexpr int UserJoin = 0;

} // namespace

FakeSupportServer::FakeSupportServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeSupportServer::accept);
}

FakeSupportServer::~FakeSupportServer()
{
    if (m_client)
        m_client->abort();
}

bool FakeSupportServer::listen(const QHostAddress &address, quint16 port)
{
    // Only loopback addresses are accepted, and LocalHost at DefaultPort is refused.
    if (!address.isLoopback())
        return false;
    if (address == QHostAddress(QHostAddress::LocalHost) && port == DefaultPort)
        return false;
    return m_server->listen(address, port);
}

QHostAddress FakeSupportServer::address() const
{
    return m_server->serverAddress();
}

quint16 FakeSupportServer::port() const
{
    return m_server->serverPort();
}

void FakeSupportServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            // One session at a time: a newcomer replaces the old one, as a reconnect does.
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_buffer.clear();
        // Frames from an earlier session stay in m_received; waitForJoin() only looks from this
        // index on.
        m_clientStart = receivedCount();
        connect(socket, &QTcpSocket::readyRead, this, &FakeSupportServer::readClient);
        connect(socket, &QTcpSocket::disconnected, this, &FakeSupportServer::clientChanged);
        emit clientChanged();
    }
}

void FakeSupportServer::pauseReading()
{
    m_paused = true;
    // A one-byte read buffer stops the socket from taking more bytes from the system, so the
    // client's data backs up while paused.
    if (m_client)
        m_client->setReadBufferSize(1);
}

void FakeSupportServer::resumeReading()
{
    m_paused = false;
    if (!m_client)
        return;
    m_client->setReadBufferSize(0);
    // readClient() ignored readyRead while paused, so the signal is raised again, queued, to
    // handle whatever was held back.
    QMetaObject::invokeMethod(m_client, "readyRead", Qt::QueuedConnection);
}

void FakeSupportServer::setReceiveBufferSize(int bytes)
{
    if (m_client)
        m_client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

// Returns how many bytes were taken; zero unless a client is connected and reading is paused.
qint64 FakeSupportServer::takeSome(qint64 most)
{
    if (!m_client || !m_paused || most <= 0)
        return 0;
    // What the socket has read already comes first in the stream.
    QByteArray bytes = m_client->read(most);
#ifdef Q_OS_UNIX
    // The socket's own buffer holds at most a byte here, so the rest is read straight from the
    // descriptor without blocking.
    if (bytes.size() < most) {
        QByteArray more(most - bytes.size(), Qt::Uninitialized);
        const ssize_t got = ::recv(int(m_client->socketDescriptor()), more.data(),
                                   size_t(more.size()), MSG_DONTWAIT);
        if (got > 0)
            bytes += more.left(got);
    }
#endif
    handleBytes(bytes);
    return bytes.size();
}

void FakeSupportServer::readClient()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (socket != m_client || m_paused)
        return;
    handleBytes(socket->readAll());
}

void FakeSupportServer::handleBytes(const QByteArray &bytes)
{
    QTcpSocket *socket = m_client;
    m_bytesReceived += bytes.size();
    m_buffer.append(bytes);
    qsizetype start = 0;
    // Each frame starts with a length field whose value counts the whole frame, field included.
    // With a four-byte field and 10 buffered bytes holding a 6-byte frame, the frame is taken,
    // start becomes 6, and the 4 bytes left are read as the next length.
    while (m_buffer.size() - start >= OskFrameCodec::LengthFieldSize) {
        const quint32 length = OskFrameCodec::uint32At(m_buffer, start);
        // A length smaller than its own field or above MaxFrameLength cannot be framed again, so
        // the session is dropped.
        if (length < quint32(OskFrameCodec::LengthFieldSize) || length > MaxFrameLength) {
            m_errors.append(QStringLiteral("unusable length %1").arg(length));
            m_buffer.clear();
            socket->abort();
            return;
        }
        if (m_buffer.size() - start < qsizetype(length))
            break;
        Received entry;
        entry.bytes = m_buffer.mid(start, length);
        start += length;
        entry.decoded = OskFrameCodec::decode(entry.bytes, &entry.frame, &entry.error);
        if (!entry.decoded)
            m_errors.append(entry.error);
        m_received.append(entry);
        emit frameReceived();
    }
    // Only whole frames are removed; a partial one waits for more bytes.
    m_buffer.remove(0, start);
}

bool FakeSupportServer::hasClient() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

bool FakeSupportServer::waitForClient(int timeoutMs)
{
    return QTest::qWaitFor([this] { return hasClient(); }, timeoutMs);
}

std::optional<QString> FakeSupportServer::waitForJoin(int timeoutMs)
{
    std::optional<QString> id;
    (void)QTest::qWaitFor(
        [&] {
            for (int i = m_clientStart; i < m_received.size(); ++i) {
                const Received &entry = m_received.at(i);
                if (entry.decoded && entry.frame.type == UserJoin
                    && !entry.frame.parameters.isEmpty()) {
                    id = QString::fromLatin1(entry.frame.parameters.first().bytes);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return id;
}

bool FakeSupportServer::waitForDisconnect(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !hasClient(); }, timeoutMs);
}

void FakeSupportServer::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void FakeSupportServer::sendRaw(const QByteArray &bytes)
{
    if (!m_client)
        return;
    m_client->write(bytes);
    m_client->flush();
}

qint64 FakeSupportServer::bytesToSend() const
{
    return m_client ? m_client->bytesToWrite() : 0;
}

OskFrameCodec::BodyWriter FakeSupportServer::request(qint32 type, quint32 number)
{
    return OskFrameCodec::BodyWriter(ServerKind, type, number);
}

std::optional<OskFrameCodec::Frame> FakeSupportServer::findReply(int from, quint32 number,
                                                                 int replyType) const
{
    for (int i = from; i < m_received.size(); ++i) {
        const Received &entry = m_received.at(i);
        if (!entry.decoded || entry.frame.messageNumber != number)
            continue;
        // A negative replyType takes any frame with that number except a logs-in-progress notice.
        if (replyType >= 0 ? entry.frame.type == replyType
                           : entry.frame.type != RequestLogsInProgress)
            return entry.frame;
    }
    return std::nullopt;
}

std::optional<OskFrameCodec::Frame> FakeSupportServer::ask(const OskFrameCodec::BodyWriter &writer,
                                                           quint32 number, int replyType,
                                                           int timeoutMs)
{
    // Starting at the current count keeps older frames with the same number from counting as the
    // reply.
    m_askFrom = receivedCount();
    send(writer);
    return waitForReply(number, replyType, timeoutMs);
}

std::optional<OskFrameCodec::Frame> FakeSupportServer::waitForReply(quint32 number, int replyType,
                                                                    int timeoutMs)
{
    std::optional<OskFrameCodec::Frame> reply;
    const int from = m_askFrom;
    (void)QTest::qWaitFor(
        [&] {
            reply = findReply(from, number, replyType);
            // Waiting stops early once the client has gone, since no reply can come.
            return reply.has_value() || !hasClient();
        },
        timeoutMs);
    return reply;
}

// True only when the sentinel's reply is the single frame received since `mark`. For example, with
// mark 5 the count must be 6 once the reply arrives. Because the reply comes after anything the
// client sent earlier, this shows nothing else arrived in between.
bool FakeSupportServer::provesSilenceSince(int mark, int timeoutMs)
{
    m_askFrom = receivedCount();
    send(request(GetPortDetails, SentinelNumber));
    if (!waitForReply(SentinelNumber, PortDetailsReply, timeoutMs))
        return false;
    return receivedCount() == mark + 1;
}
