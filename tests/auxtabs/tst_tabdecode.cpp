#include "auxtabs/tabdecode.h"
#include "logmodel/vylog.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The raw record view over generated logs: which lines become rows, the filter and its summary,
// the search, the copy texts, reloads and the stored options.
class tst_TabDecode : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A switch-on at the surface and a short dive, as a text log of `format`.
    QSharedPointer<VyLog> loadLog(int format, const QString &name = QString())
    {
        DiveLogBuilder builder(format);
        builder.addSurfaceSession(30);
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 120;
        dive.sampleInterval = 10;
        builder.addDive(dive);
        builder.addDiveInformation(QStringLiteral("Blue Hole"), QStringLiteral("Ocean Star"));
        const QString path
            = m_dir.filePath(name.isEmpty() ? QStringLiteral("f%1.ccl").arg(format) : name);
        if (!builder.writeText(path))
            return {};
        auto log = QSharedPointer<VyLog>::create();
        if (log->loadFile(path) != VyLog::LoadOk)
            return {};
        return log;
    }
    static int typeOf(const QString &line) { return line.left(2).toInt(nullptr, 16); }
    static QTreeWidget *list(tabDecode &tab)
    {
        return tab.findChild<QTreeWidget *>(QStringLiteral("decode"));
    }
    template<class T>
    static T *child(tabDecode &tab, const char *name)
    {
        return tab.findChild<T *>(QString::fromLatin1(name));
    }
    static QStringList headerOf(tabDecode &tab)
    {
        QStringList labels;
        for (int i = 0; i < list(tab)->columnCount(); ++i)
            labels << list(tab)->headerItem()->text(i);
        return labels;
    }
    // Stores the filter options a page reads at construction.
    static void setFilter(bool on, const QList<int> &items)
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Settings/Decode Filter Records"), on);
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << items;
        settings.setValue(QStringLiteral("Settings/Decode Filter Items Qt6"), bytes);
    }
    static void search(tabDecode &tab, const QString &pattern, bool down)
    {
        child<QLineEdit>(tab, "lineEditFind")->setText(pattern);
        child<QPushButton>(tab, down ? "pushButtonFindDown" : "pushButtonFindUp")->click();
    }

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(m_dir.isValid());
    }

    // Every line but the memory-image lines becomes a row, in file order.
    void rowsOfGeneratedLogs_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("firstRow");
        QTest::newRow("format 1") << 1 << "\tPower On\tPower On Time 05/03/24 09:00:00";
        QTest::newRow("format 2") << 2
                                  << " 1000.0 \tPower On\tPower On Time 05/03/24 09:00:00, FCR "
                                     "Upper Bytes Val 810549248, Deco Status 0x00, Version "
                                     "00/00/00 00.00.00.00.00";
    }
    void rowsOfGeneratedLogs()
    {
        QFETCH(int, format);
        QFETCH(QString, firstRow);
        const auto log = loadLog(format);
        QVERIFY(log);
        int memoryLines = 0;
        for (const QString &line : log->lines())
            memoryLines += (typeOf(line) == 0xB0 || typeOf(line) == 0xB1) ? 1 : 0;
        QVERIFY(memoryLines >= 2);

        tabDecode tab;
        QCOMPARE(headerOf(tab), QStringList({"1"}));
        tab.setLog(log);
        tab.refreshRecords();
        QCOMPARE(headerOf(tab), QStringList({"FRC", "Record", "Decode"}));
        QCOMPARE(list(tab)->topLevelItemCount(), log->lines().size() - memoryLines);
        QCOMPARE(tab.rowTexts().size(), list(tab)->topLevelItemCount());
        const QString text = tab.allRowsText();
        QCOMPARE(text.split('\n').first(), firstRow);
        QCOMPARE(list(tab)->topLevelItem(0)->textAlignment(0) & Qt::AlignRight, Qt::AlignRight);
        // The dive information is named in the record column and has no decoded text.
        QStringList information;
        for (int row = 0; row < list(tab)->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = list(tab)->topLevelItem(row);
            if (item->text(1) == QLatin1String("Dive Site")
                || item->text(1) == QLatin1String("Dive Boat")) {
                information << item->text(1) + QLatin1Char('|') + item->text(2);
            }
        }
        QCOMPARE(information, QStringList({"Dive Site|", "Dive Boat|"}));

        // Show Data adds the line itself as the third column.
        child<QCheckBox>(tab, "checkBoxShowData")->setChecked(true);
        QCOMPARE(headerOf(tab), QStringList({"FRC", "Record", "Data", "Decode"}));
        QCOMPARE(list(tab)->topLevelItem(0)->text(2), log->lines().first());
    }

    // The copy of all rows: cells separated by tabs, one line per row, no header, no line feed
    // at the end; it lands on the clipboard.
    void copyAll()
    {
        const auto log = loadLog(1);
        tabDecode tab;
        tab.setLog(log);
        tab.refreshRecords();
        child<QPushButton>(tab, "decodeCopyToClipboard")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, tab.allRowsText());
        QVERIFY(!copied.endsWith('\n'));
        const QStringList lines = copied.split('\n');
        QCOMPARE(lines.size(), list(tab)->topLevelItemCount());
        QCOMPARE(lines.mid(0, 2).join('\n'),
                 QStringLiteral("\tPower On\tPower On Time 05/03/24 09:00:00\n"
                                "\tPost\tC1 Cell Validation 0x00 ,C1 System Validation 0x00 ,C2 "
                                "Cell Validation 0x00 ,C2 System Validation 0x00"));
        for (const QString &line : lines)
            QCOMPARE(line.count('\t'), 2);
        // The row text the search sees joins the same cells by commas.
        QCOMPARE(tab.rowTexts().first(),
                 QStringLiteral(",Power On,Power On Time 05/03/24 09:00:00"));
    }

    void summary_data()
    {
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QList<int>() << "";
        QTest::newRow("group and code") << QList<int> {0, 28, 29, 127, 5} << "Power,  0x05";
        QTest::newRow("code and undefined") << QList<int> {5, 999} << "0x05 Undefined";
        QTest::newRow("part of a group") << QList<int> {1, 2, 82} << "0x01 0x02 0x52";
        QTest::newRow("two groups") << QList<int> {65, 89, 66, 88} << "Batteries, DPS";
        QTest::newRow("general without 16")
            << QList<int> {20, 6, 70, 9, 10, 12, 13, 16} << "General,  0x10";
    }
    void summary()
    {
        QFETCH(QList<int>, items);
        QFETCH(QString, summary);
        tabDecode off;
        QCOMPARE(child<QLineEdit>(off, "lineEditFilterItems")->text(), QStringLiteral("Show All"));
        QVERIFY(!child<QPushButton>(off, "decodeFilter")->isEnabled());

        setFilter(true, items);
        tabDecode tab;
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(), summary);
        QVERIFY(child<QPushButton>(tab, "decodeFilter")->isEnabled());
        QVERIFY(child<QCheckBox>(tab, "checkBoxEnableFilter")->isChecked());
    }

    // Select All and OK in the filter dialog: every group, then 0x10 and Undefined.
    void selectAllThroughTheDialog()
    {
        const auto log = loadLog(2);
        setFilter(true, {});
        tabDecode tab;
        tab.setLog(log);
        tab.refreshRecords();
        QCOMPARE(list(tab)->topLevelItemCount(), 0);
        ModalResponder responder;
        responder.clickButton(QStringLiteral("pushButtonAll")).clickButton(QStringLiteral("okBtn"));
        child<QPushButton>(tab, "decodeFilter")->click();
        QVERIFY(responder.allStepsDone());
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(),
                 QStringLiteral("Power, Checks, Dive, Batteries, Tissue Pressures, DPS, Solenoid, "
                                "General,  0x10 Undefined"));
        QCOMPARE(tab.filterItems().size(), 34);
        // Every line is one of the chosen types or an undefined one: all but the memory lines.
        int listed = 0;
        for (const QString &line : log->lines())
            listed += (typeOf(line) == 0xB0 || typeOf(line) == 0xB1) ? 0 : 1;
        QCOMPARE(list(tab)->topLevelItemCount(), listed);

        // Closing the dialog by its title bar keeps the choice.
        ModalResponder closer;
        closer
            .run([](QWidget *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("pushButtonNone"))->click();
            })
            .closeWindow();
        child<QPushButton>(tab, "decodeFilter")->click();
        QVERIFY(closer.allStepsDone());
        QCOMPARE(tab.filterItems().size(), 34);
    }

    // Only "Undefined": lines of types outside the 32 known ones, type 16 included, never the
    // memory lines.
    void undefinedOnly()
    {
        const auto log = loadLog(2);
        const QList<int> known = {0, 28, 29, 127, 1,  2,  82, 83, 3,  19, 8,  65, 66, 20, 6,  70,
                                  9, 10, 12, 13,  48, 49, 50, 51, 33, 34, 35, 36, 37, 38, 88, 89};
        QStringList expected;
        for (const QString &line : log->lines()) {
            const int type = typeOf(line);
            if (!known.contains(type) && type != 0xB0 && type != 0xB1)
                expected << log->decodeRecordType(line);
        }
        QVERIFY(!expected.isEmpty());
        setFilter(true, {999});
        tabDecode tab;
        tab.setLog(log);
        tab.refreshRecords();
        QStringList shown;
        for (int row = 0; row < list(tab)->topLevelItemCount(); ++row)
            shown << list(tab)->topLevelItem(row)->text(1);
        QCOMPARE(shown, expected);
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(), QStringLiteral("Undefined"));
    }

    void searching()
    {
        const auto log = loadLog(1);
        tabDecode tab;
        tab.setLog(log);
        tab.refreshRecords();
        auto *down = child<QPushButton>(tab, "pushButtonFindDown");
        auto *up = child<QPushButton>(tab, "pushButtonFindUp");
        auto *find = child<QLineEdit>(tab, "lineEditFind");
        const int last = list(tab)->topLevelItemCount() - 1;

        // Up with no current row starts at the last row; an empty pattern matches every row.
        search(tab, QString(), false);
        QCOMPARE(tab.currentRow(), last);
        // Down from the last row finds nothing: the button is disabled, nothing moves.
        down->click();
        QVERIFY(!down->isEnabled());
        QCOMPARE(tab.currentRow(), last);

        // Case is ignored; Return repeats the last direction.
        search(tab, QStringLiteral("power on"), false);
        QVERIFY(tab.currentRow() > 0);
        QVERIFY(tab.rowTexts().at(tab.currentRow()).contains(QStringLiteral("Power On")));
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(tab.currentRow(), 0);
        QVERIFY(list(tab)->topLevelItem(0)->isSelected());
        QCOMPARE(tab.lastFound(), tab.rowTexts().first());
        up->click();
        QVERIFY(!up->isEnabled());
        QCOMPARE(tab.currentRow(), 0);

        find->setText(QString());
        search(tab, QStringLiteral("PPO2"), true);
        const int firstPpo2 = tab.currentRow();
        QVERIFY(tab.rowTexts().at(firstPpo2).contains(QStringLiteral("PPO2")));
        QTest::keyClick(find, Qt::Key_Return);
        QVERIFY(tab.currentRow() > firstPpo2);
        find->setText(QString());
        QTest::keyClick(find, Qt::Key_Return);
        const int next = tab.currentRow();
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(tab.currentRow(), next + 1);

        // A refresh selects the first row with the last found row's text; Show Data changes
        // every row text and forgets it.
        search(tab, QStringLiteral("Power Off"), true);
        const int powerOff = tab.currentRow();
        QVERIFY(powerOff > 0);
        const QString found = tab.lastFound();
        QCOMPARE(tab.rowTexts().indexOf(found), powerOff);
        tab.refreshRecords();
        QCOMPARE(tab.currentRow(), powerOff);
        QCOMPARE(tab.lastFound(), found);
        QVERIFY(list(tab)->topLevelItem(powerOff)->isSelected());
        child<QCheckBox>(tab, "checkBoxShowData")->setChecked(true);
        QCOMPARE(tab.currentRow(), -1);
        QVERIFY(tab.lastFound().isEmpty());
    }

    // The view keeps the log it was handed; reloading (a new log object, or the same file
    // loaded again in place) lists every line once.
    void reloadListsLinesOnce()
    {
        const auto log = loadLog(2);
        tabDecode tab;
        tab.setLog(log);
        tab.refreshRecords();
        const int rows = list(tab)->topLevelItemCount();
        QVERIFY(rows > 10);
        tab.refreshRecords();
        QCOMPARE(list(tab)->topLevelItemCount(), rows);

        auto reloaded = QSharedPointer<VyLog>::create();
        QCOMPARE(reloaded->loadFile(log->fileName()), int(VyLog::LoadOk));
        tab.setLog(reloaded);
        tab.refreshRecords();
        QCOMPARE(list(tab)->topLevelItemCount(), rows);
        QCOMPARE(tab.rowTexts().size(), rows);

        // The same object loaded again from its file holds the lines of that load only.
        QCOMPARE(reloaded->reload(), int(VyLog::LoadOk));
        tab.refreshRecords();
        QCOMPARE(list(tab)->topLevelItemCount(), rows);

        const QWeakPointer<VyLog> weak = reloaded.toWeakRef();
        reloaded.reset();
        QVERIFY(!weak.isNull());
        tab.setLog({});
        QVERIFY(weak.isNull());
        tab.refreshRecords();
        QCOMPARE(list(tab)->topLevelItemCount(), 0);
    }

    void optionsPersist()
    {
        {
            tabDecode tab;
            child<QCheckBox>(tab, "checkBoxShowData")->setChecked(true);
            child<QCheckBox>(tab, "checkBoxEnableFilter")->setChecked(true);
        }
        QSettings settings;
        QCOMPARE(settings.value("Settings/Decode Show Data").toBool(), true);
        QCOMPARE(settings.value("Settings/Decode Filter Records").toBool(), true);
        settings.setValue("Settings/Decode Filter Items Qt6", QByteArray::fromHex("000000ff01"));
        tabDecode again;
        QVERIFY(child<QCheckBox>(again, "checkBoxShowData")->isChecked());
        QVERIFY(again.filterItems().isEmpty());
        QCOMPARE(headerOf(again), QStringList({"FRC", "Record", "Data", "Decode"}));
    }
};

QTEST_MAIN(tst_TabDecode)
#include "tst_tabdecode.moc"
