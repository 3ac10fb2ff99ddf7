// The log-book tree of the main window: row texts (dates, durations past a day, unknown values,
// imperial depths), the integer sort keys of its rows, and the session line in its forms.

#include "app/logbooktreewidgetitem.h"
#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "core/displayoptions.h"
#include "logmodel/vylog.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidget>

#include <limits>

namespace {

// Device, memory and address ids that writeLog hands to addMemoryBlock; the owner name lands at
// ColourOwnerNameOffset inside the system-information block, and the log book at address 0 of the
// profile memory.
constexpr int ColourDisplay = 0xBC;
constexpr int FlashMemory = 1;
constexpr int ProfileMemory = 6;
constexpr int ColourSystemInformation = 0x1080;
constexpr int ColourSystemInformationSize = 512;
constexpr int ColourOwnerNameOffset = 128;
// Bytes per log-book slot: slot n starts at n * 32, so a 2048-slot book is 65,536 bytes and its
// last slot, 2047, starts at 65,504.
constexpr int LogBookEntrySize = 32;

// Writes the low 16 bits of value high byte first, so 3600 (0x0E10) becomes 0x0E then 0x10; bits
// above 16 are dropped, and at + 1 must lie inside bytes.
void putU16(QByteArray &bytes, int at, int value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

// One entry of the second log-book layout: a used-entry mark, the dive number, the start as
// day, month, year - 2000, hour, minute, second, the duration (0xFFFF: unknown) and the maximum
// depth in centimetres (0xFFFF: unknown).
void putLogBookEntry(QByteArray &book, int slot, int number, const QDateTime &start, int duration,
                     int depthCm)
{
    // Each field below is addressed from this slot start, e.g. slot 7 starts at 224.
    const int at = slot * LogBookEntrySize;
    // The used-entry mark; fromShownLog expects only the three marked slots as rows, so the
    // zero-filled slots must not show.
    book[at] = char(0x70);
    // Dive number in bytes 1 and 2; byte 3 keeps whatever the book held, zero in these tests.
    putU16(book, at + 1, number);
    // Six one-byte fields in bytes 4 to 9; the year is stored as an offset from 2000 in one byte,
    // e.g. 2025 becomes 25.
    const int fields[] = {start.date().day(),  start.date().month(),  start.date().year() - 2000,
                          start.time().hour(), start.time().minute(), start.time().second()};
    for (int i = 0; i < 6; ++i)
        book[at + 4 + i] = char(fields[i]);
    // Bytes 10 to 17 and 22 to 31 are left as given.
    putU16(book, at + 18, duration);
    putU16(book, at + 20, depthCm);
}

// A one-dive format-3 log whose memory image holds the colour display's owner name and log book.
bool writeLog(const QString &path, const QByteArray &logBook)
{
    // 3720 s and 32.5 m are the figures sessionLine expects: 3720 s reads as 1:02:00, and 32.5 m ×
    // 3.2568 = 105.85 reads as 105.8 ft.
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 3720;
    dive.maxDepth = 32.5;
    dive.sampleInterval = 10;
    builder.addDive(dive);
    RecordFixtureBuilder file = builder.recordFile();
    QByteArray systemInformation(ColourSystemInformationSize, 0);
    // The name is exactly 8 characters, so it overwrites 8 zero bytes and the block stays 512
    // bytes long.
    systemInformation.replace(ColourOwnerNameOffset, 8, "A. Diver");
    file.addMemoryBlock(ColourDisplay, FlashMemory, ColourSystemInformation, systemInformation);
    file.addMemoryBlock(ColourDisplay, ProfileMemory, 0, logBook);
    QFile out(path);
    // True only if the file opened and every byte of the record text was written.
    return out.open(QIODevice::WriteOnly) && out.write(file.text()) == file.text().size();
}

} // namespace

// cleanup runs after each test function and puts back SI units and empty settings, so a test that
// changes either cannot affect the next one.
class tst_MainWindowLogBook : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        DisplayOptions::instance().setUnitsSI(true);
        QSettings().clear();
    }
    void rowTexts_data();
    void rowTexts();
    void rowTextsAsQtWritesThem();
    void sortOrder_data();
    void sortOrder();
    void rowsAnswerAsStoredCells_data();
    void rowsAnswerAsStoredCells();
    void rowsSortAsStoredCells();
    void emptyKeyNeverLess();
    void noLogNoRows();
    void fromShownLog_data();
    void fromShownLog();
    void sessionLine_data();
    void sessionLine();

private:
    void openAndWait(MainWindow &window, const QString &path);
    // Shared by all tests; each data row rewrites the same file name in it, so openAndWait must
    // make sure the freshly written file is the one loaded.
    QTemporaryDir m_dir;
};

void tst_MainWindowLogBook::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    // Waits until the window has finished loading and shows a log of this very path, so a log from
    // an earlier load cannot satisfy the check; the limit is 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             10000);
    QVERIFY(window.m_document->isValid());
}

void tst_MainWindowLogBook::rowTexts_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<int>("duration");
    QTest::addColumn<double>("depth");
    QTest::addColumn<QStringList>("texts");
    // 3661 s = 1 h 1 min 1 s reads as 01:01:01, and 32.46 m is shown to one decimal as 32.5.
    QTest::newRow("metric") << true << 3661 << 32.46
                            << QStringList({"7", "05/03/2024 - 09:02:03", "01:01:01", "32.5"});
    // 90061 s = 86400 + 3661, so the day is dropped and the text is again 01:01:01.
    QTest::newRow("over a day wraps")
        << true << 90061 << 10.0 << QStringList({"7", "05/03/2024 - 09:02:03", "01:01:01", "10.0"});
    // -1 marks an unknown duration or depth, and the cell text is then empty.
    QTest::newRow("unknown") << true << -1 << -1.0
                             << QStringList({"7", "05/03/2024 - 09:02:03", "", ""});
    // 60 s reads as 00:01:00; 10 m × 3.2568 = 32.568 ft reads as 32.6.
    QTest::newRow("imperial") << false << 60 << 10.0
                              << QStringList({"7", "05/03/2024 - 09:02:03", "00:01:00", "32.6"});
}

void tst_MainWindowLogBook::rowTexts()
{
    QFETCH(bool, metric);
    QFETCH(int, duration);
    QFETCH(double, depth);
    QFETCH(QStringList, texts);
    MainWindow window;
    // Units are chosen before the header is built, and the depth header is then checked for that
    // unit.
    DisplayOptions::instance().setUnitsSI(metric);
    window.setupLogBookHeader();
    window.addLogBookItem(7, QDateTime(QDate(2024, 3, 5), QTime(9, 2, 3)), duration, depth);
    QTreeWidget *tree = window.ui->logBook;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QStringList shown;
    for (int column = 0; column < 4; ++column)
        shown << tree->topLevelItem(0)->text(column);
    QCOMPARE(shown, texts);
    QCOMPARE(tree->headerItem()->text(3),
             metric ? QStringLiteral("Max Depth (m)") : QStringLiteral("Max Depth (ft)"));
}

// The start, duration and depth cells read as Qt's formatting of the same values with a format
// text would, for local and UTC starts, any year, durations of either sign and every depth the
// handset can record.
void tst_MainWindowLogBook::rowTextsAsQtWritesThem()
{
    // Covers a year's first second, a leap day, the last second of the year 2255, a UTC start,
    // years of three and five digits, a negative year and a null date time.
    const QList<QDateTime> starts {
        QDateTime(QDate(2004, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
        QDateTime(QDate(2009, 7, 4), QTime(9, 5, 7)),
        QDateTime(QDate(2255, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2024, 3, 5), QTime(9, 2, 3), Qt::UTC),
        QDateTime(QDate(999, 5, 6), QTime(7, 8, 9)),
        QDateTime(QDate(12000, 1, 2), QTime(3, 4, 5)),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0)),
        QDateTime(),
    };
    for (const QDateTime &start : starts) {
        const LogBookRow row = LogBookRow::fromEntry(1, start, 60, 1.0, true);
        const QString qt = start.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss"));
        QCOMPARE(row.texts[1], qt);
        // A null start must give a null text, not merely an empty one, as Qt's own formatting
        // does.
        QCOMPARE(row.texts[1].isNull(), qt.isNull());
    }
    const int longest = std::numeric_limits<int>::max();
    const int mostNegative = std::numeric_limits<int>::min();
    // -1 means unknown and is left out here; other negatives count back from midnight in the
    // expected text, e.g. -2 reads as 23:59:58.
    QList<int> durations {0, 59, 60, 3599, 3600, 86399, 86400, 90061, 65535, -2, -86401};
    durations << longest << mostNegative;
    // Every 97 s across two days, so both the first day and its wrap into the second are sampled.
    for (int seconds = 0; seconds < 2 * 86400; seconds += 97)
        durations << seconds;
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 2, 3));
    for (int seconds : std::as_const(durations)) {
        const LogBookRow row = LogBookRow::fromEntry(1, start, seconds, 1.0, true);
        QCOMPARE(row.texts[2],
                 QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                     .toString(QStringLiteral("hh:mm:ss")));
    }
    // Every 7 cm up to 699.93 m, in both units; e.g. 7 cm is 0.07 m, which reads as "0.1", or
    // 0.228 ft, which reads as "0.2".
    for (int centimetres = 0; centimetres < 70000; centimetres += 7) {
        for (bool metric : {true, false}) {
            const double metres = centimetres / 100.0;
            const LogBookRow row = LogBookRow::fromEntry(1, start, 60, metres, metric);
            QCOMPARE(row.texts[3],
                     QStringLiteral("%1").arg(metric ? metres : metres * 3.2568, 0, 'f', 1));
        }
    }
}

void tst_MainWindowLogBook::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("numbers");
    // Rows: dive 9 (2 Feb, 100 s, 5 m), dive 10 (1 Mar, unknown, 30 m), dive 2 (15 Jan, 50 s,
    // unknown).
    QTest::newRow("number ascending")
        << 0 << int(Qt::AscendingOrder) << QStringList({"2", "9", "10"});
    // Numbers sort by value: as text, ascending would give 10, 2, 9 and descending 9, 2, 10.
    QTest::newRow("number descending")
        << 0 << int(Qt::DescendingOrder) << QStringList({"10", "9", "2"});
    // Sorting the text "dd/MM/yyyy" would put 01/03 (dive 10) first; by the date itself dive 2
    // from 15 Jan comes first.
    QTest::newRow("date, not day of month")
        << 1 << int(Qt::AscendingOrder) << QStringList({"2", "9", "10"});
    // Dive 10's unknown duration sorts after 50 s and 100 s.
    QTest::newRow("unknown duration last")
        << 2 << int(Qt::AscendingOrder) << QStringList({"2", "9", "10"});
}

void tst_MainWindowLogBook::sortOrder()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, numbers);
    MainWindow window;
    window.setupLogBookHeader();
    window.addLogBookItem(9, QDateTime(QDate(2024, 2, 2), QTime(8, 0)), 100, 5.0);
    window.addLogBookItem(10, QDateTime(QDate(2024, 3, 1), QTime(8, 0)), -1, 30.0);
    window.addLogBookItem(2, QDateTime(QDate(2024, 1, 15), QTime(8, 0)), 50, -1.0);
    QTreeWidget *tree = window.ui->logBook;
    // Sorting is switched on only after all three rows are added, so they go in unsorted and
    // sortItems alone decides the order.
    tree->setSortingEnabled(true);
    tree->sortItems(column, Qt::SortOrder(order));
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shown << tree->topLevelItem(i)->text(0);
    QCOMPARE(shown, numbers);
}

void tst_MainWindowLogBook::rowsAnswerAsStoredCells_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<double>("depth");
    QTest::addColumn<bool>("metric");
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 2, 3));
    QTest::newRow("all known") << start << 3725 << 21.34 << true;
    QTest::newRow("imperial") << start << 3725 << 21.34 << false;
    QTest::newRow("no duration") << start << -1 << 12.0 << true;
    QTest::newRow("no depth") << start << 90061 << -1.0 << true;
    QTest::newRow("neither") << start << -1 << -1.0 << false;
    QTest::newRow("no date") << QDateTime() << 60 << 3.0 << true;
}

// A row answers every role as an item given its cells one by one (as the log book's rows once
// were) answers them: texts, sort keys with their types, alignments, and the cells it counts.
void tst_MainWindowLogBook::rowsAnswerAsStoredCells()
{
    QFETCH(QDateTime, start);
    QFETCH(int, duration);
    QFETCH(double, depth);
    QFETCH(bool, metric);
    // In feet the shown value is the key as well, e.g. 21.34 m gives 69.500 ft, shown as 69.5.
    const double shown = metric ? depth : depth * 3.2568;
    QTreeWidgetItem stored;
    // The number is given as unsigned, so the row's key must be a uint too, not just equal to 7.
    stored.setText(0, QString::number(7u));
    stored.setData(0, Qt::UserRole, 7u);
    stored.setText(1, start.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss")));
    stored.setData(1, Qt::UserRole, start.toSecsSinceEpoch());
    // The duration key is set even when the duration is unknown: uint(-1) is 4294967295, which is
    // why unknown durations sort last.
    if (duration != -1)
        stored.setText(2,
                       QDateTime::fromSecsSinceEpoch(duration, QTimeZone::utc())
                           .toString(QStringLiteral("hh:mm:ss")));
    stored.setData(2, Qt::UserRole, uint(duration));
    // An unknown depth leaves column 3 without text and without a key, so such an item counts only
    // 3 columns.
    if (depth != -1.0) {
        stored.setText(3, QStringLiteral("%1").arg(shown, 0, 'f', 1));
        stored.setData(3, Qt::UserRole, shown);
    }
    // The depth column keeps the default alignment.
    for (int column = 0; column < 3; ++column)
        stored.setTextAlignment(column, Qt::AlignCenter);

    const LogBookTreeWidgetItem row(LogBookRow::fromEntry(7, start, duration, depth, metric));
    QCOMPARE(row.columnCount(), stored.columnCount());
    // Columns -1 and 4 lie outside the item, so the answers outside the range must match too.
    for (int column = -1; column <= 4; ++column) {
        for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::UserRole),
                         int(Qt::TextAlignmentRole), int(Qt::ToolTipRole), int(Qt::FontRole)}) {
            const QVariant mine = row.data(column, role);
            const QVariant theirs = stored.data(column, role);
            // The types are compared as well, because QVariant equality compares numbers by value,
            // e.g. int 7 equals uint 7.
            QVERIFY2(mine.metaType() == theirs.metaType() && mine == theirs,
                     qPrintable(QStringLiteral("column %1 role %2: %3 / %4")
                                    .arg(column)
                                    .arg(role)
                                    .arg(mine.toString(), theirs.toString())));
        }
    }
}

// Rows made from log-book rows sort in every column and direction as rows given their cells one
// by one do: dates across years, unknown durations and depths, depths that round either way.
void tst_MainWindowLogBook::rowsSortAsStoredCells()
{
    QTreeWidget made;
    QTreeWidget stored;
    // With sorting off, items stay in insertion order until each explicit sortItems call.
    for (QTreeWidget *tree : {&made, &stored}) {
        tree->setColumnCount(4);
        tree->setSortingEnabled(false);
    }
    // Holds a repeated 12.5, neighbours 12.4 and 12.6, two unknowns and 0.49, which reads as 0.5.
    const double depths[] = {12.5, 12.4, -1.0, 12.6, 3.0, 12.5, -1.0, 0.49};
    for (int i = 0; i < 24; ++i) {
        // 7 and 24 share no factor, so i * 7 mod 24 visits each residue once and the numbers 1 to
        // 24 each appear once; rows can thus be told apart by their number text.
        const int number = (i * 7) % 24 + 1;
        // Days 1 to 24 exist in every month, and the years 2023 to 2025 test that the date key
        // crosses year boundaries.
        const QDateTime start
            = QDateTime(QDate(2023 + i % 3, 1 + (i * 5) % 12, 1 + i), QTime((i * 3) % 24, 0));
        // Every fifth duration is unknown; the others are whole minutes from 0 to 16, e.g. i = 1
        // gives 660 s.
        const int duration = i % 5 == 0 ? -1 : 60 * ((i * 11) % 17);
        const double depth = depths[i % int(std::size(depths))];
        const LogBookRow row = LogBookRow::fromEntry(number, start, duration, depth, true);
        made.addTopLevelItem(new LogBookTreeWidgetItem(row));
        // Also a LogBookTreeWidgetItem, so both trees compare with the same operator; the two
        // differ only in how the cells were given.
        auto *item = new LogBookTreeWidgetItem(&stored);
        item->setText(0, row.texts[0]);
        for (int column = 0; column < 4; ++column) {
            // The key is copied for columns with text and always for the duration column, matching
            // how the stored cells carry uint(-1) for an unknown duration.
            const QVariant key = row.hasText(column) || column == 2
                ? LogBookTreeWidgetItem(row).data(column, Qt::UserRole)
                : QVariant();
            if (key.isValid())
                item->setData(column, Qt::UserRole, key);
        }
    }
    for (int column = 0; column < 4; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            made.sortItems(column, order);
            stored.sortItems(column, order);
            for (int i = 0; i < made.topLevelItemCount(); ++i)
                QCOMPARE(made.topLevelItem(i)->text(0), stored.topLevelItem(i)->text(0));
        }
    }
}

void tst_MainWindowLogBook::emptyKeyNeverLess()
{
    QTreeWidget tree;
    tree.setColumnCount(1);
    auto *empty = new LogBookTreeWidgetItem(&tree);
    auto *nine = new LogBookTreeWidgetItem(&tree);
    nine->setData(0, Qt::UserRole, 9);
    // Neither order holds, so an item without a key ties with any keyed item.
    QVERIFY(!(*empty < *nine));
    QVERIFY(!(*nine < *empty));
}

void tst_MainWindowLogBook::noLogNoRows()
{
    MainWindow window;
    window.addLogBookItem(1, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 10, 1.0);
    // With no log loaded, refreshing removes the row added above, yet the 4 header columns stay.
    window.updateLogBook();
    QCOMPARE(window.ui->logBook->topLevelItemCount(), 0);
    QCOMPARE(window.ui->logBook->columnCount(), 4);
    QCOMPARE(window.sessionInfoText(false), QString());
}

void tst_MainWindowLogBook::fromShownLog_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QStringList>("rows");
    // 2130 cm reads as 21.3 m, both fields of slot 7 are unknown, and a depth of 0 reads as 0.0.
    QTest::newRow("metric") << true
                            << QStringList({"1\t01/02/2024 - 10:00:00\t01:00:00\t21.3",
                                            "2\t02/02/2024 - 11:30:15\t\t",
                                            "2047\t31/12/2025 - 23:59:59\t25:00:00\t0.0"});
    // 21.3 m × 3.2568 = 69.37 ft, which reads as 69.4.
    QTest::newRow("imperial") << false
                              << QStringList({"1\t01/02/2024 - 10:00:00\t01:00:00\t69.4",
                                              "2\t02/02/2024 - 11:30:15\t\t",
                                              "2047\t31/12/2025 - 23:59:59\t25:00:00\t0.0"});
}

void tst_MainWindowLogBook::fromShownLog()
{
    QFETCH(bool, metric);
    QFETCH(QStringList, rows);
    QByteArray book(2048 * LogBookEntrySize, 0);
    putLogBookEntry(book, 0, 1, QDateTime(QDate(2024, 2, 1), QTime(10, 0)), 3600, 2130);
    // Slot 7 holds dive 2, so a row's number comes from its entry, not from its slot.
    putLogBookEntry(book, 7, 2, QDateTime(QDate(2024, 2, 2), QTime(11, 30, 15)), 0xFFFF, 0xFFFF);
    putLogBookEntry(book, 2047, 2047, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), 0xFFFF - 1,
                    0);
    const QString path = m_dir.filePath(QStringLiteral("book.ccl"));
    QVERIFY(writeLog(path, book));
    // Units go in through the stored setting before the window is built, rather than through
    // DisplayOptions as in rowTexts.
    QSettings().setValue(QStringLiteral("Settings/SI Units"), metric);
    MainWindow window;
    openAndWait(window, path);
    QTreeWidget *tree = window.ui->logBook;
    // Sorting by number gives the fixed order 1, 2, 2047 to compare with.
    tree->sortItems(0, Qt::AscendingOrder);
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << tree->topLevelItem(i)->text(column);
        shown << cells.join(QLatin1Char('\t'));
    }
    // 65,534 s = 18 h (64,800 s) + 12 min (720 s) + 14 s.
    rows[2].replace(QStringLiteral("25:00:00"), QStringLiteral("18:12:14")); // 65,534 s wraps
    QCOMPARE(shown, rows);
}

void tst_MainWindowLogBook::sessionLine_data()
{
    QTest::addColumn<bool>("anonymise");
    QTest::addColumn<bool>("showDateTime");
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QString>("longText");
    QTest::addColumn<QString>("shortText");
    const QString owner = QStringLiteral("A. Diver     Dive No. 101");
    const QString start = QStringLiteral("     5 Mar 2024 9:02:00");
    const QString figures
        = QStringLiteral("     Max Depth 32.5 (m)     Duration 1:02:00 (hh:mm:ss)");
    QTest::newRow("named") << false << false << true << owner + start + figures << owner + start;
    // The date flag changes nothing while the owner is named.
    QTest::newRow("named, date flag ignored")
        << false << true << true << owner + start + figures << owner + start;
    QTest::newRow("anonymous with date") << true << true << true << start + figures << start;
    // Without the name and date, the short form has nothing left and is empty.
    QTest::newRow("anonymous") << true << false << true << figures << QString();
    // 32.5 m × 3.2568 = 105.85 ft, which reads as 105.8.
    QTest::newRow("imperial") << true << false << false
                              << QStringLiteral(
                                     "     Max Depth 105.8 (ft)     Duration 1:02:00 (hh:mm:ss)")
                              << QString();
}

void tst_MainWindowLogBook::sessionLine()
{
    QFETCH(bool, anonymise);
    QFETCH(bool, showDateTime);
    QFETCH(bool, metric);
    QFETCH(QString, longText);
    QFETCH(QString, shortText);
    const QString path = m_dir.filePath(QStringLiteral("session.ccl"));
    // A single unused log-book slot; the session line rests on the dive and owner name written by
    // writeLog.
    QVERIFY(writeLog(path, QByteArray(LogBookEntrySize, 0)));
    MainWindow window;
    openAndWait(window, path);
    // Units change after the log is open, and the texts below must follow the current units.
    DisplayOptions::instance().setUnitsSI(metric);
    window.newAnonymise(anonymise);
    window.newAnonymiseShowDateTime(showDateTime);
    QCOMPARE(window.sessionInfoText(false), longText);
    QCOMPARE(window.sessionInfoText(true), shortText);
    // The tool-bar label shows the long form.
    QCOMPARE(window.m_sessionLabel->text(), longText);
}

VY_WINDOW_TEST_MAIN(tst_MainWindowLogBook)
#include "tst_mainwindow_logbook.moc"
