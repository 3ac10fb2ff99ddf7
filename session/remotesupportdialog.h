#pragma once

#include "session/oskframeassembler.h"
#include "session/remotesupportlogreply.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

class OskMessage;
class QCloseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class QTimer;
class Ui_RemoteSupportDialog;
class WorkerC;

// A remote-support session: a TCP client of the support server through which support staff reach
// the user's rebreather. It first looks up the computer's public address to choose the server
// address, then, once the user connects, announces the user, carries a text chat, cuts the
// server's byte stream into messages and relays each one (remotesupportdialog_relay.cpp): device
// commands go to the device worker as queued requests and their results go back as replies with
// the request's number. Independently of the server it keeps the serial link busy with
// keep-alives and shows the unit's link status.
//
// The server is untrusted: a frame that does not read, is too long or comes from another kind of
// sender closes the connection and nothing after it in the stream is acted on; device requests
// outside the worker's limits (length, memory kind, address range), or beyond a small number in
// flight, never reach the worker and are answered at once as failed. What one message writes to
// the diagnostic log and shows in the message area is bounded, whatever its size.
//
// Nor can the server make the session hold much for it. While more than MaxUnsentBytes wait to be
// sent, no frame of the server is taken and its socket is not read, so TCP holds the server back;
// taking resumes as the bytes go out. Whatever made bytes wait, a server that takes none of them
// for UnsentStallTimeoutMs loses the connection, with a message: what the server takes is what
// the system no longer holds for it (where the system tells, the bytes the server's end has
// acknowledged), so a server that reads slowly keeps its session. An end with no room for more
// shows what its reader takes only a large piece at a time, so once the server's end is seen so
// the time is FullServerStallTimeoutMs. The frames of one read are handled in slices of
// FrameSliceMs, in order, with a turn of the event loop between slices (input, the worker's
// results, drawing); the text they add to the message area shows once a slice. The log files'
// reply is built on a thread of its own (RemoteSupportLogReply); until it is sent no further frame
// is taken and nothing else is sent. A dropped reply stops at its next chunk, so closing the
// dialog waits for no more.
//
// A connection is one session with the worker (WorkerC::beginRemoteSession). When it ends, by
// DISCONNECT, a rejected frame, an error, a server that stopped reading or the dialog's end, the
// requests it left queued are dropped, the one at work stops between frames
// (KelComms::StopCheck), so are the server's frames not handled yet, and results that still
// arrive for it are never sent on a later connection. When the server closes, the
// frames that arrived before the close are still handled, in slices (chat shows; nothing can be
// sent any more, so no request is passed on), and then the session ends.
//
// The address lookup has LookupTimeoutMs to answer; after that CONNECT is offered with the stored
// server address.
class RemoteSupportDialog : public QDialog
{
    Q_OBJECT

public:
    // Device requests passed to the worker and not yet answered; more are refused, so a server
    // cannot queue work that would outlive the session.
    static constexpr int MaxRequestsInFlight = 16;
    // No more than this many bytes go into the log-file reply; a file that would exceed it is left
    // out.
    static constexpr qint64 MaxLogReplyLength = 32 * 1024 * 1024;
    // Idle time after which the keep-alive reads from the unit: more than 30 whole seconds.
    static constexpr qint64 KeepAliveAfterMs = 31 * 1000;
    static constexpr int KeepAliveTickMs = 100;
    // How long the address lookup may take before CONNECT is offered without it.
    static constexpr int LookupTimeoutMs = 5000;
    // A routine check of the unit passes through "verifying" for a few milliseconds every second;
    // the state shows only when it lasts this long (see connectionStatusResult).
    static constexpr int VerifyingShownAfterMs = 200;
    // Characters of one chat message shown; beyond that a message is cut with a note of its
    // length. Raw text that would make the last line longer than MaxRawLineCharacters starts a new
    // line: the editor lays out the whole line again for each piece added to it.
    static constexpr int MaxShownChatCharacters = 4096;
    static constexpr int MaxRawLineCharacters = 1024;
    // The message area keeps the latest lines only. Past MaxShownLines lines or
    // MaxShownCharacters characters the oldest lines go, down to three quarters of each bound,
    // and a note in the first line says that earlier ones were removed: a flood of chat then
    // costs neither memory nor the time to lay out what nobody can read.
    static constexpr int MaxShownLines = 2000;
    static constexpr int MaxShownCharacters = 128 * 1024;
    // Text shows at once up to ImmediateCharacters within ShowIntervalMs; more is gathered and
    // shown when the interval ends, bounded like the area, so that a flood of chat is laid out
    // a screenful at a time and the server's requests behind it are relayed without waiting.
    static constexpr int ImmediateCharacters = 16 * 1024;
    static constexpr int ShowIntervalMs = 50;
    // Bytes waiting to be sent above which no further frame of the server is taken. A reply to a
    // block read is about 2 KiB, so this holds the replies of every request in flight twice over:
    // the session's own replies do not hold back a server that keeps reading, while one that does
    // not read is left at most this, the replies of the requests in flight and one frame's reply
    // waiting (the log files' reply, up to MaxLogReplyLength, is the largest).
    static constexpr qint64 MaxUnsentBytes = 64 * 1024;
    // A server that has taken none of the waiting bytes for this long has stopped reading: the
    // connection is closed. Over a link that loses packets TCP tries again after waits that double
    // (1, 2, 4, 8, 16, 32 s): a link that recovers within a minute keeps its session, and meanwhile
    // the session holds no more than the bound above.
    static constexpr qint64 UnsentStallTimeoutMs = 60 * 1000;
    // How long instead once the server's end has been seen with no room for more: its reader may
    // be taking what that end holds, but the end makes room again, and so acknowledges more, only
    // when a whole piece of what it holds has been read, as its system frees what it received a
    // piece at a time (up to 64 KiB as it comes from a network, nearly its whole buffer over
    // loopback or after it ran short of memory). A server reading 1 KiB a second thus shows
    // nothing for a minute or two at a time; three minutes keep such a reader behind a buffer of
    // up to 180 KiB (the common default is 128 KiB). A server that stopped reading looks the same
    // until then.
    static constexpr qint64 FullServerStallTimeoutMs = 180 * 1000;
    static constexpr int UnsentCheckMs = 1000;
    // Handling the frames of one read stops after this long and goes on at the event loop's next
    // turn: a third of a screen frame at 60 Hz, so that with the drawing of what it showed the
    // window still answers within a frame or two, however many frames a read holds.
    static constexpr qint64 FrameSliceMs = 6;

    // Milliseconds on a monotonic clock; tests inject their own.
    using MonotonicClock = std::function<qint64()>;

    explicit RemoteSupportDialog(QWidget *parent = nullptr);
    ~RemoteSupportDialog() override;

    // Makes every link to and from the device worker.
    void setWorker(WorkerC *worker);
    // Replaces the clock of the keep-alive and restarts the idle time on it.
    void setMonotonicClock(MonotonicClock clock);

    // Gives every accepted server message its effect.
    void processMessage(const OskMessage &message);

    int m_messageLevel = 0;

signals:
    void processCmdCommand(uint msgNumber, uchar deviceid, uchar command);
    void processCmdCommandReturnData(uint msgNumber, uchar deviceid, uchar command);
    void processCmdRead(uint msgNumber, uchar deviceid, uchar memory, uint address, ushort length);
    void processCmdReadBlocks(uint msgNumber, uchar deviceid, uchar memory, uint address,
                              ushort length);
    void processCmdWrite(uint msgNumber, uchar deviceid, uchar memory, uint address, ushort length,
                         QByteArray data);
    void processCmdWriteAndVerify(uint msgNumber, uchar deviceid, uchar memory, uint address,
                                  ushort length, QByteArray data);
    void processCmdIsDevicePresent(uint msgNumber, uchar deviceid);
    void processCmdGetPortDetails(uint msgNumber);
    void reconnect();
    void keepAlive();
    void setMessageLevel(int level);

public slots:
    void resultCmdCommand(uint msgNumber, bool response, QString reply, QString status);
    void resultCmdCommandReturnData(uint msgNumber, bool response, QString reply, QString status,
                                    QByteArray data);
    void resultCmdRead(uint msgNumber, bool response, QString reply, QString status,
                       QByteArray data);
    void resultCmdReadBlocks(uint msgNumber, bool response, QString reply, QString status,
                             QByteArray data);
    void resultCmdWrite(uint msgNumber, bool response, QString reply, QString status);
    void resultCmdWriteAndVerify(uint msgNumber, bool response, QString reply, QString status);
    void resultCmdIsDevicePresent(uint msgNumber, bool response, QString reply, QString status);
    void resultCmdGetPortDetails(uint msgNumber, bool portOpen, bool bridgeDetailsValid,
                                 int bridgeType, int bridgeVersion);
    void connectionStatusResult(int status, QString serialno);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_connectBtn_clicked();
    void on_closeBtn_clicked();
    void disconnected();
    void socketError(QAbstractSocket::SocketError socketError);
    void connected();
    void on_sendBtn_clicked();
    void on_sendMessageEdit_returnPressed();
    void readyRead();
    void on_userIDEdit_textChanged(const QString &arg1);
    void on_unitConnectBtn_clicked();
    void onKeepAliveTimer();
    void getIPFinished(QNetworkReply *reply);
    void lookupTimedOut();
    void showPendingUnitStatus();
    void remoteSessionStarted(quint64 session);
    void handleFrames();
    void unsentBytesWritten();
    void checkUnsentProgress();
    void logReplyBuilt(const RemoteSupportLogReply::Reply &reply);

private:
    friend class tst_RemoteSupportDialog;
    friend class tst_RemoteSupportFlood;
    friend class tst_RemoteSupportRelay;

    void prepareCommunications();
    void appendMessage(const QString &text, bool plain = false);
    // Characters of the message area's last line as it will be once the gathered text shows; -1
    // while the area is empty.
    int lastLineCharacters() const;
    void queueMessageText(const QString &text);
    // Shows the gathered text at once while little has shown within the interval, later
    // otherwise; `added` is the part of it that is new.
    void showGatheredSoon(qsizetype added);
    void showGatheredText();
    void boundMessageArea();
    static QString droppedNote();
    void sendMessageToServer(const OskMessage &message);
    // Hands a frame to the socket, or, while the log files' reply is being built, keeps it to
    // follow that reply.
    void writeFrame(const QByteArray &frame);
    void logSending(const QString &typeName, const QString &headerHex, qsizetype size) const;
    void sendTextMessage(const QString &text);
    void showDeviceStatus();
    void updateUnitConnectionStatus(int status, const QString &serialno);
    void offerConnect();
    void rejectStream(const QString &text);
    // Bytes the session holds that have not gone to the system yet.
    qint64 unsentBytes() const;
    // Bytes of this connection the server has taken: all that was written but what the socket
    // and, where it tells, the system still hold.
    qint64 bytesTakenByServer() const;
    // Whether the server's end has no room for more of what waits (for a segment beyond what is
    // in flight). False where the system does not tell.
    bool serverEndHasNoRoom() const;
    // The time without progress after which the server is taken to have stopped reading.
    qint64 stallTimeoutMs() const;
    // Notes whether the server took anything since the last look, and takes frames again once
    // little waits.
    void lookAtSending();
    // The server closed the connection: the frames that came before the close are handled, then
    // the session ends.
    void finishClosedStream();
    void endStalledConnection();
    void beginSession();
    // Ends the worker's session and drops what the server sent that is not handled yet, unless
    // `keepReceivedFrames` (the server closed: they are still to be shown).
    void endSession(bool keepReceivedFrames = false);

    // The relay (remotesupportdialog_relay.cpp).
    bool processDeviceCommand(const OskMessage &message);
    bool admitDeviceRequest(int type, uint number);
    void refuseDeviceRequest(int type, uint number, const QString &reply);
    void noteUnitActivity(uchar deviceid);
    void showChatText(const OskMessage &message);
    QString chatShown(const QString &text) const;
    void recordLink(const OskMessage &message);
    void switchEnhancedLogging(const OskMessage &message);
    void sendLogFiles(const OskMessage &message);
    void sendResult(int type, uint msgNumber, bool response, const QString &reply,
                    const QString &status);
    void sendResultWithData(int type, uint msgNumber, bool response, const QString &reply,
                            const QString &status, const QByteArray &data);
    void sendPortDetails(uint msgNumber, bool portOpen, bool bridgeDetailsValid, int bridgeType,
                         int bridgeVersion);
    // True when a result of the worker belongs to the session in progress (and counts it).
    bool takeResult();

    Ui_RemoteSupportDialog *form;
    WorkerC *m_worker = nullptr;
    QString m_host;
    QString m_userId;
    bool m_linked = false;
    int m_staffId = -1;
    quint16 m_port = 0;
    QTcpSocket *m_socket = nullptr;
    MonotonicClock m_clock;
    qint64 m_lastUnitActivity = 0;
    QTimer *m_keepAliveTimer = nullptr;
    OskFrameAssembler m_assembler;
    // The next slice of the received frames, at the event loop's next turn.
    QTimer *m_frameTimer = nullptr;
    // While a slice runs, the text it adds to the message area is gathered and shown at its end.
    bool m_handlingFrames = false;
    // Frames are held while too much waits to be sent. Bytes written on this connection, those
    // the server had taken at the last look, when it last took any or nothing waited (on
    // m_clock), and whether its end has been seen with no room since then; the check of that
    // time.
    bool m_framesHeld = false;
    qint64 m_sentBytes = 0;
    qint64 m_takenBytes = 0;
    qint64 m_lastSendProgress = 0;
    bool m_noRoomSeen = false;
    QTimer *m_unsentTimer = nullptr;
    // The log files' reply being built (its ticket, 0: none) and the frames that follow it.
    RemoteSupportLogReply *m_logReply = nullptr;
    quint64 m_logReplyTicket = 0;
    QList<QByteArray> m_framesBehindLogReply;
    qint64 m_bytesBehindLogReply = 0;
    // The server has closed; the frames that arrived before are being handled.
    bool m_closing = false;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_lookup = nullptr; // the address lookup until it answers or times out
    QTimer *m_lookupTimer = nullptr;
    // The unit's link status held back while it may be a passing check, and whether any status
    // shows yet.
    QTimer *m_unitStatusTimer = nullptr;
    int m_pendingStatus = 0;
    QString m_pendingSerial;
    bool m_unitStatusShown = false;
    int m_requestsInFlight = 0;
    // Whether the message area's first line is the note that earlier lines were removed.
    bool m_messagesTrimmed = false;
    // Text for the end of the message area not shown yet, its line breaks, and whether older
    // gathered text was dropped (all the area shows is older still then).
    QString m_gathered;
    int m_gatheredBreaks = 0;
    bool m_gatheredDropped = false;
    QTimer *m_showTimer = nullptr;
    QElapsedTimer m_showInterval;
    qsizetype m_shownInInterval = 0;
    // The worker's token of the session on the present connection (0: none), whether it is live,
    // and whether the worker has reached its start, after which its results are this session's.
    quint64 m_session = 0;
    bool m_sessionLive = false;
    bool m_sessionResults = false;
};
