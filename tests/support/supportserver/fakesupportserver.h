#pragma once

#include "tests/support/oskcodec/oskframecodec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QTcpServer;
class QTcpSocket;

// A support server for one session at a time, on a loopback address only (127.0.0.N, N >= 2, so
// that no test stands on the address a missing setting reaches). It reads the session's stream
// with its own reassembly and the independent frame codec, keeps every frame it received in
// order, and sends requests built with the codec. Runs on the thread that creates it; the waiting
// helpers spin that thread's event loop.
class FakeSupportServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 6308;
    // Kind of the server in the masked header.
    static constexpr int ServerKind = 37122;
    // Its own bound on a frame from the session (the log-file reply is the largest).
    static constexpr quint32 MaxFrameLength = 64 * 1024 * 1024;
    // The message number of the silence-proof request; tests number their own below it.
    static constexpr quint32 SentinelNumber = 0xFFFFFF00u;

    struct Received
    {
        QByteArray bytes;
        bool decoded = false;
        QString error;
        OskFrameCodec::Frame frame;
    };

    explicit FakeSupportServer(QObject *parent = nullptr);
    ~FakeSupportServer() override;

    // Refuses (false) any address that is not loopback, and 127.0.0.1 with the support port.
    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.2")),
                quint16 port = DefaultPort);
    QHostAddress address() const;
    quint16 port() const;

    bool hasClient() const;
    bool waitForClient(int timeoutMs = 10000);
    // Waits until the present session announced itself, and returns the user id it sent.
    std::optional<QString> waitForJoin(int timeoutMs = 10000);
    bool waitForDisconnect(int timeoutMs = 10000);
    void closeClient();

    // Stops taking the session's bytes (they pile up in the session and the system's buffers)
    // and takes them again.
    void pauseReading();
    void resumeReading();
    // Fixes the system's receive buffer of the present connection, which otherwise grows on its
    // own (on Linux up to tens of MiB over loopback, even while the server does not read).
    void setReceiveBufferSize(int bytes);
    // While reading is paused: takes up to `most` bytes of the session's stream, as a slow reader
    // does, and handles them as received. Returns how many it took.
    qint64 takeSome(qint64 most);

    void sendRaw(const QByteArray &bytes);
    // What it was given to send and has not handed to the system yet (held in this process).
    qint64 bytesToSend() const;
    // A request frame from the server with the given type, number and parameters.
    static OskFrameCodec::BodyWriter request(qint32 type, quint32 number);
    void send(const OskFrameCodec::BodyWriter &writer) { sendRaw(writer.frame()); }

    // Sends the request and waits for the reply that carries `number`, the request's own but for
    // the log files, whose replies carry 0 (of `replyType`, or of any type but the in-progress
    // note when -1).
    std::optional<OskFrameCodec::Frame> ask(const OskFrameCodec::BodyWriter &writer, quint32 number,
                                            int replyType = -1, int timeoutMs = 20000);
    std::optional<OskFrameCodec::Frame> waitForReply(quint32 number, int replyType = -1,
                                                     int timeoutMs = 20000);

    // Proves that nothing answered what was sent before: asks for the port details under the
    // sentinel number, which the session answers after every request it passed on before, and
    // checks that the sentinel's reply is the only frame received since `mark` (a count of
    // received frames taken before the requests that must stay unanswered).
    bool provesSilenceSince(int mark, int timeoutMs = 20000);

    QList<Received> received() const { return m_received; }
    int receivedCount() const { return int(m_received.size()); }
    // Frames that failed the codec's reading, or a stream whose length field was refused.
    QStringList errors() const { return m_errors; }
    qint64 bytesReceived() const { return m_bytesReceived; }

signals:
    void frameReceived();
    void clientChanged();

private:
    void accept();
    void readClient();
    void handleBytes(const QByteArray &bytes);
    std::optional<OskFrameCodec::Frame> findReply(int from, quint32 number, int replyType) const;

    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    QList<Received> m_received;
    QStringList m_errors;
    qint64 m_bytesReceived = 0;
    int m_askFrom = 0;
    int m_clientStart = 0;
    bool m_paused = false; // the first frame of the present session
};
