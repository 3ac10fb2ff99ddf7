/*
 * Tests tabControllerLogging against log files built from ControllerAreaFixture areas and written
 * to a temporary folder. Each test stores the settings it needs and then builds the tab, which
 * reads those settings at construction. It hands the tab a log with setLog and calls
 * refreshRecords, which fills the c1Logging and c2Logging trees. Checks then read the trees, the
 * clipboard, the CSV written beside the log, or the messages a ModalResponder saw. init clears the
 * settings and any earlier CSV before each test, because all the tests share one folder.
 */
#include "auxtabs/tabcontrollerlogging.h"
#include "controllerareafixture.h"
#include "core/safefilewriter.h"
#include "logmodel/vylog.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/guitest/modalresponder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ControllerAreaFixture;

// The controller logging view over generated logs: columns, listing order, filter, copy, CSV
// export, and what a log below the firmware gate leaves on show.
class tst_TabControllerLogging : public QObject
{
    Q_OBJECT

private:
    // One folder serves every test in this object, so a CSV left by one test would be found by the
    // next unless init removes it.
    QTemporaryDir m_dir;

    // Writes a log of the given format with area payloads c1 and c2, an empty array meaning a
    // controller without data, and loads it. Any failure yields a null pointer for the caller to
    // check.
    QSharedPointer<VyLog> load(int format, const QByteArray &c1, const QByteArray &c2,
                               const QString &name = QStringLiteral("dive.ccl"))
    {
        const QString path = m_dir.filePath(name);
        if (!logWithAreas(format, c1, c2).writeText(path))
            return {};
        auto log = QSharedPointer<VyLog>::create();
        if (log->loadFile(path) != VyLog::LoadOk)
            return {};
        return log;
    }
    // C1: an erased area with a start of dive in slot 3, two sensor records, a kind-101 record
    // and an end of dive; slot 0 continues the chain past the end.
    static QByteArray smallArea()
    {
        QByteArray area = erasedArea();
        const QDateTime when(QDate(2024, 3, 5), QTime(9, 10));
        // A start of dive, shown as SOD, at FRC 100.0 for dive 42; the later records take their
        // displayed time from it.
        put(area, 3, timeStamped(99, 100.0, 42, when));
        put(area, 4, ppo2(105.5));
        put(area, 5, otherKind(101, 107.0));
        // Raw sensor value 90 is expected back as 0.90 in the Sensor 1 column.
        put(area, 6, ppo2(110.0, 90, 91, 92, 91, 140, 141, QByteArray::fromHex("0000000000")));
        // An end of dive 15 seconds after the start, closing the dive that slot 3 opens.
        put(area, 7, timeStamped(104, 115.0, 42, when.addSecs(15)));
        return area;
    }
    // Trees are found by object name: controller 1 gives c1Logging and any other value gives
    // c2Logging.
    static QTreeWidget *tree(tabControllerLogging &tab, int controller)
    {
        return tab.findChild<QTreeWidget *>(controller == 1 ? QStringLiteral("c1Logging")
                                                            : QStringLiteral("c2Logging"));
    }
    template<class T>
    static T *child(tabControllerLogging &tab, const char *name)
    {
        return tab.findChild<T *>(QString::fromLatin1(name));
    }
    static QStringList column(QTreeWidget *tree, int column)
    {
        QStringList texts;
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            texts << tree->topLevelItem(row)->text(column);
        return texts;
    }
    static QStringList header(QTreeWidget *tree)
    {
        QStringList labels;
        for (int i = 0; i < tree->columnCount(); ++i)
            labels << tree->headerItem()->text(i);
        return labels;
    }
    // Writes the two settings the tab reads at construction, so it must run before the tab is
    // built. The items value holds the stored list in its serialized form.
    static void storeFilter(bool on, const QByteArray &items)
    {
        QSettings settings;
        settings.setValue("Settings/Controller Logging Filter Records", on);
        settings.setValue("Settings/Controller Logging Filter Items Qt6", items);
    }

private slots:
    void init()
    {
        // Settings are cleared so that each test starts from the tab's defaults unless it stores
        // its own.
        QSettings().clear();
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath("dive-ControllerLogs.csv"));
    }

    void firstRun()
    {
        tabControllerLogging tab;
        // With no stored settings both boxes are off, the filter button is disabled and the
        // summary reads Show All.
        QVERIFY(!child<QCheckBox>(tab, "checkBoxShowData")->isChecked());
        QVERIFY(!child<QCheckBox>(tab, "checkBoxUnwrap")->isChecked());
        QVERIFY(!child<QPushButton>(tab, "decodeFilter")->isEnabled());
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(), QStringLiteral("Show All"));
        // Before the first refresh the tree has only Qt's default single header, labelled 1.
        QCOMPARE(header(tree(tab, 1)), QStringList({"1"}));
        tab.refreshRecords();
        // Refreshing without a log still sets the sixteen columns but adds no rows.
        QCOMPARE(tree(tab, 1)->columnCount(), 16);
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), 0);
    }

    // Rows of both controllers; only C1's area in the log leaves C2 without rows.
    void rowsAndColumns()
    {
        // Format 2 is above the firmware gate, unlike format 1 in gateClearsEarlierRows; the empty
        // C2 array leaves controller 2 without an area.
        const auto log = load(2, smallArea(), QByteArray());
        QVERIFY(log);
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        // With no filter stored, every slot is listed, erased ones included.
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), Slots);
        QCOMPARE(tree(tab, 2)->topLevelItemCount(), 0);
        QCOMPARE(
            header(tree(tab, 1)),
            QStringList({"Slot", "FRC", "Record", "Dive Number", "Date / Time", "Sensor 1",
                         "Sensor 2", "Sensor 3", "O2 Avg", "Battery 1", "Battery 2", "Errors",
                         "Config Flags", "Status Flags", "Cell Validation", "System Validation"}));
        QTreeWidgetItem *sod = tree(tab, 1)->topLevelItem(3);
        QCOMPARE(sod->text(2), QStringLiteral("SOD"));
        QCOMPARE(sod->text(4), QStringLiteral("05/03/2024 9:10:00"));
        // Times count from the start of dive. Slot 4 at FRC 105.5 is 5.5 s after FRC 100.0, so it
        // is shown as 9:10:05 with the fraction dropped.
        QCOMPARE(tree(tab, 1)->topLevelItem(4)->text(4), QStringLiteral("05/03/2024 9:10:05"));
        QCOMPARE(tree(tab, 1)->topLevelItem(6)->text(5), QStringLiteral("0.90"));
        QCOMPARE(tree(tab, 1)->topLevelItem(6)->text(9), QStringLiteral("3.5"));
        // Slot 5 holds kind 101, which has no name, so its Record cell is empty while its slot
        // number is still shown.
        QCOMPARE(tree(tab, 1)->topLevelItem(5)->text(0), QStringLiteral("5"));
        QCOMPARE(tree(tab, 1)->topLevelItem(5)->text(2), QString());
        QCOMPARE(sod->textAlignment(0) & Qt::AlignRight, Qt::AlignRight);
        QCOMPARE(sod->textAlignment(2) & Qt::AlignLeft, Qt::AlignLeft);
        // The first start of dive is in slot 3, and the unwrapped listing below begins there.
        QCOMPARE(tab.c1FirstStart(), 3);

        // Show Data adds the bytes without reading the areas again; Unwrapped lists from the
        // first start of dive round to the slot before it.
        child<QCheckBox>(tab, "checkBoxShowData")->setChecked(true);
        // Data is inserted as the fourth column, after Record, which moves each later column one
        // place to the right.
        QCOMPARE(tree(tab, 1)->columnCount(), 17);
        QCOMPARE(header(tree(tab, 1)).at(3), QStringLiteral("Data"));
        // An erased slot's 16 bytes are shown as 32 hex digits.
        QCOMPARE(tree(tab, 1)->topLevelItem(0)->text(3), QString(32, QLatin1Char('F')));
        child<QCheckBox>(tab, "checkBoxUnwrap")->setChecked(true);
        // Unwrapped, row i shows slot (3 + i) mod Slots. Row Slots − 4 therefore shows slot Slots
        // − 1, expected to be 895, and the last three rows wrap round to slots 0 to 2.
        const QStringList listed = column(tree(tab, 1), 0);
        QCOMPARE(listed.mid(0, 3), QStringList({"3", "4", "5"}));
        QCOMPARE(listed.at(Slots - 4), QStringLiteral("895"));
        QCOMPARE(listed.mid(Slots - 3), QStringList({"0", "1", "2"}));
    }

    // Filter items 0x63 and Undefined: start of dive, unnamed kinds and erased slots.
    void filter()
    {
        const auto log = load(2, smallArea(), smallArea());
        storeFilter(true,
                    QByteArray::fromHex("00000002000000630000"
                                        "03E7"));
        tabControllerLogging tab;
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(),
                 QStringLiteral("0x63 Undefined"));
        // The filter button is enabled because the stored filter is switched on.
        QVERIFY(child<QPushButton>(tab, "decodeFilter")->isEnabled());
        tab.setLog(log);
        tab.refreshRecords();
        const QStringList kinds = column(tree(tab, 2), 2);
        // Each area holds five records. The filter drops the two PPO2 records and the end of dive,
        // so every slot but those three is listed: the start of dive, the unnamed kind 101 and all
        // erased slots.
        QCOMPARE(kinds.size(), Slots - 3);
        QCOMPARE(kinds.count(QStringLiteral("SOD")), 1);
        QVERIFY(!kinds.contains(QStringLiteral("PPO2")) && !kinds.contains(QStringLiteral("EOD")));

        // Through the dialog: Select None and CLOSE lists nothing, with an empty summary.
        ModalResponder responder;
        // These steps act on the dialog that the click below opens modally, so they are queued
        // first.
        responder.clickButton(QStringLiteral("pushButtonNone"))
            .clickButton(QStringLiteral("closeBtn"));
        child<QPushButton>(tab, "decodeFilter")->click();
        QVERIFY(responder.allStepsDone());
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), 0);
        // With nothing listed and Show Data off, the column count stays at sixteen.
        QCOMPARE(tree(tab, 1)->columnCount(), 16);
        QCOMPARE(child<QLineEdit>(tab, "lineEditFilterItems")->text(), QString());
        // Dismissed without its close button, the dialog leaves the list as it was.
        ModalResponder escape;
        // Select All ticks every item, but Escape discards it, so the empty list chosen before
        // remains.
        escape.clickButton(QStringLiteral("pushButtonAll")).pressKey(Qt::Key_Escape);
        child<QPushButton>(tab, "decodeFilter")->click();
        QVERIFY(escape.allStepsDone());
        QVERIFY(tab.filterItems().isEmpty());
    }

    void copyAll()
    {
        QByteArray area = erasedArea();
        // A start of dive in slot 0 and a PPO2 record in slot 1; every other slot stays erased.
        put(area, 0, timeStamped(99, 100.0, 42, QDateTime(QDate(2024, 3, 5), QTime(9, 10))));
        put(area, 1, ppo2(105.5));
        const auto log = load(2, area, QByteArray());
        // The stored filter lets only these two records through, so no erased slot appears in the
        // copied text.
        storeFilter(true,
                    QByteArray::fromHex("00000002000000630000"
                                        "0066"));
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        child<QPushButton>(tab, "decodeCopyToClipboard")->click();
        const QString heading = QStringLiteral(
            "Slot\tFRC\tRecord ID\tDive Number\tDate / Time\tSensor 1\tSensor 2\tSensor 3\tO2 "
            "Avg\tBattery 1\tBattery 2\tErrors\tConfig Flags\tStatus Flags\tCell "
            "Validation\tSystem Validation");
        // The copied text separates fields with tabs, names the record column Record ID instead of
        // the tree's Record, and ends without a line break. Controller 2, which has no area,
        // contributes only its heading.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "Controller 1\n" + heading
                     + "\n0\t100.000\tSOD\t42\t05/03/2024 9:10:00\t\t\t\t\t\t\t\t\t\t\t"
                       "\n1\t105.500\tPPO2\t\t05/03/2024 9:10:05\t1.30\t1.28\t1.31\t1.30\t3.7\t3.6"
                       "\t0x0A\t0x01\t0x02\t0x03\t0x0F"
                       "\nController 2\n"
                     + heading);
    }

    // The CSV beside the log: both sections, commas, a line break after every line; an
    // existing file is replaced only when the user agrees.
    void exportCsv()
    {
        QByteArray area = erasedArea();
        // An end of dive in slot 0 of C2, at FRC 1.0 for dive 7.
        put(area, 0, timeStamped(104, 1.0, 7, QDateTime(QDate(2024, 3, 5), QTime(9, 10)), 3));
        // Format 3 with no C1 area, so the first section holds only its heading.
        const auto log = load(3, QByteArray(), area);
        storeFilter(true,
                    QByteArray::fromHex("000000010000"
                                        "0068"));
        // With Show Data stored, the export gains a Data column after Record ID.
        QSettings().setValue("Settings/Controller Logging Show Data", true);
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        const QString csv = m_dir.filePath("dive-ControllerLogs.csv");
        // The CSV takes the log file's name with -ControllerLogs.csv added and sits in the log's
        // folder.
        QCOMPARE(tab.csvFileName(), csv);

        ModalResponder saved;
        // No file exists yet, so the only message is the success notice, dismissed with OK.
        saved.clickButton(QStringLiteral("okBtn"));
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(saved.allStepsDone());
        QVERIFY(saved.seen().first().labels.contains(
            QStringLiteral("Controller Logging File dive-ControllerLogs.csv Saved Ok")));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray heading = "Slot,FRC,Record ID,Data,Dive Number,Date / Time,Sensor 1,"
                                   "Sensor 2,Sensor 3,O2 Avg,Battery 1,Battery 2,Errors,Config "
                                   "Flags,Status Flags,Cell Validation,System Validation\n";
        const QByteArray written = file.readAll();
        // Every line ends with a line break, the last included; no cell is quoted, and empty
        // fields still get their commas.
        QCOMPARE(written,
                 "Controller 1\n" + heading + "Controller 2\n" + heading
                     + "0,1.000,EOD,680010000000000007050318090A0000,7,05/03/2024 9:10:00,,,,,,,,,"
                       ",,\n");
        file.close();

        // The file exists: No keeps it, Yes replaces it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Replaces the export with a marker line, so the next two exports show whether the file
        // was overwritten.
        file.write("older\n");
        file.close();
        ModalResponder no;
        // Answering No must leave the marker line in place.
        no.clickButton(QStringLiteral("noBtn"));
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(no.allStepsDone());
        QVERIFY(no.seen().first().labels.contains(
            QStringLiteral("Controller Logging File dive-ControllerLogs.csv exists\n\nDo you wish "
                           "to overwrite it?")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("older\n"));
        file.close();
        ModalResponder yes;
        // Yes replaces the file, and OK then dismisses the success notice.
        yes.clickButton(QStringLiteral("yesBtn")).clickButton(QStringLiteral("okBtn"));
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(yes.allStepsDone());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("Controller 1\n"));
    }

    // A folder under the file's name is no file to replace: refused at once, with no question
    // about overwriting it.
    void exportFailureIsReported()
    {
        const auto log = load(2, smallArea(), QByteArray());
        // A folder now stands where the CSV would be written.
        QVERIFY(QDir(m_dir.path()).mkdir("dive-ControllerLogs.csv"));
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        ModalResponder responder;
        responder.clickButton(QStringLiteral("okBtn"));
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(responder.allStepsDone());
        // Exactly one message appears, the refusal, with no overwrite question before it.
        QCOMPARE(responder.seen().size(), 1);
        const QString csv = m_dir.filePath("dive-ControllerLogs.csv");
        // The message joins the open-failure text with SafeFileWriter's refusal text for the full
        // path.
        QCOMPARE(responder.seen().last().labels.join('\n'),
                 QStringLiteral("Unable to open file dive-ControllerLogs.csv\n\n")
                     + SafeFileWriter::refusedText(csv));
        // init removes only files, so the folder must be taken away here or later exports would
        // meet it.
        QVERIFY(QDir(m_dir.path()).rmdir("dive-ControllerLogs.csv"));
    }

    // A full disk keeps the earlier export and is reported, even when the file is shorter than
    // a file's buffer and only its last flush fails.
    void exportOnFullDiskKeepsTheEarlierFile()
    {
        // One row passes the filter: a file of a few hundred bytes.
        QByteArray area = erasedArea();
        put(area, 0, timeStamped(104, 1.0, 7, QDateTime(QDate(2024, 3, 5), QTime(9, 10)), 3));
        const auto log = load(3, QByteArray(), area);
        storeFilter(true, QByteArray::fromHex("0000000100000068"));
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        const QString csv = m_dir.filePath("dive-ControllerLogs.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older\n");
        file.close();
        ModalResponder responder;
        // The overwrite question is answered Yes, so the write is actually attempted.
        responder.clickButton(QStringLiteral("yesBtn")).clickButton(QStringLiteral("okBtn"));
        {
            // Limits how large a file may grow while it is in scope. The export needs a few
            // hundred bytes, more than the 100 allowed, and the limit ends at the closing brace,
            // before the file is read back.
            FileSizeLimit limit(100);
            QVERIFY(limit.isActive());
            child<QPushButton>(tab, "decodeExportToCSV")->click();
        }
        QVERIFY(responder.allStepsDone());
        // Only the open-failure text is shown, without the refusal text that a folder or a link
        // produces.
        QCOMPARE(responder.seen().last().labels.join('\n'),
                 QStringLiteral("Unable to open file dive-ControllerLogs.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("older\n"));
        // Only the CSV itself remains, with no partly written file beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({"dive-ControllerLogs.csv*"}, QDir::Files),
                 QStringList {"dive-ControllerLogs.csv"});
    }

    // A link under the file's name is refused, and the file it points to stays as it was.
    void exportRefusesALink()
    {
        const auto log = load(2, smallArea(), QByteArray());
        tabControllerLogging tab;
        tab.setLog(log);
        tab.refreshRecords();
        QTemporaryDir elsewhere;
        // victim lives in a separate temporary folder, outside m_dir.
        const QString victim = elsewhere.filePath("victim");
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
        file.close();
        const QString csv = m_dir.filePath("dive-ControllerLogs.csv");
        // The CSV path becomes a link to victim.
        QVERIFY(QFile::link(victim, csv));
        ModalResponder responder;
        responder.clickButton(QStringLiteral("okBtn"));
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(responder.allStepsDone());
        QCOMPARE(responder.seen().size(), 1);
        // The single message ends with the refusal text for the CSV path.
        QVERIFY(
            responder.seen().last().labels.join('\n').endsWith(SafeFileWriter::refusedText(csv)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Nothing was written through the link.
        QCOMPARE(file.readAll(), QByteArray("keep me\n"));
        // The link is removed here so it is not left in the shared folder for later tests.
        QVERIFY(QFile::remove(csv));
    }

    // A log below the firmware gate (format 1 from a mono display older than the first version
    // that logs the controllers) empties the trees instead of keeping the previous log's rows,
    // and exports nothing.
    void gateClearsEarlierRows()
    {
        const auto above = load(2, smallArea(), smallArea(), "above.ccl");
        // The areas are the same as in the log above; only the format differs.
        const auto below = load(1, smallArea(), smallArea(), "below.ccl");
        QVERIFY(above && below);
        // This log does carry controller 1 logging, so the empty trees below come from the gate,
        // not from missing data.
        QVERIFY(below->memoryImage().hasController1Logging());
        tabControllerLogging tab;
        tab.setLog(above);
        tab.refreshRecords();
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), Slots);
        tab.setLog(below);
        tab.refreshRecords();
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), 0);
        QCOMPARE(tree(tab, 2)->topLevelItemCount(), 0);
        // The stored records and the first start are cleared as well, not only the trees.
        QVERIFY(tab.c1Records().empty());
        QCOMPARE(tab.c1FirstStart(), -1);
        // Exporting writes no file for a gated log.
        child<QPushButton>(tab, "decodeExportToCSV")->click();
        QVERIFY(!QFile::exists(m_dir.filePath("below-ControllerLogs.csv")));

        // A reload (a new log object of the same file) lists every record once.
        tab.setLog(above);
        tab.refreshRecords();
        auto reloaded = QSharedPointer<VyLog>::create();
        QCOMPARE(reloaded->loadFile(above->fileName()), int(VyLog::LoadOk));
        // Although the new object loads the same file, the rows are rebuilt instead of being added
        // to the earlier ones.
        tab.setLog(reloaded);
        tab.refreshRecords();
        QCOMPARE(tree(tab, 1)->topLevelItemCount(), Slots);
    }

    void optionsPersist()
    {
        // The filter items stored here are expected back as 999 and 100, in that order.
        storeFilter(true, QByteArray::fromHex("00000002000003E700000064"));
        {
            tabControllerLogging tab;
            // Only this check box is changed. The tab ends at the brace, and a new tab must then
            // show the box still checked.
            child<QCheckBox>(tab, "checkBoxUnwrap")->setChecked(true);
        }
        tabControllerLogging again;
        QVERIFY(child<QCheckBox>(again, "checkBoxUnwrap")->isChecked());
        QVERIFY(child<QCheckBox>(again, "checkBoxEnableFilter")->isChecked());
        // The stored order is kept rather than sorted, and the summary names each code in that
        // same order, with 999 shown as Undefined.
        QCOMPARE(again.filterItems(), QList<int>({999, 100}));
        QCOMPARE(child<QLineEdit>(again, "lineEditFilterItems")->text(),
                 QStringLiteral("Undefined 0x64"));
    }
};

// Expands to a main that runs every private slot of this test object.
QTEST_MAIN(tst_TabControllerLogging)
#include "tst_tabcontrollerlogging.moc"
