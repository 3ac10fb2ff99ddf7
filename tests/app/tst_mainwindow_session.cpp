// The main window's Connect action and tool-bar button open the connection dialog over the
// window's own device worker: a title bar without close control, the remembered port opened to
// the connected state against a simulated rebreather, and the port closed again with the dialog.

#include "app/mainwindow.h"
#include "device/serialportlister.h"
#include "device/workerc.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

// One simulator and one main window serve both data rows; initTestCase builds the window only
// after the settings and the port lister are prepared, and cleanupTestCase destroys it.
class tst_MainWindowSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Starts from an empty store, so only the two connect keys written below are present when
        // the window is built.
        QSettings().clear();
        SimRig::seedStandard(m_sim, SimRig::ColourRig);
        // QVERIFY returns from initTestCase on failure, so the port path is read only once the
        // simulator has started.
        QVERIFY(m_sim.start());
        const QString port = m_sim.portPath();
        // The lambda captures the path by value, so the lister reports exactly one port, the
        // simulator's, under the name "COM6".
        SerialPortLister::setSource([port] {
            return QList<SerialPortEntry> {{"COM6", "Simulated rebreather", port}};
        });
        // The remembered port and its name match the single listed entry.
        QSettings().setValue("Settings/Connect/Com Port", port);
        QSettings().setValue("Settings/Connect/Com Port Name", "COM6");
        m_window = std::make_unique<MainWindow>();
        m_window->show();
    }
    void cleanupTestCase() { m_window.reset(); }

    // Each row runs the same check, once through the Connect action (false) and once through a
    // mouse click on the tool-bar button (true).
    void opensTheConnectionDialog_data()
    {
        QTest::addColumn<bool>("toolButton");
        QTest::newRow("Connect action") << false;
        QTest::newRow("tool-bar button") << true;
    }
    void opensTheConnectionDialog()
    {
        QFETCH(bool, toolButton);
        bool connected = false;
        Qt::WindowFlags flags;
        ModalResponder responder;
        // The 30 s responder timeout is longer than the 20 s wait inside the step, so that wait
        // can finish before the responder gives up.
        responder.setTimeout(30000);
        responder.when(QStringLiteral("ConnectDialog")).run([&](QWidget *dialog) {
            flags = dialog->windowFlags();
            auto *status = dialog->findChild<QPushButton *>("statusBtn");
            // qWaitFor processes events while it polls, so the dialog's status can change during
            // the wait; on timeout it returns false and connected stays false.
            connected = QTest::qWaitFor([status] { return status->text() == "CONNECTED"; }, 20000);
        });
        // The second step clicks closeBtn, which ends the modal dialog so the trigger or click
        // below can return.
        responder.clickButton(QStringLiteral("closeBtn"));
        // Both steps are queued before this call because the dialog runs modally, and this call
        // returns only after the dialog closes.
        if (toolButton)
            QTest::mouseClick(m_window->m_connectBtn, Qt::LeftButton);
        else
            m_window->m_connectAct->trigger();

        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.allStepsDone());
        // Exactly one modal window is expected, so any other dialog popping up during the connect
        // also fails the test.
        QCOMPARE(responder.seen().size(), 1);
        QCOMPARE(responder.seen().first().windowTitle, QStringLiteral("Vy Tetherly"));
        QVERIFY(connected);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        // Closing the dialog must also close the worker's port.
        QVERIFY(!m_window->m_workerC->isPortOpen());
        QCOMPARE(QSettings().value("Settings/Connect/Com Port").toString(), m_sim.portPath());
    }

private:
    DeviceSimulator m_sim;
    std::unique_ptr<MainWindow> m_window;
};

VY_WINDOW_TEST_MAIN(tst_MainWindowSession)
#include "tst_mainwindow_session.moc"
