// The simulated rebreather itself, driven through plain POSIX calls on its pseudo-terminal and
// checked against frames written out by hand here, so that the simulator does not vouch for
// itself.

#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/devicesim/simscenario.h"
#include "tests/support/hangbound.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A frame with its checksum, from the bytes before it.
QByteArray withChecksum(QByteArray bytes)
{
    unsigned char sum = 0;
    for (char c : qAsConst(bytes))
        sum ^= static_cast<unsigned char>(c);
    bytes.append(char(sum));
    return bytes;
}

QByteArray frame(std::initializer_list<int> body)
{
    QByteArray bytes("\xAC"
                     "Kel");
    for (int b : body)
        bytes.append(char(b));
    return withChecksum(bytes);
}

// The program's end of the line, opened the plain way.
class RawPort
{
public:
    explicit RawPort(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios tio {};
            ::tcgetattr(m_fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~RawPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Sends without judging: false when the line took nothing (it has been cut).
    bool trySend(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }
    // Collects bytes until `count` arrived or `ms` passed. The default only bounds a reply that
    // never comes; a wait that expects nothing names its own, short time.
    QByteArray receive(int count, int ms = 10000)
    {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < count && clock.elapsed() < ms) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
                if (n > 0)
                    out.append(buffer, int(n));
            }
        }
        return out;
    }
    QByteArray transact(const QByteArray &request, int replySize, int ms = 10000)
    {
        send(request);
        return receive(replySize, ms);
    }

private:
    int m_fd = -1;
};

} // namespace

class tst_DeviceSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_sim = std::make_unique<DeviceSimulator>();
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
        m_port = std::make_unique<RawPort>(m_sim->portPath());
        QVERIFY(m_port->isOpen());
    }
    void cleanup()
    {
        m_port.reset();
        m_sim.reset();
    }

    void answersCommands_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("presence of C1")
            << frame({0xB2, 0, 0, 0, 0, 0}) << frame({0xB2, 0, 0, 0, 0, 1, 0});
        QTest::newRow("presence of an absent CO2 sensor")
            << frame({0xB6, 0, 0, 0, 0, 0}) << frame({0xB8, 0, 0, 0, 0, 1, 16});
        QTest::newRow("presence of the Bridge")
            << frame({0xB8, 0, 0, 0, 0, 0}) << frame({0xB8, 0, 0, 0, 0, 1, 0});
        QTest::newRow("identify a USB handset")
            << frame({0xB8, 12, 0, 0, 0, 0}) << frame({0xB8, 12, 0, 0, 0, 2, 3, 1});
        QTest::newRow("unwritten EEPROM reads erased")
            << frame({0xB2, 3, 0, 0, 0x40, 2}) << frame({0xB2, 3, 0, 0, 0x40, 2, 0xFF, 0xFF});
        QTest::newRow("read past the controller's EEPROM")
            << frame({0xB2, 3, 0, 0, 0xFF, 2}) << frame({0xB2, 0, 0, 0, 0xFF, 1, 128});
        QTest::newRow("read of length 0")
            << frame({0xB2, 3, 0, 0, 0, 0}) << frame({0xB8, 0, 0, 0, 0, 1, 4});
        QTest::newRow("read of length 65")
            << frame({0xB2, 3, 0, 0, 0, 65}) << frame({0xB8, 0, 0, 0, 0, 1, 4});
        QTest::newRow("unknown command")
            << frame({0xB2, 30, 0, 0, 0, 0}) << frame({0xB8, 0, 0, 0, 0, 1, 2});
        QTest::newRow("write to RAM")
            << frame({0xB2, 6, 0, 0, 0x10, 1, 0x5A}) << frame({0xB2, 0, 0, 0, 0x10, 1, 0});
        QTest::newRow("write to a mono display's missing profile memory")
            << frame({0xB0, 14, 0, 0, 0, 1, 0x5A}) << frame({0xB8, 0, 0, 0, 0, 1, 16});
        QByteArray badChecksum = frame({0xB2, 0, 0, 0, 0, 0});
        badChecksum[10] = char(badChecksum.at(10) ^ 0x01);
        QTest::newRow("bad checksum") << badChecksum << frame({0xB8, 0, 0, 0, 0, 1, 1});
        // Address bit 24 rides in the command (0x40); the reply repeats the command byte.
        QTest::newRow("profile read at 0x1000000")
            << frame({0xBC, 13 | 0x40, 0, 0, 0, 1}) << frame({0xBC, 13 | 0x40, 0, 0, 0, 1, 0xFF});
    }
    void answersCommands()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QCOMPARE(m_port->transact(request, reply.size()).toHex(' '), reply.toHex(' '));
        QCOMPARE(m_sim->recorder().frames(SimRecorder::In).value(0), request);
        QCOMPARE(m_sim->recorder().frames(SimRecorder::Out).value(0), reply);
    }

    void bridgeIdentities_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("plain serial")
            << int(SimBus::PlainSerialBridge) << frame({0xB8, 0, 0, 0, 0, 1, 2});
        QTest::newRow("serial") << 0 << frame({0xB8, 12, 0, 0, 0, 2, 0, 9});
        QTest::newRow("Bluetooth Bridge") << 1 << frame({0xB8, 12, 0, 0, 0, 2, 1, 9});
        QTest::newRow("Bluetooth handset") << 2 << frame({0xB8, 12, 0, 0, 0, 2, 2, 9});
        QTest::newRow("USB handset") << 3 << frame({0xB8, 12, 0, 0, 0, 2, 3, 9});
    }
    void bridgeIdentities()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, reply);
        m_sim->setBridgeIdentity(kind, 9);
        QCOMPARE(m_port->transact(frame({0xB8, 12, 0, 0, 0, 0}), reply.size()), reply);
    }

    void memoriesAreSparseAndSeparate()
    {
        const QByteArray serial("12A345678901");
        m_sim->poke(0xBC, SimBus::Profile, 0x1FFFFF4, serial);
        m_sim->poke(0xBC, SimBus::Flash, 0x1080, QByteArray("\x01\x02", 2));
        QCOMPARE(m_sim->peek(0xBC, SimBus::Profile, 0x1FFFFF4, 12), serial);
        QCOMPARE(m_sim->peek(0xBC, SimBus::Eeprom, 0x1080 & 0x3FF, 2), QByteArray(2, '\xFF'));
        QCOMPARE(m_sim->peek(0xB2, SimBus::Flash, 0x1080, 2), QByteArray(2, '\xFF'));
        SimMemory memory;
        memory.write(0x1FFFFFF, QByteArray(1, 'x'));
        memory.write(0, QByteArray(1, 'y'));
        QCOMPARE(memory.pageCount(), 2);

        // 32 blocks of profile memory at address bit 24 | 0xFFF800: its last 2048 bytes.
        const QByteArray reply
            = m_port->transact(frame({0xBC, 29 | 0x40, 0xFF, 0xF8, 0x00, 32}), 2059);
        QCOMPARE(reply.size(), 2059);
        QCOMPARE(reply.mid(10 + 2048 - 12, 12), serial);
        QCOMPARE(reply.at(5), char(29 | 0x40));
        // With bit 25 as well the range ends past the profile memory: refused.
        QCOMPARE(m_port->transact(frame({0xBC, 29 | 0xC0, 0xFF, 0xF8, 0x00, 32}), 12),
                 frame({0xBC, 0, 0xFF, 0xF8, 0x00, 1, 128}));
    }

    void writesLandAndIgnoredRangesDoNot()
    {
        m_sim->ignoreWrites(0xBC, SimBus::Flash, 0x1380, 0x13FF);
        const QByteArray ok = frame({0xBC, 0, 0, 0x13, 0x7F, 1, 0});
        QCOMPARE(m_port->transact(frame({0xBC, 2, 0, 0x13, 0x7F, 1, 0x11}), 12), ok);
        const QByteArray okIgnored = frame({0xBC, 0, 0, 0x13, 0x80, 1, 0});
        QCOMPARE(m_port->transact(frame({0xBC, 2, 0, 0x13, 0x80, 1, 0x22}), 12), okIgnored);
        QCOMPARE(m_sim->peek(0xBC, SimBus::Flash, 0x137F, 2), QByteArray("\x11\xFF", 2));
    }

    void skipsJunkAndDropsStalledFrames()
    {
        // Junk before a frame is skipped; half a frame followed by silence is forgotten.
        m_port->send(QByteArray("\x00\x13\xAC\x00", 4) + frame({0xB2, 0, 0, 0, 0, 0}));
        QCOMPARE(m_port->receive(12), frame({0xB2, 0, 0, 0, 0, 1, 0}));
        m_port->send(frame({0xB2, 0, 0, 0, 0, 0}).left(7));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->stalledFramesDropped(), 1, 10000);
        QCOMPARE(m_port->transact(frame({0xB4, 0, 0, 0, 0, 0}), 12),
                 frame({0xB4, 0, 0, 0, 0, 1, 0}));
        QCOMPARE(m_sim->requestsReceived(), 2);
    }

    void faultPlan_data()
    {
        QTest::addColumn<SimFault>("fault");
        QTest::addColumn<QByteArray>("firstReply");

        const QByteArray good = frame({0xB2, 3, 0, 0, 0, 1, 0xFF});
        QByteArray badSum = good;
        badSum[11] = char(badSum.at(11) ^ 0xFF);
        QByteArray badHeader = good;
        badHeader[1] = 'X';
        QTest::newRow("drop") << SimFault::drop(1) << QByteArray();
        QTest::newRow("corrupt checksum")
            << SimFault::make(SimFault::CorruptChecksum, 1, 0) << badSum;
        QTest::newRow("corrupt header")
            << SimFault::make(SimFault::CorruptHeader, 1, 0) << badHeader;
        QTest::newRow("truncate") << SimFault::make(SimFault::Truncate, 1, 5) << good.left(5);
        QTest::newRow("different address")
            << SimFault::make(SimFault::Different, 1, 0) << frame({0xB2, 3, 0, 0, 1, 1, 0xFF});
        QTest::newRow("status override")
            << SimFault::make(SimFault::OverrideStatus, 1, 32) << frame({0xB2, 0, 0, 0, 0, 1, 32});
        QTest::newRow("short data")
            << SimFault::make(SimFault::ShortData, 1, 0) << frame({0xB2, 3, 0, 0, 0, 0});
        QTest::newRow("other device untouched") << SimFault::drop(1).onDevice(0xB4) << good;
    }
    void faultPlan()
    {
        QFETCH(SimFault, fault);
        QFETCH(QByteArray, firstReply);
        m_sim->addFault(fault);
        const QByteArray request = frame({0xB2, 3, 0, 0, 0, 1});
        // A reply is waited for until it is whole; a dropped one for a short while (were it only
        // late, the next request would get it).
        if (firstReply.isEmpty())
            QCOMPARE(m_port->transact(request, 12, 300), firstReply);
        else
            QCOMPARE(m_port->transact(request, int(firstReply.size())), firstReply);
        // The fault is used up: the next request is answered properly.
        QCOMPARE(m_port->transact(request, 12), frame({0xB2, 3, 0, 0, 0, 1, 0xFF}));
    }

    void staleReplyRepeatsThePreviousOne()
    {
        const QByteArray first = frame({0xB2, 0, 0, 0, 0, 1, 0});
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12), first);
        m_sim->addFault(SimFault::make(SimFault::Stale, 1, 0));
        QCOMPARE(m_port->transact(frame({0xB2, 3, 0, 0, 0, 1}), 12), first);
    }

    void delayAndSkip()
    {
        m_sim->addFault(SimFault::delay(300, 1).after(1));
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12).size(), 12);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12, 5000).size(), 12);
        QVERIFY(clock.elapsed() >= 290);
        // When each reply was due, as the simulator planned it: the first at once, the second
        // held back (the machine's load cannot change these).
        const QList<SimRecorder::Entry> entries = m_sim->recorder().entries();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[1].atMicroseconds - entries[0].atMicroseconds, 0);
        QCOMPARE(entries[3].atMicroseconds - entries[2].atMicroseconds, 300000);
    }

    // A paced line carries the request and then the reply at the line rate: the reply starts
    // when the request has arrived, and its last byte leaves no earlier than its line time later.
    void pacedReplyIsReleasedWhenDue()
    {
        m_sim->setLink(SimLinkProfile::lineRate());
        const QByteArray request = frame({0xB2, 3, 0, 0, 0, 64});
        QCOMPARE(m_port->transact(request, 75, 5000).size(), 75);
        // The release is noted just after the last byte was written.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->recorder().entries().value(1).releasedMicroseconds >= 0,
                                 HangBoundMs);
        const QList<SimRecorder::Entry> entries = m_sim->recorder().entries();
        QCOMPARE(entries.size(), 2);
        // Rounded up: a byte is not on the line before the whole of its line time has passed.
        const auto lineUs = [](const QByteArray &bytes) {
            return (std::int64_t(bytes.size()) * 1000000 + SimLinkProfile::LineBytesPerSecond - 1)
                / SimLinkProfile::LineBytesPerSecond;
        };
        const SimRecorder::Entry &in = entries.at(0);
        const SimRecorder::Entry &out = entries.at(1);
        QCOMPARE(in.releasedMicroseconds, std::int64_t(-1));
        QVERIFY(out.atMicroseconds >= in.atMicroseconds);
        QVERIFY(out.atMicroseconds <= in.atMicroseconds + lineUs(in.bytes));
        QVERIFY2(out.releasedMicroseconds >= out.atMicroseconds + lineUs(out.bytes),
                 qPrintable(QString::number(out.releasedMicroseconds - out.atMicroseconds)));
    }

    void seededProbabilityRepeats()
    {
        // The same seed drops the same requests. Each request is followed by a read that is never
        // dropped: its reply comes after the request's, if any, so no wait decides what was lost.
        const QByteArray status = frame({0xB2, 0, 0, 0, 0, 1, 0});
        const QByteArray read = frame({0xB2, 3, 0, 0, 0, 4});
        constexpr int ReadReply = 11 + 4;
        QList<bool> runs[2];
        for (QList<bool> &answered : runs) {
            m_sim->clearFaults();
            m_sim->seedFaults(42);
            m_sim->addFault(SimFault::drop(-1).onCommand(0).withProbability(0.5));
            for (int i = 0; i < 16; ++i) {
                m_port->send(frame({0xB2, 0, 0, 0, 0, 0}));
                m_port->send(read);
                QByteArray got = m_port->receive(ReadReply, 10000);
                const bool replied = got.startsWith(status);
                if (replied)
                    got += m_port->receive(status.size() + ReadReply - int(got.size()), 10000);
                QCOMPARE(got.size(), replied ? status.size() + ReadReply : ReadReply);
                answered.append(replied);
            }
        }
        QCOMPARE(runs[0], runs[1]);
        QVERIFY(runs[0].contains(true));
        QVERIFY(runs[0].contains(false));
    }

    void lostBridgeAnswersNothing()
    {
        m_sim->setBridgeLost(true);
        QVERIFY(m_port->transact(frame({0xB8, 0, 0, 0, 0, 0}), 12, 200).isEmpty());
        m_sim->setBridgeLost(false);
        QCOMPARE(m_port->transact(frame({0xB8, 0, 0, 0, 0, 0}), 12).size(), 12);
    }

    void byteFragmentsArriveWhole()
    {
        m_sim->setLink(SimLinkProfile::byteFragments());
        const QByteArray reply = m_port->transact(frame({0xBC, 17, 0, 0, 0, 1}), 75);
        QCOMPARE(reply,
                 frame({0xBC, 17, 0, 0, 0, 1}).left(10) + QByteArray(64, '\xFF')
                     + QByteArray(1,
                                  char(SimFrame::checksumOf((frame({0xBC, 17, 0, 0, 0, 1}).left(10)
                                                             + QByteArray(64, '\xFF'))
                                                                .constData(),
                                                            74))));
    }

    void disconnectHangsUp()
    {
        m_sim->disconnectAfter(1);
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12).size(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        QVERIFY(!QFileInfo::exists(m_sim->portPath()));
    }

    // A program held up elsewhere (a loaded machine) reads the last reply well after it was
    // sent: it still gets it whole, and then the line goes.
    void hangUpWaitsForALateReader()
    {
        m_sim->disconnectAfter(1);
        m_port->send(frame({0xB2, 0, 0, 0, 0, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->recorder().entries().value(1).releasedMicroseconds >= 0,
                                 HangBoundMs);
        // Late: the simulator's grace time is over and it still finds the reply unread.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->hangUpsHeldForReader() > 0, HangBoundMs);
        QVERIFY(!m_sim->isDisconnected());
        QCOMPARE(m_port->receive(12), frame({0xB2, 0, 0, 0, 0, 1, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        QVERIFY(!QFileInfo::exists(m_sim->portPath()));
    }

    // A program that keeps asking does not hold the hang-up off: past the mark nothing is
    // answered, and the line goes.
    void disconnectDoesNotWaitForQuiet()
    {
        m_sim->disconnectAfter(2);
        QByteArray replies;
        QElapsedTimer clock;
        clock.start();
        while (!m_sim->isDisconnected() && clock.elapsed() < 20000) {
            // The cut can come between the check and the write: a refused write must be the cut.
            if (!m_port->trySend(frame({0xB2, 0, 0, 0, 0, 0}))) {
                QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
                break;
            }
            replies += m_port->receive(12, 10);
        }
        QVERIFY(m_sim->isDisconnected());
        QCOMPARE(m_sim->recorder().count(SimRecorder::Out), 2);
        QCOMPARE(replies, frame({0xB2, 0, 0, 0, 0, 1, 0}).repeated(2));
    }

    // The line cut in the middle of a reply: the program gets the first bytes, then nothing,
    // and the port goes.
    void hangUpMidReply_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("replySize");
        QTest::addColumn<int>("cutAfter");
        QTest::newRow("read") << frame({0xB2, 3, 0, 0, 0, 40}) << 3 << 51 << 20;
        QTest::newRow("block read") << frame({0xBC, 29, 0, 0, 0, 32}) << 29 << 2059 << 700;
        QTest::newRow("before the first byte") << frame({0xBC, 29, 0, 0, 0, 32}) << 29 << 2059 << 0;
    }
    void hangUpMidReply()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, command);
        QFETCH(int, replySize);
        QFETCH(int, cutAfter);
        // The first request of that kind goes through whole, the second is cut.
        m_sim->addFault(SimFault::hangUp(cutAfter).onCommand(command).after(1));
        QCOMPARE(m_port->transact(request, replySize).size(), replySize);
        QCOMPARE(m_port->transact(request, replySize, 2000).size(), cutAfter);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        QVERIFY(!QFileInfo::exists(m_sim->portPath()));
        // The rest of the reply never comes.
        QCOMPARE(m_port->receive(1, 100), QByteArray());
    }

    // A cut aimed at one address: after a reply cut short the unit holds the write, after a cut
    // as the request arrives it does not; writes elsewhere pass.
    void hangUpAtAWrite_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("reply cut")
            << QStringLiteral("fault hang-up address=0x10 command=4") << QByteArray::fromHex("22");
        QTest::newRow("request unseen")
            << QStringLiteral("fault hang-up-unseen address=0x10 command=4")
            << QByteArray::fromHex("ff");
    }
    void hangUpAtAWrite()
    {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, held);
        QString error;
        QVERIFY2(SimScenario::applyText(scenario, *m_sim, &error), qPrintable(error));
        QCOMPARE(m_port->transact(frame({0xB2, 4, 0, 0, 0x0F, 1, 0x11}), 12),
                 frame({0xB2, 0, 0, 0, 0x0F, 1, 0}));
        QCOMPARE(m_port->transact(frame({0xB2, 4, 0, 0, 0x10, 1, 0x22}), 12, 300), QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        QCOMPARE(m_sim->peek(0xB2, SimBus::Eeprom, 0x0F, 2).toHex(),
                 (QByteArray::fromHex("11") + held).toHex());
    }

    void hangUpFromAScenario()
    {
        QString error;
        QVERIFY2(SimScenario::applyText(QStringLiteral("fault hang-up value=5 device=B2 command=0"),
                                        *m_sim, &error),
                 qPrintable(error));
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12, 2000),
                 frame({0xB2, 0, 0, 0, 0, 1, 0}).left(5));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
    }

    void disconnectNowCutsAtOnce()
    {
        // A reply held back does not hold the hang-up off. It is held far past the wait below, so
        // a hang-up that waited for it would fail the wait. Stopping the simulator drops it.
        m_sim->addFault(SimFault::delay(HangBound::BeyondEveryBoundMs, 1));
        m_port->send(frame({0xB2, 0, 0, 0, 0, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->requestsReceived(), 1, HangBoundMs);
        m_sim->disconnectNow();
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        QCOMPARE(m_port->receive(1, 100), QByteArray());
    }

    // A restarted simulator is a new line: the hang-up planned for the old one is gone.
    void restartForgetsTheHangUp()
    {
        m_sim->disconnectAfter(1);
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12).size(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->isDisconnected(), HangBoundMs);
        m_port.reset();
        m_sim->stop();
        QVERIFY(m_sim->start());
        QVERIFY(!m_sim->isDisconnected());
        m_port = std::make_unique<RawPort>(m_sim->portPath());
        QVERIFY(m_port->isOpen());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12),
                     frame({0xB2, 0, 0, 0, 0, 1, 0}));
        // Quiet for longer than a hang-up waits for the last reply to be read: still there.
        QTest::qWait(300);
        QVERIFY(!m_sim->isDisconnected());
        QVERIFY(QFileInfo::exists(m_sim->portPath()));
        QCOMPARE(m_port->transact(frame({0xB2, 0, 0, 0, 0, 0}), 12).size(), 12);
    }

    void symlinkFollowsTheSimulator()
    {
        const QString link = QDir::temp().filePath(
            QStringLiteral("vy-sim-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(m_sim->setSymlink(link));
        QCOMPARE(QFileInfo(link).symLinkTarget(), m_sim->portPath());
        m_port.reset();
        m_sim->stop();
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    void clockKeepsTime()
    {
        // 2024-05-06 is a Monday; the registers are BCD. The clock runs on a time source the
        // test steps, so a slow machine reads the same registers.
        m_sim->withBus([this](SimBus &bus) {
            const std::shared_ptr<std::atomic<qint64>> elapsed = m_elapsedMs;
            bus.setTimeSource([elapsed] {
                return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*elapsed));
            });
            bus.setRtc(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        });
        const QByteArray request = frame({0xA2, 9, 0, 0, 2, 7});
        QByteArray reply = m_port->transact(request, 18);
        QCOMPARE(reply.mid(10, 7).toHex(' '), QByteArray("09 08 07 06 01 05 24"));
        stepClock(1100);
        reply = m_port->transact(request, 18);
        QCOMPARE(reply.mid(10, 1).toHex(), QByteArray("10"));

        // Setting the clock: 23:59:58 on 31 December 2029.
        QCOMPARE(m_port->transact(
                     frame({0xA2, 10, 0, 0, 2, 7, 0x58, 0x59, 0x23, 0x31, 0, 0x12, 0x29}), 12),
                 frame({0xA2, 0, 0, 0, 2, 1, 0}));
        QDateTime now;
        m_sim->withBus([&now](SimBus &bus) { now = bus.rtcNow(); });
        QCOMPARE(now, QDateTime(QDate(2029, 12, 31), QTime(23, 59, 58)));
        stepClock(2500);
        QCOMPARE(m_port->transact(request, 18).mid(10, 7).toHex(' '),
                 QByteArray("00 00 00 01 02 01 30"));
    }

    void standardRig_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("display");
        QTest::addColumn<int>("systemInformation");
        QTest::newRow("colour") << int(SimRig::ColourRig) << 0xBC << 0x1080;
        QTest::newRow("mono") << int(SimRig::MonoRig) << 0xB0 << 0x4000;
    }
    void standardRig()
    {
        QFETCH(int, kind);
        QFETCH(int, display);
        QFETCH(int, systemInformation);
        SimUnit unit;
        unit.serialNumber = QStringLiteral("11B222333444");
        SimRig::seedStandard(*m_sim, SimRig::Kind(kind), unit);
        const int other = display == 0xBC ? 0xB0 : 0xBC;
        QCOMPARE(m_port->transact(frame({other, 0, 0, 0, 0, 0}), 12),
                 frame({0xB8, 0, 0, 0, 0, 1, 16}));
        for (int id : {display, 0xB2, 0xB4}) {
            const int info = id == display ? systemInformation : 0x2000;
            const QByteArray block = m_port->transact(
                frame({id, 1, info >> 16, (info >> 8) & 0xFF, info & 0xFF, 64}), 75);
            QCOMPARE(block.mid(10 + 22, 12), QByteArray("11B222333444"));
            QCOMPARE(m_port->transact(frame({id, 1, 0x20, 0, 0, 8}), 19).mid(10, 8).toHex(' '),
                     QByteArray("0e 06 17 01 00 07 00 03"));
            QCOMPARE(m_port->transact(frame({id, 3, 0, 0, 0, 1}), 12).at(10), char(0));
        }
        QVERIFY(m_port->transact(frame({0xA2, 9, 0, 0, 2, 7}), 18).mid(10, 7)
                != QByteArray(7, '\xFF'));
    }

    void scenarioRig()
    {
        QString error;
        QVERIFY(SimScenario::applyText(QStringLiteral("rig colour-v1 10C999888777\n"
                                                      "rtc 2024-05-06T07:08:09\n"),
                                       *m_sim, &error));
        QCOMPARE(m_port->transact(frame({0xBC, 1, 0, 0x10, 0x80, 64}), 75).mid(32, 12),
                 QByteArray("10C999888777"));
        QCOMPARE(m_port->transact(frame({0xBC, 1, 0x20, 0, 0, 8}), 19).mid(15, 3).toHex(),
                 QByteArray("070002"));
        QCOMPARE(m_port->transact(frame({0xA2, 9, 0, 0, 2, 7}), 18).mid(11, 6).toHex(),
                 QByteArray("080706010524"));
    }

    void startAndStopLeaveNothingBehind()
    {
        const auto entries = [](const char *dir) {
            return QDir(QString::fromLatin1(dir))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                .size();
        };
        m_port.reset();
        m_sim.reset();
        const int fds = entries("/proc/self/fd");
        const int threads = entries("/proc/self/task");
        for (int i = 0; i < 20; ++i) {
            DeviceSimulator sim;
            QVERIFY(sim.start());
            RawPort port(sim.portPath());
            QCOMPARE(port.transact(frame({0xB8, 0, 0, 0, 0, 0}), 12).size(), 12);
        }
        QCOMPARE(entries("/proc/self/fd"), fds);
        QCOMPARE(entries("/proc/self/task"), threads);
    }

    void scenario_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("complete") << QStringLiteral(
            "# a colour rig\nbridge bt-bridge 4\ndevices BC B2 A2\n"
            "link immediate latency=0\ntext BC 1 0x1096 12A345678901\n"
            "poke B2 2 0 AA 55\nignore-writes BC 1 0x1380 0x13FF\n"
            "fault drop count=1 device=B2 command=3\nseed 3\n")
                                  << QString();
        QTest::newRow("unknown directive")
            << QStringLiteral("\nbridge usb-handset 1\nfrobnicate\n")
            << QStringLiteral("line 3: unknown directive frobnicate");
        QTest::newRow("bad bridge") << QStringLiteral("bridge modem 1")
                                    << QStringLiteral("line 1: bridge <kind> <version>");
        QTest::newRow("bad byte") << QStringLiteral("poke B2 2 0 1FF")
                                  << QStringLiteral("line 1: bad byte 1FF");
    }
    void scenario()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString message;
        QCOMPARE(SimScenario::applyText(text, *m_sim, &message), error.isEmpty());
        QCOMPARE(message, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(m_port->transact(frame({0xB8, 12, 0, 0, 0, 0}), 13),
                 frame({0xB8, 12, 0, 0, 0, 2, 1, 4}));
        QCOMPARE(m_port->transact(frame({0xB4, 0, 0, 0, 0, 0}), 12),
                 frame({0xB8, 0, 0, 0, 0, 1, 16}));
        QCOMPARE(m_sim->peek(0xBC, 1, 0x1096, 12), QByteArray("12A345678901"));
        QVERIFY(m_port->transact(frame({0xB2, 3, 0, 0, 0, 2}), 13, 200).isEmpty());
        QCOMPARE(m_port->transact(frame({0xB2, 3, 0, 0, 0, 2}), 13),
                 frame({0xB2, 3, 0, 0, 0, 2, 0xAA, 0x55}));
    }

private:
    void stepClock(int ms) { *m_elapsedMs += ms; }

    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<RawPort> m_port;
    std::shared_ptr<std::atomic<qint64>> m_elapsedMs = std::make_shared<std::atomic<qint64>>(0);
};

QTEST_GUILESS_MAIN(tst_DeviceSimulator)
#include "tst_devicesimulator.moc"
