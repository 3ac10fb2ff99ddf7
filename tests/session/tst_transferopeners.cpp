// The connection dialog's DOWNLOAD button end to end, with the real device worker against
// simulated rebreathers: the dialog it opens follows the display's logging generation, a
// first-generation download through it writes the dive files, the memory image and the download
// history, and a Bridge lost while the dive list is shown closes the dive download dialog after
// its message.

#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "tests/session/sessionrig.h"
#include "tests/support/devicesim/simdivedisplay.h"
#include "tests/support/devicesim/simv1log.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"

#include "logmodel/vylog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace SessionRig;

namespace {

constexpr int WaitMs = 60000;

QString editText(QWidget *dialog, const char *name)
{
    return widget<QPlainTextEdit>(dialog, name)->toPlainText();
}

// Acts on the modal dialogs that open while the connection dialog's slot runs: each poll hands
// the dialog on top to `step`, which returns true once it is done with it.
class ModalScript : public QObject
{
public:
    using Step = std::function<bool(QWidget *modal)>;
    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && !m_steps.isEmpty() && m_steps.first()(modal))
                m_steps.removeFirst();
        });
        m_timer.start(20);
    }
    bool done() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    QTimer m_timer;
};

// Closes the transfer dialog once it is idle (its close button usable), after noting its class.
ModalScript::Step closeWhenIdle(QString *seenClass, const std::function<bool(QWidget *)> &ready)
{
    return [seenClass, ready](QWidget *modal) {
        if (modal->objectName() != QLatin1String("DownloadV2Dialog")
            && modal->objectName() != QLatin1String("DownloadV1Dialog"))
            return false;
        if (!widget(modal, "closeBtn")->isEnabled() || !ready(modal))
            return false;
        *seenClass = QString::fromLatin1(modal->metaObject()->className());
        widget(modal, "closeBtn")->click();
        // Before the dialog's first request has been sent it may still refuse.
        return !modal->isVisible();
    };
}

} // namespace

class tst_TransferOpeners : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ConnectDialog> connectTo(DeviceSimulator &sim)
    {
        if (!sim.start())
            return nullptr;
        setPorts({simulatedPort(QStringLiteral("COM7"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM7"));
        auto dialog = std::make_unique<ConnectDialog>(m_harness.worker);
        dialog->show();
        if (!QTest::qWaitFor([&] { return statusText(dialog.get()) == QLatin1String("CONNECTED"); },
                             HangBound::ms(WaitMs)))
            return nullptr;
        return dialog;
    }

private slots:
    void initTestCase() { prepareApplication(); }
    void init()
    {
        QSettings().clear();
        QVERIFY(m_folder.isValid());
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), m_folder.path());
        setPorts({});
        QVERIFY(m_harness.start());
    }
    void cleanup()
    {
        const bool stopped = m_harness.stop();
        setPorts({});
        QVERIFY(stopped);
    }

    void dialogFollowsTheLoggingGeneration_data()
    {
        QTest::addColumn<int>("rig");
        QTest::addColumn<bool>("firstGenerationCode");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("fullDownloadOffered");
        QTest::newRow("colour display, second generation")
            << int(SimRig::ColourRig) << false << "DownloadV2Dialog" << false;
        QTest::newRow("colour display, first generation")
            << int(SimRig::ColourRig) << true << "DownloadV1Dialog" << true;
        QTest::newRow("mono display")
            << int(SimRig::MonoRig) << false << "DownloadV1Dialog" << false;
    }
    void dialogFollowsTheLoggingGeneration()
    {
        QFETCH(int, rig);
        QFETCH(bool, firstGenerationCode);
        QFETCH(bool, fullDownloadOffered);
        DeviceSimulator sim;
        SimUnit unit;
        unit.serialNumber = QStringLiteral("12C345678901");
        if (firstGenerationCode)
            unit.codeVersion = {0x01, 0x00, 0x06, 0x09, 0x00};
        SimRig::seedStandard(sim, SimRig::Kind(rig), unit);
        auto dialog = connectTo(sim);
        QVERIFY(dialog);

        QString seen;
        bool offered = false;
        ModalScript script({closeWhenIdle(&seen, [&offered](QWidget *modal) {
            if (auto *full = modal->findChild<QCheckBox *>(QStringLiteral("fullDownLoadCheck")))
                offered = full->isVisibleTo(modal);
            return true;
        })});
        QTest::mouseClick(widget(dialog.get(), "downloadBtn"), Qt::LeftButton);
        QVERIFY(script.done());
        QTEST(seen, "dialog");
        QCOMPARE(offered, fullDownloadOffered);
    }

    // The colour display of the first generation: the whole log downloaded through the dialog
    // becomes one file per dive, the memory image and the download history.
    void firstGenerationColourDownload()
    {
        DeviceSimulator sim;
        SimUnit unit;
        unit.serialNumber = QStringLiteral("12C345678901");
        SimRig::seedStandard(sim, SimRig::ColourRig, unit);
        SimV1Log log(SimV1Log::Colour);
        log.addDives(3);
        log.seed(sim);
        auto dialog = connectTo(sim);
        QVERIFY(dialog);

        QString seen;
        bool started = false;
        QString shown;
        ModalScript script({closeWhenIdle(&seen, [&](QWidget *modal) {
            if (!started) {
                sim.addFault(SimFault::delay(30, -1)); // to see the dialog while it reads
                widget(modal, "downloadBtn")->click();
                started = true;
                return false;
            }

            shown = editText(modal, "messagesEdit");
            return widget(modal, "downloadBtn")->text() == QLatin1String("&DOWNLOAD");
        })});
        // A picture of the dialog while it reads, for people to look at.
        ModalScript picture({[](QWidget *modal) {
            auto *bar = modal->findChild<QProgressBar *>();
            if (!bar || bar->value() <= 0 || bar->value() >= 100)
                return false;
            WidgetPicture::save(modal, QStringLiteral("download-memory-mid-transfer"));
            return true;
        }});
        QTest::mouseClick(widget(dialog.get(), "downloadBtn"), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(seen, QStringLiteral("DownloadV1Dialog"));

        const QDir folder(m_folder.path());
        QCOMPARE(folder.entryList({QStringLiteral("*_DownloadHistory.dat")}, QDir::Files),
                 QStringList({"12C345678901_DownloadHistory.dat"}));
        QCOMPARE(folder.entryList({QStringLiteral("*.ccx")}, QDir::Files).size(), 1);
        const QStringList dives = folder.entryList({QStringLiteral("*.ccl")}, QDir::Files);
        QCOMPARE(dives.size(), log.expectedDives().size());
        for (const SimV1Log::Dive &dive : log.expectedDives()) {
            VyLog loaded;
            QCOMPARE(loaded.loadFile(
                         folder.filePath(QStringLiteral("12C345678901_%1.ccl").arg(dive.nameText))),
                     int(VyLog::LoadOk));
        }
        QVERIFY2(!shown.contains(QLatin1String("failed")), qPrintable(shown));
        QCOMPARE(QSettings().value(QStringLiteral("Settings/Download Directory")).toString(),
                 m_folder.path());
    }

    // The Bridge goes while the dive list is shown: the message, then the dialog closes, and
    // the connection dialog is left waiting to reconnect.
    void bridgeLostWhileTheListIsShown()
    {
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12C345678901"));
        SimDiveDisplay display;
        for (int i = 0; i < 3; ++i)
            display.addDive(SimDiveDisplay::makeDive(
                i + 1, QDateTime(QDate(2024, 5, 1 + i), QTime(10, 0)), 15));
        display.seed(sim);
        auto dialog = connectTo(sim);
        QVERIFY(dialog);

        QStringList message;
        bool listed = false;
        ModalScript script({
            [&](QWidget *modal) {
                auto *tree = modal->findChild<QTreeWidget *>(QStringLiteral("logBook"));
                if (!tree || tree->topLevelItemCount() != 3)
                    return false;
                listed = true;
                tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
                sim.setBridgeLost(true);
                return true;
            },
            [&](QWidget *modal) {
                if (modal->objectName() != QLatin1String("ok"))
                    return false;
                for (QLabel *label : modal->findChildren<QLabel *>())
                    message << label->text();
                widget(modal, "okBtn")->click();
                return true;
            },
        });
        QTest::mouseClick(widget(dialog.get(), "downloadBtn"), Qt::LeftButton);
        QVERIFY(listed);
        QVERIFY(script.done());
        QVERIFY(message.contains(QStringLiteral("Disconnected.  Reconnect and try again.")));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(dialog.get()), QStringLiteral("RECONNECT"),
                                  HangBound::tryMs(WaitMs));
        QVERIFY(!widget(dialog.get(), "downloadBtn")->isEnabled());
    }

private:
    WorkerHarness m_harness;
    QTemporaryDir m_folder;
};

QTEST_MAIN(tst_TransferOpeners)
#include "tst_transferopeners.moc"
