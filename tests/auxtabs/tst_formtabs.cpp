/*
 * Builds the system information form and three small tree forms, and checks what each one sets up.
 * The checks cover object names, texts, grid cells and spans, and size policies. Some tests then
 * show a form to check scrolling and whether tree rows open. sysInfoCaptions lists the 25 captions
 * in grid order, so item i's caption and values sit on row i + 1 below the heading row. The tree
 * forms share one data-driven test whose groups list carries four strings per group box.
 */
#include "auxtabs/tabbattery.h"
#include "auxtabs/tabfileinfo.h"
#include "auxtabs/tabsystemhistory.h"
#include "auxtabs/tabsysteminformation.h"
#include "formplacement.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using FormPlacement::cellOf;

namespace {

// The list is indexed by item number. systemInformationItems_data puts each caption into its row's
// name, and systemInformationItems compares it with the label sysInfoLabel_<item>.
const char *const sysInfoCaptions[] = {
    "Unit Type",
    "Serial No.",
    "Shipment Date",
    "Dealer Code",
    "Tester ID",
    "Upgrade Only",
    "Wing",
    "Harness",
    "Counterlungs",
    "ADV",
    "Wing Cylinder",
    "Caloriq",
    "OCB",
    "HUS",
    "Deco Option",
    "Battery",
    "Handset Type",
    "Code Version",
    "Code Date",
    "Bootloader Version",
    "Bootloader Date",
    "Name",
    "Telephone No.",
    "Post Code / Zip",
    "Comment",
};

// Returns true only when both the horizontal and the vertical policy are QSizePolicy::Minimum.
bool hasMinimumPolicy(const QWidget *widget)
{
    const QSizePolicy policy = widget->sizePolicy();
    return policy.horizontalPolicy() == QSizePolicy::Minimum
        && policy.verticalPolicy() == QSizePolicy::Minimum;
}

} // namespace

// The system information grid and the three small tabs of trees: the names and places of their
// labels, boxes and trees, and what a user sees of them.
class tst_FormTabs : public QObject
{
    Q_OBJECT

private slots:
    void systemInformationCounts()
    {
        // The form is built but not shown; each check here reads it as constructed.
        const tabSystemInformation tab;
        QCOMPARE(tab.objectName(), QStringLiteral("tabSystemInformation"));
        QCOMPARE(tab.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(tab.size(), QSize(1359, 761));
        const auto labels = tab.findChildren<QLabel *>();
        // 101 labels: 25 captions, the three headings and 73 value labels. The value labels are
        // three for each of items 0 to 23 and one for item 24.
        QCOMPARE(labels.size(), 101);
        int empty = 0;
        for (const QLabel *label : labels)
            empty += label->text().isEmpty() ? 1 : 0;
        // 73 empty labels equal the value label count, so every caption and heading carries text
        // and every value label starts blank.
        QCOMPARE(empty, 73);
        QCOMPARE(tab.findChildren<QGridLayout *>().size(), 2);
        // This single spacer is the one systemInformationHeadings finds in row 1, column 5.
        QCOMPARE(FormPlacement::spacerCount(&tab), 1);
        const auto *scroll = tab.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        QVERIFY(scroll && scroll->widgetResizable());
        QCOMPARE(scroll->widget()->objectName(), QStringLiteral("scrollAreaWidgetContents"));
    }

    void systemInformationItems_data()
    {
        QTest::addColumn<int>("item");
        for (int item = 0; item < 25; ++item)
            QTest::addRow("%d %s", item, sysInfoCaptions[item]) << item;
    }

    void systemInformationItems()
    {
        QFETCH(int, item);
        const tabSystemInformation tab;
        const QString caption = QStringLiteral("sysInfoLabel_%1").arg(item);
        QCOMPARE(FormPlacement::textOf(&tab, caption), QLatin1String(sysInfoCaptions[item]));
        const auto at = cellOf(&tab, caption);
        QCOMPARE(at.layout, QStringLiteral("gridLayout_2"));
        QCOMPARE(at.row, item + 1);
        QCOMPARE(at.column, 0);
        // The display's value reaches into column 2 (and, for the comment, to C2's column 4).
        const int units = item == 24 ? 1 : 3;
        // Units 0, 1 and 2 go to columns 1, 3 and 4. With span 2, unit 0 covers columns 1 and 2;
        // item 24's only value spans columns 1 to 4.
        const int columns[] = {1, 3, 4};
        const int spans[] = {item == 24 ? 4 : 2, 1, 1};
        for (int unit = 0; unit < 3; ++unit) {
            const QString name = QStringLiteral("sysInfoItem%1_%2").arg(item).arg(unit);
            const auto *value = tab.findChild<QLabel *>(name);
            // A value label must exist for each unit below units and be absent beyond it, so item
            // 24 has no sysInfoItem24_1 or sysInfoItem24_2.
            QCOMPARE(value != nullptr, unit < units);
            if (!value)
                continue;
            QCOMPARE(value->text(), QString());
            const auto cell = cellOf(&tab, value);
            QCOMPARE(cell.row, item + 1);
            QCOMPARE(cell.column, columns[unit]);
            QCOMPARE(cell.columnSpan, spans[unit]);
            QCOMPARE(cell.rowSpan, 1);
            // Item 20's value labels, and the captions of items 19 and 20 (the bootloader rows),
            // are the only ones not Minimum in both directions.
            QCOMPARE(hasMinimumPolicy(value), item != 20);
        }
        const auto *captionLabel = tab.findChild<QLabel *>(caption);
        QCOMPARE(hasMinimumPolicy(captionLabel), item != 19 && item != 20);
    }

    void systemInformationHeadings()
    {
        const tabSystemInformation tab;
        const struct
        {
            const char *name;
            const char *text;
            int column;
        } headings[] = {{"label_12", "DISPLAY", 1}, {"label_21", "C1", 3}, {"label_23", "C2", 4}};
        for (const auto &heading : headings) {
            QCOMPARE(FormPlacement::textOf(&tab, QLatin1String(heading.name)),
                     QLatin1String(heading.text));
            const auto cell = cellOf(&tab, QLatin1String(heading.name));
            QCOMPARE(cell.row, 0);
            QCOMPARE(cell.column, heading.column);
        }
        // Column 2 of the heading row stays empty, and the spacer takes column 5 of row 1.
        const auto *grid = tab.findChild<QGridLayout *>(QStringLiteral("gridLayout_2"));
        // Column 0 of the heading row is empty too, because the captions start on row 1.
        QVERIFY(!grid->itemAtPosition(0, 2) && !grid->itemAtPosition(0, 0));
        QVERIFY(grid->itemAtPosition(1, 5) && grid->itemAtPosition(1, 5)->spacerItem());
    }

    // Narrower and lower than the grid: the page scrolls instead of squeezing the labels; wider:
    // the label columns keep their width and the spacer takes the rest.
    void systemInformationScrollsAndKeepsColumns()
    {
        tabSystemInformation tab;
        tab.resize(150, 200);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const auto *scroll = tab.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        // QTRY_VERIFY retries while events are processed, since the scroll bars update only after
        // the resize is handled.
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        const auto *contents = scroll->widget();
        // The contents keep at least their minimum width instead of shrinking to fit the 150-pixel
        // tab.
        QVERIFY(contents->width() >= contents->minimumSizeHint().width());

        tab.resize(1600, 900);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        const auto *c2 = tab.findChild<QLabel *>(QStringLiteral("label_23"));
        // At 1600 pixels wide, the C2 heading still ends in the left half of the contents, so the
        // label columns did not widen with the page.
        QVERIFY(c2->geometry().right() < contents->width() / 2);
    }

    void treeTabs_data()
    {
        QTest::addColumn<QString>("tabName");
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("outerLayout");
        QTest::addColumn<bool>("horizontal");
        // group box, title, inner layout, tree: four entries per group
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("system history")
            << "tabSystemHistory"
            << "Form" << QSize(775, 508) << "horizontalLayout" << true
            << QStringList {
                   "groupBoxDisplay_2", "Display", "verticalLayout_7",  "systemHistoryDisplay",
                   "groupBoxC1_2",      "C1",      "verticalLayout_10", "systemHistoryC1",
                   "groupBoxC2_2",      "C2",      "verticalLayout_9",  "systemHistoryC2"};
        QTest::newRow("battery") << "tabBattery"
                                 << "Dialog" << QSize(964, 640) << "verticalLayout" << false
                                 << QStringList {"groupBoxBattery1", "Battery 1",
                                                 "verticalLayout_7", "battery1",
                                                 "groupBoxBattery2", "Battery 2",
                                                 "verticalLayout_8", "battery2"};
        // The file info form has a single group box, and its title is empty.
        QTest::newRow("file info")
            << "tabFileInfo"
            << "Dialog" << QSize(1359, 761) << "horizontalLayout" << true
            << QStringList {"groupBox", "", "horizontalLayout_2", "fileInfo"};
    }

    void treeTabs()
    {
        QFETCH(QString, tabName);
        QFETCH(QString, windowTitle);
        QFETCH(QSize, size);
        QFETCH(QString, outerLayout);
        QFETCH(bool, horizontal);
        QFETCH(QStringList, groups);
        std::unique_ptr<QWidget> tab;
        // The row's tab name picks the form to build; any name other than the first two builds
        // tabFileInfo.
        if (tabName == QLatin1String("tabSystemHistory"))
            tab = std::make_unique<tabSystemHistory>();
        else if (tabName == QLatin1String("tabBattery"))
            tab = std::make_unique<tabBattery>();
        else
            tab = std::make_unique<tabFileInfo>();
        QCOMPARE(tab->objectName(), tabName);
        QCOMPARE(tab->windowTitle(), windowTitle);
        QCOMPARE(tab->size(), size);
        const auto *outer = qobject_cast<QBoxLayout *>(tab->layout());
        QVERIFY(outer);
        QCOMPARE(outer->objectName(), outerLayout);
        QCOMPARE(outer->direction() == QBoxLayout::LeftToRight, horizontal);
        // Outer items, trees and group boxes must all number groups.size() / 4, so no tree or box
        // exists outside the listed groups.
        QCOMPARE(outer->count(), int(groups.size() / 4));
        QCOMPARE(tab->findChildren<QTreeWidget *>().size(), int(groups.size() / 4));
        QCOMPARE(tab->findChildren<QGroupBox *>().size(), int(groups.size() / 4));
        for (int i = 0; i < outer->count(); ++i) {
            auto *box = qobject_cast<QGroupBox *>(outer->itemAt(i)->widget());
            QVERIFY(box);
            QCOMPARE(box->objectName(), groups[4 * i]);
            QCOMPARE(box->title(), groups[4 * i + 1]);
            QCOMPARE(box->layout()->objectName(), groups[4 * i + 2]);
            // Each box's layout holds nothing but its tree.
            QCOMPARE(box->layout()->count(), 1);
            auto *tree = qobject_cast<QTreeWidget *>(box->layout()->itemAt(0)->widget());
            QVERIFY(tree);
            QCOMPARE(tree->objectName(), groups[4 * i + 3]);
            QCOMPARE(tree->columnCount(), 1);
            // Each tree starts with a plain header item reading 1, no rows and no root decoration.
            QCOMPARE(tree->headerItem()->type(), int(QTreeWidgetItem::Type));
            QCOMPARE(tree->headerItem()->text(0), QStringLiteral("1"));
            QCOMPARE(tree->topLevelItemCount(), 0);
            QVERIFY(!tree->rootIsDecorated());
            // Only the file information tree has no header and lets its items open and close.
            const bool fileInfo = tree->objectName() == QLatin1String("fileInfo");
            QCOMPARE(tree->isHeaderHidden(), fileInfo);
            QCOMPARE(tree->itemsExpandable(), fileInfo);
        }
    }

    // A row with a child: in the history tree the user cannot open it, in the file tree they can.
    void expandability()
    {
        tabSystemHistory history;
        tabFileInfo fileInfo;
        const std::pair<QWidget *, QTreeWidget *> pages[]
            = {{&history, history.findChild<QTreeWidget *>(QStringLiteral("systemHistoryC1"))},
               {&fileInfo, fileInfo.findChild<QTreeWidget *>(QStringLiteral("fileInfo"))}};
        for (const auto &[page, tree] : pages) {
            // The items are added before the page is shown, and the child gives top something to
            // open.
            auto *top = new QTreeWidgetItem(tree, {QStringLiteral("top")});
            new QTreeWidgetItem(top, {QStringLiteral("child")});
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
            tree->setCurrentItem(top);
            tree->setFocus();
            // In a Qt tree view, the Right key opens a closed current item only where items are
            // expandable, so top's state shows which kind of tree this is.
            QTest::keyClick(tree, Qt::Key_Right);
            QCOMPARE(top->isExpanded(), tree->objectName() == QLatin1String("fileInfo"));
        }
    }
};

// QTEST_MAIN is used rather than the GUI-less form, because these tests create, show and type into
// widgets.
QTEST_MAIN(tst_FormTabs)
#include "tst_formtabs.moc"
