#include "lookupresponder.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int MaxRequestBytes = 16 * 1024;

} // namespace

LookupResponder::LookupResponder(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LookupResponder::accept);
}

bool LookupResponder::start()
{
    // Port 0 lets the system pick a free port; url() reads it back afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LookupResponder::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()));
}

void LookupResponder::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
    }
}

void LookupResponder::answer(QTcpSocket *socket)
{
    // A request may arrive over several readyRead signals, so the part seen so far is kept on the
    // socket itself.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > MaxRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("request", request);
    // Only the blank line that ends the headers matters; any body is never read.
    if (!request.contains("\r\n\r\n"))
        return;
    ++m_requests;
    switch (m_mode) {
    case DropConnection:
        socket->abort();
        return;
    case NeverEnding:
        // The connection stays open until the session gives up on it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000\r\n"
                      "\r\n203.0.");
        return;
    case HttpError:
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                      "Content-Length: 5\r\nConnection: close\r\n\r\nbusy\n");
        break;
    case ReportAddress:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n"
                      + m_body);
        break;
    }
    // Disconnecting after the write lets the queued reply go out first; the disconnected signal
    // then deletes the socket.
    socket->disconnectFromHost();
}
