// The first-generation download plan: the colour range from the download history, the mono
// range, the fixed areas, the estimate, the history line, and the refusals.

#include "downloadtestrig.h"

#include "core/memoryregionrequest.h"
#include "tests/support/hangbound.h"

#include <QtTest>

namespace {

QMutex g_logMutex;
QStringList g_log;

// Records the text of every Qt message and ignores its type and context. Once installed it takes
// over from the default output, so checks can look for trace lines that the worker writes while it
// plans. Writers and readers take g_logMutex because messages may come from the worker's thread as
// well as this one.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(msg);
}

// Checks for an exact match of a whole message, so a trace with extra or missing words does not
// count.
bool logged(const QString &line)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.contains(line);
}

// Checks the start of a message only, for lines whose ending the test does not pin down, such as
// the line about a history being found.
bool loggedStartingWith(const QString &start)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString &line : std::as_const(g_log)) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

// Sets the display's logging pointers (EEPROM bytes 1-4 and 5-6).
void setPointers(DeviceSimulator &sim, std::uint8_t display, quint32 loggingPointer)
{
    // Only the first four bytes are filled, most significant first, so bytes 5-6 stay zero. For
    // example, 0x20000 becomes 00 02 00 00, written from EEPROM offset 1.
    QByteArray bytes(6, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((loggingPointer >> (8 * (3 - i))) & 0xFF);
    sim.poke(display, SimBus::Eeprom, 1, bytes);
}

} // namespace

// Runs the worker's first-generation preparation through the rig against a simulated unit. It then
// reads the outcome back from the worker's own state and from the captured log.
class tst_DownloadPlan : public QObject
{
    Q_OBJECT

private:
    // Holds a snapshot of one preparation. The defaults show what never came: result stays false
    // if no result arrived in time, estimate stays -1 if no estimate was sent, and lastType stays
    // -1 if there were no requests.
    struct Plan
    {
        bool result = false;
        QString message;
        quint32 start = 0;
        quint32 finish = 0;
        int areas = 0;
        int lastType = -1;
        quint32 lastStart = 0;
        int lastLength = 0;
        int estimate = -1;
    };

    // Counts the results and estimates before the call, so only entries added by this preparation
    // are read. The worker's fields are then read inside onWorker rather than from the test
    // thread.
    Plan prepare(DownloadTestRig &rig, const QString &folder, bool full)
    {
        Plan plan;
        const int before = int(rig.prepareResults.size());
        const int estimates = int(rig.estimates.size());
        QMetaObject::invokeMethod(rig.worker, "DownloadV1PrepareDownload", Q_ARG(QString, folder),
                                  Q_ARG(bool, full));
        // If no result arrives within 60 s, the plan comes back with all defaults, and the
        // caller's checks on it fail.
        if (!QTest::qWaitFor([&] { return rig.prepareResults.size() > before; }, 60000))
            return plan;
        plan.result = rig.prepareResults.last().first;
        plan.message = rig.prepareResults.last().second;
        // Refused preparations send no estimate, which the refusal rows check as -1.
        if (rig.estimates.size() > estimates)
            plan.estimate = rig.estimates.last();
        rig.onWorker([&] {
            WorkerC *w = rig.worker;
            plan.start = WorkerCTestSeam(w).downloadRangeStart();
            plan.finish = WorkerCTestSeam(w).downloadRangeFinish();
            plan.areas = int(WorkerCTestSeam(w).memoryRequests().size());
            // The last request is the log-data area. GetTarget fills its four outputs by
            // reference, and only the start and the length are kept.
            if (!WorkerCTestSeam(w).memoryRequests().isEmpty()) {
                const MemoryRegionRequest *last = WorkerCTestSeam(w).memoryRequests().last();
                quint8 d = 0;
                int k = 0;
                int s = 0;
                plan.lastType = last->RequestType();
                last->GetTarget(d, k, s, plan.lastLength);
                plan.lastStart = quint32(s);
            }
        });
        return plan;
    }

    // Gives the history path that the tests write before preparing, and that AppendDownloadHistory
    // is expected to extend.
    static QString historyPath(const QString &folder)
    {
        return folder + QStringLiteral("/12C345678901_DownloadHistory.dat");
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        qInstallMessageHandler(captureMessages);
    }
    void init()
    {
        // Clears settings and captured lines before every row, so a line logged by an earlier row
        // cannot satisfy this one.
        QSettings().clear();
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }

    void colourRange_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<bool>("full");
        QTest::addColumn<quint32>("pointer");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("finish");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<bool>("historyRead");

        // The fields are date, time, range start, range finish and logging pointer, in the same
        // order that historyLinesAreAppended shows AppendDownloadHistory writing them.
        const QString line = QStringLiteral("23/05/17,14:02:33,0x00010000,0x00012345,0x00012346\n");
        // The pointer sits at the start of the log, so start and finish are both 0x10000. The last
        // area is then one byte long, because its length is finish - start + 1.
        QTest::newRow("empty log")
            << line << false << 0x10000u << 0x10000u << 0x10000u << QString() << true;
        // With no file, the range runs from 0x10000 to the pointer minus one, here 0x1FFFF, and no
        // line about a history being found is logged.
        QTest::newRow("no history")
            << QString() << false << 0x20000u << 0x10000u << 0x1FFFFu
            << "Invalid history, starting download at start of memory" << false;
        // The start moves up from 0x10000 to 0x12000, which lies below the recorded finish 0x12345
        // and the recorded pointer 0x12346.
        QTest::newRow("valid history") << line << false << 0x20000u << 0x12000u << 0x1FFFFu
                                       << "Valid history, download starting at 0x00012000 - "
                                          "Block 4"
                                       << true;
        QTest::newRow("full download ignores the history")
            << line << true << 0x20000u << 0x10000u << 0x1FFFFu
            << "Full download selected, starting download at start of memory" << false;
        // The pointer 0x12000 lies below the recorded 0x12346, so the plan falls back to the start
        // of memory. The finish is 0x11FFF, which is the pointer minus one.
        QTest::newRow("pointer before the recorded one")
            << line << false << 0x12000u << 0x10000u << 0x11FFFu
            << "Invalid history, Current logging pointer is before the last recorded logging "
               "pointer"
            << true;
        QTest::newRow("start too low")
            << QStringLiteral("23/05/17,14:02:33,0x00000100,0x00012345,0x00012346\n") << false
            << 0x20000u << 0x10000u << 0x1FFFFu
            << "Invalid history, Start address invalid - Too low" << true;
        QTest::newRow("finish before start")
            << QStringLiteral("a,b,0x00012000,0x00011000,0x00012346\n") << false << 0x20000u
            << 0x10000u << 0x1FFFFu
            << "Invalid history, Finish address invalid - Less than start address" << true;
        // A last line with only three fields is treated as no history at all, even though earlier
        // lines are valid.
        QTest::newRow("last line of three fields")
            << line + QStringLiteral("23/05/18,10:00:00,0x00010000\n") << false << 0x20000u
            << 0x10000u << 0x1FFFFu << "Invalid history, starting download at start of memory"
            << false;
        // Only the last line counts. The earlier line's addresses leave no mark on the range.
        QTest::newRow("last of several lines")
            << QStringLiteral("x,y,0x00010000,0x00010800,0x00010900\n") + line << false << 0x20000u
            << 0x12000u << 0x1FFFFu << "Valid history, download starting at 0x00012000 - Block 4"
            << true;
    }
    void colourRange()
    {
        QFETCH(QString, history);
        QFETCH(bool, full);
        QFETCH(quint32, pointer);
        QFETCH(quint32, start);
        QFETCH(quint32, finish);
        QFETCH(QString, trace);
        QFETCH(bool, historyRead);

        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        rig.onWorker([&] {
            WorkerCTestSeam(rig.worker).rbData()->SetLoggingFormat(RBData::LoggingColourV1);
        });
        setPointers(sim, SimBus::ColourDisplay, pointer);
        QTemporaryDir folder;
        // Rows with an empty history write no file, which gives the no-history case.
        if (!history.isEmpty()) {
            QFile file(historyPath(folder.path()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(history.toUtf8());
        }

        const Plan plan = prepare(rig, folder.path(), full);
        QCOMPARE(plan.result, true);
        QCOMPARE(plan.message, QStringLiteral("Preparation completed"));
        QCOMPARE(plan.start, start);
        QCOMPARE(plan.finish, finish);
        // The last of the 13 areas covers start to finish inclusive. For example, 0x12000 to
        // 0x1FFFF gives a length of 0xE000.
        QCOMPARE(plan.areas, 13);
        QCOMPARE(plan.lastType, int(MemoryRegionDisplayLogData));
        QCOMPARE(plan.lastStart, start);
        QCOMPARE(plan.lastLength, int(finish - start + 1));
        if (!trace.isEmpty())
            QVERIFY2(logged(trace), qPrintable(trace));
        QCOMPARE(loggedStartingWith(QStringLiteral("Download history found")), historyRead);
        // Formats a value as eight uppercase hex digits, so 0x12000 becomes "00012000", matching
        // the range trace.
        const auto hex8 = [](quint32 v) {
            return QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        };
        QVERIFY(logged(QStringLiteral("Download range for log data, Start 0x%1 - Finish 0x%2")
                           .arg(hex8(start), hex8(finish))));
    }

    void planIsRepeatableAndEstimated()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        setPointers(sim, SimBus::ColourDisplay, 0x20000);
        QTemporaryDir folder;
        // 491 reads of 64 bytes for the fixed areas and 1024 for the log: 1515 x 0.06 s.
        Plan plan = prepare(rig, folder.path(), true);
        QCOMPARE(plan.estimate, 90);
        // A second preparation on the same rig again gives 13 areas and the same estimate, so
        // requests from the first one are not carried over.
        plan = prepare(rig, folder.path(), true);
        QCOMPARE(plan.areas, 13);
        QCOMPARE(plan.lastType, int(MemoryRegionDisplayLogData));
        QCOMPARE(plan.estimate, 90);

        // An almost empty log with quick reads still takes a second.
        rig.onWorker([&] {
            // The seam hands out references, so these assignments change the per-read times that
            // the worker's estimate uses.
            WorkerCTestSeam(rig.worker).readTimeSingle() = 0.0001;
            WorkerCTestSeam(rig.worker).readTimeBlock() = 0.0001;
        });
        // A pointer of 0x10020 leaves a 32-byte log, 0x10000 to 0x1001F.
        setPointers(sim, SimBus::ColourDisplay, 0x10020);
        plan = prepare(rig, folder.path(), true);
        QCOMPARE(plan.estimate, 1);
        QCOMPARE(plan.finish, 0x1001Fu);
    }

    void absentControllerAreasAreErasedAndSkipped()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset, false));
        setPointers(sim, SimBus::ColourDisplay, 0x20000);
        QTemporaryDir folder;
        QVERIFY(prepare(rig, folder.path(), true).result);
        QList<int> skippedTypes;
        // Starts true and is ANDed over every byte of every skipped request. If nothing were
        // skipped, the type comparison below would fail instead.
        bool erased = true;
        rig.onWorker([&] {
            for (const MemoryRegionRequest *r :
                 std::as_const(WorkerCTestSeam(rig.worker).memoryRequests())) {
                if (!r->IsSkipped())
                    continue;
                skippedTypes << r->RequestType();
                quint8 d = 0;
                int k = 0;
                int s = 0;
                int n = 0;
                r->GetTarget(d, k, s, n);
                for (int i = 0; i < n; ++i)
                    erased &= r->Data()[i] == 0xFF;
            }
        });
        // The skipped types are listed in the order the worker keeps its requests.
        QCOMPARE(skippedTypes, QList<int>({11, 12, 13, 14}));
        QVERIFY(erased);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<quint32>("pointer");
        QTest::addColumn<bool>("dropReads");
        QTest::addColumn<QString>("message");
        // 0x8000 lies below the log data that starts at 0x10000, and 0x2000001 lies beyond its
        // end. Both are refused before any range is planned.
        QTest::newRow("pointer below the log data")
            << 0xBC << 0x8000u << false << "Unable to read the logging pointers";
        QTest::newRow("pointer beyond the log data")
            << 0xBC << 0x2000001u << false << "Unable to read the logging pointers";
        QTest::newRow("colour pointers unreadable")
            << 0xBC << 0x20000u << true << "Unable to read the logging pointers";
        // The rows with display ids 0xB0 and 0 expect the singular message, while the 0xBC rows
        // expect the plural one.
        QTest::newRow("mono pointer unreadable")
            << 0xB0 << 0x20000u << true << "Unable to read the logging pointer";
        QTest::newRow("no display known")
            << 0 << 0x20000u << false << "Unable to read the logging pointer";
    }
    void refusals()
    {
        QFETCH(int, display);
        QFETCH(quint32, pointer);
        QFETCH(bool, dropReads);
        QFETCH(QString, message);

        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        rig.onWorker(
            [&] { WorkerCTestSeam(rig.worker).rbData()->SetDisplayDeviceId(quint8(display)); });
        setPointers(sim, SimBus::ColourDisplay, pointer);
        if (dropReads)
            sim.addFault(SimFault::drop(-1).onCommand(3)); // EEPROM reads
        QTemporaryDir folder;
        const Plan plan = prepare(rig, folder.path(), false);
        QCOMPARE(plan.result, false);
        QCOMPARE(plan.message, message);
        // Besides the refusal text, the test expects no estimate, no result reported while busy,
        // and the worker idle again within HangBoundMs.
        QCOMPARE(plan.estimate, -1);
        QCOMPARE(rig.resultsWhileBusy.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(rig.worker).workInProgress(), HangBoundMs);
    }

    void monoPlanCoversTheWholeLog()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        SimRig::seedUnit(sim, SimBus::MonoDisplay, SimUnit());
        rig.onWorker([&] {
            WorkerCTestSeam(rig.worker).rbData()->SetDisplayDeviceId(0xB0);
            WorkerCTestSeam(rig.worker).rbData()->SetLoggingFormat(RBData::LoggingMono);
        });
        // Writes the three bytes 01 23 45 from offset 1, which gives the mono pointer 0x012345.
        sim.poke(SimBus::MonoDisplay, SimBus::Eeprom, 1, QByteArray::fromHex("012345"));
        QTemporaryDir folder;
        // The range is the same whether or not a full download is asked for, because the mono plan
        // always covers 0x10000 to 0x1FFFF.
        for (bool full : {false, true}) {
            const Plan plan = prepare(rig, folder.path(), full);
            QVERIFY(plan.result);
            QCOMPARE(plan.start, 0x10000u);
            QCOMPARE(plan.finish, 0x1FFFFu);
            QCOMPARE(plan.lastLength, 0x10000);
        }
        quint32 pointer = 0;
        rig.onWorker([&] { pointer = WorkerCTestSeam(rig.worker).loggingPointer(); });
        // The worker keeps the pointer relative to the log start: 0x012345 - 0x10000 = 0x2345.
        QCOMPARE(pointer, 0x012345u - 0x10000u);
        // Preparing a mono plan neither writes nor creates a history file.
        QVERIFY(!QFileInfo::exists(historyPath(folder.path())));
    }

    void historyLinesAreAppended()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QTemporaryDir folder;
        bool written = false;
        // Sets each worker field the history line is built from, then appends on the worker's
        // thread. written takes the result of each call.
        auto append = [&](quint32 start, quint32 finish, quint32 pointer) {
            rig.onWorker([&] {
                WorkerC *w = rig.worker;
                WorkerCTestSeam(w).downloadDirectory() = folder.path();
                WorkerCTestSeam(w).downloadDateTime()
                    = QDateTime(QDate(2023, 5, 17), QTime(14, 2, 33));
                WorkerCTestSeam(w).downloadRangeStart() = start;
                WorkerCTestSeam(w).historyFinish() = finish;
                WorkerCTestSeam(w).loggingPointer() = pointer;
                written = WorkerCTestSeam(w).AppendDownloadHistory();
            });
        };
        append(0x10000, 0x12345, 0x12346);
        QVERIFY(written);
        append(0x12000, 0x1abcd, 0x1abce);
        QFile file(historyPath(folder.path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Addresses are written as 0x plus eight uppercase hex digits, so 0x1abcd becomes
        // 0x0001ABCD. The second call adds a line instead of replacing the first.
        QCOMPARE(file.readAll(),
                 QByteArray("23/05/17,14:02:33,0x00010000,0x00012345,0x00012346\n"
                            "23/05/17,14:02:33,0x00012000,0x0001ABCD,0x0001ABCE\n"));

        // A history that cannot be written is reported.
        rig.onWorker([&] {
            // The folder does not exist, so the history file cannot be opened and the append
            // reports failure.
            WorkerCTestSeam(rig.worker).downloadDirectory()
                = folder.path() + QStringLiteral("/missing");
            written = WorkerCTestSeam(rig.worker).AppendDownloadHistory();
        });
        QVERIFY(!written);
        QVERIFY(logged(QStringLiteral("Download fault, Unable to open the history file")));
    }

    void abortPressedWhileIdleIsForgotten()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        setPointers(sim, SimBus::ColourDisplay, 0x20000);
        // The abort comes while no work is running. The preparation that follows must start with
        // the abort flag cleared, which the worker's downloadAbort field then shows as false.
        rig.worker->DownloadAbort();
        QTemporaryDir folder;
        QVERIFY(prepare(rig, folder.path(), false).result);
        bool abort = true;
        rig.onWorker([&] { abort = WorkerCTestSeam(rig.worker).downloadAbort(); });
        QVERIFY(!abort);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which gives the worker's queued calls and the
// QSettings calls an application to run under.
QTEST_GUILESS_MAIN(tst_DownloadPlan)
#include "tests/support/workercseam.h"
#include "tst_downloadplan.moc"
