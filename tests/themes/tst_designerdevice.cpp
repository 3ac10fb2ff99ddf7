// The theme designer and the colour display end to end: the real device worker on its thread
// against the simulated rebreather. The Upload tab reads both custom slots and names the themes
// they hold, an upload writes the enabled slot only, a line lost mid-upload is reported, and
// closing the designer while the worker searches or waits for an answer holds nothing up.

#include "designerrig.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

using namespace SessionRig;
using namespace DesignerRig;

namespace {

constexpr int VyCandy = 2;
constexpr int VyMonochromeGreen = 5;
const QString DisplaySerial = QStringLiteral("12A345678901");

// Colours that no stored theme has: Vy Candy with another background.
ThemeColours unknownColours()
{
    ThemeColours colours = BuiltInThemes::colours(VyCandy);
    colours[0] = QColor(8, 16, 24);
    return colours;
}

QByteArray candyAndUnknown()
{
    return displayBlock(BuiltInThemes::colours(VyCandy), unknownColours());
}

} // namespace

class TestDesignerDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsBothSlots();
    void uploadsSlotOneOnly();
    void lineLostMidUpload_data();
    void lineLostMidUpload();
    void readThatFails();
    void closeDuringPortSearch();
    void closeWithQuestionPending();
    void pictures();

private:
    // The designer on a simulated display at COM5, the port remembered from an earlier session.
    void makeDesigner(DeviceSimulator &sim);
    // A click on the Upload tab, and the wait until both slots are read.
    void readSlots();
    // Closes the designer and ends the worker's thread: the designer let go of the worker's
    // questions before it waited for the port to close, and the thread ends.
    void closeAndStop();

    WorkerHarness m_harness;
    QTemporaryDir m_folder;
    std::unique_ptr<ThemeDesigner> m_designer;
    QList<QByteArray> m_reads;
};

void TestDesignerDevice::initTestCase()
{
    prepareTestCase(m_folder);
}

void TestDesignerDevice::init()
{
    resetSettings(m_folder);
    m_reads.clear();
    QVERIFY(m_harness.start());
    connect(m_harness.worker, &WorkerC::GetCustomColorsResult, m_harness.receiver.get(),
            [this](const QByteArray &block) { m_reads.append(block); });
}

void TestDesignerDevice::cleanup()
{
    m_designer.reset();
    QVERIFY(m_harness.stop());
}

void TestDesignerDevice::makeDesigner(DeviceSimulator &sim)
{
    setPorts({simulatedPort(QStringLiteral("COM5"), sim)});
    rememberPort(sim.portPath(), QStringLiteral("COM5"));
    m_designer = std::make_unique<ThemeDesigner>(m_harness.worker, 0, nullptr);
    m_designer->resize(1216, 902);
    m_designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_designer.get()));
}

void TestDesignerDevice::readSlots()
{
    const int before = m_reads.size();
    clickUploadTab(m_designer.get());
    QTRY_COMPARE_WITH_TIMEOUT(m_reads.size(), before + 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_designer->themes().deviceSlotDefined(1), HangBoundMs);
    QVERIFY(m_designer->themes().deviceSlotDefined(2));
}

void TestDesignerDevice::closeAndStop()
{
    const CloseRequestWatch watch(m_designer.get(), m_harness.worker);
    m_designer.reset();
    QVERIFY(m_harness.stop());
    QVERIFY(!watch.questionsAnswerable);
}

void TestDesignerDevice::readsBothSlots()
{
    DeviceSimulator sim;
    const QByteArray block = candyAndUnknown();
    QVERIFY(startDisplay(sim, block, DisplaySerial));
    makeDesigner(sim);
    ThemeDesigner &d = *m_designer;
    QCOMPARE(m_reads.size(), 0); // the designer opens nothing by itself
    readSlots();

    QCOMPARE(m_reads.last(), block);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("CONNECTED"), HangBoundMs);
    QVERIFY(d.cursor().shape() != Qt::WaitCursor);

    // Slot 1 holds Vy Candy: named, nothing to keep as a file.
    QVERIFY(d.deviceSlot(1).matched);
    QCOMPARE(d.deviceSlot(1).theme, VyCandy);
    QVERIFY(!slotList(&d, 1)->isEnabled());
    QCOMPARE(slotList(&d, 1)->currentText(), QStringLiteral("Vy Candy"));
    QVERIFY(widget(&d, "saveAs1Btn")->isHidden());

    // Slot 2 holds colours of no stored theme: its own entry, with the colours as read.
    QVERIFY(!d.deviceSlot(2).matched);
    QCOMPARE(itemTexts(slotList(&d, 2)), QStringList({"Undefined"}));
    QVERIFY(!widget(&d, "saveAs2Btn")->isHidden());
    const int own = d.themes().deviceSlotIndex(2);
    const ThemeColours unknown = unknownColours();
    for (int region = 0; region < RegionCount; ++region)
        QCOMPARE(d.themeColour(own, region),
                 DeviceColours::deviceToColour(DeviceColours::colourToDevice(unknown[region])));

    // Nothing is enabled for an upload yet.
    QVERIFY(!widget(&d, "uploadBtn")->isEnabled());
}

void TestDesignerDevice::uploadsSlotOneOnly()
{
    DeviceSimulator sim;
    const QByteArray before = candyAndUnknown();
    QVERIFY(startDisplay(sim, before, DisplaySerial));
    makeDesigner(sim);
    ThemeDesigner &d = *m_designer;
    readSlots();

    enableBox(&d, 1)->setChecked(true);
    QComboBox *list = slotList(&d, 1);
    QVERIFY(list->isEnabled());
    list->setCurrentIndex(list->findText(QStringLiteral("Vy Monochrome Green")));
    QCOMPARE(d.deviceSlot(1).theme, VyMonochromeGreen);
    QVERIFY(widget(&d, "uploadBtn")->isEnabled());

    ModalResponder responder;
    responder.setTimeout(20000);
    responder.when(QStringLiteral("ok")).clickButton(QStringLiteral("okBtn"));
    QTest::mouseClick(widget(&d, "uploadBtn"), Qt::LeftButton);
    verifyAnswered(responder);
    QVERIFY(responder.seen().first().labels.contains(QStringLiteral("Custom Themes Upload OK")));

    // Slot 1 holds the theme's words; slot 2 and both spare bytes are as they were.
    const ThemeColours green = BuiltInThemes::colours(VyMonochromeGreen);
    QByteArray expected = before;
    expected.replace(0, 63, DeviceColours::packBlock(&green, nullptr).left(63));
    QCOMPARE(displayHolds(sim).toHex(), expected.toHex());

    // Read back: the same bytes, and the slot now names the uploaded theme.
    readSlots();
    QCOMPARE(m_reads.last().toHex(), expected.toHex());
    QCOMPARE(d.deviceSlot(1).words, DeviceColours::themeWords(green));
    QVERIFY(d.deviceSlot(1).matched);
    QCOMPARE(d.deviceSlot(1).match, VyMonochromeGreen);
    QCOMPARE(slotList(&d, 1)->currentText(), QStringLiteral("Vy Monochrome Green"));
    QVERIFY(!d.deviceSlot(2).matched);
}

void TestDesignerDevice::lineLostMidUpload_data()
{
    QTest::addColumn<int>("command"); // 0: the Bridge falls silent instead
    // The worker first reads both slots (to keep the one not written), then writes.
    QTest::newRow("cut while the slots are read first") << 1;
    QTest::newRow("cut while slot 1 is written") << 2;
    QTest::newRow("Bridge silent from the upload on") << 0;
}

void TestDesignerDevice::lineLostMidUpload()
{
    QFETCH(int, command);
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, candyAndUnknown(), DisplaySerial));
    makeDesigner(sim);
    ThemeDesigner &d = *m_designer;
    readSlots();
    enableBox(&d, 1)->setChecked(true);

    // The cable goes in the middle of the display's reply, or the Bridge stops answering.
    if (command != 0)
        sim.addFault(SimFault::hangUp(5).onDevice(SimBus::ColourDisplay).onCommand(command));
    else
        sim.setBridgeLost(true);
    ModalResponder responder;
    responder.setTimeout(30000);
    responder.when(QStringLiteral("ok")).clickButton(QStringLiteral("okBtn"));
    QTest::mouseClick(widget(&d, "uploadBtn"), Qt::LeftButton);
    verifyAnswered(responder);
    QVERIFY2(
        responder.seen().first().labels.contains(QStringLiteral("Unable to Upload Custom Themes")),
        qPrintable(responder.seen().first().labels.join(" | ")));
    QCOMPARE(sim.isDisconnected(), command != 0);

    // The designer shows the link gone: nothing is known of the slots, nothing to upload to.
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("RECONNECT"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_harness.worker->isPortOpen(), HangBoundMs);
    QCOMPARE(itemTexts(slotList(&d, 2)), QStringList({"No Connection"}));
    QVERIFY(!widget(&d, "uploadBtn")->isEnabled());
    QVERIFY(d.cursor().shape() != Qt::WaitCursor);
    closeAndStop();
}

void TestDesignerDevice::readThatFails()
{
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, candyAndUnknown(), DisplaySerial));
    makeDesigner(sim);
    ThemeDesigner &d = *m_designer;
    readSlots();
    // The display stops answering reads of its flash after the first half of the block: the
    // worker gives up and sends nothing back.
    sim.addFault(SimFault::drop(3).onDevice(SimBus::ColourDisplay).onCommand(1).after(1));
    clickUploadTab(&d);
    QCOMPARE(d.cursor().shape(), Qt::WaitCursor);
    QVERIFY(m_harness.waitIdle());
    QTRY_VERIFY_WITH_TIMEOUT(d.cursor().shape() != Qt::WaitCursor, 20000);
    QCOMPARE(m_reads.size(), 1);
    QVERIFY(!d.themes().deviceSlotDefined(1));
    QVERIFY(!d.themes().deviceSlotDefined(2));
    QVERIFY(widget(&d, "saveAs2Btn")->isHidden());

    // The next click reads them.
    readSlots();
    QCOMPARE(m_reads.last(), candyAndUnknown());
    QVERIFY(d.cursor().shape() != Qt::WaitCursor);
}

void TestDesignerDevice::closeDuringPortSearch()
{
    // A slow rebreather keeps the search busy on its port.
    DeviceSimulator sim;
    QVERIFY(startSlowDevice(sim, DisplaySerial));
    makeDesigner(sim);
    // Should the device-found question come before the designer has gone (a very slow
    // machine), it is turned away instead of holding the test.
    ModalResponder guard;
    guard.setTimeout(1000);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    for (auto signal : {&WorkerC::ComPortSearchAborted, &WorkerC::ComPortSearchCancelled})
        connect(m_harness.worker, signal, m_harness.receiver.get(), [ended] { *ended = true; });

    QPushButton *search = widget(m_designer.get(), "searchBtn");
    QTest::mouseClick(search, Qt::LeftButton);
    QVERIFY(m_designer->isSearching());
    QTRY_COMPARE_WITH_TIMEOUT(search->text(), QStringLiteral("ABORT"), 10000);
    QVERIFY(search->isEnabled());
    // The search has the port open: it stays so until the probe's question is answered.
    QTRY_VERIFY_WITH_TIMEOUT(m_harness.worker->isPortOpen(), 20000);

    const CloseRequestWatch watch(m_designer.get(), m_harness.worker);
    m_designer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 30000);
    QVERIFY(m_harness.stop());
    // The designer let go of the questions before it waited for the port to close.
    QCOMPARE(watch.closeRequests, 1);
    QVERIFY(!watch.questionsAnswerable);
}

void TestDesignerDevice::closeWithQuestionPending()
{
    DeviceSimulator sim;
    seed(sim, DisplaySerial);
    QVERIFY(sim.start());
    makeDesigner(sim);
    // Seen on the worker's thread the moment it asks; the question's delivery to the designer
    // is then still queued, and nobody answers it. The watch lets go of the signal at once, so
    // that the designer stays its only receiver.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(
        m_harness.worker, &WorkerC::AskCancelNextConnectQuestion, m_harness.receiver.get(),
        [asked, watch] {
            QObject::disconnect(*watch);
            *asked = true;
        },
        Qt::DirectConnection);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    connect(m_harness.worker, &WorkerC::ComPortSearchCancelled, m_harness.receiver.get(),
            [cancelled] { *cancelled = true; });

    QTest::mouseClick(widget(m_designer.get(), "searchBtn"), Qt::LeftButton);
    // Waiting without running the event loop, so the designer cannot show the question.
    QElapsedTimer waited;
    waited.start();
    while (!*asked && waited.elapsed() < 20000)
        QThread::yieldCurrentThread();
    QVERIFY(*asked);

    const CloseRequestWatch closeWatch(m_designer.get(), m_harness.worker);
    m_designer.reset();
    // The worker takes the question's Escape answer: the search is cancelled.
    QTRY_VERIFY_WITH_TIMEOUT(*cancelled, 30000);
    QVERIFY(m_harness.stop());
    QCOMPARE(closeWatch.closeRequests, 1);
    QVERIFY(!closeWatch.questionsAnswerable);
}

void TestDesignerDevice::pictures()
{
    // The Upload tab connected to the display with both slots read, for people to look at:
    // as read, and with slot 1 enabled for an upload of another theme.
    DeviceSimulator sim;
    QVERIFY(startDisplay(sim, candyAndUnknown(), DisplaySerial));
    makeDesigner(sim);
    ThemeDesigner &d = *m_designer;
    readSlots();
    QTRY_COMPARE_WITH_TIMEOUT(statusText(&d), QStringLiteral("CONNECTED"), HangBoundMs);
    QVERIFY(!WidgetPicture::save(&d, QStringLiteral("upload-slots-read")).isEmpty());

    enableBox(&d, 1)->setChecked(true);
    slotList(&d, 1)->setCurrentIndex(slotList(&d, 1)->findText(QStringLiteral("Vy Smart")));
    QVERIFY(!WidgetPicture::save(&d, QStringLiteral("upload-slot1-enabled")).isEmpty());

    ModalResponder responder;
    responder.when(QStringLiteral("DeviceStatus")).savePicture(QStringLiteral("device-status"));
    responder.when(QStringLiteral("DeviceStatus")).closeWindow();
    QTest::mouseClick(widget(&d, "statusBtn"), Qt::LeftButton);
    verifyAnswered(responder);
    QVERIFY2(responder.seen().first().labels.join(' ').contains(DisplaySerial),
             qPrintable(responder.seen().first().labels.join(" | ")));
}

QTEST_MAIN(TestDesignerDevice)
#include "tst_designerdevice.moc"
