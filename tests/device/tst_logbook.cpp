// The colour display's log book: parsing of entries, completeness, address order, file names,
// the selection operations, and the overwrite question answered across the worker thread.

#include "core/plainfilename.h"
#include "device/logbookrecord.h"
#include "device/logbookv2.h"
#include "device/workerc.h"
#include "tests/support/hangbound.h"
#include "tests/support/threadend.h"
#include "tests/support/workercseam.h"

#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// A used entry: dive 5, sequence 0, 17 March 2024 09:45:02, data 0x11000 .. 0x12000 + 31,
// 3600 s, 15.00 m.
QByteArray standardEntry()
{
    // The tests use these offsets. Bytes 1-2 hold the dive number, high byte first, and byte 3 the
    // sequence number. Bytes 4-9 hold day, month, year, hour, minute and second. Bytes 10-13 hold
    // the data start and 14-17 the data end. Bytes 18-19 hold the duration in seconds (0x0E10 =
    // 3600) and 20-21 the depth in hundredths of a metre (0x05DC = 1500, so 15.00 m).
    return QByteArray::fromHex("70000500110318092d02"
                               "00011000"
                               "00012000"
                               "0e10"
                               "05dc"
                               "a1a2a3a4a5a6a7a8a9aa");
}

// Overwrites bytes from offset on without changing the entry's length, so the rest of the fixture
// stays in place.
QByteArray withBytes(QByteArray entry, int offset, const QByteArray &bytes)
{
    entry.replace(offset, bytes.size(), bytes);
    return entry;
}

// A 2048-byte block holding `entry` at `index` and erased entries elsewhere.
QByteArray blockWith(const QByteArray &entry, int index)
{
    // Every other entry is left as 0xFF. The entry is placed at index * EntrySize, so index 7
    // lands at byte 224.
    QByteArray block(LogBookRecord::BlockSize, char(0xFF));
    block.replace(index * LogBookRecord::EntrySize, LogBookRecord::EntrySize, entry);
    return block;
}

// The pointer views the array's own storage, so it is valid only while that array lives and is
// unchanged.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// An entry of `diveNumber` starting at the given second of 09:45.
QByteArray entryFor(int diveNumber, int second)
{
    // Sets the dive number at offsets 1-2, high byte first, and the start second at offset 9. For
    // example, entryFor(13, 3) starts at 09:45:03.
    QByteArray e = standardEntry();
    e[1] = char(diveNumber >> 8);
    e[2] = char(diveNumber & 0xFF);
    e[9] = char(second);
    return e;
}

} // namespace

class tst_LogBook : public QObject
{
    Q_OBJECT

private:
    // Fills the worker's log book with one record per dive number, all starting in one second
    // unless told otherwise, with the given selection and on-PC flags.
    void fill(LogBookV2 *book, const QList<int> &dives, const QList<bool> &selected,
              const QList<bool> &onPc)
    {
        // Starts from an empty list so that row indices match positions in dives.
        book->Clear();
        for (int i = 0; i < dives.size(); ++i) {
            // Start seconds 10, 11 and so on give every record a file name of its own without a
            // counter.
            const QByteArray block = blockWith(entryFor(dives.at(i), 10 + i), 0);
            const int index = book->AddRecord();
            QVERIFY(book->SetRecordData(index, bytes(block), 0));
            // This is the prefix that confirmOverwrites looks for in each question's text.
            QVERIFY(book->SetRecordPrefix(index, QStringLiteral("12C345678901")));
            QVERIFY(book->SetOnPc(index, onPc.at(i)));
            // SetSelected takes a dive number, not a row index, and marks the first record with
            // that number.
            book->SetSelected(dives.at(i), selected.at(i));
        }
    }

    // Shuts the worker down as the main window does and waits for its thread's end: true when
    // it ended within the time that bounds only a hang.
    static bool endThread(WorkerC *worker, QThread &thread)
    {
        // The worker is asked to stop before the thread's event loop is told to quit.
        worker->requestShutdown();
        thread.quit();
        return ThreadEnd::within(thread, 10000);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }

    void parseEntry_data()
    {
        // Each row gives one entry and what the parsed record must report. summaryEnd is only the
        // tail of SummaryText.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<quint32>("diveEnd");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("depth");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("summaryEnd");

        const QString name = QStringLiteral("SN_240317_094502.ccl");
        QTest::newRow("complete") << standardEntry() << true << quint32(0x1201F) << 3600.0 << 15.0
                                  << name << QStringLiteral("Duration 3600s, Depth 15.00m");
        // All eight bytes of end, duration and depth are erased. The record is incomplete and
        // reports end, duration and depth as 0.
        QTest::newRow("end erased")
            << withBytes(standardEntry(), 14, QByteArray(8, char(0xFF))) << false << quint32(0)
            << 0.0 << 0.0 << name << QStringLiteral("End Of Dive Data Invalid");
        // An end of zero does not make the entry complete while duration and depth are still
        // erased.
        QTest::newRow("end zero, rest erased")
            << withBytes(standardEntry(), 14, QByteArray::fromHex("00000000ffffffff")) << false
            << quint32(0) << 0.0 << 0.0 << name << QStringLiteral("End Of Dive Data Invalid");
        // With duration and depth written, the entry counts as complete even though its end is
        // zero. DiveEnd stays 0 rather than gaining 0x1F. Here 0x0010 is 16 s and 0x007B is 123
        // hundredths, or 1.23 m.
        QTest::newRow("end zero, duration and depth set")
            << withBytes(standardEntry(), 14, QByteArray::fromHex("000000000010007b")) << true
            << quint32(0) << 16.0 << 1.23 << name
            << QStringLiteral("End Of Dive Data 0x00000000, Duration 16s, Depth 1.23m");
        // Only the end changes. DiveEnd is the stored end plus 0x1F, so 0x10000 gives 0x1001F,
        // just as 0x12000 gives 0x1201F.
        QTest::newRow("end 0x00010000")
            << withBytes(standardEntry(), 14, QByteArray::fromHex("00010000")) << true
            << quint32(0x1001F) << 3600.0 << 15.0 << name
            << QStringLiteral("End Of Dive Data 0x0001001F, Duration 3600s, Depth 15.00m");
        // The date becomes day 01, month 13, year 24. The file name still carries the stored
        // digits, year first, and is marked _Invalid.
        QTest::newRow("month 13") << withBytes(standardEntry(), 4, QByteArray::fromHex("010d18"))
                                  << true << quint32(0x1201F) << 3600.0 << 15.0
                                  << QStringLiteral("SN_241301_094502_Invalid.ccl")
                                  << QStringLiteral("Depth 15.00m");
    }
    void parseEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, complete);
        QFETCH(quint32, diveEnd);
        QFETCH(double, duration);
        QFETCH(double, depth);
        QFETCH(QString, fileName);
        QFETCH(QString, summaryEnd);

        LogBookRecord record;
        // The prefix begins the file name. With source 1, SummaryText ends without the EEPROM
        // suffix.
        record.SetPrefix(QStringLiteral("SN"));
        record.SetSource(1);
        // Index 7 places the entry at byte 224 of the block, so SetData must read at the entry's
        // offset, not at the block start.
        QVERIFY(record.SetData(bytes(blockWith(entry, 7)), 7));
        QCOMPARE(record.IsComplete(), complete);
        QCOMPARE(record.DiveNumber(), 5);
        QCOMPARE(record.SequenceNumber(), 0);
        QCOMPARE(record.DiveStart(), quint32(0x11000));
        QCOMPARE(record.DiveEnd(), diveEnd);
        QCOMPARE(record.Duration(), duration);
        QCOMPARE(record.Depth(), depth);
        QCOMPARE(record.FileName(), fileName);
        QVERIFY2(record.SummaryText().endsWith(summaryEnd), qPrintable(record.SummaryText()));
        QVERIFY(!record.IsValid()); // no regions yet
        // RawByte returns the stored entry byte for byte.
        for (int i = 0; i < LogBookRecord::EntrySize; ++i)
            QCOMPARE(record.RawByte(i), static_cast<unsigned char>(entry.at(i)));
        // Indices outside the entry give 0 instead of reading past it.
        QCOMPARE(record.RawByte(32), static_cast<unsigned char>(0));
        QCOMPARE(record.RawByte(-1), static_cast<unsigned char>(0));
    }

    void entryIndexBounds()
    {
        const QByteArray block = blockWith(entryFor(77, 1), 63);
        LogBookRecord record;
        // 63 is the last entry that fits in the block.
        QVERIFY(record.SetData(bytes(block), 63));
        QCOMPARE(record.DiveNumber(), 77);
        // At index 64 the offset lands on byte 2048, past the block. SetData logs this line and
        // returns false.
        QTest::ignoreMessage(QtDebugMsg, "LogBookRecord::SetData Pointer 2048 out of bounds");
        QVERIFY(!record.SetData(bytes(block), 64));
        QVERIFY(!record.SetData(bytes(block), -1));
        // The failed calls leave the record's earlier data in place.
        QCOMPARE(record.DiveNumber(), 77);
        QCOMPARE(LogBookRecord().SetData(nullptr, 0), false);
    }

    void eepromSummaryAndSlots()
    {
        LogBookRecord record;
        record.SetData(bytes(blockWith(standardEntry(), 0)), 0);
        // Source 0 adds the (EEPROM) ending to the summary.
        record.SetSource(0);
        QVERIFY(record.SummaryText().endsWith(QLatin1String("Depth 15.00m (EEPROM)")));
        // The full summary writes the date as day/month/two-digit year, addresses as eight hex
        // digits and the depth to two decimals.
        QCOMPARE(record.SummaryText(),
                 QStringLiteral("Dive Number 5, Sequence Number 0, Start Of Dive 17/03/24 "
                                "09:45:02, Start Of Dive Data 0x00011000, End Of Dive Data "
                                "0x0001201F, Duration 3600s, Depth 15.00m (EEPROM)"));
        // Memory slots not yet given read as -1.
        QCOMPARE(record.MemorySlotText(), QStringLiteral("Pre Dive -1, Dive -1, Post Dive -1"));
    }

    void addressOrder_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QList<quint32>>("regions"); // PreStart, PreEnd, PostStart, PostEnd
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("valid");

        // An entry without an end: end, duration and depth are all erased.
        const QByteArray open = withBytes(standardEntry(), 14, QByteArray(8, char(0xFF)));
        // Valid when the pre-dive region ends below the dive start 0x11000 and the post-dive
        // region starts above the dive end 0x1201F.
        QTest::newRow("complete, in order")
            << standardEntry() << QList<quint32> {0x10000, 0x10FFF, 0x12020, 0x13000} << true
            << true;
        // 0x12000 lies inside the dive data, which runs to 0x1201F.
        QTest::newRow("post start before dive end")
            << standardEntry() << QList<quint32> {0x10000, 0x10FFF, 0x12000, 0x13000} << true
            << false;
        // A pre-dive end equal to the dive start 0x11000 already overlaps it.
        QTest::newRow("pre end after dive start")
            << standardEntry() << QList<quint32> {0x10000, 0x11000, 0x12020, 0x13000} << true
            << false;
        // Without a pre-dive start, SetPostDiveEnd reports the regions as not present and the
        // record is invalid.
        QTest::newRow("no pre start")
            << standardEntry() << QList<quint32> {0, 0x10FFF, 0x12020, 0x13000} << false << false;
        // With no dive end, a post-dive start of 0 is accepted as long as the post-dive end lies
        // above the dive start.
        QTest::newRow("without end, four addresses")
            << open << QList<quint32> {0x10000, 0x10FFF, 0, 0x13000} << true << true;
        // A post-dive end of 0x10FFF lies below the dive start 0x11000.
        QTest::newRow("without end, post end below start")
            << open << QList<quint32> {0x10000, 0x10FFF, 0, 0x10FFF} << true << false;
    }
    void addressOrder()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QList<quint32>, regions);
        QFETCH(bool, present);
        QFETCH(bool, valid);

        LogBookRecord record;
        record.SetData(bytes(blockWith(entry, 0)), 0);
        record.SetPreDiveStart(regions.at(0));
        record.SetPreDiveEnd(regions.at(1));
        record.SetPostDiveStart(regions.at(2));
        QCOMPARE(record.SetPostDiveEnd(regions.at(3)), present);
        QCOMPARE(record.IsValid(), valid);
    }

    void uniqueNamesWithoutQuestions()
    {
        // All three records start in the same second, 09:45:02.
        LogBookV2 book;
        for (int i = 0; i < 3; ++i) {
            const int index = book.AddRecord();
            book.SetRecordData(index, bytes(blockWith(entryFor(10 + i, 2), 0)), 0);
            book.SetRecordPrefix(index, QStringLiteral("SN"));
        }
        book.SetSelected(10, true);
        // Nothing on the PC: nothing is asked (nobody could answer here), names still unique.
        QVERIFY(!book.ConfirmOverwrites());
        QStringList names;
        for (int i = 0; i < book.Count(); ++i)
            names << book.GetRecord(i)->FileName();
        // Records after the first with the same name get _001 and _002, in record order.
        QCOMPARE(names,
                 QStringList({"SN_240317_094502.ccl", "SN_240317_094502_001.ccl",
                              "SN_240317_094502_002.ccl"}));
        // A second pass keeps them.
        QVERIFY(!book.ConfirmOverwrites());
        QCOMPARE(book.GetRecord(2)->FileName(), QStringLiteral("SN_240317_094502_002.ccl"));
    }

    // A serial too long for a file name is cut, the start never: dives a second apart keep
    // names of their own, each with its whole start, a counter and the ending.
    void longPrefixKeepsTheStart()
    {
        LogBookV2 book;
        // 150 one-byte letters plus 100 é, each two bytes in UTF-8, make a 350-byte prefix.
        const QString prefix = QString(150, QLatin1Char('S')) + QString(100, QChar(0x00E9));
        // Start seconds 2, 3 and 3: the last two records share a start and need a counter.
        for (int second : {2, 3, 3}) {
            const int index = book.AddRecord();
            book.SetRecordData(index, bytes(blockWith(entryFor(10 + second, second), 0)), 0);
            book.SetRecordPrefix(index, prefix);
        }
        QVERIFY(!book.ConfirmOverwrites());
        const QStringList ends(
            {"_240317_094502.ccl", "_240317_094503.ccl", "_240317_094503_001.ccl"});
        QSet<QString> names;
        for (int i = 0; i < book.Count(); ++i) {
            const QString name = book.GetRecord(i)->FileName();
            QVERIFY2(name.endsWith(ends.at(i)), qPrintable(name));
            QVERIFY2(name.startsWith(QString(150, QLatin1Char('S')) + QChar(0x00E9)),
                     qPrintable(name));
            // The prefix is cut on a character boundary (150 letters and 18 two-byte ones) to
            // leave the start its room within the limit.
            const QString plain = name.chopped(i == 2 ? 8 : 4);
            // Without ".ccl", and for the third record without "_001" too, the name is 150 + 18 ×
            // 2 + 14 bytes of "_240317_09450x" = 200. That must equal MaxBytes, so the counter and
            // ending lie outside the limit.
            QCOMPARE(plain.toUtf8().size(), PlainFileName::MaxBytes);
            QCOMPARE(plain.count(QChar(0x00E9)), 18);
            names.insert(name);
        }
        // The names are three distinct ones even though two records share a start.
        QCOMPARE(names.size(), 3);
    }

    void selection()
    {
        // Each dive starts at its own number as the second, so row 0 is dive 3 at 09:45:03.
        LogBookV2 book;
        // The log-book read finds every dive's log still in the unit.
        for (int dive : {3, 2, 2, 1}) {
            const int index = book.AddRecord();
            book.SetRecordData(index, bytes(blockWith(entryFor(dive, dive), 0)), 0);
            book.GetRecord(index)->SetAvailable(true);
        }
        // Dive 9 does not exist: it is not selected, and selecting it changes nothing and returns
        // false.
        QVERIFY(!book.IsSelected(9));
        QVERIFY(!book.SetSelected(9, true));
        // SetSelected returns true only when a selection actually changed.
        QVERIFY(book.SetSelected(2, true));
        QVERIFY(!book.SetSelected(2, true)); // no change
        QVERIFY(book.GetRecord(1)->IsSelected());
        QVERIFY(!book.GetRecord(2)->IsSelected()); // only the first record with the number
        QVERIFY(book.AnySelected());

        // SelectAll and ClearSelection likewise return whether anything changed, so a second call
        // gives false.
        QVERIFY(book.SelectAll());
        QVERIFY(!book.SelectAll());
        QVERIFY(book.ClearSelection());
        QVERIFY(!book.ClearSelection());
        QVERIFY(!book.AnySelected());

        for (int i = 0; i < book.Count(); ++i)
            QVERIFY(book.SetOnPc(i, true));
        // Index 4 is past the four records.
        QVERIFY(!book.SetOnPc(4, true));
        QVERIFY(!book.SelectNew()); // all on the PC, none selected: nothing changes
        book.SetSelected(1, true);
        // SelectNew deselects dive 1, which is on the PC, and reports that change.
        QVERIFY(book.SelectNew());
        QVERIFY(!book.AnySelected());
        book.SetOnPc(0, false);
        // Row 0, dive 3, is now off the PC, so SelectNew selects it.
        QVERIFY(book.SelectNew());
        QVERIFY(book.IsSelected(3));

        // A dive whose log the unit no longer holds is neither new nor among all dives, but may
        // still be ticked.
        book.ClearSelection();
        book.GetRecord(0)->SetAvailable(false);
        // Dive 3 is unavailable and every other dive is on the PC, so SelectNew has nothing to
        // change.
        QVERIFY(!book.SelectNew());
        QVERIFY(!book.IsSelected(3));
        QVERIFY(book.SelectAll());
        QVERIFY(!book.IsSelected(3));
        QVERIFY(book.IsSelected(2) && book.IsSelected(1));
        QVERIFY(book.SetSelected(3, true));
        QVERIFY(book.IsSelected(3));

        int dive = 0;
        QDateTime start;
        int duration = 0;
        double depth = 0;
        QString file;
        bool complete = false;
        // Row 0's details come back through the reference arguments. The start second is 3 because
        // entryFor used the dive number as the second.
        QVERIFY(book.GetRecordDetails(0, dive, start, duration, depth, file, complete));
        QCOMPARE(dive, 3);
        QCOMPARE(start, QDateTime(QDate(2024, 3, 17), QTime(9, 45, 3)));
        QCOMPARE(duration, 3600);
        QCOMPARE(depth, 15.0);
        QVERIFY(complete);
        // Out-of-range indices give false or null instead of touching the list.
        QVERIFY(!book.GetRecordDetails(4, dive, start, duration, depth, file, complete));
        QVERIFY(!book.GetRecord(-1));
        QVERIFY(!book.SetRecordSource(7, 1));
        QVERIFY(!book.SetRecordPrefix(-1, QString()));

        book.Clear();
        QCOMPARE(book.Count(), 0);
    }

    // What another thread reads of the log book are copies: they keep their values when the
    // worker clears and refills the list behind them.
    void rowsAreCopies()
    {
        LogBookV2 book;
        fill(&book, {12, 11}, {true, false}, {false, true});
        // Records returns copies of every row, and RecordAt returns a copy of one row, or nothing
        // for an index out of range.
        const std::vector<LogBookRecord> rows = book.Records();
        const std::optional<LogBookRecord> second = book.RecordAt(1);
        QVERIFY(!book.RecordAt(-1));
        QVERIFY(!book.RecordAt(2));

        // Clears and refills with one dive; the copies taken above must keep their values.
        book.Clear();
        fill(&book, {40}, {false}, {false});

        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].DiveNumber(), 12);
        QVERIFY(rows[0].IsSelected());
        QCOMPARE(rows[1].DiveNumber(), 11);
        QVERIFY(rows[1].IsOnPc());
        QVERIFY(second);
        QCOMPARE(second->DiveNumber(), 11);
        // The live list now holds only dive 40.
        QCOMPARE(book.RecordAt(0)->DiveNumber(), 40);
        QVERIFY(!book.RecordAt(1));
    }

    void confirmOverwrites_data()
    {
        // Each row gives the selection and on-PC flag per record and the scripted answers in the
        // order the questions come. It also gives the expected question kind and count, the
        // selection afterwards and ConfirmOverwrites' result.
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<QList<bool>>("onPc");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("questionKind");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<bool>>("selectedAfter");
        // In these rows the result is true when at least one selection was dropped and false when
        // all were kept.
        QTest::addColumn<bool>("result");

        using B = QList<bool>;
        // Only records that are both selected and on the PC are asked about. Here there is one, so
        // the yes/no question comes.
        QTest::newRow("one dive, no")
            << B {true, false, false} << B {true, false, true} << QList<int> {5} << "yes/no" << 1
            << B {false, false, false} << true;
        QTest::newRow("one dive, yes")
            << B {false, true, true} << B {false, true, false} << QList<int> {4} << "yes/no" << 1
            << B {false, true, true} << false;
        // Three of the four selected dives are on the PC. The second answer settles the rest, so
        // only two questions come, and record 2, not on the PC, stays selected.
        QTest::newRow("several, yes then no to all")
            << B {true, true, true, true} << B {true, true, false, true} << QList<int> {4, 7}
            << "four" << 2 << B {true, false, true, false} << true;
        QTest::newRow("several, no to all first")
            << B {true, true, true} << B {true, true, true} << QList<int> {7} << "four" << 1
            << B {false, false, false} << true;
        QTest::newRow("several, yes to all")
            << B {true, true, true} << B {true, true, true} << QList<int> {6} << "four" << 1
            << B {true, true, true} << false;
        // Three questions come, one per dive, each answered on its own.
        QTest::newRow("several, one by one")
            << B {true, true, true} << B {true, true, true} << QList<int> {5, 4, 5} << "four" << 3
            << B {false, true, false} << true;
        // The selected dive is not on the PC, and the dive on the PC is not selected, so no
        // question is asked.
        QTest::newRow("nothing selected on the PC")
            << B {true, false} << B {false, true} << QList<int> {} << "" << 0 << B {true, false}
            << false;
    }
    void confirmOverwrites()
    {
        QFETCH(QList<bool>, selected);
        QFETCH(QList<bool>, onPc);
        QFETCH(QList<int>, answers);
        QFETCH(QString, questionKind);
        QFETCH(int, questions);
        QFETCH(QList<bool>, selectedAfter);
        QFETCH(bool, result);

        QThread thread;
        auto *worker = new WorkerC();
        worker->moveToThread(&thread);
        // InitialiseWorker runs in the worker's thread once it starts. On finished, deleteLater
        // deletes the worker after that thread's loop ends.
        connect(&thread, &QThread::started, worker, &WorkerC::InitialiseWorker);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
        // The worker's thread is ended whatever the checks find: a QThread destroyed while it
        // runs would end the whole program.
        auto endWorker = qScopeGuard([&] { endThread(worker, thread); });
        // Waits for initialisation to end before filling the log book. HangBoundMs bounds the
        // wait, so a hang fails the test instead of blocking it.
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(worker).workInProgress(), HangBoundMs);

        // The window: shows each question for a moment, then answers from the script.
        QStringList asked;
        QList<int> script = answers;
        QObject window;
        // The answer comes from a 20 ms timer on this thread, so it arrives only if
        // ConfirmOverwrites lets this thread's events run while it waits.
        auto answer = [worker, &script, &window] {
            QTimer::singleShot(20, &window, [worker, &script] {
                // Once the script is used up, the cancel answer is given, so a question the row
                // does not expect still ends.
                worker->answerQuestion(script.isEmpty() ? WorkerC::AnswerCancel
                                                        : script.takeFirst());
            });
        };
        // Each question is stored with its kind before the |, which the checks below split off.
        connect(worker, &WorkerC::AskYesNoQuestion, &window, [&](const QString &question) {
            asked << QStringLiteral("yes/no|") + question;
            answer();
        });
        connect(worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, &window,
                [&](const QString &question) {
                    asked << QStringLiteral("four|") + question;
                    answer();
                });

        LogBookV2 *book = worker->GetLogBook();
        QList<int> dives;
        // Dives 100, 101 and so on follow the row's order, and fill gives each its own start
        // second.
        for (int i = 0; i < selected.size(); ++i)
            dives << 100 + i;
        fill(book, dives, selected, onPc);

        QCOMPARE(book->ConfirmOverwrites(), result);
        QCOMPARE(asked.size(), questions);
        for (const QString &q : std::as_const(asked)) {
            QCOMPARE(q.section(QLatin1Char('|'), 0, 0), questionKind);
            QVERIFY(
                q.endsWith(QLatin1String(".ccl already exists.\n\nDo you wish to overwrite it?")));
            // The question names the file, beginning with the prefix, the start date and the hour
            // and minute.
            QVERIFY(q.contains(QLatin1String("|12C345678901_240317_0945")));
        }
        for (int i = 0; i < selectedAfter.size(); ++i)
            QCOMPARE(book->RecordAt(i)->IsSelected(), selectedAfter.at(i));

        // On the normal path the guard is dropped so that ending the thread is itself checked.
        endWorker.dismiss();
        QVERIFY(endThread(worker, thread));
    }

    void clearedWhileAQuestionIsOpen()
    {
        // The ping may clear the log book (the link is gone) while the dialog's question is open:
        // the wait holds no lock, and the answer is not applied to the new list.
        QThread thread;
        auto *worker = new WorkerC();
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &WorkerC::InitialiseWorker);
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
        auto endWorker = qScopeGuard([&] { endThread(worker, thread); });
        QTRY_VERIFY_WITH_TIMEOUT(!WorkerCTestSeam(worker).workInProgress(), HangBoundMs);
        LogBookV2 *book = worker->GetLogBook();
        // Both dives are selected and on the PC, so ConfirmOverwrites asks the four-answer
        // question.
        fill(book, {1, 2}, {true, true}, {true, true});

        bool clearedMeanwhile = false;
        QObject window;
        connect(worker, &WorkerC::AskYesYesToAllNoNoToAllQuestion, &window, [&] {
            // The clear runs on another thread and is joined before the answer. If
            // ConfirmOverwrites held a lock that Clear needs while it waited, this join would
            // never return.
            std::thread other([&] {
                book->Clear();
                const int index = book->AddRecord();
                book->SetRecordData(index, bytes(blockWith(entryFor(9, 9), 0)), 0);
                book->GetRecord(index)->SetSelected(true);
                clearedMeanwhile = true;
            });
            other.join();
            // Answering no to all after the refill must not deselect dive 9, the new list's only
            // record.
            worker->answerQuestion(WorkerC::AnswerNoToAll);
        });
        // Returns false, and the new record keeps its selection.
        QVERIFY(!book->ConfirmOverwrites());
        QVERIFY(clearedMeanwhile);
        QCOMPARE(book->Count(), 1);
        QVERIFY(book->RecordAt(0)->IsSelected());

        endWorker.dismiss();
        QVERIFY(endThread(worker, thread));
    }

    void questionWithoutAnybodyToAnswer()
    {
        // A log book without a worker behind it cannot be answered: it takes the answer that
        // closing the dialog gives rather than waiting for ever.
        LogBookV2 book;
        // One record, dive 5, that is both on the PC and selected.
        const int index = book.AddRecord();
        book.SetRecordData(index, bytes(blockWith(standardEntry(), 0)), 0);
        book.SetOnPc(index, true);
        book.SetSelected(5, true);
        // That answer drops dive 5's selection, and the call reports the change by returning true.
        QVERIFY(book.ConfirmOverwrites());
        QVERIFY(!book.AnySelected());
    }
};

// QTEST_GUILESS_MAIN runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_LogBook)
#include "tst_logbook.moc"
