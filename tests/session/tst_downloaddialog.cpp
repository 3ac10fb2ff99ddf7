// The dive download dialog end to end: the real device worker on its thread against a simulated
// colour display with five dives, wired to the dialog as the connection dialog wires it. Choosing
// new and all dives, the overwrite questions (one dive: yes or no; several: the four buttons),
// the files written and loaded back, the rows afterwards, an abort while the dives are read or
// their files saved, and one pressed as the download ends. And both download dialogs (dives and
// whole memory) with a folder the download cannot write into.

#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/transferwiring.h"

#include "core/safefilewriter.h"
#include "logmodel/vylog.h"
#include "tests/device/downloadtestrig.h"
#include "tests/session/transferdialogrig.h"
#include "tests/support/devicesim/simframe.h"
#include "tests/support/devicesim/simv1log.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/hangbound.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

using namespace TransferDialogRig;

namespace {

const QDateTime FirstDive(QDate(2024, 3, 17), QTime(9, 45, 2));
// The read command of the display's profile memory, where the dives' logs lie (and some of the
// unit's fixed areas the download reads first).
constexpr int ProfileRead = 13;

// The name a dive's file takes: the display's serial number and the dive's start.
QString fileNameOf(int dive)
{
    return QStringLiteral("12C345678901_%1.ccl")
        .arg(FirstDive.addDays(dive - 1).toString(QStringLiteral("yyMMdd_hhmmss")));
}

QStringList cclFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
}

QString messages(QWidget *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit"))->toPlainText();
}

// Requests the worker sent to the units; it talks to the Bridge on its own (its presence check).
qsizetype unitRequests(DeviceSimulator &sim)
{
    const QList<QByteArray> frames = sim.recorder().frames(SimRecorder::In);
    return std::count_if(frames.begin(), frames.end(), [](const QByteArray &frame) {
        return frame.size() > 4 && quint8(frame.at(4)) != SimBus::Bridge;
    });
}

// The addresses of the reads of the display's profile memory the unit was asked for, in order.
QList<quint32> profileReads(DeviceSimulator &sim)
{
    QList<quint32> addresses;
    for (const QByteArray &frame : sim.recorder().frames(SimRecorder::In)) {
        if (frame.size() < SimFrame::HeaderSize || quint8(frame.at(4)) != SimBus::ColourDisplay
            || (quint8(frame.at(5)) & 0x3F) != ProfileRead)
            continue;
        // Bits 24 and 25 of the address ride in the command.
        const quint8 command = quint8(frame.at(5));
        addresses << ((command & 0x80 ? 1u << 25 : 0u) | (command & 0x40 ? 1u << 24 : 0u)
                      | quint32(quint8(frame.at(6))) << 16 | quint32(quint8(frame.at(7))) << 8
                      | quint8(frame.at(8)));
    }
    return addresses;
}

// The number of the dive whose log in the unit holds `address`, or 0.
int diveNumberAt(LogBookV2 *book, quint32 address)
{
    std::lock_guard<std::recursive_mutex> lock(book->Mutex());
    for (int i = 0; i < book->Count(); ++i) {
        const LogBookRecord *record = book->GetRecord(i);
        if (address >= record->PreStart() && address <= record->PostEnd())
            return record->DiveNumber();
    }
    return 0;
}

// Stops the device worker on its own thread at a chosen step of a download until the test lets
// it go: what the test does meanwhile (press ABORT) lands between that step and the next,
// however the threads are scheduled.
class WorkerHold
{
public:
    // On the worker's thread: the first call waits here until release().
    void stop()
    {
        if (m_reached.exchange(true))
            return;
        m_go.tryAcquire(1, HangBound::ms(HangBound::FullMs));
    }
    bool reached() const { return m_reached; }
    void release()
    {
        if (!m_released.exchange(true))
            m_go.release();
    }

private:
    std::atomic<bool> m_reached {false};
    std::atomic<bool> m_released {false};
    QSemaphore m_go;
};

void check(QWidget *dialog, int dive)
{
    for (int row = 0; row < tree(dialog)->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tree(dialog)->topLevelItem(row);
        if (item->text(0).toInt() == dive)
            item->setCheckState(0, Qt::Checked);
    }
}

} // namespace

class tst_DownloadDialog : public QObject
{
    Q_OBJECT

private:
    // The simulator with the given dives, the worker connected to it, and the dialog shown with
    // its log book read. The worker's questions are answered from `answers`, in order.
    bool start(const QList<SimDive> &dives, bool siUnits = true)
    {
        SimDiveDisplay display;
        for (const SimDive &dive : dives)
            display.addDive(dive);
        if (!m_sim->start() || !m_rig->start(*m_sim, SimBus::UsbHandset)) {
            m_failedWait = QStringLiteral("the worker did not start on the simulated unit");
            return false;
        }
        display.seed(*m_sim);
        m_dialog = std::make_unique<DownloadV2Dialog>();
        m_dialog->setWorker(m_rig->worker);
        m_dialog->m_siUnits = siUnits;
        TransferWiring::connectToWorker(m_dialog.get(), m_rig->worker);
        const auto answer = [this](const QString &question, const char *kind) {
            questions << QStringLiteral("%1: %2").arg(QLatin1String(kind), question);
            if (duringQuestion)
                duringQuestion();
            m_rig->worker->answerQuestion(answers.isEmpty() ? int(QuestionAnswer::Cancel)
                                                            : answers.takeFirst());
        };
        connect(m_rig->worker, &WorkerC::AskYesNoQuestion, m_dialog.get(),
                [answer](const QString &q) { answer(q, "yes/no"); });
        connect(m_rig->worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, m_dialog.get(),
                [answer](const QString &q) { answer(q, "four"); });
        m_dialog->show();
        return waitFor([this] { return tree(m_dialog.get())->topLevelItemCount() > 0; },
                       "the log book's rows");
    }

    // Clicks DOWNLOAD and waits for the result.
    bool download()
    {
        const int before = int(m_rig->downloadResults.size());
        button(m_dialog.get(), "downloadBtn")->click();
        return waitFor(
            [&] {
                return m_rig->downloadResults.size() > before
                    && button(m_dialog.get(), "downloadBtn")->text() == QLatin1String("&DOWNLOAD");
            },
            "the download's result, and DOWNLOAD back on the button");
    }

    // The memory download of a colour display of the first logging generation with three dives,
    // its first plan received.
    bool startMemoryDownload()
    {
        if (!m_sim->start()
            || !m_rig->start(*m_sim, SimBus::UsbHandset, true, SimRig::ColourRig,
                             RBData::LoggingColourV1)) {
            m_failedWait = QStringLiteral("the worker did not start on the simulated unit");
            return false;
        }
        m_v1Log = std::make_unique<SimV1Log>(SimV1Log::Colour);
        m_v1Log->addDives(3);
        m_v1Log->seed(*m_sim);
        m_memoryDialog = std::make_unique<DownloadV1Dialog>();
        m_memoryDialog->setWorker(m_rig->worker);
        TransferWiring::connectToWorker(m_memoryDialog.get(), m_rig->worker);
        m_memoryDialog->show();
        if (!waitFor([this] { return !m_rig->prepareResults.isEmpty(); }, "the download plan"))
            return false;
        if (m_rig->prepareResults.first().first)
            return true;
        m_failedWait
            = QStringLiteral("the download plan failed: ") + m_rig->prepareResults.first().second;
        return false;
    }

    // True once the worker has handled every request sent to it before this call.
    bool workerCaughtUp()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(m_rig->worker, [done] { *done = true; });
        return waitFor([done] { return done->load(); },
                       "the worker's turn at a request queued last");
    }

    // Waits for `condition` until only a hang could hold it back; when it never came, notes that
    // `what` never came, and where the download stood, for the check that reports it.
    bool waitFor(const std::function<bool()> &condition, const char *what)
    {
        if (QTest::qWaitFor(condition, HangBoundMs))
            return true;
        m_failedWait = QStringLiteral("%1 never came; %2").arg(QLatin1String(what), phase());
        return false;
    }

    // Where the download stands, for a failed wait or check: what the dialog shows, whether the
    // worker is busy and has yet to take an abort, which step the download had reached (the dive
    // whose log the unit was last asked for, the files saved, its result), and the files on the
    // PC.
    QString phase() const
    {
        QStringList parts;
        QWidget *dialog = m_dialog ? static_cast<QWidget *>(m_dialog.get()) : m_memoryDialog.get();
        if (dialog) {
            auto *bar = dialog->findChild<QProgressBar *>();
            parts << QStringLiteral("dialog: button %1, bar %2%, label \"%3\", last line \"%4\"")
                         .arg(button(dialog, "downloadBtn")->text())
                         .arg(bar->value())
                         .arg(TransferProgress::label(bar)->text(), lines(dialog).last());
        }
        if (m_rig && m_rig->worker) {
            WorkerCTestSeam seam(m_rig->worker);
            bool busy = false;
            bool abortWaiting = false;
            {
                QMutexLocker lock(&seam.mutex());
                busy = seam.workInProgress();
                abortWaiting = seam.downloadAbort();
            }
            // Each download says it started, and sends one result at its end.
            const QStringList &said = m_rig->messages;
            const int started = int(said.count(QStringLiteral("Download started")));
            QString step = QStringLiteral("no download started");
            if (started > 0 && m_rig->downloadResults.size() >= started) {
                const auto &result = m_rig->downloadResults.last();
                step = QStringLiteral("the download ended (%1, \"%2\")")
                           .arg(result.first ? "true" : "false", result.second);
            } else if (started > 0) {
                const QStringList since
                    = said.mid(said.lastIndexOf(QStringLiteral("Download started")));
                const auto saving = [](const QString &line) {
                    return line.startsWith(QLatin1String("Download complete, saving files"));
                };
                const auto saved = [](const QString &line) {
                    return line.startsWith(QLatin1String("File "))
                        && line.endsWith(QLatin1String(" Saved"));
                };
                if (std::any_of(since.begin(), since.end(), saving))
                    step = QStringLiteral("saving files, %1 saved")
                               .arg(std::count_if(since.begin(), since.end(), saved));
                else
                    step = QStringLiteral("reading the dives, %1% read")
                               .arg(m_rig->progress.isEmpty() ? 0 : m_rig->progress.last());
            }
            parts << QStringLiteral("worker %1%2: %3")
                         .arg(busy ? "busy" : "idle",
                              abortWaiting ? ", an abort not taken yet" : "", step);
        }
        if (m_sim) {
            const QList<quint32> reads = profileReads(*m_sim);
            QString unit = QStringLiteral("unit: no read of the profile memory");
            if (!reads.isEmpty()) {
                const int dive
                    = m_rig && m_rig->worker ? diveNumberAt(m_rig->logBook(), reads.last()) : 0;
                unit
                    = QStringLiteral("unit: %1 reads of the profile memory, the last at 0x%2%3")
                          .arg(reads.size())
                          .arg(reads.last(), 8, 16, QLatin1Char('0'))
                          .arg(dive > 0 ? QStringLiteral(" (dive %1's log)").arg(dive) : QString());
            }
            if (m_readsAtAbort >= 0)
                unit += QStringLiteral(", %1 of them after ABORT")
                            .arg(reads.size() - m_readsAtAbort);
            parts << unit;
        }
        if (m_folder) {
            const QStringList files = cclFiles(m_folder->path());
            parts << QStringLiteral("files: %1")
                         .arg(files.isEmpty() ? QStringLiteral("none")
                                              : files.join(QStringLiteral(", ")));
        }
        return parts.join(QStringLiteral("; "));
    }

    static QList<SimDive> fiveDives()
    {
        QList<SimDive> dives;
        for (int i = 0; i < 5; ++i)
            dives << SimDiveDisplay::makeDive(i + 1, FirstDive.addDays(i), 20 + 7 * i);
        return dives;
    }

private slots:
    void initTestCase() { prepareApplication(); }
    void init()
    {
        QSettings().clear();
        m_folder = std::make_unique<QTemporaryDir>();
        m_sim = std::make_unique<DeviceSimulator>();
        m_rig = std::make_unique<DownloadTestRig>();
        QVERIFY(m_folder->isValid());
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), m_folder->path());
        questions.clear();
        answers.clear();
        duringQuestion = nullptr;
    }
    void cleanup()
    {
        // A worker held at a step of its download goes on, to end and let its thread go.
        if (m_hold)
            m_hold->release();
        m_hold.reset();
        m_readsAtAbort = -1;
        m_failedWait.clear();
        m_dialog.reset();
        m_memoryDialog.reset();
        m_v1Log.reset();
        m_rig.reset();
        m_sim.reset();
        m_folder.reset();
    }

    void newDivesAllDivesAndTheOverwriteQuestions()
    {
        QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
        QWidget *dialog = m_dialog.get();
        QCOMPARE(column(dialog, 0), QStringList({"005", "004", "003", "002", "001"}));
        QCOMPARE(column(dialog, 1).last(), QStringLiteral("24/03/17 09:45:02"));
        QCOMPARE(column(dialog, 4), QStringList(5, QStringLiteral("Vy Handset")));
        QCOMPARE(tree(dialog)->headerItem()->text(3), QStringLiteral("Max Depth (m)"));
        QVERIFY(!button(dialog, "downloadBtn")->isEnabled());

        // One dive first; the worker hears of each change of the selection once.
        QSignalSpy changes(m_dialog.get(), &DownloadV2Dialog::DownloadSelectionChanged);
        check(dialog, 2);
        QCOMPARE(changes.count(), 1);
        QVERIFY(button(dialog, "downloadBtn")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(TransferProgress::label(dialog->findChild<QProgressBar *>())
                                     ->text()
                                     .startsWith(QLatin1String("Estimated Time ")),
                                 HangBoundMs);
        {
            // With every dive read the bar is full, while the files are still being saved.
            const LabelTrail trail(dialog);
            QVERIFY2(download(), qPrintable(m_failedWait));
            QCOMPARE(trail.texts().last(), QStringLiteral("Saving Files"));
            QVERIFY(!trail.texts().contains(QStringLiteral("Download Completed")));
        }
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QCOMPARE(cclFiles(m_folder->path()), QStringList({fileNameOf(2)}));
        QCOMPARE(column(dialog, 4),
                 QStringList({"Vy Handset", "Vy Handset", "Vy Handset", "PC", "Vy Handset"}));
        QVERIFY(checkedDives(dialog).isEmpty());
        QCOMPARE(TransferProgress::label(dialog->findChild<QProgressBar *>())->text(),
                 QStringLiteral("Download Completed"));

        // NEW DIVES: the four still only on the handset.
        QTest::mouseClick(button(dialog, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 3, 1}));

        // ALL DIVES takes dive 2 as well; its file exists, so the one question comes, and NO
        // leaves it out.
        changes.clear();
        QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 3, 2, 1}));
        const QDateTime written = QFileInfo(m_folder->filePath(fileNameOf(2))).lastModified();
        answers << int(QuestionAnswer::No);
        QVERIFY2(download(), qPrintable(m_failedWait));
        QCOMPARE(questions,
                 QStringList({"yes/no: " + fileNameOf(2)
                              + " already exists.\n\nDo you wish to overwrite it?"}));
        QStringList all;
        for (int dive = 1; dive <= 5; ++dive)
            all << fileNameOf(dive);
        all.sort();
        QCOMPARE(cclFiles(m_folder->path()), all);
        QCOMPARE(QFileInfo(m_folder->filePath(fileNameOf(2))).lastModified(), written);
        QCOMPARE(column(dialog, 4), QStringList(5, QStringLiteral("PC")));
        QVERIFY(checkedDives(dialog).isEmpty());
        for (const QString &name : all) {
            VyLog log;
            QCOMPARE(log.loadFile(m_folder->filePath(name)), int(VyLog::LoadOk));
        }

        // Everything is on the PC now: several questions come as one with four buttons, and NO
        // TO ALL leaves nothing to download.
        questions.clear();
        QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        answers << int(QuestionAnswer::NoToAll);
        // While the question is open, a second DOWNLOAD and a folder edit are turned away.
        bool downloadUsable = true;
        const QString elsewhere = m_folder->filePath(QStringLiteral("elsewhere"));
        duringQuestion = [&] {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("dirEdit"));
            downloadUsable = button(dialog, "downloadBtn")->isEnabled() || edit->isEnabled();
            button(dialog, "downloadBtn")->click();
            edit->setText(elsewhere);
            emit edit->editingFinished();
        };
        const int results = int(m_rig->downloadResults.size());
        button(dialog, "downloadBtn")->click();
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().startsWith(QLatin1String("four: ") + fileNameOf(5)));
        QVERIFY(!downloadUsable);
        QVERIFY(!QDir(elsewhere).exists());
        QCOMPARE(column(dialog, 4), QStringList(5, QStringLiteral("PC")));
        QVERIFY(checkedDives(dialog).isEmpty());
        QCOMPARE(button(dialog, "downloadBtn")->text(), QStringLiteral("&DOWNLOAD"));
        QVERIFY(!button(dialog, "downloadBtn")->isEnabled());
        QVERIFY(button(dialog, "closeBtn")->isEnabled());
        QVERIFY(m_rig->worker->GetLogBook()->AnySelected() == false);
        // No download was asked for: the worker answers a harmless request, and no download
        // result has come before it.
        QVERIFY(m_rig->selectionChanged());
        QCOMPARE(int(m_rig->downloadResults.size()), results);
    }

    // ABORT pressed while the dives are read, or while their files are saved. The worker stands
    // still at that step while the button is pressed, between two reads of the third dive's log
    // or just after the first file: the abort takes effect before the next read or the next
    // file, the files saved stay whole, and the dives not saved stay checked.
    void abortInTheMiddle_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("reading") << false;
        QTest::newRow("saving files") << true;
    }
    void abortInTheMiddle()
    {
        QFETCH(bool, saving);
        QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
        QWidget *dialog = m_dialog.get();
        QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        m_hold = std::make_shared<WorkerHold>();
        const auto hold = m_hold;
        if (saving) {
            connect(
                m_rig->worker, &WorkerC::DownloadRefreshRequired, m_rig->worker,
                [hold](const QString &) { hold->stop(); }, Qt::DirectConnection);
        } else {
            // Sent between two reads, when the share read changes: held once the reads have
            // reached the middle dive's log (the five are read from the newest down).
            DeviceSimulator *sim = m_sim.get();
            LogBookV2 *book = m_rig->logBook();
            connect(
                m_rig->worker, &WorkerC::DownloadDownloadProgress, m_rig->worker,
                [hold, sim, book](int percent) {
                    const QList<quint32> reads = profileReads(*sim);
                    if (percent < 100 && !reads.isEmpty() && diveNumberAt(book, reads.last()) == 3)
                        hold->stop();
                },
                Qt::DirectConnection);
        }
        auto *download = button(dialog, "downloadBtn");
        download->click();
        QCOMPARE(download->text(), QStringLiteral("&ABORT"));
        // The folder, the selection and closing wait for the transfer.
        QVERIFY(!button(dialog, "allDivesBtn")->isEnabled());
        QVERIFY(!tree(dialog)->isEnabled());
        QVERIFY(!button(dialog, "dirBtn")->isEnabled());
        QVERIFY(!button(dialog, "closeBtn")->isEnabled());
        QTRY_VERIFY2_WITH_TIMEOUT(
            hold->reached(),
            qPrintable(QStringLiteral("the worker never reached the step; ") + phase()),
            HangBoundMs);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        if (!saving)
            WidgetPicture::save(dialog, QStringLiteral("download-dives-mid-transfer"));

        // The worker stands still: nothing is on the line, and the files are as they will stay.
        m_readsAtAbort = int(profileReads(*m_sim).size());
        const QStringList saved = cclFiles(m_folder->path());
        QCOMPARE(saved.size(), saving ? 1 : 0);
        QTest::mouseClick(download, Qt::LeftButton);
        QCOMPARE(download->text(), QStringLiteral("&ABORTING"));
        QVERIFY(!download->isEnabled());
        hold->release();
        QTRY_VERIFY2_WITH_TIMEOUT(download->text() == QLatin1String("&DOWNLOAD"),
                                  qPrintable(phase()), HangBoundMs);
        // Not a read nor a file more: the worker looked at the abort before its next step.
        const int readsAfter = int(profileReads(*m_sim).size()) - m_readsAtAbort;
        QVERIFY2(
            readsAfter == 0,
            qPrintable(QStringLiteral("%1 reads after ABORT; %2").arg(readsAfter).arg(phase())));
        const QStringList files = cclFiles(m_folder->path());
        QVERIFY2(files == saved,
                 qPrintable(QStringLiteral("%1 files saved after ABORT; %2")
                                .arg(files.size() - saved.size())
                                .arg(phase())));
        QCOMPARE(m_rig->downloadResults.size(), 1);
        QCOMPARE(m_rig->downloadResults.first(),
                 qMakePair(true, QStringLiteral("Download aborted")));
        QVERIFY2(messages(dialog).endsWith(QLatin1String("\nDownload aborted")),
                 qPrintable(messages(dialog)));
        for (const QString &name : saved) {
            VyLog log;
            QCOMPARE(log.loadFile(m_folder->filePath(name)), int(VyLog::LoadOk));
        }
        // A saved dive is on the PC; the dives the abort left selected still show as checked.
        QList<int> left;
        QStringList where;
        for (int dive = 5; dive >= 1; --dive) {
            const bool onPc = saved.contains(fileNameOf(dive));
            if (!onPc)
                left << dive;
            where << (onPc ? QStringLiteral("PC") : QStringLiteral("Vy Handset"));
        }
        QCOMPARE(checkedDives(dialog), left);
        QCOMPARE(column(dialog, 4), where);
        // The label says so whatever the bar holds (part full when the dives were being read,
        // full when their files were saved), not the time left of a download that has ended.
        auto *bar = dialog->findChild<QProgressBar *>();
        QVERIFY2(saving ? bar->value() == 100 : bar->value() > 0 && bar->value() < 100,
                 qPrintable(phase()));
        QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Download aborted"));
        QVERIFY(download->isEnabled());
        QVERIFY(button(dialog, "closeBtn")->isEnabled());

        // NEW DIVES chooses the dives the abort left, and the next download saves them, reading
        // only what is left of them (nothing, once every dive was read): its bar ends full, and
        // it is complete.
        QTest::mouseClick(button(dialog, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(dialog), left);
        m_rig->progress.clear();
        QVERIFY2(this->download(), qPrintable(m_failedWait));
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QVERIFY2(m_rig->progress.last() == 100 && bar->value() == 100, qPrintable(phase()));
        QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Download Completed"));
        QCOMPARE(cclFiles(m_folder->path()).size(), 5);
        QVERIFY(checkedDives(dialog).isEmpty());
    }

    // The memory download: ABORT pressed while the memory is read, as its last read ends, or
    // while its files are saved. The worker stands still at that step while the button is
    // pressed. An abort during the reads writes nothing and the label says so whatever the bar
    // holds; the saving runs on to its end. The next download reads what is left (nothing, once
    // the memory was read), ends with a full bar and is complete.
    void memoryAbortInTheMiddle_data()
    {
        QTest::addColumn<int>("step"); // 0: reading, 1: as the reads end, 2: saving
        QTest::newRow("reading") << 0;
        QTest::newRow("as the reads end") << 1;
        QTest::newRow("saving files") << 2;
    }
    void memoryAbortInTheMiddle()
    {
        QFETCH(int, step);
        QVERIFY2(startMemoryDownload(), qPrintable(m_failedWait));
        QWidget *dialog = m_memoryDialog.get();
        m_hold = std::make_shared<WorkerHold>();
        const auto hold = m_hold;
        if (step == 2) {
            connect(
                m_rig->worker, &WorkerC::DownloadRefreshRequired, m_rig->worker,
                [hold](const QString &) { hold->stop(); }, Qt::DirectConnection);
        } else {
            // Sent between two reads: a third of the memory read, or all of it.
            connect(
                m_rig->worker, &WorkerC::DownloadDownloadProgress, m_rig->worker,
                [hold, step](int percent) {
                    if (step == 0 ? percent >= 30 && percent < 100 : percent == 100)
                        hold->stop();
                },
                Qt::DirectConnection);
        }
        auto *download = button(dialog, "downloadBtn");
        download->click();
        QCOMPARE(download->text(), QStringLiteral("&ABORT"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            hold->reached(),
            qPrintable(QStringLiteral("the worker never reached the step; ") + phase()),
            HangBoundMs);
        QTest::mouseClick(download, Qt::LeftButton);
        QCOMPARE(download->text(), QStringLiteral("&ABORTING"));
        hold->release();
        QTRY_VERIFY2_WITH_TIMEOUT(download->text() == QLatin1String("&DOWNLOAD"),
                                  qPrintable(phase()), HangBoundMs);
        auto *bar = dialog->findChild<QProgressBar *>();
        const int expected = int(m_v1Log->expectedDives().size());
        QCOMPARE(m_rig->downloadResults.size(), 1);
        if (step == 2) {
            QCOMPARE(m_rig->downloadResults.first(), qMakePair(true, QString()));
            QCOMPARE(cclFiles(m_folder->path()).size(), expected);
            QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Download Completed"));
        } else {
            QCOMPARE(m_rig->downloadResults.first(),
                     qMakePair(true, QStringLiteral("Download aborted")));
            QVERIFY(cclFiles(m_folder->path()).isEmpty());
            QVERIFY2(step == 1 ? bar->value() == 100 : bar->value() > 0 && bar->value() < 100,
                     qPrintable(phase()));
            QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Download aborted"));
        }

        // With no window to answer the overwrite questions, the files saved already are kept.
        m_rig->progress.clear();
        const int before = int(m_rig->downloadResults.size());
        download->click();
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig->downloadResults.size() > before
                                      && download->text() == QLatin1String("&DOWNLOAD"),
                                  qPrintable(phase()), HangBoundMs);
        QCOMPARE(m_rig->downloadResults.last(), qMakePair(true, QString()));
        QVERIFY2(m_rig->progress.last() == 100 && bar->value() == 100, qPrintable(phase()));
        QCOMPARE(TransferProgress::label(bar)->text(), QStringLiteral("Download Completed"));
        QCOMPARE(cclFiles(m_folder->path()).size(), expected);
    }

    // ABORT pressed as the download ends, its result sent but not yet shown: the result stands,
    // and the dialog is ready again at once instead of waiting for an abort's end that never
    // comes. Both download dialogs.
    void abortAsTheDownloadEnds_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::newRow("dives") << false;
        QTest::newRow("memory") << true;
    }
    void abortAsTheDownloadEnds()
    {
        QFETCH(bool, memory);
        QWidget *dialog = nullptr;
        int files = 5;
        if (memory) {
            QVERIFY2(startMemoryDownload(), qPrintable(m_failedWait));
            dialog = m_memoryDialog.get();
            files = int(m_v1Log->expectedDives().size());
        } else {
            QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
            dialog = m_dialog.get();
            QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        }
        // After the dialog's own connection: the result is queued to the dialog when this runs.
        auto sent = std::make_shared<QSemaphore>();
        connect(
            m_rig->worker, &WorkerC::DownloadDownloadResult, m_rig->worker,
            [sent](bool, const QString &) { sent->release(); }, Qt::DirectConnection);
        auto *download = button(dialog, "downloadBtn");
        download->click();
        // This thread handles no event meanwhile, so the result still waits when ABORT is
        // pressed; the dive download's busy cursor hands it over within the click, and the
        // memory download, which runs no events there, at the wait just after it.
        QVERIFY2(sent->tryAcquire(1, HangBound::ms(HangBound::FullMs)),
                 qPrintable(QStringLiteral("the download's result never came; ") + phase()));
        QCOMPARE(download->text(), QStringLiteral("&ABORT"));
        download->click();
        QTRY_VERIFY2_WITH_TIMEOUT(download->text() == QLatin1String("&DOWNLOAD"),
                                  qPrintable(phase()), HangBoundMs);
        QCOMPARE(m_rig->downloadResults.size(), 1);
        QCOMPARE(m_rig->downloadResults.first(), qMakePair(true, QString()));
        QCOMPARE(cclFiles(m_folder->path()).size(), files);
        QVERIFY2(!messages(dialog).contains(QLatin1String("Download aborted")),
                 qPrintable(messages(dialog)));
        QCOMPARE(TransferProgress::label(dialog->findChild<QProgressBar *>())->text(),
                 QStringLiteral("Download Completed"));
        QVERIFY(button(dialog, "closeBtn")->isEnabled());
        QVERIFY(button(dialog, "dirBtn")->isEnabled());
        if (!memory)
            QVERIFY(tree(dialog)->isEnabled());
    }

    // A folder change lists the dives anew: a file of the dive's exact name counts as on the
    // PC, one differing only in letter case does not; NEW DIVES then checks the other rows.
    void folderChangeAndLetterCase()
    {
        QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
        QWidget *dialog = m_dialog.get();
        const QString other = m_folder->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        for (const QString &name : {fileNameOf(1), fileNameOf(4).toLower()}) {
            QFile file(QDir(other).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("dirEdit"));
        edit->setText(other);
        emit edit->editingFinished();
        QCOMPARE(column(dialog, 4),
                 QStringList({"Vy Handset", "Vy Handset", "Vy Handset", "Vy Handset", "PC"}));
        QTest::mouseClick(button(dialog, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 3, 2}));

        // A folder that does not exist yet is made when the edit is finished.
        const QString fresh = m_folder->filePath(QStringLiteral("new/deeper"));
        edit->setText(fresh);
        emit edit->editingFinished();
        QVERIFY(QDir(fresh).exists());
        QCOMPARE(column(dialog, 4), QStringList(5, QStringLiteral("Vy Handset")));
        // The selection outlives the new listing, and the rows show it.
        QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 3, 2}));
    }

    // A link under a dive's name is no dive on the PC: the row offers the dive as new, no
    // overwrite question comes, the download refuses to write through the link, says so, keeps
    // the dive selected and saves the others.
    void linkUnderADiveNameIsNoDiveOnThePc()
    {
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        const QString nowhere = elsewhere.filePath(QStringLiteral("nowhere"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a dive");
        }
        QVERIFY(QFile::link(victim, m_folder->filePath(fileNameOf(2))));
        QVERIFY(QFile::link(nowhere, m_folder->filePath(fileNameOf(3))));
        QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
        QWidget *dialog = m_dialog.get();
        QCOMPARE(column(dialog, 4), QStringList(5, QStringLiteral("Vy Handset")));
        QTest::mouseClick(button(dialog, "newDivesBtn"), Qt::LeftButton);
        QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 3, 2, 1}));

        const LabelTrail trail(dialog);
        QVERIFY2(download(), qPrintable(m_failedWait));
        QCOMPARE(questions, QStringList());
        QCOMPARE(m_rig->downloadResults.last(),
                 qMakePair(false, QStringLiteral("2 file(s) could not be saved")));
        // Never said to be complete, not even while the files were saved.
        QVERIFY2(!trail.texts().contains(QStringLiteral("Download Completed")),
                 qPrintable(trail.texts().mid(trail.texts().size() - 3).join(QLatin1Char('|'))));
        QCOMPARE(TransferProgress::label(dialog->findChild<QProgressBar *>())->text(),
                 QStringLiteral("Download Failed"));
        for (int dive : {2, 3}) {
            QVERIFY2(messages(dialog).contains(SafeFileWriter::refusedText(fileNameOf(dive))),
                     qPrintable(messages(dialog)));
            QVERIFY(QFileInfo(m_folder->filePath(fileNameOf(dive))).isSymLink());
        }
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("not a dive"));
        QVERIFY(!QFileInfo::exists(nowhere));
        for (int dive : {1, 4, 5}) {
            QVERIFY(QFileInfo(m_folder->filePath(fileNameOf(dive))).isFile());
            QVERIFY(!m_rig->logBook()->IsSelected(dive));
        }
        for (int dive : {2, 3})
            QVERIFY(m_rig->logBook()->IsSelected(dive));
    }

    // The cells of the list from a real log book in feet and inches, with an entry still open.
    // With no folder named, rows can be checked but nothing downloads: an empty folder text
    // would name the file-system root.
    void imperialListWithAnOpenDiveAndNoFolder()
    {
        QList<SimDive> dives = fiveDives().mid(0, 2);
        SimDive open = SimDiveDisplay::makeDive(3, FirstDive.addDays(5), 12);
        open.complete = false;
        open.postRows.removeLast(); // no Power Off yet
        open.diveRows.removeLast(); // nor End of Dive
        dives << open;
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), QString());
        QVERIFY2(start(dives, false), qPrintable(m_failedWait));
        QWidget *dialog = m_dialog.get();
        QCOMPARE(tree(dialog)->headerItem()->text(3), QStringLiteral("Max Depth (ft)"));
        QCOMPARE(column(dialog, 0), QStringList({"003", "002", "001"}));
        QCOMPARE(column(dialog, 2).first(), QStringLiteral("------"));
        QCOMPARE(column(dialog, 3).first(), QStringLiteral("------"));
        for (int row = 1; row < 3; ++row) {
            const SimDive &dive = dives.at(2 - row);
            // Feet at 3.2568 to the metre, and the inches of what is left, both truncated.
            const double feet = dive.depthCentimetres / 100.0 * 3.2568;
            const QString expected = QStringLiteral("%1' %2\"")
                                         .arg(int(feet))
                                         .arg(int((feet - std::floor(feet)) * 12));
            QCOMPARE(column(dialog, 3).at(row), expected);
            QCOMPARE(column(dialog, 2).at(row),
                     QStringLiteral("%1:%2")
                         .arg(dive.durationSeconds / 60)
                         .arg(dive.durationSeconds % 60, 2, 10, QLatin1Char('0')));
        }
        check(dialog, 3);
        QCOMPARE(checkedDives(dialog), QList<int>({3}));
        QVERIFY(!button(dialog, "downloadBtn")->isEnabled());
        button(dialog, "downloadBtn")->click();
        QCOMPARE(button(dialog, "downloadBtn")->text(), QStringLiteral("&DOWNLOAD"));
    }

    // A download folder that cannot be made (a parent is a file) or is no folder: DOWNLOAD reads
    // nothing from the unit, the message list says why, and nothing is made. The dialog stays
    // usable: with a folder that can be written the download then runs.
    void unusableFolderReadsNothing_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("underAFile");
        QTest::newRow("dives, under a file") << false << true;
        QTest::newRow("dives, a file") << false << false;
        QTest::newRow("memory, under a file") << true << true;
        QTest::newRow("memory, a file") << true << false;
    }
    void unusableFolderReadsNothing()
    {
        QFETCH(bool, memory);
        QFETCH(bool, underAFile);
        const QString file = m_folder->filePath(QStringLiteral("notes.txt"));
        {
            QFile notes(file);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("the user's notes");
        }
        const QString folder = underAFile ? file + QStringLiteral("/Vy Log Files") : file;
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), folder);
        QWidget *dialog = nullptr;
        if (memory) {
            QVERIFY2(startMemoryDownload(), qPrintable(m_failedWait));
            dialog = m_memoryDialog.get();
        } else {
            QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
            dialog = m_dialog.get();
            QTest::mouseClick(button(dialog, "allDivesBtn"), Qt::LeftButton);
        }
        QVERIFY2(workerCaughtUp(), qPrintable(m_failedWait));
        const qsizetype requestsBefore = unitRequests(*m_sim);
        const QString before = messages(dialog);
        m_rig->progress.clear();

        auto *download = button(dialog, "downloadBtn");
        QVERIFY(download->isEnabled());
        download->click();
        QVERIFY2(workerCaughtUp(), qPrintable(m_failedWait));
        QCOMPARE(unitRequests(*m_sim), requestsBefore);
        QVERIFY(m_rig->downloadResults.isEmpty());
        QVERIFY(m_rig->progress.isEmpty());
        QCOMPARE(questions, QStringList());
        const QString why = underAFile
            ? QStringLiteral("The download folder %1 cannot be made: %2 is not a folder")
                  .arg(folder, file)
            : QStringLiteral("The download folder %1 is not a folder").arg(file);
        QCOMPARE(messages(dialog), before.isEmpty() ? why : before + QStringLiteral("\n\n") + why);
        QCOMPARE(download->text(), QStringLiteral("&DOWNLOAD"));
        QVERIFY(download->isEnabled());
        QVERIFY(button(dialog, "dirBtn")->isEnabled());
        QVERIFY(button(dialog, "closeBtn")->isEnabled());
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(QDir(m_folder->path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"notes.txt"}));

        // Another folder, and the download runs.
        const QString good = m_folder->filePath(QStringLiteral("dives"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("dirEdit"));
        edit->setText(good);
        emit edit->editingFinished();
        const LabelTrail trail(dialog);
        download->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!m_rig->downloadResults.isEmpty(), qPrintable(phase()),
                                  HangBoundMs);
        QCOMPARE(m_rig->downloadResults.first().first, true);
        // Complete only once the result says so: the full bar, before it, is the files' saving.
        QVERIFY2(!trail.texts().contains(QStringLiteral("Download Completed")),
                 qPrintable(trail.texts().mid(trail.texts().size() - 3).join(QLatin1Char('|'))));
        QVERIFY(trail.texts().contains(QStringLiteral("Saving Files")));
        QTRY_COMPARE_WITH_TIMEOUT(
            TransferProgress::label(dialog->findChild<QProgressBar *>())->text(),
            QStringLiteral("Download Completed"), HangBoundMs);
        QVERIFY(unitRequests(*m_sim) > requestsBefore);
        QCOMPARE(cclFiles(good).size(), memory ? m_v1Log->expectedDives().size() : 5);
    }

    // A read that fails in the middle of a download: the message list says why, for every
    // ticked dive (dives) or for the memory (first generation), before "Download failed".
    void readFailureIsToldInTheMessages_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::newRow("dives") << false;
        QTest::newRow("memory") << true;
    }
    void readFailureIsToldInTheMessages()
    {
        QFETCH(bool, memory);
        constexpr int ProfileRead = 13;
        const QString reason = QStringLiteral("GetMessage Failed - Invalid Checksum");
        QWidget *dialog = nullptr;
        QStringList told;
        if (memory) {
            QVERIFY2(startMemoryDownload(), qPrintable(m_failedWait));
            dialog = m_memoryDialog.get();
            told << QStringLiteral("No file saved, the handset's memory could not be read: %1")
                        .arg(reason);
        } else {
            QVERIFY2(start(fiveDives()), qPrintable(m_failedWait));
            dialog = m_dialog.get();
            for (int dive : {5, 4, 2, 1}) {
                check(dialog, dive);
                told << QStringLiteral("File %1 Not saved, its log could not be read from the "
                                       "handset: %2")
                            .arg(fileNameOf(dive), reason);
            }
        }
        QVERIFY2(workerCaughtUp(), qPrintable(m_failedWait));
        m_sim->addFault(SimFault::make(SimFault::CorruptChecksum, 3, 0)
                            .onDevice(SimBus::ColourDisplay)
                            .onCommand(ProfileRead)
                            .after(3));
        auto *download = button(dialog, "downloadBtn");
        QVERIFY(download->isEnabled());
        download->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!m_rig->downloadResults.isEmpty(), qPrintable(phase()),
                                  HangBoundMs);
        QCOMPARE(m_rig->downloadResults.first(),
                 qMakePair(false, QStringLiteral("Download failed")));
        QTRY_VERIFY2_WITH_TIMEOUT(download->text() == QLatin1String("&DOWNLOAD"),
                                  qPrintable(phase()), HangBoundMs);
        const QStringList shown = messages(dialog).split(QLatin1Char('\n'));
        QCOMPARE(shown.mid(shown.size() - told.size() - 1), told + QStringList("Download failed"));
        QCOMPARE(TransferProgress::label(dialog->findChild<QProgressBar *>())->text(),
                 QStringLiteral("Download Failed"));
        QVERIFY(cclFiles(m_folder->path()).isEmpty());
        if (!memory)
            QCOMPARE(checkedDives(dialog), QList<int>({5, 4, 2, 1}));
    }

public:
    QStringList questions;
    std::function<void()> duringQuestion; // runs while a question waits for its answer
    QList<int> answers;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<DownloadTestRig> m_rig;
    std::unique_ptr<DownloadV2Dialog> m_dialog;
    std::unique_ptr<DownloadV1Dialog> m_memoryDialog;
    std::unique_ptr<SimV1Log> m_v1Log;
    std::shared_ptr<WorkerHold> m_hold;
    QString m_failedWait; // which wait of a helper failed, and where the download stood
    int m_readsAtAbort = -1; // the reads of the profile memory when ABORT was pressed
};

QTEST_MAIN(tst_DownloadDialog)
#include "tst_downloaddialog.moc"
