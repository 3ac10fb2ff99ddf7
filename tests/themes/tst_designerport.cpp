// The theme designer's serial-port row with the real device worker on its thread: the port list
// and its order, choosing a port, the link state on the buttons, the search and its abort, a
// port that does not open, and the worker's questions answered while the designer is open.

#include "designerrig.h"
#include "themefixtures.h"

#include "tests/support/hangbound.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using namespace SessionRig;
using namespace DesignerRig;

// Registers the question enum with the meta-type system so QTest::addColumn and QFETCH can hold it
// in the rows of questionsAnswered_data.
Q_DECLARE_METATYPE(WorkerCTestSeam::Question)

namespace {

// The serial the simulated display reports; the found-display dialog and the question text of
// questionsAnswered are checked for it.
const QString DisplaySerial = QStringLiteral("12A345678901");

// Builds a port entry from Latin-1 literals in the order name, description, location; the location
// is the path that the port list stores as item data.
SerialPortEntry port(const char *name, const char *description, const char *location)
{
    return {QString::fromLatin1(name), QString::fromLatin1(description),
            QString::fromLatin1(location)};
}

// Collects each combo item's user data as a string, in row order, so a test can check the paths
// behind the texts the user sees.
QStringList itemData(const QComboBox *combo)
{
    QStringList data;
    for (int i = 0; i < combo->count(); ++i)
        data << combo->itemData(i).toString();
    return data;
}

} // namespace

// Each test gets a freshly started worker from the harness in init and at most one designer, which
// cleanup destroys before the harness stops.
class TestDesignerPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void portListOrder_data();
    void portListOrder();
    void choosingAPortConnectsToIt();
    void portCountChangeKeepsTheConnection();
    void linkStates_data();
    void linkStates();
    void searchAbortedFromItsButton();
    void searchAcceptsAFoundDisplay();
    void portThatDoesNotOpen();
    void questionsAnswered_data();
    void questionsAnswered();

private:
    // Replaces any earlier designer, shows it and keeps ownership in m_designer, so a test may
    // destroy it early with reset() and cleanup copes with either case.
    ThemeDesigner &makeDesigner(WorkerC *worker);

    // The device worker on its own thread; started in init and stopped in cleanup, so each test
    // sees a worker with no earlier record.
    WorkerHarness m_harness;
    // Temporary folder given to prepareTestCase and resetSettings.
    QTemporaryDir m_folder;
    std::unique_ptr<ThemeDesigner> m_designer;
};

// Runs once for the whole run, before any init.
void TestDesignerPort::initTestCase()
{
    prepareTestCase(m_folder);
}

void TestDesignerPort::init()
{
    // Settings are reset before the harness starts, so a port remembered by an earlier test cannot
    // reach this designer.
    resetSettings(m_folder);
    QVERIFY(m_harness.start());
}

void TestDesignerPort::cleanup()
{
    // The designer goes first: its destructor closes the port through the worker, which must still
    // be running.
    m_designer.reset();
    QVERIFY(m_harness.stop());
}

ThemeDesigner &TestDesignerPort::makeDesigner(WorkerC *worker)
{
    m_designer = std::make_unique<ThemeDesigner>(worker, 0, nullptr);
    m_designer->show();
    return *m_designer;
}

void TestDesignerPort::portListOrder_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("selected");
    // When the remembered path is in the list its entry is selected; when it is gone the list
    // shows no selection, so its current text is empty.
    QTest::newRow("remembered port listed") << "/dev/a9"
                                            << "COM9 - Bluetooth";
    QTest::newRow("remembered port gone") << "/dev/a4"
                                          << "";
}

void TestDesignerPort::portListOrder()
{
    QFETCH(QString, remembered);
    QFETCH(QString, selected);
    // The ports come out of order, with COM10 ahead of COM3, so only a numeric sort gives the
    // expected order; COM3 has an empty description and is shown by its name alone.
    setPorts({port("COM10", "USB Serial", "/dev/a10"), port("COM3", "", "/dev/a3"),
              port("ttyUSB0", "FTDI", "/dev/ttyUSB0"), port("COM9", "Bluetooth", "/dev/a9")});
    rememberPort(remembered, QStringLiteral("COMx"));
    // Gathers the log lines written while the designer is built and fills its port list.
    MessageCapture messages;
    ThemeDesigner &d = makeDesigner(m_harness.worker);

    // Numbered ports in numeric order, the others after them; a description follows the name.
    const QComboBox *list = portList(&d);
    QCOMPARE(itemTexts(list),
             QStringList({"COM3", "COM9 - Bluetooth", "COM10 - USB Serial", "ttyUSB0 - FTDI"}));
    QCOMPARE(itemData(list), QStringList({"/dev/a3", "/dev/a9", "/dev/a10", "/dev/ttyUSB0"}));
    QCOMPARE(list->currentText(), selected);
    const QStringList lines = messages.lines();
    // The four lines after the header are checked: the port number padded to three digits, or
    // "xxx" for a name without one, then name, description and path joined by "~~~", so COM3's
    // empty description leaves six tildes.
    const int listed = lines.indexOf(QStringLiteral("Available com ports"));
    QVERIFY(listed >= 0);
    QCOMPARE(lines.mid(listed + 1, 4),
             QStringList({"003~~~COM3~~~~~~/dev/a3", "009~~~COM9~~~Bluetooth~~~/dev/a9",
                          "010~~~COM10~~~USB Serial~~~/dev/a10",
                          "xxx~~~ttyUSB0~~~FTDI~~~/dev/ttyUSB0"}));
    // The designer opens nothing by itself, and keeps the remembered port even when it is gone.
    QCOMPARE(statusText(&d), QStringLiteral("RECONNECT"));
    QCOMPARE(d.comPort(), remembered);
    // Destroying the designer is what writes the remembered port back to the settings.
    m_designer.reset();
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsComPortKey).toString(), remembered);
}

void TestDesignerPort::choosingAPortConnectsToIt()
{
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, displayBlock(BuiltInThemes::colours(2), BuiltInThemes::colours(0)),
                         DisplaySerial));
    // The silent port is first and the simulated display second, so index 1 of the port list is
    // the display.
    setPorts({silentPort(QStringLiteral("COM3")), simulatedPort(QStringLiteral("COM5"), sim)});
    // The remembered path does not exist, so no working port is open before the choice.
    rememberPort(QStringLiteral("/dev/vy-test-no-such-port-COM3"), QStringLiteral("COM3"));
    ThemeDesigner &d = makeDesigner(m_harness.worker);

    // Changing the selection updates comPort and comPortName at once; the checks that follow are
    // synchronous.
    portList(&d)->setCurrentIndex(1);
    QCOMPARE(d.comPort(), sim.portPath());
    QCOMPARE(d.comPortName(), QStringLiteral("COM5"));
    // The close of the old port opens the new one, and the open reads the display's slots.
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("CONNECTED"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(d.themes().deviceSlotDefined(1), 20000);
    // The display was given colours(2) in its first slot and colours(0) in its second, so the two
    // slot lists name those themes.
    QCOMPARE(slotList(&d, 1)->currentText(), QStringLiteral("Vy Candy"));
    QCOMPARE(slotList(&d, 2)->currentText(), QStringLiteral("Vy Smart"));
    QTRY_VERIFY_WITH_TIMEOUT(d.cursor().shape() != Qt::WaitCursor, HangBoundMs);

    m_designer.reset();
    // The destructor closed the port and left the new one for the next session.
    QVERIFY(!m_harness.worker->isPortOpen());
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsComPortKey).toString(), sim.portPath());
    QCOMPARE(QSettings().value(ThemeDesigner::SettingsComPortNameKey).toString(),
             QStringLiteral("COM5"));
}

void TestDesignerPort::portCountChangeKeepsTheConnection()
{
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, displayBlock(BuiltInThemes::colours(2), BuiltInThemes::colours(0)),
                         DisplaySerial));
    setPorts({simulatedPort(QStringLiteral("COM5"), sim)});
    rememberPort(sim.portPath(), QStringLiteral("COM5"));
    ThemeDesigner &d = makeDesigner(m_harness.worker);
    // The status button reads RECONNECT here; clicking it opens the remembered port.
    QTest::mouseClick(widget(&d, "statusBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("CONNECTED"), 20000);
    QVERIFY(m_harness.waitIdle());
    // Waiting for the worker to go idle and then clearing its record leaves only the calls made
    // after the port list changes.
    m_harness.clear();

    // A silent COM1 now sorts ahead, moving COM5 from index 0 to index 1.
    setPorts({silentPort(QStringLiteral("COM1")), simulatedPort(QStringLiteral("COM5"), sim)});
    WorkerC *worker = m_harness.worker;
    // The signal is emitted from the worker's own thread, as the worker would emit it, so the
    // designer gets it queued.
    QMetaObject::invokeMethod(worker, [worker] { emit worker->NumberOfComPortsChanged(); });
    QTRY_COMPARE_WITH_TIMEOUT(portList(&d)->count(), 2, HangBoundMs);
    QCOMPARE(portList(&d)->currentText(), QStringLiteral("COM5 - Simulated rebreather"));
    QVERIFY(m_harness.waitIdle());
    QVERIFY(worker->isPortOpen());
    QCOMPARE(statusText(&d), QStringLiteral("CONNECTED"));
    // No close or open was recorded: the list is rebuilt around the open port without closing and
    // reopening it.
    QVERIFY(m_harness.only({"close", "open"}).isEmpty());
}

// One row per status code from 1 to 10, with the status text and the state expected of each
// control.
void TestDesignerPort::linkStates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("linkControls"); // status button and port list
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("searchEnabled");
    QTest::addColumn<bool>("upload"); // with slot 1 enabled

    QTest::newRow("1 disconnected") << 1 << "RECONNECT" << true << "SEARCH" << true << false;
    QTest::newRow("2 connecting") << 2 << "CONNECTING..." << false << "SEARCH" << false << false;
    QTest::newRow("3 connected") << 3 << "CONNECTED" << true << "SEARCH" << true << true;
    QTest::newRow("4 verifying") << 4 << "VERIFYING..." << false << "SEARCH" << false << false;
    QTest::newRow("5 connected") << 5 << "CONNECTED" << true << "SEARCH" << true << true;
    QTest::newRow("6 serial invalid") << 6 << "CONNECTED" << true << "SEARCH" << true << true;
    QTest::newRow("7 no display") << 7 << "CONNECTED" << true << "SEARCH" << true << true;
    QTest::newRow("8 disconnecting")
        << 8 << "DISCONNECTING..." << false << "SEARCH" << false << false;
    // Only while searching does the search button turn into ABORT and stay enabled, so the search
    // can be stopped.
    QTest::newRow("9 searching") << 9 << "SEARCHING..." << false << "ABORT" << true << false;
    QTest::newRow("10 aborting") << 10 << "ABORTING..." << false << "ABORTING" << false << false;
}

void TestDesignerPort::linkStates()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, linkControls);
    QFETCH(QString, search);
    QFETCH(bool, searchEnabled);
    QFETCH(bool, upload);
    // Without a worker, the states are driven straight through the result slots.
    ThemeDesigner &d = makeDesigner(nullptr);
    // Slot 1 is enabled so that the upload button can be enabled in the states that allow it.
    enableBox(&d, 1)->setChecked(true);
    QSignalSpy disconnected(&d, &ThemeDesigner::commsDisconnected);

    d.connectionStatusResult(status, DisplaySerial);
    QCOMPARE(statusText(&d), text);
    QCOMPARE(widget(&d, "statusBtn")->isEnabled(), linkControls);
    QCOMPARE(portList(&d)->isEnabled(), linkControls);
    QCOMPARE(widget(&d, "searchBtn")->text(), search);
    QCOMPARE(widget(&d, "searchBtn")->isEnabled(), searchEnabled);
    QCOMPARE(widget(&d, "uploadBtn")->isEnabled(), upload);
    // The image in the status button's style sheet appears in exactly the states where upload is
    // enabled.
    QCOMPARE(widget(&d, "statusBtn")->styleSheet().contains(QLatin1String("deviceinfoleft.png")),
             upload);
    // Only the step into disconnecting tells the listeners, once.
    d.connectionStatusResult(status, DisplaySerial);
    // Counting after the second call shows that repeating status 8 does not signal again.
    QCOMPARE(disconnected.count(), status == 8 ? 1 : 0);

    // A close result leaves the text standing and disables the row until the next state.
    d.closeComPortResult(true);
    QCOMPARE(statusText(&d), text);
    // The close result resets the status to 0, a value that no data row uses.
    QCOMPARE(d.connectionStatus(), 0);
    QVERIFY(!widget(&d, "statusBtn")->isEnabled());
    QVERIFY(!widget(&d, "uploadBtn")->isEnabled());
}

void TestDesignerPort::searchAbortedFromItsButton()
{
    // A slow rebreather keeps the search busy on its port.
    DeviceSimulator sim;
    QVERIFY(startSlowDevice(sim, DisplaySerial));
    setPorts({simulatedPort(QStringLiteral("COM1"), sim)});
    ThemeDesigner &d = makeDesigner(m_harness.worker);
    // Waits one second for a dialog before giving up.
    ModalResponder guard; // a device-found question that comes anyway is turned away
    guard.setTimeout(1000);

    QPushButton *search = widget(&d, "searchBtn");
    QTest::mouseClick(search, Qt::LeftButton);
    // The designer shows the wait cursor while the search button keeps the arrow, since it stays
    // clickable for the abort.
    QCOMPARE(d.cursor().shape(), Qt::WaitCursor);
    QCOMPARE(search->cursor().shape(), Qt::ArrowCursor);
    // The button becomes ABORT only once the worker reports the searching status.
    QTRY_COMPARE_WITH_TIMEOUT(search->text(), QStringLiteral("ABORT"), 10000);
    QVERIFY(search->isEnabled());
    QTest::mouseClick(search, Qt::LeftButton);
    // At once, before any event from the worker.
    QCOMPARE(statusText(&d), QStringLiteral("ABORTING..."));
    QCOMPARE(search->text(), QStringLiteral("ABORTING"));
    QVERIFY(!search->isEnabled());

    // The worker needs time to stop its search on the slow port, hence the long bound.
    QTRY_VERIFY_WITH_TIMEOUT(!d.isSearching(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("RECONNECT"), HangBoundMs);
    QCOMPARE(search->text(), QStringLiteral("SEARCH"));
    QVERIFY(search->isEnabled());
    QVERIFY(d.cursor().shape() != Qt::WaitCursor);
}

void TestDesignerPort::searchAcceptsAFoundDisplay()
{
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, displayBlock(BuiltInThemes::colours(2), BuiltInThemes::colours(0)),
                         DisplaySerial));
    setPorts({silentPort(QStringLiteral("COM1")), simulatedPort(QStringLiteral("COM5"), sim)});
    ThemeDesigner &d = makeDesigner(m_harness.worker);

    ModalResponder responder;
    responder.setTimeout(20000);
    // The device-found dialog is answered with connectBtn, which accepts the display.
    responder.when(QStringLiteral("CancelNextConnect")).clickButton(QStringLiteral("connectBtn"));
    QTest::mouseClick(widget(&d, "searchBtn"), Qt::LeftButton);
    verifyAnswered(responder);
    // The found display is named by its serial in the dialog's labels; on failure the labels are
    // printed.
    QVERIFY2(responder.seen().first().labels.join(' ').contains(DisplaySerial),
             qPrintable(responder.seen().first().labels.join(" | ")));

    QTRY_VERIFY_WITH_TIMEOUT(!d.isSearching(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("CONNECTED"), 20000);
    QCOMPARE(d.comPort(), sim.portPath());
    QCOMPARE(d.comPortName(), QStringLiteral("COM5"));
    // The port list follows the port the search connected on.
    QCOMPARE(portList(&d)->currentText(), QStringLiteral("COM5 - Simulated rebreather"));
    QVERIFY(d.cursor().shape() != Qt::WaitCursor);
}

void TestDesignerPort::portThatDoesNotOpen()
{
    setPorts({silentPort(QStringLiteral("COM3"))});
    rememberPort(QStringLiteral("/dev/vy-test-no-such-port-COM3"), QStringLiteral("COM3"));
    ThemeDesigner &d = makeDesigner(m_harness.worker);
    // With slot 1 enabled, the checks below show the upload button staying disabled only because
    // the port failed.
    enableBox(&d, 1)->setChecked(true);
    // Noted on this thread: the worker emits on its own.
    QList<bool> opened;
    // The worker emits from its own thread; the queued connection runs the lambda on this thread,
    // so the list is only touched here.
    connect(
        m_harness.worker, &WorkerC::OpenComPortResult, &d,
        [&opened](bool result) { opened.append(result); }, Qt::QueuedConnection);

    // Opening the upload tab makes the designer try the remembered port.
    clickUploadTab(&d);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 20000);
    QCOMPARE(opened.first(), false);
    QTRY_VERIFY_WITH_TIMEOUT(d.cursor().shape() != Qt::WaitCursor, HangBoundMs);
    QCOMPARE(statusText(&d), QStringLiteral("RECONNECT"));
    QVERIFY(widget(&d, "statusBtn")->isEnabled());
    // Slot 1 offers the themes to choose from; slot 2 has nothing to show.
    QVERIFY(slotList(&d, 1)->isEnabled());
    // Without a read from the display, slot 1 lists only stored themes.
    QVERIFY(!itemTexts(slotList(&d, 1)).contains(QStringLiteral("Undefined")));
    QCOMPARE(itemTexts(slotList(&d, 2)), QStringList({"No Connection"}));
    QVERIFY(!widget(&d, "uploadBtn")->isEnabled());
}

// The answer column holds the value ask() returns for each button: next gives 2, yes gives 4, no
// to all gives 7, and continue after typing "yes" gives 4.
void TestDesignerPort::questionsAnswered_data()
{
    QTest::addColumn<WorkerCTestSeam::Question>("question");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");

    QTest::newRow("device found: next") << WorkerCTestSeam::CancelNextConnect << "CancelNextConnect"
                                        << ""
                                        << "nextBtn" << 2;
    QTest::newRow("yes/no: yes") << WorkerCTestSeam::YesNo << "YesNo"
                                 << ""
                                 << "yesBtn" << 4;
    QTest::newRow("to all: no to all")
        << WorkerCTestSeam::YesYesToAllNoNoToAll << "YesYesToAllNoNoToAll"
        << ""
        << "noToAllBtn" << 7;
    QTest::newRow("confirmation typed") << WorkerCTestSeam::YesConfirmation << "YesConfirmation"
                                        << "yes"
                                        << "continueBtn" << 4;
}

void TestDesignerPort::questionsAnswered()
{
    QFETCH(WorkerCTestSeam::Question, question);
    QFETCH(QString, dialogClass);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(int, answer);
    makeDesigner(m_harness.worker);

    ModalResponder responder;
    QString title;
    // Records whether the dialog has a window icon and checks that it is modal and has no parent
    // widget.
    responder.when(dialogClass).run([&title](QWidget *shown) {
        title = shown->windowIcon().isNull() ? QStringLiteral("no icon") : QStringLiteral("icon");
        QVERIFY(shown->isModal());
        QVERIFY(!shown->parentWidget());
    });
    // Text is typed only for the confirmation question, before the button is clicked.
    if (!typed.isEmpty())
        responder.typeText(QStringLiteral("lineEdit"), typed);
    responder.clickButton(button);

    // The confirmation question is asked with no text; the others carry a line that ends in the
    // display serial.
    const QString text = question == WorkerCTestSeam::YesConfirmation
        ? QString()
        : QStringLiteral("ORBIC 2020 / 12A345678901");
    // The answer is written on the worker's thread; the atomic makes the write visible here, the
    // shared pointer keeps it alive if the test returns before the lambda has run, and -1 means
    // not answered yet.
    auto received = std::make_shared<std::atomic<int>>(-1);
    WorkerCTestSeam seam(m_harness.worker);
    // The lambda runs on the worker's thread, so the question comes from the worker as it does in
    // the application while the responder answers on this thread.
    QMetaObject::invokeMethod(m_harness.worker, [seam, question, text, received] {
        *received = seam.ask(question, text);
    });
    QTRY_VERIFY_WITH_TIMEOUT(*received != -1, 20000);
    QCOMPARE(received->load(), answer);
    verifyAnswered(responder);
    // The title variable holds whether the dialog had an icon.
    QCOMPARE(title, QStringLiteral("icon"));
    if (!text.isEmpty())
        QVERIFY2(responder.seen().first().labels.contains(text),
                 qPrintable(responder.seen().first().labels.join(" | ")));
}

// QTEST_MAIN creates the application object that the designer's widgets need.
QTEST_MAIN(TestDesignerPort)
#include "tst_designerport.moc"
