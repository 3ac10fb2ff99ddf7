#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// Stands in for the public-address lookup: a small HTTP server on 127.0.0.1 (any free port) that
// answers every GET with the address it is told to report, with an HTTP error, by dropping the
// connection without a word, or with a reply that never ends (its headers and the first bytes of
// a body that never comes whole).
class LookupResponder : public QObject
{
    Q_OBJECT

public:
    enum Mode { ReportAddress, HttpError, DropConnection, NeverEnding };

    explicit LookupResponder(QObject *parent = nullptr);

    bool start();
    QUrl url() const;

    void reportAddress(const QByteArray &body)
    {
        m_mode = ReportAddress;
        m_body = body;
    }
    void setMode(Mode mode) { m_mode = mode; }
    int requestsServed() const { return m_requests; }

private:
    void accept();
    void answer(QTcpSocket *socket);

    QTcpServer *m_server;
    Mode m_mode = ReportAddress;
    QByteArray m_body = "203.0.113.7";
    int m_requests = 0;
};
