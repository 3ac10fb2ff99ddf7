// Transfer speed of the serial transport against the simulator paced at the real line rate
// (57600 baud, 8N1: 5760 bytes a second each way). The physical ceiling of a transaction is the
// time its request and reply take on the line: 11 + 75 bytes for a 64-byte read, 11 + 2059 bytes
// for a 32-block read. The reference measured in the same run is a bare POSIX client on the same
// simulator, which shows what the line and the simulator allow; the transport should reach at
// least 85 % of the ceiling.

#include "device/kelcomms.h"
#include "tests/support/devicesim/devicesimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double LineBytesPerSecond = 5760.0;
constexpr double Target = 0.85;

double ceiling(int requestBytes, int replyBytes, int payload)
{
    return payload / ((requestBytes + replyBytes) / LineBytesPerSecond);
}

QByteArray request(int command, int length)
{
    QByteArray bytes = QByteArray::fromHex("AC4B656CBC") + QByteArray(1, char(command))
        + QByteArray(3, 0) + QByteArray(1, char(length));
    unsigned char sum = 0;
    for (char c : qAsConst(bytes))
        sum ^= static_cast<unsigned char>(c);
    return bytes + QByteArray(1, char(sum));
}

// Bytes per second of payload for `count` bare transactions.
double rawRate(const QString &path, const QByteArray &frame, int replySize, int payload, int count)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    termios tio {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    for (int i = 0; i < count; ++i) {
        [[maybe_unused]] ssize_t w = ::write(fd, frame.constData(), size_t(frame.size()));
        int got = 0;
        while (got < replySize) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            got += int(n);
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::close(fd);
    return payload * count / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    DeviceSimulator sim;
    QString error;
    if (!sim.start(&error)) {
        out << "simulator: " << error << "\n";
        return 1;
    }
    QSerialPort port;
    KelComms comms(&port);
    bool ok = true;

    // Unpaced: how long one transaction takes the program itself.
    comms.OpenComPort(sim.portPath(), false);
    QElapsedTimer clock;
    clock.start();
    constexpr int Quick = 200;
    for (int i = 0; i < Quick; ++i)
        ok &= comms.IsDevicePresent(0xBC);
    out << "unpaced_presence_ms: " << clock.nsecsElapsed() / 1e6 / Quick << "\n";
    comms.CloseComPort();

    sim.setLink(SimLinkProfile::lineRate());
    struct Case
    {
        const char *name;
        int command;
        int length;
        int replySize;
        int payload;
        int count;
    };
    const Case cases[] = {
        {"read64", 1, 64, 75, 64, 100},
        {"blocks32", 17, 32, 2059, 2048, 12},
    };
    for (const Case &c : cases) {
        const double limit = ceiling(11, c.replySize, c.payload);
        const double reference = rawRate(sim.portPath(), request(c.command, c.length), c.replySize,
                                         c.payload, c.count);
        comms.OpenComPort(sim.portPath(), false);
        QByteArray buffer(2048, 0);
        auto *data = reinterpret_cast<unsigned char *>(buffer.data());
        QList<double> times;
        clock.restart();
        for (int i = 0; i < c.count; ++i) {
            QElapsedTimer one;
            one.start();
            ok &= c.command == 1 ? comms.Read(0xBC, 1, 0, 64, data)
                                 : comms.ReadBlocks(0xBC, 1, 0, 32, data);
            times.append(one.nsecsElapsed() / 1e6);
        }
        const double rate = c.payload * c.count / (clock.nsecsElapsed() / 1e9);
        comms.CloseComPort();
        std::sort(times.begin(), times.end());
        out << c.name << "_ceiling_Bps: " << limit << "\n"
            << c.name << "_reference_Bps: " << reference << "\n"
            << c.name << "_transport_Bps: " << rate << "\n"
            << c.name << "_fraction_of_ceiling: " << rate / limit << "\n"
            << c.name << "_fraction_of_reference: " << rate / reference << "\n"
            << c.name << "_median_ms: " << times.at(times.size() / 2) << "\n";
        if (rate / limit < Target) {
            out << c.name << ": below the target of " << Target << " of the ceiling\n";
            ok = false;
        }
        if (c.command == 17) {
            const double median = times.at(times.size() / 2);
            // 2059 + 11 bytes on the line: 359 ms.
            if (median < 332 || median > 384) {
                out << c.name << ": a 32-block reply should take 357 ms +- 25 ms\n";
                ok = false;
            }
        }
    }
    out.flush();
    return ok ? 0 : 1;
}
