/*
 * Tests the log worker's batch UDDF conversion and its UDDF verification by running a real
 * WorkerLV on its own thread through WorkerLVHarness, while WorkerLVRecorder collects its queued
 * signals on the test thread. Each test posts batchProcessUddf or verifyUddf to the worker's
 * thread and waits, bounded by HangBound, for the recorder's completed flag. It then compares the
 * recorded messages, progress values and questions, and the files left on disk. Overwrite
 * questions are answered by the recorder from a list of answer codes. With no codes left, or no
 * answerer connected, a question stays open.
 */
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/workerlv.h"
#include "tst_workerlvfixture.h"
#include "tst_workerlvharness.h"

#include "tests/support/hangbound.h"
#include "tests/support/uddf/uddfschemacheck.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

// The log worker's batch jobs: UDDF conversion with its overwrite question, and verification,
// observed from the test thread through queued recorders that also answer the questions.
class tst_WorkerLVBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void allAnswers_data();
    void allAnswers();
    void singleAndEmpty_data();
    void singleAndEmpty();
    void failedFilesDoNotStopBatch();
    void unconvertibleLogIsToldNotAsked_data();
    void unconvertibleLogIsToldNotAsked();
    void noToAllReadsNoLogWithADocument();
    void batchExportsAreValid();
    void abortBeforeAndDuring();
    void windowGoneWhileAsking();
    void shutdownWhileAsking();
    void verification();
    void verificationAbortAndEmpty();

private:
    // A marker used only in data rows, never passed to the worker: the test then connects no
    // answerer at all, so no question is recorded.
    static constexpr int NoAnswerer = -1;
    // Runs a batch and waits for its completion.
    static bool runBatch(WorkerLVHarness &harness, WorkerLVRecorder &recorder,
                         const QStringList &files);
    // Gives an empty array when the file cannot be opened, so a missing target never compares
    // equal to OldUddf.
    static QByteArray contents(const QString &path);

    // Replaced in each init, so every test function and data row gets a new directory and no
    // target written by one run is seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_logs; // dive1.ccl .. dive3.ccl
    QStringList m_targets; // their ".uddf" files
};

// Marker content for a target that already exists: a target still holding exactly this afterwards
// was not overwritten.
constexpr char OldUddf[] = "<old/>";
// The longest a batch, a verification or a question may take to come: it bounds only a hang,
// whatever the machine's load.
constexpr int WaitMs = 120000;

// Runs before every test function and every data row. It writes three valid logs that differ in
// content through their variant number, and records where each log's document is expected.
void tst_WorkerLVBatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_logs.clear();
    m_targets.clear();
    for (int i = 1; i <= 3; ++i) {
        // Files are named dive.N.ccl, and each target is the same name with a .uddf suffix, in the
        // same directory.
        const QString log = m_dir->filePath(QStringLiteral("dive.%1.ccl").arg(i));
        QVERIFY(WorkerLVFixture::writeLog(log, i));
        m_logs.append(log);
        m_targets.append(m_dir->filePath(QStringLiteral("dive.%1.uddf").arg(i)));
    }
}

// Posted, not run blocking: the batch may wait on a question that only the test thread answers,
// and a blocking call would hold the test thread so the answer never came. qWaitFor processes
// events, which delivers the recorder's signals. It returns false when no completion arrives
// within the bound.
bool tst_WorkerLVBatch::runBatch(WorkerLVHarness &harness, WorkerLVRecorder &recorder,
                                 const QStringList &files)
{
    harness.post([&harness, files] { harness.worker()->batchProcessUddf(files); });
    return QTest::qWaitFor([&] { return recorder.batchCompleted; }, HangBound::ms(WaitMs));
}

QByteArray tst_WorkerLVBatch::contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
static bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Only the second target exists beforehand, so at most one question is asked. A raw code of 1 is
// expected to end like No, and with no answerer the file is kept without any question being
// recorded.
void tst_WorkerLVBatch::overwriteQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("overwritten");
    QTest::addColumn<int>("questions");

    QTest::newRow("yes") << int(WorkerLV::AnswerYes) << true << 1;
    QTest::newRow("no") << int(WorkerLV::AnswerNo) << false << 1;
    QTest::newRow("unknown code skips") << 1 << false << 1;
    QTest::newRow("nobody to answer takes Escape") << int(NoAnswerer) << false << 0;
}

// The batch reports one line per saved file and counts only saved files in its closing line. A
// skipped file adds no line of its own.
void tst_WorkerLVBatch::overwriteQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, overwritten);
    QFETCH(int, questions);

    QVERIFY(writeFile(m_targets[1], OldUddf));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    if (answer != NoAnswerer)
        recorder.answerQuestions({answer});
    harness.start();

    QVERIFY(runBatch(harness, recorder, m_logs));
    QCOMPARE(recorder.questions.size(), questions);
    if (questions > 0)
        QCOMPARE(recorder.questions[0],
                 QStringLiteral("File %1 exists, Do you wish to overwrite it?").arg(m_targets[1]));

    QStringList expected {QStringLiteral("Processing 3 files"), "Saved\t" + m_targets[0]};
    if (overwritten)
        expected << "Saved\t" + m_targets[1];
    expected << "Saved\t" + m_targets[2]
             << (overwritten ? QStringLiteral("Processed 3 files")
                             : QStringLiteral("Processed 2 files"));
    QCOMPARE(recorder.batchMessages, expected);
    // The old content survives exactly when the answer did not overwrite.
    QCOMPARE(contents(m_targets[1]) == OldUddf, !overwritten);
    QVERIFY(!contents(m_targets[0]).isEmpty());

    // Skipped files advance the progress too.
    QCOMPARE(recorder.batchProgress.size(), 4);
    QCOMPARE(recorder.batchProgress.first(), 0.0);
    // Progress after file i of 3 is i * 100 / 3, so the second value is 33.33… and the third
    // 66.66…. These are compared with a tolerance because 100/3 is not exact in a double.
    QVERIFY(qAbs(recorder.batchProgress[1] - 100.0 / 3) < 1e-9);
    QVERIFY(qAbs(recorder.batchProgress[2] - 200.0 / 3) < 1e-9);
    QCOMPARE(recorder.batchProgress.last(), 100.0);
}

void tst_WorkerLVBatch::allAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("savedIndexes");

    QTest::newRow("yes to all") << int(WorkerLV::AnswerYesToAll) << QStringList {"0", "1", "2"};
    QTest::newRow("no to all") << int(WorkerLV::AnswerNoToAll) << QStringList {"0"};
}

// The second and third targets both exist, so the first question's "to all" answer decides both.
// No to all leaves only the first log, which has no document, saved ("Processed 1 file").
void tst_WorkerLVBatch::allAnswers()
{
    QFETCH(int, answer);
    QFETCH(QStringList, savedIndexes);

    QVERIFY(writeFile(m_targets[1], OldUddf));
    QVERIFY(writeFile(m_targets[2], OldUddf));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    // Only one answer is given: a second question would stay open and fail the batch's wait.
    recorder.answerQuestions({answer});
    harness.start();

    QVERIFY(runBatch(harness, recorder, m_logs));
    QCOMPARE(recorder.questions.size(), 1);
    QStringList expected {QStringLiteral("Processing 3 files")};
    // Indexes are carried as strings in the data row and turned back into positions in m_targets
    // here.
    for (const QString &index : savedIndexes)
        expected << "Saved\t" + m_targets[index.toInt()];
    expected << (savedIndexes.size() == 1 ? QStringLiteral("Processed 1 file")
                                          : QStringLiteral("Processed 3 files"));
    QCOMPARE(recorder.batchMessages, expected);
    const bool overwrite = answer == WorkerLV::AnswerYesToAll;
    QCOMPARE(contents(m_targets[1]) == OldUddf, !overwrite);
    QCOMPARE(contents(m_targets[2]) == OldUddf, !overwrite);
}

// "%1" is filled in by the test, since the paths are only known after init creates the directory.
void tst_WorkerLVBatch::singleAndEmpty_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one good") << QStringList {"dive.1.ccl"} << false
                              << QStringList {"Processing 1 file", "Saved\t%1", "Processed 1 file"};
    QTest::newRow("one broken") << QStringList {"dive.1.ccl"} << true
                                << QStringList {"Processing 1 file", "Failed\t%1",
                                                "Processed no files"};
    QTest::newRow("none") << QStringList {} << false
                          << QStringList {"Processing 0 files", "Processed no files"};
}

// Checks the message wording for one file and for an empty list, and that a broken single log
// writes nothing.
void tst_WorkerLVBatch::singleAndEmpty()
{
    QFETCH(QStringList, files);
    QFETCH(bool, broken);
    QFETCH(QStringList, expected);

    // The broken log replaces dive.1.ccl, the file named in the "one broken" row.
    if (broken)
        QVERIFY(WorkerLVFixture::writeBrokenLog(m_logs[0]));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    QStringList paths;
    for (const QString &file : files)
        paths << m_dir->filePath(file);
    QVERIFY(runBatch(harness, recorder, paths));
    // A saved line names the target document, while a failed line names the log itself.
    for (QString &line : expected) {
        if (line.startsWith("Saved"))
            line = line.arg(m_targets[0]);
        else if (line.startsWith("Failed"))
            line = line.arg(m_logs[0]);
    }
    QCOMPARE(recorder.batchMessages, expected);
    QCOMPARE(QFile::exists(m_targets[0]), !files.isEmpty() && !broken);
    // With no files the only progress value expected is the starting 0.
    QCOMPARE(recorder.batchProgress.last(), files.isEmpty() ? 0.0 : 100.0);
}

// The batch writes its documents with the export of a single log: each is valid UDDF 3.3.0 as the
// tests check it (the test schema, every ref naming an id of the document).
void tst_WorkerLVBatch::batchExportsAreValid()
{
    // QFINDTESTDATA gives an empty string when the schema file cannot be found, which fails the
    // check below.
    const QString schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
    QVERIFY(!schema.isEmpty());
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();
    QVERIFY(runBatch(harness, recorder, m_logs));
    for (const QString &target : std::as_const(m_targets)) {
        // Empty complaints mean the document passed the schema and the id/ref checks. Otherwise
        // the message shows the target and what was wrong.
        const QByteArray complaints = UddfSchemaCheck::complaints(contents(target), schema);
        QVERIFY2(complaints.isEmpty(), qPrintable(target + u'\n' + QString::fromUtf8(complaints)));
    }
}

// A missing log fails when it is loaded, and an export returning 0 fails its file. Neither stops
// the logs after it.
void tst_WorkerLVBatch::failedFilesDoNotStopBatch()
{
    const QString missing = m_dir->filePath(QStringLiteral("missing.ccl"));
    WorkerLVHarness harness;
    // The second export fails (a full disk, say).
    auto exports = std::make_shared<int>(0);
    harness.worker()->setExportFunction(
        [exports](VyLog &log) { return ++*exports == 2 ? 0 : log.exportUddf(false); });
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    QVERIFY(runBatch(harness, recorder, {missing, m_logs[0], m_logs[1], m_logs[2]}));
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 4 files", "Failed\t" + missing, "Saved\t" + m_targets[0],
                          "Failed\t" + m_logs[1], "Saved\t" + m_targets[2], "Processed 2 files"}));
    // One starting value plus one per file: 1 + 4 = 5.
    QCOMPARE(recorder.batchProgress.size(), 5);
    QCOMPARE(recorder.batchProgress.last(), 100.0);
}

// A log of power-ons at the surface has no dive to convert, and a broken log cannot be read: no
// file is written for either, and the list says so at once. An older document beside such a log
// is not asked about (the window would answer yes) and stays as it was.
void tst_WorkerLVBatch::unconvertibleLogIsToldNotAsked_data()
{
    QTest::addColumn<bool>("broken");
    QTest::addColumn<bool>("older");
    QTest::newRow("no dive") << false << false;
    QTest::newRow("no dive, older document") << false << true;
    QTest::newRow("broken, older document") << true << true;
}

// The recorder would answer Yes to any question, so an empty questions list shows that none was
// asked. Had one been asked, the older document would have been overwritten.
void tst_WorkerLVBatch::unconvertibleLogIsToldNotAsked()
{
    QFETCH(bool, broken);
    QFETCH(bool, older);
    const QString log = m_dir->filePath(QStringLiteral("surface.ccl"));
    if (broken)
        QVERIFY(WorkerLVFixture::writeBrokenLog(log));
    else
        QVERIFY(DiveLogBuilder(3).addSurfaceSession(300).writeText(log));
    const QString target = m_dir->filePath(QStringLiteral("surface.uddf"));
    if (older)
        QVERIFY(writeFile(target, OldUddf));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    recorder.answerQuestions({WorkerLV::AnswerYes});
    harness.start();

    // The unconvertible log sits between two good ones, to show that it neither stops the batch
    // nor counts as processed.
    QVERIFY(runBatch(harness, recorder, {m_logs[0], log, m_logs[1]}));
    QCOMPARE(recorder.questions, QStringList());
    const QString told
        = broken ? "Failed\t" + log : "Not converted\t" + log + "\tThe log holds no dive";
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 3 files", "Saved\t" + m_targets[0], told,
                          "Saved\t" + m_targets[1], "Processed 2 files"}));
    QCOMPARE(QFile::exists(target), older);
    if (older)
        QCOMPARE(contents(target), QByteArray(OldUddf));
    QCOMPARE(recorder.batchProgress.last(), 100.0);
}

// After "No to all" the answer is known for every later log whose document exists: such a log is
// skipped without being read, and its document stays. A later log without a document is still
// read, and converted or told as holding no dive. A log that cannot be read or holds no dive is
// skipped silently too when its document exists: only a full read would tell.
void tst_WorkerLVBatch::noToAllReadsNoLogWithADocument()
{
    // Only the first log is read before the question, because its document exists and its answer
    // is still unknown. After No to all, m_logs[1], surface and broken all have documents and go
    // unread. m_logs[2] and newSurface have none and are read.
    const QString surface = m_dir->filePath(QStringLiteral("surface.ccl"));
    const QString broken = m_dir->filePath(QStringLiteral("broken.ccl"));
    const QString newSurface = m_dir->filePath(QStringLiteral("new surface.ccl"));
    QVERIFY(DiveLogBuilder(3).addSurfaceSession(300).writeText(surface));
    QVERIFY(WorkerLVFixture::writeBrokenLog(broken));
    QVERIFY(DiveLogBuilder(4).addSurfaceSession(300).writeText(newSurface));
    QStringList documents {m_targets[0], m_targets[1]};
    // Documents are named through UddfWriter::fileNameFor so they sit exactly where the worker
    // looks for them.
    for (const QString &log : {surface, broken})
        documents << UddfWriter::fileNameFor(log);
    for (const QString &document : std::as_const(documents))
        QVERIFY(writeFile(document, OldUddf));

    WorkerLVHarness harness;
    // Guarded by a mutex because the load function appends from the worker's thread while the test
    // reads the names on its own thread.
    struct Loads
    {
        QMutex mutex;
        QStringList names;
    };
    auto loads = std::make_shared<Loads>();
    harness.worker()->setLoadFunction([loads](VyLog &log, const QString &path) {
        {
            QMutexLocker lock(&loads->mutex);
            loads->names << QFileInfo(path).fileName();
        }
        return log.loadFile(path);
    });
    WorkerLVRecorder recorder(harness.worker());
    recorder.answerQuestions({WorkerLV::AnswerNoToAll});
    harness.start();

    QVERIFY(runBatch(harness, recorder,
                     {m_logs[0], m_logs[1], surface, broken, m_logs[2], newSurface}));
    QCOMPARE(
        recorder.questions,
        QStringList(
            {QStringLiteral("File %1 exists, Do you wish to overwrite it?").arg(m_targets[0])}));
    {
        QMutexLocker lock(&loads->mutex);
        QCOMPARE(loads->names, QStringList({"dive.1.ccl", "dive.3.ccl", "new surface.ccl"}));
    }
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 6 files", "Saved\t" + m_targets[2],
                          "Not converted\t" + newSurface + "\tThe log holds no dive",
                          "Processed 1 file"}));
    for (const QString &document : std::as_const(documents))
        QCOMPARE(contents(document), QByteArray(OldUddf));
    QVERIFY(!QFile::exists(UddfWriter::fileNameFor(newSurface)));
    // One starting value plus one per listed log, 1 + 6 = 7, although only three logs were read.
    QCOMPARE(recorder.batchProgress.size(), 7); // skipped logs advance the progress too
}

// An abort that arrives while a file is being exported lets that file finish and be saved. The
// batch then stops before the next file.
void tst_WorkerLVBatch::abortBeforeAndDuring()
{
    WorkerLVHarness harness;
    WorkerLV *worker = harness.worker();
    auto exports = std::make_shared<int>(0);
    // The user presses abort while the first file is being written.
    worker->setExportFunction([exports, worker](VyLog &log) {
        if (++*exports == 1)
            worker->uddfConversionAbort();
        return log.exportUddf(false);
    });
    WorkerLVRecorder recorder(worker);
    harness.start();

    QVERIFY(runBatch(harness, recorder, m_logs));
    QCOMPARE(recorder.batchMessages,
             QStringList(
                 {"Processing 3 files", "Saved\t" + m_targets[0], "Aborted", "Processed 1 file"}));
    QVERIFY(!QFile::exists(m_targets[1]));

    // An abort before the list starts stops it before its first file...
    recorder.batchMessages.clear();
    // The recorder is reused for the next batch, so the completion flag and messages are reset, or
    // runBatch would return at once.
    recorder.batchCompleted = false;
    // Called directly from the test thread while the worker is idle, so the abort is pending
    // before the next list is posted.
    worker->uddfConversionAbort();
    QVERIFY(runBatch(harness, recorder, {m_logs[1]}));
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 1 file", "Aborted", "Processed no files"}));

    // ...and is used up by it: the next list runs.
    recorder.batchMessages.clear();
    recorder.batchCompleted = false;
    QVERIFY(runBatch(harness, recorder, {m_logs[1]}));
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 1 file", "Saved\t" + m_targets[1], "Processed 1 file"}));
}

// The log whose document exists comes first, so the question is open before the second log is
// reached.
void tst_WorkerLVBatch::windowGoneWhileAsking()
{
    QVERIFY(writeFile(m_targets[1], OldUddf));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    // Connects the question signal but gives no answers, so the question is recorded and left
    // open.
    recorder.answerQuestions({});
    harness.start();

    harness.post([&] { harness.worker()->batchProcessUddf({m_logs[1], m_logs[0]}); });
    QTRY_COMPARE_WITH_TIMEOUT(recorder.questions.size(), 1, HangBound::tryMs(WaitMs));
    // Once the recorder's connection is gone, the open question is expected to end as a skip: the
    // old document is kept and the batch goes on to save the second log.
    recorder.stopAnswering();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.batchCompleted, HangBound::tryMs(WaitMs));
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 2 files", "Saved\t" + m_targets[0], "Processed 1 file"}));
    QCOMPARE(contents(m_targets[1]), QByteArray(OldUddf));
}

// The test stops the worker while the question is still open. The open question must not keep the
// thread from ending, and the batch must report itself aborted.
void tst_WorkerLVBatch::shutdownWhileAsking()
{
    QVERIFY(writeFile(m_targets[1], OldUddf));
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    recorder.answerQuestions({}); // a window that never answers
    harness.start();

    harness.post([&] { harness.worker()->batchProcessUddf({m_logs[1], m_logs[0]}); });
    QTRY_COMPARE_WITH_TIMEOUT(recorder.questions.size(), 1, HangBound::tryMs(WaitMs));
    // A question nobody answers would hold the thread for ever; the limit only bounds that.
    QVERIFY(harness.stop(30000));
    // The harness deletes the worker through deleteLater when the thread finishes, so its QPointer
    // is null once the thread has ended.
    QVERIFY(harness.workerDeleted());

    // The question took its Escape answer and the batch ended as aborted.
    harness.deliver();
    QVERIFY(recorder.batchCompleted);
    QCOMPARE(recorder.batchMessages,
             QStringList({"Processing 2 files", "Aborted", "Processed no files"}));
    QCOMPARE(contents(m_targets[1]), QByteArray(OldUddf));
    QVERIFY(!QFile::exists(m_targets[0]));
}

// The first harness is scoped so its thread ends and its worker is deleted before the documents
// are copied and altered.
void tst_WorkerLVBatch::verification()
{
    // Convert the logs, then damage one copy and break another.
    {
        WorkerLVHarness harness;
        WorkerLVRecorder recorder(harness.worker());
        harness.start();
        QVERIFY(runBatch(harness, recorder, m_logs));
    }
    const QString tampered = m_dir->filePath(QStringLiteral("tampered.uddf"));
    // The copy gets a '1' inserted after the first <depth> tag, so it parses but no longer matches
    // its own check.
    QVERIFY(WorkerLVFixture::writeTamperedCopy(m_targets[0], tampered));
    const QString garbage = m_dir->filePath(QStringLiteral("garbage.uddf"));
    QVERIFY(writeFile(garbage, "<uddf version=\"3.3.0\"><unclosed>"));
    // Never created, so the worker must report that it could not open it.
    const QString missing = m_dir->filePath(QStringLiteral("missing.uddf"));

    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();
    harness.post([&] {
        harness.worker()->verifyUddf({m_targets[0], tampered, garbage, missing, m_targets[2]});
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.verifyCompleted, HangBound::tryMs(WaitMs));

    // One header line, one line per file and a closing line holding a single space: 1 + 5 + 1 = 7.
    QCOMPARE(recorder.verifyMessages.size(), 7);
    QCOMPARE(recorder.verifyMessages[0], QStringLiteral("Verifying 5 files"));
    const QString version = WorkerLVFixture::UddfVersion;
    QCOMPARE(recorder.verifyMessages[1], "dive.1.uddf, V" + version + ", Verified OK.");
    QCOMPARE(recorder.verifyMessages[2], "tampered.uddf, V" + version + ", Is INVALID.");
    QVERIFY2(recorder.verifyMessages[3].startsWith("garbage.uddf, V" + version
                                                   + ", Cannot be parsed - XML Error: "),
             qPrintable(recorder.verifyMessages[3]));
    // The missing file has no readable version, so its line has nothing after "V".
    QVERIFY2(recorder.verifyMessages[4].startsWith(
                 "missing.uddf, V, Cannot be parsed - Cannot open file for reading: "),
             qPrintable(recorder.verifyMessages[4]));
    QCOMPARE(recorder.verifyMessages[5], "dive.3.uddf, V" + version + ", Verified OK.");
    QCOMPARE(recorder.verifyMessages[6], QStringLiteral(" "));
    // Progress starts at 0 and rises by 100 / 5 = 20 after each file.
    QCOMPARE(recorder.verifyProgress, QList<double>({0.0, 20.0, 40.0, 60.0, 80.0, 100.0}));
}

// Checks that an empty list still completes and that an abort set before the job replaces every
// file line with "Aborted".
void tst_WorkerLVBatch::verificationAbortAndEmpty()
{
    WorkerLVHarness harness;
    WorkerLVRecorder recorder(harness.worker());
    harness.start();

    harness.post([&] { harness.worker()->verifyUddf({}); });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.verifyCompleted, HangBound::tryMs(WaitMs));
    // With no files, only the header and the closing space are reported, and progress never leaves
    // its starting 0.
    QCOMPARE(recorder.verifyMessages, QStringList({"Verifying 0 files", " "}));
    QCOMPARE(recorder.verifyProgress, QList<double>({0.0}));

    recorder.verifyMessages.clear();
    recorder.verifyCompleted = false;
    // Set from the test thread before the job is posted, so the job sees it before its first file.
    harness.worker()->uddfVerificationAbort();
    harness.post([&] { harness.worker()->verifyUddf({m_targets[0]}); });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.verifyCompleted, HangBound::tryMs(WaitMs));
    QCOMPARE(recorder.verifyMessages, QStringList({"Verifying 1 file", "Aborted", " "}));
}

// No GUI is needed: the worker and the recorders only use QObject signals and a core event loop.
QTEST_GUILESS_MAIN(tst_WorkerLVBatch)
#include "tst_workerlvbatch.moc"
