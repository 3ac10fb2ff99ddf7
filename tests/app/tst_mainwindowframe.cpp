// The main window's frame: the title, the workers on their own threads, the order of shutdown,
// a shutdown that finds a worker waiting (for an answer, for a silent port), the settings
// written at close and read back at the next start, the purge and the hidden key sequence.

#include "app/mainwindow.h"
#include "app/windowsettings.h"
#include "core/displayoptions.h"
#include "device/workerc.h"
#include "diveview/traceitems.h"
#include "ui_mainwindow.h"

#include "logmodel/uddfwriter.h"
#include "logmodel/workerlv.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/workercseam.h"

#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPort>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace {

// What happened on the worker threads during a shutdown, recorded where it happened.
class ShutdownLog
{
public:
    void add(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

// A pseudo-terminal whose far end never answers: a device that is switched off.
class SilentPort
{
public:
    SilentPort()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~SilentPort()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }

private:
    int m_master = -1;
    QString m_path;
};

// The time the shutdown may take beyond the request the worker has in hand. A shutdown that
// waited for an answer nobody gives would never end, and the requests queued behind the one in
// hand show in the log when they run; so this only bounds a hang, never the machine's speed
// (a loaded machine writing the settings on its way out can take seconds).
constexpr qint64 PromptShutdownMs = 30000;
// The longest single wait of the serial transport (identifying the Bridge).
constexpr qint64 LongestPortWaitMs = 3000;

} // namespace

class tst_MainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void title();
    void workersRunOnTheirOwnThreads();
    void shutdownEndsThreadAThenThreadBAndDeletesBothWorkers();
    void shutdownWhileWorkerWaitsForAnAnswer();
    void shutdownWhileWorkerWaitsForASilentPort();
    void shutdownWhileLogWorkerWaitsForAnAnswer();
    void closeWritesTheSettings();
    void closeOnAFullDiskKeepsTheSettingsAndSaysSo();
    void closePurgesOldDiagnosticFiles();
    void storedSettingsApplyToTheWindow_data();
    void storedSettingsApplyToTheWindow();
    void traceSettingsRoundTrip();
    void blinkTimerTicksEverySecond();
    void fileOpenRequestReachesTheLogWorker();
    void privateSettingsKeySequence();

private:
    static void recordShutdown(MainWindow *window, ShutdownLog *log);
};

void tst_MainWindowFrame::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
}

void tst_MainWindowFrame::init()
{
    QSettings().clear();
}

void tst_MainWindowFrame::title()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Vy LumiVane v2.0.6.1"));
}

void tst_MainWindowFrame::workersRunOnTheirOwnThreads()
{
    MainWindow window;
    QVERIFY(window.m_workerCThread->isRunning());
    QCOMPARE(window.m_workerC->thread(), window.m_workerCThread.get());
    QVERIFY(window.m_workerC->parent() == nullptr);

    // The initialiser ran on thread B, so the serial port it made belongs there too.
    QThread *portThread = nullptr;
    QMetaObject::invokeMethod(
        window.m_workerC,
        [&] {
            portThread = WorkerCTestSeam(window.m_workerC).serialPort()
                ? WorkerCTestSeam(window.m_workerC).serialPort()->thread()
                : nullptr;
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(portThread, window.m_workerCThread.get());

    QVERIFY(window.m_workerLVThread->isRunning());
    QVERIFY(window.m_workerLVThread.get() != window.m_workerCThread.get());
    QVERIFY(window.m_workerLVThread.get() != QThread::currentThread());
    QCOMPARE(window.m_workerLV->thread(), window.m_workerLVThread.get());
    QVERIFY(window.m_workerLV->parent() == nullptr);
}

void tst_MainWindowFrame::recordShutdown(MainWindow *window, ShutdownLog *log)
{
    QThread *threadA = window->m_workerLVThread.get();
    QThread *threadB = window->m_workerCThread.get();
    connect(
        threadA, &QThread::finished, threadA,
        [=] { log->add(threadB->isFinished() ? "A finished after B" : "A finished"); },
        Qt::DirectConnection);
    connect(
        threadB, &QThread::finished, threadB, [=] { log->add("B finished"); },
        Qt::DirectConnection);
    connect(
        window->m_workerC, &QObject::destroyed, window->m_workerC,
        [=] { log->add(QThread::currentThread() == threadB ? "C deleted on B" : "C deleted"); },
        Qt::DirectConnection);
    connect(
        window->m_workerLV, &QObject::destroyed, window->m_workerLV,
        [=] { log->add(QThread::currentThread() == threadA ? "LV deleted on A" : "LV deleted"); },
        Qt::DirectConnection);
}

void tst_MainWindowFrame::shutdownEndsThreadAThenThreadBAndDeletesBothWorkers()
{
    ShutdownLog log;
    auto window = std::make_unique<MainWindow>();
    recordShutdown(window.get(), &log);
    window.reset();

    const QStringList expected = {"A finished", "LV deleted on A", "B finished", "C deleted on B"};
    QCOMPARE(log.events(), expected);
}

void tst_MainWindowFrame::shutdownWhileWorkerWaitsForAnAnswer()
{
    ShutdownLog log;
    auto window = std::make_unique<MainWindow>();
    WorkerC *worker = window->m_workerC;

    // A window that asks the question and never answers: a dialog left open at shutdown.
    QObject asker;
    bool asked = false;
    connect(worker, &WorkerC::AskYesNoQuestion, &asker, [&] { asked = true; });
    connect(
        worker, &WorkerC::ResponseYesNoQuestionLogBookV2, worker,
        [&](int answer) { log.add(QStringLiteral("answer %1").arg(answer)); },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(worker, "AskYesNoQuestionLogBookV2", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("Overwrite?")));
    QTRY_VERIFY_WITH_TIMEOUT(asked, HangBoundMs);

    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY2(clock.elapsed() < PromptShutdownMs, qPrintable(QString::number(clock.elapsed())));
    // The question ended with the answer Escape gives.
    QCOMPARE(log.events(), QStringList {QStringLiteral("answer %1").arg(WorkerC::AnswerNo)});
}

void tst_MainWindowFrame::shutdownWhileWorkerWaitsForASilentPort()
{
    SilentPort port;
    if (port.path().isEmpty())
        QSKIP("no pseudo-terminal available");

    ShutdownLog log;
    auto window = std::make_unique<MainWindow>();
    WorkerC *worker = window->m_workerC;
    bool connecting = false;
    QObject watcher;
    connect(worker, &WorkerC::ConnectionStatusResult, &watcher, [&](int status) {
        if (status == WorkerC::StatusConnecting)
            connecting = true;
    });
    connect(
        worker, &WorkerC::OpenComPortResult, worker,
        [&](bool opened) { log.add(opened ? "opened" : "not opened"); }, Qt::DirectConnection);

    // The first request waits for a Bridge that never answers; the ones queued behind it would
    // each wait as long again.
    constexpr int QueuedRequests = 4;
    for (int i = 0; i < QueuedRequests; ++i)
        QMetaObject::invokeMethod(worker, "OpenComPort", Qt::QueuedConnection,
                                  Q_ARG(QString, port.path()), Q_ARG(QString, QString()),
                                  Q_ARG(bool, true));
    QTRY_VERIFY_WITH_TIMEOUT(connecting, HangBoundMs);

    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY2(clock.elapsed() < LongestPortWaitMs + PromptShutdownMs,
             qPrintable(QString::number(clock.elapsed())));
    // Only the request in hand ran to its end.
    QCOMPARE(log.events(), QStringList {"not opened"});
}

// The log worker's batch conversion stops at its overwrite question when the window goes: the
// question takes its Escape answer and the rest of the list is not converted.
void tst_MainWindowFrame::shutdownWhileLogWorkerWaitsForAnAnswer()
{
    // Logs that hold a dive, each beside an older document: the batch reads a log before it
    // asks about replacing its document.
    QTemporaryDir dir;
    QStringList logs;
    for (const char *name : {"first.ccl", "second.ccl"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QVERIFY(DiveLogBuilder::shortDive().writeText(path));
        QFile older(UddfWriter::fileNameFor(path));
        QVERIFY(older.open(QIODevice::WriteOnly));
        logs.append(path);
    }

    ShutdownLog log;
    auto window = std::make_unique<MainWindow>();
    WorkerLV *worker = window->m_workerLV;
    QObject asker;
    bool asked = false;
    connect(worker, &WorkerLV::askYesYesToAllNoNoToAllQuestion, &asker, [&] { asked = true; });
    connect(
        worker, &WorkerLV::batchProcessUddfMessage, worker,
        [&](const QString &message) { log.add(message.section(QLatin1Char('\t'), 0, 0)); },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(worker, "batchProcessUddf", Qt::QueuedConnection,
                              Q_ARG(QStringList, logs));
    QTRY_VERIFY_WITH_TIMEOUT(asked, HangBoundMs);

    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY2(clock.elapsed() < PromptShutdownMs, qPrintable(QString::number(clock.elapsed())));
    const QStringList events = log.events();
    QVERIFY2(events.contains(QStringLiteral("Aborted")), qPrintable(events.join(" | ")));
    QVERIFY2(!events.contains(QStringLiteral("Saved")), qPrintable(events.join(" | ")));
}

void tst_MainWindowFrame::closeWritesTheSettings()
{
    QSize closedSize;
    {
        MainWindow window;
        window.resize(1400, 900);
        window.show();
        closedSize = window.size();
        QVERIFY(window.close());
    }
    QSettings settings;
    const QStringList expected = {
        "Settings/Message Level",
        "Settings/Secondary Trace Group",
        "Settings/Language",
        "Settings/SI Units",
        "Settings/Tissue Pressures Absolute",
        "Settings/Show Alarm Markers",
        "Settings/Show Alarm Labels",
        "Settings/Auto Scale Y Axis",
        "Settings/Hide Error Flags With No Data",
        "Settings/Last Battery Type Was Li-Poly Booster",
        "Settings/File Tree Root",
        "Settings/Main State",
        "Settings/Main Position Qt6",
        "Settings/Main Size Qt6",
        "Settings/Show Profile Details",
        "Settings/Background Style Gradient",
        "Settings/Background Start Color",
        "Settings/Background Finish Color",
        "Settings/Location Lat",
        "Settings/Location Lon",
        "Settings/Dive Directory Floating",
        "Settings/Dive Directory Visible",
        "Settings/Connect/Download UDDF",
        "Settings/Connect/Remote Support IP Address",
        "Settings/Gas Management/size",
    };
    for (const QString &key : expected)
        QVERIFY2(settings.contains(key), qPrintable(key));
    QCOMPARE(settings.value("Settings/Main Size Qt6").toSize(), closedSize);
    QCOMPARE(settings.value("Settings/Gas Management/size").toInt(), 10);
    QVERIFY(!settings.value("Settings/Main State").toByteArray().isEmpty());
    // The root of the dive directory survives a run that never changed it.
    QCOMPARE(settings.value("Settings/File Tree Root").toString(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void tst_MainWindowFrame::closeOnAFullDiskKeepsTheSettingsAndSaysSo()
{
    // A store of some size, which the disk cannot take again at close.
    {
        QSettings settings;
        for (int i = 0; i < 200; ++i)
            settings.setValue(QStringLiteral("Settings/Filler/Key %1").arg(i), QString(40, 'x'));
    }
    const QString store = QSettings().fileName();
    ModalResponder responder;
    responder.clickButton(QStringLiteral("okBtn"));
    QByteArray before;
    {
        MainWindow window;
        window.resize(1300, 850);
        window.show();
        QFile file(store);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
        QVERIFY(before.size() > 8000);
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        QVERIFY(window.close());
    }
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QCOMPARE(responder.seen().size(), 1);
    QVERIFY(responder.seen().first().labels.join(' ').contains(
        QStringLiteral("The settings could not be saved to %1")
            .arg(QDir::toNativeSeparators(store))));
    // The store that was there stays whole, and nothing is left beside it.
    QFile file(store);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(QFileInfo(store).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList {QFileInfo(store).fileName()});
}

void tst_MainWindowFrame::closePurgesOldDiagnosticFiles()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(QDir().mkpath(folder));
    const QStringList dated
        = {"Vy_LumiVane_2026_01_03.log", "Vy_LumiVane_2026_01_01.log", "Vy_LumiVane_2025_12_31.log",
           "Vy_LumiVane_2026_01_05.log", "Vy_LumiVane_2026_01_02.log", "Vy_LumiVane_2026_01_04.log",
           "Vy_LumiVane_2026_01_06.log"};
    // Not diagnostic files of a day: never ranked, never deleted.
    const QStringList others = {"Vy_LumiVane_old.log", "Vy_LumiVane_2026_02_30.log", "notes.txt"};
    for (const QString &name : dated + others) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    {
        MainWindow window;
        window.show();
        QVERIFY(window.close());
    }

    QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected
        = {"Vy_LumiVane_2026_01_02.log", "Vy_LumiVane_2026_01_03.log", "Vy_LumiVane_2026_01_04.log",
           "Vy_LumiVane_2026_01_05.log", "Vy_LumiVane_2026_01_06.log"};
    expected += others;
    expected.sort();
    QCOMPARE(left, expected);
}

void tst_MainWindowFrame::storedSettingsApplyToTheWindow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("full message level starts detailed") << "Settings/Message Level" << QVariant(2);
    QTest::newRow("imperial units") << "Settings/SI Units" << QVariant(false);
    QTest::newRow("window size") << "Settings/Main Size Qt6" << QVariant(QSize(900, 640));
    QTest::newRow("language") << "Settings/Language" << QVariant(QStringLiteral(""));
}

void tst_MainWindowFrame::storedSettingsApplyToTheWindow()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QSettings().setValue(key, stored);

    MainWindow window;
    if (key == "Settings/Message Level") {
        QCOMPARE(window.m_messageLevel, 1);
    } else if (key == "Settings/SI Units") {
        QCOMPARE(DisplayOptions::instance().unitsSI(), false);
        DisplayOptions::instance().setUnitsSI(true);
    } else if (key == "Settings/Main Size Qt6") {
        QCOMPARE(window.size(), stored.toSize());
    } else if (key == "Settings/Language") {
        // No language stored: no translation installed, the texts stay English.
        QVERIFY(window.m_language.isEmpty());
        QVERIFY(window.m_appTranslator.isEmpty());
        QCOMPARE(window.ui->tabWidgetMain->tabText(0), QStringLiteral("Dive Profile"));
    }
}

void tst_MainWindowFrame::traceSettingsRoundTrip()
{
    int firstId = 0;
    const QColor colour(QStringLiteral("#123456"));
    {
        MainWindow window;
        int category = 0;
        QString name;
        QColor current;
        int order = 0;
        bool hidden = false;
        QVERIFY(TraceItems::itemAt(window.m_traces.plotCatalogue(), 0, &category, &firstId, &name,
                                   &current, &order, &hidden));
        TraceItems::setItemColour(window.m_traces.plotCatalogue(), firstId, colour);
        TraceItems::setItemOrder(window.m_traces.plotCatalogue(), firstId, 77);
        QVERIFY(window.close());
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Settings/TraceColours/%1").arg(firstId)).toString(),
             colour.name());
    QCOMPARE(settings.value(QStringLiteral("Settings/TraceOrder/%1").arg(firstId)).toInt(), 77);

    MainWindow next;
    QCOMPARE(TraceItems::itemColour(next.m_traces.plotCatalogue(), firstId), colour);
    QCOMPARE(TraceItems::itemOrder(next.m_traces.plotCatalogue(), firstId), 77);
}

void tst_MainWindowFrame::blinkTimerTicksEverySecond()
{
    MainWindow window;
    QVERIFY(window.m_blinkTimer->isActive());
    QCOMPARE(window.m_blinkTimer->interval(), 1000);
    const bool phase = window.m_blink;
    // Its next tick flips the phase; the time-out only bounds a timer that never fires.
    QTRY_COMPARE_WITH_TIMEOUT(window.m_blink, !phase, 30000);
}

// A file handed over by the desktop (the application's file-open event) becomes a load request
// to the log worker, with Windows separators turned round.
void tst_MainWindowFrame::fileOpenRequestReachesTheLogWorker()
{
    MainWindow window;
    QSignalSpy requested(&window, &MainWindow::workerLVLoadFile);
    window.autoOpenFile(QStringLiteral("C:\\Dives\\0412_DiveLog.ccl"));
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().first().toString(), QStringLiteral("C:/Dives/0412_DiveLog.ccl"));
}

void tst_MainWindowFrame::privateSettingsKeySequence()
{
    MainWindow window;
    QShortcut *shortcut = window.m_privateSettingsShortcut;
    QCOMPARE(shortcut->key().count(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(shortcut->key()[i].keyboardModifiers(), Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shortcut->context(), Qt::ApplicationShortcut);

    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy activated(shortcut, &QShortcut::activated);
    // The sequence opens the advanced settings; cancelled, they change nothing.
    ModalResponder responder;
    responder.clickButton(QStringLiteral("cancelBtn"));
    QTest::keySequence(&window, shortcut->key());
    QCOMPARE(activated.count(), 1);
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().className, QStringLiteral("PrivateSettingsDialog"));
    QCOMPARE(responder.seen().first().windowTitle, QStringLiteral("Advanced Settings"));
}

VY_WINDOW_TEST_MAIN(tst_MainWindowFrame)
#include "tst_mainwindowframe.moc"
