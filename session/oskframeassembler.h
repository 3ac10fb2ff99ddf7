#pragma once

#include <QByteArray>
#include <QString>

class OskMessage;

// Cuts the byte stream from the support server into frames and reads each into a message. Every
// frame starts with its own total length. The stream is untrusted: a length that cannot delimit
// a frame or exceeds OskMessage::MaxFrameLength, a frame that does not read, or a sender other
// than the server rejects the stream. A rejection empties the buffer and is final until clear():
// nothing that arrived with or after the bad frame is handed out, so no command runs on a
// connection that is being closed.
//
// Usage: append() what the socket delivers, then call next() until it stops returning
// MessageReady. clear() starts afresh (on every connect and disconnect).
class OskFrameAssembler
{
public:
    enum Status { NeedMoreData, MessageReady, Rejected };

    static const char InvalidMessageText[];
    static const char InvalidClientTypeText[];

    void append(const QByteArray &bytes);
    // The next whole message from the server, or why there is none.
    Status next(OskMessage *message);
    void clear();

    bool isRejected() const { return !m_rejection.isEmpty(); }
    // The text to log and show when next() returned Rejected.
    QString rejection() const { return m_rejection; }
    qint64 bufferedBytes() const { return m_buffer.size() - m_start; }

private:
    Status reject(const char *text);
    void compact();

    QByteArray m_buffer;
    // Bytes before m_start have been handed out; they are dropped when the stream waits for
    // more, so a burst of frames is not copied once per frame.
    qint64 m_start = 0;
    qint64 m_pendingLength = -1;
    QString m_rejection;
};
