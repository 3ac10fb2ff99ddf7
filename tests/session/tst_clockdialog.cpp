// The clock dialog: the texts of both clocks, and end to end with the device worker against a
// simulated rebreather, the clocks-differ question leading to a synchronisation, and the lost
// Bridge that closes the dialog with its message.

#include "device/rtcregisters.h"
#include "session/clock.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"

#include <QLabel>
#include <QtTest>

using namespace SessionRig;

namespace {

QDateTime simulatorClock(DeviceSimulator &sim)
{
    QDateTime now;
    sim.withBus([&now](SimBus &bus) { now = bus.rtcNow(); });
    return now;
}

QString labelText(QWidget *dialog, const char *name)
{
    return widget<QLabel>(dialog, name)->text();
}

// The date-time the worker last wrote to the unit's clock, from the frames the simulator
// received; invalid while none was written.
QDateTime clockWritten(DeviceSimulator &sim)
{
    QDateTime written;
    for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In)) {
        if (frame.size() >= 10 + RtcRegisters::Count
            && std::uint8_t(frame.at(4)) == RtcRegisters::DeviceId && (frame.at(5) & 0x3F) == 10)
            written = RtcRegisters::decode(
                reinterpret_cast<const unsigned char *>(frame.constData()) + 10, false);
    }
    return written;
}

// Whether the text is that of a date-time from `from` to `to`, to the second.
bool showsTimeBetween(const QString &text, const QDateTime &from, const QDateTime &to)
{
    for (QDateTime t = from; t <= to; t = t.addSecs(1)) {
        if (Clock::clockText(t) == text)
            return true;
    }
    return false;
}

} // namespace

class tst_ClockDialog : public QObject
{
    Q_OBJECT

private:
    // Shows a connection dialog connected to a colour rig whose clock runs `offset` seconds off
    // the computer's clock.
    std::unique_ptr<ConnectDialog> connectTo(DeviceSimulator &sim, qint64 offset)
    {
        seed(sim, QStringLiteral("12A345678901"));
        sim.withBus(
            [offset](SimBus &bus) { bus.setRtc(QDateTime::currentDateTime().addSecs(offset)); });
        if (!sim.start())
            return nullptr;
        setPorts({simulatedPort(QStringLiteral("COM4"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM4"));
        auto dialog = std::make_unique<ConnectDialog>(m_harness.worker);
        dialog->show();
        return dialog;
    }

private slots:
    void initTestCase() { prepareApplication(); }
    void init()
    {
        QSettings().clear();
        QVERIFY(m_harness.start());
    }
    void cleanup()
    {
        const bool stopped = m_harness.stop();
        setPorts({});
        QVERIFY(stopped);
    }

    void displayTime_data()
    {
        QTest::addColumn<int>("deviceOffset"); // seconds; a large value stands for invalid
        QTest::addColumn<QString>("deviceText");
        const QString pcText = QStringLiteral("14 JUNE 2023\n09:05:03");
        QTest::newRow("same second") << 0 << pcText;
        QTest::newRow("one second ahead") << 1 << pcText;
        QTest::newRow("one second behind") << -1 << pcText;
        QTest::newRow("two seconds ahead") << 2 << "14 JUNE 2023\n09:05:05";
        QTest::newRow("two seconds behind") << -2 << "14 JUNE 2023\n09:05:01";
        QTest::newRow("ten minutes ahead") << 600 << "14 JUNE 2023\n09:15:03";
        QTest::newRow("a day behind") << -86400 << "13 JUNE 2023\n09:05:03";
        QTest::newRow("invalid") << INT_MAX << "Invalid Date / Time";
    }
    void displayTime()
    {
        QFETCH(int, deviceOffset);
        QFETCH(QString, deviceText);
        const QDateTime pc(QDate(2023, 6, 14), QTime(9, 5, 3, 400));
        Clock clock;
        clock.setTimeSource([pc] { return pc; });
        clock.DisplayDateTime(deviceOffset == INT_MAX ? QDateTime() : pc.addSecs(deviceOffset));
        QCOMPARE(labelText(&clock, "rbClock"), deviceText);
        QCOMPARE(labelText(&clock, "pcClock"), QStringLiteral("14 JUNE 2023\n09:05:03"));
    }

    // The computer's clock goes on while the device's cannot be read.
    void pcClockRunsWhileDeviceInvalid()
    {
        QDateTime pc(QDate(2024, 1, 9), QTime(23, 59, 59));
        Clock clock;
        clock.setTimeSource([&pc] { return pc; });
        clock.DisplayDateTime(QDateTime());
        pc = pc.addSecs(1);
        clock.DisplayDateTime(QDateTime());
        QCOMPARE(labelText(&clock, "pcClock"), QStringLiteral("10 JANUARY 2024\n00:00:00"));
        QCOMPARE(labelText(&clock, "rbClock"), QStringLiteral("Invalid Date / Time"));
    }

    void geometryKept()
    {
        {
            Clock clock;
            clock.resize(500, 340);
        }
        Clock again;
        QCOMPARE(again.size(), QSize(500, 340));
    }

    // The worker finds the clocks ten minutes apart at connection; YES opens the clock dialog
    // and SYNCHRONISE sets the device clock from the computer's.
    void clocksDifferSynchronise()
    {
        DeviceSimulator sim;
        QDateTime written;
        QDateTime writtenSeen;
        bool showsTheNewTime = false;
        ModalResponder responder;
        // Longer than the last step's waits, while the clock dialog stays on show.
        responder.setTimeout(60000);
        responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("yesBtn"));
        responder.when(QStringLiteral("Clock")).clickButton(QStringLiteral("synchroniseBtn"));
        responder.when(QStringLiteral("Clock")).run([&](QWidget *clock) {
            const bool wrote = QTest::qWaitFor([&] { return clockWritten(sim).isValid(); }, 20000);
            written = clockWritten(sim);
            writtenSeen = QDateTime::currentDateTime();
            // The dialog goes on reading the unit's clock and shows it at the time just set, no
            // earlier than the second written and no later than the computer's clock now.
            const auto showsNewTime = [&] {
                return showsTimeBetween(labelText(clock, "rbClock"), written.addSecs(-1),
                                        QDateTime::currentDateTime().addSecs(1));
            };
            showsTheNewTime = wrote && QTest::qWaitFor(showsNewTime, 20000);
            QTest::mouseClick(widget(clock, "closeBtn"), Qt::LeftButton);
        });
        const QDateTime before = QDateTime::currentDateTime();
        auto dialog = connectTo(sim, 600);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), HangBoundMs);
        // SYNCHRONISE set the unit's clock to the computer's, ten minutes back, at a moment
        // between the connection and the write being seen.
        QVERIFY(written.isValid());
        QVERIFY2(written >= before.addSecs(-1) && written <= writtenSeen,
                 qPrintable(written.toString(Qt::ISODate)));
        QVERIFY(showsTheNewTime);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.seen().first().labels.contains(QStringLiteral(
            "The PC and Rebreather clocks differ\n\nDo you wish to synchronise them now?")));
        QCOMPARE(statusText(dialog.get()), QStringLiteral("CONNECTED"));
    }

    // NO leaves the device clock as it was and opens nothing.
    void clocksDifferDeclined()
    {
        DeviceSimulator sim;
        ModalResponder responder;
        responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("noBtn"));
        auto dialog = connectTo(sim, -600);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 30000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Still ten minutes behind: nothing was written to the clock.
        QVERIFY(!clockWritten(sim).isValid());
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime unit = simulatorClock(sim);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(unit >= before.addSecs(-601) && unit <= after.addSecs(-599),
                 qPrintable(unit.toString(Qt::ISODateWithMs)));
        QCOMPARE(responder.seen().size(), 1);
    }

    void lostBridgeClosesTheClock()
    {
        DeviceSimulator sim;
        auto dialog = connectTo(sim, 0);
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("CONNECTED"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_harness.worker->isWorkInProgress(), HangBoundMs);

        QString shownTime;
        bool read = false;
        ModalResponder responder;
        responder.setTimeout(20000);
        responder.when(QStringLiteral("Clock")).run([&](QWidget *clock) {
            read = QTest::qWaitFor([&] { return !labelText(clock, "rbClock").isEmpty(); }, 10000);
            shownTime = labelText(clock, "rbClock");
            sim.setBridgeLost(true);
        });
        responder.when(QStringLiteral("ok")).clickButton(QStringLiteral("okBtn"));
        // Runs the clock dialog until the lost link has closed it.
        QTest::mouseClick(widget(dialog.get(), "clockBtn"), Qt::LeftButton);

        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.allStepsDone());
        QVERIFY(read);
        QVERIFY(shownTime.contains(QLatin1Char('\n')));
        QCOMPARE(responder.seen().last().className, QStringLiteral("ok"));
        QVERIFY(responder.seen().last().labels.contains(
            QStringLiteral("Disconnected.  Reconnect and try again.")));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("RECONNECT"), 10000);
    }

private:
    WorkerHarness m_harness;
};

QTEST_MAIN(tst_ClockDialog)
#include "tst_clockdialog.moc"
