// vy-supportserver: a support server on a loopback address, for trying a remote-support session
// by hand against the simulated rebreather. It also answers the session's public-address lookup
// on 127.0.0.1. Requests are typed on standard input, one per line (numbers in hex unless said
// otherwise); every frame the session sends is printed as it arrives.
//
//   vy-supportserver [--host 127.0.0.N] (N >= 2; 127.0.0.2 by default)

#include "tests/support/supportserver/fakesupportserver.h"
#include "tests/support/supportserver/lookupresponder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <iterator>

namespace {

// Printed at start-up, and again after an empty line, an unknown verb or a request whose fields do
// not parse.
const char Usage[] = "requests (device, memory and address in hex):\n"
                     "  text WORDS | raw WORDS          chat (raw: inserted as it is)\n"
                     "  command DEV CMD | data DEV CMD  device command (data: with returned data)\n"
                     "  read DEV MEM ADDR LEN           read LEN (decimal) bytes\n"
                     "  blocks DEV MEM ADDR COUNT       read COUNT (decimal) blocks of 64 bytes\n"
                     "  write DEV MEM ADDR HEXDATA | verify DEV MEM ADDR HEXDATA\n"
                     "  present DEV | port | logs [0|1] | link STAFFID | unlink | detail on|off\n"
                     "  drop                            close the session's connection\n"
                     "  quit\n";

// Pairs a received frame's type number with the name printed for it.
struct TypeName
{
    int type;
    const char *name;
};

// Frame types missing from this table are printed by number, e.g. 21 as "type 21".
const TypeName TypeNames[] = {
    {0, "join"},          {2, "text"},           {10, "command result"},
    {11, "data result"},  {12, "read result"},   {13, "blocks result"},
    {14, "write result"}, {15, "verify result"}, {16, "present result"},
    {20, "port details"}, {26, "log files"},     {27, "log files in progress"},
};

QString typeName(int type)
{
    for (const TypeName &entry : TypeNames) {
        if (entry.type == type)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("type %1").arg(type);
}

// Text is quoted as Latin-1. Bytes are shown as spaced hex up to 64 bytes and as a count above
// that, e.g. 100 bytes gives "100 bytes". Booleans are shown as true or false, and every other tag
// as its number.
QString describe(const OskFrameCodec::Parameter &parameter)
{
    switch (parameter.tag) {
    case OskFrameCodec::TagText:
        return QLatin1Char('"') + QString::fromLatin1(parameter.bytes) + QLatin1Char('"');
    case OskFrameCodec::TagBytes:
        return parameter.bytes.size() <= 64
            ? QString::fromLatin1(parameter.bytes.toHex(' '))
            : QStringLiteral("%1 bytes").arg(parameter.bytes.size());
    case OskFrameCodec::TagBool:
        return parameter.number ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::number(parameter.number);
    }
}

// Reads words[index] as hex and ANDs its success into *ok, so several fields can be read before
// one check. Once a field fails, *ok stays false. A missing word is an empty string, which fails,
// e.g. "present" with no device.
quint32 hex(const QStringList &words, int index, bool *ok)
{
    bool valid = false;
    const quint32 value = words.value(index).toUInt(&valid, 16);
    *ok = *ok && valid;
    return value;
}

// Connects the server's signals and standard input to the terminal: frames and connection changes
// are printed, and typed lines become requests.
class Console : public QObject
{
public:
    explicit Console(FakeSupportServer &server) : m_server(server), m_out(stdout)
    {
        // Each arriving frame is printed from the last entry of the server's received list.
        connect(&server, &FakeSupportServer::frameReceived, this, [this] { printLast(); });
        connect(&server, &FakeSupportServer::clientChanged, this, [this] {
            m_out << (m_server.hasClient() ? "session connected" : "session gone") << Qt::endl;
        });
        // The notifier lets the event loop call readLine when standard input has data instead of
        // blocking in fgets. Parenting it to the console deletes it with the console.
        auto *input = new QSocketNotifier(fileno(stdin), QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this] { readLine(); });
    }

private:
    void printLast()
    {
        const FakeSupportServer::Received entry = m_server.received().last();
        // Frames that could not be decoded show the decoder's error and no parameters.
        if (!entry.decoded) {
            m_out << "unreadable frame: " << entry.error << Qt::endl;
            return;
        }
        QStringList values;
        for (const OskFrameCodec::Parameter &parameter : entry.frame.parameters)
            values.append(describe(parameter));
        m_out << "<- " << typeName(entry.frame.type) << " #" << entry.frame.messageNumber << ": "
              << values.join(QLatin1String(", ")) << Qt::endl;
    }

    void readLine()
    {
        char line[4096];
        // End of input or a read error quits the application, e.g. Ctrl-D or the end of a piped
        // file.
        if (!std::fgets(line, int(std::size(line)), stdin)) {
            QCoreApplication::quit();
            return;
        }
        // simplified() trims the trailing newline and collapses runs of blanks, e.g. "  read 1  2
        // 3 10\n" gives five words.
        const QStringList words
            = QString::fromLocal8Bit(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || !handle(words))
            m_out << Usage << Qt::flush;
    }

    bool handle(const QStringList &words)
    {
        const QString verb = words.first();
        const QString rest = words.mid(1).join(QLatin1Char(' '));
        // The message number rises for every non-empty line, including quit, drop and requests
        // that fail to parse. Numbers on sent requests can therefore skip; the first line gets 1.
        const quint32 number = ++m_number;
        bool ok = true;
        if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
            return true;
        }
        if (verb == QLatin1String("drop")) {
            m_server.closeClient();
            return true;
        }
        // The chat text is the rest of the line joined with single spaces, converted to Latin-1.
        // The trailing boolean is true only for raw.
        if (verb == QLatin1String("text") || verb == QLatin1String("raw")) {
            m_server.send(FakeSupportServer::request(2, number)
                              .text(rest.toLatin1())
                              .boolean(verb == QLatin1String("raw")));
            return true;
        }
        if (verb == QLatin1String("command") || verb == QLatin1String("data")) {
            // Request type 3 is a plain device command; type 4 also asks for returned data.
            const int type = verb == QLatin1String("command") ? 3 : 4;
            const quint32 device = hex(words, 1, &ok), command = hex(words, 2, &ok);
            if (ok)
                m_server.send(FakeSupportServer::request(type, number)
                                  .int32(qint32(device))
                                  .int32(qint32(command)));
            return ok;
        }
        if (verb == QLatin1String("read") || verb == QLatin1String("blocks")) {
            const quint32 device = hex(words, 1, &ok), memory = hex(words, 2, &ok),
                          address = hex(words, 3, &ok);
            // LEN and COUNT are read as decimal, unlike the hex device, memory and address fields.
            const int length = words.value(4).toInt(&ok);
            if (ok)
                m_server.send(
                    FakeSupportServer::request(verb == QLatin1String("read") ? 5 : 6, number)
                        .int32(qint32(device))
                        .int32(qint32(memory))
                        .uint32(address)
                        .int32(length));
            return ok;
        }
        if (verb == QLatin1String("write") || verb == QLatin1String("verify")) {
            const quint32 device = hex(words, 1, &ok), memory = hex(words, 2, &ok),
                          address = hex(words, 3, &ok);
            // The length sent is the decoded byte count, e.g. "write 1 2 100 0a0b" sends length 2
            // and bytes 0A 0B. Data that decodes to nothing is rejected.
            const QByteArray data = QByteArray::fromHex(words.value(4).toLatin1());
            if (ok && !data.isEmpty())
                m_server.send(
                    FakeSupportServer::request(verb == QLatin1String("write") ? 7 : 8, number)
                        .int32(qint32(device))
                        .int32(qint32(memory))
                        .uint32(address)
                        .int32(int(data.size()))
                        .bytes(data));
            return ok && !data.isEmpty();
        }
        if (verb == QLatin1String("present")) {
            const quint32 device = hex(words, 1, &ok);
            if (ok)
                m_server.send(FakeSupportServer::request(9, number).int32(qint32(device)));
            return ok;
        }
        if (verb == QLatin1String("port")) {
            m_server.send(FakeSupportServer::request(19, number));
            return true;
        }
        if (verb == QLatin1String("logs")) {
            // A missing or non-numeric argument converts to 0.
            m_server.send(FakeSupportServer::request(25, number).int32(words.value(1).toInt()));
            return true;
        }
        // Type 24 carries true and a decimal staff ID for link, and only false for unlink.
        if (verb == QLatin1String("link") || verb == QLatin1String("unlink")) {
            auto request = FakeSupportServer::request(24, number);
            request.boolean(verb == QLatin1String("link"));
            if (verb == QLatin1String("link"))
                request.int32(words.value(1).toInt());
            m_server.send(request);
            return true;
        }
        if (verb == QLatin1String("detail")) {
            // Only the exact word "on" sends true; anything else, or nothing, sends false.
            m_server.send(FakeSupportServer::request(28, number)
                              .boolean(words.value(1) == QLatin1String("on")));
            return true;
        }
        // An unknown verb makes readLine print the usage.
        return false;
    }

    // The server is declared in main before the console, so it outlives the console's connections.
    FakeSupportServer &m_server;
    QTextStream m_out;
    // The last message number given to a request; it is never reset.
    quint32 m_number = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A support server on a loopback address."));
    parser.addHelpOption();
    const QCommandLineOption host(
        QStringLiteral("host"), QStringLiteral("Loopback address to serve on (127.0.0.N, N >= 2)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    parser.addOption(host);
    parser.process(app);

    QTextStream err(stderr);
    const QHostAddress address(parser.value(host));
    FakeSupportServer server;
    // A listen failure exits with status 1 before the lookup responder is started.
    if (!server.listen(address)) {
        err << "vy-supportserver: cannot serve on " << parser.value(host)
            << ":6308 (a free loopback address other than 127.0.0.1 is needed)" << Qt::endl;
        return 1;
    }
    LookupResponder lookup;
    if (!lookup.start()) {
        err << "vy-supportserver: cannot answer the address lookup" << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "server: " << server.address().toString() << ':' << server.port() << Qt::endl;
    out << "lookup: " << lookup.url().toString() << Qt::endl;
    out << Usage << Qt::flush;
    // The console is created only after both listeners are up and the usage is printed, so typed
    // requests have somewhere to go. exec() runs until readLine calls quit().
    Console console(server);
    return app.exec();
}
