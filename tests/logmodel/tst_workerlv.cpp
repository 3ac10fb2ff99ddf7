#include "logmodel/vylog.h"
#include "logmodel/workerlv.h"
#include "tst_workerlvfixture.h"
#include "tst_workerlvharness.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Which timer drove each load of the worker: the interval of the timer whose tick the worker's
// thread was handling when the load began, or -1 for anything else (the prompt tick a request
// queues, a call from the test).
struct LoadDrivers
{
    int current = -1; // worker thread only
    mutable std::mutex mutex;
    QHash<QString, int> loads;

    void note(const QString &path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        loads.insert(path, current);
    }
    QHash<QString, int> taken() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return loads;
    }
};

// Made on the worker's thread as the worker's child: an event filter on the worker and on each of
// its timers notes, before the event is handled, whether it is a timer's tick.
class TickWatch : public QObject
{
public:
    TickWatch(QObject *worker, std::shared_ptr<LoadDrivers> drivers)
        : QObject(worker), m_drivers(std::move(drivers))
    {
        worker->installEventFilter(this);
        const QList<QTimer *> timers = worker->findChildren<QTimer *>();
        for (QTimer *timer : timers)
            timer->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *timer = qobject_cast<QTimer *>(watched);
        m_drivers->current = timer && event->type() == QEvent::Timer ? timer->interval() : -1;
        return false;
    }

private:
    std::shared_ptr<LoadDrivers> m_drivers;
};

} // namespace

// The log worker's loading side: requests, the cache, neighbour preloads, expiry, reload and
// shutdown, all observed from the test thread through queued recorders.
class tst_WorkerLV : public QObject
{
    Q_OBJECT

private slots:
    void freshLoadThenCache();
    void neighboursPreloadedByTimers();
    void laterRequestReplacesEarlier();
    void failedLoadReported();
    void expiry_data();
    void expiry();
    void selectedFileSparesItsNeighbours();
    void heldLogSurvivesCloseAndExpiry();
    void modifiedLogNeverExpires();
    void closedFileLoadsFromDiskAgain();
    void reloadSwapsFreshLog();
    void reloadOfUncachedFileIgnored();
    void pathsNormalisedAndCaseSensitive();
    void messageLevelReachesCachedLogs();
    void requestStorm();
    void shutdownDuringLoad();

private:
    // A folder of `count` logs named "dive1.ccl" ... and the worker's counting loader.
    QStringList makeFolder(const QTemporaryDir &dir, int count);
    void countLoads(WorkerLV *worker);
    std::shared_ptr<std::atomic<int>> m_loads;
};

QStringList tst_WorkerLV::makeFolder(const QTemporaryDir &dir, int count)
{
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        const QString path = dir.filePath(QStringLiteral("dive%1.ccl").arg(i));
        if (!WorkerLVFixture::writeLog(path, i))
            return {};
        files.append(path);
    }
    return files;
}

void tst_WorkerLV::countLoads(WorkerLV *worker)
{
    m_loads = std::make_shared<std::atomic<int>>(0);
    worker->setLoadFunction([loads = m_loads](VyLog &log, const QString &path) {
        ++*loads;
        return log.loadFile(path);
    });
}

void tst_WorkerLV::freshLoadThenCache()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 5);
    QCOMPARE(files.size(), 5);
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    // The first file: loaded by the next tick, then only its next neighbour is preloaded.
    harness.post([&] { harness.worker()->loadVyLogFile(files[0]); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 1);
    QCOMPARE(recorder.loads[0].result, 0);
    QCOMPARE(recorder.loads[0].fileName, files[0]);
    QCOMPARE(recorder.loads[0].inMemory, false);
    QVERIFY(harness.worker()->findCachedLog(files[1]));
    QCOMPARE(harness.worker()->cachedLogCount(), 2);
    QCOMPARE(m_loads->load(), 2);

    // Asked again: from the cache, without reading the file.
    harness.run([&] { harness.worker()->loadVyLogFile(files[0]); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 2);
    QCOMPARE(recorder.loads[1].result, 0);
    QCOMPARE(recorder.loads[1].inMemory, true);
    QCOMPARE(m_loads->load(), 2);

    const QSharedPointer<VyLog> log = harness.worker()->findCachedLog(files[0]);
    QVERIFY(log);
    QVERIFY(log->isLoaded());
    QCOMPARE(log->fileName(), files[0]);

    // A cached middle file answers at once and schedules only the uncached neighbour.
    harness.run([&] { harness.worker()->loadVyLogFile(files[1]); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 3);
    QCOMPARE(recorder.loads[2].inMemory, true);
    QCOMPARE(m_loads->load(), 3);
    QVERIFY(harness.worker()->findCachedLog(files[2]));
}

void tst_WorkerLV::neighboursPreloadedByTimers()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 5);
    WorkerLVHarness harness(true);
    WorkerLVRecorder recorder(harness.worker());
    auto drivers = std::make_shared<LoadDrivers>();
    harness.worker()->setLoadFunction([drivers](VyLog &log, const QString &path) {
        drivers->note(path);
        return log.loadFile(path);
    });
    harness.start();
    // The worker's timers, made as its thread started.
    QList<int> intervals;
    harness.run([&] {
        new TickWatch(harness.worker(), drivers);
        for (const QTimer *timer : harness.worker()->findChildren<QTimer *>())
            intervals.append(timer->interval());
    });
    std::sort(intervals.begin(), intervals.end());
    QCOMPARE(intervals, QList<int>({10, 1000}));

    // Nothing but the worker's own ticks loads the neighbours; the time-outs only bound a worker
    // that never does, however loaded the machine.
    harness.post([&] { harness.worker()->loadVyLogFile(files[2]); });
    QTRY_COMPARE_WITH_TIMEOUT(recorder.loads.size(), 1, 30000);
    QCOMPARE(recorder.loads[0].inMemory, false);
    QTRY_VERIFY_WITH_TIMEOUT(harness.worker()->findCachedLog(files[1])
                                 && harness.worker()->findCachedLog(files[3]),
                             30000);
    QVERIFY(!harness.worker()->findCachedLog(files[0]));
    QVERIFY(!harness.worker()->findCachedLog(files[4]));

    // The 10 ms tick preloads, not the 1 s one: left to that, next and previous would wait up to
    // a second for their logs. The request's own prompt tick (no timer) is a foreground tick run
    // early; when the 10 ms timer took the request first, the prompt tick that follows loads a
    // neighbour, but never both.
    const QHash<QString, int> loads = drivers->taken();
    QCOMPARE(loads.size(), 3);
    const QList<int> preloads = {loads.value(WorkerLV::normalisedPath(files[1]), -2),
                                 loads.value(WorkerLV::normalisedPath(files[3]), -2)};
    const auto preloaded
        = QStringLiteral("preloads driven by %1 and %2").arg(preloads.at(0)).arg(preloads.at(1));
    for (const int driver : preloads)
        QVERIFY2(driver == 10 || driver == -1, qPrintable(preloaded));
    QVERIFY2(preloads.contains(10), qPrintable(preloaded));
}

void tst_WorkerLV::laterRequestReplacesEarlier()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 5);
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.run([&] {
        harness.worker()->loadVyLogFile(files[0]);
        harness.worker()->loadVyLogFile(files[4]);
    });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 1);
    QCOMPARE(recorder.loads[0].fileName, files[4]);
    QVERIFY(!harness.worker()->findCachedLog(files[0]));
    // The last file: only its previous neighbour.
    QVERIFY(harness.worker()->findCachedLog(files[3]));
    QCOMPARE(m_loads->load(), 2);

    // A request answered from the cache also replaces an uncached one still waiting.
    harness.run([&] {
        harness.worker()->loadVyLogFile(files[1]);
        harness.worker()->loadVyLogFile(files[4]);
    });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 2);
    QCOMPARE(recorder.loads[1].fileName, files[4]);
    QCOMPARE(recorder.loads[1].inMemory, true);
    QVERIFY(!harness.worker()->findCachedLog(files[1]));
    QCOMPARE(m_loads->load(), 2);
}

void tst_WorkerLV::failedLoadReported()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.ccl"));
    QVERIFY(WorkerLVFixture::writeBrokenLog(broken));
    const QString missing = dir.filePath(QStringLiteral("missing.ccl"));
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    // A file that opened but held no valid data keeps its name: it stays cached and is
    // answered from the cache; the window reads the log's own validity.
    harness.post([&] { harness.worker()->loadVyLogFile(broken); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 1);
    QCOMPARE(recorder.loads[0].result, WorkerLVFixture::BrokenLogResult);
    QCOMPARE(recorder.loads[0].inMemory, false);
    const QSharedPointer<VyLog> log = harness.worker()->findCachedLog(broken);
    QVERIFY(log);
    QVERIFY(!log->isLoaded());
    harness.run([&] { harness.worker()->loadVyLogFile(broken); });
    harness.deliver();
    QCOMPARE(recorder.loads.size(), 2);
    QCOMPARE(recorder.loads[1].result, 0);
    QCOMPARE(recorder.loads[1].inMemory, true);

    // A file that cannot be read at all: reported, and read again on the next request.
    harness.post([&] { harness.worker()->loadVyLogFile(missing); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 3);
    QCOMPARE(recorder.loads[2].result, 4);
    QVERIFY(!harness.worker()->findCachedLog(missing));
    const int loadsBefore = m_loads->load();
    harness.post([&] { harness.worker()->loadVyLogFile(missing); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 4);
    QCOMPARE(recorder.loads[3].inMemory, false);
    QCOMPARE(m_loads->load(), loadsBefore + 1);
}

void tst_WorkerLV::expiry_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<bool>("stays");

    QTest::newRow("10 s") << qint64(10000) << true;
    QTest::newRow("10.9 s") << qint64(10900) << true;
    QTest::newRow("11 s") << qint64(11000) << false;
    QTest::newRow("60 s") << qint64(60000) << false;
}

void tst_WorkerLV::expiry()
{
    QFETCH(qint64, idleMs);
    QFETCH(bool, stays);

    // Two folders, so that the old log is no neighbour of the current one.
    QTemporaryDir oldDir;
    QTemporaryDir currentDir;
    const QStringList old = makeFolder(oldDir, 1);
    const QStringList current = makeFolder(currentDir, 1);
    WorkerLVHarness harness;
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(old[0]); });
    harness.settleLoads();
    harness.post([&] { harness.worker()->loadVyLogFile(current[0]); });
    harness.settleLoads();
    QCOMPARE(harness.worker()->cachedLogCount(), 2);

    harness.advanceClock(idleMs);
    harness.backgroundTick();
    QCOMPARE(bool(harness.worker()->findCachedLog(old[0])), stays);
    // The current file never expires while it stays current.
    QVERIFY(harness.worker()->findCachedLog(current[0]));
    harness.advanceClock(60000);
    harness.backgroundTick();
    QVERIFY(harness.worker()->findCachedLog(current[0]));
    QVERIFY(!harness.worker()->findCachedLog(old[0]));
}

void tst_WorkerLV::selectedFileSparesItsNeighbours()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 3);
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(files[0]); });
    harness.settleLoads();
    QCOMPARE(harness.worker()->cachedLogCount(), 2);

    // The selected file's neighbours stay in use; the first file is no neighbour of the last.
    harness.run([&] { harness.worker()->selectedVyLogFile(files[2]); });
    harness.deliver();
    QCOMPARE(recorder.selections, QList<bool>({true}));
    harness.advanceClock(20000);
    harness.backgroundTick();
    QVERIFY(!harness.worker()->findCachedLog(files[0]));
    QVERIFY(harness.worker()->findCachedLog(files[1]));
}

void tst_WorkerLV::heldLogSurvivesCloseAndExpiry()
{
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    QTemporaryDir dirC;
    const QString a = makeFolder(dirA, 1).value(0);
    const QString b = makeFolder(dirB, 1).value(0);
    const QString c = makeFolder(dirC, 1).value(0);
    WorkerLVHarness harness;
    harness.start();

    for (const QString &file : {a, b, c}) {
        harness.post([&] { harness.worker()->loadVyLogFile(file); });
        harness.settleLoads();
    }
    QSharedPointer<VyLog> heldA = harness.worker()->findCachedLog(a);
    QSharedPointer<VyLog> heldB = harness.worker()->findCachedLog(b);
    QVERIFY(heldA && heldB);

    harness.run([&] { harness.worker()->closeVyLogFile(a); });
    QVERIFY(!harness.worker()->findCachedLog(a));
    harness.advanceClock(20000);
    harness.backgroundTick();
    QVERIFY(!harness.worker()->findCachedLog(b));
    QVERIFY(harness.worker()->findCachedLog(c));

    // The window's shares still work (the sanitizer build catches any use after free).
    QCOMPARE(heldA->fileName(), a);
    QVERIFY(heldA->isLoaded());
    QCOMPARE(heldB->fileName(), b);
    QVERIFY(heldB->isLoaded());

    // Closing a file that is not cached changes nothing.
    harness.run([&] { harness.worker()->closeVyLogFile(a); });
    QCOMPARE(harness.worker()->cachedLogCount(), 1);

    // The worker goes with its thread and frees the logs only it held; the window's share
    // outlives it.
    const QWeakPointer<VyLog> onlyCached = harness.worker()->findCachedLog(c);
    QVERIFY(harness.stop());
    QVERIFY(harness.workerDeleted());
    QVERIFY(onlyCached.isNull());
    QVERIFY(heldA->isLoaded());
}

void tst_WorkerLV::modifiedLogNeverExpires()
{
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    const QString a = makeFolder(dirA, 1).value(0);
    const QString b = makeFolder(dirB, 1).value(0);
    WorkerLVHarness harness;
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(a); });
    harness.settleLoads();
    WorkerLVFixture::markModified(*harness.worker()->findCachedLog(a));
    harness.post([&] { harness.worker()->loadVyLogFile(b); });
    harness.settleLoads();

    harness.advanceClock(3600 * 1000);
    harness.backgroundTick();
    QVERIFY(harness.worker()->findCachedLog(a));
    // The user's "No" at the save prompt still drops it.
    harness.run([&] { harness.worker()->closeVyLogFile(a); });
    QVERIFY(!harness.worker()->findCachedLog(a));
}

void tst_WorkerLV::closedFileLoadsFromDiskAgain()
{
    QTemporaryDir dir;
    const QString file = makeFolder(dir, 1).value(0);
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(file); });
    harness.settleLoads();
    const QSharedPointer<VyLog> shown = harness.worker()->findCachedLog(file);
    WorkerLVFixture::markModified(*shown);
    harness.run([&] { harness.worker()->closeVyLogFile(file); });
    harness.post([&] { harness.worker()->loadVyLogFile(file); });
    harness.settleLoads();

    QCOMPARE(recorder.loads.size(), 2);
    QCOMPARE(recorder.loads[1].inMemory, false);
    QCOMPARE(m_loads->load(), 2);
    const QSharedPointer<VyLog> fresh = harness.worker()->findCachedLog(file);
    QVERIFY(fresh && fresh != shown);
    QVERIFY(!fresh->isModified());
    QVERIFY(shown->isModified());
}

void tst_WorkerLV::reloadSwapsFreshLog()
{
    QTemporaryDir dir;
    const QString file = makeFolder(dir, 1).value(0);
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(file); });
    harness.settleLoads();
    const QSharedPointer<VyLog> shown = harness.worker()->findCachedLog(file);

    // A download rewrote the file: the cache gets a new log, the shown one is left untouched.
    QVERIFY(WorkerLVFixture::writeLog(file, 2));
    harness.run([&] { harness.worker()->downloadRefreshRequired(file); });
    harness.deliver();
    QCOMPARE(recorder.reloads.size(), 1);
    QCOMPARE(recorder.reloads[0].result, 0);
    QCOMPARE(recorder.reloads[0].fileName, file);
    const QSharedPointer<VyLog> fresh = harness.worker()->findCachedLog(file);
    QVERIFY(fresh && fresh != shown);
    QVERIFY(fresh->isLoaded());
    QVERIFY(shown->isLoaded());
    QCOMPARE(harness.worker()->cachedLogCount(), 1);

    // The file vanished: the reload reports the failure and the stale log leaves the cache.
    QVERIFY(QFile::remove(file));
    harness.run([&] { harness.worker()->downloadRefreshRequired(file); });
    harness.deliver();
    QCOMPARE(recorder.reloads.size(), 2);
    QCOMPARE(recorder.reloads[1].result, 4);
    QVERIFY(!harness.worker()->findCachedLog(file));
    QVERIFY(fresh->isLoaded());
}

void tst_WorkerLV::reloadOfUncachedFileIgnored()
{
    QTemporaryDir dir;
    const QString file = makeFolder(dir, 1).value(0);
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.run([&] {
        harness.worker()->downloadRefreshRequired(file);
        harness.worker()->downloadRefreshRequired(QString());
    });
    harness.deliver();
    QVERIFY(recorder.reloads.isEmpty());
    QCOMPARE(m_loads->load(), 0);
    QCOMPARE(harness.worker()->cachedLogCount(), 0);
}

void tst_WorkerLV::pathsNormalisedAndCaseSensitive()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString upper = QDir::cleanPath(dir.filePath(QStringLiteral("Dive.ccl")));
    const QString lower = QDir::cleanPath(dir.filePath(QStringLiteral("dive.ccl")));
    QVERIFY(WorkerLVFixture::writeLog(upper, 1));
    QVERIFY(WorkerLVFixture::writeLog(lower, 2));
    WorkerLVHarness harness;
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    // The result names the file as asked; the cache knows it by its clean path.
    const QString roundabout = dir.path() + QStringLiteral("/sub/.././/Dive.ccl");
    harness.post([&] { harness.worker()->loadVyLogFile(roundabout); });
    harness.settleLoads();
    QCOMPARE(recorder.loads.size(), 1);
    QCOMPARE(recorder.loads[0].fileName, roundabout);
    const QSharedPointer<VyLog> byClean = harness.worker()->findCachedLog(upper);
    QVERIFY(byClean);
    QCOMPARE(harness.worker()->findCachedLog(roundabout), byClean);
    QCOMPARE(byClean->fileName(), upper);

    // "dive.ccl" is another file (the neighbour, preloaded), not the same log.
    const QSharedPointer<VyLog> other = harness.worker()->findCachedLog(lower);
    QVERIFY(other);
    QVERIFY(other != byClean);
    harness.run([&] { harness.worker()->loadVyLogFile(upper); });
    harness.deliver();
    QCOMPARE(recorder.loads.size(), 2);
    QCOMPARE(recorder.loads[1].inMemory, true);
    QCOMPARE(m_loads->load(), 2);
}

void tst_WorkerLV::messageLevelReachesCachedLogs()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 2);
    WorkerLVHarness harness;
    harness.start();
    harness.post([&] { harness.worker()->loadVyLogFile(files[0]); });
    harness.settleLoads();
    QCOMPARE(harness.worker()->cachedLogCount(), 2);

    harness.run([&] { harness.worker()->setMessageLevel(2); });
    // Loaded logs take it on the GUI thread, the only one that reads it once a log is cached.
    for (const QString &file : files)
        QTRY_COMPARE_WITH_TIMEOUT(
            WorkerLVFixture::messageLevel(*harness.worker()->findCachedLog(file)), 2, 10000);
    // Logs loaded later get the level too.
    QTemporaryDir other;
    const QString late = makeFolder(other, 1).value(0);
    harness.post([&] { harness.worker()->loadVyLogFile(late); });
    harness.settleLoads();
    QCOMPARE(WorkerLVFixture::messageLevel(*harness.worker()->findCachedLog(late)), 2);
}

void tst_WorkerLV::requestStorm()
{
    QTemporaryDir dir;
    const QStringList files = makeFolder(dir, 6);
    WorkerLVHarness harness(true);
    countLoads(harness.worker());
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    // Hundreds of requests for alternating files, as fast as the GUI can send them.
    constexpr int Requests = 600;
    for (int i = 0; i < Requests; ++i) {
        const QString file = files[i % 2 == 0 ? 0 : 5];
        harness.post([&harness, file] { harness.worker()->loadVyLogFile(file); });
    }
    const QString newest = files[3];
    harness.post([&harness, newest] { harness.worker()->loadVyLogFile(newest); });
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.loads.isEmpty() && recorder.loads.last().fileName == newest,
                             10000);

    // Each file is read at most once: requests are not queued up as loads.
    QVERIFY2(m_loads->load() <= files.size(), qPrintable(QString::number(m_loads->load())));
    // Every request has been taken (the newest result came last), and the worker still answers.
    harness.run([] {});
    harness.run([&] { QVERIFY(harness.worker()->cachedLogCount() <= files.size()); });
}

void tst_WorkerLV::shutdownDuringLoad()
{
    QTemporaryDir dir;
    const QString file = makeFolder(dir, 1).value(0);
    WorkerLVHarness harness(true);
    auto entered = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    harness.worker()->setLoadFunction([entered, release](VyLog &log, const QString &path) {
        entered->release();
        // A slow disk: the load takes a while, but it does end.
        release->tryAcquire(1, 300);
        return log.loadFile(path);
    });
    harness.start();

    harness.post([&] { harness.worker()->loadVyLogFile(file); });
    QVERIFY(entered->tryAcquire(1, 5000));
    // The shutdown waits for the load in hand, which ends; the limit only bounds a hang.
    QVERIFY(harness.stop(30000));
    QVERIFY(harness.workerDeleted());
}

QTEST_GUILESS_MAIN(tst_WorkerLV)
#include "tst_workerlv.moc"
