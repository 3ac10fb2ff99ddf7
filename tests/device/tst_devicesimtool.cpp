// The simulator's command-line program: it prints its port, answers there as the scenario says,
// and ends cleanly on a termination signal.

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

class tst_DeviceSimTool : public QObject
{
    Q_OBJECT

private slots:
    void scenarios_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("identifyReply");
        // Each scenario file must answer the identify request with exactly this byte string.
        // Colour rigs reply with 13 bytes and mono rigs with 12.
        QTest::newRow("colour rig") << QStringLiteral("colour-rig.scn")
                                    << QByteArray::fromHex("AC4B656CB80C00000002030358");
        QTest::newRow("mono rig") << QStringLiteral("mono-rig.scn")
                                  << QByteArray::fromHex("AC4B656CB800000000010255");
        QTest::newRow("line cut") << QStringLiteral("colour-line-cut.scn")
                                  << QByteArray::fromHex("AC4B656CB80C00000002030358");
        QTest::newRow("mono ring") << QStringLiteral("mono-v1-ring.scn")
                                   << QByteArray::fromHex("AC4B656CB800000000010255");
        QTest::newRow("colour break") << QStringLiteral("colour-v1-break.scn")
                                      << QByteArray::fromHex("AC4B656CB80C00000002030358");
        QTest::newRow("upload rig") << QStringLiteral("upload-rig.scn")
                                    << QByteArray::fromHex("AC4B656CB80C00000002030358");
        QTest::newRow("scripts/run's rig") << QStringLiteral("simulated-rebreather.scn")
                                           << QByteArray::fromHex("AC4B656CB80C00000002030358");
    }
    void scenarios()
    {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, identifyReply);
        QProcess tool;
        // The tool and the scenario directory come from compile-time macros. The scenario path is
        // the tool's only argument.
        tool.start(QStringLiteral(VY_DEVICESIM_TOOL),
                   {QStringLiteral(VY_DEVICESIM_SCENARIOS "/") + scenario});
        QVERIFY(tool.waitForStarted());
        // The tool's first output line is the pseudo-terminal path it serves.
        QVERIFY(tool.waitForReadyRead(30000));
        const QString path = QString::fromLocal8Bit(tool.readLine()).trimmed();
        QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));

        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        // Raw mode stops the terminal driver from translating, echoing or line-buffering the
        // binary frames.
        termios tio {};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        const QByteArray identify = QByteArray::fromHex("AC4B656CB80C000000005A");
        QCOMPARE(::write(fd, identify.constData(), size_t(identify.size())),
                 ssize_t(identify.size()));
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        // Polls in 50 ms steps until the reply is as long as expected or 20 s have passed. A short
        // reply then fails the comparison below rather than hanging.
        while (reply.size() < identifyReply.size() && clock.elapsed() < 20000) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[64];
                const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                if (n > 0)
                    reply.append(buffer, int(n));
            }
        }
        ::close(fd);
        QCOMPARE(reply.toHex(' '), identifyReply.toHex(' '));

        ::kill(pid_t(tool.processId()), SIGTERM);
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
    }

    void badScenarioIsReported()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("bridge usb-handset 1\nwarp 9\n");
        file.close();
        QProcess tool;
        tool.start(QStringLiteral(VY_DEVICESIM_TOOL), {file.fileName()});
        QVERIFY(tool.waitForFinished(20000));
        // Exit code 2 marks a rejected scenario. The message is checked on standard error.
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(tool.readAllStandardError().contains("line 2: unknown directive warp"));
    }
};

QTEST_GUILESS_MAIN(tst_DeviceSimTool)
#include "tst_devicesimtool.moc"
