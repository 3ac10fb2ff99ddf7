// The remote-support relay from the support server's messages to the device worker and back. A
// session dialog is connected, as a user connects it, to a small support server of this target's
// own on a loopback address; its device worker lives on this thread, its serial line answers from
// the input (ReplyScript). Each input is a few server messages, sealed as the server seals them
// but with any type, number and parameters of any kind, and then the device's replies. They are
// sent down the connection, followed by a request for the port details under a number of its own
// whose answer proves that everything before it has been dealt with.
//
// The target uses the dialog only as the program does (its constructor, setWorker and the connect
// button), so that it goes on working while the dialog changes. The checks: every frame the
// session sends reads with the independent codec and comes from the end user; every answer to a
// device request carries the number and the answer type of a request sent, in the order they
// were sent, and no request is answered twice; data comes back only as long as asked for; and
// nothing reaches the serial line beyond the transport's limits (64 bytes a transfer, 32 blocks
// a block read, a write with all the bytes it announces).

#include "device/workerc.h"
#include "session/oskmessage.h"
#include "session/remotesupportdialog.h"
#include "session/remotesupportendpoints.h"
#include "tests/support/fuzzing/fuzzbytes.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/fuzzing/replyscript.h"
#include "tests/support/fuzzing/scriptedline.h"
#include "tests/support/oskcodec/oskframecodec.h"
#include "tests/support/supportserver/lookupresponder.h"
#include "tests/support/workercseam.h"

#include "device/kelcomms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using OskFrameCodec::BodyWriter;

constexpr quint16 ServerPort = RemoteSupportEndpoints::ServerPort;
constexpr quint32 SentinelNumber = 0xFFFFFF00u;
constexpr int MaxMessages = 8;
constexpr int MaxParameters = 6;
constexpr int WaitMs = 20000;
constexpr int MaxBlockBytes = KelComms::MaxBlocks * KelComms::BlockSize;

// The messages a server sends, and what answers each device request.
struct MessageKind
{
    qint32 type;
    qint32 answer; // -1: no device answer
};
constexpr MessageKind Kinds[] = {
    {VyText, -1},
    {VyCmdCommand, VyResultCommand},
    {VyCmdCommandReturnData, VyResultCommandReturnData},
    {VyCmdRead, VyResultRead},
    {VyCmdReadBlocks, VyResultReadBlocks},
    {VyCmdWrite, VyResultWrite},
    {VyCmdWriteAndVerify, VyResultWriteAndVerify},
    {VyCmdIsDevicePresent, VyResultIsDevicePresent},
    {VyCmdGetPortDetails, VyResultGetPortDetails},
    {VyResultGetRemoteSupportStatus, -1},
    {VyResultRequestLink, -1},
    {VyCmdRequestLogs, -1},
    {VyCmdEnhancedLogging, -1},
};
constexpr int KindCount = int(sizeof(Kinds) / sizeof(Kinds[0]));

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// The support server: one session at a time, its frames read with the independent codec.
class Server : public QObject
{
public:
    bool listen()
    {
        // A loopback address of this process's own, beside any test run at the same time.
        for (int n = 0; n < 50; ++n) {
            const QString host = QStringLiteral("127.0.0.%1").arg(200 + (::getpid() + n) % 50);
            if (m_server.listen(QHostAddress(host), ServerPort)) {
                connect(&m_server, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                        delete m_client;
                        m_client = socket;
                        m_buffer.clear();
                        connect(socket, &QTcpSocket::readyRead, this, &Server::read);
                    }
                });
                return true;
            }
        }
        return false;
    }
    QString host() const { return m_server.serverAddress().toString(); }
    bool connected() const
    {
        return m_client && m_client->state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray &bytes) { m_client->write(bytes); }
    QList<OskFrameCodec::Frame> &frames() { return m_frames; }

private:
    void read()
    {
        m_buffer += m_client->readAll();
        while (m_buffer.size() >= OskFrameCodec::LengthFieldSize) {
            const quint32 length = OskFrameCodec::uint32At(m_buffer, 0);
            require(length >= OskFrameCodec::LengthFieldSize && length < 64 * 1024 * 1024);
            if (quint32(m_buffer.size()) < length)
                return;
            OskFrameCodec::Frame frame;
            QString error;
            require(OskFrameCodec::decode(m_buffer.left(length), &frame, &error));
            m_frames.append(frame);
            m_buffer.remove(0, length);
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    QByteArray m_buffer;
    QList<OskFrameCodec::Frame> m_frames;
};

ReplyScript *g_script = nullptr;
ScriptedLine *g_line = nullptr;
WorkerC *g_worker = nullptr;
Server *g_server = nullptr;
LookupResponder *g_lookup = nullptr;
RemoteSupportDialog *g_dialog = nullptr;

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > WaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The dialog connected to the server and its join received, as a user connects it.
void connectSession()
{
    auto *button = g_dialog->findChild<QAbstractButton *>(QStringLiteral("connectBtn"));
    require(button);
    require(waitFor([button] { return button->isEnabled(); }));
    g_server->frames().clear();
    button->click();
    require(waitFor([] { return g_server->connected() && !g_server->frames().isEmpty(); }));
    require(g_server->frames().first().type == VyUserJoin);
    g_server->frames().clear();
}

// One parameter of any kind: a tag and its value from the input.
void addParameter(BodyWriter &message, FuzzBytes &in)
{
    switch (in.byte() % 6) {
    case OskFrameCodec::TagText:
        message.text(in.counted());
        break;
    case OskFrameCodec::TagBool:
        message.boolean(in.flag());
        break;
    case OskFrameCodec::TagInt:
        message.int32(qint32(in.u32()));
        break;
    case OskFrameCodec::TagUInt:
        message.uint32(in.u32());
        break;
    case OskFrameCodec::TagBytes:
        message.bytes(in.counted());
        break;
    default:
        message.uchar8(in.byte());
        break;
    }
}

struct Sent
{
    quint32 number;
    qint32 answer;
};

// Seeds: every request with the parameters the server gives it, and the replies that belong;
// requests beyond the limits; and the other messages.
QByteArray parameter(OskFrameCodec::Tag tag, quint32 value)
{
    QByteArray out(1, char(tag));
    if (tag == OskFrameCodec::TagBool || tag == OskFrameCodec::TagUChar)
        return out + char(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift);
    return out;
}

QByteArray request(int kind, quint32 number, const QList<QByteArray> &parameters)
{
    QByteArray out(1, char(kind));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(number >> shift);
    out += char(parameters.size());
    for (const QByteArray &p : parameters)
        out += p;
    return out;
}

int kindOf(qint32 type)
{
    for (int i = 0; i < KindCount; ++i) {
        if (Kinds[i].type == type)
            return i;
    }
    return 0;
}

QList<FuzzSeeds::Seed> seeds()
{
    using namespace OskFrameCodec;
    const QByteArray device = parameter(TagInt, 0xBC);
    const QByteArray bytes4 = QByteArray(1, char(TagBytes)) + QByteArray(1, 4) + "abcd";
    const QList<QByteArray> requests = {
        request(kindOf(VyCmdRead), 1,
                {device, parameter(TagInt, 1), parameter(TagUInt, 0x1380), parameter(TagInt, 16)}),
        request(kindOf(VyCmdReadBlocks), 2,
                {device, parameter(TagInt, 6), parameter(TagUInt, 0x10000), parameter(TagInt, 2)}),
        request(kindOf(VyCmdWrite), 3,
                {device, parameter(TagInt, 3), parameter(TagUInt, 0x100), parameter(TagInt, 4),
                 bytes4}),
        request(kindOf(VyCmdWriteAndVerify), 4,
                {device, parameter(TagInt, 3), parameter(TagUInt, 0x200), parameter(TagInt, 4),
                 bytes4}),
        request(kindOf(VyCmdCommand), 5, {parameter(TagInt, 0xB8), parameter(TagInt, 0)}),
        request(kindOf(VyCmdCommandReturnData), 6,
                {parameter(TagInt, 0xB8), parameter(TagInt, 12)}),
        request(kindOf(VyCmdIsDevicePresent), 7, {parameter(TagInt, 0xB2)}),
        request(kindOf(VyCmdGetPortDetails), 8, {}),
    };
    QByteArray all(1, char(requests.size() - 1));
    for (const QByteArray &r : requests)
        all += r;
    // Replies that belong: a zero step byte, and the data of the reads.
    QByteArray replies;
    replies += '\0' + QByteArray(16, 'r');
    replies += '\0' + QByteArray(128, 'b');
    replies += QByteArray(2, '\0');
    replies += '\0' + QByteArray("abcd");
    replies += QByteArray(1, '\0');
    replies += '\0' + QByteArray::fromHex("0307");
    replies += QByteArray(1, '\0');

    QByteArray refused(1, char(3));
    refused
        += request(kindOf(VyCmdRead), 11,
                   {device, parameter(TagInt, 1), parameter(TagUInt, 0), parameter(TagInt, 65)});
    refused
        += request(kindOf(VyCmdReadBlocks), 12,
                   {device, parameter(TagInt, 6), parameter(TagUInt, 0), parameter(TagInt, 33)});
    refused += request(
        kindOf(VyCmdWrite), 13,
        {device, parameter(TagInt, 3), parameter(TagUInt, 0), parameter(TagInt, 9), bytes4});
    refused += request(kindOf(VyCmdRead), 14, {device});

    QByteArray others(1, char(3));
    others += request(
        kindOf(VyText), 21,
        {QByteArray(1, char(TagText)) + QByteArray(1, 5) + "Hello", parameter(TagBool, 1)});
    others
        += request(kindOf(VyResultRequestLink), 22, {parameter(TagBool, 1), parameter(TagInt, 7)});
    others += request(kindOf(VyCmdEnhancedLogging), 23, {parameter(TagBool, 1)});
    others += request(kindOf(VyCmdRequestLogs), 24, {parameter(TagInt, 1)});
    return {{QStringLiteral("requests"), all + replies},
            {QStringLiteral("refused"), refused},
            {QStringLiteral("others"), others}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char name[] = "fuzz_remoterelay";
    static char *appArgv[] = {name, nullptr};
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    new QApplication(appArgc, appArgv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

    g_lookup = new LookupResponder;
    g_server = new Server;
    require(g_lookup->start() && g_server->listen());
    QSettings().setValue(QStringLiteral("Settings/Connect/Remote Support IP Address"),
                         g_server->host());
    require(RemoteSupportEndpoints::setLoopbackOverride(g_lookup->url(),
                                                        QStringLiteral("127.0.0.199")));

    g_script = new ReplyScript;
    g_line = new ScriptedLine([](const SimFrame &request) { return g_script->answer(request); });
    require(g_line->start());
    // The worker on this thread: each request the dialog passes on runs to its end at once.
    g_worker = new WorkerC;
    g_worker->InitialiseWorker();
    WorkerCTestSeam seam(g_worker);
    seam.pingTimer()->stop();
    seam.comms()->setRetryPause(0);
    g_worker->OpenComPort(g_line->portPath(), QStringLiteral("fuzz"), true);
    require(g_worker->isPortOpen());

    g_dialog = new RemoteSupportDialog;
    g_dialog->setWorker(g_worker);
    // A clock that stands still: the keep-alive never reads from the unit between the requests.
    g_dialog->setMonotonicClock([] { return qint64(0); });
    connectSession();
    std::atexit([] {
        delete g_dialog;
        delete g_worker;
        delete g_line;
        delete g_script;
        delete g_server;
        delete g_lookup;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzBytes in(data, size);
    const int count = 1 + in.below(MaxMessages);
    QByteArray stream;
    QList<Sent> sent;
    for (int m = 0; m < count; ++m) {
        const MessageKind &kind = Kinds[in.below(KindCount)];
        // Below the sentinel's number, so that its answer is told apart.
        const quint32 number = in.u32() % SentinelNumber;
        BodyWriter message(OskServer, kind.type, number);
        const int parameters = in.below(MaxParameters + 1);
        for (int p = 0; p < parameters; ++p)
            addParameter(message, in);
        stream += message.frame();
        if (kind.answer >= 0)
            sent.append({number, kind.answer});
    }
    g_script->reset(in.rest());
    stream += BodyWriter(OskServer, VyCmdGetPortDetails, SentinelNumber).frame();

    if (!g_server->connected())
        connectSession();
    g_server->frames().clear();
    g_server->send(stream);
    const auto sentinel = [] {
        for (const OskFrameCodec::Frame &f : g_server->frames()) {
            if (f.messageNumber == SentinelNumber && f.type == VyResultGetPortDetails)
                return true;
        }
        return false;
    };
    require(waitFor(sentinel));

    // Answers in request order: each device answer is the next request's that was passed on.
    int next = 0;
    for (const OskFrameCodec::Frame &frame : std::as_const(g_server->frames())) {
        require(frame.clientKind == OskEndUserClient);
        if (frame.messageNumber == SentinelNumber && frame.type == VyResultGetPortDetails)
            break;
        if (frame.type == VyResultRequestLogs || frame.type == VyResultRequestLogsInProgress)
            continue;
        while (
            next < sent.size()
            && (sent.at(next).number != frame.messageNumber || sent.at(next).answer != frame.type))
            ++next;
        require(next < sent.size());
        ++next;
        // Data of a read: exactly the length given beside it, never more than the line carries.
        if (frame.type == VyResultRead || frame.type == VyResultReadBlocks
            || frame.type == VyResultCommandReturnData) {
            require(frame.parameters.size() == 5);
            const QByteArray &bytes = frame.parameters.at(4).bytes;
            require(frame.parameters.at(3).number == bytes.size());
            require(bytes.size()
                    <= (frame.type == VyResultReadBlocks ? MaxBlockBytes : KelComms::MaxData));
            require(frame.parameters.at(0).number == 1 || bytes.isEmpty());
        }
    }

    // Nothing beyond the transport's limits reached the line.
    for (const ReplyScript::Exchange &e : g_script->exchanges()) {
        require(e.request.checksumOk);
        if (SimFrame::isBlockReadCommand(e.request.command))
            require(e.request.length <= KelComms::MaxBlocks);
        else if (ReplyScript::isRead(e.request))
            require(e.request.length <= KelComms::MaxData);
        else
            require(e.request.data.size() == e.request.length
                    && e.request.length <= KelComms::MaxData);
    }

    // The chat the messages showed: cleared so that the dialog does not grow from input to input.
    if (auto *chat = g_dialog->findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit")))
        chat->clear();
    return 0;
}
