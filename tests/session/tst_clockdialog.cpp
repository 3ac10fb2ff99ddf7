// The clock dialog: the texts of both clocks, and end to end with the device worker against a
// simulated rebreather, the clocks-differ question leading to a synchronisation, and the lost
// Bridge that closes the dialog with its message.

#include "session/clock.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"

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
        m_harness.stop();
        setPorts({});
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
        bool inStep = false;
        bool bothShowTheSame = false;
        ModalResponder responder;
        responder.setTimeout(20000);
        responder.when(QStringLiteral("YesNo")).clickButton(QStringLiteral("yesBtn"));
        responder.when(QStringLiteral("Clock")).clickButton(QStringLiteral("synchroniseBtn"));
        responder.when(QStringLiteral("Clock")).run([&](QWidget *clock) {
            inStep = QTest::qWaitFor(
                [&] { return qAbs(simulatorClock(sim).secsTo(QDateTime::currentDateTime())) <= 2; },
                15000);
            // Clocks in step show the same text.
            bothShowTheSame = QTest::qWaitFor(
                [&] { return labelText(clock, "rbClock") == labelText(clock, "pcClock"); }, 5000);
            QTest::mouseClick(widget(clock, "closeBtn"), Qt::LeftButton);
        });
        auto dialog = connectTo(sim, 600);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(responder.allStepsDone(), 30000);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.seen().first().labels.contains(QStringLiteral(
            "The PC and Rebreather clocks differ\n\nDo you wish to synchronise them now?")));
        QVERIFY(inStep);
        QVERIFY(bothShowTheSame);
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
        QVERIFY(qAbs(simulatorClock(sim).secsTo(QDateTime::currentDateTime()) - 600) <= 5);
        QCOMPARE(responder.seen().size(), 1);
    }

    void lostBridgeClosesTheClock()
    {
        DeviceSimulator sim;
        auto dialog = connectTo(sim, 0);
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("CONNECTED"), 20000);
        QTRY_VERIFY(!m_harness.worker->isWorkInProgress());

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
