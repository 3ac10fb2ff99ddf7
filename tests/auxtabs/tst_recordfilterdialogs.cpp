/*
 * Tests the decode and controller logging record filter dialogs through their widgets, which are
 * found by object name, and through the RecordFilterDialog base the two dialogs share. Each test
 * fills the tree with setSelectedItems before reading it. It then drives the check boxes and
 * buttons directly or, for the modal path through RecordFilterDialog::choose, through a
 * ModalResponder whose steps are queued beforehand. Results are read from m_selectedItems or from
 * the list choose returns, so the tests fix both what the tree holds and the order in which codes
 * come back.
 */
#include "auxtabs/controllerloggingfilterdialog.h"
#include "auxtabs/decodefilterdialog.h"
#include "tests/support/guitest/modalresponder.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

// The two record filter dialogs: their items, the check-box rules between a category and its
// records, and what comes back after the closing button or any other way of closing.
class tst_RecordFilterDialogs : public QObject
{
    Q_OBJECT

private:
    // Both dialogs name their tree "traceItems", so every helper here works on either dialog.
    static QTreeWidget *tree(QDialog &dialog)
    {
        return dialog.findChild<QTreeWidget *>(QStringLiteral("traceItems"));
    }
    static void click(QDialog &dialog, const char *name)
    {
        dialog.findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }
    // Matches the whole text exactly and searches below top level, so records inside a category
    // are found. The first match is returned, or null when there is none, which itemTexts uses as
    // a presence check.
    static QTreeWidgetItem *item(QDialog &dialog, const QString &text)
    {
        const auto found = tree(dialog)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    // Reads the column 0 check box; the text must name an existing item.
    static Qt::CheckState state(QDialog &dialog, const QString &text)
    {
        return item(dialog, text)->checkState(0);
    }
    // The iterator visits categories and their records alike, so the decode count includes its
    // category rows.
    static int itemCount(QDialog &dialog)
    {
        int count = 0;
        for (QTreeWidgetItemIterator it(tree(dialog)); *it; ++it)
            ++count;
        return count;
    }

private slots:
    // Codes are listed in tree order, the order in which m_selectedItems is expected back; 999
    // comes last in both rows.
    void selectAllGivesEveryCode_data()
    {
        QTest::addColumn<bool>("decode");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("decode") << true
                                << QList<int> {0,  28, 29, 127, 1,  2,  82, 83, 3,  19, 8,  65,
                                               66, 33, 34, 35,  36, 37, 38, 88, 89, 48, 49, 50,
                                               51, 6,  70, 20,  9,  10, 12, 13, 16, 999};
        QTest::newRow("controller logging") << false << QList<int> {99, 100, 102, 104, 999};
    }
    void selectAllGivesEveryCode()
    {
        QFETCH(bool, decode);
        QFETCH(QList<int>, codes);
        std::unique_ptr<RecordFilterDialog> dialog;
        if (decode)
            dialog = std::make_unique<DecodeFilterDialog>();
        else
            dialog = std::make_unique<ControllerLoggingFilterDialog>();
        dialog->setSelectedItems({});
        // Decode expects the 34 codes of its data row plus 9 further items, which are categories
        // carrying -1 rather than a code. Controller expects 5 flat items, one per code.
        QCOMPARE(itemCount(*dialog), decode ? 9 + 34 : 5);
        click(*dialog, "pushButtonAll");
        // The decode dialog's closing button is okBtn and the controller one's is closeBtn; both
        // must accept.
        click(*dialog, decode ? "okBtn" : "closeBtn");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->m_selectedItems, codes);

        // The closed dialog is reused: pressing the closing button again rebuilds m_selectedItems
        // from the now empty tree instead of keeping the earlier list.
        click(*dialog, "pushButtonNone");
        click(*dialog, decode ? "okBtn" : "closeBtn");
        QVERIFY(dialog->m_selectedItems.isEmpty());
    }

    void itemTexts()
    {
        DecodeFilterDialog dialog;
        dialog.setSelectedItems({});
        QVERIFY(tree(dialog)->isHeaderHidden());
        QVERIFY(item(dialog, QStringLiteral("0x1C Warm Restart")));
        QVERIFY(item(dialog, QStringLiteral("0x10 FRC Timestamp")));
        QCOMPARE(item(dialog, QStringLiteral("Undefined"))->parent()->text(0),
                 QStringLiteral("Misc"));
        // A record's data is its code: the hex prefix 0x46 is 70.
        QCOMPARE(item(dialog, QStringLiteral("0x46 PPO2 Sampling"))->data(0, Qt::UserRole), 70);
        // Categories carry -1, so -1 is never a code a record could hold.
        QCOMPARE(item(dialog, QStringLiteral("General"))->data(0, Qt::UserRole), -1);
        ControllerLoggingFilterDialog controller;
        controller.setSelectedItems({});
        // Both the first record and Undefined sit at top level, so the controller list has no
        // categories.
        QCOMPARE(tree(controller)->topLevelItem(0)->text(0), QStringLiteral("0x63 Start of Dive"));
        QCOMPARE(tree(controller)->topLevelItem(4)->text(0), QStringLiteral("Undefined"));
    }

    // Opening with 0 and 28: two records ticked, their category partially checked.
    void categoriesFollowTheirRecords()
    {
        DecodeFilterDialog dialog;
        // -1 matches only category data, so on its own it ticks no record.
        dialog.setSelectedItems({0, 28, -1});
        QCOMPARE(state(dialog, "0x00 Power On"), Qt::Checked);
        QCOMPARE(state(dialog, "0x1C Warm Restart"), Qt::Checked);
        QCOMPARE(state(dialog, "0x1D Cold Restart"), Qt::Unchecked);
        QCOMPARE(state(dialog, "Power"), Qt::PartiallyChecked);
        for (const char *other : {"Checks", "Dive", "General", "Misc"})
            QCOMPARE(state(dialog, other), Qt::Unchecked);

        // Ticking the last two records of the category checks the category.
        item(dialog, "0x1D Cold Restart")->setCheckState(0, Qt::Checked);
        // With three of the four records ticked, the category stays partial.
        QCOMPARE(state(dialog, "Power"), Qt::PartiallyChecked);
        item(dialog, "0x7F Power Off")->setCheckState(0, Qt::Checked);
        QCOMPARE(state(dialog, "Power"), Qt::Checked);

        // Unticking one makes it partial; ticking the category ticks all four again.
        item(dialog, "0x00 Power On")->setCheckState(0, Qt::Unchecked);
        QCOMPARE(state(dialog, "Power"), Qt::PartiallyChecked);
        item(dialog, "Power")->setCheckState(0, Qt::Checked);
        for (const char *record :
             {"0x00 Power On", "0x1C Warm Restart", "0x1D Cold Restart", "0x7F Power Off"})
            QCOMPARE(state(dialog, record), Qt::Checked);
        QCOMPARE(state(dialog, "Power"), Qt::Checked);

        // Ticking and then unticking a category pushes the untick down to every record, leaving
        // none of them checked.
        item(dialog, "Dive")->setCheckState(0, Qt::Checked);
        item(dialog, "Dive")->setCheckState(0, Qt::Unchecked);
        QCOMPARE(state(dialog, "0x13 Continuation Of Dive"), Qt::Unchecked);

        // A handed-in -1 (the category data) never comes back.
        click(dialog, "okBtn");
        // These are the four Power records in tree order; the -1 handed in is not among them.
        QCOMPARE(dialog.m_selectedItems, QList<int>({0, 28, 29, 127}));
    }

    void flatListHasNoRules()
    {
        ControllerLoggingFilterDialog dialog;
        dialog.setSelectedItems({102});
        QCOMPARE(state(dialog, "0x66 PPO2"), Qt::Checked);
        // Ticking one record leaves every other item unchanged, including the PPO2 record that was
        // already ticked.
        item(dialog, "0x63 Start of Dive")->setCheckState(0, Qt::Checked);
        for (const char *other : {"0x64 Resync", "0x68 End of Dive", "Undefined"})
            QCOMPARE(state(dialog, other), Qt::Unchecked);
        QCOMPARE(state(dialog, "0x66 PPO2"), Qt::Checked);
    }

    // Closed by the title bar or Escape: the list handed in comes back unchanged, codes that
    // no item carries included; the closing button drops such codes.
    void closingOtherwiseKeepsTheList_data()
    {
        QTest::addColumn<bool>("decode");
        // 0 closes the dialog by the title bar, 1 by Escape, 2 by the dialog's closing button.
        QTest::addColumn<int>("how");
        for (bool decode : {true, false}) {
            const char *name = decode ? "decode" : "controller";
            QTest::addRow("%s, title bar", name) << decode << 0;
            QTest::addRow("%s, escape", name) << decode << 1;
            QTest::addRow("%s, closing button", name) << decode << 2;
        }
    }
    void closingOtherwiseKeepsTheList()
    {
        QFETCH(bool, decode);
        QFETCH(int, how);
        // Neither dialog has an item for 5 or 4242. 999 is Undefined, and 28 or 100 is an existing
        // record of the dialog under test.
        const QList<int> handedIn = {5, 999, decode ? 28 : 100, 4242};
        ModalResponder responder;
        // The title-bar case first ticks an item, so a matching result below shows that edits made
        // before closing are discarded, not merely absent.
        if (how == 0)
            responder
                .run([](QWidget *shown) {
                    tree(*static_cast<QDialog *>(shown))
                        ->topLevelItem(0)
                        ->setCheckState(0, Qt::Checked);
                })
                .closeWindow();
        else if (how == 1)
            responder.pressKey(Qt::Key_Escape);
        else
            responder.clickButton(QString::fromLatin1(decode ? "okBtn" : "closeBtn"));
        std::unique_ptr<RecordFilterDialog> dialog;
        if (decode)
            dialog = std::make_unique<DecodeFilterDialog>();
        else
            dialog = std::make_unique<ControllerLoggingFilterDialog>();
        // choose returns only once the dialog is closed, so the responder's steps are queued
        // before the call.
        const QList<int> result = RecordFilterDialog::choose(*dialog, handedIn);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join('\n')));
        QVERIFY(responder.allStepsDone());
        // With the closing button, the unknown codes 5 and 4242 are dropped and the rest come back
        // in tree order, the record before 999.
        if (how == 2)
            QCOMPARE(result, QList<int>({decode ? 28 : 100, 999}));
        else
            QCOMPARE(result, handedIn);
    }

    // The window geometry is stored at destruction and restored when shown.
    void keepsGeometry()
    {
        const QString key = QStringLiteral("Settings/Geometry Controller Logging Filter");
        // Removing the key first keeps a value from an earlier run from passing the check below.
        QSettings().remove(key);
        {
            // Leaving this scope destroys the dialog, which is when the geometry is written.
            ControllerLoggingFilterDialog dialog;
            dialog.setSelectedItems({});
            dialog.resize(500, 400);
        }
        QVERIFY(!QSettings().value(key).toByteArray().isEmpty());
        ControllerLoggingFilterDialog again;
        again.setSelectedItems({});
        again.show();
        // The restored size may be applied only after show returns, so the check is retried for up
        // to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(again.size(), QSize(500, 400), 5000);
    }
};

// Expands to a main that runs every private slot, with each _data slot supplying its test's rows.
QTEST_MAIN(tst_RecordFilterDialogs)
#include "tst_recordfilterdialogs.moc"
