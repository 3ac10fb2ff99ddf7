// How long the session's window takes to show chat from the server, from the received messages to
// the message area drawn: plain and raw messages of one line, up to the largest frame the session
// accepts, and raw pieces of 1 KiB that add up to as much (a stream meant to continue one line).
// The text editor lays out a line as a whole, so one long line costs far more than its size
// suggests.
//
// Target: at most 4 ms per KiB of chat, a quarter of the 16.7 ms of one screen frame at 60 Hz.
//
//   bench_remotesupportchat [largest message in bytes]

#include "tests/session/remotesupportrig.h"
#include "tests/session/sessionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <vector>

using namespace SupportRig;

namespace {

constexpr double TargetMsPerKiB = 4;
constexpr int RawPieceBytes = 1024;
// Room the frame needs besides the text.
constexpr int FrameOverhead = 128;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

OskMessage chatMessage(const QByteArray &text, bool raw)
{
    OskMessage message;
    if (!message.fromByteArray(
            FakeSupportServer::request(VyText, 1).text(text).boolean(raw).frame()))
        qFatal("the chat frame did not read");
    return message;
}

// Shows the messages in a fresh window and returns the milliseconds until it has drawn them.
double showMilliseconds(const std::vector<OskMessage> &messages)
{
    RemoteSupportDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    QWidget *area = widget<QPlainTextEdit>(&dialog, "messagesEdit")->viewport();
    QElapsedTimer timer;
    timer.start();
    for (const OskMessage &message : messages)
        dialog.processMessage(message);
    QCoreApplication::sendPostedEvents();
    area->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SessionRig::prepareApplication();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    LookupResponder lookup;
    if (!lookup.start() || !pointAtLoopback(lookup)) {
        out << "chat: the lookup stand-in did not start\n";
        return 1;
    }

    const int largest
        = argc > 1 ? QByteArray(argv[1]).toInt() : int(OskMessage::MaxFrameLength) - FrameOverhead;
    double worstMsPerKiB = 0;
    const auto report = [&](const QByteArray &name, double ms, qint64 bytes) {
        const double perKiB = ms / (double(bytes) / 1024);
        worstMsPerKiB = qMax(worstMsPerKiB, perKiB);
        out << "chat_" << name << "_ms: " << ms << "\n";
        out << "chat_" << name << "_ms_per_kib: " << perKiB << "\n";
    };
    std::vector<int> sizes;
    for (int size = 16 * 1024; size < largest; size *= 4)
        sizes.push_back(size);
    sizes.push_back(largest);
    for (const int size : sizes) {
        const QByteArray text(size, 'w');
        const QByteArray kib = QByteArray::number(size / 1024) + "kib";
        report("plain_" + kib, showMilliseconds({chatMessage(text, false)}), size);
        report("raw_" + kib, showMilliseconds({chatMessage(text, true)}), size);
        std::vector<OskMessage> pieces;
        for (int i = 0; i < size / RawPieceBytes; ++i)
            pieces.push_back(chatMessage(QByteArray(RawPieceBytes, 'p'), true));
        report("raw_pieces_" + kib, showMilliseconds(pieces), size);
    }
    out << "chat_target_ms_per_kib: " << TargetMsPerKiB << "\n";
    out << "load_average: " << loadAverage() << "\n";
    if (worstMsPerKiB > TargetMsPerKiB)
        out << "chat: above the target of " << TargetMsPerKiB << " ms per KiB\n";
    return worstMsPerKiB <= TargetMsPerKiB ? 0 : 1;
}
