/*
 * Tests a log that writes each message as a record text (time, type tag and UTF-8 message) into
 * one scrambled file per calendar day, and reads it back through DiagnosticLog::decode, which also
 * reports how many bytes it had to skip. A FixedClock passed in at construction pins the time, so
 * records and file names are predictable, and setCaps shrinks the detail and day bounds so the
 * bounding tests stay small. DayFile sorts decoded messages around the cut lines, and writePairs
 * feeds detailed and standard lines in turn. Other cases cover concurrent writers, messages longer
 * than one record, re-entry from inside a write, missing or blocked folders, damaged bytes,
 * purging of dated files, the default folder, the installed message handler and the separate
 * decoder tool.
 */
#include "app/diagnosticlog.h"
#include "core/bytescrambler.h"
#include "core/detaillogging.h"
#include "session/remotesupportdialog.h"
#include "tests/support/hangbound.h"
#include "tests/support/threadend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Every FixedClock starts on this day, so filePath(Day) finds what the tests wrote.
const QDate Day(2026, 3, 14);

// An unopenable or missing file gives an empty array, which decodes to no messages instead of
// failing the test here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// skipped goes straight to decode; the tests pass it to prove that no bytes were discarded, and
// null leaves it out.
QList<QByteArray> decodeFile(const QString &path, qsizetype *skipped = nullptr)
{
    return DiagnosticLog::decode(readFile(path), skipped);
}

// A clock that stands still at the given time until moved.
struct FixedClock
{
    // Held through a shared_ptr so that every clock handed out reads this one value: moving *now
    // after the log is built changes the time of its next write.
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(Day, QTime(9, 4, 5, 123));
    DiagnosticLog::Clock clock() const
    {
        // The lambda keeps its own copy of the pointer, so the time stays alive even if this
        // FixedClock is destroyed before the log.
        auto shared = now;
        return [shared] { return *shared; };
    }
};

// Small bounds for a day's file, so the tests need not write 30 MiB.
constexpr qint64 TestDetailCap = 48 * 1024;
// Twice the detail bound, which leaves room after the detail cut for standard lines before the day
// cut.
constexpr qint64 TestDayCap = 96 * 1024;

// A day's file always fits into one log-file reply of remote support, with the reply's own
// fields around it.
static_assert(DiagnosticLog::DayCapBytes + 64 * 1024 <= RemoteSupportDialog::MaxLogReplyLength);
// With the detail bound below the day bound, a day's file can still take standard lines after its
// detail cut.
static_assert(DiagnosticLog::DetailCapBytes < DiagnosticLog::DayCapBytes);

// What the decoded messages of a day's file say about its cuts.
struct DayFile
{
    QList<QByteArray> messages;
    int detailCuts = 0;
    int dayCuts = 0;
    // Index of the latest detail cut line, -1 while none has been seen; later lines count as after
    // the cut once it is set.
    int detailCutIndex = -1;
    // Stays zero while the detail bound works, because detailed lines past the cut are left out.
    int detailedAfterCut = 0;
    int standardAfterCut = 0;
    int detailedBeforeCut = 0;

    // Cut lines are checked before the content words, so each message lands in the first category
    // that matches; standard lines are counted only once a detail cut has been seen.
    explicit DayFile(const QList<QByteArray> &decoded) : messages(decoded)
    {
        for (int i = 0; i < messages.size(); ++i) {
            const QByteArray &m = messages.at(i);
            if (m.endsWith(QByteArray("WRN ") + DiagnosticLog::DetailCutText)) {
                ++detailCuts;
                detailCutIndex = i;
            } else if (m.endsWith(QByteArray("WRN ") + DiagnosticLog::DayCutText)) {
                ++dayCuts;
            } else if (m.contains("detailed")) {
                // The counter is chosen by reference: detailedBeforeCut until the first detail
                // cut, detailedAfterCut from then on.
                ++(detailCutIndex < 0 ? detailedBeforeCut : detailedAfterCut);
            } else if (m.contains("standard") && detailCutIndex >= 0) {
                ++standardAfterCut;
            }
        }
    }
    // True only when the last decoded message is the day cut, that is, nothing was written after
    // it.
    bool endsWithDayCut() const
    {
        return !messages.isEmpty()
            && messages.last().endsWith(QByteArray("WRN ") + DiagnosticLog::DayCutText);
    }
};

// Writes pairs of a detailed and a standard message of about 200 bytes.
void writePairs(DiagnosticLog &log, int pairs, int from = 0)
{
    // With "detailed N " and the 17 bytes of time and tag, each record text comes to about 190
    // bytes.
    const QString padding(160, QLatin1Char('.'));
    // from lets a later call carry on the numbering, so every line of a day stays distinct.
    for (int i = from; i < from + pairs; ++i) {
        // Only this write asks for the detailed category; the second one uses the default, which
        // DayFile counts as standard.
        log.write(QtDebugMsg, QStringLiteral("detailed %1 ").arg(i) + padding,
                  DiagnosticLog::Detail::Detailed);
        log.write(QtDebugMsg, QStringLiteral("standard %1 ").arg(i) + padding);
    }
}

// Where qInstallMessageHandler sends messages in the tests that need the real handler chain.
DiagnosticLog *g_testLog = nullptr;

// Messages are dropped while g_testLog is null, so a stray message after a test has reset it
// cannot reach a log that no longer exists.
void forwardToTestLog(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (g_testLog != nullptr)
        g_testLog->write(type, msg);
}

} // namespace

class tst_DiagnosticLog : public QObject
{
    Q_OBJECT

private slots:
    void recordText_data();
    void recordText();
    void roundTripOfEveryType();
    void fileIsScrambled();
    void fileNameOfTheDay();
    void midnightStartsNextFile();
    void fourThreadsKeepWholeRecords();
    void longMessages_data();
    void longMessages();
    void nestedMessageIsWrittenAfterTheCurrentOne();
    void missingFolderIsCreated();
    void unwritableFolderDropsSilently();
    void damagedBytesAreSkipped();
    void datedFileNames_data();
    void datedFileNames();
    void purge_data();
    void purge();
    void defaultFolderIsAppLocalData();
    void decoderToolPrintsMessages();
    void dayFileIsBounded();
    void boundsHoldAfterARestart_data();
    void boundsHoldAfterARestart();
    void oneHugeMessageCutsTheDay();
    void detailCategoryIsCutFirst();
};

// Every time is written as hours, minutes, seconds and milliseconds, each zero-padded; 7 ms
// becomes "007".
void tst_DiagnosticLog::recordText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("debug") << int(QtDebugMsg) << QTime(9, 4, 5, 123) << "hello"
                           << QByteArray("09:04:05:123 DBG hello");
    QTest::newRow("warning") << int(QtWarningMsg) << QTime(0, 0, 0, 0) << "w"
                             << QByteArray("00:00:00:000 WRN w");
    QTest::newRow("critical") << int(QtCriticalMsg) << QTime(23, 59, 59, 999) << "c"
                              << QByteArray("23:59:59:999 CRT c");
    QTest::newRow("fatal") << int(QtFatalMsg) << QTime(12, 30, 0, 7) << "f"
                           << QByteArray("12:30:00:007 FTL f");
    QTest::newRow("info") << int(QtInfoMsg) << QTime(1, 2, 3, 40) << "i"
                          << QByteArray("01:02:03:040 MSG i");
    // 17 is no QtMsgType value: the record keeps the time and the message, with one space between
    // them and no tag.
    QTest::newRow("unknown type has no tag")
        << 17 << QTime(1, 2, 3, 4) << "x" << QByteArray("01:02:03:004 x");
    QTest::newRow("empty message")
        << int(QtDebugMsg) << QTime(1, 2, 3, 4) << "" << QByteArray("01:02:03:004 DBG ");
    // The degree sign becomes two UTF-8 bytes, and the embedded newline is kept as it is, with
    // none added at the end.
    QTest::newRow("utf-8 text, no line end added")
        << int(QtInfoMsg) << QTime(1, 2, 3, 4) << QStringLiteral("Tiefe 3 m \u00b0C\nzwei")
        << QByteArray("01:02:03:004 MSG Tiefe 3 m \xc2\xb0"
                      "C\nzwei");
}

void tst_DiagnosticLog::recordText()
{
    QFETCH(int, type);
    QFETCH(QTime, time);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);
    // recordText is static, so no log or file is needed to check the formatting.
    QCOMPARE(DiagnosticLog::recordText(QtMsgType(type), time, message), expected);
}

void tst_DiagnosticLog::roundTripOfEveryType()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());

    const struct
    {
        QtMsgType type;
        QString message;
    } messages[] = {
        {QtDebugMsg, QStringLiteral("WorkerC::CloseComPort() - emit ConnectionStatusResult")},
        {QtWarningMsg, QStringLiteral("a warning")},
        {QtCriticalMsg, QStringLiteral("critical: 100%")},
        {QtInfoMsg, QStringLiteral("********** Startup *********")},
        {QtFatalMsg, QStringLiteral("fatal \u00e4\u00f6\u00fc \u2713")},
        {QtDebugMsg, QString()},
        {QtInfoMsg, QStringLiteral("two\nlines")},
    };

    QList<QByteArray> expected;
    int ms = 0;
    // Each message gets its own millisecond (0, 111, 222 and so on), so a duplicated or misplaced
    // record fails the comparison.
    for (const auto &m : messages) {
        *clock.now = QDateTime(Day, QTime(9, 4, 5, ms));
        // The expected text is built from the same clock time that the log reads during the write.
        expected.append(DiagnosticLog::recordText(m.type, clock.now->time(), m.message));
        log.write(m.type, m.message);
        ms += 111;
    }

    // Starts at -1 so that the check proves decode really set the count.
    qsizetype skipped = -1;
    QCOMPARE(decodeFile(log.filePath(Day), &skipped), expected);
    QCOMPARE(skipped, qsizetype(0));
}

void tst_DiagnosticLog::fileIsScrambled()
{
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    const QString secret = QStringLiteral("serial 12A3456 connected");
    log.write(QtDebugMsg, secret);

    const QByteArray data = readFile(log.filePath(Day));
    const QByteArray text = DiagnosticLog::recordText(QtDebugMsg, clock.now->time(), secret);
    // Marker, 16-bit offset, then the scrambled magic, length and text: no line end anywhere.
    QCOMPARE(data.size(), 7 + text.size());
    QCOMPARE(quint8(data.at(0)), quint8(0x87));
    // Neither the message's bytes nor the DBG tag may show up in the raw file.
    QVERIFY(!data.contains(secret.toUtf8()));
    QVERIFY(!data.contains("DBG"));
}

void tst_DiagnosticLog::fileNameOfTheDay()
{
    DiagnosticLog log(QStringLiteral("/some/folder"));
    // The name is a fixed prefix, then year, month and day joined by underscores, with month and
    // day zero-padded, then .log.
    QCOMPARE(log.filePath(QDate(2026, 1, 2)),
             QStringLiteral("/some/folder/Vy_LumiVane_2026_01_02.log"));
}

void tst_DiagnosticLog::midnightStartsNextFile()
{
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());

    *clock.now = QDateTime(Day, QTime(23, 59, 59, 999));
    log.write(QtDebugMsg, QStringLiteral("before"));
    *clock.now = QDateTime(Day.addDays(1), QTime(0, 0, 0, 0));
    log.write(QtDebugMsg, QStringLiteral("after"));

    QCOMPARE(decodeFile(log.filePath(Day)),
             QList<QByteArray> {QByteArray("23:59:59:999 DBG before")});
    QCOMPARE(decodeFile(log.filePath(Day.addDays(1))),
             QList<QByteArray> {QByteArray("00:00:00:000 DBG after")});
    QCOMPARE(QFileInfo(log.filePath(Day.addDays(1))).fileName(),
             QStringLiteral("Vy_LumiVane_2026_03_15.log"));
}

void tst_DiagnosticLog::fourThreadsKeepWholeRecords()
{
    constexpr int Threads = 4;
    constexpr int PerThread = 5000;

    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());

    std::atomic<int> ready {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back(QThread::create([&log, &ready, t] {
            // Each thread counts itself in, then spins until all four have started, so their
            // writes overlap as much as possible.
            ++ready;
            while (ready.load() < Threads) { }
            for (int i = 0; i < PerThread; ++i) {
                // Varying lengths, so that a torn record would misalign the ones after it.
                log.write(QtDebugMsg,
                          QStringLiteral("thread %1 message %2 %3")
                              .arg(t)
                              .arg(i)
                              .arg(QString(i % 37, QLatin1Char('x'))));
            }
        }));
    }
    for (auto &thread : threads)
        thread->start();
    // Every thread is waited for before any check returns: they write to this function's log.
    bool allEnded = true;
    for (auto &thread : threads)
        allEnded = ThreadEnd::within(*thread, HangBound::ms(120000)) && allEnded;
    QVERIFY(allEnded);

    qsizetype skipped = -1;
    const QList<QByteArray> records = decodeFile(log.filePath(Day), &skipped);
    QCOMPARE(skipped, qsizetype(0));
    QCOMPARE(records.size(), Threads * PerThread);

    // Every thread's messages are there, whole and in the order that thread logged them.
    int next[Threads] = {};
    for (const QByteArray &record : records) {
        QVERIFY2(record.startsWith("09:04:05:123 DBG thread "), record.constData());
        // mid(24) skips "09:04:05:123 DBG thread ", which is 24 bytes; the words are then t,
        // "message", i and the run of x.
        const QList<QByteArray> words = record.mid(24).split(' ');
        QVERIFY(words.size() >= 3);
        const int t = words.at(0).toInt();
        const int i = words.at(2).toInt();
        QVERIFY(t >= 0 && t < Threads);
        // Order within a thread: i must equal the number of that thread's records seen so far.
        QCOMPARE(i, next[t]);
        // When i % 37 is 0 the record ends in a space and the fourth word is empty; value()
        // likewise gives an empty array if the word is missing.
        QCOMPARE(words.value(3), QByteArray(i % 37, 'x'));
        ++next[t];
    }
    for (int t = 0; t < Threads; ++t)
        QCOMPARE(next[t], PerThread);
}

void tst_DiagnosticLog::longMessages_data()
{
    QTest::addColumn<QString>("message");

    // The record text adds 17 bytes of time and tag to the message.
    QTest::newRow("fits one record exactly") << QString(0xFFFF - 17, QLatin1Char('a'));
    QTest::newRow("one byte too many") << QString(0xFFFF - 16, QLatin1Char('b'));
    QTest::newRow("64 KiB") << QString(65536, QLatin1Char('c'));
    // Two-byte characters straddle the cut between records.
    QTest::newRow("64 KiB of two-byte characters") << QString(32768, QChar(0x00e9));
    // Three-byte characters, then a four-byte one right at the end.
    QTest::newRow("200 KiB mixed")
        << QString(70000, QChar(0x20ac)) + QStringLiteral("\U0001F600 end");
}

void tst_DiagnosticLog::longMessages()
{
    QFETCH(QString, message);

    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    // The short messages on either side show that the long one's pieces join back into one record
    // without swallowing its neighbours.
    log.write(QtInfoMsg, QStringLiteral("first"));
    log.write(QtDebugMsg, message);
    log.write(QtInfoMsg, QStringLiteral("last"));

    qsizetype skipped = -1;
    const QList<QByteArray> records = decodeFile(log.filePath(Day), &skipped);
    QCOMPARE(skipped, qsizetype(0));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0), QByteArray("09:04:05:123 MSG first"));
    QCOMPARE(records.at(1), DiagnosticLog::recordText(QtDebugMsg, clock.now->time(), message));
    QCOMPARE(records.at(2), QByteArray("09:04:05:123 MSG last"));
}

void tst_DiagnosticLog::nestedMessageIsWrittenAfterTheCurrentOne()
{
    QTemporaryDir dir;
    // The clock is called inside the write; here it logs, as code called from inside the handler
    // might: once through Qt's logging (Qt keeps a nested message away from the installed
    // handler) and once straight into the log. Without the log's own re-entry guard the second
    // would deadlock on the log's mutex.
    int calls = 0;
    // The clock logs only on its first call; the nested write calls the clock again, and the
    // counter keeps that second call from nesting further.
    DiagnosticLog log(dir.path(), [&calls] {
        if (++calls == 1) {
            qWarning("nested through Qt");
            // calls is 1 here, so the nested record reads "nested 1".
            g_testLog->write(QtWarningMsg, QStringLiteral("nested %1").arg(calls));
        }
        return QDateTime(Day, QTime(10, 0, 0, 0));
    });
    // The target is set before the handler is installed, so the first forwarded message has
    // somewhere to go.
    g_testLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(forwardToTestLog);
    qDebug("outer");
    qInstallMessageHandler(previous);
    g_testLog = nullptr;

    // Only two records: nothing sent through qWarning during the handler appears, and the direct
    // nested write is stored after the outer record, not inside or before it.
    const QList<QByteArray> expected {QByteArray("10:00:00:000 DBG outer"),
                                      QByteArray("10:00:00:000 WRN nested 1")};
    QCOMPARE(decodeFile(log.filePath(Day)), expected);
}

void tst_DiagnosticLog::missingFolderIsCreated()
{
    QTemporaryDir dir;
    // None of the three levels exists yet.
    const QString folder = dir.path() + QStringLiteral("/a/b/c");
    FixedClock clock;
    DiagnosticLog log(folder, clock.clock());

    log.write(QtDebugMsg, QStringLiteral("one"));
    QVERIFY(QFileInfo::exists(log.filePath(Day)));

    // Deleted while the program runs: the next message recreates it.
    QVERIFY(QDir(folder).removeRecursively());
    log.write(QtDebugMsg, QStringLiteral("two"));
    // Only "two" is left: "one" went with the removed folder, and the file is written anew.
    QCOMPARE(decodeFile(log.filePath(Day)), QList<QByteArray> {QByteArray("09:04:05:123 DBG two")});
}

void tst_DiagnosticLog::unwritableFolderDropsSilently()
{
    QTemporaryDir dir;
    // A plain file where the folder should be: neither the folder nor the log can be created.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    FixedClock clock;
    DiagnosticLog log(blocker + QStringLiteral("/logs"), clock.clock());
    log.write(QtCriticalMsg, QStringLiteral("lost"));
    QVERIFY(!QFileInfo::exists(log.filePath(Day)));
    // The blocking file is still empty, so the log neither wrote into it nor replaced it.
    QCOMPARE(QFileInfo(blocker).size(), qint64(0));
}

void tst_DiagnosticLog::damagedBytesAreSkipped()
{
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    log.write(QtDebugMsg, QStringLiteral("one"));
    // The byte offset at which the second record begins.
    const qint64 firstEnd = QFileInfo(log.filePath(Day)).size();
    log.write(QtDebugMsg, QStringLiteral("two"));
    log.write(QtDebugMsg, QStringLiteral("three"));

    // Cut the second record short (as a full disk might) and damage nothing else.
    QByteArray data = readFile(log.filePath(Day));
    // Only the length of the second record is needed, so the time passed in does not matter here.
    const qsizetype secondLength = 7 + DiagnosticLog::recordText(QtDebugMsg, QTime(), "two").size();
    // Keeps the second record's first 5 bytes and drops the rest; decode should skip just that
    // 5-byte fragment and pick up again at the third record.
    data.remove(firstEnd + 5, secondLength - 5);

    qsizetype skipped = 0;
    const QList<QByteArray> records = DiagnosticLog::decode(data, &skipped);
    QCOMPARE(records, (QList<QByteArray> {"09:04:05:123 DBG one", "09:04:05:123 DBG three"}));
    QCOMPARE(skipped, qsizetype(5));
}

void tst_DiagnosticLog::datedFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dated");

    QTest::newRow("dated") << "Vy_LumiVane_2026_03_14.log" << true;
    QTest::newRow("leap day") << "Vy_LumiVane_2024_02_29.log" << true;
    // 2025 has no 29 February, so a name must hold a real date, not just the digit pattern.
    QTest::newRow("no leap day") << "Vy_LumiVane_2025_02_29.log" << false;
    QTest::newRow("month 13") << "Vy_LumiVane_2026_13_01.log" << false;
    QTest::newRow("not a date") << "Vy_LumiVane_backup.log" << false;
    QTest::newRow("copy") << "Vy_LumiVane_2026_03_14 (copy).log" << false;
    QTest::newRow("other suffix") << "Vy_LumiVane_2026_03_14.log.bak" << false;
    // The match is case-sensitive.
    QTest::newRow("lower case") << "vy_lumivane_2026_03_14.log" << false;
    QTest::newRow("short date") << "Vy_LumiVane_2026_3_14.log" << false;
    QTest::newRow("prefix") << "old_Vy_LumiVane_2026_03_14.log" << false;
}

void tst_DiagnosticLog::datedFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, dated);
    QCOMPARE(DiagnosticLog::isDatedLogFileName(name), dated);
}

void tst_DiagnosticLog::purge_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("expectedDeleted");

    // The rows expect at most five dated files to be kept, with older ones deleted by date,
    // whatever order the names are listed in.
    const QStringList six {"Vy_LumiVane_2025_12_31.log", "Vy_LumiVane_2026_01_01.log",
                           "Vy_LumiVane_2026_01_02.log", "Vy_LumiVane_2026_02_01.log",
                           "Vy_LumiVane_2026_03_01.log", "Vy_LumiVane_2026_03_14.log"};
    // None of these may count or go: not a date, an impossible date, another suffix, another file,
    // or a copy.
    const QStringList others {"Vy_LumiVane_backup.log", "Vy_LumiVane_0000_00_00.log",
                              "Vy_LumiVane_2026_03_14.log.bak", "notes.txt",
                              "Vy_LumiVane_1999_01_01 (copy).log"};

    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("five dated") << six.mid(1) << QStringList();
    QTest::newRow("six dated: the oldest goes") << six << QStringList {six.at(0)};
    QTest::newRow("eight dated, listed out of order")
        << QStringList {"Vy_LumiVane_2026_03_14.log", "Vy_LumiVane_2020_06_01.log",
                        "Vy_LumiVane_2026_01_01.log", "Vy_LumiVane_2019_01_01.log",
                        "Vy_LumiVane_2026_03_13.log", "Vy_LumiVane_2021_01_01.log",
                        "Vy_LumiVane_2026_03_12.log", "Vy_LumiVane_2026_03_11.log"}
        << QStringList {"Vy_LumiVane_2019_01_01.log", "Vy_LumiVane_2020_06_01.log",
                        "Vy_LumiVane_2021_01_01.log"};
    QTest::newRow("other files neither count nor go") << others + six.mid(1) << QStringList();
    QTest::newRow("other files stay when dated ones go") << others + six << QStringList {six.at(0)};
}

void tst_DiagnosticLog::purge()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, expectedDeleted);

    QTemporaryDir dir;
    for (const QString &name : present) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("x"), qint64(1));
    }
    // A folder with a dated name is not a log file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Vy_LumiVane_2000_01_01.log")));

    DiagnosticLog log(dir.path());
    // ignoreMessage both expects and silences: the test fails if these info messages are not
    // logged in this order.
    QTest::ignoreMessage(QtInfoMsg, "********** Purge log files *********");
    QStringList expectedPaths;
    if (expectedDeleted.isEmpty()) {
        QTest::ignoreMessage(QtInfoMsg, "No purging required");
    } else {
        QTest::ignoreMessage(QtInfoMsg, qPrintable("Purging log files from " + dir.path()));
        for (const QString &name : expectedDeleted) {
            expectedPaths.append(dir.path() + QLatin1Char('/') + name);
            QTest::ignoreMessage(QtInfoMsg, qPrintable("Deleting " + expectedPaths.last()));
        }
    }

    // Returns the full paths of the deleted files, oldest first, as the eight-file row expects.
    QCOMPARE(log.purgeLogFiles(), expectedPaths);

    // QDir::Files leaves out the dated folder; both lists are sorted because entryList's order
    // need not match the data's.
    QStringList remaining = QDir(dir.path()).entryList(QDir::Files);
    QStringList expectedRemaining = present;
    for (const QString &name : expectedDeleted)
        expectedRemaining.removeAll(name);
    remaining.sort();
    expectedRemaining.sort();
    QCOMPARE(remaining, expectedRemaining);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Vy_LumiVane_2000_01_01.log"))).isDir());
}

void tst_DiagnosticLog::defaultFolderIsAppLocalData()
{
    // These names make up the AppLocalDataLocation path, so they are set before the singleton is
    // first taken in this test.
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(!expected.isEmpty());
    QVERIFY(expected.endsWith(QStringLiteral("/Vy/VyLumiVane")));

    DiagnosticLog &log = DiagnosticLog::instance();
    QCOMPARE(log.folder(), expected);

    // Through the installed handler, as the program logs.
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    qInfo().noquote() << "handler reached the file";
    qInstallMessageHandler(previous);

    // The singleton uses the real clock, so its file is looked up by today's date.
    const QList<QByteArray> records = decodeFile(log.filePath(QDate::currentDate()));
    QVERIFY(!records.isEmpty());
    // Only the last record is checked, because earlier runs on the same day may have left records
    // in this file.
    QVERIFY(records.last().endsWith(" MSG handler reached the file"));
}

void tst_DiagnosticLog::decoderToolPrintsMessages()
{
#ifndef VY_DIAGDECODE
    // VY_DIAGDECODE holds the tool's path only in builds that include it.
    QSKIP("the diagdecode tool is not part of this build");
#else
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    log.write(QtInfoMsg, QStringLiteral("Starting"));
    log.write(QtDebugMsg, QStringLiteral("two\nlines \\ here"));
    log.write(QtWarningMsg, QString(70000, QLatin1Char('z')));

    QProcess tool;
    // With --escape the tool writes newline as \n and backslash as \\, so each record stays on one
    // output line.
    tool.start(QStringLiteral(VY_DIAGDECODE), {QStringLiteral("--escape"), log.filePath(Day)});
    QVERIFY(tool.waitForFinished(HangBound::ms(60000)));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    // The 70000-character warning spans several records yet prints as one line.
    const QByteArray expected = "09:04:05:123 MSG Starting\n"
                                "09:04:05:123 DBG two\\nlines \\\\ here\n"
                                "09:04:05:123 WRN "
        + QByteArray(70000, 'z') + "\n";
    QCOMPARE(tool.readAllStandardOutput(), expected);

    // Damaged bytes: the rest is printed, the exit status says so.
    QFile file(log.filePath(Day));
    QVERIFY(file.open(QIODevice::Append));
    // A marker byte followed by junk at the end: the tool prints what it can and exits with 2.
    file.write("\x87junk");
    file.close();
    tool.start(QStringLiteral(VY_DIAGDECODE), {log.filePath(Day)});
    QVERIFY(tool.waitForFinished(HangBound::ms(60000)));
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(tool.readAllStandardOutput().startsWith("09:04:05:123 MSG Starting\n"));

    tool.start(QStringLiteral(VY_DIAGDECODE), {dir.filePath(QStringLiteral("missing.log"))});
    QVERIFY(tool.waitForFinished(HangBound::ms(60000)));
    // A file that cannot be read gives exit code 1.
    QCOMPARE(tool.exitCode(), 1);
#endif
}

// Past the detail bound detailed lines are left out and standard ones still arrive; at the day's
// bound writing stops. Each cut is one line, the file never passes its bound, and the next day
// starts afresh.
void tst_DiagnosticLog::dayFileIsBounded()
{
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    // Without the smaller caps the test would have to write the full day's bound.
    log.setCaps(TestDetailCap, TestDayCap);

    writePairs(log, 1000); // some 400 KiB offered
    const QString path = log.filePath(Day);
    const qint64 size = QFileInfo(path).size();
    QVERIFY2(size <= TestDayCap, qPrintable(QString::number(size)));
    // Within 512 bytes of the bound: the day is filled almost completely before it is cut.
    QVERIFY(size > TestDayCap - 512);

    qsizetype skipped = -1;
    const DayFile day(decodeFile(path, &skipped));
    QCOMPARE(skipped, qsizetype(0));
    QCOMPARE(day.detailCuts, 1);
    QCOMPARE(day.dayCuts, 1);
    QVERIFY(day.endsWithDayCut());
    QVERIFY(day.detailedBeforeCut > 0);
    QCOMPARE(day.detailedAfterCut, 0);
    QVERIFY(day.standardAfterCut > 0);
    // The detail cut comes where the file reached its bound: what precedes it fills the bound.
    qint64 before = 0;
    // Each record takes LineHeaderSize plus its text, so this sum is the file's size where the
    // detail cut began.
    for (int i = 0; i < day.detailCutIndex; ++i)
        before += ByteScrambler::LineHeaderSize + day.messages.at(i).size();
    QVERIFY(before >= TestDetailCap && before < TestDetailCap + 512);

    // More of the same day changes nothing.
    writePairs(log, 10);
    // Once the day's cut is in place, further lines of either kind leave the size unchanged.
    QCOMPARE(QFileInfo(path).size(), size);

    *clock.now = QDateTime(Day.addDays(1), QTime(0, 0, 1, 0));
    writePairs(log, 3);
    const DayFile next(decodeFile(log.filePath(Day.addDays(1))));
    // Three pairs give six messages and no cuts: a new day starts with fresh bounds.
    QCOMPARE(next.messages.size(), 6);
    QCOMPARE(next.detailCuts + next.dayCuts, 0);
}

// A program started again later in the day goes on where the day's file stands: no second cut
// line, no detailed line past the detail bound, nothing past the day's cut.
void tst_DiagnosticLog::boundsHoldAfterARestart_data()
{
    QTest::addColumn<int>("pairsBefore");
    QTest::addColumn<bool>("standardAfter");
    QTest::addColumn<int>("dayCuts");
    // 160 pairs of about 190-byte records pass the 48 KiB detail bound but stay well under 96 KiB;
    // 1000 pairs pass the day's bound too.
    QTest::newRow("between the bounds") << 160 << true << 0;
    QTest::newRow("past the day's bound") << 1000 << false << 1;
}

void tst_DiagnosticLog::boundsHoldAfterARestart()
{
    QFETCH(int, pairsBefore);
    QFETCH(bool, standardAfter);
    QFETCH(int, dayCuts);
    QTemporaryDir dir;
    FixedClock clock;
    {
        // The scope ends the first log before the second opens the same file, as a restart would.
        DiagnosticLog first(dir.path(), clock.clock());
        first.setCaps(TestDetailCap, TestDayCap);
        writePairs(first, pairsBefore);
    }
    DiagnosticLog log(dir.path(), clock.clock());
    log.setCaps(TestDetailCap, TestDayCap);
    const QString path = log.filePath(Day);
    // The records the first log left behind.
    const int before = int(decodeFile(path).size());
    log.write(QtDebugMsg, QStringLiteral("after the restart, detailed"),
              DiagnosticLog::Detail::Detailed);
    log.write(QtDebugMsg, QStringLiteral("after the restart, standard"));

    const DayFile day(decodeFile(path));
    QCOMPARE(day.detailCuts, 1);
    QCOMPARE(day.dayCuts, dayCuts);
    // The detailed line never arrives; the standard one arrives only when the day has not been
    // cut.
    QCOMPARE(day.messages.size(), before + (standardAfter ? 1 : 0));
    QCOMPARE(day.messages.last().endsWith("after the restart, standard"), standardAfter);
    QVERIFY(QFileInfo(path).size() <= TestDayCap);
}

// A message that alone does not fit closes the day with the cut line, and the file stays sound.
void tst_DiagnosticLog::oneHugeMessageCutsTheDay()
{
    QTemporaryDir dir;
    FixedClock clock;
    DiagnosticLog log(dir.path(), clock.clock());
    log.setCaps(TestDetailCap, TestDayCap);
    log.write(QtDebugMsg, QStringLiteral("first"));
    // A record this long passes the day's bound on its own.
    log.write(QtDebugMsg, QString(int(TestDayCap), QLatin1Char('x')));
    log.write(QtDebugMsg, QStringLiteral("later"));
    const QList<QByteArray> messages = decodeFile(log.filePath(Day));
    // The huge message is dropped whole, none of its pieces are written, and "later" is refused
    // after the day's cut.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first(), QByteArray("09:04:05:123 DBG first"));
    QCOMPARE(messages.last(), QByteArray("09:04:05:123 WRN ") + DiagnosticLog::DayCutText);
}

// Through the program's own message handler, lines of the detail category are the ones left out
// first.
void tst_DiagnosticLog::detailCategoryIsCutFirst()
{
    DiagnosticLog &log = DiagnosticLog::instance();
    const QString path = log.filePath(QDate::currentDate());
    // Removes what earlier tests wrote through the singleton today, so the counts start from an
    // empty file.
    QFile::remove(path);
    // The singleton's bounds are shrunk here and set back to the real ones once the messages are
    // written, so later use of the singleton is not left with test bounds.
    log.setCaps(TestDetailCap, TestDayCap);
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    const QString padding(160, QLatin1Char('.'));
    for (int i = 0; i < 200; ++i) {
        // Lines of the detailLogging category reach the log as detailed through messageHandler;
        // plain qDebug lines arrive as standard.
        qCDebug(detailLogging).noquote() << QStringLiteral("detailed %1 ").arg(i) + padding;
        qDebug().noquote() << QStringLiteral("standard %1 ").arg(i) + padding;
    }
    qInstallMessageHandler(previous);
    log.setCaps(DiagnosticLog::DetailCapBytes, DiagnosticLog::DayCapBytes);

    const DayFile day(decodeFile(path));
    QFile::remove(path);
    QCOMPARE(day.detailCuts, 1);
    QCOMPARE(day.dayCuts, 0);
    QVERIFY(day.detailedBeforeCut > 0);
    QCOMPARE(day.detailedAfterCut, 0);
    QVERIFY(day.standardAfterCut > 0);
    // 200 pairs make about 76 KB, past the detail bound but under the day's, so there is no day
    // cut and the last standard line is present.
    QVERIFY(day.messages.last().contains("standard 199 "));
}

QTEST_GUILESS_MAIN(tst_DiagnosticLog)
#include "tst_diagnosticlog.moc"
