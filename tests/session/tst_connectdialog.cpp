// The connection dialog: what each link status does to its controls, the port list, and, end to
// end with the real device worker against simulated rebreathers, opening the remembered port,
// changing port, the search with its connect and abort, the settings written on closing, and a
// close that never waits for an answer that cannot come.

#include "session/transferprogress.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace SessionRig;

namespace {

// The style sheet the status button is expected to carry in the connected states (3, 5, 6 and 7 in
// the status table): a picture anchored at its left, with the text pushed 45 pixels clear of it.
const char WithPicture[] = "QPushButton {margin-top: 1px;margin-bottom: 1px;background-image: "
                           "url(:/Images/deviceinfoleft.png);padding-left: 45Px;background-repeat: "
                           "no-repeat;background-position: left middle;background-origin: margin}";
// The style sheet expected for every other status: the picture removed and the text padded only 20
// pixels, so the button reads as plain text.
const char WithoutPicture[] = "QPushButton {margin-top: 1px;margin-bottom: 1px;background-image: "
                              "none;padding-left: 20Px}";

} // namespace

// Each test runs against a freshly started device worker thread from `init`, with the settings
// store and the injected port list emptied, so no remembered port, geometry or simulator leaks
// from one test into the next.
class tst_ConnectDialog : public QObject
{
    Q_OBJECT

private:
    // A dialog over the harness's worker, shown without modality so the test keeps control; it
    // has settled once the worker has answered its first open request.
    std::unique_ptr<ConnectDialog> showDialog(const QString &settledText)
    {
        // Building the dialog over the worker is what starts the first open request for the
        // remembered port; with nothing remembered or listed, that request settles at RECONNECT.
        auto dialog = std::make_unique<ConnectDialog>(m_harness.worker);
        dialog->show();
        // Waits up to 20 seconds and only warns on a timeout, so the calling test's own comparison
        // reports the actual mismatch instead of failing here with less detail.
        if (!QTest::qWaitFor([&] { return statusText(dialog.get()) == settledText; }, 20000))
            qWarning() << "the dialog shows" << statusText(dialog.get()) << "not" << settledText;
        return dialog;
    }

private slots:
    void initTestCase() { prepareApplication(); }
    // Settings are cleared and the ports emptied before the worker starts, so the dialog a test
    // builds sees only what that test sets up.
    void init()
    {
        QSettings().clear();
        setPorts({});
        QVERIFY(m_harness.start());
    }
    void cleanup()
    {
        // The stop result is kept before the port list is reset, so the list is emptied even when
        // the stop fails and the QVERIFY below returns early.
        const bool stopped = m_harness.stop();
        setPorts({});
        QVERIFY(stopped);
    }

    // Rows cover every status from 0 to 10 plus an unknown 11. Statuses 3, 5, 6 and 7 all read
    // CONNECTED with the picture; 0 and 11 leave the text empty; only 9 turns SEARCH into an
    // enabled ABORT, and 10 shows ABORTING disabled.
    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("linkEnabled");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<bool>("searchEnabled");
        QTest::newRow("0 none") << 0 << "" << false << false << "SEARCH" << false;
        QTest::newRow("1 disconnected") << 1 << "RECONNECT" << true << false << "SEARCH" << true;
        QTest::newRow("2 connecting")
            << 2 << "CONNECTING..." << false << false << "SEARCH" << false;
        QTest::newRow("3 connected") << 3 << "CONNECTED" << true << true << "SEARCH" << true;
        QTest::newRow("4 verifying") << 4 << "VERIFYING..." << false << false << "SEARCH" << false;
        QTest::newRow("5 serial valid") << 5 << "CONNECTED" << true << true << "SEARCH" << true;
        QTest::newRow("6 serial invalid") << 6 << "CONNECTED" << true << true << "SEARCH" << true;
        QTest::newRow("7 no display") << 7 << "CONNECTED" << true << true << "SEARCH" << true;
        QTest::newRow("8 disconnecting")
            << 8 << "DISCONNECTING..." << false << false << "SEARCH" << false;
        QTest::newRow("9 searching") << 9 << "SEARCHING..." << false << false << "ABORT" << true;
        QTest::newRow("10 aborting")
            << 10 << "ABORTING..." << false << false << "ABORTING" << false;
        QTest::newRow("11 unknown") << 11 << "" << false << false << "SEARCH" << false;
    }
    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, linkEnabled);
        QFETCH(bool, picture);
        QFETCH(QString, searchText);
        QFETCH(bool, searchEnabled);

        // Settling at RECONNECT first means the direct call below is the only status change the
        // checks see.
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        QSignalSpy disconnected(dialog.get(), &ConnectDialog::commsDisconnected);
        // The slot is called directly, as the worker's signal would reach it. A serial number is
        // passed with every status, yet the checks below find no transfer or clock button enabled.
        dialog->connectionStatusResult(status, QStringLiteral("12A345678901"));

        QCOMPARE(statusText(dialog.get()), text);
        QCOMPARE(widget(dialog.get(), "statusBtn")->isEnabled(), linkEnabled);
        QCOMPARE(widget<QComboBox>(dialog.get(), "comPortCombo")->isEnabled(), linkEnabled);
        QCOMPARE(widget(dialog.get(), "statusBtn")->styleSheet(),
                 QLatin1String(picture ? WithPicture : WithoutPicture));
        QCOMPARE(widget(dialog.get(), "searchBtn")->text(), searchText);
        QCOMPARE(widget(dialog.get(), "searchBtn")->isEnabled(), searchEnabled);
        QVERIFY(widget(dialog.get(), "closeBtn")->isEnabled());
        QVERIFY(widget(dialog.get(), "supportBtn")->isEnabled());
        // No unit is known: nothing to transfer, no clock to set.
        for (const char *name : {"downloadBtn", "uploadBtn", "clockBtn"})
            QVERIFY2(!widget(dialog.get(), name)->isEnabled(), name);
        // Of all the rows, only entering status 8 (disconnecting) emits commsDisconnected.
        QCOMPARE(disconnected.count(), status == 8 ? 1 : 0);
    }

    // Once per entry into the disconnecting state, not per report of it.
    void disconnectedOncePerEntry()
    {
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        QSignalSpy disconnected(dialog.get(), &ConnectDialog::commsDisconnected);
        // Traced: 8 enters (1), 8 repeats (still 1), 1 leaves, 8 enters again (2), 5 leaves, 8
        // enters (3), 8 repeats (3). This gives the expected counts {1, 1, 1, 2, 2, 3, 3}.
        const QList<int> statuses {8, 8, 1, 8, 5, 8, 8};
        QList<int> counts;
        for (int status : statuses) {
            dialog->connectionStatusResult(status, QString());
            counts.append(disconnected.count());
        }
        QCOMPARE(counts, QList<int>({1, 1, 1, 2, 2, 3, 3}));
    }

    void portList()
    {
        // Each entry is a name, a description and a location. The expected order puts COM3 before
        // COM12 before COM100, which is numeric order where plain text order would not be. ttyUSB
        // has no number and comes last, and a port without a description is shown by its name
        // alone.
        setPorts(
            {{QStringLiteral("COM100"), QString(), QStringLiteral("/dev/p100")},
             {QStringLiteral("ttyUSB"), QStringLiteral("FTDI cable"), QStringLiteral("/dev/u")},
             {QStringLiteral("COM12"), QStringLiteral("USB Serial"), QStringLiteral("/dev/p12")},
             {QStringLiteral("COM3"), QStringLiteral("Bridge"), QStringLiteral("/dev/p3")}});
        // The remembered location, not the name, has to match: /dev/p12 is COM12, which sorts to
        // index 1.
        rememberPort(QStringLiteral("/dev/p12"), QStringLiteral("COM12"));
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        auto *combo = widget<QComboBox>(dialog.get(), "comPortCombo");
        QStringList texts, locations;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            locations << combo->itemData(i).toString();
        }
        QCOMPARE(
            texts,
            QStringList({"COM3 - Bridge", "COM12 - USB Serial", "COM100", "ttyUSB - FTDI cable"}));
        QCOMPARE(locations, QStringList({"/dev/p3", "/dev/p12", "/dev/p100", "/dev/u"}));
        QCOMPARE(combo->currentIndex(), 1);
    }

    // A remembered port that is not listed leaves the list without a selection; the open
    // request is made all the same and fails.
    void rememberedPortMissing()
    {
        // The silent port's location names no device, so any open request on it fails and the
        // dialog settles at RECONNECT.
        setPorts({silentPort(QStringLiteral("COM1"))});
        rememberPort(QStringLiteral("/dev/vy-test-gone"), QStringLiteral("COM9"));
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        // No listed location equals the remembered one, so the combo keeps index -1 and selects
        // nothing.
        QCOMPARE(widget<QComboBox>(dialog.get(), "comPortCombo")->currentIndex(), -1);
        QVERIFY(widget(dialog.get(), "searchBtn")->isEnabled());
    }

    void opensTheRememberedPort()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A345678901"));
        QVERIFY(sim.start());
        // The silent COM1 is listed alongside so that the remembered COM5 has to be picked by its
        // location rather than by being the only port.
        setPorts({silentPort(QStringLiteral("COM1")), simulatedPort(QStringLiteral("COM5"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM5"));
        auto dialog = showDialog(QStringLiteral("CONNECTED"));
        QCOMPARE(statusText(dialog.get()), QStringLiteral("CONNECTED"));
        QCOMPARE(widget(dialog.get(), "statusBtn")->styleSheet(), QLatin1String(WithPicture));
        for (const char *name : {"downloadBtn", "uploadBtn", "clockBtn", "statusBtn", "searchBtn"})
            QVERIFY2(widget(dialog.get(), name)->isEnabled(), name);
        QCOMPARE(widget(dialog.get(), "statusBtn")->whatsThis(),
                 QStringLiteral("Click to view connected device information."));
        QCOMPARE(widget<QComboBox>(dialog.get(), "comPortCombo")->currentText(),
                 QStringLiteral("COM5 - Simulated rebreather"));

        // Closing the dialog closes the port before the dialog is gone.
        dialog.reset();
        // The port is already closed the moment reset returns, so the dialog's destruction waits
        // for the worker's close.
        QVERIFY(!m_harness.worker->isPortOpen());
    }

    void changingThePortReconnects()
    {
        DeviceSimulator first, second;
        seed(first, QStringLiteral("12A111111111"));
        seed(second, QStringLiteral("12A222222222"));
        QVERIFY(first.start() && second.start());
        setPorts({simulatedPort(QStringLiteral("COM1"), first),
                  simulatedPort(QStringLiteral("COM2"), second)});
        rememberPort(first.portPath(), QStringLiteral("COM1"));
        auto dialog = showDialog(QStringLiteral("CONNECTED"));
        QCOMPARE(dialog->m_serialNo, QStringLiteral("12A111111111"));

        // Made after the dialog, so on each status result the dialog's slot runs first and the
        // trail records the text it has just set.
        StatusTrail trail(m_harness.worker, dialog.get());
        // Picking COM2 makes the dialog disconnect from COM1 and open COM2. That yields five
        // texts, ending once the second unit's serial number is known.
        widget<QComboBox>(dialog.get(), "comPortCombo")->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->m_serialNo, QStringLiteral("12A222222222"), 20000);
        QCOMPARE(trail.texts,
                 QStringList({"DISCONNECTING...", "RECONNECT", "CONNECTING...", "VERIFYING...",
                              "CONNECTED"}));
        QCOMPARE(dialog->m_comPort, second.portPath());
        QCOMPARE(dialog->m_comPortName, QStringLiteral("COM2"));
    }

    // A reconnect asked for by remote support closes the port and opens it again on its own.
    void reconnect()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A345678901"));
        QVERIFY(sim.start());
        setPorts({simulatedPort(QStringLiteral("COM5"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM5"));
        auto dialog = showDialog(QStringLiteral("CONNECTED"));
        // Waits for the worker to finish its post-connection work, so the reconnect below starts
        // from an idle worker and the trail holds exactly its five states.
        QTRY_VERIFY_WITH_TIMEOUT(!m_harness.worker->isWorkInProgress(), HangBoundMs);
        StatusTrail trail(m_harness.worker, dialog.get());
        dialog->remoteSupportReconnect();
        QTRY_COMPARE_WITH_TIMEOUT(trail.texts.size(), 5, 20000);
        QCOMPARE(trail.texts,
                 QStringList({"DISCONNECTING...", "RECONNECT", "CONNECTING...", "VERIFYING...",
                              "CONNECTED"}));
        // The reopen flag is cleared once the port is open again, so a later close does not reopen
        // on its own.
        QVERIFY(!dialog->m_reopenComPort);
    }

    // With nothing connected the status button asks again for the chosen port.
    void statusButtonRetries()
    {
        setPorts({silentPort(QStringLiteral("COM1"))});
        // The remembered location is the silent port's own path, so COM1 is selected but cannot
        // open. A click therefore gives CONNECTING... and then RECONNECT again.
        rememberPort(QStringLiteral("/dev/vy-test-no-such-port-COM1"), QStringLiteral("COM1"));
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        StatusTrail trail(m_harness.worker, dialog.get());
        QTest::mouseClick(widget(dialog.get(), "statusBtn"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(trail.texts, QStringList({"CONNECTING...", "RECONNECT"}), 10000);
    }

    void closingWritesTheSettings_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape") << true;
    }
    void closingWritesTheSettings()
    {
        QFETCH(bool, escape);
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A345678901"));
        QVERIFY(sim.start());
        setPorts({silentPort(QStringLiteral("COM1")), simulatedPort(QStringLiteral("COM7"), sim)});
        // Nothing is remembered, so the dialog settles at RECONNECT. Index 1 is COM7, which sorts
        // after COM1, and choosing it connects to the simulator.
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        widget<QComboBox>(dialog.get(), "comPortCombo")->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("CONNECTED"), 20000);
        // Nothing is stored before the dialog closes.
        QVERIFY(!QSettings().contains(QStringLiteral("Settings/Connect/Com Port")));

        // A size unlike the default, so the second dialog below can only match it by restoring the
        // stored geometry.
        const QSize size(1000, 650);
        dialog->resize(size);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(widget(dialog.get(), "closeBtn"), Qt::LeftButton);
        // Both the close button and Escape finish the dialog exactly once, and both store the port
        // and geometry before the check below.
        QCOMPARE(finished.count(), 1);
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Settings/Connect/Com Port")).toString(),
                 sim.portPath());
        QCOMPARE(settings.value(QStringLiteral("Settings/Connect/Com Port Name")).toString(),
                 QStringLiteral("COM7"));
        const QByteArray geometry
            = settings.value(QStringLiteral("Settings/Connect/Geometry")).toByteArray();
        QVERIFY(!geometry.isEmpty());

        // The next dialog starts where this one was left.
        dialog.reset();
        // The new dialog takes its size and port from the settings just written, without any new
        // choice in the combo.
        ConnectDialog again(m_harness.worker);
        again.show();
        QCOMPARE(again.size(), size);
        QCOMPARE(again.m_comPort, sim.portPath());
    }

    void searchAcceptedRemembersThePort()
    {
        DeviceSimulator other, chosen;
        seed(other, QStringLiteral("12A111111111"));
        seed(chosen, QStringLiteral("12B222222222"), SimRig::MonoRig);
        QVERIFY(other.start() && chosen.start());
        // COM1 is silent and puts no question. COM2's unit is offered first and answered NEXT;
        // COM3's mono unit is offered second and answered CONNECT.
        setPorts({silentPort(QStringLiteral("COM1")), simulatedPort(QStringLiteral("COM2"), other),
                  simulatedPort(QStringLiteral("COM3"), chosen)});
        auto dialog = showDialog(QStringLiteral("RECONNECT"));

        ModalResponder responder;
        responder.when(QStringLiteral("CancelNextConnect")).clickButton(QStringLiteral("nextBtn"));
        responder.when(QStringLiteral("CancelNextConnect"))
            .clickButton(QStringLiteral("connectBtn"));
        QTest::mouseClick(widget(dialog.get(), "searchBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).contains(QLatin1String("Accepted port")),
                                 30000);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        // Two questions in all: the silent port added none.
        QCOMPARE(responder.seen().size(), 2);
        QVERIFY(
            responder.seen().at(0).labels.contains(QStringLiteral("ORBIC 2020 / 12A111111111")));
        QVERIFY(responder.seen().at(1).labels.contains(QStringLiteral("ORBIC / 12B222222222")));
        QVERIFY(responder.allStepsDone());

        QCOMPARE(statusText(dialog.get()), QStringLiteral("CONNECTED"));
        QVERIFY(messages(dialog.get()).endsWith(QLatin1String("Accepted port COM3")));
        // Index 2 is COM3, the accepted port, now selected in the combo.
        QCOMPARE(widget<QComboBox>(dialog.get(), "comPortCombo")->currentIndex(), 2);
        QVERIFY(widget(dialog.get(), "clockBtn")->isEnabled());
        QTest::mouseClick(widget(dialog.get(), "closeBtn"), Qt::LeftButton);
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Settings/Connect/Com Port")).toString(),
                 chosen.portPath());
        QCOMPARE(settings.value(QStringLiteral("Settings/Connect/Com Port Name")).toString(),
                 QStringLiteral("COM3"));
    }

    // Escape at the device-found question cancels the search.
    void searchEscapedCancels()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A111111111"));
        QVERIFY(sim.start());
        setPorts({simulatedPort(QStringLiteral("COM2"), sim)});
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        ModalResponder responder;
        // Escape on the device-found question is taken as a cancel of the whole search, not as
        // NEXT.
        responder.when(QStringLiteral("CancelNextConnect")).pressKey(Qt::Key_Escape);
        QTest::mouseClick(widget(dialog.get(), "searchBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith(QLatin1String("Search cancelled")),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("RECONNECT"),
                                  HangBoundMs);
        // After the cancel no search is running and no port was adopted, since nothing was
        // remembered and nothing was accepted.
        QVERIFY(!dialog->m_searching);
        QVERIFY(dialog->m_comPort.isEmpty());
    }

    void abortShowsAbortingAtOnce()
    {
        // Slow rebreathers: each probe takes long enough to click ABORT during the search.
        DeviceSimulator slow[3];
        QList<SerialPortEntry> ports;
        for (int i = 0; i < 3; ++i) {
            // The serial numbers differ only in their last digit: 12A111111110, 12A111111111 and
            // 12A111111112.
            seed(slow[i], QStringLiteral("12A11111111%1").arg(i));
            SimLinkProfile link;
            link.latencyMs = 150;
            slow[i].setLink(link);
            QVERIFY(slow[i].start());
            ports.append(simulatedPort(QStringLiteral("COM%1").arg(i + 1), slow[i]));
        }
        setPorts(ports);
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        ModalResponder responder;
        // One NEXT per simulator, so any question reached before the abort takes hold is answered
        // instead of holding the search.
        responder.when(QStringLiteral("CancelNextConnect")).clickButton(QStringLiteral("nextBtn"));
        responder.when(QStringLiteral("CancelNextConnect")).clickButton(QStringLiteral("nextBtn"));
        responder.when(QStringLiteral("CancelNextConnect")).clickButton(QStringLiteral("nextBtn"));

        auto *search = widget(dialog.get(), "searchBtn");
        QTest::mouseClick(search, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(search->text(), QStringLiteral("ABORT"), 10000);
        QVERIFY(search->isEnabled());
        // The same button, now reading ABORT, is clicked again to abort.
        QTest::mouseClick(search, Qt::LeftButton);
        // At once, before any event from the worker.
        QCOMPARE(statusText(dialog.get()), QStringLiteral("ABORTING..."));
        QCOMPARE(search->text(), QStringLiteral("ABORTING"));
        QVERIFY(!search->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).endsWith(QLatin1String("Search aborted")),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("RECONNECT"),
                                  HangBoundMs);
        QCOMPARE(search->text(), QStringLiteral("SEARCH"));
        QVERIFY(search->isEnabled());
    }

    // The dialog goes while the worker probes a slow rebreather and is about to ask about it:
    // nobody is left to answer, so the worker takes the Escape answer (cancel), the dialog's wait
    // for the port to close ends with the close, and the thread ends.
    void closeWhileTheWorkerIsAboutToAsk()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A111111111"));
        SimLinkProfile link;
        // 400 ms of latency keeps the probe, and the question that follows it, pending while the
        // dialog is closed.
        link.latencyMs = 400;
        sim.setLink(link);
        QVERIFY(sim.start());
        setPorts({simulatedPort(QStringLiteral("COM1"), sim)});
        // Should the question come before the dialog has gone (a very slow machine), it is
        // turned away instead of holding the test.
        ModalResponder guard;
        // One second is enough to turn a question away without outlasting the test's own waits.
        guard.setTimeout(1000);
        bool cancelled = false;
        // Tracks the worker's search-cancelled signal through the harness's receiver; the flag
        // proves the Escape answer reached the search.
        connect(m_harness.worker, &WorkerC::ComPortSearchCancelled, m_harness.receiver.get(),
                [&cancelled] { cancelled = true; });
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        QTest::mouseClick(widget(dialog.get(), "searchBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(messages(dialog.get()).contains(QLatin1String("Checking COM1")),
                                 10000);
        // The probe has the port open: it stays so until the probe's question is answered.
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.worker->isPortOpen(), 20000);

        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // Made before the reset, so it sees the close request the dialog issues as it is
        // destroyed; the count below is exactly one.
        const CloseRequestWatch watch(dialog.get(), m_harness.worker);
        // The guard's count of questions so far, compared after the close to show that none came
        // afterwards.
        const auto shownBefore = guard.seen().size();
        dialog.reset();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
        // The worker thread has to stop cleanly; a question left waiting for an answer would keep
        // it from ending.
        QVERIFY(m_harness.stop());
        // Nothing was put to the user from the dialog's close on.
        QCOMPARE(guard.seen().size(), shownBefore);
        // The dialog let go of the questions before it waited for the port to close: a question
        // asked meanwhile could not hold the close up.
        QCOMPARE(watch.closeRequests, 1);
        QVERIFY(!watch.questionsAnswerable);
    }

    // Losing the Bridge: disconnecting, then the dialog rests at RECONNECT.
    void lostBridge()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A345678901"));
        QVERIFY(sim.start());
        setPorts({simulatedPort(QStringLiteral("COM5"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM5"));
        auto dialog = showDialog(QStringLiteral("CONNECTED"));
        QSignalSpy disconnected(dialog.get(), &ConnectDialog::commsDisconnected);
        StatusTrail trail(m_harness.worker, dialog.get());
        // Losing the Bridge is simulated inside the simulator, with the port itself left listed.
        sim.setBridgeLost(true);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("RECONNECT"), 10000);
        // Only the disconnect and its settling are seen, and no reconnect is attempted on its own.
        QCOMPARE(trail.texts, QStringList({"DISCONNECTING...", "RECONNECT"}));
        QCOMPARE(disconnected.count(), 1);
        QVERIFY(widget(dialog.get(), "statusBtn")->isEnabled());
        // With the unit gone, RECONNECT stays clickable while the clock cannot be set.
        QVERIFY(!widget(dialog.get(), "clockBtn")->isEnabled());
    }

    void styleSheetInstalled()
    {
        auto dialog = showDialog(QStringLiteral("RECONNECT"));
        // prepareApplication in SessionRig installs no style sheet, yet one is in place once a
        // dialog has been shown.
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.startsWith(QLatin1String("QDialog {background-color: rgb(62, 62, 62)}")));
        QVERIFY(sheet.contains(
            QLatin1String("*[BtnYellow=true] {background-color: rgb(255, 221, 0); padding-left: "
                          "45px}*[BtnYellow=true]:hover {background-color: rgb(229, 198, "
                          "0)}*[BtnYellow=true]:pressed {background-color: rgb(171, 148, 0)}")));
        QVERIFY(sheet.contains(QLatin1String(
            "*[BtnOffWhiteNoIcon=true] {background-color: rgb(246, 246, 246); padding-left: 6px; "
            "padding-right: 45px}")));
        QVERIFY(sheet.endsWith(
            QLatin1String("QProgressBar::chunk {background-color: rgb(0, 180, 255); width: 1Px}")));
        dialog.reset();
        // It stays for the rest of the process.
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    // Each button kind of the application style sheet keeps its colour while enabled and turns
    // grey when disabled, also under a picture sheet of its own (the transfer dialogs' BROWSE).
    void disabledButtonsLookDisabled_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("ownSheet");
        QTest::addColumn<QColor>("enabledColour");
        const QColor yellow(255, 221, 0), white(255, 255, 255), offWhite(246, 246, 246);
        QTest::newRow("yellow") << QByteArray("BtnYellow") << QString() << yellow;
        QTest::newRow("yellow, no icon") << QByteArray("BtnYellowNoIcon") << QString() << yellow;
        QTest::newRow("yellow, icon right")
            << QByteArray("BtnYellowIconRight") << QString() << yellow;
        // The browse row puts the transfer dialogs' own picture sheet on top of the application
        // rule, to check that the grey still wins when disabled.
        QTest::newRow("yellow browse")
            << QByteArray("BtnYellow") << TransferProgress::browseButtonStyle() << yellow;
        QTest::newRow("white") << QByteArray("BtnWhite") << QString() << white;
        QTest::newRow("white, no icon") << QByteArray("BtnWhiteNoIcon") << QString() << white;
        QTest::newRow("off-white") << QByteArray("BtnOffWhite") << QString() << offWhite;
        QTest::newRow("off-white, no icon")
            << QByteArray("BtnOffWhiteNoIcon") << QString() << offWhite;
    }
    void disabledButtonsLookDisabled()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, ownSheet);
        QFETCH(QColor, enabledColour);
        // Installed here because this test builds no ConnectDialog, and the rows must not depend
        // on test order.
        qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
        QDialog dialog;
        QPushButton button(QStringLiteral("CLOSE"), &dialog);
        // The dynamic property set to true is what selects the matching rule of the application
        // sheet, such as `*[BtnYellow=true]`.
        button.setProperty(kind.constData(), true);
        button.setStyleSheet(ownSheet);
        // A fixed size and an explicit polish make the sheet apply before the first grab, so the
        // sampled point is the same in every image.
        button.setGeometry(0, 0, 160, 40);
        button.ensurePolished();
        // The right edge's middle: clear of the text and of a picture at the left.
        const QPoint plain(button.width() - 4, button.height() / 2);

        const QImage enabled = button.grab().toImage();
        button.setEnabled(false);
        const QImage disabled = button.grab().toImage();

        QCOMPARE(enabled.pixelColor(plain), enabledColour);
        const QColor grey = disabled.pixelColor(plain);
        QVERIFY2(grey != enabledColour, qPrintable(grey.name()));
        // Equal red, green and blue mean a true grey, not a darker tint of the enabled colour.
        QCOMPARE(grey.red(), grey.green()); // grey, not a shade of the enabled colour
        QCOMPARE(grey.green(), grey.blue());
        button.setEnabled(true);
        // Enabling the button again must give back the identical image, so disabling leaves no
        // lasting change.
        QCOMPARE(button.grab().toImage(), enabled);
    }

private:
    WorkerHarness m_harness;
};

// QTEST_MAIN builds a full application here because the tests show and grab widgets.
QTEST_MAIN(tst_ConnectDialog)
#include "tst_connectdialog.moc"
