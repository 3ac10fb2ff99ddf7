// The upload dialog end to end: the real device worker on its thread against a simulated
// rebreather, wired to the dialog as the connection dialog wires it. A colour-theme update file
// chosen, described, written into the colour display's memory with progress to the end; the same
// file refused by a mono display; a controller's firmware whose upgrade history the unit drops.

#include "session/transferprogress.h"
#include "session/transferwiring.h"
#include "session/uploaddialog.h"

#include "tests/device/workerharness.h"
#include "tests/session/transferdialogrig.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"
#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace TransferDialogRig;

namespace {

using B = UpdateFileBuilder;
constexpr int WaitMs = 60000;
constexpr quint32 CustomColours = 0x1380; // the colour display's theme block in flash
constexpr quint32 UpgradeHistory = 0x2080; // a controller's upgrade history in flash

} // namespace

class tst_UploadDialog : public QObject
{
    Q_OBJECT

private:
    bool connectTo(DeviceSimulator &sim, SimRig::Kind rig)
    {
        SimRig::seedStandard(sim, rig);
        if (!sim.start() || !m_harness.start())
            return false;
        m_harness.open(sim.portPath());
        return QTest::qWaitFor([this] { return m_harness.events.contains("open true"); },
                               HangBound::ms(WaitMs))
            && m_harness.waitIdle();
    }

    // The dialog over the worker, with `path` as the user's choice, loaded.
    std::unique_ptr<UploadDialog> loaded(const QString &path)
    {
        return loadedUpload(m_harness.worker, path, WaitMs);
    }

private slots:
    void initTestCase() { prepareApplication(); }
    void init()
    {
        QSettings().clear();
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { QVERIFY(m_harness.stop()); }

    void colourTheme()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::ColourRig));
        const QByteArray colours = B::themeColours(4);
        const QString path = m_dir.filePath(QStringLiteral("reef.ccr"));
        QVERIFY(B::writeFile(path, B::themeText("Reef", "Night", colours)));
        auto dialog = loaded(path);
        QWidget *d = dialog.get();
        // The worker's description, split at its separators, and the load's empty result.
        QCOMPARE(lines(d),
                 QStringList({"Opening reef.ccr", "", "Colour Theme Update", "",
                              "Custom Theme 1 - Reef", "Custom Theme 2 - Night", ""}));
        QVERIFY(button(d, "uploadBtn")->isEnabled());
        QVERIFY(TransferProgress::label(d->findChild<QProgressBar *>())
                    ->text()
                    .startsWith(QLatin1String("Estimated Time 0:0")));

        // Slow replies, to see the dialog while it writes.
        sim.addFault(SimFault::delay(150, -1));
        auto *bar = d->findChild<QProgressBar *>();
        button(d, "uploadBtn")->click();
        QCOMPARE(lines(d).last(), QStringLiteral("Uploading file"));
        QVERIFY(!button(d, "closeBtn")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() == 500, HangBound::tryMs(WaitMs));
        WidgetPicture::save(d, QStringLiteral("upload-mid-transfer"));
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(d->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(button(d, "closeBtn")->isEnabled(), HangBound::tryMs(WaitMs));
        QCOMPARE(bar->value(), 1000);
        QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Completed"));
        QVERIFY(button(d, "uploadBtn")->isEnabled());
        QCOMPARE(sim.peek(0xBC, SimBus::Flash, CustomColours, int(colours.size())), colours);
    }

    void refusedByAMonoDisplay()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::MonoRig));
        const QString path = m_dir.filePath(QStringLiteral("night.ccr"));
        QVERIFY(B::writeFile(path, B::themeText("Reef", "Night", B::themeColours(5))));
        auto dialog = loaded(path);
        const QStringList shown = lines(dialog.get());
        QCOMPARE(shown.mid(shown.size() - 3),
                 QStringList({"Missing device - Display Colour", "Upload not permitted", ""}));
        QVERIFY(!button(dialog.get(), "uploadBtn")->isEnabled());
        QVERIFY(button(dialog.get(), "closeBtn")->isEnabled());
    }

    // The code went in but the unit did not keep its upgrade history: the last line the user
    // reads is a warning that names what was not recorded, not a plain "Upload complete".
    void lostUpgradeHistoryIsAWarning()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::ColourRig));
        sim.ignoreWrites(B::C1, SimBus::Flash, UpgradeHistory, UpgradeHistory + 63);
        UpdateFileBuilder file = B::firmware(B::C1, 8);
        file.block(0).id = B::idArea(QDate(2024, 1, 1), {0x01, 0x00, 0x07, 0x00, 0x04});
        const QString path = m_dir.filePath(QStringLiteral("c1.ccr"));
        QVERIFY(file.writeSecured(path));
        auto dialog = loaded(path);
        QWidget *d = dialog.get();
        QVERIFY(button(d, "uploadBtn")->isEnabled());
        button(d, "uploadBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(button(d, "closeBtn")->isEnabled(), HangBound::tryMs(WaitMs));
        const QStringList shown = lines(d);
        QCOMPARE(shown.mid(shown.size() - 2),
                 QStringList({"Upload complete - Verifying data",
                              "Upload complete - Warning, upgrade history of C1 not recorded"}));
        QCOMPARE(sim.peek(B::C1, SimBus::Eeprom, 0, 1).toHex(), QByteArray("00"));
    }

private:
    WorkerHarness m_harness;
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_UploadDialog)
#include "tst_uploaddialog.moc"
