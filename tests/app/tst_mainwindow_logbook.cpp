// The log-book tree of the main window: row texts (dates, durations past a day, unknown values,
// imperial depths), the integer sort keys of its rows, and the session line in its forms.

#include "app/globaloptions.h"
#include "app/logbooktreewidgetitem.h"
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include <QTest>
#include <QTreeWidget>

class tst_MainWindowLogBook : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { g_unitsSI = true; }
    void rowTexts_data();
    void rowTexts();
    void sortOrder_data();
    void sortOrder();
    void emptyKeyNeverLess();
    void noLogNoRows();
};

void tst_MainWindowLogBook::rowTexts_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<int>("duration");
    QTest::addColumn<double>("depth");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("metric") << true << 3661 << 32.46
                            << QStringList({"7", "05/03/2024 - 09:02:03", "01:01:01", "32.5"});
    QTest::newRow("over a day wraps")
        << true << 90061 << 10.0 << QStringList({"7", "05/03/2024 - 09:02:03", "01:01:01", "10.0"});
    QTest::newRow("unknown") << true << -1 << -1.0
                             << QStringList({"7", "05/03/2024 - 09:02:03", "", ""});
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
    g_unitsSI = metric;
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

void tst_MainWindowLogBook::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("numbers");
    // Rows: dive 9 (2 Feb, 100 s, 5 m), dive 10 (1 Mar, unknown, 30 m), dive 2 (15 Jan, 50 s,
    // unknown).
    QTest::newRow("number ascending")
        << 0 << int(Qt::AscendingOrder) << QStringList({"2", "9", "10"});
    QTest::newRow("number descending")
        << 0 << int(Qt::DescendingOrder) << QStringList({"10", "9", "2"});
    QTest::newRow("date, not day of month")
        << 1 << int(Qt::AscendingOrder) << QStringList({"2", "9", "10"});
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
    tree->setSortingEnabled(true);
    tree->sortItems(column, Qt::SortOrder(order));
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shown << tree->topLevelItem(i)->text(0);
    QCOMPARE(shown, numbers);
}

void tst_MainWindowLogBook::emptyKeyNeverLess()
{
    QTreeWidget tree;
    tree.setColumnCount(1);
    auto *empty = new LogBookTreeWidgetItem(&tree);
    auto *nine = new LogBookTreeWidgetItem(&tree);
    nine->setData(0, Qt::UserRole, 9);
    QVERIFY(!(*empty < *nine));
    QVERIFY(!(*nine < *empty));
}

void tst_MainWindowLogBook::noLogNoRows()
{
    MainWindow window;
    window.addLogBookItem(1, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 10, 1.0);
    window.updateLogBook();
    QCOMPARE(window.ui->logBook->topLevelItemCount(), 0);
    QCOMPARE(window.ui->logBook->columnCount(), 4);
    QCOMPARE(window.sessionInfoText(false), QString());
}

QTEST_MAIN(tst_MainWindowLogBook)
#include "tst_mainwindow_logbook.moc"
